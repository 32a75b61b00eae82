/*
 * Reads a collector's TOML configuration into a Config and refuses it with a ConfigError at the
 * first thing that does not fit. loadConfig reads the file and hands its text to parseConfig,
 * which takes the top-level keys, then the source, then the counter and the trends. The source has
 * to come before those two, because its kind decides which channel keys they may hold. Tables are
 * read through a Section, which checks types and ranges and puts file, line and key into the
 * message. A new key needs both an entry in the allowed keys and the code that reads it.
 */
#include "config.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace trendrecorder::collector {
namespace {

// One table of the file, with the keys it allows; every read names the key's line on failure.
class Section {
 public:
  // Only the prefix is copied; the table and the file name are held by reference and must outlive
  // the Section. A prefix "source." makes the key url appear as source.url in messages.
  Section(const toml::table& table, std::string prefix, const std::string& file)
      : table_(table), prefix_(std::move(prefix)), file_(file) {}

  [[noreturn]] void fail(const toml::source_region& where, const std::string& key,
                         const std::string& why) const {
    std::ostringstream s;
    s << file_ << ":" << where.begin.line << ": " << prefix_ << key << ": " << why;
    throw ConfigError(s.str());
  }
  // Points at the key's own line, or at the table's when the key is absent, as happens when a
  // missing partner key is blamed.
  [[noreturn]] void fail(const std::string& key, const std::string& why) const {
    const toml::node* n = table_.get(key);
    fail(n != nullptr ? n->source() : table_.source(), key, why);
  }

  // Refuses keys outside the list, so that a misspelt optional key is an error instead of silently
  // leaving its default in force.
  void allow(std::initializer_list<const char*> keys) const {
    std::set<std::string> known(keys.begin(), keys.end());
    for (auto&& [key, value] : table_)
      if (!known.contains(std::string(key.str()))) fail(key.source(), std::string(key.str()), "unknown key");
  }

  bool has(const std::string& key) const { return table_.get(key) != nullptr; }

  // Returns only when the key is there, so the readers below can call it for its exception alone
  // and then look the key up unchecked. The line reported is the table's, since a missing key has
  // none.
  const toml::node& need(const std::string& key) const {
    const toml::node* n = table_.get(key);
    if (n == nullptr) {
      std::ostringstream s;
      s << file_ << ":" << table_.source().begin.line << ": " << prefix_ << key << ": missing";
      throw ConfigError(s.str());
    }
    return *n;
  }

  // Without a fallback the key is mandatory. An empty text written in the file passes here, so
  // callers that cannot use one check for it themselves.
  std::string text(const std::string& key, std::optional<std::string> fallback = std::nullopt) const {
    if (!has(key)) {
      if (fallback) return *fallback;
      need(key);
    }
    const auto v = table_.get(key)->value<std::string>();
    if (!v || !table_.get(key)->is_string()) fail(key, "wants a text");
    // TOML can escape a NUL into a text, and code that takes the text as a C string would stop
    // reading there.
    if (v->find('\0') != std::string::npos) fail(key, "holds a NUL character");
    return *v;
  }

  // Whole and fractional numbers are both accepted. The fallback is returned without the range
  // check, so callers must pass one that fits.
  double number(const std::string& key, std::optional<double> fallback, double low, double high) const {
    if (!has(key)) {
      if (fallback) return *fallback;
      need(key);
    }
    const toml::node* n = table_.get(key);
    if (!n->is_number()) fail(key, "wants a number");
    const double v = *n->value<double>();
    // TOML knows nan and inf. A NaN compares false with both bounds and would pass the range
    // check, so isfinite has to stand beside it.
    if (!std::isfinite(v) || v < low || v > high)
      fail(key, "wants a number from " + shown(low) + " to " + shown(high));
    return v;
  }

