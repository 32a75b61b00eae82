#pragma once
#include <optional>
#include <string>

#include "control/trend.h"

namespace vorel {

// The time axis of the chart as the last plot mapped it, read from the control's state: which
// pixel of Grafik shows which percent of the full span and which position (seconds or cycles),
// and how the time labels write a position. Built anew whenever the window or the mode may have
// changed; reading it never draws or reports anything.
class ChartAxis {
 public:
  // Empty when nothing is plotted: the control is not started, the mode is not 1 to 4, or the
  // window or the span cannot be mapped.
  static std::optional<ChartAxis> of(const Trend& trend);

  bool rolling() const { return rolling_; }
  bool cycles() const { return cycles_; }  // positions are Takte, else Sekunden
  double windowStart() const { return windowStart_; }
  double windowWidth() const { return windowWidth_; }
  int widthPixels() const { return widthPixels_; }
  // The full span in seconds or cycles: the shift, the reference trend's cycles, VorgabeSekTakt.
  double fullSpan() const { return fullSpan_; }

  // Percent of the full span at pixel x of Grafik (x = 0 the left edge), and back.
  double percentAt(double x) const { return windowStart_ + x / widthPixels_ * windowWidth_; }
  double pixelAt(double percent) const { return (percent - windowStart_) / windowWidth_ * widthPixels_; }
  // The entries' position (Sekunden or Takte) at a percent of the window's axis.
  double positionAt(double percent) const {
    return ((rolling_ ? ueberlauf_ : 0.0) + percent) / 100.0 * fullSpan_;
  }
  double percentOf(double position) const {
    return position / fullSpan_ * 100.0 - (rolling_ ? ueberlauf_ : 0.0);
  }

  // The text the time labels would show at that percent: clock time, cycles or the span before
  // the end, in the label's pattern and display factor.
  std::string labelAt(double percent) const;
  // "dd.mm.yyyy hh:mm:ss" at that percent where the view is over time (modes 1 and 3; the
  // rolling span ends with the newest shift's end); empty over cycles or outside the dates.
  std::string dateTimeAt(double percent) const;
  // The difference of two percents as the labels count it: "h:mm:ss" in mode 1, else in the
  // labels' unit and pattern; negative when `to` lies left of `from`.
  std::string differenceText(double fromPercent, double toPercent) const;

  // The narrowest window a direct zoom may reach, in percent: the 22 seconds or cycles below
  // which the zoom-in button is disabled. 0 when the mode sets no such limit.
  double narrowestWidth() const;
  // Zooming in is not allowed at all (the span is empty or cannot be computed).
  bool zoomInBlocked() const { return zoomInBlocked_; }

 private:
  bool rolling_ = false;
  bool cycles_ = false;
  std::int16_t mode_ = 0;
  double windowStart_ = 0.0;
  double windowWidth_ = 100.0;
  double ueberlauf_ = 0.0;
  double fullSpan_ = 0.0;
  int widthPixels_ = 0;
  bool zoomInBlocked_ = false;
  // What the labels read: shift start and end (mode 1), the reference counters (mode 2).
  double shiftBegin_ = 0.0, shiftEnd_ = 0.0;
  double newestEnd_ = 0.0;  // rolling view: the end of the newest loaded shift
  double counterStart_ = 0.0, counterEnd_ = 0.0;
  double displayFactor_ = 1.0;
  std::string pattern_;
};

// "±h:mm:ss" of a number of seconds, rounded to the second.
std::string durationText(double seconds);

}  // namespace vorel
