/*
 * Writes the five labels under the time axis, evenly spaced from one end of the visible window to
 * the other. Both views turn percentages of a span into the window's two ends, interpolate between
 * them in quarters and pass the texts to setLabel. Each end, the dated texts and each label go
 * through the handler as separate steps, so later steps rely on the initial values wherever an
 * earlier one did not reach its assignment.
 */
#include "chart/time_labels.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "chart/chart_state.h"
#include "chart/date_labels.h"
#include "platform/checked.h"
#include "platform/date.h"
#include "platform/number_formatting.h"

namespace vorel::chart {

namespace {
void setLabel(Trend& tr, Handler& h, int i, const std::string& text) {
  h([&] { tr.ScalaUnten(i).setByDispid(ScaleLabel::kDispidText, Variant(text)); });
}

// formatNumber, remembered per label: every trend of a call and every redraw of one window
// label the same values.
const std::string& numberText(Trend& tr, int i, double value, const std::string& pattern) {
  LabelText& z = tr.chart_->caches.labelTexts[i];
  const char decimal = decimalSeparator(), grouping = groupingSeparator();
  // A zero decimal marks a slot not yet filled. Comparing bits keeps 0 and -0 apart and lets a NaN
  // match itself; the separators belong to the key because the text depends on them.
  if (z.decimal == 0 || std::bit_cast<std::uint64_t>(z.value) != std::bit_cast<std::uint64_t>(value) ||
      z.pattern != pattern || z.decimal != decimal || z.grouping != grouping) {
    // Formatting comes before any field changes, so if it raises, the slot still pairs its old key
    // with its old text.
    std::string text = formatNumber(value, pattern);
    z.value = value;
    z.pattern = pattern;
    z.decimal = decimal;
    z.grouping = grouping;
    z.text = std::move(text);
  }
  return z.text;
}
}  // namespace

void setShiftViewLabels(Trend& tr, Handler& h, std::int16_t Schicht) {
  const tproperty& p = tr.Eigenschaften;
  double ScalaVon = 0, ScalaBis = 0;
  if (p.AufnahmeArt == 2) {
    auto windowEnd = [&](double share) {
      const CounterPair& z = tr.TaktStand(p.VorgabeReferenzTakt, Schicht);
      // With Anfang 1000, Ende 3000, a share of 25 and a factor of 10, this gives 1500 / 10 = 150.
      return divide(finite(z.Anfang + share / 100.0 * sub32(z.Ende, z.Anfang)), p.ScalaXAnzeigeFaktor);
    };
    h([&] { ScalaVon = windowEnd(p.ScalaXAnfang); });
    h([&] { ScalaBis = windowEnd(p.ScalaXAnfang + p.ScalaXBreite); });
    for (int i = 0; i <= 4; ++i) {
      h([&] {
        double value = finite(ScalaVon + i * (ScalaBis - ScalaVon) / 4.0);
        setLabel(tr, h, i, numberText(tr, i, value, p.ScalaXAnzeigeFormat));
      });
    }
    return;
  }
  auto windowEnd = [&](double share) {
    const double B = tr.SchichtBeginn(Schicht), E = tr.SchichtEnde(Schicht);
    return divide(checkedDate(B + share / 100.0 * (E - B)), p.ScalaXAnzeigeFaktor);
  };
  h([&] { ScalaVon = windowEnd(p.ScalaXAnfang); });
  h([&] { ScalaBis = windowEnd(p.ScalaXAnfang + p.ScalaXBreite); });
  std::array<std::string, 5> dated;
  bool withDates = false;
  if (tr.ZeitachseDatum != 0)
    h([&] {
      std::array<double, 5> days{};
      for (int i = 0; i <= 4; ++i)
        days[static_cast<std::size_t>(i)] = ScalaVon + i * (ScalaBis - ScalaVon) / 4.0;
      dated = clockLabels(days);
      // Set last, so the labels fall back to plain clock times unless clockLabels has returned.
      withDates = true;
    });
  for (int i = 0; i <= 4; ++i) {
    h([&] {
      // Checked even when the dated text is used, so a position that raises here never reaches
      // setLabel.
      double value = checkedDate(ScalaVon + i * (ScalaBis - ScalaVon) / 4.0);
      setLabel(tr, h, i, withDates ? dated[static_cast<std::size_t>(i)] : formatTimeOfDay(value));
    });
  }
}

void setRollingViewLabels(Trend& tr, Handler& h) {
  const tproperty& p = tr.Eigenschaften;
  const double S = p.VorgabeSekTakt;
  double ScalaVon = 0, ScalaBis = 0;
  h([&] {
    // The window's width is included here, so this is the smaller distance for a positive width
    // and factor. With S 3600, ScalaXAnfang 0, ScalaXBreite 50 and factor 60, ScalaVon is 30 and
    // ScalaBis 60.
    ScalaVon = divide(finite(S - (p.ScalaXAnfang + p.ScalaXBreite) / 100.0 * S), p.ScalaXAnzeigeFaktor);
  });
  h([&] { ScalaBis = divide(finite(S - p.ScalaXAnfang / 100.0 * S), p.ScalaXAnzeigeFaktor); });
  std::array<std::string, 5> dated;
  bool withDates = false;
  if (tr.ZeitachseDatum != 0)
    h([&] {
      std::array<double, 5> beforeEnd{};
      for (int i = 0; i <= 4; ++i)
        beforeEnd[static_cast<std::size_t>(i)] = ScalaBis - i * (ScalaBis - ScalaVon) / 4.0;
      dated = rollingLabels(tr, beforeEnd);
      withDates = true;
    });
  for (int i = 0; i <= 4; ++i) {
    h([&] {
      // Counts down from ScalaBis: the example above gives 60, 52.5, 45, 37.5 and 30.
      double value = finite(ScalaBis - i * (ScalaBis - ScalaVon) / 4.0);
      setLabel(
          tr, h, i,
          withDates ? dated[static_cast<std::size_t>(i)] : numberText(tr, i, value, p.ScalaXAnzeigeFormat));
    });
  }
}

}  // namespace vorel::chart