  // Stricter than number(): 5.0 is a float in TOML and is refused here.
  std::int64_t integer(const std::string& key, std::optional<std::int64_t> fallback, std::int64_t low,
                       std::int64_t high) const {
    if (!has(key)) {
      if (fallback) return *fallback;
      need(key);
    }
    const toml::node* n = table_.get(key);
    if (!n->is_integer()) fail(key, "wants a whole number");
    const std::int64_t v = *n->value<std::int64_t>();
    if (v < low || v > high)
      fail(key, "wants a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return v;
  }

  bool boolean(const std::string& key, bool fallback) const {
    if (!has(key)) return fallback;
    const toml::node* n = table_.get(key);
    if (!n->is_boolean()) fail(key, "wants true or false");
    return *n->value<bool>();
  }

  // A missing key fails, so callers guard optional lists with has(). An empty list is returned as
  // it is; whether that will do is the caller's decision.
  std::vector<std::string> texts(const std::string& key) const {
    const toml::array* a = need(key).as_array();
    if (a == nullptr) fail(key, "wants a list of texts");
    std::vector<std::string> out;
    for (const toml::node& item : *a) {
      if (!item.is_string()) fail(item.source(), key, "wants a list of texts");
      out.push_back(*item.value<std::string>());
    }
    return out;
  }

  // The fallback goes through the same comparison as a written value, so it must itself be one of
  // the options.
  std::string choice(const std::string& key, std::initializer_list<const char*> options,
                     std::optional<std::string> fallback = std::nullopt) const {
    const std::string v = text(key, fallback);
    std::string list;
    for (const char* o : options) {
      if (v == o) return v;
      list += (list.empty() ? "\"" : ", \"") + std::string(o) + "\"";
    }
    fail(key, "wants one of " + list + ", not \"" + v + "\"");
  }

  const toml::table& table() const { return table_; }
  const std::string& file() const { return file_; }

 private:
  // std::to_string would write 1e300 out in some three hundred digits; the stream's default form
  // gives 1e+300.
  static std::string shown(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  }
  const toml::table& table_;
  std::string prefix_;
  const std::string& file_;
};

struct Address {
  std::string host;
  int port = 0;
};

// scheme://HOST[:PORT][/path], HOST a name, an IPv4 address or an [IPv6] address; no user part,
// so that no password can stand in a URL that a log might show.
std::optional<Address> parseUrl(const std::string& url, const std::string& scheme, int defaultPort,
                                bool allowPath, std::string& why) {
  const std::string prefix = scheme + "://";
  if (url.rfind(prefix, 0) != 0) {
    why = "wants an address \"" + prefix + "HOST:PORT\"";
    return std::nullopt;
  }
  std::string rest = url.substr(prefix.size());
  // The path is cut off first, so that the steps below see only host and port. A lone closing
  // slash is accepted even where paths are not: "plc/" passes, "plc/a" does not.
  if (const auto slash = rest.find('/'); slash != std::string::npos) {
    if (!allowPath && slash + 1 != rest.size()) {
      why = "wants no path after the port";
      return std::nullopt;
    }
    rest = rest.substr(0, slash);
  }
  if (rest.find('@') != std::string::npos) {
    why = "wants no user or password in the address (use the keys of the source)";
    return std::nullopt;
  }
  Address a;
  std::string portText;
  // The brackets keep the address's own colons apart from the port's: "[::1]:4840" splits into
  // host "::1" and port text "4840".
  if (!rest.empty() && rest[0] == '[') {
    const auto close = rest.find(']');
    if (close == std::string::npos) {
      why = "has an unclosed [ in the host";
      return std::nullopt;
    }
    a.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') {
        why = "wants \":PORT\" after the host";
        return std::nullopt;
      }
      portText = rest.substr(close + 2);
    }
    if (a.host.empty() || a.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
      why = "has no usable IPv6 address";
      return std::nullopt;
    }
  } else {
    // The first colon ends the host. A second one lands in the port text: "plc:502:1" leaves
    // "502:1", which the digit check below refuses.
    const auto colon = rest.find(':');
    a.host = rest.substr(0, colon);
    if (colon != std::string::npos) portText = rest.substr(colon + 1);
    if (a.host.empty() ||
        a.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
            std::string::npos) {
      why = "has no usable host name";
      return std::nullopt;
    }
  }
  if (portText.empty()) {
    if (defaultPort == 0 || url.find(':', prefix.size()) != std::string::npos) {
      why = "wants a port";
      return std::nullopt;
    }
    a.port = defaultPort;
  } else {
    // Length and digits are checked first, so std::stoi gets at most five digits and cannot throw;
    // the range check then refuses 0 and 70000.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) < 1 || std::stoi(portText) > 65535) {
      why = "wants a port from 1 to 65535";
      return std::nullopt;
    }
    a.port = std::stoi(portText);
  }
  return a;
}

