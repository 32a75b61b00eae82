#pragma once
#include <cstdint>
#include <vector>

namespace vorel {

// A persistent 32-bit pixel raster addressed in twips. Colours are 0x00BBGGRR.
// A twips coordinate maps to the pixel floor(twips / tpp + 0.5); a line paints its start pixel and
// not its end pixel; a box fills every pixel between its two corner pixels, both included; drawing
// outside the raster is clipped; setting the background colour clears the raster to it.
class Surface {
 public:
  void setTwipsPerPixel(float x, float y);
  float twipsPerPixelX() const { return tppX_; }
  float twipsPerPixelY() const { return tppY_; }

  // Resizes the raster; what fits stays, new pixels take the background colour.
  void resizePixels(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  void setBackColor(std::uint32_t color);  // clears
  std::uint32_t backColor() const { return backColor_; }
  void clear();

  void line(double x1, double y1, double x2, double y2, std::uint32_t color);
  void box(double x1, double y1, double x2, double y2, std::uint32_t color);

  // Pixel operations, for drawing code that has already mapped its coordinates.
  void horizontalPixels(int y, int x1, int x2End, std::uint32_t color);  // x1 included, x2End excluded
  void verticalPixels(int x, int y1, int y2End, std::uint32_t color);    // y1 included, y2End excluded
  void fillPixels(int x1, int y1, int x2, int y2, std::uint32_t color);  // both corners included

  int toPixelX(double twips) const;
  int toPixelY(double twips) const;

  std::uint32_t pixel(int x, int y) const;  // 0 outside
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  // Bumped by every change, so that a screen host knows when to repaint.
  std::uint64_t generation() const { return generation_; }

 private:
  float tppX_ = 15.0f;
  float tppY_ = 15.0f;
  int width_ = 0;
  int height_ = 0;
  std::uint32_t backColor_ = 0;
  std::vector<std::uint32_t> pixels_;
  std::uint64_t generation_ = 0;
};

}  // namespace vorel
