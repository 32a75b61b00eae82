/*
 * Takes a snapshot of the trend control's time axis and writes positions on it as text.
 * ChartAxis::of reads the control once and settles span, window and width by mode; the text
 * methods then work on those copies alone. Percentages refer to the full span, not to the window.
 * Mode 1 computes in days, mode 2 in counter readings, and the other modes count back from the end
 * of the span.
 */
#include "qt/chart_axis.h"

#include <cmath>
#include <cstdio>

#include "chart/date_labels.h"
#include "chart/geometry.h"
#include "platform/date.h"
#include "platform/number_formatting.h"

namespace vorel {

namespace {
// The zoom-in button stays enabled while the window spans at least this many units.
constexpr double kNarrowestUnits = 22.0;

bool usable(double v) {
  return std::isfinite(v);
}
}  // namespace

std::optional<ChartAxis> ChartAxis::of(const Trend& tr) {
  const tproperty& p = tr.Eigenschaften;
  chart::PlotGeometry g;
  if (p.Start != kTrue || !chart::chooseView(p.AufnahmeArt, g)) return std::nullopt;
  if (!usable(p.ScalaXAnfang) || !usable(p.ScalaXBreite) || p.ScalaXBreite <= 0.0) return std::nullopt;
  ChartAxis a;
  a.mode_ = p.AufnahmeArt;
  a.rolling_ = g.rolling;
  a.cycles_ = g.cycles;
  a.windowStart_ = p.ScalaXAnfang;
  a.windowWidth_ = p.ScalaXBreite;
  a.displayFactor_ = p.ScalaXAnzeigeFaktor;
  a.pattern_ = p.ScalaXAnzeigeFormat;
  try {
    // If this call throws, widthPixels_ keeps its 0 and the check after the try block returns no
    // axis; a later throw only blocks zooming in.
    a.widthPixels_ = chart::breitePixel(tr);
    switch (p.AufnahmeArt) {
      case 1:
        a.shiftBegin_ = tr.SchichtBeginn(1);
        a.shiftEnd_ = tr.SchichtEnde(1);
        // Shift times are in days, the span in seconds: a third of a day gives 28800.
        a.fullSpan_ = (a.shiftEnd_ - a.shiftBegin_) * 86400.0;
        break;
      case 2: {
        const CounterPair& z = tr.TaktStand(p.VorgabeReferenzTakt, 1);
        a.counterStart_ = z.Anfang;
        a.counterEnd_ = z.Ende;
        a.fullSpan_ = static_cast<double>(z.Ende) - static_cast<double>(z.Anfang);
        break;
      }
      default:
        a.fullSpan_ = p.VorgabeSekTakt;
        a.ueberlauf_ = chart::ueberlauf(tr);
        a.newestEnd_ = tr.SchichtEnde(1);
        break;
    }
  } catch (const RuntimeError&) {
    // A reference trend out of range or an overflow: the button rules forbid zooming in then.
    a.fullSpan_ = 0.0;
  }
  if (a.widthPixels_ <= 0) return std::nullopt;
  if (!usable(a.fullSpan_) || !usable(a.ueberlauf_)) a.fullSpan_ = 0.0;
  // The visible part counts, not the full span: of 28800 seconds a window of 0.05 percent shows
  // 14.4 and blocks, one of 0.1 percent shows 28.8 and does not.
  a.zoomInBlocked_ = !(a.fullSpan_ * a.windowWidth_ / 100.0 >= kNarrowestUnits);
  return a;
}

double ChartAxis::narrowestWidth() const {
  // Without a span the limit is the whole axis, which also avoids dividing by 0. A span of 28800
  // gives about 0.076 percent.
  if (fullSpan_ <= 0.0) return 100.0;
  return kNarrowestUnits / fullSpan_ * 100.0;
}

std::string ChartAxis::labelAt(double percent) const {
  // A display factor of 0 makes the labels' computation fail; they show 0 then, and so does this.
  auto scaled = [this](double v) {
    return displayFactor_ != 0.0 && usable(v / displayFactor_) ? v / displayFactor_ : 0.0;
  };
  try {
    switch (mode_) {
      case 1: {
        const double day = scaled(shiftBegin_ + percent / 100.0 * (shiftEnd_ - shiftBegin_));
        return formatTimeOfDay(checkedDate(day));
      }
      case 2:
        return formatNumber(scaled(counterStart_ + percent / 100.0 * (counterEnd_ - counterStart_)),
                            pattern_);
      default:
        // Counts down to the end: with a span of 3600 and a factor of 1, 75 percent gives 900 and
        // 100 percent gives 0.
        return formatNumber(scaled(fullSpan_ - percent / 100.0 * fullSpan_), pattern_);
    }
  } catch (const RuntimeError&) {
    return {};
  }
}

std::string ChartAxis::dateTimeAt(double percent) const {
  switch (mode_) {
    case 1:
      return chart::dateTimeText(shiftBegin_ + percent / 100.0 * (shiftEnd_ - shiftBegin_));
    case 3:
      return chart::dateTimeText(newestEnd_ - (fullSpan_ - percent / 100.0 * fullSpan_) / 86400.0);
    default:
      return {};
  }
}

std::string ChartAxis::differenceText(double fromPercent, double toPercent) const {
  const double share = (toPercent - fromPercent) / 100.0;
  try {
    switch (mode_) {
      case 1:
        return durationText(share * (shiftEnd_ - shiftBegin_) * 86400.0);
      case 2:
        return formatNumber(
            displayFactor_ != 0.0 ? share * (counterEnd_ - counterStart_) / displayFactor_ : 0.0, pattern_);
      default:
        // The rolling labels count back from the end: a ruler further right is nearer to it.
        return formatNumber(displayFactor_ != 0.0 ? -share * fullSpan_ / displayFactor_ : 0.0, pattern_);
    }
  } catch (const RuntimeError&) {
    return {};
  }
}

std::string durationText(double seconds) {
  if (!usable(seconds)) return {};
  const bool negative = seconds < 0;
  // Rounding comes before the split, so 59.6 seconds become 0:01:00 and -0.4 becomes 0:00:00
  // without a sign. Hours are not wrapped at 24.
  const long long total = std::llround(std::fabs(seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative && total != 0 ? "-" : "", total / 3600,
                (total / 60) % 60, total % 60);
  return text;
}

}  // namespace vorel
