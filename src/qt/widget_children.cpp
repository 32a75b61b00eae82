/*
 * Mirrors the control's button and scale label models in Qt child widgets. The constructor creates
 * the widgets hidden and hands clicks to a callback; the two sync methods then copy position,
 * appearance and visibility from the models, so state flows from model to widget and only clicks
 * go back. A sync compares each value with the widget or with what was last shown and writes just
 * the differences, which keeps it cheap enough to repeat at every frame. The twip conversions here
 * also serve TrendWidget, so the painted chart and the child widgets round alike.
 */
#include "qt/widget_children.h"

#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "control/trend.h"
#include "platform/picture.h"
#include "qt/composite_render.h"
#include "qt/image_io.h"

namespace vorel {

namespace {
// The position in this table is also the index into buttons_, shownPictures_ and
// shownButtonColors_, so both syncs and lookups depend on its order.
constexpr ButtonId kButtonIds[5] = {ButtonId::ZoomPlus, ButtonId::ZoomMinus, ButtonId::Links,
                                    ButtonId::Rechts, ButtonId::Aktualisieren};

// The panel's label font: "Lucida Sans Unicode" where installed, else a sans serif that is.
// `installed` is the font database's families, queried once per sync.
QStringList labelFamilies(const QString& wanted, const QStringList& installed) {
  // The wanted family stays first even when it is not installed; fallbacks join only if installed
  // and not yet listed, ignoring case.
  QStringList families{wanted};
  for (const char* fallback :
       {"Lucida Sans Unicode", "DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"}) {
    const QString f = QString::fromLatin1(fallback);
    if (!families.contains(f, Qt::CaseInsensitive) && installed.contains(f, Qt::CaseInsensitive))
      families << f;
  }
  return families;
}

// A matching font class overrides the label's own name, size and weight: "LSU14" gives 14 points
// bold whatever the other properties say.
QFont labelFont(const ScaleLabel& label, const QStringList& installed) {
  QString family = QString::fromStdString(label.fontName());
  double points = label.fontSize();
  bool bold = label.fontBold();
  // A font class "LSU<n>" is the panel's Lucida Sans Unicode, bold, n points.
  static const QRegularExpression lsu(QStringLiteral("^LSU(\\d{1,3})$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const auto match = lsu.match(QString::fromStdString(label.fontClass()));
  if (match.hasMatch()) {
    family = QStringLiteral("Lucida Sans Unicode");
    points = match.captured(1).toInt();
    bold = true;
  }
  if (family.isEmpty()) family = QStringLiteral("Lucida Sans Unicode");
  QFont font;
  font.setFamilies(labelFamilies(family, installed));
  // Sizes outside 1 to 200 become 12 points, including those from a class such as "LSU0" or
  // "LSU250".
  font.setPointSizeF(std::isfinite(points) && points >= 1 && points <= 200 ? points : 12.0);
  font.setBold(bold);
  return font;
}

// Red is the low byte: 0x00FF8000 becomes rgb(0,128,255).
QString cssColor(std::uint32_t ole) {
  return QStringLiteral("rgb(%1,%2,%3)").arg(ole & 0xFF).arg((ole >> 8) & 0xFF).arg((ole >> 16) & 0xFF);
}
}  // namespace

int toPixel(double twips, float tpp) {
  double p = std::floor(twips / tpp + 0.5);
  if (!std::isfinite(p)) return 0;
  return static_cast<int>(std::clamp(p, -30000.0, 30000.0));
}

// Rounds the edges, not the size, so controls that share an edge in twips also share it in pixels.
// With left 20, width 20 and 15 twips per pixel, the edges are 1 and 3, so the width is 2, though
// 20 twips alone would round to 1. A negative extent becomes 0.
QRect pixelRect(const ChildControl& c, float tx, float ty) {
  const int x0 = toPixel(c.left(), tx), y0 = toPixel(c.top(), ty);
  const int x1 = toPixel(static_cast<double>(c.left()) + c.width(), tx);
  const int y1 = toPixel(static_cast<double>(c.top()) + c.height(), ty);
  return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

WidgetChildren::WidgetChildren(QWidget* parent, Trend& trend, std::function<void(ButtonId)> clicked)
    : parent_(parent) {
  for (int i = 0; i < 5; ++i) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromStdString(trend.button(kButtonIds[i]).name()));
    b->setFocusPolicy(Qt::TabFocus);
    b->hide();
    const ButtonId id = kButtonIds[i];
    // With the parent as context, Qt drops the connection when the parent is destroyed.
    QObject::connect(b, &QPushButton::clicked, parent, [clicked, id] { clicked(id); });
    buttons_[i] = b;
  }
  // Tab order follows the buttons' tab indices.
  std::array<int, 5> order{0, 1, 2, 3, 4};
  // Sorts table positions, not buttons: tab indices 3, 1, 2, 5, 4 give the order 1, 2, 0, 4, 3,
  // which is then chained pair by pair.
  std::sort(order.begin(), order.end(), [&trend](int a, int b) {
    return trend.button(kButtonIds[a]).tabIndex() < trend.button(kButtonIds[b]).tabIndex();
  });
  for (int i = 0; i + 1 < 5; ++i) QWidget::setTabOrder(buttons_[order[i]], buttons_[order[i + 1]]);
  for (int i = 0; i < 5; ++i) {
    for (auto* labels : {&scalaLinks_, &scalaUnten_}) {
      auto* l = new QLabel(parent);
      l->setObjectName(
          QStringLiteral("%1(%2)").arg(labels == &scalaLinks_ ? "ScalaLinks" : "ScalaUnten").arg(i));
      // A mouse release over a label reaches the parent, which tests it against Grafik's
      // rectangle.
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      // Without this the background colour set by syncLabels would not be painted.
      l->setAutoFillBackground(true);
      l->setTextFormat(Qt::PlainText);
      l->hide();
      (*labels)[i] = l;
    }
  }
}

QPushButton* WidgetChildren::button(ButtonId id) const {
  for (int i = 0; i < 5; ++i)
    if (kButtonIds[i] == id) return buttons_[i];
  return nullptr;
}

void WidgetChildren::syncButtons(Trend& t, float tx, float ty) {
  for (int i = 0; i < 5; ++i) {
    const CommandButton& model = t.button(kButtonIds[i]);
    QPushButton* b = buttons_[i];
    const QRect r = pixelRect(model, tx, ty);
    if (b->geometry() != r) b->setGeometry(r);
    if (model.picture().get() != shownPictures_[i]) {
      shownPictures_[i] = model.picture().get();
      QIcon icon;
      if (model.picture()) {
        const QImage image = pictureToImage(*model.picture());
        if (!image.isNull()) icon = QIcon(QPixmap::fromImage(image));
        b->setIconSize(image.size());
      }
      // With no picture, or one that does not convert, the icon is still empty here and clears the
      // previous one.
      b->setIcon(icon);
    }
    // The empty style sheet test forces the first styling even if the model's colour equals the
    // remembered initial value.
    if (model.backColor() != shownButtonColors_[i] || b->styleSheet().isEmpty()) {
      shownButtonColors_[i] = model.backColor();
      // A raised bevel as on the panel, sunken while pressed.
      b->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;border:2px solid;"
                                      "border-color:#ffffff #404040 #404040 #ffffff;}"
                                      "QPushButton:pressed{border-color:#404040 #ffffff #ffffff #404040;}")
                           .arg(cssColor(model.backColor())));
    }
    const bool enabled = model.enabled() != 0, visible = model.visible() != 0;
    if (b->isEnabled() != enabled) b->setEnabled(enabled);
    // isVisibleTo ignores whether the parent itself is shown; isVisible would report false for a
    // button in a hidden window and cause a needless call at each sync.
    if (b->isVisibleTo(parent_) != visible) b->setVisible(visible);
  }
}

