/*
 * Exercises the record format that packs one row of cells into a string, and the helpers that tell
 * server stores from files and derive notification channel names. Rows go through encodeRow and
 * come back either whole from decodeRow or cell by cell from forEachCell, whose callback turns
 * each cell into a reply with replyValue. Damaged records must raise a RuntimeError on both
 * reading paths. Nothing here opens a connection.
 */
#include "pgstore/cell_codec.h"

#include "pgstore/pg_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorel::pgstore {
namespace {

TEST(CellCodec, RowsComeBackExactlyWithoutTheirTrailingEmptyCells) {
  const std::vector<std::vector<StoredValue>> rows = {
      {},
      {std::monostate{}},
      {std::int64_t{0}, std::int64_t{-1}, std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}},
      {0.0, -0.0, 1e-300, std::numeric_limits<double>::infinity(), 2.5},
      {std::string(), std::string("a\0b", 3), std::string(300, 'x'), std::string("Grüße")},
      {std::monostate{}, std::int64_t{7}, std::monostate{}, std::string("E"), std::monostate{}},
  };
  for (const auto& row : rows) {
    // Only empties at the end are dropped: the last row shrinks from five cells to four and keeps
    // its empty first and third, while the first two rows both come back with no cells.
    std::vector<StoredValue> expected = row;
    while (!expected.empty() && std::holds_alternative<std::monostate>(expected.back())) expected.pop_back();
    const auto back = decodeRow(encodeRow(row));
    // Fatal on purpose, since the loop below indexes expected by the size of back.
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].index(), expected[i].index()) << i;
      // 0.0 == -0.0 holds for doubles, so the comparison below would miss a lost sign.
      if (const auto* d = std::get_if<double>(&expected[i])) {
        EXPECT_EQ(std::signbit(std::get<double>(back[i])), std::signbit(*d)) << i;
      }
      EXPECT_EQ(back[i], expected[i]) << i;
    }
  }
  // NaN is no value, as in the SQLite store.
  EXPECT_TRUE(encodeRow({std::numeric_limits<double>::quiet_NaN()}).empty());
}

TEST(CellCodec, RangesOfColumnsSkipTheRestAndRepliesAreTyped) {
  const std::string record =
      encodeRow({std::string("A"), std::int64_t{3000000000}, std::monostate{}, std::int64_t{-5}, 1.5});
  std::vector<std::pair<std::int32_t, Variant>> seen;
  // Columns count from 1 and both bounds are included: 2 to 4 leaves out "A" and 1.5, and the
  // empty column 3 never reaches the callback, so two cells are seen.
  forEachCell(record, 2, 4, [&](std::int32_t column, RecordReader& in, CellTag t) {
    seen.emplace_back(column, replyValue(in, t));
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 2);
  // An integer above 2147483647 is replied as a double, while -5 below stays a 32-bit integer.
  EXPECT_EQ(*seen[0].second.get<double>(), 3000000000.0);  // beyond 32 bits
  EXPECT_EQ(seen[1].first, 4);
  EXPECT_EQ(*seen[1].second.get<std::int32_t>(), -5);
}

TEST(CellCodec, DamagedRecordsAreAFailedCall) {
  const std::string text = encodeRow({std::string("abcdef")});
  const std::string cases[] = {
      std::string(1, '\x09'),                         // no such tag
      text.substr(0, text.size() - 1),                // text cut short
      std::string("\x01\xff\xff", 3),                 // integer cut short
      std::string("\x02\x00\x00\x00", 4),             // real cut short
      std::string("\x01") + std::string(11, '\xff'),  // integer longer than 64 bits
  };
  for (const auto& c : cases) {
    try {
      decodeRow(c);
      ADD_FAILURE() << "decoded";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kStoreCallFailed);
    }
    // The range starts at column 1, so it meets the damaged first cell.
    EXPECT_THROW(forEachCell(c, 1, 5, [](std::int32_t, RecordReader& in, CellTag t) { replyValue(in, t); }),
                 RuntimeError);
  }
}

}  // namespace
}  // namespace vorel::pgstore

namespace vorel {
namespace {

TEST(ServerStoreNames, UrisAndKeywordStringsNameServersAndPathsNameFiles) {
  EXPECT_TRUE(namesServerStore("postgresql://panel@plant-db/trend"));
  EXPECT_TRUE(namesServerStore("postgres://plant-db"));
  EXPECT_TRUE(namesServerStore("host=plant-db dbname=trend"));
  EXPECT_TRUE(namesServerStore(" dbname = trend"));
  EXPECT_FALSE(namesServerStore("/var/lib/voreltrend/store.db"));
  EXPECT_FALSE(namesServerStore("store.db"));
  // An equals sign alone does not make a keyword string.
  EXPECT_FALSE(namesServerStore("shifts/a=b.db"));
  EXPECT_FALSE(namesServerStore(""));
  // Channels: fixed, plain identifiers, one per network name.
  EXPECT_EQ(notificationChannel("L1"), notificationChannel("L1"));
  EXPECT_NE(notificationChannel("L1"), notificationChannel("L2"));
  EXPECT_EQ(notificationChannel("x\"; DROP TABLE mappe; --")
                .find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
            std::string::npos);
  // PostgreSQL identifiers hold at most 63 bytes by default.
  EXPECT_LE(notificationChannel(std::string(500, 'L')).size(), 63u);
}

}  // namespace
}  // namespace vorel
