#pragma once
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class QTemporaryDir;

namespace vorel {

class StoreWriter;
class TrendWidget;

// A program's own samples for a TrendWidget, without a recorder: a shift store of its own (in a
// temporary folder unless a file is named), written through the store writer interface the
// recorder uses, in the layout the control reads. It holds one network; the newest shift is the
// running one (SchichtNummer 1). Failures raise vorel::RuntimeError with the reason.
class OwnDataStore {
 public:
  struct TrendInfo {
    QString name;
    QString unit;
    double min = 0;  // the value range the widget shows
    double max = 100;
  };

  explicit OwnDataStore(const std::array<TrendInfo, 5>& trends,
                        const QString& network = QStringLiteral("OWN"), const QString& file = {});
  ~OwnDataStore();
  OwnDataStore(const OwnDataStore&) = delete;
  OwnDataStore& operator=(const OwnDataStore&) = delete;

  QString store() const { return file_; }
  QString network() const { return network_; }

  // Begins a new running shift at `start`; the one before becomes shift 2. A widget that follows
  // the store's shift changes reloads once this is committed.
  void beginShift(const QDateTime& start);
  // One sample of every trend taken at `at` (seconds are kept; not before the previous sample); a
  // NaN leaves that trend out. Each trend's cycle counter advances by one per sample. The first
  // sample begins a shift at its own time when none was begun.
  void add(const QDateTime& at, const std::array<double, 5>& values);
  // Writes what was added and makes the last sample the running shift's end: the widget's next
  // reload (or its live following) shows it.
  void commit();

  // Sets `widget` up to show the running shift over clock time from this store: the store, the
  // network, mode 1, shift 1, the reference trend 1, the value ranges, names and units.
  void showIn(TrendWidget& widget) const;

 private:
  void put(char blatt, std::int32_t row, std::int32_t column, const QString& text);
  void begin();
  void finishShift();

  std::array<TrendInfo, 5> trends_;
  QString network_;
  QString file_;
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<StoreWriter> writer_;
  bool inTransaction_ = false;
  std::int64_t workbook_ = -1;  // the running shift's; -1 before the first
  std::int64_t serial_ = 0;
  std::int32_t lastRow_ = 12;
  QDateTime first_;
  QDateTime last_;
  std::array<std::int64_t, 5> counters_{};
};

}  // namespace vorel
