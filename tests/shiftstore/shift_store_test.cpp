/*
 * Exercises reading, writing and polling of a shift store through the component, once for each
 * store layout. A test fills a store through a writer, then asks a source for items such as
 * L1_1t!B1-C2, naming a workbook, a sheet and a range, and looks into the reply by column and row
 * counted from 0. The subscription tests advance a hand-driven timer, so a poll happens only when
 * a test ticks. Sources share connections that outlive them, which is why some tests exchange the
 * file or close the connections before they compare.
 */
#include "shiftstore/shift_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "store_fixture.h"

namespace vorel::testing {
namespace {

using Rows = std::vector<std::vector<Variant>>;

// The base constructor has already made the store in the layout under test, so the writer here
// keeps to that layout.
class ShiftStore : public LayoutTest {
 protected:
  ShiftStore() {
    ShiftStoreWriter w(store);
    w.writeSheet("L1", 1, 't',
                 {{"Kopf", std::int32_t{42}, 2.5, Variant(), std::int16_t{-7}},
                  {Variant(), Variant(), "C2", Variant(), "E2"}});
    const std::int64_t id = w.workbook("L1", 1);
    // Row 3 holds both ends of the 32-bit range and a value beyond each: 3000000000 is above
    // 2147483647, and -2147483649 is one below the minimum.
    w.setStored(id, 't', 3, 1, std::int64_t{3000000000});
    w.setStored(id, 't', 3, 2, std::int64_t{INT32_MIN});
    w.setStored(id, 't', 3, 3, std::int64_t{INT32_MAX});
    w.setStored(id, 't', 3, 4, std::int64_t{-2147483649LL});
    // The same address as Kopf on sheet t, so a read that mixed up the sheets would show.
    w.setCell(id, 'd', 1, 1, "d-sheet");
    w.writeSheet("L1", 2, 't', {{"shift two"}});
    w.writeSheet("L1_X", 1, 't', {{"other network"}});
  }
};

// A block reply reserves room for times of 8 characters; longer, shorter and empty texts, in
// several columns, grow it and each cell still reads its own text, read in place or as a variant.
TEST_P(ShiftStore, ABlockReplyOfTextsOfEveryLengthReadsEachCellsOwnText) {
  const auto textOf = [](int row, int column) {
    // Lengths run from 0 to 40. Row 1 of column 0 gets 7 characters, while row 0 gets none and
    // must still read as a String, not as Empty.
    const int length = (row * 7 + column * 3) % 41;
    return std::string(static_cast<std::size_t>(length), static_cast<char>('a' + (row + column) % 26));
  };
  Rows rows;
  for (int r = 0; r < 500; ++r) {
    rows.push_back({textOf(r, 0), std::int32_t{r}, textOf(r, 2), Variant(), textOf(r, 4)});
    if (r % 9 == 0) rows.back()[2] = Variant();
  }
  // The block starts at row 13, so its 500 rows end at row 512, the last row of the item read
  // below.
  ShiftStoreWriter(store).writeSheet("L9", 1, 't', rows, 13);
  Variant reply;
  createSource()->Lesen("L9_1t!A13-E512", reply, 2000, 0);
  const CellArray& cells = reply.array();
  for (int r = 0; r < 500; ++r)
    for (int c : {0, 2, 4}) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
      if (c == 2 && r % 9 == 0) {
        EXPECT_EQ(cells.cell(c, r).type, Variant::Type::Empty);
        continue;
      }
      EXPECT_EQ(cells.cell(c, r).type, Variant::Type::String);
      EXPECT_EQ(cells.cell(c, r).text, textOf(r, c));
    }
  // Row 499 gives 3493 % 41 = 8 characters, each an f, which is just the length the reply
  // reserves.
  EXPECT_EQ(*cell(reply, 0, 499).get<std::string>(), textOf(499, 0));
  EXPECT_EQ(*cell(reply, 1, 321).get<std::int32_t>(), 321);
}

TEST_P(ShiftStore, CreatingFailsWithTheReasonForStoresThatCannotBeRead) {
  // A store with enough pages that damage below the first one matters.
  const std::string good = (dir / "good.db").string();
  makeEmptyStore(good, layout());
  {
    // The writer must be gone before the bytes are taken below, since changes of an open one can
    // still lie in a -wal file beside the store.
    ShiftStoreWriter w(good);
    Rows rows;
    for (int i = 0; i < 3000; ++i) rows.push_back({"row " + std::to_string(i), i, i * 0.5});
    w.writeSheet("L1", 1, 't', rows, 13);
  }
  const std::string bytes = fileBytes(good);
  ASSERT_GT(bytes.size(), 40000u);
  const auto write = [&](const char* name, const std::string& content) {
    const std::string file = (dir / name).string();
    // The stream is a temporary, so the file is flushed and closed before its name is handed back.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  };
  std::string damaged = bytes;
  // The fourth page, whatever the page size the header gives (1 stands for 65536).
  const std::size_t pageField =
      (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  // The two header bytes, high byte first, cannot hold 65536. Bytes 0x80 0x00 give 32768, and the
  // fourth page then begins at offset 98304.
  const std::size_t page = pageField == 1 ? 65536 : pageField;
  for (std::size_t i = 3 * page; i < 3 * page + 2000; ++i) damaged[i] = static_cast<char>(i * 7);
  const std::string foreign = (dir / "foreign.db").string();
  {
    sqlite3* db = nullptr;
    sqlite3_open(foreign.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // The reason is a part of the expected description, not the whole of it.
  struct Case {
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {(dir / "missing.db").string(), "no such file"},
      {dir.string(), "no such file"},
      {write("text.db", "this is not a shift store, just some text\n"), "not a database"},
      {write("empty.db", std::string(8192, '\0')), ""},
      {write("truncated.db", bytes.substr(0, bytes.size() / 2)), "malformed"},  // told by its header
      {foreign, "no table mappe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      createSource(c.file);
      ADD_FAILURE() << "created";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), err::kCannotCreateComponent);
      EXPECT_NE(e.description().find(c.reason), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("shift store"), std::string::npos) << e.description();
    }
  }
  // The undamaged file opens, so the refusals above come from what the other files hold.
  EXPECT_NO_THROW(createSource(good));
  // Damage below the schema is found by the read that meets it, not by opening.
  {
    const std::string file = write("damaged.db", damaged);
    Variant v;
    try {
      // The range covers all 3000 rows written from row 13, so the read cannot pass by the damaged
      // page. The error number differs from that of a failed creation.
      createSource(file)->Lesen("L1_1t!A13-C3012", v, 2000, 0);
      ADD_FAILURE() << "read a damaged store";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kStoreCallFailed);
      EXPECT_NE(e.description().find("cannot read " + file), std::string::npos) << e.description();
    }
  }
}

TEST_P(ShiftStore, ReadingNeverWritesTheStore) {
  ::chmod(store.c_str(), 0444);  // a panel may only have read access
  // Root may write in spite of the file mode, so the bytes themselves are compared.
  const std::string before = fileBytes(store);
  {
    auto source = createSource();
    Variant v;
    source->Lesen("L1_1t!A1-E3", v, 2000, 0);
    // Reading a workbook that does not exist is an error, whereas subscribing to one is allowed.
    EXPECT_THROW(source->Lesen("L1_9t!A1", v, 2000, 0), RuntimeError);
    source->Anmelden("L1_1t!B6-C8", 0, 1000);
    timers.tick();
    timers.tick();
    source->Abmelden();
  }
  // Closing comes before the comparison because the last SQLite connection to close can itself
  // write, moving a log into the store.
  closeShiftStoreConnections();
  EXPECT_EQ(fileBytes(store), before);
  ::chmod(store.c_str(), 0644);
}

TEST_P(ShiftStore, AReaderSeesCommittedDataOnlyAndIsNotBlockedByTheWriter) {
  ShiftStoreWriter w(store);
  const std::int64_t id = w.workbook("L1", 1);
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "Kopf");
  w.beginTransaction();
  w.setCell(id, 't', 1, 1, "neu");
  // A row that did not exist before, next to a changed one: until the commit it must read as
  // empty.
  w.setCell(id, 't', 500, 1, "appended");
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "Kopf");
  EXPECT_TRUE(cell(read("L1_1t!A500"), 0, 0).isEmpty());
  w.commit();
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "neu");
  EXPECT_EQ(*cell(read("L1_1t!A500"), 0, 0).get<std::string>(), "appended");
}

