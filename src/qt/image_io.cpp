/*
 * Converts the control's 32-bit rasters to Qt images and back, and reads and writes picture files
 * on top of that. Pixels are copied row by row, with red and blue exchanged on the way. Loading by
 * name opens and checks the file, then passes the descriptor to the second overload, which decodes
 * it; failures leave as numbered runtime errors.
 */
#include "qt/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QImageReader>
#include <exception>

#include "platform/error.h"
#include "platform/file_descriptor.h"

namespace vorel {

namespace {
// 0x00BBGGRR and 0xAABBGGRR swap red and blue against Qt's 0xAARRGGBB.
constexpr std::uint32_t swapRedBlue(std::uint32_t c) {
  // Alpha and green stay in place: 0x80112233 becomes 0x80332211. Applying it twice restores the
  // value, so one function serves both directions.
  return (c & 0xFF00FF00u) | ((c & 0x00FF0000u) >> 16) | ((c & 0x000000FFu) << 16);
}
}  // namespace

QColor colorFromOle(std::uint32_t ole) {
  return QColor(static_cast<int>(ole & 0xFF), static_cast<int>((ole >> 8) & 0xFF),
                static_cast<int>((ole >> 16) & 0xFF));
}

QImage surfaceToImage(const Surface& surface) {
  const int w = surface.width(), h = surface.height();
  if (w <= 0 || h <= 0) return {};
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return {};
  // The loop relies on the surface holding width times height pixels, stored row after row.
  const std::vector<std::uint32_t>& pixels = surface.pixels();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const std::uint32_t* src = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    // The source's top byte carries no alpha, so it is dropped and replaced by full opacity.
    for (int x = 0; x < w; ++x) line[x] = 0xFF000000u | swapRedBlue(src[x] & 0x00FFFFFFu);
  }
  return image;
}

QImage pictureToImage(const Picture& picture) {
  const int w = picture.width, h = picture.height;
  // A pixel list shorter than the stated size would be read past its end. The product is formed in
  // size_t, where two large int values do not overflow.
  if (w <= 0 || h <= 0 || picture.pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    return {};
  QImage image(w, h, QImage::Format_ARGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const std::uint32_t* src =
        picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) line[x] = swapRedBlue(src[x]);
  }
  return image;
}

// A null image gives a picture of size 0 by 0 without pixels, not an error.
PicturePtr imageToPicture(const QImage& image, const std::string& file) {
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  auto picture = std::make_shared<Picture>();
  picture->file = file;
  picture->width = argb.width();
  picture->height = argb.height();
  picture->pixels.resize(static_cast<std::size_t>(argb.width()) * static_cast<std::size_t>(argb.height()));
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    std::uint32_t* dst =
        picture->pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb.width());
    for (int x = 0; x < argb.width(); ++x) dst[x] = swapRedBlue(line[x]);
  }
  return picture;
}

PicturePtr loadPictureFile(int descriptor, const std::string& file) {
  try {
    QFile device;
    // DontCloseHandle leaves the descriptor open when the QFile goes away, since it belongs to the
    // caller.
    if (descriptor < 0 || !device.open(descriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
      raiseError(err::kInvalidPicture);
    QImageReader reader(&device);
    // A picture file is small; a header claiming a huge raster is a damaged or hostile file.
    reader.setAllocationLimit(256);
    QImage image = reader.read();
    if (image.isNull()) raiseError(err::kInvalidPicture);
    return imageToPicture(image, file);
  } catch (const RuntimeError&) {
    // Lets the errors raised above keep their own number.
    throw;
  } catch (const std::exception&) {
    // Whatever else fails while reading (memory, say) leaves the file unreadable as a picture.
    raiseError(err::kInvalidPicture);
  }
}

PicturePtr loadPictureFile(const std::string& file) {
  if (file.empty()) raiseError(err::kFileNotFound);
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  // The check runs on the open descriptor, so it covers the very file that is read next.
  // Directories, pipes and devices count as not found.
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) raiseError(err::kFileNotFound);
  return loadPictureFile(fd.get(), file);
}

bool writeSurfacePng(const Surface& surface, const std::string& file) {
  // An empty surface fails here, before a file is created.
  QImage image = surfaceToImage(surface);
  if (image.isNull()) return false;
  return image.save(QString::fromStdString(file), "PNG");
}

}  // namespace vorel