// Minutes since midnight, or -1 for anything but a strict hh:mm: "06:30" gives 6 * 60 + 30 = 390,
// while "6:30" and "24:00" give -1. Checking the length first keeps the fixed indexes in range.
int minuteOfDay(const std::string& s) {
  if (s.size() != 5 || s[2] != ':') return -1;
  for (int i : {0, 1, 3, 4})
    if (s[i] < '0' || s[i] > '9') return -1;
  const int h = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[3] - '0') * 10 + (s[4] - '0');
  return h < 24 && m < 60 ? h * 60 + m : -1;
}

// The name becomes a path below the zone directory, so a leading slash, which would replace that
// directory, and "..", which would climb out of it, are refused. Only a regular file counts: a
// folder such as "Europe" is no zone. With the error_code, a failed lookup answers false instead
// of throwing.
bool usableZone(const std::string& zone) {
  if (zone.empty() || zone.size() > 100 || zone[0] == '/' || zone.find("..") != std::string::npos ||
      zone.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/_+-") !=
          std::string::npos)
    return false;
  const char* dir = std::getenv("TZDIR");
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(dir ? dir : "/usr/share/zoneinfo") / zone,
                                          ec);
}

// float32 is what remains after the comparisons, so a type added to the list needs its own line
// here or it is read as float32.
RegisterType registerType(const Section& s, const std::string& fallback) {
  const std::string t = s.choice("type", {"uint16", "int16", "uint32", "int32", "float32"}, fallback);
  if (t == "uint16") return RegisterType::uint16;
  if (t == "int16") return RegisterType::int16;
  if (t == "uint32") return RegisterType::uint32;
  if (t == "int32") return RegisterType::int32;
  return RegisterType::float32;
}

std::string nodeId(const Section& s) {
  const std::string node = s.text("node");
  // ns=N;s=NAME, ns=N;i=NUMBER, ns=N;g=GUID, ns=N;b=BASE64, and the same without "ns=N;".
  std::string rest = node;
  // Takes the optional namespace off, so "ns=2;s=Speed" goes on as "s=Speed". At most five digits
  // keep std::stoi from throwing before the limit of 65535 is checked.
  if (rest.rfind("ns=", 0) == 0) {
    const auto semi = rest.find(';');
    const std::string ns = rest.substr(3, semi == std::string::npos ? std::string::npos : semi - 3);
    if (semi == std::string::npos || ns.empty() || ns.size() > 5 ||
        ns.find_first_not_of("0123456789") != std::string::npos || std::stoi(ns) > 65535)
      s.fail("node", "wants \"ns=N;s=NAME\" (or i=, g=, b=), not \"" + node + "\"");
    rest = rest.substr(semi + 1);
  }
  // At least one character must follow the "=", so the cases below need not handle an empty id.
  bool ok = rest.size() > 2 && rest[1] == '=';
  if (ok) {
    const std::string id = rest.substr(2);
    switch (rest[0]) {
      case 's':
        break;
      case 'i':
        // Ten digits at most fit std::stoull; the comparison then holds the number to 32 bits:
        // 4294967295 passes, 4294967296 does not.
        ok = id.size() <= 10 && id.find_first_not_of("0123456789") == std::string::npos &&
             std::stoull(id) <= 4294967295ULL;
        break;
      case 'g':
        ok = id.size() == 36 && id.find_first_not_of("0123456789abcdefABCDEF-") == std::string::npos;
        break;
      case 'b':
        ok = id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
             std::string::npos;
        break;
      default:
        ok = false;
    }
  }
  if (!ok) s.fail("node", "wants \"ns=N;s=NAME\" (or i=, g=, b=), not \"" + node + "\"");
  return node;
}

