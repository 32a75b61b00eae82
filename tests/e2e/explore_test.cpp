/*
 * Prints the scales, reports and last point that reloads of a one-row shift leave, for reading by
 * eye; nothing is asserted.
 */
#include "e2e_support.h"
namespace vorel::e2e {
TEST(Explore, Reports) {
  Scratch s;
  Schicht a;
  a.zeilen = {zeile("06:00:10", 1005, 1, 1.5)};
  s.shifts({a});
  for (std::string extra : {"", "set ScalaXAnzeigeFaktor 1\n", "set TrendAktiv(2) False\nset TrendAktiv(3) False\nset TrendAktiv(4) False\nset TrendAktiv(5) False\n"}) {
  // The extra lines go before Start so that the reload already runs under them.
  HostRun r = s.run(startSkript({}) + extra + "set Start True\n");
  std::cerr << r.state["properties"]["ScalaMax"] << r.state["properties"]["ScalaMin"] << " reports " << r.state["reports"].size() << "\n";
  std::cerr << r.state["state"]["LetzterPunkt"] << "\n";
  }
  // Mode 3 spans seconds: 28800 is eight hours, one shift from 06:00 to 14:00.
  HostRun r = s.run(startSkript({.aufnahmeArt=3, .vorgabeSekTakt=28800, .maxSchichten=1}) + "set Start True\n");
  std::cerr << r.state["reports"] << "\n";
}
}
