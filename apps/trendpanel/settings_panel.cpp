/*
 * Turns a PanelView into controls and the controls back into a PanelView. setView() fills the
 * controls and view() reads them. Edits take one of two ways: mode, shift, span and the advanced
 * fields go through changed() and wait, marked as pending, for Apply, while trend rows and the
 * follow box emit their signal at once. The flag filling_ separates the operator's edits from
 * values the code writes, so whatever writes a control whose signal is handled here must set it
 * first. Shift headers, trend labels and ranges come in through their own setters and leave the
 * pending mark alone.
 */
#include "settings_panel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "panel_palette.h"
#include "shift_list.h"

namespace {

struct ModeDefaults {
  int span;  // seconds in mode 3, cycles in mode 4
  // Divides the axis values for the labels: in mode 3 the default span of 43200 seconds reads as
  // 43200 / 3600 = 12.0 hours.
  int faktor;
  const char* format;
};
// The rolling views label their axis in hours (mode 3) or cycles (mode 4) before now.
constexpr ModeDefaults kModes[4] = {{28800, 1, "0"}, {28800, 1, "0"}, {43200, 3600, "0.0"}, {20000, 1, "0"}};

// Modes count from 1 and the table from 0; a mode outside 1 to 4 gets the nearest entry instead of
// reading past the table.
const ModeDefaults& defaultsOf(int mode) {
  return kModes[std::clamp(mode, 1, 4) - 1];
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The groups scroll where the screen is short; Apply stays in sight below them.
  auto* content = content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->addWidget(buildShow());
  column->addWidget(buildTrends());
  advancedToggle_ = new QToolButton(content);
  advancedToggle_->setObjectName(QStringLiteral("AdvancedToggle"));
  advancedToggle_->setText(tr("Advanced settings"));
  advancedToggle_->setCheckable(true);
  advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  advancedToggle_->setArrowType(Qt::RightArrow);
  advancedToggle_->setAutoRaise(true);
  column->addWidget(advancedToggle_);
  advanced_ = buildAdvanced();
  advanced_->setParent(content);
  // Hidden to match the unchecked toggle; from here on the toggled signal switches the group and
  // the arrow together.
  advanced_->hide();
  column->addWidget(advanced_);
  column->addStretch(1);
  connect(advancedToggle_, &QToolButton::toggled, this, [this](bool on) {
    advanced_->setVisible(on);
    advancedToggle_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
  });
  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setObjectName(QStringLiteral("SettingsScroll"));
  scroll->setWidget(content);
  scroll->setWidgetResizable(true);
  // With no horizontal bar, content that is too wide would be cut off, so fitWidth() has to keep
  // the area wide enough.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll, 1);

  pendingNote_ = new QLabel(tr("Changes not applied yet"), this);
  pendingNote_->setObjectName(QStringLiteral("PendingNote"));
  pendingNote_->setStyleSheet(QStringLiteral("QLabel { background: #F0E442; color: black; padding: 3px; }"));
  pendingNote_->setVisible(false);
  outer->addWidget(pendingNote_);
  apply_ = new QPushButton(tr("Apply"), this);
  apply_->setObjectName(QStringLiteral("ApplyButton"));
  apply_->setToolTip(tr("Load the chart with these settings (Ctrl+Return)"));
  outer->addWidget(apply_);
  // A click only passes the request on. The pending mark stays until setView() or
  // setPending(false) clears it.
  connect(apply_, &QPushButton::clicked, this, &SettingsPanel::applyRequested);
  // Must come after all controls, the note and the button exist, since it writes to them. The
  // shift list is still empty here, so it also runs through setShifts() to fitWidth(), which needs
  // scroll_.
  setView(PanelView{});
  fitWidth();
}

// Measures again once shown, because style and font can change the size hints after construction.
void SettingsPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitWidth();
}

