// Draws the pictures of the control's five buttons as GIF files, for each resolution class:
//   make_button_pictures OUTPUT_DIR
// writes OUTPUT_DIR/Standard/VorelTrend/VorelTrend_<key>_<class>.gif. The shapes are drawn at 4x4
// samples per pixel, blended over the button grey, and the uncovered pixels are transparent.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};
// Serves both as the backdrop that partly covered pixels are blended with and as the filler for
// unused palette entries.
constexpr Rgb kButtonGrey{0xC0, 0xC0, 0xC0};
constexpr Rgb kFrame{0x30, 0x30, 0x30};
constexpr Rgb kGlass{0xDD, 0xEE, 0xFF};
constexpr Rgb kPlus{0x00, 0x80, 0x00};
constexpr Rgb kMinus{0xC0, 0x00, 0x00};
constexpr Rgb kArrow{0x20, 0x40, 0x90};
constexpr Rgb kReload{0x20, 0x70, 0x20};

// A shape: the colour at a point of the unit square (y downwards), or nothing.
using Shape = std::function<std::optional<Rgb>(double u, double v)>;

// Projects the point onto the line and clamps t to the segment, which gives strokes round ends.
// For 0.63,0.63 to 0.88,0.88 the point 1,1 has t = 1.48, clamped to 1, and a distance of about
// 0.17. The two ends must differ, or the division is by zero.
double distanceToSegment(double u, double v, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = std::clamp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(u - (ax + t * dx), v - (ay + t * dy));
}

