/*
 * Parses text from a machine into readings, counters, times and events, and gives a reason for
 * what it turns down. readPayload() handles one MQTT payload, as a bare number or as JSON with
 * pointers; readCounter() builds on it and adds the limits of a counter. parseLine() takes a whole
 * JSON object and uses parseIsoTime() for its time stamp. No state is kept between calls, and
 * malformed input comes back as an empty result or a bad reading, not as an exception.
 */
#include "payload.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "civil_time.h"

namespace trendrecorder::collector {
namespace {

using Json = nlohmann::json;

constexpr double kMaxExactCounter = 9007199254740992.0;  // 2^53: beyond it a JSON number loses cycles

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string excerpt(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 40)) out += (c >= 32 && c < 127) ? c : '?';
  return "\"" + out + (s.size() > 40 ? "...\"" : "\"");
}

Reading bad(std::string reason) {
  return Reading{std::nullopt, Quality::bad, std::move(reason)};
}

// Number parsing can yield NaN or an infinity, for instance from the plain text "nan"; they stop
// here.
Reading fromNumber(double v) {
  if (!std::isfinite(v)) return bad("the value is not finite");
  return Reading{v, Quality::good, {}};
}

std::optional<Json> parseJson(std::string_view payload) {
  // With exceptions off, a syntax error gives a discarded value instead of a throw.
  Json doc = Json::parse(payload.begin(), payload.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

// The result points into `doc` and is valid only as long as that lives. A malformed pointer throws
// in its constructor and counts as nothing found.
const Json* at(const Json& doc, const std::string& pointer) {
  try {
    const Json::json_pointer p(pointer);
    return doc.contains(p) ? &doc.at(p) : nullptr;
  } catch (const Json::exception&) {
    return nullptr;
  }
}

// Empty for any other spelling or type, numbers included. readPayload() then calls the reading
// bad, while parseLine() rejects the line.
std::optional<Quality> qualityOf(const Json& q) {
  if (q.is_boolean()) return q.get<bool>() ? Quality::good : Quality::bad;
  if (!q.is_string()) return std::nullopt;
  const std::string s = q.get<std::string>();
  if (s == "good" || s == "Good" || s == "GOOD") return Quality::good;
  if (s == "uncertain" || s == "Uncertain" || s == "UNCERTAIN") return Quality::uncertain;
  if (s == "bad" || s == "Bad" || s == "BAD") return Quality::bad;
  return std::nullopt;
}

// Reads exactly `n` digits from `at`, without sign or blanks. A result also proves that the text
// reaches to at + n, which parseIsoTime() relies on when it indexes separators.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

Reading readPayload(std::string_view payload, const std::string& pointer, const std::string& qualityPointer,
                    std::size_t maxPayload) {
  if (payload.size() > maxPayload)
    return bad("a payload of " + std::to_string(payload.size()) + " bytes, more than " +
               std::to_string(maxPayload));
  if (pointer.empty()) {
    const std::string_view s = trimmed(payload);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be the number: "12 kg" stops at the blank and is refused, as is a number
    // out of double's range.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
      return bad("the payload " + excerpt(payload) + " is no number");
    return fromNumber(v);
  }
  const auto doc = parseJson(payload);
  if (!doc) return bad("the payload " + excerpt(payload) + " is no JSON");
  const Json* v = at(*doc, pointer);
  if (v == nullptr) return bad("the payload has nothing at " + pointer);
  Quality quality = Quality::good;
  // The flag is judged before the value, so a payload marked bad keeps that reason even where its
  // value is null or a text.
  if (!qualityPointer.empty()) {
    const Json* q = at(*doc, qualityPointer);
    const auto parsed = q != nullptr ? qualityOf(*q) : std::nullopt;
    if (!parsed) return bad("the payload has no quality flag at " + qualityPointer);
    quality = *parsed;
  }
  if (quality != Quality::good)
    return Reading{std::nullopt, quality, quality == Quality::bad ? "marked bad" : "marked uncertain"};
  if (!v->is_number()) return bad("the payload holds no number at " + pointer);
  return fromNumber(v->get<double>());
}

std::optional<std::int64_t> readCounter(std::string_view payload, const std::string& pointer,
                                        std::string& why) {
  if (payload.size() > 4096) {
    why = "a counter payload of " + std::to_string(payload.size()) + " bytes";
    return std::nullopt;
  }
  // No quality pointer is passed, so a counter payload is judged by its number alone.
  Reading r = readPayload(payload, pointer, "", 4096);
  if (!r.value) {
    why = r.reason;
    return std::nullopt;
  }
  const double v = *r.value;
  // 12.0 passes and 12.5 does not. The range is checked before the cast, as converting a double
  // that does not fit the integer is undefined.
  if (v < 0 || v > kMaxExactCounter || v != std::floor(v)) {
    why = "the counter " + excerpt(payload) + " is no whole number from 0 to 2^53";
    return std::nullopt;
  }
  return static_cast<std::int64_t>(v);
}

std::optional<Millis> parseIsoTime(std::string_view s) {
  // YYYY-MM-DDThh:mm:ss[.fff...](Z|+hh:mm|-hh:mm)
  const auto y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2), h = digits(s, 11, 2),
             mi = digits(s, 14, 2), sec = digits(s, 17, 2);
  // The digit checks come first: once `sec` is read, the text has at least 19 characters and the
  // separators can be indexed.
  if (!y || !mo || !d || !h || !mi || !sec || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') ||
      s[13] != ':' || s[16] != ':')
    return std::nullopt;
  if (*mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *sec > 60) return std::nullopt;
  std::size_t i = 19;
  Millis ms = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits after the third are dropped, not rounded: ".1239" gives 123 ms.
      if (n < 3) ms = ms * 10 + (s[i] - '0');
      ++n;
      ++i;
    }
    if (n == 0) return std::nullopt;
    // Pads a short fraction: ".25" has read 25 after two digits and becomes 250 ms.
    for (; n < 3; ++n) ms *= 10;
  }
  std::int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    const auto oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
    // `om` being there proves that s[i + 3] exists, so the colon is tested after it.
    if (!oh || !om || s[i + 3] != ':' || *oh > 18 || *om > 59) return std::nullopt;
    offset = (s[i] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  const vorel::CivilDate check = civilFromDays(daysFromCivil(*y, *mo, *d));
  if (check.day != *d) return std::nullopt;  // 31.04. is no day
  // A leap second, 60, is counted as 59, so it stays within its minute.
  const std::int64_t seconds = daysFromCivil(*y, *mo, *d) * kDay + *h * 3600 + *mi * 60 + std::min(*sec, 59);
  // Local time minus its offset is UTC: 06:00:01.250+02:00 has offset 7200 s and becomes
  // 04:00:01.250.
  return (seconds - offset) * 1000 + ms;
}

