#pragma once
#include <QColor>
#include <QImage>
#include <cstdint>
#include <string>

#include "platform/picture.h"
#include "platform/surface.h"

// Conversions between the control's rasters and Qt images, and the host's picture reader.
namespace vorel {

// A colour as the control keeps it (0x00BBGGRR); the top byte is ignored.
QColor colorFromOle(std::uint32_t ole);

// The raster as an opaque RGB image, pixel for pixel (0x00BBGGRR becomes RGB).
QImage surfaceToImage(const Surface& surface);

// A loaded picture (0xAABBGGRR) as an ARGB image, and back.
QImage pictureToImage(const Picture& picture);
PicturePtr imageToPicture(const QImage& image, const std::string& file);

// Reads a picture file with Qt's image readers (GIF among them). Raises RuntimeError 53 when the
// file does not exist and 481 when it cannot be read as a picture (any other failure included).
PicturePtr loadPictureFile(const std::string& file);
// The same from a file already open (the descriptor stays the caller's); `file` names it.
PicturePtr loadPictureFile(int descriptor, const std::string& file);

// Writes the raster as a PNG file; false when the raster is empty or the file cannot be written.
bool writeSurfacePng(const Surface& surface, const std::string& file);

}  // namespace vorel
