#include "platform/variant.h"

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
  if (p == nullptr || *p == nullptr) raiseError(err::kTypeMismatch);
  return **p;
}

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
  if (a.type() != b.type()) return false;
  if (!a.isArray()) return a.value_ == b.value_;
  const auto& pa = *a.get<std::shared_ptr<CellArray>>();
  const auto& pb = *b.get<std::shared_ptr<CellArray>>();
  if (pa == pb) return true;
  if (!pa || !pb || pa->columns() != pb->columns() || pa->rows() != pb->rows()) return false;
  for (std::int32_t c = 0; c < pa->columns(); ++c)
    for (std::int32_t r = 0; r < pa->rows(); ++r)
      if (!(pa->at(c, r) == pb->at(c, r))) return false;
  return true;
}

CellArray::CellArray(std::int32_t columns, std::int32_t rows) {
  if (columns < 0 || rows < 0) raiseError(err::kOverflow);
  std::int64_t cells = std::int64_t{columns} * rows;
  if (cells > kMaxCells) raiseError(err::kOutOfMemory);
  try {
    cells_.resize(static_cast<std::size_t>(cells));
  } catch (const std::bad_alloc&) {
    raiseError(err::kOutOfMemory);
  }
  columns_ = columns;
  rows_ = rows;
}

const Variant& CellArray::at(std::int32_t column, std::int32_t row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) raiseError(err::kSubscriptOutOfRange);
  return cells_[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_) +
                static_cast<std::size_t>(row)];
}

Variant& CellArray::at(std::int32_t column, std::int32_t row) {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) raiseError(err::kSubscriptOutOfRange);
  return cells_[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_) +
                static_cast<std::size_t>(row)];
}

std::shared_ptr<CellArray> makeCellArray(std::int32_t columns, std::int32_t rows) {
  return std::make_shared<CellArray>(columns, rows);
}

}  // namespace vorel
