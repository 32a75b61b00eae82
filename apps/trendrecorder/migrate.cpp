/*
 * Converts a store file to layout 2 under the file's writer claim and reports the result as text
 * and exit status.
 */
#include "migrate.h"

#include <iostream>

#include "shiftstore/shift_store.h"
#include "writer_claim.h"

namespace trendrecorder {

int migrateStore(const std::string& storeFile) {
  std::string why;
  // Held until the function returns, so no other claim holder writes during the conversion.
  const auto claim = WriterClaim::take(storeFile, why);
  if (!claim) {
    std::cerr << "trendrecorder: " << why << "; not migrated\n";
    return 1;
  }
  const vorel::MigrationResult done = vorel::migrateToLayout2(storeFile);
  std::cout << "trendrecorder: " << storeFile << ": " << done.cells << " cells in " << done.blocks
            << " row blocks (layout 2)\n";
  if (done.compacted)
    std::cout << "trendrecorder: " << storeFile << ": rewritten into the page size of a new store\n";
  else
    std::cout << "trendrecorder: " << storeFile
              << ": keeps its page size and size, since another program has it open; migrate with no "
                 "reader open to have it rewritten\n";
  // A file that kept its page size is converted all the same, so this is success too.
  return 0;
}

}  // namespace trendrecorder
