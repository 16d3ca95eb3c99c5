// Draws a collage layout to a PNG, to look at what the engine made. A picture
// given as a photo file is drawn into its cell, turned by the cell's rotation
// and cut to fill it; one given as a size is a flat colour with a darker frame
// and a mark on the edge that is its top once turned. The seams show as white.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cli/Help.h"
#include "platform/cli/Options.h"
#include "platform/imaging/ImageFiles.h"
#include "workshelf/works/collage/CollageLayout.h"

using orvane::workshelf::CollageLayout;
namespace cli = platform::cli;
namespace img = platform::imaging;

namespace {

constexpr char kTool[] = "collagedraw";
constexpr long long kLargestPrint = 100000;
// The numbers of the command line, in the layout's own bounds.
const cli::Field kLandscape{"LANDSCAPE", 0, 1};
const cli::Field kPrintSides[2] = {{"WIDTH", CollageLayout::kMinPrintSide, kLargestPrint},
                                   {"HEIGHT", CollageLayout::kMinPrintSide, kLargestPrint}};
const cli::Field kPictureSides[2] = {{"W", CollageLayout::kMinPictureSide, CollageLayout::kMaxPictureSide},
                                     {"H", CollageLayout::kMinPictureSide, CollageLayout::kMaxPictureSide}};
const cli::Field kOrientation{"ORIENTATION", 1, 8};

// Put together at start-up from the fields and layout constants, so the help follows their bounds.
// It has to stay below the fields it reads, because objects of one file are initialised in order.
const std::string kUsage =
    "usage: collagedraw OUT.png CAPACITY LANDSCAPE WIDTH HEIGHT PICTURE...\n"
    "  Lays out the pictures as a collage of CAPACITY cells (" + std::to_string(CollageLayout::kSmallCapacity) +
    " or " + std::to_string(CollageLayout::kMaxPictures) + ") on a print of WIDTH x HEIGHT\n"
    "  pixels (" + cli::rangeText(kPrintSides[0]) + "; LANDSCAPE 0 or 1), prints each cell as a JSON line and\n"
    "  draws the print.\n"
    "  PICTURE is PHOTO[:ORIENTATION] (a JPEG, PNG or BMP file) or WxH[:ORIENTATION] (" +
    cli::rangeText(kPictureSides[0]) + " each,\n"
    "  the longer at most " + std::to_string(CollageLayout::kMaxAspect) + " times the shorter);\n"
    "  ORIENTATION is the EXIF orientation " + cli::rangeText(kOrientation) + " (default 1).\n";

// The sides are those before any turn; the orientation goes to the layout separately.
struct Picture {
  uint32_t width = 0, height = 0;
  int orientation = 1;
  img::BgrPicture photo;  // empty for a picture given by its size
};

// "WxH[:o]" or "FILE[:o]"; 0, or the exit code with `error`: a usage error
// for a bad text, a failure for a photo that cannot be read.
int parsePicture(const std::string& text, Picture& picture, std::string& error) {
  std::string body = text;
  // The last colon splits off the orientation: "a:b.jpg:6" is the file "a:b.jpg" with orientation
  // 6.
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    long long orientation = 0;
    if (auto bad = cli::readNumber(kOrientation, text.substr(colon + 1), orientation))
      return error = text + ": " + *bad, cli::kUsageError;
    picture.orientation = int(orientation);
    body = text.substr(0, colon);
  }
  // WxH where both are numbers; anything else names a photo file.
  const size_t by = body.find('x');
  // Both sides are first tried against a wide range, so a size out of bounds gets an error about
  // the number and is not looked up as a file. "box.jpg" has an x too, but "bo" is no number, so
  // it is a photo.
  if (by != std::string::npos && cli::wholeNumber(body.substr(0, by).c_str(), 0, LLONG_MAX) &&
      cli::wholeNumber(body.substr(by + 1).c_str(), 0, LLONG_MAX)) {
    long long side[2] = {0, 0};
    const std::string texts[2] = {body.substr(0, by), body.substr(by + 1)};
    for (int k = 0; k < 2; ++k)
      if (auto bad = cli::readNumber(kPictureSides[k], texts[k], side[k]))
        return error = text + ": " + *bad, cli::kUsageError;
    // Multiplying instead of dividing keeps the comparison exact: were the limit 3, 300x100 would
    // pass and 301x100 would not.
    if (side[0] > side[1] * CollageLayout::kMaxAspect || side[1] > side[0] * CollageLayout::kMaxAspect)
      return error = text + ": the longer side is more than " + std::to_string(CollageLayout::kMaxAspect) +
                     " times the shorter",
             cli::kUsageError;
    picture.width = uint32_t(side[0]), picture.height = uint32_t(side[1]);
    return 0;
  }
  std::string why;
  // A photo's sides are not held against the bounds here; main fails later if addImage refuses
  // them.
  if (!img::readBgrPicture(body, picture.photo, why)) return error = body + " " + why, cli::kFailed;
  picture.width = picture.photo.width, picture.height = picture.photo.height;
  return 0;
}

