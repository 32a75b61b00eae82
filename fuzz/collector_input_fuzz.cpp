// What a machine or a plant's file can hand the collector: JSON lines, MQTT payloads, counters
// and configuration files. None of it may crash; each is an event, a reading or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config.h"
#include "payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  trendrecorder::collector::parseLine(text, why);
  trendrecorder::collector::parseIsoTime(text);
  trendrecorder::collector::readPayload(text, "", "", 65536);
  trendrecorder::collector::readPayload(text, "/value", "/q", 65536);
  trendrecorder::collector::readCounter(text, "/n", why);
  try {
    trendrecorder::collector::parseConfig(std::string(text), "fuzz.toml");
  } catch (const trendrecorder::collector::ConfigError&) {
  }
  return 0;
}
