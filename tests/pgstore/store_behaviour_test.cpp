// One table of store behaviours, run against the SQLite file in either layout and the PostgreSQL
// server alike: the control must not be able to tell which store it reads.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "store_kinds.h"

namespace vorel::testing {
namespace {

using Rows = std::vector<std::vector<Variant>>;

// A network name made of what SQL text would choke on.
const std::string kHostileNetwork = "L'1\"; DROP TABLE mappe; --";

// Each test gets its own store, seeded in SetUp through the writer `w`. Tests change data through
// `w` and look at the result through a Datenquelle from the registry, so the two sides meet in the
// store itself. Change detection runs on `timers`, which the test drives by calling settle().
class StoreBehaviour : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The registry outlives a single test, so it is cleared here and again in TearDown; otherwise
    // a source registered for one store could answer a test of another.
    ComponentRegistry::current().clear();
    // The parameter picks the store: "sqlite-layout1" gives layout 1, any other name starting with
    // "sqlite" layout 2, and the remaining names the server, where "postgresql-uri" sets the
    // second constructor argument to true.
    if (GetParam().starts_with("sqlite")) {
      store = std::make_unique<SqliteTestStore>(GetParam() == "sqlite-layout1" ? 1 : 2);
    } else {
      PgServer* server = nullptr;
      VOREL_REQUIRE_PG_SERVER(server);
      store = std::make_unique<PgTestStore>(*server, GetParam() == "postgresql-uri");
    }
    w = store->writer();
    // Row 1 gets a gap at D, and row 2 holds C and E alone, so the tests can tell a missing cell
    // from a shifted one.
    w->writeSheet("L1", 1, 't',
                  {{"Kopf", std::int32_t{42}, 2.5, Variant(), std::int16_t{-7}},
                   {Variant(), Variant(), "C2", Variant(), "E2"}});
    const std::int64_t id = w->workbook("L1", 1);
    // These integers sit on and just past the 32-bit limits: 3000000000 is above INT32_MAX,
    // -2147483649 is one below INT32_MIN. Arguments after the sheet letter are row, then column,
    // both counted from 1.
    w->setStored(id, 't', 3, 1, std::int64_t{3000000000});
    w->setStored(id, 't', 3, 2, std::int64_t{INT32_MIN});
    w->setStored(id, 't', 3, 3, std::int64_t{INT32_MAX});
    w->setStored(id, 't', 3, 4, std::int64_t{-2147483649LL});
    w->setCell(id, 't', 3, 5, "Grüße, 温度 ✓");
    w->setCell(id, 'd', 1, 1, "d-sheet");
    w->writeSheet("L1", 2, 't', {{"shift two"}});
    // The name L1_X starts with L1 and has an underscore of its own, so an item such as L1_X_1t is
    // read rightly only if the workbook number is taken after the last underscore.
    w->writeSheet("L1_X", 1, 't', {{"other network"}});
    w->writeSheet(kHostileNetwork, 1, 't', {{"hostile"}});
  }
  void TearDown() override {
    // The source goes first, while the timers and the store it uses still exist, then the writer,
    // and the store last. Resetting a null pointer does nothing, so this also works when SetUp
    // ended early or a test released one itself.
    source.reset();
    w.reset();
    ComponentRegistry::current().clear();
    store.reset();
  }

  // Registers the store's source anew on each call and creates it by class name, the way client
  // code gets it, so the tests never name a concrete source type.
  std::shared_ptr<Datenquelle> createSource() {
    store->registerSource(timers);
    return ComponentRegistry::current().create<Datenquelle>(kDatenquelleClass);
  }
  // The reply to one item, through a fresh instance as the control's item request makes it.
  Variant read(const std::string& item) {
    Variant v;
    // The instance is a temporary that is gone after this statement, so the reply has to stand on
    // its own without it.
    createSource()->Lesen(item, v, 2000, 0);
    return v;
  }
  // Column comes first and both indexes count from 0 at the range's first cell, the reverse of the
  // writer's calls: in a reply to A1-F4, cell C2 is (2, 0 + 1), while setCell takes it as row 2,
  // column 3.
  static const Variant& cell(const Variant& reply, int column, int row) {
    return reply.array().at(column, row);
  }

