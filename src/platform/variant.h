#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/boolean.h"
#include "platform/error.h"

namespace vorel {

// An OLE Automation date: days since 30 December 1899, the fraction being the time of day.
struct DateValue {
  double days = 0.0;
  friend bool operator==(const DateValue&, const DateValue&) = default;
};

// A 16-bit Boolean held in a variant (kept apart from the 16-bit integer, as the runtime does).
struct BooleanValue {
  Boolean value = kFalse;
  friend bool operator==(const BooleanValue&, const BooleanValue&) = default;
};

class CellArray;

// The self-describing value exchanged with outside components.
class Variant {
 public:
  enum class Type { Empty, Int16, Int32, Single, Double, Date, String, Boolean, Array };

  Variant() = default;
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(DateValue v) : value_(v) {}
  Variant(BooleanValue v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(std::shared_ptr<CellArray> v) : value_(std::move(v)) {}
  static Variant fromBoolean(Boolean b) { return Variant(BooleanValue{b}); }

  Type type() const { return static_cast<Type>(value_.index()); }
  bool isEmpty() const { return type() == Type::Empty; }
  bool isArray() const { return type() == Type::Array; }
  bool isNumeric() const;  // Int16, Int32, Single, Double, Boolean

  // Conversions as the runtime makes them; one that cannot be made raises "Type mismatch" (13),
  // a value outside the target range "Overflow" (6).
  double toDouble() const;
  float toSingle() const;
  std::int16_t toInt16() const;  // rounds half to even
  std::int32_t toInt32() const;  // rounds half to even
  Boolean toBoolean() const;     // numbers: non-zero is True; texts "True"/"False" or numeric text
  DateValue toDate() const;      // numbers are day counts; texts are dates and/or times
  std::string toString() const;  // numbers in the standard form, dates as date text, Booleans "True"/"False"

  // The cell array held; raises "Type mismatch" when the variant holds none.
  const CellArray& array() const;
  CellArray& array();
  std::shared_ptr<CellArray> arrayPointer() const;  // null when the variant holds none

  // Exact alternatives, for tests and dumps.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value_);
  }

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  std::variant<std::monostate, std::int16_t, std::int32_t, float, double, DateValue, std::string,
               BooleanValue, std::shared_ptr<CellArray>>
      value_;
};

// One cell of an array read in place, without making a Variant of it: its type, its value when it
// is a number, date or Boolean (a double holds each of them exactly), and its text, which views
// memory of the array that stays valid while the array lives and its cells are not written.
struct CellRef {
  Variant::Type type = Variant::Type::Empty;
  double number = 0.0;
  std::string_view text;
  const Variant* variant = nullptr;  // the cell itself where the array holds variants

  static CellRef of(const Variant& v);
  Variant toVariant() const;
};

// A two-dimensional array of variants indexed (column, row) from 0; an index outside raises
// "Subscript out of range" (9).
//
// A packed array, the form replies are built in, keeps numbers unboxed and every text in one
// buffer of the array, so that building a block of rows takes no allocation per cell; cell() reads
// either form in place. The first at() turns a packed array into variants, since at() hands out
// references to them; like every Variant, an array is used by one thread at a time.
//
// A packed array may also hold a row's first four cells as one record (a SampleRow: a text of 8
// bytes, two 32-bit integers and a double), the shape of nearly every row of a reply of samples,
// so that it is written and read back with one store and one load. Every member reads such a row
// as the same four cells of those types; a write to one of them first turns the row into cells.
class CellArray {
 public:
  struct Packed {};
  struct SampleRow {  // each member named after the column it holds
    double d;
    char a[8];
    std::int32_t b;
    std::int32_t c;
  };

  CellArray() = default;
  CellArray(std::int32_t columns, std::int32_t rows);
  CellArray(std::int32_t columns, std::int32_t rows, Packed);
  CellArray(const CellArray& other);
  CellArray& operator=(const CellArray& other);
  CellArray(CellArray&&) noexcept = default;
  CellArray& operator=(CellArray&&) noexcept = default;

