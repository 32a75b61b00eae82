/*
 * Exercises Variant conversions, kinds and equality, then CellArray in its variant and packed
 * forms, and finally CellRef. Table rows name a value and the result or error number expected, and
 * a loop runs them through one conversion. In these checks 13 answers a value of the wrong kind or
 * unreadable text, 6 a value out of range or a negative size, 7 an array too large and 9 an index
 * out of bounds. The packed tests fill an array of variants with the same cells and use it as the
 * reference. Order matters there, because comparing a packed array as a Variant unpacks it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_of.h"
#include "platform/number_formatting.h"
#include "platform/variant.h"

using namespace vorel;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const Variant kTrueValue = Variant::fromBoolean(kTrue);
const Variant kFalseValue = Variant::fromBoolean(kFalse);
// Wraps a null pointer, which differs from an array with no cells: array() on it raises 13, and it
// compares equal to another null one.
const Variant kEmptyArray = Variant(std::shared_ptr<CellArray>());

struct NumberCase {
  const char* name;
  Variant value;
  double expected;
};

TEST(VariantToDouble, EveryKindThatHoldsANumber) {
  const std::vector<NumberCase> cases = {
      {"empty", Variant(), 0.0},
      {"int16", Variant(std::int16_t{-5}), -5.0},
      {"int32", Variant(std::int32_t{100000}), 100000.0},
      {"single", Variant(1.5f), 1.5},
      {"double", Variant(0.1), 0.1},
      {"date", Variant(DateValue{39440.25}), 39440.25},
      {"true", kTrueValue, -1.0},
      {"false", kFalseValue, 0.0},
      {"boolean written as 1", Variant::fromBoolean(1), 1.0},
      {"numeric text", Variant("2.5"), 2.5},
      {"text with blanks", Variant("  -12e1 "), -120.0},
      {"hex text", Variant("&H10"), 16.0},
      {"text True", Variant("true"), -1.0},
  };
  // Exact comparison is possible because the values are either binary fractions, such as 39440.25,
  // or come from the same double literal, such as 0.1.
  for (const auto& c : cases) EXPECT_EQ(c.value.toDouble(), c.expected) << c.name;
}

TEST(VariantToDouble, TextThatIsNotWhollyANumberRaises13) {
  // A number must fill the whole text. Trailing letters, an inner blank, a doubled sign or an
  // exponent without digits fail, although blanks around "  -12e1 " are accepted above.
  for (const char* text : {"", "abc", "12abc", "1,5", "1 2", "--1", "1e"})
    EXPECT_EQ(errorOf([&] { Variant(text).toDouble(); }), 13) << '"' << text << '"';
  EXPECT_EQ(errorOf([] { Variant(makeCellArray(1, 1)).toDouble(); }), 13);
  // The text is a well-formed number but lies beyond the range of a double, so it raises 6 and not
  // 13.
  EXPECT_EQ(errorOf([] { Variant("1e999").toDouble(); }), 6);
}

// Shared by the integer and Boolean tables below.
struct IntCase {
  const char* name;
  Variant value;
  std::int32_t expected;
  // Zero means the conversion succeeds and expected is compared. With any other number expected is
  // ignored, so those rows just carry 0 there.
  std::int32_t error;
};

TEST(VariantToInt16, RoundsHalfToEvenAndOverflows) {
  // Rounding comes before the range check. 32766.5 ties to the even 32766 and fits, while 32767.5
  // ties to 32768 and overflows. On the negative side -32768.5 ties to -32768 and fits, but
  // -32768.51 rounds to -32769 and raises 6.
  const std::vector<IntCase> cases = {
      {"2.5", Variant(2.5), 2, 0},
      {"3.5", Variant(3.5), 4, 0},
      {"-2.5", Variant(-2.5), -2, 0},
      {"32766.5", Variant(32766.5), 32766, 0},
      {"32767.5", Variant(32767.5), 0, 6},
      {"-32768.5", Variant(-32768.5), -32768, 0},
      {"-32768.51", Variant(-32768.51), 0, 6},
      {"NaN", Variant(kNaN), 0, 6},
      {"single 2.5", Variant(2.5f), 2, 0},
      {"int32 in range", Variant(std::int32_t{-32768}), -32768, 0},
      {"int32 out of range", Variant(std::int32_t{40000}), 0, 6},
      {"text", Variant("2.5"), 2, 0},
      {"text out of range", Variant("32768"), 0, 6},
      {"text not a number", Variant("x"), 0, 13},
      {"true", kTrueValue, -1, 0},
      {"date", Variant(DateValue{1.5}), 2, 0},
      {"empty", Variant(), 0, 0},
      {"array", Variant(makeCellArray(1, 1)), 0, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error != 0) {
      EXPECT_EQ(errorOf([&] { c.value.toInt16(); }), c.error);
    } else {
      EXPECT_EQ(c.value.toInt16(), c.expected);
    }
  }
}

TEST(VariantToInt32, RoundsHalfToEvenAndOverflows) {
  // 2147483647.5 lies between the odd 2147483647 and the even 2147483648. The tie goes to the even
  // one, which is one past the largest Int32, hence 6.
  const std::vector<IntCase> cases = {
      {"40000.5", Variant(40000.5), 40000, 0},       {"40001.5", Variant(40001.5), 40002, 0},
      {"2147483647.5", Variant(2147483647.5), 0, 6}, {"text", Variant(" 100000 "), 100000, 0},
      {"int16", Variant(std::int16_t{-7}), -7, 0},   {"NaN", Variant(kNaN), 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error != 0) {
      EXPECT_EQ(errorOf([&] { c.value.toInt32(); }), c.error);
    } else {
      EXPECT_EQ(c.value.toInt32(), c.expected);
    }
  }
}

TEST(VariantToSingle, RangeOfSinglePrecision) {
  EXPECT_EQ(Variant("0.1").toSingle(), 0.1f);
  EXPECT_EQ(Variant(1470.0).toSingle(), 1470.0f);
  // 1e39 is an ordinary double but exceeds the largest single, about 3.4e38.
  EXPECT_EQ(errorOf([] { Variant(1e39).toSingle(); }), 6);
}

TEST(VariantToBoolean, NumbersTextsAndEmpty) {
  // Numbers are tested against zero without rounding first: 0.1 gives kTrue, though it would round
  // to 0. A Boolean written as 1 comes back as 1 and is not normalised to kTrue. An empty Variant
  // is kFalse, whereas an empty text raises 13.
  const std::vector<IntCase> cases = {
      {"empty", Variant(), kFalse, 0},
      {"int16 0", Variant(std::int16_t{0}), kFalse, 0},
      {"int16 5", Variant(std::int16_t{5}), kTrue, 0},
      {"double 0.1", Variant(0.1), kTrue, 0},
      {"text true", Variant("true"), kTrue, 0},
      {"text TRUE", Variant("TRUE"), kTrue, 0},
      {"text False blanks", Variant(" False "), kFalse, 0},
      {"text 0", Variant("0"), kFalse, 0},
      {"text -2", Variant("-2"), kTrue, 0},
      {"boolean keeps 1", Variant::fromBoolean(1), 1, 0},
      {"text yes", Variant("yes"), 0, 13},
      {"text empty", Variant(""), 0, 13},
      {"array", Variant(makeCellArray(1, 1)), 0, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error != 0) {
      EXPECT_EQ(errorOf([&] { c.value.toBoolean(); }), c.error);
    } else {
      EXPECT_EQ(c.value.toBoolean(), c.expected);
    }
  }
}

TEST(VariantToDate, NumbersAreDayCountsTextsAreDates) {
  EXPECT_EQ(Variant(39440.25).toDate().days, 39440.25);
  EXPECT_EQ(Variant(std::int16_t{1}).toDate().days, 1.0);
  EXPECT_EQ(Variant().toDate().days, 0.0);
  EXPECT_EQ(Variant(DateValue{-1.25}).toDate().days, -1.25);
  // The date text and the day count meet here: 24.12.2007 is day 39440, and 06:00 adds a quarter
  // of a day.
  EXPECT_EQ(Variant("24.12.2007").toDate().days, 39440.0);
  // The time of day is a computed fraction, so this comparison and the next allow a few units in
  // the last place. A time without a date counts from day zero: 18 of 24 hours is 0.75.
  EXPECT_DOUBLE_EQ(Variant("24.12.07 06:00:00").toDate().days, 39440.25);
  EXPECT_DOUBLE_EQ(Variant("18:00:00").toDate().days, 0.75);
  EXPECT_EQ(errorOf([] { Variant(1e10).toDate(); }), 6);
  EXPECT_EQ(errorOf([] { Variant(kNaN).toDate(); }), 6);
  EXPECT_EQ(errorOf([] { Variant("abc").toDate(); }), 13);
  // A number held as text is no date, even though the same number held as a double is taken as a
  // day count.
  EXPECT_EQ(errorOf([] { Variant("39440").toDate(); }), 13);
  EXPECT_EQ(errorOf([] { Variant(makeCellArray(1, 1)).toDate(); }), 13);
}

struct StringCase {
  const char* name;
  Variant value;
  const char* expected;
};

TEST(VariantToString, StandardTexts) {
  // Doubles show at most 15 significant digits, as 1/3 does, and 1e15 already uses an exponent. A
  // date without a fraction drops its time. The UTF-8 literal is split before the final e because
  // a hex escape would otherwise take that letter as another digit.
  const std::vector<StringCase> cases = {
      {"empty", Variant(), ""},
      {"int16", Variant(std::int16_t{-32768}), "-32768"},
      {"int32", Variant(std::int32_t{100000}), "100000"},
      {"single", Variant(0.1f), "0.1"},
      {"double", Variant(1.0 / 3.0), "0.333333333333333"},
      {"large double", Variant(1e15), "1E+15"},
      {"date", Variant(DateValue{39440.25}), "24.12.2007 06:00:00"},
      {"date only", Variant(DateValue{39440.0}), "24.12.2007"},
      {"true", kTrueValue, "True"},
      {"false", kFalseValue, "False"},
      {"text",
       Variant("Gr\xC3\xB6\xC3\x9F"
               "e"),
       "Gr\xC3\xB6\xC3\x9F"
       "e"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.toString(), c.expected) << c.name;
  EXPECT_EQ(errorOf([] { Variant(makeCellArray(1, 1)).toString(); }), 13);

  // The separator belongs to no Variant, so it outlasts this test unless put back. EXPECT_EQ does
  // not leave the test on failure, so a mismatch still reaches the reset.
  setDecimalSeparator(',');
  EXPECT_EQ(Variant(2.5).toString(), "2,5");
  setDecimalSeparator('.');
}

TEST(VariantKinds, IsNumericAndArrayAccess) {
  EXPECT_TRUE(Variant(std::int16_t{1}).isNumeric());
  EXPECT_TRUE(Variant(1).isNumeric());
  EXPECT_TRUE(Variant(1.0f).isNumeric());
  EXPECT_TRUE(Variant(1.0).isNumeric());
  EXPECT_TRUE(kTrueValue.isNumeric());
  // isNumeric asks about the kind held, not about convertibility: empty, "1" and a date all
  // convert to a double and still answer false.
  EXPECT_FALSE(Variant().isNumeric());
  EXPECT_FALSE(Variant("1").isNumeric());
  EXPECT_FALSE(Variant(DateValue{1.0}).isNumeric());
  EXPECT_FALSE(Variant(makeCellArray(1, 1)).isNumeric());

  EXPECT_EQ(errorOf([] { Variant(1.0).array(); }), 13);
  EXPECT_EQ(errorOf([] { kEmptyArray.array(); }), 13);
  EXPECT_EQ(Variant("x").arrayPointer(), nullptr);
  Variant v(makeCellArray(2, 3));
  // array() returns the stored array itself, so the write is visible through arrayPointer() on the
  // next line.
  v.array().at(1, 2) = Variant("last");
  EXPECT_EQ(v.arrayPointer()->at(1, 2).toString(), "last");
  const Variant& cv = v;
  EXPECT_EQ(cv.array().at(1, 2), Variant("last"));
}

TEST(VariantEquality, SameKindAndValue) {
  EXPECT_EQ(Variant(), Variant());
  EXPECT_EQ(Variant(1), Variant(1));
  // The kind is part of equality, so an Int16 and an Int32 holding 1 differ. For the same reason
  // kTrueValue differs from an Int16 of -1 below, though both convert to -1.
  EXPECT_NE(Variant(std::int16_t{1}), Variant(1));
  EXPECT_NE(Variant(1.0), Variant(1));
  EXPECT_EQ(Variant("a"), Variant(std::string("a")));
  EXPECT_NE(Variant("a"), Variant("A"));
  // NaN follows the floating-point rule and is unequal even to itself.
  EXPECT_NE(Variant(kNaN), Variant(kNaN));
  EXPECT_EQ(kTrueValue, Variant::fromBoolean(kTrue));
  EXPECT_NE(kTrueValue, Variant(std::int16_t{-1}));

  // Two separate arrays with equal cells must compare equal, so the contents decide and not the
  // pointers.
  auto a = makeCellArray(2, 2), b = makeCellArray(2, 2);
  a->at(1, 0) = Variant(5);
  b->at(1, 0) = Variant(5);
  EXPECT_EQ(Variant(a), Variant(b));
  b->at(0, 1) = Variant("x");
  EXPECT_NE(Variant(a), Variant(b));
  EXPECT_NE(Variant(a), Variant(makeCellArray(4, 1)));
  EXPECT_NE(Variant(a), kEmptyArray);
  EXPECT_EQ(kEmptyArray, Variant(std::shared_ptr<CellArray>()));
}

TEST(CellArray, ColumnRowIndexingAndBounds) {
  CellArray cells(3, 2);
  EXPECT_EQ(cells.columns(), 3);
  EXPECT_EQ(cells.rows(), 2);
  EXPECT_EQ(cells.upperColumn(), 2);
  EXPECT_EQ(cells.upperRow(), 1);
  // The value encodes its position, column times ten plus row, so swapped indices would show: (2,
  // 1) reads 21 and (0, 1) reads 1.
  for (std::int32_t c = 0; c < 3; ++c)
    for (std::int32_t r = 0; r < 2; ++r) cells.at(c, r) = Variant(c * 10 + r);
  EXPECT_EQ(cells.at(2, 1), Variant(21));
  EXPECT_EQ(cells.at(0, 1), Variant(1));
  EXPECT_TRUE(CellArray(1, 1).at(0, 0).isEmpty());
  // Column and row are checked separately, just past either end and at the Int32 maximum, where
  // 32-bit index arithmetic would overflow. The lambda copies c and r by name because C++17 does
  // not let it capture structured bindings directly.
  for (auto [c, r] :
       std::vector<std::pair<int, int>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}, {INT32_MAX, INT32_MAX}})
    EXPECT_EQ(errorOf([&, c = c, r = r] { cells.at(c, r); }), 9) << c << "," << r;
  // A default array has no cells. Its upper row is -1, so a loop from 0 to upperRow() runs zero
  // times.
  const CellArray empty;
  EXPECT_EQ(empty.upperRow(), -1);
  EXPECT_EQ(errorOf([&] { empty.at(0, 0); }), 9);
}

TEST(CellArray, NegativeOrHugeSizesRaiseInsteadOfCrashing) {
  EXPECT_EQ(errorOf([] { CellArray(-1, 5); }), 6);
  EXPECT_EQ(errorOf([] { CellArray(5, -1); }), 6);
  // The signs must be checked one by one, since the product of two negative sizes is positive.
  EXPECT_EQ(errorOf([] { makeCellArray(INT32_MIN, INT32_MIN); }), 6);
  EXPECT_EQ(errorOf([] { makeCellArray(INT32_MAX, INT32_MAX); }), 7);
  // 65536 times 65536 is 2^32, which becomes 0 in 32 bits. The cell count therefore needs a wider
  // type, or this array would look empty.
  EXPECT_EQ(errorOf([] { makeCellArray(1 << 16, 1 << 16); }), 7);
  EXPECT_EQ(makeCellArray(0, 7)->rows(), 7);
}

// The packed form replies are built in reads, converts and compares exactly like the same cells
// held as variants.
TEST(PackedCellArray, ReadsAsTheSameCellsHeldAsVariants) {
  const std::string longText(40, 'x');
  // The put calls work on both forms, so one function gives the packed array and its reference the
  // same cells.
  auto fill = [&](CellArray& a) {
    a.putInt32(0, 0, -7);
    a.putDouble(1, 0, 0.1);
    a.putText(2, 0, "22:00:01");
    a.putText(0, 1, "");
    a.putText(1, 1, "Grüße");
    a.putText(2, 1, longText);  // column (2, 2) stays empty
  };
  auto packed = makePackedCellArray(3, 3);
  auto variants = makeCellArray(3, 3);
  fill(*packed);
  fill(*variants);
  ASSERT_TRUE(packed->packed());
  for (std::int32_t c = 0; c < 3; ++c)
    for (std::int32_t r = 0; r < 3; ++r) {
      SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
      const CellRef p = packed->cell(c, r), v = variants->cell(c, r);
      EXPECT_EQ(p.type, v.type);
      EXPECT_EQ(p.text, v.text);
      EXPECT_EQ(p.number, v.number);
      EXPECT_EQ(p.toVariant(), variants->at(c, r));
    }
  EXPECT_TRUE(packed->packed());  // reading in place keeps it packed

  const CellArray copy = *packed;  // a private copy, still packed, with texts of its own
  EXPECT_EQ(copy.cell(2, 1).text, longText);
  EXPECT_NE(copy.cell(2, 1).text.data(), packed->cell(2, 1).text.data());

  EXPECT_EQ(Variant(packed), Variant(variants));  // compares cell by cell, as variants
  // Variant(packed) shares the array through its pointer, so the comparison unpacked this very
  // object. Checks that need the packed form have to come before it.
  EXPECT_FALSE(packed->packed());
  EXPECT_EQ(*packed->at(1, 1).get<std::string>(), "Grüße");
  EXPECT_EQ(packed->at(0, 0).type(), Variant::Type::Int32);
  EXPECT_TRUE(packed->at(2, 2).isEmpty());
  packed->at(2, 2) = Variant(1.5f);  // written as a variant from now on
  EXPECT_EQ(packed->cell(2, 2).type, Variant::Type::Single);
  // The put calls still work after unpacking and may change a cell's type, here from Int32 to
  // text.
  packed->putText(0, 0, "neu");
  EXPECT_EQ(packed->at(0, 0), Variant("neu"));
}

TEST(PackedCellArray, BoundsAndSizesAsForVariants) {
  auto packed = makePackedCellArray(2, 500);
  EXPECT_EQ(packed->columns(), 2);
  EXPECT_EQ(packed->upperRow(), 499);
  for (auto [c, r] : std::vector<std::pair<int, int>>{{2, 0}, {0, 500}, {-1, 0}, {0, -1}}) {
    EXPECT_EQ(errorOf([&, c = c, r = r] { packed->cell(c, r); }), 9) << c << "," << r;
    EXPECT_EQ(errorOf([&, c = c, r = r] { packed->putText(c, r, "x"); }), 9) << c << "," << r;
    EXPECT_EQ(errorOf([&, c = c, r = r] { packed->putInt32(c, r, 1); }), 9) << c << "," << r;
  }
  EXPECT_EQ(errorOf([] { makePackedCellArray(-1, 5); }), 6);
  EXPECT_EQ(errorOf([] { makePackedCellArray(INT32_MAX, INT32_MAX); }), 7);
  EXPECT_EQ(errorOf([] { makePackedCellArray(1 << 16, 1 << 16); }), 7);
  // Texts written after a text was viewed move; every cell still reads its own.
  for (std::int32_t r = 0; r < 500; ++r) packed->putText(1, r, std::to_string(r) + ":00:00");
  // Rows 7 and 499 are read after all 500 writes, so texts stored early must survive the growth
  // caused by later ones.
  EXPECT_EQ(packed->cell(1, 499).text, "499:00:00");
  EXPECT_EQ(packed->cell(1, 7).text, "7:00:00");
  EXPECT_EQ(packed->cell(0, 7).type, Variant::Type::Empty);
}

// The writer a reply is built with: texts grow the buffer past any room reserved, every cell
// reads its own after the writer ends, and an array of variants is refused.
TEST(PackedCellArray, AWriterFillsCellsAndHandsTheTextsBack) {
  auto packed = makePackedCellArray(2, 300);
  {
    // The inner block ends the writer's lifetime before the cells are read below.
    CellArray::PackedWriter writer(*packed);
    for (std::int32_t r = 0; r < 300; ++r) {
      // Lengths run from 0 to 19, so every twentieth row stores an empty text, which must still
      // read as String and not as Empty.
      writer.text(packed->packedIndex(0, r), std::string(static_cast<std::size_t>(r % 20), 'a' + r % 26));
      if (r % 3 == 0) writer.int32(packed->packedIndex(1, r), -r);
      // Rows with a remainder of 2 get nothing in column 1 and must read as Empty. Row 3 holds -3,
      // row 4 holds 4.5 and row 5 stays empty.
      if (r % 3 == 1) writer.number(packed->packedIndex(1, r), r + 0.5);
    }
  }
  for (std::int32_t r = 0; r < 300; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(packed->cell(0, r).type, Variant::Type::String);
    EXPECT_EQ(packed->cell(0, r).text, std::string(static_cast<std::size_t>(r % 20), 'a' + r % 26));
    const Variant expected = r % 3 == 0 ? Variant(-r) : r % 3 == 1 ? Variant(r + 0.5) : Variant();
    EXPECT_EQ(packed->cell(1, r).toVariant(), expected);
  }
  const CellArray copy = *packed;
  EXPECT_EQ(copy.cell(0, 299).text, std::string(19, 'a' + 299 % 26));
  EXPECT_EQ(errorOf([] {
              auto variants = makeCellArray(1, 1);
              CellArray::PackedWriter writer(*variants);
            }),
            13);
}

// Rows held whole read, copy, convert and compare as the same four cells written one by one; a
// write to one of their cells keeps the other three.
TEST(PackedCellArray, RowsHeldWholeReadAsTheirFourCells) {
  // Keep this below 10: the row number is appended as the last digit of the time, which then stays
  // eight characters long.
  constexpr std::int32_t kRows = 6;
  auto whole = makePackedCellArray(5, kRows);
  auto variants = makeCellArray(5, kRows);
  const auto row = [](std::int32_t r) {
    const std::string time = "12:00:0" + std::to_string(r);
    return std::vector<Variant>{time, std::int32_t{INT32_MIN + r}, std::int32_t{r - 2}, r * -0.25};
  };
  {
    CellArray::PackedWriter writer(*whole);
    for (std::int32_t r = 0; r < kRows; r += 2) {  // the odd rows cell by cell, below
      const auto v = row(r);
      // Fills columns 0 to 3 of the row in one call. The text is passed as a bare pointer without
      // a length.
      writer.sampleRow(whole->packedIndex(0, r), v[0].get<std::string>()->data(), *v[1].get<std::int32_t>(),
                       *v[2].get<std::int32_t>(), *v[3].get<double>());
    }
  }
  for (std::int32_t r = 0; r < kRows; ++r) {
    const auto v = row(r);
    if (r % 2 == 1) {
      whole->putText(0, r, *v[0].get<std::string>());
      // The odd rows hold what the whole-row call has no parameter for: 3.0e9 exceeds an Int32 in
      // column 1, and column 3 gets a text instead of a double.
      whole->putDouble(1, r, 3.0e9);
      whole->putInt32(2, r, r - 2);
      whole->putText(3, r, "ERROR");
    }
    // Column 4 lies beside the four cells held together, so writing it must leave the even rows
    // whole, as the sampleRow check below confirms.
    whole->putInt32(4, r, 57 + r);
    for (std::int32_t c = 0; c < 4; ++c) variants->at(c, r) = v[static_cast<std::size_t>(c)];
    if (r % 2 == 1) {
      variants->at(1, r) = 3.0e9;
      variants->at(3, r) = "ERROR";
    }
    variants->at(4, r) = 57 + r;
  }
  for (std::int32_t r = 0; r < kRows; ++r) {
    SCOPED_TRACE(r);
    // sampleRow gives a pointer for a row held whole and null for one held as cells. A row outside
    // the array raises 9 instead.
    EXPECT_EQ(whole->sampleRow(r) != nullptr, r % 2 == 0);
    for (std::int32_t c = 0; c < 5; ++c) {
      SCOPED_TRACE(c);
      const CellRef w = whole->cell(c, r), v = variants->cell(c, r);
      EXPECT_EQ(w.type, v.type);
      EXPECT_EQ(w.text, v.text);
      EXPECT_EQ(w.number, v.number);
    }
  }
  EXPECT_EQ(whole->sampleRow(0)->b, INT32_MIN);
  EXPECT_EQ(errorOf([&] { whole->sampleRow(kRows); }), 9);
  EXPECT_EQ(makePackedCellArray(4, 1)->sampleRow(0), nullptr);

  // Taken while row 2 is still held whole and read again at the end, after the array has been
  // unpacked.
  const std::string_view viewed = whole->cell(0, 2).text;
  const CellArray copy = *whole;  // still packed and held whole, with rows of its own
  EXPECT_NE(copy.sampleRow(2), nullptr);
  // Compares yet another copy, because the comparison unpacks the array it is given and the steps
  // below need whole to stay packed.
  EXPECT_EQ(Variant(std::make_shared<CellArray>(copy)), Variant(variants));

  // A write to one cell of a row held whole turns it into cells; the others keep their values.
  whole->putInt32(2, 4, 9);
  EXPECT_EQ(whole->sampleRow(4), nullptr);
  EXPECT_EQ(whole->cell(2, 4).number, 9);
  EXPECT_EQ(whole->cell(0, 4).text, "12:00:04");
  EXPECT_EQ(whole->cell(1, 4).type, Variant::Type::Int32);
  // Mirrors the single-cell write in the reference, where row 4 held 4 - 2 = 2, so that the two
  // arrays can compare equal again.
  variants->at(2, 4) = 9;
  EXPECT_EQ(Variant(whole), Variant(variants));  // by their cells, as variants
  EXPECT_FALSE(whole->packed());
  // Row 2 was written as 2 * -0.25, and the value survives unpacking.
  EXPECT_EQ(whole->at(3, 2), Variant(-0.5));
  EXPECT_EQ(whole->sampleRow(2), nullptr);
  EXPECT_EQ(viewed, "12:00:02");  // a view given out earlier still reads its text

  // Only a packed array of at least four columns holds rows whole.
  auto narrow = makePackedCellArray(3, 2);
  EXPECT_EQ(errorOf([&] {
              CellArray::PackedWriter writer(*narrow);
              writer.sampleRow(0, "12:00:00", 1, 1, 1.0);
            }),
            13);
}

TEST(CellRef, OfAVariantKeepsItsTypeAndValue) {
  const std::vector<Variant> values = {
      Variant(),       Variant(std::int16_t{-5}),    Variant(100000), Variant(1.5f),
      Variant(0.1),    Variant(DateValue{39440.25}), kTrueValue,      Variant::fromBoolean(1),
      Variant("text"), Variant(makeCellArray(1, 1))};
  for (const Variant& v : values) {
    SCOPED_TRACE(static_cast<int>(v.type()));
    const CellRef ref = CellRef::of(v);
    EXPECT_EQ(ref.type, v.type());
    EXPECT_EQ(ref.toVariant(), v);
    if (v.isNumeric() || v.type() == Variant::Type::Date) {
      EXPECT_EQ(ref.number, v.toDouble());
    }
  }
}

}  // namespace
