/*
 * Plays script commands against one control. Commands go through execute, which handles
 * scheduling, snapshots, waits, notifications and store changes itself and passes the rest to
 * callControl while a control is there. Commands that run control code do so inside guarded, which
 * counts the calls in progress, turns exceptions into entries of failedCalls_ and then lets
 * destroyWhenIdle delete a terminated control. Reads, failures and snapshots collect in the
 * session until stateText writes them out beside the control's own state. createControl has to
 * come before the script, or lines that need a control are only recorded as failed.
 */
#include "session.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "pgstore/pg_store.h"
#include "pgstore/store_choice.h"
#include "platform/error.h"
#include "recording_source.h"
#include "shiftstore/item_grammar.h"
#include "shiftstore/shift_store.h"

namespace vorel::trendhost {

namespace {
// The source recorded for failures that the host itself reports; a RuntimeError brings its own.
constexpr const char* kHostSource = "trendhost";

// Clamps to the float range first, because converting a double outside it is undefined: 1e300
// becomes about 3.4e38. fmin returns the other operand for a NaN, so a NaN comes out as the
// largest float.
float toFloat(const Variant& v) {
  double d = v.toDouble();
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::fmax(-kMax, std::fmin(kMax, d)));
}

// Raises the counter for as long as the scope lives. The destructor lowers it again when an
// exception unwinds, so a failed call does not leave the count too high. A copy would lower it
// twice for one increase, hence no copying.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int& depth_;
};
}  // namespace

// Keeps a reference to the host, which therefore has to outlive the session. There is no control
// until createControl runs.
Session::Session(ScriptedHost& host, std::shared_ptr<ErrorJournal> journal,
                 std::optional<std::int64_t> datenLimit)
    : host_(host), journal_(std::move(journal)), datenLimit_(datenLimit) {}

Session::~Session() = default;

template <class F>
void Session::guarded(const Command& c, F&& f) {
  try {
    // The scope ends with the try block, so the depth is already back down when a handler runs and
    // when destroyWhenIdle tests it below.
    DepthScope depth(callDepth_);
    f();
  } catch (const RuntimeError& e) {
    recordFailure(c, e.number(), e.description(), e.source());
  } catch (const std::exception& e) {
    recordFailure(c, err::kInternal, std::string("Internal error: ") + e.what(), kHostSource);
  }
  // Only the outermost call finds a depth of 0 here. A terminate scheduled inside a wait sees
  // depth 1 and leaves the control alone; when the wait itself ends, its guarded call reaches this
  // line at 0 and destroys it.
  destroyWhenIdle();
}

void Session::createControl() {
  // A stand-alone command gives guarded something to record a failed creation against, since no
  // script line belongs to it.
  Command creation;
  creation.text = "(creating the control)";
  guarded(creation, [this] {
    // trend_ is set before the initialisation runs. If that throws, the control stays in place
    // without its design size.
    trend_ = std::make_unique<Trend>(host_);
    trend_->UserControl_Initialize();
    trend_->setSize(Trend::kDesignBreite, Trend::kDesignHoehe);
  });
}

void Session::run(const std::vector<Command>& script) {
  for (const Command& c : script) execute(c);
}

void Session::destroyControl() {
  // A second call finds no control and does nothing.
  if (!trend_) return;
  if (!terminatedLine_) terminatedLine_ = 0;
  destroyPending_ = false;
  // Moved out of trend_ first, so that code running during the termination finds no control here
  // and cannot start a second destruction.
  std::unique_ptr<Trend> doomed = std::move(trend_);
  try {
    DepthScope depth(callDepth_);
    doomed->UserControl_Terminate();
  } catch (const std::exception& e) {
    // A failing termination goes to stderr only, not into failedCalls_, and the control is deleted
    // all the same.
    std::fprintf(stderr, "trendhost: terminating the control failed: %s\n", e.what());
  }
  doomed.reset();
}

void Session::destroyWhenIdle() {
  // If one of these conditions fails, the pending flag stays set and the end of the next guarded
  // call tries again.
  if (destroyPending_ && callDepth_ == 0 && trend_ && !trend_->busy()) destroyControl();
}

void Session::recordFailure(const Command& c, std::int32_t number, const std::string& description,
                            const std::string& source) {
  std::fprintf(stderr, "trendhost: line %d: %s: error %d: %s\n", c.line, c.text.c_str(), number,
               description.c_str());
  failedCalls_.push_back(Json{{"line", c.line},
                              {"command", c.text},
                              {"number", number},
                              {"description", description},
                              {"source", source}});
}