// The groups never scroll sideways: the panel is as wide as their widest line (the shift's name
// and the trends' names come from the store).
void SettingsPanel::fitWidth() {
  content_->adjustSize();
  auto* scroll = static_cast<QScrollArea*>(scroll_);
  // Room for the vertical bar is always included, so its appearing does not cover the fields: a
  // content width of 300 and a bar of 14 give 300 + 14 + 4 = 318.
  scroll->setMinimumWidth(content_->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width() + 4);
}

QWidget* SettingsPanel::buildShow() {
  auto* group = new QGroupBox(tr("Show"), this);
  auto* form = new QFormLayout(group);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  mode_ = new QComboBox(group);
  mode_->setObjectName(QStringLiteral("ModeBox"));
  mode_->addItems({tr("One shift over the clock"), tr("One shift over the cycles"), tr("The last hours"),
                   tr("The last cycles")});
  shift_ = new QComboBox(group);
  shift_->setObjectName(QStringLiteral("ShiftPicker"));
  shift_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  span_ = new QSpinBox(group);
  span_->setObjectName(QStringLiteral("SpanBox"));
  span_->setRange(1, 100000000);
  follow_ = new QCheckBox(tr("Follow the recording"), group);
  follow_->setObjectName(QStringLiteral("MitlaufenBox"));
  follow_->setToolTip(tr("New samples appear as the recorder writes them"));
  followNote_ = new QLabel(group);
  followNote_->setObjectName(QStringLiteral("FollowNote"));
  followNote_->setWordWrap(true);
  followNote_->hide();
  form->addRow(tr("Mode"), mode_);
  shiftLabel_ = new QLabel(tr("Shift"), group);
  form->addRow(shiftLabel_, shift_);
  spanLabel_ = new QLabel(tr("Span"), group);
  form->addRow(spanLabel_, span_);
  form->addRow(follow_);
  form->addRow(followNote_);
  // Connected after the items are added, as the first item changes the current index and changed()
  // would reach the note and button before they exist. Picking a mode also resets span, divisor
  // and pattern to that mode's defaults; setView() calls modeChanged() itself, hence the early
  // return.
  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_) return;
    modeChanged(index + 1);
    changed();
  });
  connect(shift_, &QComboBox::currentIndexChanged, this, [this] { changed(); });
  connect(span_, &QSpinBox::valueChanged, this, [this] { changed(); });
  // Following takes effect at once and is not marked as pending.
  connect(follow_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) emit followChanged(on);
  });
  return group;
}

QWidget* SettingsPanel::buildTrends() {
  auto* group = new QGroupBox(tr("Trends"), this);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(tr("Colour"), group), 0, 1);
  grid->addWidget(new QLabel(tr("From"), group), 0, 2);
  grid->addWidget(new QLabel(tr("To"), group), 0, 3);
  for (int i = 0; i < 5; ++i) {
    Row& row = rows_[i];
    row.active = new QCheckBox(tr("Trend %1").arg(i + 1), group);
    row.active->setObjectName(QStringLiteral("TrendBox%1").arg(i + 1));
    row.color = new QPushButton(group);
    row.color->setObjectName(QStringLiteral("ColourButton%1").arg(i + 1));
    row.color->setFixedWidth(36);
    row.color->setAccessibleName(tr("Colour of trend %1").arg(i + 1));
    connect(row.color, &QPushButton::clicked, this, [this, i] {
      const QColor c = QColorDialog::getColor(rows_[i].shown, this, tr("Colour of trend %1").arg(i + 1));
      // A cancelled dialog returns an invalid colour; the row then keeps its own and nothing is
      // emitted.
      if (!c.isValid()) return;
      setRowColor(rows_[i], c);
      emit trendChanged(i + 1);
    });
    row.min = new QDoubleSpinBox(group);
    row.max = new QDoubleSpinBox(group);
    for (QDoubleSpinBox* s : {row.min, row.max}) {
      s->setRange(-1e9, 1e9);
      s->setDecimals(2);
      s->setMaximumWidth(90);
      // Set before the connection below, so that these starting values do not count as a range
      // chosen by the operator.
      s->setValue(s == row.min ? 0 : 100);
      connect(s, &QDoubleSpinBox::valueChanged, this, [this, i] {
        if (filling_) return;
        // From now on the range belongs to the operator, and setTrendRange() leaves this row
        // alone.
        rows_[i].rangeSet = true;
        emit trendChanged(i + 1);
      });
    }
    connect(row.active, &QCheckBox::toggled, this, [this, i] {
      if (!filling_) emit trendChanged(i + 1);
    });
    grid->addWidget(row.active, i + 1, 0);
    grid->addWidget(row.color, i + 1, 1);
    grid->addWidget(row.min, i + 1, 2);
    grid->addWidget(row.max, i + 1, 3);
  }
  grid->setColumnStretch(0, 1);
  return group;
}

