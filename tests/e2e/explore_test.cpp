#include "e2e_support.h"
namespace vorel::e2e {
TEST(Explore, Rounds) {
  Scratch s;
  Schicht a;
  a.zeilen = {zeile("06:00:10", 1005, 1, 1.5), zeile("06:00:20", 2010, 2, 2.5), zeile("06:01:00", 1010, 1, 3.0)};
  a.b9 = std::int64_t{1200};
  s.shifts({a});
  std::string sc = startSkript({});
  for (int i = 1; i <= 40; ++i) sc += "at " + std::to_string(i) + " dump r" + std::to_string(i) + "\n";
  HostRun r = s.run(sc + "set Start True\n");
  for (int i = 1; i <= 40; ++i) {
    const json& sn = r.state["snapshots"]["r" + std::to_string(i)];
    if (sn.is_null()) { std::cerr << i << " none\n"; continue; }
    std::cerr << i << " " << sn["requests"].size() << " " << (sn["requests"].empty() ? json() : sn["requests"].back()["item"]) << "\n";
  }
}
}