// Time, counter and reason are read first because any kind of line may carry them. A connection
// entry then decides the kind before a trend does, and a counter makes a counter event only where
// neither is present.
std::optional<Event> parseLine(std::string_view line, std::string& why) {
  const auto doc = parseJson(line);
  if (!doc || !doc->is_object()) {
    why = "the line " + excerpt(line) + " is no JSON object";
    return std::nullopt;
  }
  Event e;
  if (const auto t = doc->find("t"); t != doc->end()) {
    const auto at = t->is_string() ? parseIsoTime(t->get<std::string>()) : std::nullopt;
    if (!at) {
      why = "the time " + excerpt(t->dump()) + " is no ISO 8601 time with its offset";
      return std::nullopt;
    }
    e.at = at;
  }
  if (const auto c = doc->find("counter"); c != doc->end()) {
    if (!c->is_number() || c->get<double>() < 0 || c->get<double>() > kMaxExactCounter ||
        c->get<double>() != std::floor(c->get<double>())) {
      why = "the counter " + excerpt(c->dump()) + " is no whole number from 0 to 2^53";
      return std::nullopt;
    }
    // Whole numbers are read as integers directly; a form such as 12.0 or 1e3 is stored as
    // floating point and converted.
    e.counter = c->is_number_float() ? static_cast<std::int64_t>(c->get<double>()) : c->get<std::int64_t>();
  }
  const auto reason = doc->find("reason");
  if (reason != doc->end() && reason->is_string()) e.reason = reason->get<std::string>().substr(0, 200);
  if (const auto conn = doc->find("connection"); conn != doc->end()) {
    if (*conn == "lost") {
      e.kind = Event::Kind::lost;
    } else if (*conn == "restored") {
      e.kind = Event::Kind::restored;
    } else {
      why = "the connection " + excerpt(conn->dump()) + " is neither \"lost\" nor \"restored\"";
      return std::nullopt;
    }
    return e;
  }
  const auto trend = doc->find("trend");
  if (trend == doc->end()) {
    if (!e.counter) {
      why = "the line " + excerpt(line) + " holds no trend, counter or connection";
      return std::nullopt;
    }
    e.kind = Event::Kind::counter;
    return e;
  }
  // Only a JSON integer will do: 3.0 is refused, though it equals 3.
  if (!trend->is_number_integer() || trend->get<std::int64_t>() < 1 || trend->get<std::int64_t>() > 5) {
    why = "the trend " + excerpt(trend->dump()) + " is no number from 1 to 5";
    return std::nullopt;
  }
  e.kind = Event::Kind::sample;
  e.trend = trend->get<int>();
  e.quality = Quality::good;
  if (const auto q = doc->find("quality"); q != doc->end()) {
    const auto parsed = qualityOf(*q);
    if (!parsed) {
      why = "the quality " + excerpt(q->dump()) + " is none of \"good\", \"uncertain\", \"bad\"";
      return std::nullopt;
    }
    e.quality = *parsed;
  }
  const auto v = doc->find("value");
  // Only a good sample takes its value over; a number beside a bad or uncertain flag is dropped,
  // and the sample keeps a reason instead.
  if (e.quality == Quality::good) {
    if (v == doc->end() || !v->is_number() || v->is_boolean() || !std::isfinite(v->get<double>())) {
      // A good sample without a usable value is still the machine's word about the trend.
      e.quality = Quality::bad;
      if (e.reason.empty())
        e.reason = "the value " + excerpt(v == doc->end() ? "none" : v->dump()) + " is no number";
    } else {
      e.value = v->get<double>();
    }
  } else if (e.reason.empty()) {
    e.reason = e.quality == Quality::bad ? "marked bad" : "marked uncertain";
  }
  return e;
}

}  // namespace trendrecorder::collector
