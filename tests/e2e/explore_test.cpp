#include "e2e_support.h"
namespace vorel::e2e {
TEST(Explore, Mode1) {
  Scratch s;
  Schicht a;
  a.zeilen = {zeile("06:00:10", 1005, 1, 1.5), zeile("06:00:20", 2010, 2, 2.5), zeile("06:01:00", 1010, 1, 3.0)};
  s.shifts({a});
  HostRun r = s.run(startSkript({}) + "set Start True\n");
  std::ofstream("/tmp/e2e_explore/mode1.json") << r.state.dump(1);
  std::cerr << r.err;
}
}
