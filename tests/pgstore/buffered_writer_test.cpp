// The writer a live recorder uses on a server: each transaction is kept until the server has
// committed it, so that an outage at any moment, also in the middle of a shift change, loses
// nothing and writes nothing twice.
#include <gtest/gtest.h>

#include "pgstore/buffered_writer.h"
#include "store_kinds.h"

namespace vorel::testing {
namespace {

using std::chrono::seconds;

class PgBufferedWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    VOREL_REQUIRE_PG_SERVER(server);
    store = std::make_unique<PgTestStore>(*server, false);
    PgStoreWriter setup(store->name());
    firstShift = setup.workbook("L1", 1);
    setup.setStored(firstShift, 't', 13, 1, std::string("06:00:00"));
  }
  void TearDown() override {
    if (server != nullptr && server->value("postgres", "SELECT 1") != "1") server->start();
    store.reset();
  }

  // What the server has committed, read on a connection of its own.
  StoredValue committed(std::int32_t nummer, std::int32_t zeile, std::int32_t spalte = 1) {
    PgStoreWriter reader(store->name());
    const auto id = reader.findWorkbook("L1", nummer);
    return id ? reader.cell(*id, 't', zeile, spalte) : StoredValue{};
  }
  std::size_t committedWorkbooks() { return PgStoreWriter(store->name()).workbooks().size(); }

  // One step of a live recorder at the end of a shift: it dates the shift's last row and begins
  // the next shift with its first row. With `readBack` it reads the last row first, from the
  // server where the writer holds no copy. Answers the next shift's workbook.
  static std::int64_t endShift(BufferedServerWriter& w, std::int64_t shift, const std::string& lastRow,
                               const std::string& firstRow, bool readBack) {
    std::int64_t next = 0;
    w.transaction([&] {
      if (readBack) {
        EXPECT_EQ(w.cell(shift, 't', 13, 1), StoredValue(lastRow));
      }
      w.setStored(shift, 't', 13, 1, "02.03.2024 " + lastRow);
      next = w.shiftChange("L1");
      w.setStored(next, 't', 13, 1, firstRow);
    });
    return next;
  }

  PgServer* server = nullptr;
  std::unique_ptr<PgTestStore> store;
  std::int64_t firstShift = 0;
};

TEST_F(PgBufferedWriter, AStepThatReadsFromTheServerIsCommittedWithItsWrites) {
  BufferedServerWriter w(store->name(), /*keepThroughOutages=*/true);
  const std::int64_t second = endShift(w, firstShift, "06:00:00", "06:06:00", true);
  EXPECT_EQ(w.pendingSteps(), 0u);
  // Committed while the writer still holds its connection, not merely when it closes.
  EXPECT_EQ(committed(2, 13), StoredValue(std::string("02.03.2024 06:00:00")));
  EXPECT_EQ(committed(1, 13), StoredValue(std::string("06:06:00")));
  // Later steps are committed too: none waits inside a transaction left open.
  w.setStored(second, 't', 14, 1, std::string("06:06:10"));
  endShift(w, second, "06:06:00", "06:12:00", true);
  EXPECT_EQ(committed(2, 14), StoredValue(std::string("06:06:10")));
  EXPECT_EQ(committed(2, 13), StoredValue(std::string("02.03.2024 06:06:00")));
  EXPECT_EQ(committedWorkbooks(), 3u);
}

TEST_F(PgBufferedWriter, AShiftChangeJustBeforeAnOutageIsNotLostAndWhatFollowsItIsWritten) {
  BufferedServerWriter w(store->name(), /*keepThroughOutages=*/true);
  const std::int64_t second = endShift(w, firstShift, "06:00:00", "06:06:00", true);
  ASSERT_TRUE(server->stop());
  // Away: the steps queue up, and what they wrote reads back from the writer.
  w.setStored(second, 't', 14, 1, std::string("06:06:10"));
  const std::int64_t third = endShift(w, second, "06:06:00", "06:12:00", false);
  w.setStored(third, 't', 14, 1, std::string("06:12:10"));
  EXPECT_EQ(w.pendingSteps(), 3u);
  EXPECT_FALSE(w.connected());
  EXPECT_EQ(w.cell(second, 't', 13, 1), StoredValue(std::string("02.03.2024 06:06:00")));
  EXPECT_EQ(w.cell(third, 't', 14, 1), StoredValue(std::string("06:12:10")));
  ASSERT_TRUE(server->start());
  ASSERT_TRUE(w.drain(std::chrono::duration_cast<std::chrono::milliseconds>(seconds(60))));
  EXPECT_EQ(committedWorkbooks(), 3u);
  EXPECT_EQ(committed(3, 13), StoredValue(std::string("02.03.2024 06:00:00")));
  EXPECT_EQ(committed(2, 13), StoredValue(std::string("02.03.2024 06:06:00")));
  EXPECT_EQ(committed(2, 14), StoredValue(std::string("06:06:10")));
  EXPECT_EQ(committed(1, 13), StoredValue(std::string("06:12:00")));
  EXPECT_EQ(committed(1, 14), StoredValue(std::string("06:12:10")));
}

TEST_F(PgBufferedWriter, AWorkbookOfARolledBackShiftChangeIsRefusedAndHoldsUpNothing) {
  BufferedServerWriter w(store->name(), /*keepThroughOutages=*/true);
  std::int64_t undone = 0;
  w.beginTransaction();
  ASSERT_TRUE(w.findWorkbook("L1", 1).has_value());
  undone = w.shiftChange("L1");
  w.workbooks();  // sends the shift change into the server's transaction
  w.rollback();
  EXPECT_THROW(w.setStored(undone, 't', 13, 1, std::string("06:06:00")), RuntimeError);
  EXPECT_THROW(w.setStored(-12345, 't', 13, 1, std::string("06:06:00")), RuntimeError);
  EXPECT_EQ(w.pendingSteps(), 0u);
  w.setStored(firstShift, 't', 14, 1, std::string("06:00:10"));
  EXPECT_EQ(w.pendingSteps(), 0u);
  EXPECT_EQ(committed(1, 14), StoredValue(std::string("06:00:10")));
  EXPECT_EQ(committedWorkbooks(), 1u);
}

}  // namespace
}  // namespace vorel::testing