// The keys of one channel that the source kind reads, in [counter] or in a [[trend]].
Channel readChannel(const Section& s, SourceKind kind, bool isCounter) {
  Channel c;
  switch (kind) {
    case SourceKind::mqtt:
      c.topic = s.text("topic");
      if (c.topic.empty() || c.topic.find_first_of("+#") != std::string::npos)
        s.fail("topic", "wants one topic without wildcards");
      c.jsonPointer = s.text("json_pointer", "");
      if (!c.jsonPointer.empty() && c.jsonPointer[0] != '/')
        s.fail("json_pointer", "wants a pointer such as \"/value\"");
      if (!isCounter) {
        c.qualityPointer = s.text("quality_pointer", "");
        if (!c.qualityPointer.empty() && (c.qualityPointer[0] != '/' || c.jsonPointer.empty()))
          s.fail("quality_pointer", "wants a pointer such as \"/quality\" beside json_pointer");
      }
      break;
    case SourceKind::modbus:
      c.address = static_cast<int>(s.integer("register", std::nullopt, 0, 65535));
      // The defaults differ: without a type, a counter is read as uint32 and a trend as uint16.
      c.type = registerType(s, isCounter ? "uint32" : "uint16");
      if (isCounter && (c.type == RegisterType::float32 || c.type == RegisterType::int16))
        s.fail("type", "wants \"uint32\", \"int32\" or \"uint16\" for a counter");
      // A 32-bit value occupies the given register and the next. With uint32, 65534 + 1 = 65535
      // still fits and 65535 + 1 does not; a 16-bit type may use 65535.
      if (c.address + (c.type == RegisterType::uint16 || c.type == RegisterType::int16 ? 0 : 1) > 65535)
        s.fail("register", "leaves no room for the second register of a 32-bit value");
      c.table = s.choice("table", {"holding", "input"}, "holding") == "input" ? RegisterTable::input
                                                                              : RegisterTable::holding;
      break;
    case SourceKind::opcua:
      c.node = nodeId(s);
      if (s.has("sampling_ms")) c.samplingMs = s.number("sampling_ms", std::nullopt, 0, 3600000);
      break;
    case SourceKind::lines:
      break;
  }
  // Has to agree with channelKeys, which offers scale and offset to mqtt and modbus trends only.
  // Elsewhere the two fields keep what Channel starts with.
  if (!isCounter && kind != SourceKind::lines && kind != SourceKind::opcua) {
    c.scale = s.number("scale", 1, -1e300, 1e300);
    c.offset = s.number("offset", 0, -1e300, 1e300);
  }
  return c;
}

// Must list what readChannel reads for the same kind and role: a key missing here is refused as
// unknown before readChannel runs, and one listed here but not read there would be accepted
// without effect.
std::vector<const char*> channelKeys(SourceKind kind, bool isCounter) {
  switch (kind) {
    case SourceKind::mqtt:
      if (isCounter) return {"topic", "json_pointer"};
      return {"topic", "json_pointer", "quality_pointer", "scale", "offset"};
    case SourceKind::modbus:
      if (isCounter) return {"register", "type", "table"};
      return {"register", "type", "table", "scale", "offset"};
    case SourceKind::opcua:
      return {"node", "sampling_ms"};
    case SourceKind::lines:
      return {};
  }
  return {};
}

// Does the work of Section::allow for a list put together at run time: the table's own keys plus
// those of the source kind.
void allowWith(const Section& s, std::vector<const char*> base, const std::vector<const char*>& more) {
  base.insert(base.end(), more.begin(), more.end());
  std::set<std::string> known(base.begin(), base.end());
  for (auto&& [key, value] : s.table())
    if (!known.contains(std::string(key.str()))) s.fail(key.source(), std::string(key.str()), "unknown key");
}

// The reference points into the parsed document, so it is valid only as long as root in
// parseConfig.
const toml::table& subTable(const Section& top, const std::string& key) {
  const toml::table* t = top.need(key).as_table();
  if (t == nullptr) top.fail(key, "wants a table [" + key + "]");
  return *t;
}

