#pragma once
#include <QImage>

#include "control/trend.h"

namespace vorel {

// The whole control as an operator sees it: its drawing surface, the chart raster, the scale
// labels with their texts and the visible buttons, at the host's twips per pixel. The image has
// the size of the control's surface; a control without pixels gives a null image.
QImage renderComposite(const Trend& trend);

// The label font: its class "LSU<n>" gives the size in points, else the label's own font size.
double labelFontPoints(const ScaleLabel& label);

}  // namespace vorel
