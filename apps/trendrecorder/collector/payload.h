#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "source.h"

// Turning what a machine sends into events: MQTT payloads and the JSON lines of a program.
namespace trendrecorder::collector {

struct Reading {
  std::optional<double> value;  // set exactly when quality is good
  Quality quality = Quality::bad;
  std::string reason;
};

// A plain number, or with `pointer` the number a JSON payload holds there, with the quality
// flag at `qualityPointer` (true/false, or "good", "uncertain", "bad") where one is given.
// NaN, infinities, texts and oversized payloads are bad readings with the reason.
Reading readPayload(std::string_view payload, const std::string& pointer, const std::string& qualityPointer,
                    std::size_t maxPayload);

// A cycle counter: a whole number from 0 to 2^53, as a plain number or at `pointer`.
std::optional<std::int64_t> readCounter(std::string_view payload, const std::string& pointer,
                                        std::string& why);

// One JSON line of a lines source: a sample, a counter update or a connection line. Empty with
// the reason in `why` when the line is none of them.
std::optional<Event> parseLine(std::string_view line, std::string& why);

// "2026-05-14T06:00:01.250+02:00" (or with "Z") to UTC milliseconds.
std::optional<Millis> parseIsoTime(std::string_view text);

}  // namespace trendrecorder::collector