TEST_P(ShiftStore, AReplacedStoreFileIsReadAfresh) {
  // Opens the old file first; a reader that held on to it would still answer Kopf after the
  // rename.
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "Kopf");
  const std::string other = (dir / "other.db").string();
  makeEmptyStore(other, layout());
  ShiftStoreWriter(other).writeSheet("L1", 1, 't', {{"replaced"}});
  std::filesystem::rename(other, store);
  EXPECT_EQ(*cell(read("L1_1t!A1"), 0, 0).get<std::string>(), "replaced");
  std::filesystem::remove(store);
  try {
    read("L1_1t!A1");
    ADD_FAILURE() << "read a removed store";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), err::kCannotCreateComponent);
  }
}

TEST_P(ShiftStore, WriterRefusesFilesThatAreNoStore) {
  const std::string text = (dir / "notes.txt").string();
  std::ofstream(text) << "not a database at all, and it must stay so\n";
  const std::string before = fileBytes(text);
  // The braces matter: with parentheses the statement would declare a new variable named text.
  EXPECT_THROW(ShiftStoreWriter{text}, RuntimeError);
  EXPECT_EQ(fileBytes(text), before);
  EXPECT_THROW(ShiftStoreWriter{(dir / "no" / "such" / "dir.db").string()}, RuntimeError);
}

// Subscriptions: the watched cells are polled on the host's timer.
class Subscription : public ShiftStore {
 protected:
  Subscription() {
    source = createSource();
    source->setOnNewData([this] { ++notifications; });
  }
  // Counts only the notifications that arrive during these n ticks.
  int ticks(int n = 1) {
    const int before = notifications;
    for (int i = 0; i < n; ++i) timers.tick();
    return notifications - before;
  }
  // Destroyed before the timers, which belong to a base class, so a source can still remove its
  // timer when the test ends.
  std::shared_ptr<Datenquelle> source;
  int notifications = 0;
  // Initialized before the constructor body from the path the base has set, and open during every
  // poll of the test.
  ShiftStoreWriter w{store};
};

