// The blocks a reader reads ahead of the requests: every reply is what a read of its own, on a
// fresh connection at that moment, answers, whatever was committed or damaged in between.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "shiftstore/reader_connection.h"
#include "store_fixture.h"

namespace vorel::testing {
namespace {

constexpr int kRows = 4200;  // blocks of 500 from row 13: nine requests

std::string blockItem(int shift, int first) {
  return "L1_" + std::to_string(shift) + "t!A" + std::to_string(first) + "-E" + std::to_string(first + 499);
}

class ReadAheadTest : public StoreTest {
 protected:
  ReadAheadTest() {
    ShiftStoreWriter writer(store);
    writer.transaction([&] {
      for (int n = 1; n <= 2; ++n) {
        std::vector<std::vector<Variant>> rows;
        for (int i = 0; i < kRows; ++i)
          rows.push_back({std::string("06:00:0") + std::to_string(i % 10), std::int32_t{n * 100000 + i},
                          std::int32_t{i % 5 + 1}, 0.5 * i});
        writer.writeSheet("L1", n, 't', rows, 13);
      }
    });
  }

  // The reply on a connection of its own, as the first read after opening answers it; the
  // connection the sources share is left as it is.
  Variant fresh(const std::string& item) {
    struct stat info {};
    EXPECT_EQ(::stat(store.c_str(), &info), 0);
    ReaderConnection connection(store, info.st_dev, info.st_ino);
    const ParsedItem parsed = *parseItem(item);
    auto cells = makePackedCellArray(static_cast<std::int32_t>(parsed.columns()),
                                     static_cast<std::int32_t>(parsed.rows()));
    EXPECT_TRUE(connection.readReply(parsed, *cells));
    return Variant(cells);
  }

  // Replaces the cells of shift 1's record `block` of sheet t by the SQL expression `cells`.
  void damageRecord(int block, const std::string& cells) {
    runSql(store, "UPDATE row_block SET cells = " + cells + " WHERE block = " + std::to_string(block) +
                      " AND blatt = 't' AND mappe = (SELECT id FROM mappe WHERE nummer = 1)");
  }

  // Every block of the shift in order through one connection, each compared with a fresh read
  // made right after it; `between` runs before the request of the block at `at`.
  void readAll(int shift, int at = -1, const std::function<void()>& between = {}, int start = 13) {
    auto source = createSource();
    for (int first = start, k = 0; first <= 13 + kRows; first += 500, ++k) {
      if (k == at) between();
      Variant reply;
      source->Lesen(blockItem(shift, first), reply, 2000, 0);
      EXPECT_TRUE(reply == fresh(blockItem(shift, first))) << blockItem(shift, first);
    }
  }
};

TEST_F(ReadAheadTest, RepliesAreThoseOfReadsOfTheirOwn) {
  readAll(1);
  // From row 76 the next request starts with the last row of a record (576 = 9 x 64).
  readAll(1, -1, {}, 76);
  // Read by a reader that has read nothing before: its replies are the reference.
  auto source = createSource();
  Variant first;
  source->Lesen(blockItem(2, 513), first, 2000, 0);
  EXPECT_TRUE(first == fresh(blockItem(2, 513)));
  EXPECT_EQ(first.array().at(1, 0).toInt32(), 200500);
}

TEST_F(ReadAheadTest, ACommitBetweenTwoRequestsIsSeenByTheSecond) {
  auto source = createSource();
  Variant reply;
  source->Lesen(blockItem(1, 13), reply, 2000, 0);
  {
    ShiftStoreWriter writer(store);
    const std::int64_t id = writer.workbook("L1", 1);
    writer.setCell(id, 't', 600, 2, std::int32_t{-7});     // inside the next block
    writer.setCell(id, 't', 1100, 4, std::string("new"));  // two blocks on
  }
  source->Lesen(blockItem(1, 513), reply, 2000, 0);
  EXPECT_EQ(reply.array().at(1, 600 - 513).toInt32(), -7);
  source->Lesen(blockItem(1, 1013), reply, 2000, 0);
  EXPECT_EQ(reply.array().at(3, 1100 - 1013).toString(), "new");
}

TEST_F(ReadAheadTest, AShiftChangeBetweenRequestsRenumbersTheRest) {
  readAll(1, 3, [&] {
    ShiftStoreWriter writer(store);
    writer.shiftChange("L1");
  });
  auto source = createSource();
  Variant reply;
  source->Lesen(blockItem(1, 1513), reply, 2000, 0);
  EXPECT_TRUE(reply.array().at(0, 0).isEmpty());  // the new shift has no rows yet
}

// A damaged record ahead of a request does not fail it; the request that names it fails.
TEST_F(ReadAheadTest, DamageAheadFailsOnlyTheRequestThatReachesIt) {
  damageRecord(12, "x'41ff'");  // rows 769 to 832
  auto source = createSource();
  Variant reply;
  source->Lesen(blockItem(1, 13), reply, 2000, 0);
  EXPECT_TRUE(reply == fresh(blockItem(1, 13)));
  EXPECT_THROW(source->Lesen(blockItem(1, 513), reply, 2000, 0), RuntimeError);
  source->Lesen(blockItem(1, 1013), reply, 2000, 0);
  EXPECT_TRUE(reply == fresh(blockItem(1, 1013)));
}

// A record that holds rows of two replies is decoded once for both: damage in it fails each of
// the two requests, as their own reads would, and the replies after them read on.
TEST_F(ReadAheadTest, DamageInARecordOfTwoRepliesFailsBoth) {
  damageRecord(15, "substr(cells, 1, length(cells) - 3)");  // rows 961 to 1024
  auto source = createSource();
  Variant reply;
  source->Lesen(blockItem(1, 13), reply, 2000, 0);
  EXPECT_TRUE(reply == fresh(blockItem(1, 13)));
  EXPECT_THROW(source->Lesen(blockItem(1, 513), reply, 2000, 0), RuntimeError);
  EXPECT_THROW(source->Lesen(blockItem(1, 1013), reply, 2000, 0), RuntimeError);
  for (int first = 1513; first <= 13 + kRows; first += 500) {
    source->Lesen(blockItem(1, first), reply, 2000, 0);
    EXPECT_TRUE(reply == fresh(blockItem(1, first))) << first;
  }
}

}  // namespace
}  // namespace vorel::testing