  std::int32_t columns() const { return columns_; }
  std::int32_t rows() const { return rows_; }
  std::int32_t upperColumn() const { return columns_ - 1; }
  std::int32_t upperRow() const { return rows_ - 1; }
  bool packed() const { return !variants_; }

  const Variant& at(std::int32_t column, std::int32_t row) const;
  Variant& at(std::int32_t column, std::int32_t row);

  CellRef cell(std::int32_t column, std::int32_t row) const {
    const std::size_t i = index(column, row);
    if (variants_) return CellRef::of(cells_[i]);
    if (types_[i] == kSampleCell) [[unlikely]]
      return sampleCell(column, row);
    CellRef ref;
    ref.type = static_cast<Variant::Type>(types_[i]);
    const Slot& slot = slots_[i];
    if (ref.type == Variant::Type::String)
      ref.text = std::string_view(texts_.get() + slot.text.offset, slot.text.length);
    else if (ref.type != Variant::Type::Empty)
      ref.number = slot.number;
    return ref;
  }

  // The record of a row whose first four cells are held as one, else null; a row outside raises 9.
  const SampleRow* sampleRow(std::int32_t row) const {
    if (row < 0 || row >= rows_) raiseError(err::kSubscriptOutOfRange);
    if (variants_ || types_[static_cast<std::size_t>(row)] != kSampleCell) return nullptr;
    return &samples_[static_cast<std::size_t>(row)];
  }
  // The rows held whole, for a reader of many rows that checks each row against rows() itself;
  // valid while the array is neither written nor turned into variants.
  class SampleRows {
   public:
    const SampleRow* at(std::int32_t row) const {
      return rows_ != nullptr && types_[static_cast<std::size_t>(row)] == kSampleCell
                 ? &rows_[static_cast<std::size_t>(row)]
                 : nullptr;
    }

   private:
    friend class CellArray;
    const std::uint8_t* types_ = nullptr;
    const SampleRow* rows_ = nullptr;
  };
  SampleRows sampleRows() const {
    SampleRows view;
    if (!variants_ && samples_) {
      view.types_ = types_.data();
      view.rows_ = samples_.get();
    }
    return view;
  }

  void putInt32(std::int32_t column, std::int32_t row, std::int32_t v);
  void putDouble(std::int32_t column, std::int32_t row, double v);
  // Views of texts read earlier from a packed array may move.
  void putText(std::int32_t column, std::int32_t row, std::string_view v);

  // The index of a cell of a packed array for a PackedWriter, for a builder that has checked the
  // position against columns() and rows() itself: a reply of a million cells then pays no second
  // bounds check and no test of the form per cell.
  std::size_t packedIndex(std::int32_t column, std::int32_t row) const {
    return static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(row);
  }
  // Room for `bytes` of texts, so that a builder that knows roughly what comes grows the buffer once.
  void reserveTexts(std::size_t bytes);
  // Empties every cell of a packed array and keeps its room, for a builder that makes arrays of
  // one size again and again; false (and nothing changed) for an array of variants.
  bool clearPacked();

  class PackedWriter;

 private:
  // A packed cell: its type apart, so that only the types need clearing, and its value, left
  // unset until the cell is written.
  union Slot {
    double number;
    struct {
      std::uint32_t offset;  // in texts_
      std::uint32_t length;
    } text;
  };
  static constexpr std::size_t kMaxTexts = UINT32_MAX;
  // The type of the cells of a row held as a SampleRow: no Variant::Type.
  static constexpr std::uint8_t kSampleCell = 0x80;