QWidget* SettingsPanel::buildAdvanced() {
  auto* group = new QGroupBox(tr("Advanced"), this);
  group->setObjectName(QStringLiteral("AdvancedGroup"));
  auto* form = new QFormLayout(group);
  form->setRowWrapPolicy(QFormLayout::WrapLongRows);
  reference_ = new QComboBox(group);
  for (int i = 1; i <= 5; ++i) reference_->addItem(tr("Trend %1").arg(i));
  faktor_ = new QSpinBox(group);
  // Starting at 1 keeps the divisor from ever being zero.
  faktor_->setRange(1, 32767);
  format_ = new QLineEdit(group);
  maxSchichten_ = new QSpinBox(group);
  maxSchichten_->setRange(1, 28);
  network_ = new QLineEdit(group);
  form->addRow(tr("Time axis follows"), reference_);
  form->addRow(tr("Axis label divisor"), faktor_);
  form->addRow(tr("Axis label pattern"), format_);
  form->addRow(tr("Shifts looked back"), maxSchichten_);
  form->addRow(tr("Network"), network_);
  connect(reference_, &QComboBox::currentIndexChanged, this, [this] { changed(); });
  connect(faktor_, &QSpinBox::valueChanged, this, [this] { changed(); });
  // textEdited fires only for typing, unlike the spin boxes' valueChanged, which also fires when
  // code sets a value and so relies on the filling_ check in changed().
  connect(format_, &QLineEdit::textEdited, this, [this] { changed(); });
  connect(maxSchichten_, &QSpinBox::valueChanged, this, [this] { changed(); });
  connect(network_, &QLineEdit::textEdited, this, [this] { changed(); });
  return group;
}

void SettingsPanel::changed() {
  if (!filling_) setPending(true);
}

// Changes only how the panel looks and what pending_ says; no setting is applied or undone here.
void SettingsPanel::setPending(bool pending) {
  pending_ = pending;
  pendingNote_->setVisible(pending);
  apply_->setText(pending ? tr("Apply changes") : tr("Apply"));
  QFont f = apply_->font();
  f.setBold(pending);
  apply_->setFont(f);
  apply_->setDefault(pending);
}

// Asks the toggle rather than the group, because isVisible() is also false while the window itself
// is hidden.
bool SettingsPanel::advancedShown() const {
  return advancedToggle_->isChecked();
}

// Writes the mode's defaults over span, divisor and pattern, so a caller with values of its own
// must set them afterwards, as setView() does.
void SettingsPanel::modeChanged(int mode) {
  const ModeDefaults& d = defaultsOf(mode);
  shownMode_ = mode;
  faktor_->setValue(d.faktor);
  format_->setText(QString::fromLatin1(d.format));
  const bool rolling = mode >= 3;
  span_->setSuffix(mode == 3 ? tr(" h") : tr(" cycles"));
  // The range goes before the value, because a spin box clamps to its current range: coming from
  // mode 3, whose limit is 24 * 28 = 672 hours, the 20000 cycles of mode 4 would otherwise stop at
  // 672.
  span_->setRange(1, mode == 3 ? 24 * 28 : 100000000);
  span_->setValue(mode == 3 ? d.span / 3600 : d.span);
  // A rolling view covers a span before now; the others show one shift.
  span_->setVisible(rolling);
  spanLabel_->setVisible(rolling);
  shift_->setVisible(!rolling);
  shiftLabel_->setVisible(!rolling);
}

