#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The collector's configuration file: one machine, its source, its cycle counter, up to five
// trends and the shift calendar. The key names are fixed so that a plant's file stays valid
// across versions; docs/collector.md is their reference.
namespace trendrecorder::collector {

inline constexpr int kMaxTrends = 5;

// A refused configuration: the file, the line and the key in the message.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class SourceKind { mqtt, modbus, lines, opcua };
enum class RegisterType { uint16, int16, uint32, int32, float32 };
enum class RegisterTable { holding, input };

// Where one value comes from; which fields count depends on the source kind.
struct Channel {
  // MQTT
  std::string topic;
  std::string jsonPointer;     // empty: the payload is a plain number
  std::string qualityPointer;  // empty: every readable value is good
  // Modbus
  int address = -1;
  RegisterType type = RegisterType::uint16;
  RegisterTable table = RegisterTable::holding;
  double scale = 1;
  double offset = 0;
  // OPC UA
  std::string node;
  std::optional<double> samplingMs;
};

struct TrendConfig {
  int number = 0;
  std::string name;
  std::string unit;
  double min = 0;
  double max = 100;
  double deadband = 0;
  double maxIntervalS = 60;
  double staleS = 0;  // 0: a silent channel is never taken for a failed one
  Channel channel;
};

struct OpcUaConfig {
  std::string securityMode = "SignAndEncrypt";
  std::string securityPolicy;
  std::string user;
  std::string password;
  std::string certificate;
  std::string privateKey;
  std::string pkiDir;
  std::string timestamps = "server";
  bool cycleEvent = false;
  std::vector<std::string> bridge;  // empty: the bridge of this installation
};

struct SourceConfig {
  SourceKind kind = SourceKind::mqtt;
  std::string url;
  std::string host;
  int port = 0;
  // MQTT
  std::string clientId;
  std::string username;
  std::string password;
  int qos = 1;
  std::size_t maxPayload = 65536;
  bool tls = false;               // mqtts://
  std::string caFile;             // empty: the system's certificate authorities
  std::string certFile, keyFile;  // a client certificate, where the broker asks for one
  // Modbus
  int unit = 1;
  int pollMs = 1000;
  bool lowWordFirst = false;
  // lines: the program to start; empty reads standard input
  std::vector<std::string> command;
  OpcUaConfig opcua;
};

struct ShiftStart {
  int minuteOfDay = 0;
  std::string name;
};

struct Config {
  std::string file;
  std::string network;
  std::vector<ShiftStart> shifts;  // ascending by time of day
  std::string timeZone;            // empty: the system's zone
  SourceConfig source;
  Channel counter;
  bool hasCounter = false;
  std::vector<TrendConfig> trends;  // ascending by number
};

// Reads and checks the file; throws ConfigError naming the file, line and key.
Config loadConfig(const std::string& path);
// The same for a text, named `name` in messages.
Config parseConfig(const std::string& text, const std::string& name);

// The source's address as a log may show it: never a password.
std::string describeSource(const SourceConfig& source);

}  // namespace trendrecorder::collector
