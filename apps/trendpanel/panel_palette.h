#pragma once
#include <QColor>
#include <array>

// The panel's default trend colours: five of the Okabe-Ito set, chosen to stay apart from each
// other and from the error colour under the common colour-vision deficiencies and on white.
inline const std::array<QColor, 5> kTrendPalette = {QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00),
                                                    QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
                                                    QColor(0x56, 0xB4, 0xE9)};
// Errors in the set's vermillion, which none of the trend colours resembles.
inline const QColor kErrorColor(0xD5, 0x5E, 0x00);