void WidgetChildren::syncLabels(Trend& t, float tx, float ty) {
  // Positions 0 to 4 are ScalaLinks and 5 to 9 ScalaUnten, so 7 means ScalaUnten(2) with its
  // remembered state in slot 7.
  for (int i = 0; i < 10; ++i) {
    const ScaleLabel& model = i < 5 ? t.ScalaLinks(i) : t.ScalaUnten(i - 5);
    QLabel* label = i < 5 ? scalaLinks_[i] : scalaUnten_[i - 5];
    ShownLabel& shown = shownLabels_[i];
    const QRect r = pixelRect(model, tx, ty);
    if (label->geometry() != r) label->setGeometry(r);
    const QString text = QString::fromStdString(model.text());
    if (label->text() != text) label->setText(text);
    if (model.foreColor() != shown.foreColor || model.backColor() != shown.backColor) {
      shown.foreColor = model.foreColor();
      shown.backColor = model.backColor();
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, colorFromOle(model.foreColor()));
      palette.setColor(QPalette::Window, colorFromOle(model.backColor()));
      label->setPalette(palette);
    }
    // One key joins the properties labelFont reads, so the font database is queried only for a
    // label whose font settings changed.
    std::string fontKey = model.fontClass() + '|' + model.fontName() + '|' +
                          std::to_string(model.fontSize()) + '|' + (model.fontBold() != 0 ? '1' : '0');
    if (fontKey != shown.fontKey) {
      shown.fontKey = std::move(fontKey);
      const QFont font = labelFont(model, QFontDatabase::families());
      if (label->font() != font) label->setFont(font);
    }
    if (model.alignment() != shown.alignment) {
      shown.alignment = model.alignment();
      label->setAlignment(labelAlignment(model.alignment()));
    }
    const bool visible = model.visible() != 0;
    if (label->isVisibleTo(parent_) != visible) label->setVisible(visible);
  }
}

}  // namespace vorel
