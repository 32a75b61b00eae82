#include "platform/variant.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "platform/checked.h"
#include "platform/date.h"
#include "platform/error.h"
#include "platform/number_formatting.h"
#include "platform/number_reading.h"
#include "platform/text.h"

namespace vorel {

namespace {

// More cells than any reply or table of the control needs; beyond this an array is refused
// before the allocation is attempted.
constexpr std::int64_t kMaxCells = std::int64_t{1} << 24;

// Strips tabs as well as spaces, unlike Trim(). Only the view shrinks, so the result points into
// the caller's text; an all-blank text gives an empty view.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "True" and "False" are accepted wherever a text is read as a number.
std::optional<Boolean> booleanText(std::string_view s) {
  s = trimBlanks(s);
  if (equalsIgnoringAsciiCase(s, "True")) return kTrue;
  if (equalsIgnoringAsciiCase(s, "False")) return kFalse;
  return std::nullopt;
}

double textToNumber(const std::string& s) {
  if (auto b = booleanText(s)) return *b;
  return parseNumber(s);
}

}  // namespace

bool Variant::isNumeric() const {
  switch (type()) {
    case Type::Int16:
    case Type::Int32:
    case Type::Single:
    case Type::Double:
    case Type::Boolean:
      return true;
    default:
      return false;
  }
}

double Variant::toDouble() const {
  switch (type()) {
    case Type::Empty:
      return 0.0;
    case Type::Int16:
      return *get<std::int16_t>();
    case Type::Int32:
      return *get<std::int32_t>();
    case Type::Single:
      return *get<float>();
    case Type::Double:
      return *get<double>();
    case Type::Date:
      return get<DateValue>()->days;
    case Type::String:
      return textToNumber(*get<std::string>());
    case Type::Boolean:
      return get<BooleanValue>()->value;
    case Type::Array:
      break;
  }
  raiseError(err::kTypeMismatch);
}

// The vorel:: prefix is needed here and in the conversions below: inside the class the bare name
// finds the member, which hides the free function.
float Variant::toSingle() const {
  switch (type()) {
    case Type::Single:
      return *get<float>();
    default:
      return vorel::toSingle(toDouble());
  }
}

std::int16_t Variant::toInt16() const {
  switch (type()) {
    case Type::Int16:
      return *get<std::int16_t>();
    case Type::Int32:
      return checked16(*get<std::int32_t>());
    case Type::Boolean:
      return get<BooleanValue>()->value;
    default:
      return vorel::toInt16(toDouble());
  }
}

std::int32_t Variant::toInt32() const {
  switch (type()) {
    case Type::Int16:
      return *get<std::int16_t>();
    case Type::Int32:
      return *get<std::int32_t>();
    case Type::Boolean:
      return get<BooleanValue>()->value;
    default:
      return vorel::toInt32(toDouble());
  }
}

Boolean Variant::toBoolean() const {
  switch (type()) {
    case Type::Boolean:
      return get<BooleanValue>()->value;
    default:
      // Compares before any rounding, so 0.5 is True although toInt32() would make it 0.
      return vorel::toBoolean(toDouble() != 0.0);
  }
}

DateValue Variant::toDate() const {
  switch (type()) {
    case Type::Date:
      return *get<DateValue>();
    case Type::String:
      return DateValue{parseDate(*get<std::string>())};
    default:
      return DateValue{checkedDate(toDouble())};
  }
}

std::string Variant::toString() const {
  switch (type()) {
    case Type::Empty:
      return {};
    case Type::Int16:
      return std::to_string(*get<std::int16_t>());
    case Type::Int32:
      return std::to_string(*get<std::int32_t>());
    case Type::Single:
      // A float has its own formatter because widening exposes its binary error: 0.1f as a double
      // is about 0.10000000149.
      return singleToText(*get<float>());
    case Type::Double:
      return numberToText(*get<double>());
    case Type::Date:
      return dateToText(get<DateValue>()->days);
    case Type::String:
      return *get<std::string>();
    case Type::Boolean:
      return get<BooleanValue>()->value != 0 ? "True" : "False";
    case Type::Array:
      break;
  }
  raiseError(err::kTypeMismatch);
}

const CellArray& Variant::array() const {
  const auto* p = get<std::shared_ptr<CellArray>>();
  // A variant can be of type Array and still hold a null pointer; both that and another type raise
  // 13.
  if (p == nullptr || *p == nullptr) raiseError(err::kTypeMismatch);
  return **p;
}

// Copies of a Variant share one CellArray, so a write through this reference shows in all of them.
CellArray& Variant::array() {
  auto* p = std::get_if<std::shared_ptr<CellArray>>(&value_);
  if (p == nullptr || *p == nullptr) raiseError(err::kTypeMismatch);
  return **p;
}

std::shared_ptr<CellArray> Variant::arrayPointer() const {
  const auto* p = get<std::shared_ptr<CellArray>>();
  return p != nullptr ? *p : nullptr;
}

// Same alternative and same value; arrays compare by their cells.
bool operator==(const Variant& a, const Variant& b) {
  // No conversion is made: an Int16 1 and an Int32 1 are unequal.
  if (a.type() != b.type()) return false;
  if (!a.isArray()) return a.value_ == b.value_;
  const auto& pa = *a.get<std::shared_ptr<CellArray>>();
  const auto& pb = *b.get<std::shared_ptr<CellArray>>();
  if (pa == pb) return true;
  // Sizes must match before the loop, as at() raises 9 outside the smaller array.
  if (!pa || !pb || pa->columns() != pb->columns() || pa->rows() != pb->rows()) return false;
  // at() unpacks both arrays, so comparing packed arrays changes their form. Cells that are arrays
  // themselves are compared recursively.
  for (std::int32_t c = 0; c < pa->columns(); ++c)
    for (std::int32_t r = 0; r < pa->rows(); ++r)
      if (!(pa->at(c, r) == pb->at(c, r))) return false;
  return true;
}

namespace {

std::size_t checkedCellCount(std::int32_t columns, std::int32_t rows) {
  if (columns < 0 || rows < 0) raiseError(err::kOverflow);
  // Multiplies in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the limit. 4096 by
  // 4096 is exactly the limit and is allowed.
  std::int64_t cells = std::int64_t{columns} * rows;
  if (cells > kMaxCells) raiseError(err::kOutOfMemory);
  return static_cast<std::size_t>(cells);
}

}  // namespace

CellArray::CellArray(std::int32_t columns, std::int32_t rows) {
  const std::size_t cells = checkedCellCount(columns, rows);
  try {
    cells_.resize(cells);
  } catch (const std::bad_alloc&) {
    raiseError(err::kOutOfMemory);
  }
  columns_ = columns;
  rows_ = rows;
}

// Only the type bytes are initialised. A slot holds no value until its cell is written, so readers
// must look at the type first.
CellArray::CellArray(std::int32_t columns, std::int32_t rows, Packed) : variants_(false) {
  const std::size_t cells = checkedCellCount(columns, rows);
  try {
    types_.resize(cells, static_cast<std::uint8_t>(Variant::Type::Empty));
    slots_ = std::make_unique_for_overwrite<Slot[]>(cells);
  } catch (const std::bad_alloc&) {
    raiseError(err::kOutOfMemory);
  }
  columns_ = columns;
  rows_ = rows;
}

CellArray::CellArray(const CellArray& other)
    : columns_(other.columns_),
      rows_(other.rows_),
      variants_(other.variants_),
      cells_(other.cells_),
      types_(other.types_) {
  // Offsets in the slots stay right because the bytes keep their positions. The copy has no spare
  // room, so its next text grows the buffer.
  if (other.textSize_ != 0) {
    texts_ = std::make_unique_for_overwrite<char[]>(other.textSize_);
    std::memcpy(texts_.get(), other.texts_.get(), other.textSize_);
    textSize_ = textCapacity_ = other.textSize_;
  }
  if (!variants_) {
    slots_ = std::make_unique_for_overwrite<Slot[]>(types_.size());
    // Copies only slots that were written; the others hold indeterminate values.
    for (std::size_t i = 0; i < types_.size(); ++i)
      if (types_[i] != static_cast<std::uint8_t>(Variant::Type::Empty) && types_[i] != kSampleCell)
        slots_[i] = other.slots_[i];
    if (other.samples_) {
      samples_ = std::make_unique_for_overwrite<SampleRow[]>(static_cast<std::size_t>(rows_));
      // Index r is the cell in column 0 of row r, whose type byte tells whether that row's record
      // is set.
      for (std::size_t r = 0; r < static_cast<std::size_t>(rows_); ++r)
        if (types_[r] == kSampleCell) samples_[r] = other.samples_[r];
    }
  }
}

CellArray& CellArray::operator=(const CellArray& other) {
  if (this != &other) {
    // The copy is finished before anything is replaced, so a failed allocation leaves this array
    // as it was; the move cannot throw.
    CellArray copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Const because the cells keep their values and only the mutable storage changes. The variants are
// built in a local vector, so a failure midway leaves the array packed and intact.
void CellArray::unpack() const {
  std::vector<Variant> cells;
  try {
    cells.resize(types_.size());
  } catch (const std::bad_alloc&) {
    raiseError(err::kOutOfMemory);
  }
  const auto rows = static_cast<std::size_t>(rows_);
  for (std::size_t i = 0; i < types_.size(); ++i) {
    if (types_[i] == kSampleCell) {
      // Undoes the column-major index: with 3 rows, index 7 is column 2, row 1. With no rows the
      // loop does not run, so there is no division by zero.
      cells[i] =
          sampleCell(static_cast<std::int32_t>(i / rows), static_cast<std::int32_t>(i % rows)).toVariant();
      continue;
    }
    const Slot& slot = slots_[i];
    switch (static_cast<Variant::Type>(types_[i])) {
      case Variant::Type::Int32:
        cells[i] = Variant(static_cast<std::int32_t>(slot.number));
        break;
      case Variant::Type::Double:
        cells[i] = Variant(slot.number);
        break;
      case Variant::Type::String:
        cells[i] = Variant(std::string(texts_.get() + slot.text.offset, slot.text.length));
        break;
      default:
        break;
    }
  }
  cells_ = std::move(cells);
  variants_ = true;
  types_ = {};
  slots_.reset();
}

// Any of the row's four cells may be given: with 3 rows, index 7 means row 1, whose cells are 1,
// 4, 7 and 10.
void CellArray::splitSampleRow(std::size_t i) {
  const auto rows = static_cast<std::size_t>(rows_);
  const std::size_t row = i % rows;
  const SampleRow s = samples_[row];
  // The text's room first: a failure leaves the row as it was.
  if (sizeof s.a > textCapacity_ - textSize_) growTexts(sizeof s.a);
  for (std::size_t column = 0; column < 4; ++column)
    types_[column * rows + row] = static_cast<std::uint8_t>(Variant::Type::Empty);
  // Must come after growTexts(), since the writer copies the buffer pointers when constructed. It
  // ends with this function and hands back textSize_ before the caller makes a writer of its own.
  PackedWriter cells(*this);
  cells.text(row, std::string_view(s.a, sizeof s.a));
  cells.int32(row + rows, s.b);
  cells.int32(row + 2 * rows, s.c);
  cells.number(row + 3 * rows, s.d);
}

// Allocates one record per row on first use and leaves them unset; the type bytes tell which are
// filled. Fewer than four columns are refused because marking a row writes type bytes in columns 0
// to 3.
CellArray::SampleRow* CellArray::roomForSampleRows() {
  if (!samples_) {
    if (variants_ || columns_ < 4) raiseError(err::kTypeMismatch);
    try {
      samples_ = std::make_unique_for_overwrite<SampleRow[]>(static_cast<std::size_t>(rows_));
    } catch (const std::bad_alloc&) {
      raiseError(err::kOutOfMemory);
    }
  }
  return samples_.get();
}

// The index is checked first, so a bad position raises 9 without unpacking. Even a const read
// converts the array; cell() does not.
const Variant& CellArray::at(std::int32_t column, std::int32_t row) const {
  const std::size_t i = index(column, row);
  if (!variants_) unpack();
  return cells_[i];
}

Variant& CellArray::at(std::int32_t column, std::int32_t row) {
  const std::size_t i = index(column, row);
  if (!variants_) unpack();
  return cells_[i];
}

// Resetting the types and the text count is enough, as slots and records are read only where a
// type says so. Later texts overwrite the old bytes, so earlier text views must not be used. A
// moved-from 5 by 100 array still reports its size but has 0 type bytes, not 500, and gives false.
bool CellArray::clearPacked() {
  // An array moved from holds no room any more.
  if (variants_ || types_.size() != static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_))
    return false;
  std::fill(types_.begin(), types_.end(), static_cast<std::uint8_t>(Variant::Type::Empty));
  textSize_ = 0;
  return true;
}

// Takes the total wanted, while growTexts() takes the extra: with 100 bytes used, room for 128 and
// 300 asked, it passes 200 and the capacity becomes 300.
void CellArray::reserveTexts(std::size_t bytes) {
  bytes = std::min(bytes, kMaxTexts);
  if (bytes > textCapacity_) growTexts(bytes - textSize_);
}

// Compares with the room left, so the sum cannot wrap; the limit comes from the 32-bit offsets in
// the slots. With 60 bytes used of 64, 10 more give 128, while 500 more give 560. The old buffer
// is freed, which ends views into it.
void CellArray::growTexts(std::size_t more) {
  if (more > kMaxTexts - textSize_) raiseError(err::kOutOfMemory);  // more text than one array holds
  // Doubling, so that a builder that reserved too little grows the buffer a few times only.
  const std::size_t capacity =
      std::max(textSize_ + more, std::min(kMaxTexts, std::max<std::size_t>(textCapacity_ * 2, 64)));
  std::unique_ptr<char[]> grown;
  try {
    grown = std::make_unique_for_overwrite<char[]>(capacity);
  } catch (const std::bad_alloc&) {
    raiseError(err::kOutOfMemory);
  }
  if (textSize_ != 0) std::memcpy(grown.get(), texts_.get(), textSize_);
  texts_ = std::move(grown);
  textCapacity_ = capacity;
}

CellArray::PackedWriter::Room CellArray::PackedWriter::grownTexts(CellArray& cells, std::size_t used,
                                                                  std::size_t more) {
  // The writer counts texts on its own, so the array's count is stale. It must be updated first,
  // or growTexts() would copy too few bytes to the new buffer.
  cells.textSize_ = used;
  cells.growTexts(more);
  return {cells.texts_.get(), cells.textCapacity_};
}

void CellArray::putTextSlowly(std::size_t i, std::string_view v) {
  if (!variants_) raiseError(err::kOutOfMemory);  // more text than one array holds
  cells_[i] = Variant(std::string(v));
}

// The text is copied into a string of its own, so the result outlives the array the reference
// views.
Variant CellRef::toVariant() const {
  switch (type) {
    case Variant::Type::Empty:
      return Variant();
    case Variant::Type::Int16:
      return Variant(static_cast<std::int16_t>(number));
    case Variant::Type::Int32:
      return Variant(static_cast<std::int32_t>(number));
    case Variant::Type::Single:
      return Variant(static_cast<float>(number));
    case Variant::Type::Double:
      return Variant(number);
    case Variant::Type::Date:
      return Variant(DateValue{number});
    case Variant::Type::String:
      return Variant(std::string(text));
    case Variant::Type::Boolean:
      return Variant::fromBoolean(static_cast<Boolean>(number));
    case Variant::Type::Array:
      break;
  }
  // An array cell is copied from the variant it came from and shares its cells; without one the
  // result is of type Array but null, and array() raises 13 on it.
  return variant != nullptr ? *variant : Variant(std::shared_ptr<CellArray>());
}

std::shared_ptr<CellArray> makeCellArray(std::int32_t columns, std::int32_t rows) {
  return std::make_shared<CellArray>(columns, rows);
}

// The Packed tag picks the constructor for the compact form; cells start Empty in both forms.
std::shared_ptr<CellArray> makePackedCellArray(std::int32_t columns, std::int32_t rows) {
  return std::make_shared<CellArray>(columns, rows, CellArray::Packed{});
}

}  // namespace vorel
