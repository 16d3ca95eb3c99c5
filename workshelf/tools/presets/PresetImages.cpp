// Draws the pictures of the shipped presets into a resource folder:
// preset_images <res folder>. Thumbnails, background and ornament images of
// the template packages (plain, image container and scrambled JPEG forms),
// stamps and frames. Everything is drawn here from simple shapes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cli/Help.h"
#include "platform/imaging/ImageFiles.h"
#include "platform/imaging/JpegCodec.h"
#include "workshelf/tests/fixtures/ImageFixtures.h"

namespace {

namespace fx = orvane::workshelf::fixtures;

struct Rgba {
  uint8_t r, g, b, a;
};

// Pixels are stored row by row, with the alpha kept apart from the colour. Shapes are painted over
// one another, so the order of the paint calls decides what is on top.
struct Canvas {
  int width, height;
  std::vector<Rgba> px;
  Canvas(int w, int h, Rgba fill) : width(w), height(h), px(size_t(w) * h, fill) {}
  // Paints every pixel for which `inside` holds, with a soft edge of one pixel
  // from 4x4 supersampling.
  void paint(const std::function<bool(double, double)>& inside, Rgba c) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Counts how many of the 16 sample points, spaced a quarter pixel apart, lie inside the
        // shape.
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
        if (!hits) continue;
        Rgba& d = px[size_t(y) * width + x];
        // The colour's own alpha times the share of the pixel covered. An opaque colour with 8
        // hits gives 0.5: a red of 200 over 0 becomes 100, and an alpha of 0 becomes 127.
        double a = c.a / 255.0 * hits / 16.0;
        d.r = uint8_t(d.r + (c.r - d.r) * a);
        d.g = uint8_t(d.g + (c.g - d.g) * a);
        d.b = uint8_t(d.b + (c.b - d.b) * a);
        d.a = uint8_t(std::min(255.0, d.a + (255 - d.a) * a));
      }
    }
  }
};

// The shapes are tests on a point in pixel coordinates, with y growing downwards. They capture
// their numbers by value, so they stay valid after the function that made them returns.
std::function<bool(double, double)> circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
std::function<bool(double, double)> ring(double cx, double cy, double r1, double r2) {
  return [=](double x, double y) {
    double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d >= r1 * r1 && d <= r2 * r2;
  };
}
// The right and bottom edges are excluded, so rectangles side by side do not share sample points.
std::function<bool(double, double)> rect(double x0, double y0, double x1, double y1) {
  return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}
// A star of n points, outer radius r, inner radius r * k.
std::function<bool(double, double)> star(double cx, double cy, double r, int n, double k) {
  return [=](double x, double y) {
    double a = std::atan2(y - cy, x - cx) + M_PI / 2;
    double d = std::hypot(x - cx, y - cy);
    double seg = 2 * M_PI / n;
    // atan2 can make the angle negative, and fmod keeps the sign; adding one segment and reducing
    // again brings it into range. With five points, -30 degrees becomes 42 of 72, so t is about
    // 0.58.
    double t = std::fmod(std::fmod(a, seg) + seg, seg) / seg;  // 0..1 across one point
    // The edge runs from the inner radius at t = 0 out to the full radius at t = 0.5 and back.
    // With r 58 and k 0.45 that is 26.1 to 58.
    double edge = r * k + (r - r * k) * (1 - std::abs(2 * t - 1));
    return d <= edge;
  };
}
std::function<bool(double, double)> heart(double cx, double cy, double s) {
  return [=](double x, double y) {
    double u = (x - cx) / s, v = -(y - cy) / s + 0.3;
    double q = u * u + v * v - 1;
    return q * q * q - u * u * v * v * v <= 0;
  };
}
// A leaf: the overlap of two circles, turned by `angle`.
std::function<bool(double, double)> leaf(double cx, double cy, double len, double angle) {
  return [=](double x, double y) {
    double dx = x - cx, dy = y - cy;
    // Turns the point into the leaf's own axes, u along its length and v across it; at angle 0 the
    // leaf lies along x.
    double u = dx * std::cos(angle) + dy * std::sin(angle), v = -dx * std::sin(angle) + dy * std::cos(angle);
    // The circle centres sit `off` to either side of the middle, which leaves a half thickness of
    // 0.22 len and tips about 0.49 len from the centre. For len 26 that is 5.7 and 12.7 pixels.
    double r = len * 0.65, off = r - len * 0.22;
    return u * u + (v - off) * (v - off) <= r * r && u * u + (v + off) * (v + off) <= r * r;
  };
}