void readSource(const Section& s, SourceConfig& src) {
  // Read before the other keys because each kind allows its own set: poll_ms beside "mqtt" is
  // refused as unknown.
  const std::string kind = s.choice("kind", {"mqtt", "modbus", "lines", "opcua"});
  std::string why;
  if (kind == "mqtt") {
    src.kind = SourceKind::mqtt;
    s.allow({"kind", "url", "client_id", "username", "password", "qos", "max_payload", "ca_file", "cert_file",
             "key_file"});
    src.url = s.text("url");
    // The scheme alone switches TLS on, and with it the default port from 1883 to 8883.
    src.tls = src.url.rfind("mqtts://", 0) == 0;
    const auto a = parseUrl(src.url, src.tls ? "mqtts" : "mqtt", src.tls ? 8883 : 1883, false, why);
    if (!a) s.fail("url", src.tls ? why : why + " (or \"mqtts://HOST:PORT\")");
    src.caFile = s.text("ca_file", "");
    src.certFile = s.text("cert_file", "");
    src.keyFile = s.text("key_file", "");
    if (!src.tls)
      for (const char* key : {"ca_file", "cert_file", "key_file"})
        if (s.has(key)) s.fail(key, "wants an address \"mqtts://HOST:PORT\"");
    // Both or neither. The message names the empty one of the two, which is the one to fill in.
    if (src.certFile.empty() != src.keyFile.empty())
      s.fail(src.certFile.empty() ? "cert_file" : "key_file", "wants cert_file and key_file together");
    src.host = a->host;
    src.port = a->port;
    src.clientId = s.text("client_id", "");
    if (src.clientId.size() > 23 * 8) s.fail("client_id", "is too long");
    src.username = s.text("username", "");
    src.password = s.text("password", "");
    if (!src.password.empty() && src.username.empty()) s.fail("password", "wants a username beside it");
    src.qos = static_cast<int>(s.integer("qos", 1, 0, 2));
    src.maxPayload = static_cast<std::size_t>(s.integer("max_payload", 65536, 16, 16 * 1024 * 1024));
  } else if (kind == "modbus") {
    src.kind = SourceKind::modbus;
    s.allow({"kind", "url", "unit", "poll_ms", "word_order"});
    src.url = s.text("url");
    const auto a = parseUrl(src.url, "modbus-tcp", 502, false, why);
    if (!a) s.fail("url", why);
    src.host = a->host;
    src.port = a->port;
    src.unit = static_cast<int>(s.integer("unit", 1, 0, 255));
    src.pollMs = static_cast<int>(s.integer("poll_ms", 1000, 10, 3600000));
    src.lowWordFirst = s.choice("word_order", {"high_first", "low_first"}, "high_first") == "low_first";
  } else if (kind == "lines") {
    src.kind = SourceKind::lines;
    s.allow({"kind", "command"});
    // Leaving the key out keeps the command empty, and an empty command stands for standard input.
    // A written but empty list is refused, so it cannot turn into standard input unnoticed.
    if (s.has("command")) {
      src.command = s.texts("command");
      if (src.command.empty() || src.command[0].empty())
        s.fail("command", "wants the program and its arguments");
    }
  } else {
    src.kind = SourceKind::opcua;
    s.allow({"kind", "url", "security_mode", "security_policy", "user", "password", "certificate",
             "private_key", "pki_dir", "timestamps", "cycle_event", "bridge"});
    src.url = s.text("url");
    // The one scheme here that may carry a path; src.url keeps it, while the parsed address holds
    // only host and port. The 0 makes the port mandatory.
    const auto a = parseUrl(src.url, "opc.tcp", 0, true, why);
    if (!a) s.fail("url", why);
    src.host = a->host;
    src.port = a->port;
    OpcUaConfig& o = src.opcua;
    o.securityMode = s.choice("security_mode", {"SignAndEncrypt", "Sign", "None"}, "SignAndEncrypt");
    if (s.has("security_policy")) {
      const std::string asked = s.text("security_policy");
      // Withdrawn by OPC UA for their SHA-1; the bridge refuses them, so the file does too.
      if (asked == "Basic256" || asked == "Basic128Rsa15")
        s.fail("security_policy", "\"" + asked + "\" rests on SHA-1 and is refused; use \"Basic256Sha256\"");
    }
    // The fallback follows the mode, so security_mode = "None" is enough on its own. The
    // comparison below then refuses a pair in which only one is "None".
    o.securityPolicy = s.choice("security_policy",
                                {"Basic256Sha256", "Aes128_Sha256_RsaOaep", "Aes256_Sha256_RsaPss", "None"},
                                o.securityMode == "None" ? "None" : "Basic256Sha256");
    if ((o.securityMode == "None") != (o.securityPolicy == "None"))
      s.fail("security_policy", "wants \"None\" exactly when security_mode is \"None\"");
    o.user = s.text("user", "");
    o.password = s.text("password", "");
    if (!o.password.empty() && o.user.empty()) s.fail("password", "wants a user beside it");
    o.certificate = s.text("certificate", "");
    o.privateKey = s.text("private_key", "");
    if (o.certificate.empty() != o.privateKey.empty())
      s.fail(o.certificate.empty() ? "private_key" : "certificate",
             "wants certificate and private_key together");
    if (!o.user.empty() && !o.certificate.empty())
      s.fail("certificate", "wants either a user or a certificate, not both");
    // Empty means "not given": makeSource then derives a folder from the store's path, or fails
    // for a server store. That is why an empty text written in the file is refused.
    o.pkiDir = s.text("pki_dir", "");
    if (s.has("pki_dir") && o.pkiDir.empty()) s.fail("pki_dir", "wants a folder");
    o.timestamps = s.choice("timestamps", {"server", "collector"}, "server");
    o.cycleEvent = s.boolean("cycle_event", false);
    if (s.has("bridge")) {
      o.bridge = s.texts("bridge");
      if (o.bridge.empty() || o.bridge[0].empty()) s.fail("bridge", "wants the program and its arguments");
    }
  }
}

}  // namespace