  // Texts are mostly times of 8 characters: two overlapping words copy them without a call.
  [[gnu::always_inline]] static void copyText(char* to, std::string_view v) {
    const std::size_t n = v.size();
    if (n >= 8 && n <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, v.data(), 8);
      std::memcpy(&tail, v.data() + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n != 0) {
      std::memcpy(to, v.data(), n);
    }
  }

  std::size_t index(std::int32_t column, std::int32_t row) const {
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) raiseError(err::kSubscriptOutOfRange);
    return static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(row);
  }
  void unpack() const;
  CellRef sampleCell(std::int32_t column, std::int32_t row) const;
  // Turns a row held as a SampleRow into four cells of its own, before one of them is written.
  void splitSampleRow(std::size_t index);
  void putTextSlowly(std::size_t index, std::string_view v);
  // Room for a SampleRow per row; raises 7 when there is none.
  SampleRow* roomForSampleRows();
  // Makes room for `more` bytes of texts beyond textSize_; raises 7 beyond kMaxTexts.
  void growTexts(std::size_t more);

  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
  // Column-major: (column, row) at column * rows + row, in cells_ or, while packed, in types_ and
  // slots_.
  mutable bool variants_ = true;
  mutable std::vector<Variant> cells_;
  mutable std::vector<std::uint8_t> types_;  // Variant::Type: Empty, Int32, Double or String
  mutable std::unique_ptr<Slot[]> slots_;
  // Rows held whole, by row, made at the first; kept after unpacking for the views cell() gave out.
  std::unique_ptr<SampleRow[]> samples_;
  // Every text of a packed array, kept after unpacking for the views cell() gave out.
  std::unique_ptr<char[]> texts_;
  std::size_t textSize_ = 0;
  std::size_t textCapacity_ = 0;
};

// Writes the cells of a packed array at indices from packedIndex(), holding the array's buffers in members of
// its own: a builder that keeps the writer a local variable has them in registers, where the array's members
// would be read again after every byte written (a byte store may alias anything). The array has its texts
// back when the writer ends and is not read before.
class CellArray::PackedWriter {
 public:
  // Raises 13 when the array is not packed.
  explicit PackedWriter(CellArray& cells)
      : cells_(cells),
        types_(cells.types_.data()),
        slots_(cells.slots_.get()),
        samples_(cells.samples_.get()),
        texts_(cells.texts_.get()),
        textSize_(cells.textSize_),
        textCapacity_(cells.textCapacity_),
        rows_(static_cast<std::size_t>(cells.rows_)) {
    if (!cells.packed()) raiseError(err::kTypeMismatch);
  }
  ~PackedWriter() { cells_.textSize_ = textSize_; }
  PackedWriter(const PackedWriter&) = delete;
  PackedWriter& operator=(const PackedWriter&) = delete;

  // The writes below are to cells not held in a SampleRow: a builder writes each cell once.
  void int32(std::size_t i, std::int32_t v) {
    slots_[i].number = v;
    types_[i] = static_cast<std::uint8_t>(Variant::Type::Int32);
  }
  void number(std::size_t i, double v) {
    slots_[i].number = v;
    types_[i] = static_cast<std::uint8_t>(Variant::Type::Double);
  }
  // Inlined into the decoders of whole blocks, where a call (across libraries, through the PLT)
  // would take the writer's buffers out of registers for every text.
  [[gnu::always_inline]] void text(std::size_t i, std::string_view v) {
    if (v.size() > textCapacity_ - textSize_) [[unlikely]]
      grow(v.size());
    copyText(texts_ + textSize_, v);
    slots_[i].text = {static_cast<std::uint32_t>(textSize_), static_cast<std::uint32_t>(v.size())};
    textSize_ += v.size();
    types_[i] = static_cast<std::uint8_t>(Variant::Type::String);
  }
  // The first four cells of `row`, of an array of at least four columns, as one record: the text
  // of the 8 bytes at `a`, two 32-bit integers and a double.
  [[gnu::always_inline]] void sampleRow(std::size_t row, const char* a, std::int32_t b, std::int32_t c,
                                        double d) {
    if (samples_ == nullptr) [[unlikely]]
      samples_ = cells_.roomForSampleRows();
    SampleRow& s = samples_[row];
    s.d = d;
    std::memcpy(s.a, a, 8);
    s.b = b;
    s.c = c;
    types_[row] = types_[row + rows_] = types_[row + 2 * rows_] = types_[row + 3 * rows_] = kSampleCell;
  }