  // Assigning `source` releases any earlier instance. The handler is set before Anmelden so that
  // no notification can come before there is something to count it.
  void subscribe(const std::string& item, std::int32_t rate = 1000) {
    source = createSource();
    source->setOnNewData([this] { ++notifications; });
    source->Anmelden(item, 0, rate);
  }
  // Tests read the result as the notifications since the previous call: after settle(1) gave 1, a
  // quiet store must give 0. The qualified name is needed because this member hides the free
  // function.
  int settle(int expected) { return testing::settle(timers, notifications, expected); }

  // Members are destroyed in reverse order, so `source` goes before `timers`, and both go before
  // the writer and the store. Keep this order when adding members.
  std::unique_ptr<TestStore> store;
  std::unique_ptr<StoreWriter> w;
  ManualTimers timers;
  std::shared_ptr<Datenquelle> source;
  int notifications = 0;
};

TEST_P(StoreBehaviour, AnswersTypedCellsFromTheRangesFirstCell) {
  const Variant all = read("L1_1t!A1-F4");
  ASSERT_TRUE(all.isArray());
  // The reply has the size of the range asked for, not of the data: column F and row 4 hold
  // nothing and still come back, as empty cells.
  EXPECT_EQ(all.array().columns(), 6);
  EXPECT_EQ(all.array().rows(), 4);
  EXPECT_EQ(*cell(all, 0, 0).get<std::string>(), "Kopf");
  EXPECT_EQ(*cell(all, 1, 0).get<std::int32_t>(), 42);
  EXPECT_EQ(*cell(all, 2, 0).get<double>(), 2.5);
  EXPECT_TRUE(cell(all, 3, 0).isEmpty());
  EXPECT_EQ(*cell(all, 4, 0).get<std::int32_t>(), -7);  // every integer comes back 32-bit
  EXPECT_TRUE(cell(all, 0, 1).isEmpty());
  EXPECT_EQ(*cell(all, 2, 1).get<std::string>(), "C2");
  EXPECT_EQ(*cell(all, 0, 2).get<double>(), 3000000000.0);  // too large for 32 bits
  EXPECT_EQ(*cell(all, 1, 2).get<std::int32_t>(), INT32_MIN);
  EXPECT_EQ(*cell(all, 2, 2).get<std::int32_t>(), INT32_MAX);
  // One below INT32_MIN no longer fits 32 bits either; a double holds it exactly.
  EXPECT_EQ(*cell(all, 3, 2).get<double>(), -2147483649.0);
  EXPECT_EQ(*cell(all, 4, 2).get<std::string>(), "Grüße, 温度 ✓");
  for (int c = 0; c < 6; ++c) EXPECT_TRUE(cell(all, c, 3).isEmpty()) << c;
  EXPECT_TRUE(cell(all, 5, 0).isEmpty());

  const Variant inner = read("L1_1t!c2-E3");  // lower-case letters, offset origin
  ASSERT_EQ(inner.array().columns(), 3);
  ASSERT_EQ(inner.array().rows(), 2);
  EXPECT_EQ(*cell(inner, 0, 0).get<std::string>(), "C2");
  EXPECT_TRUE(cell(inner, 1, 0).isEmpty());
  EXPECT_EQ(*cell(inner, 2, 0).get<std::string>(), "E2");
  // Indexes count from C2 here, so (0, 1) is C3, which SetUp filled with INT32_MAX.
  EXPECT_EQ(*cell(inner, 0, 1).get<std::int32_t>(), INT32_MAX);

  // An item without a second corner still answers with an array, of one cell. The sheet letter may
  // be upper case and the column letter lower case.
  const Variant single = read("L1_1T!b1");
  ASSERT_EQ(single.array().columns(), 1);
  ASSERT_EQ(single.array().rows(), 1);
  EXPECT_EQ(*cell(single, 0, 0).get<std::int32_t>(), 42);
}

