#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/boolean.h"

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

// A two-dimensional array of variants indexed (column, row) from 0; an index outside raises
// "Subscript out of range" (9).
class CellArray {
 public:
  CellArray() = default;
  CellArray(std::int32_t columns, std::int32_t rows);

  std::int32_t columns() const { return columns_; }
  std::int32_t rows() const { return rows_; }
  std::int32_t upperColumn() const { return columns_ - 1; }
  std::int32_t upperRow() const { return rows_ - 1; }

  const Variant& at(std::int32_t column, std::int32_t row) const;
  Variant& at(std::int32_t column, std::int32_t row);

 private:
  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
  std::vector<Variant> cells_;  // column-major: (column, row) at column * rows + row
};

std::shared_ptr<CellArray> makeCellArray(std::int32_t columns, std::int32_t rows);

}  // namespace vorel