// Shows a view without emitting trendChanged or followChanged, so the caller has to apply it to
// the chart itself. Unset fields, such as a span of 0 or an empty pattern, keep the mode's
// defaults.
void SettingsPanel::setView(const PanelView& v) {
  filling_ = true;
  mode_->setCurrentIndex(std::clamp(v.mode, 1, 4) - 1);
  modeChanged(v.mode);
  // Mode 3 is edited in whole hours but stored in seconds. 5400 seconds round to 2 hours and come
  // back from view() as 7200; 1000 seconds round to 0 and are lifted to 1 hour.
  if (v.span > 0)
    span_->setValue(v.mode == 3 ? std::max(1, static_cast<int>(std::lround(v.span / 3600.0))) : v.span);
  if (v.faktor > 0) faktor_->setValue(v.faktor);
  if (!v.format.isEmpty()) format_->setText(v.format);
  reference_->setCurrentIndex(std::clamp(v.referenceTrend, 1, 5) - 1);
  maxSchichten_->setValue(std::clamp(v.maxSchichten, 1, 28));
  network_->setText(v.network);
  follow_->setChecked(v.follow);
  if (shift_->count() == 0) setShifts({}, v.shift, v.shiftIdentity);
  // A view that carries an identity is matched by that alone, since a shift's number moves on when
  // a new shift starts. If no entry has the identity, the current selection stays.
  for (int i = 0; i < shift_->count(); ++i) {
    const bool byIdentity =
        !v.shiftIdentity.isEmpty() && shift_->itemData(i, Qt::UserRole + 1) == v.shiftIdentity;
    if (byIdentity || (v.shiftIdentity.isEmpty() && shift_->itemData(i).toInt() == v.shift))
      shift_->setCurrentIndex(i);
  }
  for (int i = 0; i < 5; ++i) {
    Row& row = rows_[i];
    const TrendView& t = v.trends[i];
    row.active->setChecked(t.active);
    setRowColor(row, t.color.isValid() ? t.color : kTrendPalette[i]);
    row.rangeSet = t.rangeSet;
    // Without a range of its own the row keeps the numbers it shows until setTrendRange() brings
    // others.
    if (t.rangeSet) {
      row.min->setValue(t.min);
      row.max->setValue(t.max);
    }
    // A name already there, such as one from setTrendLabels(), wins over the one saved in the
    // view.
    if (!t.name.isEmpty() && row.name.isEmpty()) row.name = t.name;
  }
  filling_ = false;
  // The controls now match the view exactly as far as they can show it, so nothing is waiting.
  setPending(false);
}

PanelView SettingsPanel::view() const {
  PanelView v;
  v.mode = mode_->currentIndex() + 1;
  v.network = network_->text().trimmed();
  const int shiftIndex = shift_->currentIndex();
  // An empty list has index -1 and yields the running shift, number 1, with no identity.
  v.shift = shiftIndex >= 0 ? shift_->itemData(shiftIndex).toInt() : 1;
  v.shiftIdentity = shiftIndex >= 0 ? shift_->itemData(shiftIndex, Qt::UserRole + 1).toString() : QString();
  v.span = v.mode == 3 ? span_->value() * 3600 : span_->value();
  v.referenceTrend = reference_->currentIndex() + 1;
  v.maxSchichten = maxSchichten_->value();
  v.faktor = faktor_->value();
  v.format = format_->text();
  v.follow = follow_->isChecked();
  for (int i = 0; i < 5; ++i) {
    const Row& row = rows_[i];
    v.trends[i] = TrendView{row.active->isChecked(), row.shown,    row.min->value(),
                            row.max->value(),        row.rangeSet, row.name};
  }
  return v;
}