TEST_P(StoreBehaviour, SheetsWorkbooksAndNetworksStayApart) {
  EXPECT_EQ(*cell(read("L1_1d!A1"), 0, 0).get<std::string>(), "d-sheet");
  EXPECT_EQ(*cell(read("L1_2t!A1"), 0, 0).get<std::string>(), "shift two");
  EXPECT_EQ(*cell(read("L1_X_1t!A1"), 0, 0).get<std::string>(), "other network");
  EXPECT_EQ(*cell(read(kHostileNetwork + "_1t!A1"), 0, 0).get<std::string>(), "hostile");
  EXPECT_TRUE(cell(read("L1_2d!A1"), 0, 0).isEmpty());  // an existing workbook, an empty sheet
  // The four are L1 1, L1 2, L1_X 1 and the hostile one: the reads created no workbook, and the
  // SQL in the network name was stored as plain text.
  EXPECT_EQ(w->workbooks().size(), 4u);
}

TEST_P(StoreBehaviour, RefusedReadsRaiseWithTheReasonAndLeaveTheResult) {
  struct Case {
    std::string item;
    std::int32_t number;
    const char* reason;
  };
  // Well-formed items that name an absent workbook fail as store calls; items refused for their
  // text or size are invalid calls. A1-J100001 is 10 x 100001 = 1000010 cells, just over the
  // limit. ZZZ is column 18278, so the last case has about 3.9e13 cells and would overflow a
  // 32-bit product.
  const Case cases[] = {
      {"L1_9t!A1", kStoreCallFailed, "no workbook L1_9"},
      {"L2_1t!A1", kStoreCallFailed, "no workbook L2_1"},
      {"L1_X_2t!A1", kStoreCallFailed, "no workbook L1_X_2"},
      {std::string("L1\0X_1t!A1", 10), kStoreCallFailed, "no workbook"},  // not L1 cut short
      {"L1_1t!A1-", err::kInvalidCall, "malformed item"},
      {"L1 1t!A1", err::kInvalidCall, "malformed item"},
      {"L1_1t!B2-A1", err::kInvalidCall, "reversed range"},
      {"L1_1t!A2-A1", err::kInvalidCall, "reversed range"},
      {"L1_1t!A1-J100001", err::kInvalidCall, "exceeds 1000000 cells"},
      {"L1_1t!A1-ZZZ2147483647", err::kInvalidCall, "exceeds 1000000 cells"},
  };
  // One instance takes the cases in turn, so every case after the first also shows that an earlier
  // refusal did not spoil it.
  auto reader = createSource();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // A known value goes in first, so that the check after the catch can tell an untouched result
    // from one that was cleared or half filled.
    Variant result("before");
    try {
      reader->Lesen(c.item, result, 2000, 0);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
      EXPECT_EQ(e.source(), kDatenquelleClass);
    }
    EXPECT_EQ(*result.get<std::string>(), "before");
  }
  // The instance goes on answering after every refusal.
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "Kopf");
}

TEST_P(StoreBehaviour, AnswersTheLargestAllowedRange) {
  // One column of 1000000 rows is exactly the limit, so the bound itself is still allowed.
  const Variant column = read("L1_1t!A1-A1000000");
  ASSERT_EQ(column.array().rows(), 1000000);
  EXPECT_EQ(*cell(column, 0, 0).get<std::string>(), "Kopf");
  EXPECT_TRUE(cell(column, 0, 999999).isEmpty());
}

TEST_P(StoreBehaviour, WritesMergeIntoRowsAndRemoveCells) {
  const std::int64_t id = w->workbook("L1", 1);
  w->writeSheet("L1", 1, 't', {{"neu", Variant()}});  // a shorter row keeps the cells after it
  w->setCell(id, 't', 2, 5, Variant());               // removing the last cell of a row
  w->setCell(id, 't', 2, 3, Variant());               // and then its only other one
  w->setStored(id, 't', 7, 3, std::numeric_limits<double>::quiet_NaN());  // NaN is no value
  // Row 1 had A, B, C and E. The two-value write replaced A and, with its empty second value,
  // removed B; C and E lay beyond it and stayed.
  const Variant r = read("L1_1t!A1-E7");
  EXPECT_EQ(*cell(r, 0, 0).get<std::string>(), "neu");
  EXPECT_TRUE(cell(r, 1, 0).isEmpty());
  EXPECT_EQ(*cell(r, 2, 0).get<double>(), 2.5);
  EXPECT_EQ(*cell(r, 4, 0).get<std::int32_t>(), -7);
  for (int c = 0; c < 5; ++c) EXPECT_TRUE(cell(r, c, 1).isEmpty()) << c;
  EXPECT_TRUE(cell(r, 2, 6).isEmpty());
  EXPECT_EQ(std::get<std::string>(w->cell(id, 't', 1, 1)), "neu");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w->cell(id, 't', 2, 3)));
  const auto sheet = w->cells(id, 't');
  ASSERT_FALSE(sheet.empty());
  EXPECT_EQ(sheet.front().row, 1);
  EXPECT_EQ(sheet.front().column, 1);
  // With its last cells removed, row 2 must vanish from the listing and not stay behind as empty
  // cells.
  for (const auto& c : sheet) EXPECT_NE(c.row, 2);
  EXPECT_EQ(sheet.size(), 8u);  // row 1: A, C and E; row 3: A to E
}

