// The two forms a reader builds a reply in: packed (with the common rows held whole) and as
// variants, cell by cell. Every cell of every range must read the same in both, types included,
// before and after the packed reply is turned into variants.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "shiftstore/reader_connection.h"
#include "store_fixture.h"

namespace vorel::testing {
namespace {

class ReplyForms : public StoreTest {
 protected:
  // Mostly the rows a recorder writes, with rows of every other shape among them.
  ReplyForms() {
    ShiftStoreWriter writer(store);
    std::vector<std::vector<Variant>> rows;
    std::vector<std::int32_t> wide;  // rows whose counter is then set beyond 32 bits
    for (int i = 0; i < 1300; ++i) {
      const std::string time = "06:" + std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50);
      const Variant counter = std::int32_t{i * 7 - 4000};
      const Variant trend = std::int32_t{i % 5 + 1};
      switch (i % 37) {
        case 3:
          rows.push_back({time, counter, trend, 0.5});
          wide.push_back(13 + i);
          break;
        case 5:
          rows.push_back({time, std::int32_t{INT32_MIN}, std::int32_t{-63}, -0.0});
          break;
        case 7:
          rows.push_back({time, counter, std::int32_t{64}, 1.0});  // a trend of two bytes
          break;
        case 11:
          rows.push_back({time, counter, trend, std::string("ERROR"), std::int32_t{57}});
          break;
        case 13:
          rows.push_back({time, std::string("Error"), std::int32_t{66}});
          break;
        case 17:
          rows.push_back({"6:00:01", counter, trend, 2.5});  // a time of 7 bytes
          break;
        case 19:
          rows.push_back({"01.03.2024 " + time, counter, trend, 2.5});
          break;
        case 23:
          rows.push_back({time, counter, trend, std::int32_t{4}});  // an integer value
          break;
        case 29:
          rows.push_back({});  // a gap
          break;
        case 31:
          rows.push_back({time, counter, trend, 0.25, std::string("x")});  // a fifth cell
          break;
        default:
          rows.push_back({time, counter, trend, i * 0.125});
      }
    }
    writer.writeSheet("L1", 1, 't', rows, 13);
    const std::int64_t id = writer.workbook("L1", 1);
    for (const std::int32_t row : wide) writer.setStored(id, 't', row, 2, std::int64_t{5000000000} + row);
  }

  // The same item read as variants, on a connection of its own.
  std::shared_ptr<CellArray> asVariants(const std::string& item) {
    struct stat info {};
    EXPECT_EQ(::stat(store.c_str(), &info), 0);
    ReaderConnection connection(store, info.st_dev, info.st_ino);
    const ParsedItem parsed = *parseItem(item);
    auto cells =
        makeCellArray(static_cast<std::int32_t>(parsed.columns()), static_cast<std::int32_t>(parsed.rows()));
    EXPECT_TRUE(connection.readReply(parsed, *cells));
    return cells;
  }
};

void expectSameCells(const CellArray& a, const CellArray& b) {
  ASSERT_EQ(a.columns(), b.columns());
  ASSERT_EQ(a.rows(), b.rows());
  for (std::int32_t c = 0; c < a.columns(); ++c)
    for (std::int32_t r = 0; r < a.rows(); ++r) {
      const CellRef x = a.cell(c, r), y = b.cell(c, r);
      ASSERT_EQ(x.type, y.type) << "cell " << c << "," << r;
      ASSERT_EQ(x.text, y.text) << "cell " << c << "," << r;
      ASSERT_EQ(x.number, y.number) << "cell " << c << "," << r;
    }
}

TEST_F(ReplyForms, EveryRangeReadsAlikeInBothForms) {
  struct Case {
    const char* item;
    bool heldWhole;  // common rows held as one record
  };
  const std::vector<Case> cases = {
      {"L1_1t!A13-E512", true},    {"L1_1t!A513-E1012", true}, {"L1_1t!A1013-E1512", true},
      {"L1_1t!A1-F12", false},     {"L1_1t!A40-D90", true},    {"L1_1t!B13-E512", false},
      {"L1_1t!A13-C512", false},   {"L1_1t!A700-A710", false}, {"L1_1t!A101-Z101", true},
      {"L1_1t!A1300-E1400", true},
  };
  auto source = createSource();  // one connection, so that the blocks read ahead are used too
  for (const Case& k : cases) {
    SCOPED_TRACE(k.item);
    Variant packed;
    source->Lesen(k.item, packed, 2000, 0);
    const auto reference = asVariants(k.item);
    const CellArray& p = packed.array();
    ASSERT_TRUE(p.packed());
    expectSameCells(p, *reference);
    bool anyWhole = false;
    for (std::int32_t r = 0; r < p.rows(); ++r) anyWhole = anyWhole || p.sampleRow(r) != nullptr;
    EXPECT_EQ(anyWhole, k.heldWhole);
    const Variant copy(std::make_shared<CellArray>(p));
    EXPECT_TRUE(copy == Variant(reference));  // as variants
    expectSameCells(copy.array(), *reference);
    EXPECT_TRUE(packed == Variant(reference));
    EXPECT_FALSE(p.packed());
    expectSameCells(p, *reference);
  }
}

// Replies are built again in the room of earlier ones, but never in one that a reader still
// holds, and a reply built again holds nothing of what it held before.
TEST_F(ReplyForms, ARepliedArrayIsBuiltAgainOnlyOnceNobodyHoldsIt) {
  auto source = createSource();
  Variant held;
  source->Lesen("L1_1t!A13-E512", held, 2000, 0);
  const CellArray* first = &held.array();
  std::vector<const CellArray*> seen;
  for (int round = 0; round < 3; ++round)
    for (int from = 13; from <= 1313; from += 500) {
      const std::string item = "L1_1t!A" + std::to_string(from) + "-E" + std::to_string(from + 499);
      SCOPED_TRACE(item);
      Variant reply;
      source->Lesen(item, reply, 2000, 0);
      EXPECT_NE(&reply.array(), first);
      seen.push_back(&reply.array());
      expectSameCells(reply.array(), *asVariants(item));
    }
  expectSameCells(held.array(), *asVariants("L1_1t!A13-E512"));
  std::sort(seen.begin(), seen.end());
  EXPECT_LT(std::unique(seen.begin(), seen.end()) - seen.begin(), 9);  // room used again
}

// A reply read ahead and asked for into an array of the caller's is copied there: the one read
// ahead is built again afterwards as whole as before.
TEST_F(ReplyForms, AReplyReadAheadIntoTheCallersArrayLeavesItsOwnWhole) {
  struct stat info {};
  ASSERT_EQ(::stat(store.c_str(), &info), 0);
  ReaderConnection connection(store, info.st_dev, info.st_ino);
  for (int round = 0; round < 3; ++round)
    for (int from = 13; from <= 1313; from += 500) {
      const std::string item = "L1_1t!A" + std::to_string(from) + "-E" + std::to_string(from + 499);
      SCOPED_TRACE(item);
      const ParsedItem parsed = *parseItem(item);
      if (from == 513) {
        CellArray own(5, 500, CellArray::Packed{});
        ASSERT_TRUE(connection.readReply(parsed, own));
        expectSameCells(own, *asVariants(item));
      } else {
        const auto reply = connection.readReply(parsed);
        ASSERT_TRUE(reply);
        expectSameCells(*reply, *asVariants(item));
      }
    }
}

}  // namespace
}  // namespace vorel::testing