// A picture of three bytes per pixel in the order blue, green, red, its rows packed without
// padding. It starts white, so whatever no cell covers stays white.
class Canvas {
 public:
  Canvas(int width, int height) : w_(width), h_(height), bgr_(size_t(width) * height * 3, 255) {}
  // The right and bottom edges are excluded, so rectangles that share an edge do not overlap.
  // Parts outside the canvas are cut off, and an empty or reversed rectangle paints nothing.
  void paint(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) put(x, y, r, g, b);
  }
  // The photo turned clockwise by `rotation` degrees, scaled to cover the
  // cell and centred in it.
  void photo(const img::BgrPicture& p, int rotation, int x0, int y0, int x1, int y1) {
    // A quarter turn swaps the sides; tw and th are the photo's size as it stands after turning.
    const bool quarter = rotation == 90 || rotation == 270;
    const double tw = quarter ? p.height : p.width, th = quarter ? p.width : p.height;
    const double cw = x1 - x0, ch = y1 - y0;
    if (cw <= 0 || ch <= 0) return;
    // The larger ratio covers the cell in both directions and the surplus is cut. A 400x200 photo
    // in a 100x100 cell has ratios 0.25 and 0.5; at 0.5 it becomes 200x100 and loses 50 pixels on
    // either side.
    const double s = std::max(cw / tw, ch / th);
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) {
        // Goes backwards from the centre of each canvas pixel to the nearest photo pixel, so no
        // gaps can arise. In the 400x200 example the first column gives (0.5 - 50) / 0.5 + 200 =
        // 101 and the last gives 299. The clamp catches results that fall just outside the photo.
        const long tx = std::clamp(long((x + 0.5 - x0 - cw / 2) / s + tw / 2), 0L, long(tw) - 1);
        const long ty = std::clamp(long((y + 0.5 - y0 - ch / 2) / s + th / 2), 0L, long(th) - 1);
        long sx = tx, sy = ty;
        // Undoes the turn to find the stored pixel. At 90 degrees the turned top left corner (0,
        // 0) reads column 0 of the last row, since a clockwise turn brings the bottom left corner
        // up there.
        if (rotation == 90) sx = ty, sy = long(p.height) - 1 - tx;
        if (rotation == 180) sx = long(p.width) - 1 - tx, sy = long(p.height) - 1 - ty;
        if (rotation == 270) sx = long(p.width) - 1 - ty, sy = tx;
        const uint8_t* from = &p.bgr[(size_t(sy) * p.width + size_t(sx)) * 3];
        put(x, y, from[2], from[1], from[0]);
      }
    }
  }
  bool write(const std::string& path) const { return img::writeBgrPng(path, w_, h_, bgr_.data(), size_t(w_) * 3); }

 private:
  void put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Has no bounds check of its own; paint and photo clip their loops to the canvas before
    // calling it.
    uint8_t* p = &bgr_[(size_t(y) * w_ + x) * 3];
    p[0] = b, p[1] = g, p[2] = r;
  }
  int w_, h_;
  std::vector<uint8_t> bgr_;
};

}  // namespace

