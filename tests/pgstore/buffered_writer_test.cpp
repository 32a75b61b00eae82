// The writer a live recorder uses on a server: each transaction is kept until the server has
// committed it, so that an outage at any moment, also in the middle of a shift change, loses
// nothing and writes nothing twice.
#include <gtest/gtest.h>

#include "pgstore/buffered_writer.h"
#include "socket_proxy.h"
#include "store_kinds.h"

namespace vorel::testing {
namespace {

using std::chrono::milliseconds;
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
  StoredValue committed(std::int32_t number, std::int32_t row, std::int32_t column = 1) {
    PgStoreWriter reader(store->name());
    const auto id = reader.findWorkbook("L1", number);
    return id ? reader.cell(*id, 't', row, column) : StoredValue{};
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

// A live recorder that reaches the server through a network that can drop.
class PgBufferedWriterOverNetwork : public PgBufferedWriter {
 protected:
  void SetUp() override {
    PgBufferedWriter::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    proxy = std::make_unique<SocketProxy>(server->socketDir(), PgServer::kPort);
    ASSERT_TRUE(proxy->listening());
    address = "host=" + proxy->dir() + " port=" + std::to_string(PgServer::kPort) +
              " dbname=" + store->database() + " user=postgres";
    writer = std::make_unique<BufferedServerWriter>(address, /*keepThroughOutages=*/true);
    std::string why;
    ASSERT_TRUE(writer->claimNetwork("L1", why)) << why;
  }
  void TearDown() override {
    writer.reset();
    proxy.reset();
    PgBufferedWriter::TearDown();
  }
  // Sessions on the server that hold a network's claim.
  std::string claimHolders() {
    return server->value(store->database(),
                         "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1");
  }

  std::unique_ptr<SocketProxy> proxy;
  std::string address;
  std::unique_ptr<BufferedServerWriter> writer;
};

TEST_F(PgBufferedWriterOverNetwork, ItsOwnSessionLeftOnTheServerDoesNotKeepItFromWriting) {
  proxy->dropClients();  // the server still holds the old session, and with it the claim
  writer->setStored(firstShift, 't', 14, 1, std::string("06:00:10"));
  EXPECT_EQ(writer->pendingSteps(), 1u);
  ASSERT_TRUE(writer->drain(milliseconds(60000)));
  EXPECT_EQ(committed(1, 14), StoredValue(std::string("06:00:10")));
  EXPECT_EQ(claimHolders(), "1");
}

TEST_F(PgBufferedWriterOverNetwork, ACommitWhoseAnswerIsLostIsNotAppliedTwice) {
  proxy->dropAfterNextCommit();
  const std::int64_t second = endShift(*writer, firstShift, "06:00:00", "06:06:00", false);
  EXPECT_EQ(writer->pendingSteps(), 1u);
  ASSERT_TRUE(writer->drain(milliseconds(60000)));
  EXPECT_EQ(committedWorkbooks(), 2u);
  EXPECT_EQ(committed(2, 13), StoredValue(std::string("02.03.2024 06:00:00")));
  EXPECT_EQ(committed(1, 13), StoredValue(std::string("06:06:00")));
  // The stand-in of the shift change that was written then names its workbook.
  writer->setStored(second, 't', 14, 1, std::string("06:06:10"));
  EXPECT_EQ(writer->pendingSteps(), 0u);
  EXPECT_EQ(committed(1, 14), StoredValue(std::string("06:06:10")));
  // A queued step after a lost answer: the first is known as written, the second is written.
  proxy->dropAfterNextCommit();
  writer->setStored(second, 't', 15, 1, std::string("06:06:20"));
  writer->setStored(second, 't', 16, 1, std::string("06:06:30"));
  ASSERT_TRUE(writer->drain(milliseconds(60000)));
  EXPECT_EQ(committed(1, 15), StoredValue(std::string("06:06:20")));
  EXPECT_EQ(committed(1, 16), StoredValue(std::string("06:06:30")));
  EXPECT_EQ(committedWorkbooks(), 2u);
}

TEST_F(PgBufferedWriterOverNetwork, AnotherWriterThatTookTheNetworkIsWaitedForAndThenRefused) {
  proxy->dropClients();
  // The old session ends, and another writer claims the network before this one is back.
  ASSERT_EQ(server->sql(store->database(),
                        "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity"
                        " WHERE application_name LIKE 'voreltrend writer %'"),
            "");
  auto other = std::make_unique<PgStoreWriter>(store->name());
  ASSERT_TRUE(other->claimNetwork("L1"));
  writer->setStored(firstShift, 't', 14, 1, std::string("06:00:10"));
  // Within the grace the step stays queued and nothing of it is written.
  EXPECT_FALSE(writer->drain(milliseconds(1500)));
  EXPECT_EQ(writer->pendingSteps(), 1u);
  EXPECT_EQ(committed(1, 14), StoredValue{});
  EXPECT_TRUE(other->answers());
  // After it, the writer stops with the reason; the other writer's session was left alone.
  writer->setClaimGrace(milliseconds(0));
  try {
    writer->drain(milliseconds(60000));
    ADD_FAILURE() << "a network held by another writer was written";
  } catch (const RuntimeError& e) {
    EXPECT_NE(e.description().find("another writer took network \"L1\""), std::string::npos)
        << e.description();
  }
  EXPECT_EQ(committed(1, 14), StoredValue{});
  EXPECT_TRUE(other->answers());
  // Once the other writer is gone, the queue is written.
  other.reset();
  writer->setClaimGrace(milliseconds(60000));
  ASSERT_TRUE(writer->drain(milliseconds(60000)));
  EXPECT_EQ(committed(1, 14), StoredValue(std::string("06:00:10")));
}

}  // namespace
}  // namespace vorel::testing