void Session::execute(const Command& c) {
  using K = Command::Kind;
  // The kinds handled in this switch work without a control; those that fall out of it need one.
  switch (c.kind) {
    case K::At: {
      auto nested = c.nested;
      // The callback keeps its own copy of nested and not a reference to c. The nested command
      // passes through execute again, so it is counted and recorded like any other line.
      host_.at(c.round, c.line, [this, nested] { execute(*nested); });
      return;
    }
    case K::Dump: {
      // Four spaces is the depth at which stateText later places a snapshot when its own indent is
      // empty. Snapshots are left out of the text so that they do not contain one another.
      std::string text = stateText(false, "    ");
      for (auto& [name, snapshot] : snapshots_)
        if (name == c.name) {
          snapshot = std::move(text);  // the same name again: the later state wins
          return;
        }
      snapshots_.emplace_back(c.name, std::move(text));
      return;
    }
    case K::Wait:
    case K::Notify:
      // Timers and notifications run control code; a terminate inside them waits until they end.
      guarded(c, [this, &c] {
        if (c.kind == K::Wait)
          host_.wait(c.ms);
        else
          notify(c);
      });
      return;
    case K::Store:
      // The store changes as a recorder would change it; the control learns of it only as a panel does.
      guarded(c, [this, &c] { changeStore(c); });
      return;
    default:
      break;
  }
  if (trend() == nullptr) {
    // After terminate there is no control to talk to: the line is skipped and recorded, the
    // script goes on.
    std::string why = terminatedLine_
                          ? "the control was terminated at line " + std::to_string(*terminatedLine_)
                          : std::string("there is no control");
    recordFailure(c, err::kObjectNotSet, standardDescription(err::kObjectNotSet) + " (" + why + ")",
                  kHostSource);
    return;
  }
  if (c.kind == K::Terminate) {
    // Set before any destruction, so trend() is null for later commands even while the object
    // lives on until running calls end.
    terminatedLine_ = c.line;
    destroyPending_ = true;
    destroyWhenIdle();
    return;
  }
  guarded(c, [this, &c] { callControl(c); });
}

// execute has checked that a control exists, and guarded catches what the conversions and the
// control throw.
void Session::callControl(const Command& c) {
  using K = Command::Kind;
  Trend& t = *trend_;
  std::optional<std::int16_t> index;
  if (c.index) index = c.index->toInt16();
  switch (c.kind) {
    case K::Size:
      t.setSize(toFloat(c.values[0]), toFloat(c.values[1]));
      return;
    case K::Set: {
      // A number written to a Boolean property is handed over as that 16-bit Boolean, so that 1
      // stays 1 as the control's Booleans keep what was written; the dispatch would make it -1.
      const Trend::Member* m = Trend::findMember(c.name);
      const std::int32_t* n = c.values[0].get<std::int32_t>();
      // Numbers outside 16 bits, such as 40000, do not fit that Boolean and take the ordinary path
      // below.
      if (m != nullptr && m->type == Variant::Type::Boolean && n != nullptr && *n >= INT16_MIN &&
          *n <= INT16_MAX)
        t.putProperty(c.name, Variant::fromBoolean(static_cast<Boolean>(*n)), index);
      else
        t.putProperty(c.name, c.values[0], index);
      return;
    }
    case K::Get: {
      // Read before the entry is built: a read that throws leaves no entry in reads_, only a
      // recorded failure.
      Variant v = t.getProperty(c.name, index);
      Json read{{"line", c.line}, {"name", c.name}};
      if (index) read["index"] = *index;
      read["value"] = variantJson(v);
      reads_.push_back(std::move(read));
      return;
    }
    case K::Call: {
      const Trend::Member* m = Trend::findMember(c.name);
      if (m == nullptr || m->kind != Trend::MemberKind::Method) raiseError(err::kMemberNotSupported);
      Variant x1 = c.values[0], y1 = c.values[1], x2 = c.values[2];
      // The numeric arguments are converted before Rahmen is entered, so a conversion that throws
      // leaves nothing half drawn.
      std::int16_t y2 = c.values[3].toInt16();
      std::int32_t farbe1 = c.values[4].toInt32(), farbe2 = c.values[5].toInt32();
      t.Rahmen(x1, y1, x2, y2, farbe1, farbe2);
      return;
    }
    case K::Click:
      t.click(c.button);
      return;
    case K::MouseUp:
      t.mouseUp(toFloat(c.values[0]), toFloat(c.values[1]));
      return;
    default:
      return;
  }
}

void Session::notify(const Command& c) {
  Trend* t = trend();
  const Datenquelle* watch = t ? t->DCSMitlaufen.get() : nullptr;
  if (c.name != "live") {
    host_.notifySubscribed(watch);
    return;
  }
  // The cast yields a shared pointer of its own, which keeps the source alive during notify even
  // if the control lets go of it meanwhile. Without a control, a recording source or a
  // subscription, a live notification does nothing.
  auto recorder = t ? std::dynamic_pointer_cast<RecordingSource>(t->DCSMitlaufen) : nullptr;
  if (recorder && recorder->subscribed()) recorder->notify();
}