// p holds x,y pairs, so side() takes the index of each corner's x. A point is inside when it lies
// on the same side of all three edges; accepting both signs makes the corner order irrelevant, and
// points on an edge count as inside.
bool inTriangle(double u, double v, const std::array<double, 6>& p) {
  auto side = [&](int i, int j) {
    return (p[j] - p[i]) * (v - p[i + 1]) - (p[j + 1] - p[i + 1]) * (u - p[i]);
  };
  double a = side(0, 2), b = side(2, 4), c = side(4, 0);
  return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

std::optional<Rgb> magnifier(double u, double v, bool plus) {
  const double cx = 0.42, cy = 0.42, r = 0.28, ring = 0.075;
  // The handle is tested first and so covers the ring where they meet. It starts about 0.30 from
  // the centre, within the ring's band of 0.2425 to 0.3175, so no gap opens between them.
  if (distanceToSegment(u, v, 0.63, 0.63, 0.88, 0.88) < 0.075) return kFrame;
  double d = std::hypot(u - cx, v - cy);
  if (std::fabs(d - r) < ring / 2) return kFrame;
  // The ring's band has already returned, so d >= r now means outside the lens and anything
  // smaller is glass.
  if (d >= r) return std::nullopt;
  // Both are half lengths: the sign's bars are 0.32 long and 0.09 thick, which fits within the
  // glass.
  const double arm = 0.16, bar = 0.045;
  bool horizontal = std::fabs(v - cy) < bar && std::fabs(u - cx) < arm;
  bool vertical = plus && std::fabs(u - cx) < bar && std::fabs(v - cy) < arm;
  if (horizontal || vertical) return plus ? kPlus : kMinus;
  return kGlass;
}

std::optional<Rgb> arrow(double u, double v, bool left) {
  // The shape below points left with its tip at u = 0.10. Mirroring u gives the right arrow, whose
  // tip at 0.90 maps to 0.10.
  if (!left) u = 1 - u;
  // The shaft starts at 0.44, inside the head that ends at 0.50, so the two overlap without a
  // seam.
  if (u > 0.44 && u < 0.88 && std::fabs(v - 0.5) < 0.11) return kArrow;
  if (inTriangle(u, v, {0.10, 0.5, 0.50, 0.16, 0.50, 0.84})) return kArrow;
  return std::nullopt;
}

std::optional<Rgb> reload(double u, double v) {
  const double cx = 0.5, cy = 0.52, r = 0.28, ring = 0.1;
  // With y downwards, negative angles lie in the upper half. The gap runs from about -109 to -43
  // degrees and does not cross the jump of atan2 at 180 degrees, so two plain comparisons are
  // enough.
  const double gapFrom = -1.9, gapTo = -0.75;  // the open part of the circle, upper right
  double a = std::atan2(v - cy, u - cx);
  double d = std::hypot(u - cx, v - cy);
  if (std::fabs(d - r) < ring / 2 && !(a > gapFrom && a < gapTo)) return kReload;
  // The head at the end of the arc, pointing into the gap (clockwise on screen).
  double px = cx + r * std::cos(gapTo), py = cy + r * std::sin(gapTo);
  // The tangent towards smaller angles, about (-0.68, -0.73) here: up and to the left, into the
  // gap.
  double tx = std::sin(gapTo), ty = -std::cos(gapTo);
  double nx = std::cos(gapTo), ny = std::sin(gapTo);
  const double head = 0.15;
  // The tip lies 0.18 ahead of the arc's end, near 0.58,0.20. The base reaches 0.15 to each side
  // along the radius, three times the ring's thickness in all.
  if (inTriangle(u, v,
                 {px + tx * head * 1.2, py + ty * head * 1.2, px + nx * head, py + ny * head, px - nx * head,
                  py - ny * head}))
    return kReload;
  return std::nullopt;
}

// Renders a shape into a square of the picture's height, centred; palette index 0 is transparent.
bool writeGif(const std::string& file, int width, int height, const Shape& shape) {
  constexpr int kSamples = 4;
  // An 80 x 48 picture has a margin of 16 columns on each side, where u falls outside 0 to 1 and
  // the pixels stay transparent.
  const double side = height, left = (width - side) / 2;
  // Entry 0 is taken by the transparent colour and never enters the index, so a blended colour
  // equal to the grey still gets an opaque entry of its own.
  std::vector<Rgb> colours{kButtonGrey};
  std::map<int, int> index;
  std::vector<GifPixelType> pixels(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int hits = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          double u = (x + (sx + 0.5) / kSamples - left) / side, v = (y + (sy + 0.5) / kSamples) / side;
          if (u < 0 || u > 1) continue;
          if (auto c = shape(u, v)) {
            ++hits;
            r += c->r, g += c->g, b += c->b;
          }
        }
      if (hits == 0) continue;
      const int all = kSamples * kSamples, rest = all - hits;
      // Coarse steps keep the palette well below 256 entries.
      auto blend = [&](int sum, int grey) {
        // Missed samples count as grey, then the mean is rounded to a multiple of 16. Four hits of
        // 0x30 give (192 + 12 * 192) / 16 = 156, rounded to 160. A full 255 would round to 256,
        // hence the limit.
        return std::min(255, ((sum + rest * grey) / all + 8) / 16 * 16);
      };
      Rgb c{blend(r, kButtonGrey.r), blend(g, kButtonGrey.g), blend(b, kButtonGrey.b)};
      int key = c.r << 16 | c.g << 8 | c.b;
      auto it = index.find(key);
      if (it == index.end()) {
        // A GIF palette holds at most 256 colours; giving up here happens before any file is
        // created.
        if (colours.size() >= 256) return false;
        it = index.emplace(key, static_cast<int>(colours.size())).first;
        colours.push_back(c);
      }
      pixels[static_cast<std::size_t>(y) * width + x] = static_cast<GifPixelType>(it->second);
    }

  // giflib accepts only palette sizes that are powers of two: 37 colours would take 64 entries,
  // the rest filled with grey.
  int mapSize = 2;
  while (mapSize < static_cast<int>(colours.size())) mapSize *= 2;
  std::vector<GifColorType> map(static_cast<std::size_t>(mapSize), GifColorType{0xC0, 0xC0, 0xC0});
  for (std::size_t i = 0; i < colours.size(); ++i)
    map[i] = GifColorType{static_cast<GifByteType>(colours[i].r), static_cast<GifByteType>(colours[i].g),
                          static_cast<GifByteType>(colours[i].b)};
  int error = 0;
  // The false lets an existing file be overwritten, so the tool can be run again on the same
  // folder.
  GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
  if (gif == nullptr) return false;
  // Transparency needs the GIF89a format, and the version has to be chosen before the screen
  // descriptor writes the header.
  EGifSetGifVersion(gif, true);
  ColorMapObject* colourMap = GifMakeMapObject(mapSize, map.data());
  bool ok = colourMap != nullptr;
  int depth = 1;
  while ((1 << depth) < mapSize) ++depth;
  // From here on each step runs only if those before it succeeded, in the order of the blocks in
  // the file. The transparency extension must precede the image it applies to.
  ok = ok && EGifPutScreenDesc(gif, width, height, depth, 0, colourMap) == GIF_OK;
  GifByteType control[4] = {0x01, 0, 0, 0};  // transparent colour: index 0
  ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < height; ++y)
    ok = EGifPutLine(gif, pixels.data() + static_cast<std::size_t>(y) * width, width) == GIF_OK;
  // giflib copies the palette into the file object, so this one is still ours to free.
  GifFreeMapObject(colourMap);
  // Closing runs after failed steps too, as it releases the file object. It also writes the end of
  // the file, so its own failure counts; a partial file is left in place.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  // giflib creates files readable by their owner only; pictures are shared.
  std::error_code ec;
  std::filesystem::permissions(file,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               ec);
  return ok && !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Standard" / "VorelTrend";
  std::error_code ec;
  // Folders that already exist are no error.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  // Buttons are 1500 x 900 twips at 1280 (100 x 60 pixels), scaled as the control scales them;
  // the picture leaves a margin for the button's border.
  struct Class {
    int aufloesung, width, height;
  };
  const Class classes[] = {{1280, 100, 60}, {1024, 80, 45}, {800, 62, 35}};
  const std::pair<const char*, Shape> keys[] = {
      {"_ZoomPlus_", [](double u, double v) { return magnifier(u, v, true); }},
      {"_ZoomMinus_", [](double u, double v) { return magnifier(u, v, false); }},
      {"_Left_", [](double u, double v) { return arrow(u, v, true); }},
      {"_Right_", [](double u, double v) { return arrow(u, v, false); }},
      {"_Actual_", reload}};
  for (const Class& c : classes)
    for (const auto& [key, shape] : keys) {
      // Four fifths of the button, rounded: 80 x 48, 64 x 36 and 50 x 28 pixels for the three
      // classes.
      int w = static_cast<int>(std::lround(c.width * 0.8)), h = static_cast<int>(std::lround(c.height * 0.8));
      std::string file =
          (folder / ("VorelTrend" + std::string(key) + std::to_string(c.aufloesung) + ".gif")).string();
      // The first failure ends the run with status 1; pictures already written stay.
      if (!writeGif(file, w, h, shape)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
      }
    }
  return 0;
}