Config parseConfig(const std::string& text, const std::string& name) {
  Config cfg;
  // Set before the first Section is built, because Sections refer to cfg.file itself.
  cfg.file = name;
  toml::table root;
  // A syntax error becomes a ConfigError in the same file and line form as the other refusals, so
  // callers see one exception type for both.
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    std::ostringstream s;
    s << name << ":" << e.source().begin.line << ": " << e.description();
    throw ConfigError(s.str());
  }
  const Section top(root, "", cfg.file);
  top.allow({"network", "shifts", "shift_names", "time_zone", "max_interval_s", "stale_s", "source",
             "counter", "trend"});
  cfg.network = top.text("network");
  if (cfg.network.empty() || cfg.network.size() > 64 ||
      cfg.network.find_first_of(" \t\r\n!_") != std::string::npos)
    top.fail("network", "wants a name without blanks, \"_\" or \"!\" (it stands in item names)");

  const std::vector<std::string> starts = top.texts("shifts");
  if (starts.empty()) top.fail("shifts", "wants at least one start time");
  if (starts.size() > 48) top.fail("shifts", "wants at most 48 shifts a day");
  std::vector<std::string> names;
  if (top.has("shift_names")) {
    names = top.texts("shift_names");
    if (names.size() != starts.size()) top.fail("shift_names", "wants one name for each of the shifts");
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const int m = minuteOfDay(starts[i]);
    if (m < 0) top.fail("shifts", "wants times \"hh:mm\", not \"" + starts[i] + "\"");
    // Strictly ascending minutes also rule out duplicates. A night shift goes last: "06:00",
    // "14:00", "22:00" gives 360, 840, 1320, while "22:00" in front makes the following 360 fail.
    if (!cfg.shifts.empty() && m <= cfg.shifts.back().minuteOfDay)
      top.fail("shifts", "wants the start times in ascending order through the day, each once");
    cfg.shifts.push_back({m, names.empty() ? std::string() : names[i]});
  }
  cfg.timeZone = top.text("time_zone", "");
  if (top.has("time_zone") && !usableZone(cfg.timeZone))
    top.fail("time_zone", "names no zone of the system's time-zone database: \"" + cfg.timeZone + "\"");
  // These two serve as fallbacks for the trends: with max_interval_s = 30 here, a trend without
  // the key gets 30 and one that says 5 keeps 5.
  const double maxInterval = top.number("max_interval_s", 60, 1, 86400);
  const double stale = top.number("stale_s", 0, 0, 86400);

  readSource(Section(subTable(top, "source"), "source.", cfg.file), cfg.source);
  const SourceKind kind = cfg.source.kind;

  if (top.has("counter")) {
    const Section c(subTable(top, "counter"), "counter.", cfg.file);
    // For a lines source the list is empty, so its optional [counter] may stand but must hold no
    // keys.
    allowWith(c, {}, channelKeys(kind, true));
    cfg.counter = readChannel(c, kind, true);
    cfg.hasCounter = true;
  } else if (kind != SourceKind::lines) {
    // Called only for its exception: kinds other than lines cannot do without a [counter].
    top.need("counter");
  }

  const toml::array* trends = top.need("trend").as_array();
  // Also ensures that each entry is a table, on which the unchecked as_table() in the loop relies.
  if (trends == nullptr || !trends->is_array_of_tables()) top.fail("trend", "wants tables [[trend]]");
  if (trends->empty()) top.fail("trend", "wants at least one [[trend]]");
  if (trends->size() > kMaxTrends) top.fail("trend", "wants at most five [[trend]] tables");
  std::set<int> numbers;
  for (std::size_t i = 0; i < trends->size(); ++i) {
    // The index in messages is the table's place in the file, counted from 1, not its number key:
    // the second [[trend]] reads "trend[2].".
    const Section t(*trends->get(i)->as_table(), "trend[" + std::to_string(i + 1) + "].", cfg.file);
    allowWith(t, {"number", "name", "unit", "min", "max", "deadband", "max_interval_s", "stale_s"},
              channelKeys(kind, false));
    TrendConfig tc;
    tc.number = static_cast<int>(t.integer("number", std::nullopt, 1, kMaxTrends));
    // insert reports false for a number already taken. Gaps and any order are fine: a file may
    // hold just 3 and 1.
    if (!numbers.insert(tc.number).second) t.fail("number", "is taken by another [[trend]]");
    tc.name = t.text("name");
    tc.unit = t.text("unit", "");
    tc.min = t.number("min", 0, -1e300, 1e300);
    tc.max = t.number("max", 100, -1e300, 1e300);
    // The defaults take part: min = 150 without a max is refused, because max falls back to 100.
    // Equal bounds are refused too.
    if (!(tc.min < tc.max)) t.fail("max", "wants a maximum above the minimum");
    tc.deadband = t.number("deadband", 0, 0, 1e300);
    tc.maxIntervalS = t.number("max_interval_s", maxInterval, 1, 86400);
    tc.staleS = t.number("stale_s", stale, 0, 86400);
    tc.channel = readChannel(t, kind, false);
    cfg.trends.push_back(std::move(tc));
  }
  // Numbers are unique, so the result is the same whatever the order of the tables in the file.
  std::sort(cfg.trends.begin(), cfg.trends.end(),
            [](const TrendConfig& a, const TrendConfig& b) { return a.number < b.number; });
  return cfg;
}

// The path doubles as the name in messages. The size is checked before parsing, and exactly
// 1048576 bytes still pass.
Config loadConfig(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > 1024 * 1024) throw ConfigError(path + ": larger than 1 MiB, no configuration");
  return parseConfig(text.str(), path);
}

// Supplies the source's part of the collector's opening log line. Of a command only the program is
// named; its arguments stay out.
std::string describeSource(const SourceConfig& source) {
  switch (source.kind) {
    case SourceKind::mqtt:
    case SourceKind::modbus:
    case SourceKind::opcua:
      return source.url;  // parseUrl refuses a user part, so the address holds no secret
    case SourceKind::lines:
      return source.command.empty() ? "standard input" : "program " + source.command[0];
  }
  return {};
}

}  // namespace trendrecorder::collector