// Reorders the channels to blue, green, red, alpha for the encoder. The result is a string used as
// a byte buffer, the form that put and the container functions take.
std::string encodePng(const Canvas& c) {
  std::vector<uint8_t> bgra(c.px.size() * 4);
  for (size_t i = 0; i < c.px.size(); ++i) {
    const Rgba& p = c.px[i];
    bgra[i * 4] = p.b, bgra[i * 4 + 1] = p.g, bgra[i * 4 + 2] = p.r, bgra[i * 4 + 3] = p.a;
  }
  std::vector<uint8_t> png;
  if (!platform::imaging::encodePng(uint32_t(c.width), uint32_t(c.height), platform::imaging::PixelFormat::Bgra32,
                                    bgra.data(), size_t(c.width) * 4, png))
    throw std::runtime_error("cannot encode a PNG picture");
  return std::string(png.begin(), png.end());
}

// On white, since JPEG has no transparency.
std::string encodeJpeg(const Canvas& c) {
  std::string out;
  platform::imaging::JpegWriter writer;
  const auto append = [&out](const uint8_t* data, size_t size) {
    out.append(reinterpret_cast<const char*>(data), size);
    return true;
  };
  // From here on `ok` carries the first failure: it ends the row loop, and finish is then not
  // called.
  bool ok = writer.startWithDefaults(append, uint32_t(c.width), uint32_t(c.height), 3, 90);
  std::vector<uint8_t> row(size_t(c.width) * 3);
  for (int y = 0; y < c.height && ok; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const Rgba& p = c.px[size_t(y) * c.width + x];
      for (int k = 0; k < 3; ++k) {
        uint8_t v = k == 0 ? p.r : k == 1 ? p.g : p.b;
        // Blends with white by alpha: a clear pixel becomes 255, and black at alpha 128 becomes
        // 255 * 127 / 255 = 127.
        row[size_t(x) * 3 + k] = uint8_t((v * p.a + 255 * (255 - p.a)) / 255);
      }
    }
    ok = writer.writeRow(row.data());
  }
  if (!ok || !writer.finish()) throw std::runtime_error("cannot encode a JPEG picture: " + writer.error());
  return out;
}

// Set once by main before the first picture is drawn; put resolves its relative paths against it.
std::string g_root;
// Creates the folders on the way to the file, so the packages need not exist beforehand, and
// prints the relative path as a record of what was written.
void put(const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = std::filesystem::path(g_root) / rel;
  std::filesystem::create_directories(p.parent_path());
  fx::writeFile(p.string(), bytes);
  std::printf("%s\n", rel.c_str());
}

const Rgba kClear{0, 0, 0, 0};
const Rgba kGreen{76, 140, 92, 255}, kLeaf2{128, 176, 98, 255}, kSky{47, 111, 143, 255};
const Rgba kRose{192, 57, 43, 255}, kGold{232, 176, 48, 255}, kNavy{35, 57, 93, 255};

Canvas leaves(int w, int h) {
  // Clear but white, not black as in kClear, because paint mixes with the colour underneath: the
  // soft edges of the leaves then fade towards white.
  Canvas c(w, h, Rgba{255, 255, 255, 0});
  // The positions are laid out for a page 210 units wide, so the same drawing fits both sizes: s
  // is 2 at a width of 420 and 5 at 1050.
  double s = w / 210.0;
  for (int i = 0; i < 9; ++i) {
    // The first leaf of each step goes along the top from the left, the second along the bottom
    // from the right, with the colours swapped.
    double a = i * 0.7;
    c.paint(leaf(s * (12 + i * 23), s * (8 + (i % 3) * 7), s * 18, a), i % 2 ? kGreen : kLeaf2);
    c.paint(leaf(s * (200 - i * 23), h - s * (10 + (i % 3) * 6), s * 16, -a), i % 2 ? kLeaf2 : kGreen);
  }
  return c;
}

// The shared base is painted first, so `draw` can paint over the bar at the top.
Canvas thumbnail(const std::function<void(Canvas&)>& draw) {
  Canvas c(160, 160, Rgba{250, 250, 247, 255});
  c.paint(rect(0, 0, 160, 6), kSky);
  draw(c);
  return c;
}