TEST_P(StoreBehaviour, WriterTransactionsNestAndRollBack) {
  const std::int64_t id = w->workbook("L1", 1);
  w->beginTransaction();
  w->writeSheet("L1", 1, 't', {{"inner"}});  // nested: kept back with the outer one
  w->setCell(id, 't', 2, 1, "outer");
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "Kopf");  // readers see committed data only
  // One rollback undoes both the nested writeSheet and the outer setCell, so A1 is "Kopf" again
  // and A2 is empty.
  w->rollback();
  EXPECT_EQ(std::get<std::string>(w->cell(id, 't', 1, 1)), "Kopf");
  EXPECT_TRUE(cell(read("L1_1t!A2"), 0, 0).isEmpty());
  w->beginTransaction();
  w->setCell(id, 't', 1, 1, "never committed");
  w.reset();  // destroyed inside a transaction
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "Kopf");
  w = store->writer();
  // The writer refuses an unknown sheet letter, a row below 1 and an array as a cell value, and
  // the read afterwards shows that A1 kept its value.
  EXPECT_THROW(w->setCell(id, 'x', 1, 1, "no sheet"), RuntimeError);
  EXPECT_THROW(w->setCell(id, 't', 0, 1, "row 0"), RuntimeError);
  EXPECT_THROW(w->setCell(id, 't', 1, 1, Variant(makeCellArray(1, 1))), RuntimeError);
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "Kopf");
}

TEST_P(StoreBehaviour, ShiftChangeRenumbersTheNetworkOnly) {
  w->writeSheet("L1", 3, 't', {{"shift three"}});
  // Workbooks 1, 2 and 3 become 2, 3 and 4, and a new empty workbook takes number 1; its id is
  // returned. Both sheets move with their workbook, as the d-sheet check shows.
  const std::int64_t fresh = w->shiftChange("L1");
  EXPECT_EQ(w->findWorkbook("L1", 1), fresh);
  EXPECT_TRUE(w->cells(fresh, 't').empty());
  EXPECT_EQ(*cell(read("L1_2t!A1"), 0, 0).get<std::string>(), "Kopf");
  EXPECT_EQ(*cell(read("L1_3t!A1"), 0, 0).get<std::string>(), "shift two");
  EXPECT_EQ(*cell(read("L1_4t!A1"), 0, 0).get<std::string>(), "shift three");
  EXPECT_EQ(*cell(read("L1_2d!A1"), 0, 0).get<std::string>(), "d-sheet");
  EXPECT_TRUE(cell(read("L1_1t!A1"), 0, 0).isEmpty());
  EXPECT_EQ(*cell(read("L1_X_1t!A1"), 0, 0).get<std::string>(), "other network");
  EXPECT_FALSE(w->findWorkbook("L1_X", 2).has_value());
  EXPECT_EQ(w->findWorkbook("L9", 1), w->shiftChange("L9"));  // a network without workbooks gets its first
  w->removeNetwork("L1");
  EXPECT_FALSE(w->findWorkbook("L1", 2).has_value());
  EXPECT_THROW(read("L1_2t!A1"), RuntimeError);
  EXPECT_EQ(*cell(read("L1_X_1t!A1"), 0, 0).get<std::string>(), "other network");
}

