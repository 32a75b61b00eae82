// The threads a reader reads ahead on: every reply they hand out is what the request's own read
// answers at that moment, and anything going wrong on them costs only their replies.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shiftstore/reader_connection.h"
#include "store_fixture.h"

namespace vorel::testing {
namespace {

constexpr int kRows = 6000;  // blocks of 500 from row 13: twelve requests
constexpr int kLastFirst = 13 + 11 * 500;

ParsedItem block(int shift, int first) {
  return *parseItem("L1_" + std::to_string(shift) + "t!A" + std::to_string(first) + "-E" +
                    std::to_string(first + 499));
}

// Two shifts of kRows rows; `base` tells one store's counters from another's.
void writeShifts(const std::string& file, int base) {
  ShiftStoreWriter writer(file);
  writer.transaction([&] {
    for (int n = 1; n <= 2; ++n) {
      std::vector<std::vector<Variant>> rows;
      for (int i = 0; i < kRows; ++i)
        rows.push_back({std::string("06:00:0") + std::to_string(i % 10), std::int32_t{base + n * 100000 + i},
                        std::int32_t{i % 5 + 1}, 0.25 * i});
      writer.writeSheet("L1", n, 't', rows, 13);
    }
  });
}

// A reply, or the error a request raised instead.
struct Answer {
  std::shared_ptr<CellArray> cells;
  std::int32_t error = 0;
  std::string description;
};

bool operator==(const Answer& a, const Answer& b) {
  if (a.error != b.error || a.description != b.description || !a.cells != !b.cells) return false;
  return !a.cells || Variant(a.cells) == Variant(b.cells);
}

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << (a.cells ? "cells" : "no cells") << ", error " << a.error << " " << a.description;
}

Answer answer(ReaderConnection& c, const ParsedItem& item) {
  Answer a;
  try {
    a.cells = c.readReply(item);
  } catch (const RuntimeError& e) {
    a.error = e.number();
    a.description = e.description();
  }
  return a;
}

// Waits until the connection's threads hold `n` replies ready to hand out.
bool readAhead(ReaderConnection& c, int n) {
  for (int waited = 0; waited < 10000; ++waited) {
    if (c.repliesReadAhead() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class ReadAheadThreadTest : public StoreTest {
 protected:
  ReadAheadThreadTest() { writeShifts(store, 0); }
  ~ReadAheadThreadTest() override { setShiftStoreReadAheadThread(true); }

  static std::unique_ptr<ReaderConnection> open(const std::string& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return std::make_unique<ReaderConnection>(file, info.st_dev, info.st_ino);
  }
  // The reference: what a connection opened now, without threads, answers as its first read.
  static Answer reference(const std::string& file, const ParsedItem& item) {
    setShiftStoreReadAheadThread(false);
    auto c = open(file);
    setShiftStoreReadAheadThread(true);
    return answer(*c, item);
  }
  Answer reference(const ParsedItem& item) { return reference(store, item); }
  // Replaces shift 1's record `record` of sheet t by the SQL expression `cells`.
  static void damageRecord(const std::string& file, int record, const std::string& cells) {
    runSql(file, "UPDATE row_block SET cells = " + cells + " WHERE block = " + std::to_string(record) +
                     " AND blatt = 't' AND mappe = (SELECT id FROM mappe WHERE nummer = 1)");
  }
};

TEST_F(ReadAheadThreadTest, RepliesHandedOutAreThoseOfReadsOfTheirOwn) {
  auto c = open(store);
  for (int shift : {2, 1}) {
    for (int first = 13; first <= kLastFirst; first += 500) {
      // Each request after the first of a shift finds its reply read ahead.
      if (first > 13) {
        ASSERT_TRUE(readAhead(*c, 1)) << first;
      }
      EXPECT_EQ(answer(*c, block(shift, first)), reference(block(shift, first))) << shift << " " << first;
    }
  }
  EXPECT_TRUE(answer(*c, block(1, kLastFirst + 500)).cells->at(0, 0).isEmpty());
}

// Whatever was committed after the threads read their blocks, the requests see it.
TEST_F(ReadAheadThreadTest, ACommitAfterTheThreadsReadIsSeenByTheRequests) {
  const std::vector<std::pair<const char*, std::function<void()>>> commits = {
      {"cells changed in the next blocks",
       [&] {
         ShiftStoreWriter writer(store);
         const std::int64_t id = writer.workbook("L1", 1);
         writer.setCell(id, 't', 600, 2, std::int32_t{-7});
         writer.setCell(id, 't', 1100, 4, std::string("new"));
         writer.setCell(id, 't', 1600, 5, 2.5);
       }},
      {"a record removed", [&] { runSql(store, "DELETE FROM row_block WHERE block = 20 AND blatt = 't'"); }},
      {"a shift change", [&] { ShiftStoreWriter(store).shiftChange("L1"); }},
  };
  for (const auto& [what, commit] : commits) {
    auto c = open(store);
    ASSERT_EQ(answer(*c, block(1, 13)), reference(block(1, 13))) << what;
    ASSERT_TRUE(readAhead(*c, 3)) << what;
    commit();
    for (int first = 513; first <= 2013; first += 500)
      EXPECT_EQ(answer(*c, block(1, first)), reference(block(1, first))) << what << " " << first;
  }
}

// Damage in a record the threads read is reported by the request that names it, with the number
// and text of a read without threads; the replies before and after it are served as ever.
TEST_F(ReadAheadThreadTest, DamageAheadIsReportedByItsRequestAsWithoutThreads) {
  const std::vector<std::pair<int, const char*>> damages = {
      {12, "x'41ff'"},                              // rows 769 to 832, in the next block
      {15, "substr(cells, 1, length(cells) - 3)"},  // rows 961 to 1024, in the next two
      {40, "x'41ff'"},                              // rows 2561 to 2624, five blocks on
      {47, "substr(cells, 1, length(cells) - 3)"},  // rows 3009 to 3072, in the blocks at 2513 and 3013
  };
  for (const auto& [record, cells] : damages) {
    const std::string file = (dir / ("damaged" + std::to_string(record) + ".db")).string();
    writeShifts(file, 0);
    damageRecord(file, record, cells);
    auto c = open(file);
    ASSERT_EQ(answer(*c, block(1, 13)), reference(file, block(1, 13)));
    ASSERT_TRUE(readAhead(*c, 2)) << record;
    int failed = 0;
    for (int first = 513; first <= kLastFirst; first += 500) {
      const Answer expected = reference(file, block(1, first));
      failed += expected.error != 0;
      EXPECT_EQ(answer(*c, block(1, first)), expected) << record << " " << first;
    }
    EXPECT_GE(failed, 1) << record;
  }
}

// A request the threads did not foresee reads for itself, and they follow it from there.
TEST_F(ReadAheadThreadTest, RequestsNotForeseenAreAnsweredAsEver) {
  auto c = open(store);
  const std::vector<ParsedItem> requests = {
      block(2, 13),   block(2, 2013), block(2, 2513), *parseItem("L1_2t!A1-F12"),
      block(1, 13),   block(2, 3013), block(1, 513),  *parseItem("L1_1t!A1013-D1512"),
      block(1, 1013), block(1, 76),   block(1, 576),  block(9, 13),
      block(1, 1076)};
  for (const ParsedItem& item : requests) {
    EXPECT_EQ(answer(*c, item), reference(item)) << item.firstRow;
    readAhead(*c, 1);
  }
}

TEST_F(ReadAheadThreadTest, AStoreReplacedUnderItsNameIsNotReadAhead) {
  // Without write-ahead logs, so that each file is the whole of its store.
  const std::string other = (dir / "other.db").string();
  writeShifts(other, 7000);
  runSql(store, "PRAGMA journal_mode = DELETE");
  runSql(other, "PRAGMA journal_mode = DELETE");
  std::vector<Answer> before;
  for (int first = 13; first <= kLastFirst; first += 500) before.push_back(reference(block(1, first)));
  auto c = open(store);
  ASSERT_EQ(std::rename(other.c_str(), store.c_str()), 0);
  for (int first = 13, k = 0; first <= kLastFirst; first += 500, ++k)
    EXPECT_EQ(answer(*c, block(1, first)), before[static_cast<std::size_t>(k)]) << first;
  // The threads find the other file when they open their connection, which may come late.
  bool refused = c->repliesReadAhead() == -1;
  for (int waited = 0; waited < 10000 && !refused; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    refused = c->repliesReadAhead() == -1;
  }
  EXPECT_TRUE(refused);
  // A reader opened now reads the new store, ahead as well.
  auto now = open(store);
  EXPECT_EQ(answer(*now, block(1, 13)).cells->at(1, 0).toInt32(), 7000 + 100000);
  ASSERT_TRUE(readAhead(*now, 1));
  EXPECT_EQ(answer(*now, block(1, 513)).cells->at(1, 0).toInt32(), 7000 + 100500);
}

// Under the sanitizers: no hang, no use after free, no reply rebuilt while it is read.
TEST_F(ReadAheadThreadTest, AConnectionDestroyedWhileItsThreadsReadStopsThem) {
  for (int n = 0; n < 20; ++n) {
    auto c = open(store);
    answer(*c, block(1, 13));
    if (n % 2 == 1) answer(*c, block(1, 513));
    c.reset();
  }
  // Replies the caller still holds outlive their connection.
  auto c = open(store);
  std::vector<Answer> held;
  for (int first = 13; first <= 2013; first += 500) held.push_back(answer(*c, block(1, first)));
  c.reset();
  for (int first = 13, k = 0; first <= 2013; first += 500, ++k)
    EXPECT_EQ(held[static_cast<std::size_t>(k)], reference(block(1, first)));
}

// A child made by fork() has none of the threads: it reads for itself and ends without waiting
// for them.
TEST_F(ReadAheadThreadTest, AForkedChildReadsWithoutTheThreads) {
  std::vector<Answer> expected;
  for (int first = 13; first <= 2013; first += 500) expected.push_back(reference(block(1, first)));
  auto c = open(store);
  ASSERT_EQ(answer(*c, block(1, 13)), expected[0]);
  // As much read ahead as the threads will read, so that they rest: SQLite's own locks would not
  // survive a fork in the middle of a read.
  ASSERT_TRUE(readAhead(*c, 4));
  for (int same = 0, last = -1, waited = 0; same < 20 && waited < 10000; ++waited) {
    const int now = c->repliesReadAhead();
    same = now == last ? same + 1 : 0;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    bool same = c->repliesReadAhead() == -1;
    for (int first = 513, k = 1; first <= 2013; first += 500, ++k)
      same = same && answer(*c, block(1, first)) == expected[static_cast<std::size_t>(k)];
    c.reset();
    _exit(same ? 0 : 1);
  }
  int status = -1;
  for (int waited = 0; waited < 10000 && waitpid(pid, &status, WNOHANG) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!WIFEXITED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the child did not end";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(answer(*c, block(1, 513)), expected[1]);
}

}  // namespace
}  // namespace vorel::testing
