#pragma once
#include <QImage>
#include <cstdint>

#include "control/trend.h"

namespace vorel {

// The whole control as an operator sees it: its drawing surface, the chart raster, the scale
// labels with their texts and the visible buttons, at the host's twips per pixel. The image has
// the size of the control's surface; a control without pixels gives a null image.
QImage renderComposite(const Trend& trend);

// The label control's alignment: value / 3 picks left, right or centre, value % 3 top, middle
// or bottom; 1, 4 and 7 are the middle row, and adding 3 turns the left ones into right ones.
// Values outside 0-8 align as 1 does.
Qt::Alignment labelAlignment(std::int16_t alignment);

// The label font: its class "LSU<n>" gives the size in points, else the label's own font size.
double labelFontPoints(const ScaleLabel& label);

}  // namespace vorel