TEST_P(StoreBehaviour, ReadersNeverSeeAHalfDoneShiftChange) {
  // A file's writer is fast enough to race the readers through more changes.
  const std::int32_t last = GetParam().starts_with("sqlite") ? 150 : 60;
  std::atomic<bool> done{false};
  std::string failure;
  std::thread writer([&] {
    try {
      auto tw = store->writer();
      // Serial 1 marks the original workbook. Each later change puts its serial into the new
      // workbook 1 within the same transaction, so after serial n workbook k holds n - k + 1 in
      // B6, for k up to n.
      tw->setCell(tw->workbook("L1", 1), 't', 6, 2, std::int32_t{1});
      for (std::int32_t serial = 2; serial <= last; ++serial) {
        tw->beginTransaction();
        const std::int64_t id = tw->shiftChange("L1");
        tw->setCell(id, 't', 6, 2, serial);
        tw->commit();
      }
    } catch (const RuntimeError& e) {
      // An exception that left the thread's function would end the process, so its text is kept
      // for the main thread to check after the join.
      failure = e.description();
    }
    // Set outside the try block, so that a failed writer also ends the reading loop.
    done = true;
  });
  std::int32_t lastSeen = 0;
  int reads = 0;
  // At least ten reads are made, even if the writer finishes before the loop gets going.
  while (!done || reads < 10) {
    ++reads;
    // One read spans the running shift and the one before: one snapshot must show a whole change.
    const Variant both = read("L1_1t!B6");
    const Variant previous = read("L1_2t!B6");  // a later snapshot: the same or a newer change
    const Variant* b6 = &cell(both, 0, 0);
    if (b6->isEmpty()) continue;  // the moment after a change, before its cell
    ASSERT_NE(b6->get<std::int32_t>(), nullptr);
    const std::int32_t serial = *b6->get<std::int32_t>();
    // Commits become visible in order, so a later read can never show a smaller serial than an
    // earlier one.
    EXPECT_GE(serial, lastSeen);
    lastSeen = serial;
    // If the first read showed 7, workbook 2 holds 6, or more when further changes came in
    // between: 9 once serial 10 is committed. At serial 1 workbook 2 is still "shift two", which
    // has no B6, so the pointer is null and the check is skipped.
    if (const auto* older = cell(previous, 0, 0).get<std::int32_t>()) {
      EXPECT_GE(*older, serial - 1);
    }
  }
  writer.join();
  ASSERT_EQ(failure, "");
  // With 60 as `last` there are 59 changes, so the original workbook 1 ends as number 60 and the
  // former workbook 2 as number 61.
  const std::string oldest = "L1_" + std::to_string(last);
  EXPECT_EQ(*cell(read("L1_1t!B6"), 0, 0).get<std::int32_t>(), last);
  EXPECT_EQ(*cell(read(oldest + "t!B6"), 0, 0).get<std::int32_t>(), 1);
  EXPECT_EQ(*cell(read(oldest + "t!A1"), 0, 0).get<std::string>(), "Kopf");
  EXPECT_EQ(*cell(read("L1_" + std::to_string(last + 1) + "t!A1"), 0, 0).get<std::string>(), "shift two");
}

TEST_P(StoreBehaviour, NotifiesOnceAfterSubscribingAndThenOncePerChange) {
  subscribe("L1_1t!B1-C2");
  ASSERT_EQ(timers.timers.size(), 1u);
  EXPECT_EQ(timers.timers.begin()->second.intervalMs, 1000);
  // Anmelden itself notifies nobody; the first notification comes once the timers run.
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(settle(1), 1);
  const std::int64_t id = *w->findWorkbook("L1", 1);
  // B1-C2 covers columns 2 and 3 of rows 1 and 2. The next four writes miss it by column, row,
  // sheet and network in turn, and none may notify.
  w->setCell(id, 't', 1, 1, "outside the range");
  w->setCell(id, 't', 3, 2, "row below");
  w->setCell(id, 'd', 1, 2, "other sheet");
  w->setCell(w->workbook("L1_X", 1), 't', 1, 2, "other network");
  EXPECT_EQ(settle(0), 0);
  w->setCell(id, 't', 1, 2, std::int32_t{43});
  EXPECT_EQ(settle(1), 1);
  w->setCell(id, 't', 1, 2, 43.0);  // same number, other type: a change of the stored cell
  EXPECT_EQ(settle(1), 1);
  // Two cells in the range change, B2 added and C2 removed, but one commit makes one notification.
  w->beginTransaction();
  w->setCell(id, 't', 2, 2, "new cell");
  w->setCell(id, 't', 2, 3, Variant());
  w->commit();
  EXPECT_EQ(settle(1), 1);
  w->shiftChange("L1");  // the watched workbook L1_1 is now a new, empty one
  EXPECT_EQ(settle(1), 1);
  source->Abmelden();
  EXPECT_TRUE(timers.timers.empty());
  w->setCell(*w->findWorkbook("L1", 1), 't', 1, 2, "after Abmelden");
  EXPECT_EQ(settle(0), 0);
}

