#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "control/trend.h"
#include "platform/variant.h"
#include "services/error_journal.h"

namespace vorel::trendhost {

using Json = nlohmann::ordered_json;

// A double as JSON; infinities and NaN become null, which every JSON reader accepts.
Json number(double v);
// A single-precision value as the shortest decimal that reads back as it (0.8f as 0.8).
Json single(float v);
// A variant as JSON: numbers and Booleans as numbers, dates as day numbers, texts as strings,
// an empty variant as null and a cell array as an array of columns.
Json variantJson(const Variant& v);

// The parts of the state that the control holds. `datenLimit`: at most that many entries per
// trend, all when absent.
Json propertiesJson(Trend& trend);
Json controlsJson(const Trend& trend);
Json instanceStateJson(const Trend& trend);
// Appends the sample store as JSON text, one entry a line: it can hold millions of entries, more
// than a JSON tree in memory should.
void appendDaten(std::string& out, const Trend& trend, std::optional<std::int64_t> datenLimit,
                 const std::string& indent);
// The shared module's settings of this thread.
Json moduleJson();
// Every report, one entry a line: runs of identical reports are expanded again, the first of a run
// keeping its first-report flag.
void appendReports(std::string& out, const ErrorJournal& journal, const std::string& indent);

// JSON text of a value, invalid UTF-8 replaced; nested lines start with `indent`.
std::string jsonText(const Json& value, const std::string& indent);

}  // namespace vorel::trendhost