void Session::changeStore(const Command& c) {
  if (!store_) raiseError(err::kInvalidCall, "store commands need --store");
  if (c.name == "remove") {
    if (namesServerStore(*store_)) raiseError(err::kInvalidCall, "store remove needs a store file");
    // SQLite keeps its write-ahead log and shared memory beside the database, and a log left
    // behind could be taken for that of a new file of the same name. Removing a file that does not
    // exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(*store_ + suffix);
    return;
  }
  const std::unique_ptr<StoreWriter> opened = openStoreWriter(*store_);
  StoreWriter& writer = *opened;
  const std::string& text = *c.values[0].get<std::string>();
  if (c.name == "shiftchange") {
    writer.shiftChange(text);
    return;
  }
  const std::optional<ParsedItem> item = parseItem(text);
  if (!item || item->reversed()) raiseError(err::kInvalidCall, "malformed item \"" + text + "\"");
  const std::int64_t cells = item->cellCount();
  // values[0] is the item text, hence the 1 taken off: a block of 2 rows and 3 columns needs 6
  // cell values, so 7 entries in all.
  if (cells != static_cast<std::int64_t>(c.values.size()) - 1)
    raiseError(err::kInvalidCall, "item \"" + text + "\" has " + std::to_string(cells) + " cells, " +
                                      std::to_string(c.values.size() - 1) + " values given");
  // One transaction for the whole block, so its cells are committed together.
  writer.transaction([&] {
    const std::int64_t id = writer.workbook(item->network, item->number);
    // Starts behind the item text and goes row by row: for 2 rows of 3 columns, entries 1 to 3
    // fill the first row and 4 to 6 the second.
    std::size_t v = 1;
    for (std::int32_t row = item->firstRow; row <= item->lastRow; ++row)
      for (std::int32_t column = item->firstColumn; column <= item->lastColumn; ++column)
        writer.setCell(id, item->sheet, row, column, c.values[v++]);
  });
}

// Assembles the object as text, not as one tree, because appendDaten, appendReports and the stored
// snapshots deliver finished text.
std::string Session::stateText(bool withSnapshots, const std::string& indent) {
  const std::string in = indent + "  ";
  std::string out = "{";
  bool firstKey = true;
  // Writes the separator in front of each key, so the object never ends in a comma. Each call has
  // to be followed by exactly one value.
  auto key = [&](const char* name) {
    out += firstKey ? "\n" : ",\n";
    firstKey = false;
    out += in + "\"" + name + "\": ";
  };
  auto value = [&](const Json& v) { out += jsonText(v, in); };
  // Null as soon as the script has terminated the control; its sections are then written as null
  // while the session's own go on.
  Trend* t = trend();

  key("properties");
  value(t ? propertiesJson(*t) : Json(nullptr));
  key("reads");
  value(reads_);
  key("events");
  Json events = Json::array();
  for (Boolean b : host_.events()) events.push_back(Json{{"name", "NeuEinlesen"}, {"Besetzt", b}});
  value(events);
  key("reports");
  appendReports(out, *journal_, in);
  key("messages");
  value(Json(host_.messages()));
  key("requests");
  Json requests = Json::array();
  for (const Request& r : host_.requests())
    requests.push_back(Json{{"op", r.op}, {"item", r.item ? Json(*r.item) : Json(nullptr)}, {"ok", r.ok}});
  value(requests);
  key("controls");
  value(t ? controlsJson(*t) : Json(nullptr));
  key("state");
  value(t ? instanceStateJson(*t) : Json(nullptr));
  key("daten");
  if (t)
    appendDaten(out, *t, datenLimit_, in);
  else
    out += "null";
  key("module");
  value(moduleJson());
  key("failedCalls");
  value(failedCalls_);
  key("hostTime");
  value(Json{{"milliseconds", host_.now()}, {"messageRounds", host_.rounds()}});
  key("unrunScheduled");
  Json unrun = Json::array();
  for (auto [round, line] : host_.unrunScheduled()) unrun.push_back(Json{{"round", round}, {"line", line}});
  value(unrun);
  key("terminatedAtLine");
  value(terminatedLine_ ? Json(*terminatedLine_) : Json(nullptr));
  if (withSnapshots) {
    key("snapshots");
    out += "{";
    for (std::size_t i = 0; i < snapshots_.size(); ++i) {
      out += i == 0 ? "\n" : ",\n";
      // The snapshot is already JSON text and goes in as it is; only its name still needs quoting
      // and escaping.
      out += in + "  " + jsonText(Json(snapshots_[i].first), "") + ": " + snapshots_[i].second;
    }
    if (!snapshots_.empty()) out += "\n" + in;
    out += "}";
  }
  out += "\n" + indent + "}";
  return out;
}

}  // namespace vorel::trendhost
