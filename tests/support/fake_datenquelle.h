#pragma once
// An in-memory data-acquisition component for the control's tests, and a builder of shift sheets.
#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/components.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/variant.h"

namespace vorel::testing {

struct SourceCall {
  std::string op;  // Lesen, Anmelden, Abmelden
  std::string item;
  bool ok = true;
  friend bool operator==(const SourceCall&, const SourceCall&) = default;
};

// What all instances share: the answers, the failures to come, and the calls made in order.
struct FakeSource {
  std::map<std::string, Variant> items;
  int failNextReads = 0;
  int failNextCreations = 0;
  int created = 0;
  std::vector<SourceCall> calls;
  // Answers items that are not in the map; nullopt: the read fails.
  std::function<std::optional<Variant>(const std::string&)> fallback;
  // Runs after each successful read, with the item read.
  std::function<void(const std::string&)> afterRead;

  std::vector<std::string> reads() const {
    std::vector<std::string> r;
    for (const auto& c : calls)
      if (c.op == "Lesen") r.push_back(c.item);
    return r;
  }
  std::size_t count(const std::string& op) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c.op == op;
    return n;
  }
};

class FakeDatenquelle : public Datenquelle {
 public:
  explicit FakeDatenquelle(std::shared_ptr<FakeSource> source) : source_(std::move(source)) {}
  void Anmelden(const std::string& item, std::int32_t, std::int32_t) override {
    source_->calls.push_back({"Anmelden", item, true});
  }
  void Abmelden() override { source_->calls.push_back({"Abmelden", "", true}); }
  void Lesen(const std::string& item, Variant& result, std::int16_t, std::int32_t) override {
    std::optional<Variant> answer;
    if (auto it = source_->items.find(item); it != source_->items.end())
      answer = it->second;
    else if (source_->fallback)
      answer = source_->fallback(item);
    if (source_->failNextReads > 0 || !answer) {
      if (source_->failNextReads > 0) --source_->failNextReads;
      source_->calls.push_back({"Lesen", item, false});
      raiseError(440, "read failed");
    }
    source_->calls.push_back({"Lesen", item, true});
    result = *answer;
    if (source_->afterRead) source_->afterRead(item);
  }
  void notify() { raiseOnNewData(); }

 private:
  std::shared_ptr<FakeSource> source_;
};

inline void registerFakeSource(const std::shared_ptr<FakeSource>& source) {
  ComponentRegistry::current().registerFactory<Datenquelle>(
      kDatenquelleClass, [source]() -> std::shared_ptr<Datenquelle> {
        if (source->failNextCreations > 0) {
          --source->failNextCreations;
          raiseError(err::kCannotCreateComponent);
        }
        ++source->created;
        return std::make_shared<FakeDatenquelle>(source);
      });
}

inline std::shared_ptr<CellArray> cells(std::int32_t columns, std::int32_t rows) {
  return makeCellArray(columns, rows);
}

// One data row: A time, B counter, C trend (or error code), D value, E error code.
using Row = std::array<Variant, 5>;

// A shift as the recorder writes it.
struct ShiftSheet {
  std::string date = "01.03.2024";
  std::string format = "DD.MM.YYYY";
  std::string startTime = "06:00:00";
  std::string endTime = "14:00:00";
  std::vector<Row> rows;      // from sheet row 13
  std::optional<Variant> b9;  // default: the last data row
  std::array<std::int32_t, 5> startCounters{1000, 2000, 3000, 4000, 5000};
  std::array<std::int32_t, 5> endCounters{1100, 2100, 3100, 4100, 5100};
  Variant b19 = Variant("14:00:00");  // end of the running shift
};

// Puts the items of shift `number` of network `network` into the source: header, counters, the last
// row, the running shift's end, and every block up to one past the last row.
inline void addShift(FakeSource& source, const std::string& network, int number, const ShiftSheet& sheet) {
  std::string p = network + "_" + std::to_string(number);
  auto header = cells(6, 12);
  header->at(1, 6) = sheet.date;
  header->at(2, 6) = sheet.format;
  header->at(1, 7) = sheet.startTime;
  header->at(2, 7) = sheet.endTime;
  std::int32_t last = 12 + static_cast<std::int32_t>(sheet.rows.size());
  header->at(1, 8) = sheet.b9 ? *sheet.b9 : Variant(last);
  source.items[p + "t!A1-F12"] = header;
  auto d = cells(5, 10);
  for (int t = 0; t < 5; ++t) {
    d->at(t, 0) = sheet.startCounters[static_cast<std::size_t>(t)];
    d->at(t, 8) = sheet.endCounters[static_cast<std::size_t>(t)];
  }
  source.items[p + "d!h7-l16"] = d;
  auto b19 = cells(1, 1);
  b19->at(0, 0) = sheet.b19;
  source.items[p + "d!b19"] = b19;
  auto lastRow = cells(4, 1);
  if (!sheet.rows.empty())
    for (int c = 0; c < 4; ++c) lastRow->at(c, 0) = sheet.rows.back()[static_cast<std::size_t>(c)];
  source.items[p + "t!A" + std::to_string(last) + "-D" + std::to_string(last)] = lastRow;
  for (std::int32_t m = 13; m <= last + 1; m += 500) {
    auto block = cells(5, 500);
    for (std::int32_t r = 0; r < 500; ++r) {
      std::size_t index = static_cast<std::size_t>(m - 13 + r);
      if (index >= sheet.rows.size()) break;
      for (int c = 0; c < 5; ++c) block->at(c, r) = sheet.rows[index][static_cast<std::size_t>(c)];
    }
    source.items[p + "t!A" + std::to_string(m) + "-E" + std::to_string(m + 499)] = block;
  }
}

// Samples of one trend every `step` seconds from 06:00:00, counter rising by one per sample.
inline std::vector<Row> samples(int trend, int count, int step = 1, int counter = 1000) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    int s = 6 * 3600 + i * step;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", (s / 3600) % 24, (s / 60) % 60, s % 60);
    rows.push_back({Variant(std::string(time)), Variant(counter + i), Variant(std::int32_t{trend}),
                    Variant(std::to_string(i) + ".5"), Variant()});
  }
  return rows;
}

}  // namespace vorel::testing