void SettingsPanel::setShifts(const std::vector<vorel::ShiftHeader>& shifts, int number,
                              const QString& identity) {
  // Keeps the caller's state: inside setView() the flag must still be set on return, or the rest
  // of the filling would count as edits.
  const bool wasFilling = filling_;
  filling_ = true;
  shift_->clear();
  if (shifts.empty()) {
    // Without the store's headers the shifts are only their numbers.
    for (int n = 1; n <= 28; ++n)
      shift_->addItem(n == 1 ? tr("Running shift") : tr("Shift %1 back").arg(n - 1), n);
  }
  for (const vorel::ShiftHeader& s : shifts) {
    const QString label = shiftLabel(s);
    shift_->addItem(s.number == 1 ? tr("%1 (running)").arg(label) : label, s.number);
    shift_->setItemData(shift_->count() - 1, s.identity, Qt::UserRole + 1);
  }
  // The first entry is the fallback. A number match is only noted while the search goes on for the
  // identity: a shift saved as number 1 that is now number 2 first selects index 0, then index 1
  // by identity, and the loop ends.
  int selected = 0;
  for (int i = 0; i < shift_->count(); ++i) {
    if (!identity.isEmpty() && shift_->itemData(i, Qt::UserRole + 1) == identity) {
      selected = i;
      break;
    }
    if (shift_->itemData(i).toInt() == number) selected = i;
  }
  shift_->setCurrentIndex(selected);
  filling_ = wasFilling;
  fitWidth();
}

void SettingsPanel::setTrendLabels(const std::array<vorel::TrendLabel, 5>& labels) {
  for (int i = 0; i < 5; ++i) {
    const vorel::TrendLabel& l = labels[i];
    // The bare name is kept for view(), while the texts add the unit: "Pressure" with unit "bar"
    // shows as "Pressure [bar]".
    rows_[i].name = l.name;
    QString text = l.name.isEmpty() ? tr("Trend %1").arg(i + 1) : l.name;
    if (!l.unit.isEmpty()) text += QStringLiteral(" [%1]").arg(l.unit);
    rows_[i].active->setText(text);
    rows_[i].active->setToolTip(text);
    reference_->setItemText(i, text);
  }
  fitWidth();
}

// Shows a range the operator did not choose. The filling_ flag stops the valueChanged handler from
// setting rangeSet, which would block every later call for this row.
void SettingsPanel::setTrendRange(int nummer, double min, double max) {
  if (nummer < 1 || nummer > 5) return;
  Row& row = rows_[nummer - 1];
  if (row.rangeSet) return;
  const bool wasFilling = filling_;
  filling_ = true;
  row.min->setValue(min);
  row.max->setValue(max);
  filling_ = wasFilling;
}

// Brings the check box in line with a state changed elsewhere; without filling_ it would emit
// trendChanged and report the change back.
void SettingsPanel::showTrendActive(int nummer, bool active) {
  if (nummer < 1 || nummer > 5) return;
  const bool wasFilling = filling_;
  filling_ = true;
  rows_[nummer - 1].active->setChecked(active);
  filling_ = wasFilling;
}

void SettingsPanel::setFollowNote(const QString& note) {
  followNote_->setText(note);
  followNote_->setVisible(!note.isEmpty());
}

// Stores the colour that view() and the colour dialog read, and emits nothing; the click handler
// does that itself.
void SettingsPanel::setRowColor(Row& row, const QColor& color) {
  row.shown = color;
  // A filled icon shows the colour in every style; a style sheet background does not.
  QPixmap swatch(20, 14);
  swatch.fill(color);
  QPainter frame(&swatch);
  frame.setPen(QColor(64, 64, 64));
  // An outline one pixel wide reaches one pixel beyond its rectangle to the right and below, so 20
  // by 14 is reduced to 19 by 13 to stay inside the pixmap.
  frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
  // The painter must let go of the pixmap before the icon is made from it.
  frame.end();
  row.color->setIcon(QIcon(swatch));
  row.color->setIconSize(swatch.size());
  row.color->setToolTip(color.name());
}
