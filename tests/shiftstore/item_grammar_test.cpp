/*
 * Pins down what parseItem accepts and refuses, using tables of item strings of the form network,
 * "_", number, sheet letter, "!" and a cell or range. Accepted items are compared field by field;
 * for refused ones only the empty result counts. Two further tests take parsed ranges on to
 * cellCount and reversed, and check columnLetters against the parser in both directions.
 */
#include "shiftstore/item_grammar.h"

#include <gtest/gtest.h>

namespace vorel {
namespace {

// One item and the fields it must parse into. Columns and rows count from 1, and a single cell has
// equal first and last corners.
struct ValidItem {
  const char* item;
  const char* network;
  std::int32_t number;
  char sheet;
  std::int32_t firstColumn, firstRow, lastColumn, lastRow;
};

// The sheet letter comes back in lower case whatever the input, and column letters ignore case:
// "zzz" is 26*676 + 26*26 + 26 = 18278.
TEST(ItemGrammar, ReadsTheItemsOfTheControlAndTheirVariants) {
  const ValidItem cases[] = {
      {"L1_3t!A1-F12", "L1", 3, 't', 1, 1, 6, 12},
      {"L1_1d!h7-l16", "L1", 1, 'd', 8, 7, 12, 16},
      {"L1_1d!b19", "L1", 1, 'd', 2, 19, 2, 19},
      {"L1_2t!A513-E1012", "L1", 2, 't', 1, 513, 5, 1012},
      {"Linie_2_17T!a13-E512", "Linie_2", 17, 't', 1, 13, 5, 512},  // "_" inside the network name
      {"A_1_B_1D!AA10", "A_1_B", 1, 'd', 27, 10, 27, 10},
      {"N_5t!zzz1-ZZZ2", "N", 5, 't', 18278, 1, 18278, 2},
      {"Netz 1_2t!A1", "Netz 1", 2, 't', 1, 1, 1, 1},
      {"Straße!_4t!C3", "Straße!", 4, 't', 3, 3, 3, 3},  // only the last "!" starts the range
      {"L1_007t!A1", "L1", 7, 't', 1, 1, 1, 1},
      {"L1_1t!A2147483647", "L1", 1, 't', 1, 2147483647, 1, 2147483647},
      {"L1_1t!B2-A1", "L1", 1, 't', 2, 2, 1, 1},  // reversed, but well-formed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    auto parsed = parseItem(c.item);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->network, c.network);
    EXPECT_EQ(parsed->number, c.number);
    EXPECT_EQ(parsed->sheet, c.sheet);
    EXPECT_EQ(parsed->firstColumn, c.firstColumn);
    EXPECT_EQ(parsed->firstRow, c.firstRow);
    EXPECT_EQ(parsed->lastColumn, c.lastColumn);
    EXPECT_EQ(parsed->lastRow, c.lastRow);
  }
}

// Includes values one step outside the limits: row 0, number 0, row 2147483648 (one above the
// 32-bit maximum) and a fourth column letter. Signs and spaces are refused too, which a lenient
// number conversion would let through.
TEST(ItemGrammar, RejectsMalformedItems) {
  const char* cases[] = {
      "",
      "L1",
      "!",
      "L1_1t",
      "L1_1t!",
      "L1_t!A1",
      "_1t!A1",
      "L1_1x!A1",
      "L1-1t!A1",
      "L1_1tt!A1",
      "L1_1t!!A1",
      "L1_1t!A",
      "L1_1t!1",
      "L1_1t!A0",
      "L1_1t!A1-",
      "L1_1t!-A1",
      "L1_1t!A1-B",
      "L1_1t!A1-B2-C3",
      "L1_1t!AAAA1",
      "L1_1t!A1 ",
      "L1_1t! A1",
      "L1_1t!A-1",
      "L1_0t!A1",
      "L1_1t!A2147483648",
      "L1_99999999999t!A1",
      "L1_1t!A1:B2",
      "L1_+1t!A1",
      "L1_1t!A+1",
      "L1_1t!\xC3\xA4"
      "1",
  };
  for (const char* item : cases) EXPECT_FALSE(parseItem(item).has_value()) << '"' << item << '"';
}

TEST(ItemGrammar, MeasuresRangesWithoutOverflow) {
  auto whole = parseItem("N_1t!A1-ZZZ2147483647");
  ASSERT_TRUE(whole);
  // About 3.9e13 cells, far beyond 32 bits, so the product has to be formed in 64 bits.
  EXPECT_EQ(whole->cellCount(), std::int64_t{18278} * 2147483647);
  auto reversed = parseItem("N_1t!B2-A1");
  ASSERT_TRUE(reversed);
  EXPECT_TRUE(reversed->reversed());
  EXPECT_EQ(reversed->cellCount(), 0);
  // The columns are in order here; a reversed row alone is enough.
  auto rowReversed = parseItem("N_1t!A2-B1");
  ASSERT_TRUE(rowReversed);
  EXPECT_TRUE(rowReversed->reversed());
}

// Letters are digits from 1 to 26 without a zero: "AZ" is 1*26 + 26 = 52, and 702 "ZZ" is followed
// by 703 "AAA". The cases sit where the number of letters changes.
TEST(ItemGrammar, ColumnLettersRoundTrip) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}, {kMaxColumn, "ZZZ"}};
  for (const auto& [column, letters] : cases) {
    EXPECT_EQ(columnLetters(column), letters);
    auto parsed = parseItem(std::string("N_1t!") + letters + "1");
    ASSERT_TRUE(parsed) << letters;
    EXPECT_EQ(parsed->firstColumn, column);
  }
}

}  // namespace
}  // namespace vorel