Canvas corner(int size, Rgba color) {
  Canvas c(size, size, kClear);
  // The rings are centred on the canvas corner, so only a quarter of each shows. At size 128 the
  // first runs from radius 64 to about 71.7. All measures are shares of the size, which keeps the
  // small and the print picture alike.
  for (int i = 0; i < 3; ++i) c.paint(ring(0, 0, size * (0.5 + i * 0.15), size * (0.56 + i * 0.15)), color);
  c.paint(star(size * 0.25, size * 0.25, size * 0.16, 5, 0.45), kGold);
  return c;
}

Canvas ribbon(int w, int h) {
  // Opaque white, as the ribbon is stored as JPEG.
  Canvas c(w, h, Rgba{255, 255, 255, 255});
  c.paint(rect(0, h * 0.3, w, h * 0.7), kRose);
  c.paint(heart(w / 2.0, h / 2.0, h * 0.3), Rgba{255, 235, 238, 255});
  return c;
}

Canvas rings(int size) {
  Canvas c(size, size, Rgba{244, 248, 252, 255});
  // The outermost ring ends at 0.465 of the size, still inside the canvas; at 400 pixels the rings
  // run from radius 80 to 186.
  for (int i = 0; i < 6; ++i)
    c.paint(ring(size / 2.0, size / 2.0, size * (0.2 + i * 0.05), size * (0.215 + i * 0.05)), i % 2 ? kSky : kNavy);
  return c;
}

Canvas cutGuide(int w, int h) {
  Canvas c(w, h, kClear);
  Rgba line{150, 160, 170, 255};
  // The places are shares of the width and height, but the lines are two pixels thick at every
  // size, so they look finer on the print picture.
  for (double x : {0.08, 0.47, 0.53, 0.92}) c.paint(rect(w * x - 1, 0, w * x + 1, h), line);
  for (double y : {0.09, 0.45, 0.53, 0.89}) c.paint(rect(0, h * y - 1, w, h * y + 1), line);
  return c;
}

// Each image apart from the thumbnails is drawn twice, small and as "_print", by the same function
// at another size. Both sizes keep the same proportions, such as 420x594 and 1050x1485, so that
// the two show the same picture.
void packages() {
  const std::string cal = "templates_preset/Calendar/cal_twelve_months.mig/template/";
  put(cal + "thumbnail.png", encodePng(thumbnail([](Canvas& c) {
        c.paint(rect(20, 20, 140, 80), Rgba{232, 238, 242, 255});
        // Four rows of seven boxes, 13 pixels wide in steps of 17, with the first column in
        // another colour.
        for (int r = 0; r < 4; ++r)
          for (int k = 0; k < 7; ++k) c.paint(rect(20 + k * 17, 90 + r * 15, 33 + k * 17, 101 + r * 15), k == 0 ? kRose : kSky);
        c.paint(leaf(30, 25, 20, 0.6), kGreen);
      })));
  put(cal + "images/leaves.png", encodePng(leaves(420, 594)));
  put(cal + "images/leaves_print.png", encodePng(leaves(1050, 1485)));

  const std::string photo = "templates_preset/PhotoLayout/photo_three_frames.mig/template/";
  put(photo + "thumbnail.png", encodePng(thumbnail([](Canvas& c) {
        for (int i = 0; i < 3; ++i) c.paint(rect(14 + i * 47, 40, 52 + i * 47, 120), Rgba{223, 230, 233, 255});
        c.paint(star(18, 22, 12, 5, 0.45), kGold);
        c.paint(heart(80, 138, 9), kRose);
      })));
  put(photo + "images/corner_plain.png", encodePng(corner(128, kSky)));
  put(photo + "images/corner_plain_print.png", encodePng(corner(512, kSky)));
  // The container is put around a finished PNG, so the picture has to be encoded first; the ribbon
  // below likewise becomes a JPEG before it is scrambled.
  put(photo + "images/corner_box.vqk", fx::makeVqk(encodePng(corner(128, kGreen)), 2));
  put(photo + "images/corner_box_print.vqk", fx::makeVqk(encodePng(corner(512, kGreen)), 2));
  put(photo + "images/ribbon.qbjpeg", fx::scramble(encodeJpeg(ribbon(256, 128))));
  put(photo + "images/ribbon_print.qbjpeg", fx::scramble(encodeJpeg(ribbon(1024, 512))));

  const std::string disc = "templates_preset/DiscLabel/disc_rings.mig/template/";
  put(disc + "thumbnail.png", encodePng(thumbnail([](Canvas& c) {
        c.paint(ring(80, 85, 14, 60), kNavy);
        c.paint(ring(80, 85, 28, 40), kSky);
      })));
  put(disc + "images/rings.png", encodePng(rings(400)));
  put(disc + "images/rings_print.png", encodePng(rings(1200)));

  const std::string id = "templates_preset/IDPhoto/id_four_up.mig/template/";
  put(id + "thumbnail.png", encodePng(thumbnail([](Canvas& c) {
        for (int i = 0; i < 4; ++i) {
          // i % 2 is the column and i / 2, in whole numbers, the row: i = 3 gives x 85 and y 90.
          double x = 35 + (i % 2) * 50, y = 25 + (i / 2) * 65;
          c.paint(rect(x, y, x + 40, y + 52), Rgba{238, 241, 244, 255});
          c.paint(circle(x + 20, y + 20, 9), Rgba{154, 167, 177, 255});
          c.paint(rect(x + 8, y + 32, x + 32, y + 52), Rgba{154, 167, 177, 255});
        }
      })));
  put(id + "images/cut_guide.png", encodePng(cutGuide(178, 254)));
  put(id + "images/cut_guide_print.png", encodePng(cutGuide(890, 1270)));
}

