#include "chart/value_scale.h"

#include "platform/checked.h"
#include "platform/number_formatting.h"
#include "platform/text.h"
#include "services/handler.h"

namespace vorel {

namespace chart {

bool scaleTrendChosen(const Trend& tr) {
  return tr.SkalaTrend >= 1 && tr.SkalaTrend <= 5;
}

std::int16_t scaleTrendNumber(const Trend& tr) {
  return scaleTrendChosen(tr) ? tr.SkalaTrend : tr.Eigenschaften.VorgabeReferenzTakt;
}

namespace {
// A unit from the host on one line and short enough for the label: control characters become
// spaces, and the text is cut at whole characters.
std::string unitText(const std::string& unit) {
  std::string out = Left(unit, kMaxUnitChars);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}
}  // namespace

}  // namespace chart

// Label 0 is the top of the axis (ScalaMax), label 4 the bottom. A chosen trend's labels take its
// colour, so that the axis says whose it is, and the bottom one its unit.
void Trend::WertLabelsSetzen(Handler& h) {
  const std::int16_t n = chart::scaleTrendNumber(*this);
  const bool chosen = chart::scaleTrendChosen(*this);
  const std::int32_t foreColor = chosen ? Vorgabe(n).Farbe : Eigenschaften.FarbeScala;
  for (int i = 0; i <= 4; ++i) {
    h([&] { ScalaLinks(i).setByDispid(ScaleLabel::kDispidForeColor, Variant(foreColor)); });
    h([&] {
      const trendvorgaben& v = Vorgabe(n);
      double value = finite(v.ScalaMax - finite(v.ScalaMax - v.ScalaMin) / 4.0 * i);
      std::string text = numberToText(value);
      // The bottom value is most often the shortest (0), so the narrow label holds its unit too.
      if (chosen && i == 4 && !TrendEinheiten(n).empty()) text += " " + chart::unitText(TrendEinheiten(n));
      ScalaLinks(i).setByDispid(ScaleLabel::kDispidText, Variant(text));
    });
  }
}

}  // namespace vorel