int main(int argc, char** argv) {
  if (cli::askedForHelp(argc, argv)) return std::fputs(kUsage.c_str(), stdout), 0;
  if (argc < 7) return cli::usageError(kTool, "too few arguments", kUsage.c_str());
  const auto bad = [](const std::string& what) { return cli::usageError(kTool, what, kUsage.c_str()); };
  // Parsed over the whole range first, so that every number other than the two capacities gets the
  // same message.
  const auto capacity = cli::wholeNumber(argv[2], 0, LLONG_MAX);
  if (!capacity || (*capacity != CollageLayout::kSmallCapacity && *capacity != CollageLayout::kMaxPictures))
    return bad("CAPACITY takes " + std::to_string(CollageLayout::kSmallCapacity) + " or " +
               std::to_string(CollageLayout::kMaxPictures) + ", not \"" + argv[2] + "\"");
  long long landscape = 0, printW = 0, printH = 0;
  if (auto why = cli::readNumber(kLandscape, argv[3], landscape)) return bad(*why);
  if (auto why = cli::readNumber(kPrintSides[0], argv[4], printW)) return bad(*why);
  if (auto why = cli::readNumber(kPrintSides[1], argv[5], printH)) return bad(*why);
  // Fewer pictures than cells are let through to the layout; the argument count above already
  // ensures at least one.
  if (argc - 6 > *capacity)
    return bad(std::to_string(argc - 6) + " pictures do not fit in " + std::to_string(*capacity) + " cells");
  // Nothing is laid out for a print that could not be written.
  const std::filesystem::path out(argv[1]);
  std::error_code ec;
  // A bare file name has no parent path and passes. With the error code, a folder that cannot be
  // examined counts as missing instead of throwing.
  if (out.has_parent_path() && !std::filesystem::is_directory(out.parent_path(), ec))
    return cli::failure(kTool, std::string("cannot write ") + argv[1] + ": " + out.parent_path().string() +
                                   " is no folder");
  std::vector<Picture> pictures(size_t(argc - 6));
  for (int i = 6; i < argc; ++i) {
    std::string error;
    if (const int code = parsePicture(argv[i], pictures[size_t(i - 6)], error); code != 0)
      return code == cli::kUsageError ? bad(error) : cli::failure(kTool, error);
  }
  CollageLayout layout;
  if (!layout.setCapacity(int(*capacity)) ||
      layout.initializePrint(landscape != 0, uint32_t(printW), uint32_t(printH)) != 0)
    return cli::failure(kTool, "the layout refused the print");
  // A picture's id is its index in `pictures`, so argument 6 + id names it in messages and
  // getLayout finds its cell below.
  for (size_t id = 0; id < pictures.size(); ++id) {
    if (layout.addImage(uint32_t(id), pictures[id].width, pictures[id].height, pictures[id].orientation) != 0)
      return cli::failure(kTool, std::string("the layout refused picture ") + argv[6 + id]);
  }
  if (layout.calculate(0) != 0) return cli::failure(kTool, "the layout found no arrangement");

  // A whole divisor that keeps the longer drawn side below 2400 pixels: a 3000x2000 print is
  // halved to 1500x1000, and one of 2399 is drawn at full size.
  const int scale = int(std::max<long long>(1, std::max(printW, printH) / 1200));
  // On a very long print the short side could divide down to 0, hence the minimum of 1.
  const int W = std::max(1, int(printW / scale)), H = std::max(1, int(printH / scale));
  Canvas canvas(W, H);
  // The printable area inside the margins.
  canvas.paint(100 / scale, 100 / scale, W - 100 / scale, 100 / scale + 1, 200, 200, 200);
  // The margin lines are painted before the pictures, so a cell reaching over them hides them.
  canvas.paint(100 / scale, H - 100 / scale, W - 100 / scale, H - 100 / scale + 1, 200, 200, 200);
  for (size_t id = 0; id < pictures.size(); ++id) {
    const auto p = layout.getLayout(uint32_t(id));
    if (!p) continue;
    // Both edges are scaled, not the width, so touching cells still touch. At scale 2, x 101 and
    // width 101 end at 202 / 2 = 101, where a neighbour at 202 begins; 50 + 101 / 2 would stop at
    // 100 and show a false seam.
    const int x0 = p->x / scale, y0 = p->y / scale, x1 = (p->x + p->width) / scale, y1 = (p->y + p->height) / scale;
    if (!pictures[id].photo.bgr.empty()) {
      canvas.photo(pictures[id].photo, p->rotation, x0, y0, x1, y1);
    } else {
      // The channels stay between 80 and 239 and differ from id to id: id 0 gives 80, 80, 80 and
      // id 1 gives 147, 211, 109. Halved, they make the three pixel frame.
      const uint8_t r = uint8_t(80 + (id * 67) % 160), g = uint8_t(80 + (id * 131) % 160),
                    b = uint8_t(80 + (id * 29) % 160);
      canvas.paint(x0, y0, x1, y1, r / 2, g / 2, b / 2);
      canvas.paint(x0 + 3, y0 + 3, x1 - 3, y1 - 3, r, g, b);
      const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
      // The turn is clockwise, so the picture's top edge ends up on the right at 90, at the bottom
      // at 180 and on the left at 270.
      switch (p->rotation) {
        case 90: canvas.paint(x1 - 12, my - 6, x1 - 3, my + 6, 0, 0, 0); break;
        case 180: canvas.paint(mx - 6, y1 - 12, mx + 6, y1 - 3, 0, 0, 0); break;
        case 270: canvas.paint(x0 + 3, my - 6, x0 + 12, my + 6, 0, 0, 0); break;
        default: canvas.paint(mx - 6, y0 + 3, mx + 6, y0 + 12, 0, 0, 0); break;
      }
    }
    // The printed numbers are in print pixels, not reduced by the scale of the drawing.
    std::printf("{\"imgId\":%zu,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"rotation\":%d}\n", id, p->x, p->y,
                p->width, p->height, p->rotation);
  }
  if (!canvas.write(argv[1])) return cli::failure(kTool, std::string("cannot write ") + argv[1]);
  return 0;
}