 private:
  // Through the array, whose address escapes anyway, so that this writer's own does not.
  void grow(std::size_t more) {
    const auto [texts, capacity] = grownTexts(cells_, textSize_, more);
    texts_ = texts;
    textCapacity_ = capacity;
  }
  struct Room {
    char* texts;
    std::size_t capacity;
  };
  static Room grownTexts(CellArray& cells, std::size_t used, std::size_t more);

  CellArray& cells_;
  std::uint8_t* types_;
  Slot* slots_;
  SampleRow* samples_;
  char* texts_;
  std::size_t textSize_;
  std::size_t textCapacity_;
  std::size_t rows_;
};

inline void CellArray::putInt32(std::int32_t column, std::int32_t row, std::int32_t v) {
  const std::size_t i = index(column, row);
  if (variants_) {
    cells_[i] = Variant(v);
    return;
  }
  if (types_[i] == kSampleCell) splitSampleRow(i);
  PackedWriter(*this).int32(i, v);
}
inline void CellArray::putDouble(std::int32_t column, std::int32_t row, double v) {
  const std::size_t i = index(column, row);
  if (variants_) {
    cells_[i] = Variant(v);
    return;
  }
  if (types_[i] == kSampleCell) splitSampleRow(i);
  PackedWriter(*this).number(i, v);
}
inline void CellArray::putText(std::int32_t column, std::int32_t row, std::string_view v) {
  const std::size_t i = index(column, row);
  if (variants_) return putTextSlowly(i, v);
  if (types_[i] == kSampleCell) splitSampleRow(i);
  PackedWriter(*this).text(i, v);  // on failure the cell keeps what it held
}

inline CellRef CellArray::sampleCell(std::int32_t column, std::int32_t row) const {
  const SampleRow& s = samples_[static_cast<std::size_t>(row)];
  CellRef ref;
  switch (column) {
    case 0:
      ref.type = Variant::Type::String;
      ref.text = std::string_view(s.a, sizeof s.a);
      break;
    case 1:
      ref.type = Variant::Type::Int32;
      ref.number = s.b;
      break;
    case 2:
      ref.type = Variant::Type::Int32;
      ref.number = s.c;
      break;
    default:
      ref.type = Variant::Type::Double;
      ref.number = s.d;
      break;
  }
  return ref;
}

inline CellRef CellRef::of(const Variant& v) {
  CellRef ref;
  ref.type = v.type();
  ref.variant = &v;
  switch (ref.type) {
    case Variant::Type::Int16:
      ref.number = *v.get<std::int16_t>();
      break;
    case Variant::Type::Int32:
      ref.number = *v.get<std::int32_t>();
      break;
    case Variant::Type::Single:
      ref.number = *v.get<float>();
      break;
    case Variant::Type::Double:
      ref.number = *v.get<double>();
      break;
    case Variant::Type::Date:
      ref.number = v.get<DateValue>()->days;
      break;
    case Variant::Type::Boolean:
      ref.number = v.get<BooleanValue>()->value;
      break;
    case Variant::Type::String:
      ref.text = *v.get<std::string>();
      break;
    case Variant::Type::Empty:
    case Variant::Type::Array:
      break;
  }
  return ref;
}

std::shared_ptr<CellArray> makeCellArray(std::int32_t columns, std::int32_t rows);
std::shared_ptr<CellArray> makePackedCellArray(std::int32_t columns, std::int32_t rows);

}  // namespace vorel
