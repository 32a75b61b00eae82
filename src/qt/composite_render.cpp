/*
 * Paints the control into one image from back to front: its own surface, the chart with its shift
 * labels, the scale labels, then the buttons, so that later layers cover earlier ones. Children
 * are placed in twips and converted to pixels with the surface's scale for each direction. All
 * drawing shares one painter, so the helpers that set a clip switch it off again, or the next
 * child would be cut to it.
 */
#include "qt/composite_render.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "qt/chart_marks.h"
#include "qt/image_io.h"

namespace vorel {

namespace {
// Geometry far outside any screen must not overflow Qt's integer rectangles.
int toPixel(double twips, float tpp) {
  return std::clamp(Surface::toPixelDividing(twips, tpp), -1000000, 1000000);
}

// Both edges are converted, not the width, so children that meet at one twip position also meet at
// one pixel. A negative size becomes zero, and the callers then skip the child.
QRect childRect(const ChildControl& c, float tppX, float tppY) {
  int x1 = toPixel(c.left(), tppX), y1 = toPixel(c.top(), tppY);
  int x2 = toPixel(static_cast<double>(c.left()) + c.width(), tppX);
  int y2 = toPixel(static_cast<double>(c.top()) + c.height(), tppY);
  return QRect(QPoint(x1, y1), QSize(std::max(0, x2 - x1), std::max(0, y2 - y1)));
}

void drawLabel(QPainter& p, const ScaleLabel& label, float tppX, float tppY) {
  QRect r = childRect(label, tppX, tppY);
  if (r.isEmpty()) return;
  p.fillRect(r, colorFromOle(label.backColor()));
  QFont font;
  font.setFamilies({QString::fromStdString(label.fontName()), QStringLiteral("Lucida Sans Unicode"),
                    QStringLiteral("DejaVu Sans")});
  font.setBold(label.fontBold());
  // A point is 20 twips.
  double pixels = labelFontPoints(label) * 20.0 / static_cast<double>(tppY);
  // At 15 twips per pixel, 8 points give 8 * 20 / 15 = 10.67, so 11 pixels. The test and the clamp
  // come before setPixelSize, which needs a size above zero.
  font.setPixelSize(std::clamp(static_cast<int>(std::lround(std::isfinite(pixels) ? pixels : 1.0)), 1, 2048));
  p.setFont(font);
  p.setPen(colorFromOle(label.foreColor()));
  p.setClipRect(r);
  p.drawText(r, static_cast<int>(labelAlignment(label.alignment())), QString::fromStdString(label.text()));
  p.setClipping(false);
}

// A disabled button shows its picture greyed: grey levels lightened towards the button face.
QImage greyed(const QImage& picture, std::uint32_t backColor) {
  // This format has 32 bits per pixel and colours not multiplied by alpha, so a line can be read
  // as QRgb and the alpha kept unchanged.
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  QColor face = colorFromOle(backColor);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const int g = qGray(line[x]);
      // On a face channel of 192, black becomes 96 + 32 = 128 and white 223 + 32 = 255.
      auto mix = [g](int faceChannel) { return std::min(255, (g + faceChannel) / 2 + 32); };
      line[x] = qRgba(mix(face.red()), mix(face.green()), mix(face.blue()), qAlpha(line[x]));
    }
  }
  return out;
}

void drawButton(QPainter& p, const CommandButton& b, float tppX, float tppY) {
  QRect r = childRect(b, tppX, tppY);
  if (r.isEmpty()) return;
  p.fillRect(r, colorFromOle(b.backColor()));
  if (b.picture()) {
    QImage picture = pictureToImage(*b.picture());
    if (!picture.isNull()) {
      if (b.enabled() == 0) picture = greyed(picture, b.backColor());
      // A picture larger than the button gets a negative offset, so it stays centred and the clip
      // cuts its edges.
      QPoint at(r.left() + (r.width() - picture.width()) / 2, r.top() + (r.height() - picture.height()) / 2);
      p.setClipRect(r.adjusted(2, 2, -2, -2));
      p.drawImage(at, picture);
      p.setClipping(false);
    }
  }
  // The raised bevel of a button: light outer top-left, black outer and grey inner bottom-right.
  const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
  p.setPen(QColor(255, 255, 255));
  p.drawLine(x1, y1, x2 - 1, y1);
  p.drawLine(x1, y1, x1, y2 - 1);
  // The white lines stop one pixel short, so the black ones own the bottom-left and top-right
  // corners.
  p.setPen(QColor(0, 0, 0));
  p.drawLine(x1, y2, x2, y2);
  p.drawLine(x2, y1, x2, y2);
  if (r.width() > 2 && r.height() > 2) {
    p.setPen(QColor(128, 128, 128));
    p.drawLine(x1 + 1, y2 - 1, x2 - 1, y2 - 1);
    p.drawLine(x2 - 1, y1 + 1, x2 - 1, y2 - 1);
  }
}
}  // namespace

Qt::Alignment labelAlignment(std::int16_t a) {
  // Negative values must go first, since their remainder would be negative too. For example, 7
  // gives 7 / 3 = 2 and 7 % 3 = 1, centred both ways.
  if (a < 0 || a > 8) a = ScaleLabel::kAlignLeft;
  Qt::Alignment h = a / 3 == 0 ? Qt::AlignLeft : a / 3 == 1 ? Qt::AlignRight : Qt::AlignHCenter;
  Qt::Alignment v = a % 3 == 0 ? Qt::AlignTop : a % 3 == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
  return h | v;
}

double labelFontPoints(const ScaleLabel& label) {
  const std::string& c = label.fontClass();
  // "LSU10" gives 10 points. At most four characters, all digits, may follow the prefix, so stoi
  // can neither throw nor overflow. "LSU0" falls through to the label's own size, and a size that
  // is zero, negative, NaN or at least 2048 becomes 8.
  if (c.size() > 3 && c.size() <= 7 && (c.compare(0, 3, "LSU") == 0 || c.compare(0, 3, "lsu") == 0) &&
      std::all_of(c.begin() + 3, c.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    int n = std::stoi(c.substr(3));
    if (n > 0) return n;
  }
  double size = label.fontSize();
  return size > 0 && size < 2048 ? size : 8.0;
}

QImage renderComposite(const Trend& trend) {
  const Surface& surface = trend.surface();
  QImage image = surfaceToImage(surface);
  if (image.isNull()) return image;
  const float tppX = surface.twipsPerPixelX(), tppY = surface.twipsPerPixelY();
  QPainter p(&image);
  if (trend.Grafik.visible() != 0) {
    QImage chart = surfaceToImage(trend.Grafik.surface());
    if (!chart.isNull()) {
      const QPoint at(toPixel(trend.Grafik.left(), tppX), toPixel(trend.Grafik.top(), tppY));
      p.drawImage(at, chart);
      paintShiftLabels(p, trend, QRect(at, chart.size()));
    }
  }
  for (int i = 0; i <= 4; ++i) {
    if (trend.ScalaLinks(i).visible() != 0) drawLabel(p, trend.ScalaLinks(i), tppX, tppY);
    if (trend.ScalaUnten(i).visible() != 0) drawLabel(p, trend.ScalaUnten(i), tppX, tppY);
  }
  for (const CommandButton* b :
       {&trend.Links, &trend.ZoomPlus, &trend.Aktualisieren, &trend.ZoomMinus, &trend.Rechts})
    if (b->visible() != 0) drawButton(p, *b, tppX, tppY);
  // Painting ends before the image is returned, since a painter should not be active on an image
  // being handed over.
  p.end();
  return image;
}

}  // namespace vorel
