#pragma once
#include <cstdint>
#include <string>

#include "machine.h"
#include "pgstore/store_choice.h"
#include "shiftstore/shift_store.h"

namespace trendrecorder {

// The running shift as recorded so far, with the machine's counters where they stood. Every
// header cell it relies on is checked for type and range: a damaged or foreign store is refused
// with the cell and the reason (RuntimeError), never recorded into.
Shift resumeShift(vorel::StoreWriter& store, Machine& machine, std::int64_t workbook,
                  const std::string& network);

}  // namespace trendrecorder
