#pragma once
// What the reload benchmarks share: their quiet host and the store they load, 21 eight-hour
// shifts of one sample a second for five trends, shift 1 starting at 06:00 on 1 March 2024.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/host.h"
#include "platform/variant.h"

namespace bench {

constexpr int kShifts = 21;
constexpr int kSeconds = 8 * 3600;
constexpr int kRows = kSeconds * 5;
constexpr int kLastRow = 12 + kRows;

// Message processing and timers do nothing; a benchmark raises notifications itself.
class QuietHost : public vorel::Host, public vorel::TimerService {
 public:
  void processPendingMessages() override { ++rounds; }
  void messageBox(const std::string& text) override {
    if (showMessages) std::fprintf(stderr, "message box: %s\n", text.c_str());
  }
  float twipsPerPixelX() const override { return 15; }
  float twipsPerPixelY() const override { return 15; }
  void neuEinlesen(vorel::Boolean&) override {}
  vorel::PicturePtr loadPicture(const std::string&, int) override {
    vorel::raiseError(vorel::err::kFileNotFound);
  }
  int startTimer(int, std::function<void()>) override { return 1; }
  void stopTimer(int) override {}

  long rounds = 0;
  bool showMessages = true;
};

inline std::string timeText(int seconds) {
  seconds = ((seconds % 86400) + 86400) % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

inline std::string dateText(int day) {  // day 0 = 01.03.2024, negative days back into February
  int d = day + 1, m = 3;
  while (d < 1) {
    d += 29;
    m = 2;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.2024", d, m);
  return text;
}

// Shift n (1 = running) starts 8 hours before shift n - 1, each complete. Any writer with the
// shift store writer's methods.
template <class Writer>
void writeShifts(Writer& writer) {
  using vorel::Variant;
  for (int n = 1; n <= kShifts; ++n) {
    const int start = 6 * 3600 - (n - 1) * kSeconds;
    const int day = static_cast<int>(std::floor(start / 86400.0));
    std::vector<std::vector<Variant>> header(12, std::vector<Variant>(6));
    header[6][1] = dateText(day);
    header[6][2] = "DD.MM.YYYY";
    header[7][1] = timeText(start);
    header[7][2] = timeText(start + kSeconds);
    header[8][1] = kLastRow;
    writer.writeSheet("L1", n, 't', header, 1);
    std::vector<std::vector<Variant>> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      const int s = i / 5, t = i % 5 + 1;
      rows.push_back({timeText(start + s), std::int32_t{t * 100000 + s}, std::int32_t{t},
                      std::sin(s * 0.001 * t) * 100.0});
    }
    writer.writeSheet("L1", n, 't', rows, 13);
    const std::int64_t id = writer.workbook("L1", n);
    writer.transaction([&] {
      for (int t = 1; t <= 5; ++t) {
        writer.setCell(id, 'd', 7, 7 + t, std::int32_t{t * 100000});
        writer.setCell(id, 'd', 15, 7 + t, std::int32_t{t * 100000 + kSeconds - 1});
      }
      writer.setCell(id, 'd', 19, 2, timeText(start + kSeconds));
    });
  }
}

}  // namespace bench
