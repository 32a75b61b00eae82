#include "qt/own_data_store.h"

#include <QTemporaryDir>
#include <cmath>

#include "pgstore/store_choice.h"
#include "platform/error.h"
#include "qt/trend_widget.h"

namespace vorel {

namespace {
constexpr std::int32_t kFirstDataRow = 13;
constexpr std::int64_t kStartCounter = 0;

QString dateText(const QDateTime& t) {
  return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}
QString timeText(const QDateTime& t) {
  return t.toLocalTime().toString(QStringLiteral("hh:mm:ss"));
}
QString stampText(const QDateTime& t) {
  return dateText(t) + QLatin1Char(' ') + timeText(t);
}
}  // namespace

OwnDataStore::OwnDataStore(const std::array<TrendInfo, 5>& trends, const QString& network,
                           const QString& file)
    : trends_(trends), network_(network), file_(file) {
  if (file_.isEmpty()) {
    folder_ = std::make_unique<QTemporaryDir>();
    if (!folder_->isValid())
      throw RuntimeError(kStoreCallFailed,
                         "own data: no temporary folder: " + folder_->errorString().toStdString(),
                         kErrorSource);
    file_ = folder_->filePath(QStringLiteral("samples.sqlite"));
  }
  writer_ = openStoreWriter(file_.toStdString());
}

OwnDataStore::~OwnDataStore() {
  if (!inTransaction_) return;
  try {
    writer_->rollback();
  } catch (const RuntimeError&) {  // nothing more to lose: the samples were never committed
  }
}

void OwnDataStore::put(char blatt, std::int32_t row, std::int32_t column, const QString& text) {
  writer_->setStored(workbook_, blatt, row, column, StoredValue(text.toStdString()));
}

void OwnDataStore::begin() {
  if (inTransaction_) return;
  writer_->beginTransaction();
  inTransaction_ = true;
}

void OwnDataStore::beginShift(const QDateTime& start) {
  begin();
  if (workbook_ >= 0) finishShift();
  const std::string netz = network_.toStdString();
  workbook_ = writer_->findWorkbook(netz, 1) ? writer_->shiftChange(netz) : writer_->workbook(netz, 1);
  ++serial_;
  lastRow_ = kFirstDataRow - 1;
  first_ = start;
  last_ = QDateTime();
  counters_.fill(kStartCounter);
  // The t-sheet's header: B6 to C8 identify the shift (a panel watches them), B9 is the last row.
  put('t', 2, 1, QStringLiteral("Netzwerk"));
  put('t', 2, 2, network_);
  put('t', 6, 1, QStringLiteral("Kennung"));
  writer_->setStored(workbook_, 't', 6, 2, StoredValue(std::int64_t{serial_}));
  put('t', 6, 3, QStringLiteral("Schicht"));
  put('t', 7, 1, QStringLiteral("Datum"));
  put('t', 7, 2, dateText(start));
  put('t', 7, 3, QStringLiteral("DD.MM.YYYY"));
  put('t', 8, 1, QStringLiteral("Zeit"));
  put('t', 8, 2, timeText(start));
  put('t', 8, 3, timeText(start));  // the end is unknown while it runs: readers take d!b19 then
  put('t', 9, 1, QStringLiteral("Letzte Zeile"));
  writer_->setStored(workbook_, 't', 9, 2, StoredValue(std::int64_t{lastRow_}));
  put('t', 10, 1, QStringLiteral("Trends"));
  writer_->setStored(workbook_, 't', 10, 2, StoredValue(std::int64_t{5}));
  // The d-sheet: per trend (columns h to l) name, number, counter at the start, unit, range and
  // counter at the end; b19 the running shift's time.
  for (int t = 0; t < 5; ++t) {
    const std::int32_t column = 8 + t;
    put('d', 5, column, trends_[t].name);
    writer_->setStored(workbook_, 'd', 6, column, StoredValue(std::int64_t{t + 1}));
    writer_->setStored(workbook_, 'd', 7, column, StoredValue(kStartCounter));
    put('d', 8, column, trends_[t].unit);
    writer_->setStored(workbook_, 'd', 9, column, StoredValue(trends_[t].min));
    writer_->setStored(workbook_, 'd', 10, column, StoredValue(trends_[t].max));
    writer_->setStored(workbook_, 'd', 15, column, StoredValue(kStartCounter));
  }
  put('d', 19, 2, timeText(start));
}

void OwnDataStore::add(const QDateTime& at, const std::array<double, 5>& values) {
  if (!at.isValid())
    throw RuntimeError(kStoreCallFailed, "own data: a sample without a valid time", kErrorSource);
  if (workbook_ < 0) beginShift(at);
  if (at < first_ || (last_.isValid() && at < last_))
    throw RuntimeError(kStoreCallFailed,
                       "own data: a sample at " + stampText(at).toStdString() + " before the one at " +
                           stampText(last_.isValid() ? last_ : first_).toStdString(),
                       kErrorSource);
  begin();
  // A stamp carries its date at the shift's first sample and where the day changes.
  const bool dated = !last_.isValid() || dateText(last_) != dateText(at);
  const QString stamp = dated ? stampText(at) : timeText(at);
  for (int t = 0; t < 5; ++t) {
    if (std::isnan(values[t])) continue;
    const std::int32_t row = ++lastRow_;
    put('t', row, 1, stamp);
    writer_->setStored(workbook_, 't', row, 2, StoredValue(++counters_[t]));
    writer_->setStored(workbook_, 't', row, 3, StoredValue(std::int64_t{t + 1}));
    writer_->setStored(workbook_, 't', row, 4, StoredValue(values[t]));
  }
  last_ = at;
}

void OwnDataStore::commit() {
  if (workbook_ < 0) return;
  begin();
  writer_->setStored(workbook_, 't', 9, 2, StoredValue(std::int64_t{lastRow_}));
  // B6 to C8 stay as they are: a change there is a shift change to every widget watching them.
  const QDateTime end = last_.isValid() ? last_ : first_;
  put('d', 19, 2, timeText(end));
  for (int t = 0; t < 5; ++t) writer_->setStored(workbook_, 'd', 15, 8 + t, StoredValue(counters_[t]));
  writer_->commit();
  inTransaction_ = false;
}

void OwnDataStore::finishShift() {
  // The end of a completed shift: its date and time in C8, so that a reader takes it as it is.
  commit();
  begin();
  put('t', 8, 3, stampText(last_.isValid() ? last_ : first_));
}

void OwnDataStore::showIn(TrendWidget& w) const {
  w.setStore(file_);
  w.setNetzwerkBezeichnung(network_);
  w.setAufnahmeArt(1);
  w.setSchichtNummer(1);
  w.setMaxSchichten(2);
  w.setVorgabeReferenzTakt(1);
  w.setScalaXAnzeigeFaktor(1);
  w.setScalaXAnzeigeFormat(QStringLiteral("0"));
  for (int n = 1; n <= 5; ++n) {
    const TrendInfo& t = trends_[n - 1];
    w.setScalaMin(n, t.min);
    w.setScalaMax(n, t.max);
    w.setTrendName(n, t.name);
    w.setTrendEinheit(n, t.unit);
  }
}

}  // namespace vorel