void stampsAndFrames() {
  auto stamp = [](const std::function<void(Canvas&)>& draw) {
    Canvas c(128, 128, kClear);
    draw(c);
    return encodePng(c);
  };
  put("templates_preset/stamps/heart.png", stamp([](Canvas& c) { c.paint(heart(64, 60, 40), kRose); }));
  put("templates_preset/stamps/star.png", stamp([](Canvas& c) { c.paint(star(64, 68, 58, 5, 0.45), kGold); }));
  // The disc goes on last and covers the middle of the star, whose inner radius of 42 leaves a rim
  // around the disc's 34.
  put("templates_preset/stamps/sun.png", stamp([](Canvas& c) {
        c.paint(star(64, 64, 60, 12, 0.7), kGold);
        c.paint(circle(64, 64, 34), Rgba{246, 206, 82, 255});
      }));
  // A frame of eight pieces: four corners (1-4) and four edges (5-8).
  const std::string frames = "templates_preset/frames/";
  for (int pos = 1; pos <= 8; ++pos) {
    bool edge = pos > 4;
    // Corner pieces are square; all four edge pieces are drawn as the same lying strip.
    Canvas c(edge ? 256 : 96, edge ? 32 : 96, kClear);
    if (edge) {
      // Eight upright leaves at 16, 48 and so on to 240, one in every 32 pixels, so the pattern
      // carries on when strips are set end to end.
      for (int i = 0; i < 8; ++i) c.paint(leaf(16 + i * 32, 16, 26, M_PI / 2), i % 2 ? kGreen : kLeaf2);
    } else {
      c.paint(ring(48, 48, 30, 40), kGreen);
      // A quarter turn for each position: the leaf stands upright in pieces 1 and 3 and lies flat
      // in 2 and 4.
      c.paint(leaf(48, 48, 40, pos * M_PI / 2), kLeaf2);
    }
    put(frames + "vine_" + std::to_string(pos) + ".png", encodePng(c));
  }
  Canvas thumb(120, 120, Rgba{255, 255, 255, 255});
  // A border 12 pixels wide; the discs below are centred in its corners, 6 pixels from either
  // side.
  thumb.paint([](double x, double y) { return x < 12 || y < 12 || x > 108 || y > 108; }, kGreen);
  for (double p : {6.0, 114.0})
    for (double q : {6.0, 114.0}) thumb.paint(circle(p, q, 10), kLeaf2);
  put(frames + "vine_thumbnail.png", encodePng(thumb));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kTool[] = "preset_images";
  constexpr char kUsage[] =
      "usage: preset_images RES-FOLDER\n"
      "  Draws the pictures of the preset templates, stamps and frames into the preset\n"
      "  resource folder RES-FOLDER, which must exist.\n";
  if (platform::cli::askedForHelp(argc, argv)) return std::fputs(kUsage, stdout), 0;
  if (argc != 2) return platform::cli::usageError(kTool, "one RES-FOLDER is needed", kUsage);
  std::error_code ec;
  // The folder must already be there, so a mistyped path ends the run instead of creating a new
  // tree.
  if (!std::filesystem::is_directory(argv[1], ec))
    return platform::cli::failure(kTool, std::string(argv[1]) + " is no folder");
  g_root = argv[1];
  // An encoder or folder error stops the run at that picture; those written before it stay in
  // place.
  try {
    packages();
    stampsAndFrames();
  } catch (const std::exception& e) {
    return platform::cli::failure(kTool, e.what());
  }
  return 0;
}
