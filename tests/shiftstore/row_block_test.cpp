/*
 * Checks that a block of up to 64 sheet rows survives encoding into a byte record and decoding
 * again, and that damaged records are refused with an exact reason. decodeBoth is the hub: it runs
 * one record through three decodings, requires the same cells and the same reason from them, and
 * hands back one result for the tests to judge. Cells are compared as lines of text built by
 * line(). The last test puts damaged records into a real store and reads them through a source, so
 * that the reason is followed up to the error a caller gets.
 */
#include "shiftstore/row_block.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "shiftstore/shift_store.h"
#include "store_fixture.h"

namespace vorel::testing {
namespace {

using rowblock::decode;
using rowblock::encode;

// A decoded cell as a line of text, "row,column type value", so that a difference reads plainly.
std::string line(std::int32_t row, std::int32_t column, const char* type, const std::string& value) {
  return std::to_string(row) + "," + std::to_string(column) + " " + type + " " + value;
}
// Turns a stored value into its line by the type it holds, so an integer 1 and a real 1 give
// different lines. A value that is none of the three types falls through to "empty".
std::string line(std::int32_t row, std::int32_t column, const StoredValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return line(row, column, "integer", std::to_string(*i));
  if (const auto* r = std::get_if<double>(&v)) {
    char text[40];
    // Hexadecimal form also keeps the sign of zero: -0.0 and 0.0 compare equal as doubles but
    // print differently here.
    std::snprintf(text, sizeof text, "%a", *r);  // every bit of the double
    return line(row, column, "real", text);
  }
  if (const auto* t = std::get_if<std::string>(&v)) return line(row, column, "text", "\"" + *t + "\"");
  return line(row, column, "empty", "");
}

// Decodes through the CellView adapter and through a per-type visitor, which must agree.
struct Decoded {
  std::vector<std::string> cells;
  // No value when the record was read to its end. Otherwise the reason the decoding stopped, with
  // `cells` holding what came before that point.
  std::optional<std::string> why;
};
Decoded decodeBoth(const std::string& record, std::int64_t block) {
  Decoded viaViews;
  viaViews.why = decode(record, block, [&](std::int32_t z, std::int32_t s, const CellView& v) {
    viaViews.cells.push_back(line(z, s, storedOf(v)));
  });
  // decodeCells calls the method that matches a cell's type, so a value handed to the wrong one
  // shows up as a different type word in its line.
  struct Visitor {
    std::vector<std::string> cells;
    void integer(std::int32_t z, std::int32_t s, std::int64_t v) { cells.push_back(line(z, s, v)); }
    void real(std::int32_t z, std::int32_t s, double v) { cells.push_back(line(z, s, v)); }
    void text(std::int32_t z, std::int32_t s, std::string_view v) {
      cells.push_back(line(z, s, std::string(v)));
    }
  } visitor;
  const rowblock::Damage damage = rowblock::decodeCells(record, block, visitor);
  // EXPECT lets the function go on after a mismatch and still return a result; gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  EXPECT_EQ(visitor.cells, viaViews.cells);
  EXPECT_EQ(damage ? std::optional<std::string>(rowblock::describe(damage)) : std::nullopt, viaViews.why);
  // The reader's decoding, with its shortcut for the common row, gives the same.
  Visitor shortcut;
  const rowblock::Damage shortcutDamage = rowblock::decodeCells<true>(record, block, shortcut);
  EXPECT_EQ(shortcut.cells, viaViews.cells);
  EXPECT_EQ(shortcutDamage ? std::optional<std::string>(rowblock::describe(shortcutDamage)) : std::nullopt,
            viaViews.why);
  return viaViews;
}

// Records of the rows a recorder writes, some of them a byte off that shape, whole, cut short and
// with a byte changed: the shortcut for the common row reads each as the general steps do.
TEST(RowBlockRecord, TheCommonRowReadsAsEveryOther) {
  // The fixed seed gives the same records on every run, so a failing round can be repeated.
  std::mt19937 rng(11);
  // Gives 0 to n - 1; n must be positive, as it is the divisor.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 300; ++round) {
    rowblock::Block b;
    const std::int64_t block = pick(3);
    const auto first = static_cast<std::int32_t>(rowblock::firstRowOf(block));
    // Steps of one to three rows leave gaps, so row offsets do not simply count up.
    for (int r = 0; r < 64; r += 1 + pick(3)) {
      const std::int32_t row = first + r;
      // Values 0 to 6 each select one departure from the common row below; 7 selects none.
      const int odd = pick(8);
      rowblock::put(b, row, odd == 0 ? 2 : 1, std::string(odd == 1 ? "6:00:05" : "06:00:05"));
      rowblock::put(b, row, 2,
                    odd == 2 ? StoredValue(1.5) : StoredValue(std::int64_t{pick(2) ? 63 : 1} << pick(60)));
      // The usual values here are -1 to 3. An integer 1 is stored as 2, so 64 becomes 128, the
      // first value too large for a one-byte varint.
      rowblock::put(b, row, 3, std::int64_t{odd == 3 ? (pick(2) ? 64 : -1000) : pick(5) - 1});
      rowblock::put(b, row, odd == 4 ? 5 : 4,
                    odd == 5 ? StoredValue(std::int64_t{7}) : StoredValue(0.25 * r));
      if (odd == 6) rowblock::put(b, row, 5, std::int64_t{57});
    }
    std::string record = encode(b);
    decodeBoth(record, block);
    // An empty record has no byte to pick, and pick(0) would divide by zero.
    if (record.empty()) continue;
    // The kept length is 0 to size - 1, so at least one byte is lost. A cut between two rows can
    // leave a valid record, which is why only agreement is checked, not damage.
    decodeBoth(record.substr(0, static_cast<std::size_t>(pick(static_cast<int>(record.size())))), block);
    record[static_cast<std::size_t>(pick(static_cast<int>(record.size())))] = static_cast<char>(pick(256));
    decodeBoth(record, block);
  }
}

TEST(RowBlockRecord, EveryKindOfCellComesBackAsWritten) {
  const std::int64_t block = 3;
  const std::int32_t first = static_cast<std::int32_t>(rowblock::firstRowOf(block));
  rowblock::Block b;
  std::vector<std::string> cells;
  // Records the expected line along with the cell. Calls must go up by row, then by column,
  // because the decoded cells are compared in that order.
  const auto add = [&](std::int32_t row, std::int32_t column, const StoredValue& value) {
    rowblock::put(b, row, column, value);
    cells.push_back(line(row, column, value));
  };
  add(first, 1, std::int64_t{0});
  add(first, 2, std::int64_t{-1});
  add(first, 3, std::numeric_limits<std::int64_t>::min());
  add(first, 4, std::numeric_limits<std::int64_t>::max());
  add(first, 130, 2.5);  // a column step of two bytes
  add(first, INT32_MAX, std::string("last column"));
  add(first + 1, 1, -0.0);
  add(first + 1, 2, std::numeric_limits<double>::infinity());
  add(first + 1, 3, std::string());  // an empty text is a text
  add(first + 1, 4, std::string("22:00:01"));
  add(first + 1, 5, std::string(16, 'x'));
  add(first + 1, 6, std::string(17, 'y'));
  add(first + 1, 7, std::string(300, 'z'));  // a length of two bytes
  add(first + 1, 8, std::string("Grüße"));
  // Offset 63 is the last row a block can hold; block 3 starts at row 193, so this is row 256.
  add(first + 63, 2, std::int64_t{100000});
  const Decoded back = decodeBoth(encode(b), block);
  // The message is evaluated only when the check fails, and then there is a reason to dereference.
  EXPECT_FALSE(back.why) << *back.why;
  EXPECT_EQ(back.cells, cells);
}

// Each rule of the record, broken: the read fails with the reason, after the cells before it.
TEST(RowBlockRecord, ADamagedRecordIsRefusedWithItsReason) {
  // The length is given because the first byte is zero and would end a plain C string. The bytes
  // are row offset 0, one cell, column step 1, type 1 (integer) and the value 1 stored as 2.
  const std::string good("\x00\x01\x01\x01\x02", 5);  // row 1: A1 = 1
  // The block of the highest row starts at row 2147483585, so offset 62 is still on the sheet and
  // offset 63 is row 2147483648, one too far.
  const std::int64_t lastBlock = rowblock::blockOf(INT32_MAX);
  struct Case {
    const char* name;
    std::string record;
    std::int64_t block;
    std::string reason;
    std::size_t cellsBefore;
  };
  // Column steps add up within a row: a first step of 2147483647 is accepted and yields a cell,
  // and the step of 1 after it is refused. In a varint each byte carries seven bits, so nine bytes
  // fill 63 and a tenth may add only one more: there 01 still fits and 02 does not.
  const std::vector<Case> cases = {
      {"offset beyond the block", good + std::string("\x40\x01\x01\x01\x02", 5), 0,
       "row offset 64 beyond the block", 1},
      {"row out of order", good + good, 0, "row 1 out of order", 1},
      {"row going back", std::string("\x05\x01\x01\x01\x02", 5) + good, 0, "row 1 out of order", 1},
      {"row beyond the sheet", std::string("\x3F\x01\x01\x01\x02", 5), lastBlock,
       "row 2147483648 beyond the sheet", 0},
      {"no cell count", good + std::string("\x01", 1), 0, "truncated cell count", 1},
      {"cell count cut short", std::string("\x00\x81", 2), 0, "truncated cell count", 0},
      {"count beyond the bytes", std::string("\x00\x05\x01\x01\x02", 5), 0,
       "cell count 5 does not fit the record", 0},
      {"count of 2^63", std::string("\x00\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 11), 0,
       "cell count 9223372036854775808 does not fit the record", 0},
      {"count of zero", std::string("\x00\x00\x01\x01\x02", 5), 0, "cell count 0 does not fit the record", 0},
      {"column step of zero", std::string("\x00\x01\x00\x01\x02", 5), 0, "bad column in row 1", 0},
      {"column beyond the sheet", std::string("\x00\x01\x80\x80\x80\x80\x08\x01\x02", 9), 0,
       "bad column in row 1", 0},
      {"column steps past the sheet", std::string("\x00\x02\xFF\xFF\xFF\xFF\x07\x01\x02\x01\x01\x02", 12), 0,
       "bad column in row 1", 1},
      {"varint of eleven bytes",
       std::string("\x00\x01\x01\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 15), 0,
       "truncated integer in row 1", 0},
      {"varint beyond 64 bits", std::string("\x00\x01\x01\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02", 14),
       0, "truncated integer in row 1", 0},
      {"cell without its type", std::string("\x00\x02\x01\x03\x00\x01", 6), 0, "truncated cell in row 1", 1},
      {"unknown cell type", std::string("\x00\x01\x01\x07\x00", 5), 0, "unknown cell type 7 in row 1", 0},
      {"type zero", std::string("\x00\x01\x01\x00\x00", 5), 0, "unknown cell type 0 in row 1", 0},
      {"integer cut short", std::string("\x00\x01\x01\x01\x80", 5), 0, "truncated integer in row 1", 0},
      {"real cut short", std::string("\x00\x01\x01\x02\x00\x00\x00\x00\x00\x00\x00", 11), 0,
       "truncated real in row 1", 0},
      {"text longer than the record",
       std::string("\x00\x01\x01\x03\x05"
                   "abcd",
                   9),
       0, "text beyond the record in row 1", 0},
      {"text length of 2^64 - 1", std::string("\x00\x01\x01\x03\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 14),
       0, "text beyond the record in row 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = decodeBoth(c.record, c.block);
    // ASSERT ends the test here if no reason came back, as the next check dereferences it.
    ASSERT_TRUE(d.why);
    EXPECT_EQ(*d.why, c.reason);
    EXPECT_EQ(d.cells.size(), c.cellsBefore);
  }
  EXPECT_FALSE(decodeBoth("", 0).why);  // a record of no rows is no damage
}

class DamagedRecord : public StoreTest {};

TEST_F(DamagedRecord, AReadThatMeetsItFailsWithTheBlockAndTheReasonAndTheOthersReadOn) {
  // The two rows lie in block 0, away from the block 2 damaged below. The temporary writer is gone
  // by the end of the statement, before runSql changes the store.
  ShiftStoreWriter(store).writeSheet("L1", 1, 't',
                                     {{"12:00:00", std::int32_t{7}}, {"12:00:01", std::int32_t{8}}});
  struct Case {
    const char* name;
    const char* bytes;  // an SQL blob
    std::string reason;
  };
  // Offset 0 in block 2 is row 129. The truncated text announces 8 bytes and only 6 follow; the
  // count of 9 has just 5 bytes after it; the last record goes from offset 1 back to 0.
  const std::vector<Case> cases = {
      {"truncated", "X'000201030831323A30303A'", "text beyond the record in row 129"},
      {"wrong length", "X'00090103083132'", "cell count 9 does not fit the record"},
      {"unknown cell type", "X'0001010900'", "unknown cell type 9 in row 129"},
      {"row out of order", "X'01010101020001010102'", "row 129 out of order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case inserts the record of block 2; the later ones meet it there and replace its
    // cells.
    runSql(store, std::string("INSERT INTO row_block SELECT id, 't', 2, ") + c.bytes +
                      " FROM mappe WHERE netz = 'L1' AND nummer = 1 ON CONFLICT (mappe, blatt, block) DO "
                      "UPDATE SET cells = excluded.cells");
    auto source = createSource();
    // A known value, so that a failed read can be seen to leave the caller's reply untouched.
    Variant reply("before");
    try {
      // Rows 100 to 200 reach from block 1 (65 to 128) over the damaged block 2 (129 to 192) into
      // block 3.
      source->Lesen("L1_1t!A100-B200", reply, 2000, 0);
      ADD_FAILURE() << "read through the damage";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kStoreCallFailed);
      EXPECT_NE(e.description().find("damaged record of block 2: " + c.reason), std::string::npos)
          << e.description();
    }
    EXPECT_EQ(*reply.get<std::string>(), "before");
    source->Lesen("L1_1t!A1-B2", reply, 2000, 0);  // the records beside it still read
    // Indexes count from zero, column first: 1, 1 is B2, the second row's counter.
    EXPECT_EQ(*cell(reply, 1, 1).get<std::int32_t>(), 8);
  }
}

}  // namespace
}  // namespace vorel::testing