TEST_P(Subscription, NotifiesOnceAfterSubscribingAndThenOncePerChange) {
  source->Anmelden("L1_1t!B1-C2", 0, 1000);
  ASSERT_EQ(timers.timers.size(), 1u);
  EXPECT_EQ(timers.timers.begin()->second.intervalMs, 1000);
  // Subscribing alone does not notify; the first poll does, even when nothing has changed.
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(ticks(), 1);
  EXPECT_EQ(ticks(3), 0);
  const std::int64_t id = *w.findWorkbook("L1", 1);
  // Positions are row, then column: these are A1, B3 and B1 of sheet d, each just outside the
  // watched B1-C2 of sheet t.
  w.setCell(id, 't', 1, 1, "outside the range");
  w.setCell(id, 't', 3, 2, "row below");
  w.setCell(id, 'd', 1, 2, "other sheet");
  EXPECT_EQ(ticks(), 0);
  w.setCell(id, 't', 1, 2, std::int32_t{43});
  EXPECT_EQ(ticks(), 1);
  EXPECT_EQ(ticks(), 0);
  w.setCell(id, 't', 1, 2, 43.0);  // same number, other type: a change of the stored cell
  EXPECT_EQ(ticks(), 1);
  w.setCell(id, 't', 2, 2, "new cell");
  w.setCell(id, 't', 2, 3, Variant());  // and one removed, in one poll interval
  EXPECT_EQ(ticks(2), 1);
  w.shiftChange("L1");  // the watched workbook L1_1 is now a new, empty one
  // The watched cells that held values are now empty, which counts as one change.
  EXPECT_EQ(ticks(2), 1);
  source->Abmelden();
  EXPECT_TRUE(timers.timers.empty());
  // The workbook is looked up again because number 1 is another workbook since the shift change.
  w.setCell(*w.findWorkbook("L1", 1), 't', 1, 2, "after Abmelden");
  EXPECT_EQ(ticks(), 0);
}

TEST_P(Subscription, ANewSubscriptionStartsOverAndReplacesTheOld) {
  source->Anmelden("L1_1t!B6-C8", 0, 250);
  EXPECT_EQ(ticks(2), 1);
  source->Anmelden("L1_2t!A1", 0, 0);  // no rate: a default one
  ASSERT_EQ(timers.timers.size(), 1u);
  EXPECT_GT(timers.timers.begin()->second.intervalMs, 0);
  EXPECT_EQ(ticks(2), 1);
  // B6 of the first subscription; silence shows that its watch is gone and not merely its timer.
  w.setCell(*w.findWorkbook("L1", 1), 't', 6, 2, "old watch");
  EXPECT_EQ(ticks(), 0);
}

TEST_P(Subscription, WatchesAWorkbookThatAppearsLater) {
  // Accepted although workbook 5 does not exist yet, and the first poll notifies as usual.
  source->Anmelden("L1_5t!B6-C8", 0, 1000);
  EXPECT_EQ(ticks(2), 1);
  const std::int64_t id = w.workbook("L1", 5);
  EXPECT_EQ(ticks(), 0);  // an empty workbook looks like none
  w.setCell(id, 't', 7, 2, "01.03.2024");
  EXPECT_EQ(ticks(2), 1);
}

TEST_P(Subscription, RefusesMalformedItemsWithoutStartingATimer) {
  try {
    // The corners are reversed, so the range ends before it starts.
    source->Anmelden("L1_1t!C8-B6", 0, 1000);
    ADD_FAILURE() << "subscribed";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), err::kInvalidCall);
  }
  EXPECT_TRUE(timers.timers.empty());
  EXPECT_FALSE(std::dynamic_pointer_cast<ShiftStoreSource>(source)->subscribed());
}

TEST_P(Subscription, EndsWithTheInstanceEvenInsideItsOwnNotification) {
  source->Anmelden("L1_1t!B6-C8", 0, 1000);
  source.reset();  // released without Abmelden
  EXPECT_TRUE(timers.timers.empty());

  auto other = createSource();
  // Captures the pointer by reference; a copy inside the handler would keep the instance alive.
  // The instance may be gone when the handler returns, so the poll must cope with that.
  other->setOnNewData([&] {
    ++notifications;
    other.reset();  // the handler releases the instance that notifies
  });
  other->Anmelden("L1_1t!B6-C8", 0, 1000);
  EXPECT_EQ(ticks(), 1);
  EXPECT_EQ(other, nullptr);
  EXPECT_TRUE(timers.timers.empty());
  EXPECT_EQ(ticks(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ShiftStore, ::testing::Values(1, 2), layoutName);
// Tests of a base suite are not inherited, so the derived suite needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(BothLayouts, Subscription, ::testing::Values(1, 2), layoutName);

}  // namespace
}  // namespace vorel::testing
