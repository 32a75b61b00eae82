/*
 * Converts a store file to layout 2 and turns the outcome into messages and an exit status: 1 when
 * the claim is refused or the rewrite after the migration failed, otherwise 0.
 */
#include "migrate.h"

#include <iostream>

#include "shiftstore/shift_store.h"
#include "writer_claim.h"

namespace trendrecorder {

int migrateStore(const std::string& storeFile) {
  std::string why;
  // Held until the function returns, so the conversion and the rewrite both run under the claim
  // that a recorder has to take.
  const auto claim = WriterClaim::take(storeFile, why);
  if (!claim) {
    std::cerr << "trendrecorder: " << why << "; not migrated\n";
    return 1;
  }
  const vorel::MigrationResult done = vorel::migrateToLayout2(storeFile);
  std::cout << "trendrecorder: " << storeFile << ": " << done.cells << " cells in " << done.blocks
            << " row blocks (layout 2)\n";
  if (!done.rewriteProblem.empty()) {
    // Not left as a migration leaves a store: it still takes the space of the old table.
    std::cerr << "trendrecorder: " << storeFile << ": migrated, but not rewritten into the page size of a "
              << "new store: " << done.rewriteProblem << "; the store is whole in layout 2, migrate "
              << "cannot run again, copy it (trendrecorder copy) once there is space to get the space back\n";
    return 1;
  }
  // Reached only with an empty rewriteProblem, so a store that keeps its page size still counts as
  // migrated.
  if (done.compacted)
    std::cout << "trendrecorder: " << storeFile << ": rewritten into the page size of a new store\n";
  else
    std::cout << "trendrecorder: " << storeFile
              << ": keeps its page size and size, since another program has it open; migrate with no "
                 "reader open to have it rewritten\n";
  return 0;
}

}  // namespace trendrecorder