TEST_P(StoreBehaviour, ASubscriptionOnAHostileNetworkNameIsNotified) {
  subscribe(kHostileNetwork + "_1t!A1");
  EXPECT_EQ(settle(1), 1);
  w->setCell(*w->findWorkbook(kHostileNetwork, 1), 't', 1, 1, "changed");
  EXPECT_EQ(settle(1), 1);
  EXPECT_EQ(*cell(read(kHostileNetwork + "_1t!A1"), 0, 0).get<std::string>(), "changed");
  EXPECT_EQ(w->workbooks().size(), 4u);  // nothing dropped
}

TEST_P(StoreBehaviour, ANewSubscriptionStartsOverAndWatchesWorkbooksThatAppearLater) {
  subscribe("L1_1t!B6-C8", 250);
  EXPECT_EQ(settle(1), 1);
  // Anmelden on the same instance replaces its subscription: there is still one timer, the new
  // range gets its own first notification, and a write to the old range goes unnoticed.
  source->Anmelden("L1_5t!B6-C8", 0, 0);  // no rate: a default one
  ASSERT_EQ(timers.timers.size(), 1u);
  EXPECT_GT(timers.timers.begin()->second.intervalMs, 0);
  EXPECT_EQ(settle(1), 1);
  w->setCell(*w->findWorkbook("L1", 1), 't', 6, 2, "old watch");
  EXPECT_EQ(settle(0), 0);
  // This creates workbook 5 although 3 and 4 do not exist; the numbers of a network may have gaps.
  const std::int64_t id = w->workbook("L1", 5);
  EXPECT_EQ(settle(0), 0);  // an empty workbook looks like none
  w->setCell(id, 't', 7, 2, "01.03.2024");
  EXPECT_EQ(settle(1), 1);
}

TEST_P(StoreBehaviour, SubscriptionsRefuseMalformedItemsAndEndWithTheInstance) {
  subscribe("L1_1t!B6-C8");
  try {
    // The range is reversed, so the call must fail before it touches the subscription already
    // running.
    source->Anmelden("L1_1t!C8-B6", 0, 1000);
    ADD_FAILURE() << "subscribed";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), err::kInvalidCall);
  }
  EXPECT_EQ(timers.timers.size(), 1u);  // the old subscription stands
  source.reset();                       // released without Abmelden
  EXPECT_TRUE(timers.timers.empty());

  auto other = createSource();
  // The count is raised before the reset, because releasing the instance may destroy this very
  // handler while it runs. The notifying code must likewise not rely on its instance once the
  // handler returns.
  other->setOnNewData([&] {
    ++notifications;
    other.reset();  // the handler releases the instance that notifies
  });
  other->Anmelden("L1_1t!B6-C8", 0, 1000);
  EXPECT_EQ(settle(1), 1);
  EXPECT_EQ(other, nullptr);
  EXPECT_TRUE(timers.timers.empty());
}

// SetUp compares these names as text, so a new or renamed one needs a matching branch there.
INSTANTIATE_TEST_SUITE_P(Stores, StoreBehaviour,
                         ::testing::Values("sqlite-layout1", "sqlite-layout2", "postgresql",
                                           "postgresql-uri"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "sqlite-layout1" becomes "sqlite_layout1".
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace vorel::testing
