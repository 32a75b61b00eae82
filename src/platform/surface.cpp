#include "platform/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vorel {

namespace {
int mapTwips(double twips, float tpp) {
  double p = std::floor(twips / static_cast<double>(tpp) + 0.5);
  if (!(p > -1e9)) return -1000000000;  // NaN and far left
  if (p > 1e9) return 1000000000;
  return static_cast<int>(p);
}
}  // namespace

void Surface::setTwipsPerPixel(float x, float y) {
  tppX_ = x > 0 ? x : 15.0f;
  tppY_ = y > 0 ? y : 15.0f;
}

void Surface::resizePixels(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return;
  std::vector<std::uint32_t> next(static_cast<std::size_t>(width) * height, backColor_);
  int w = std::min(width, width_), h = std::min(height, height_);
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_, w,
                next.begin() + static_cast<std::ptrdiff_t>(y) * width);
  pixels_.swap(next);
  width_ = width;
  height_ = height;
  ++generation_;
}

void Surface::setBackColor(std::uint32_t color) {
  backColor_ = color;
  clear();
}

void Surface::clear() {
  // One row by hand, the others copied from it: copying runs at memory speed.
  if (width_ > 0 && height_ > 0) {
    std::fill_n(pixels_.begin(), width_, backColor_);
    const std::size_t row = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
    for (int y = 1; y < height_; ++y)
      std::memcpy(pixels_.data() + static_cast<std::size_t>(y) * width_, pixels_.data(), row);
  }
  ++generation_;
}

int Surface::toPixelX(double twips) const {
  return mapTwips(twips, tppX_);
}
int Surface::toPixelY(double twips) const {
  return mapTwips(twips, tppY_);
}

std::uint32_t Surface::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Surface::horizontalPixels(int y, int x1, int x2End, std::uint32_t color) {
  if (y < 0 || y >= height_) return;
  int a = std::max(0, x1), b = std::min(width_, x2End);
  if (a >= b) return;
  std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + a, b - a, color);
  ++generation_;
}

void Surface::verticalPixels(int x, int y1, int y2End, std::uint32_t color) {
  if (x < 0 || x >= width_) return;
  int a = std::max(0, y1), b = std::min(height_, y2End);
  if (a >= b) return;
  std::uint32_t* p = pixels_.data() + static_cast<std::size_t>(a) * width_ + x;
  for (int y = a; y < b; ++y, p += width_) *p = color;
  ++generation_;
}

void Surface::fillPixels(int x1, int y1, int x2, int y2, std::uint32_t color) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int ya = std::max(0, y1), yb = std::min(height_ - 1, y2);
  int xa = std::max(0, x1), xb = std::min(width_ - 1, x2);
  if (xa > xb || ya > yb) return;
  for (int y = ya; y <= yb; ++y)
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + xa, xb - xa + 1, color);
  ++generation_;
}

void Surface::line(double x1, double y1, double x2, double y2, std::uint32_t color) {
  int px1 = toPixelX(x1), py1 = toPixelY(y1), px2 = toPixelX(x2), py2 = toPixelY(y2);
  if (py1 == py2) {
    if (px1 <= px2)
      horizontalPixels(py1, px1, px2, color);
    else
      horizontalPixels(py1, px2 + 1, px1 + 1, color);
    return;
  }
  if (px1 == px2) {
    if (py1 <= py2)
      verticalPixels(px1, py1, py2, color);
    else
      verticalPixels(px1, py2 + 1, py1 + 1, color);
    return;
  }
  // Oblique lines (only a host's own drawings): Bresenham without the end pixel, clipped by pixel.
  long dx = std::labs(static_cast<long>(px2) - px1), dy = -std::labs(static_cast<long>(py2) - py1);
  int sx = px1 < px2 ? 1 : -1, sy = py1 < py2 ? 1 : -1;
  long error = dx + dy;
  long x = px1, y = py1;
  long steps = std::max(dx, -dy);
  for (long i = 0; i < steps && i < 100000; ++i) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
    long e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
  ++generation_;
}

void Surface::box(double x1, double y1, double x2, double y2, std::uint32_t color) {
  fillPixels(toPixelX(x1), toPixelY(y1), toPixelX(x2), toPixelY(y2), color);
}

}  // namespace vorel
