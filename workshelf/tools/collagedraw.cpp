// Draws a collage layout to a PNG, to look at what the engine made.
//   collagedraw <out.png> <capacity> <landscape 0|1> <print width> <print height> <W>x<H>[:orientation] ...
// Each picture is a flat colour with a darker frame and a mark on the edge
// that is its top once turned by its rotation; the seams show as white.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cli/Help.h"
#include "workshelf/works/collage/CollageLayout.h"

using orvane::workshelf::CollageLayout;

namespace {

bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

constexpr char kUsage[] = "usage: collagedraw out.png capacity landscape width height WxH[:orientation]...\n";

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return std::fputs(kUsage, stdout), 0;
  if (argc < 7) return std::fputs(kUsage, stderr), 2;
  CollageLayout layout;
  const int printW = std::atoi(argv[4]), printH = std::atoi(argv[5]);
  if (!layout.setCapacity(std::atoi(argv[2])) ||
      layout.initializePrint(std::atoi(argv[3]) != 0, uint32_t(printW), uint32_t(printH)) != 0) {
    std::fprintf(stderr, "print refused\n");
    return 1;
  }
  int count = 0;
  for (int i = 6; i < argc; ++i) {
    unsigned w = 0, h = 0;
    int orientation = 1;
    if (std::sscanf(argv[i], "%ux%u:%d", &w, &h, &orientation) < 2 ||
        layout.addImage(uint32_t(count), w, h, orientation) != 0) {
      std::fprintf(stderr, "picture %s refused\n", argv[i]);
      return 1;
    }
    ++count;
  }
  if (layout.calculate(0) != 0) return 1;

  const int scale = std::max(1, std::max(printW, printH) / 1200);
  const int W = printW / scale, H = printH / scale;
  std::vector<unsigned char> rgb(size_t(W) * H * 3, 255);
  const auto paint = [&](int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b) {
    for (int y = std::max(0, y0); y < std::min(H, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(W, x1); ++x) {
        unsigned char* p = &rgb[(size_t(y) * W + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
      }
  };
  // The printable area inside the margins.
  paint(100 / scale, 100 / scale, W - 100 / scale, 100 / scale + 1, 200, 200, 200);
  paint(100 / scale, H - 100 / scale, W - 100 / scale, H - 100 / scale + 1, 200, 200, 200);
  for (int id = 0; id < count; ++id) {
    const auto p = layout.getLayout(uint32_t(id));
    if (!p) continue;
    const unsigned char r = 80 + (id * 67) % 160, g = 80 + (id * 131) % 160, b = 80 + (id * 29) % 160;
    const int x0 = p->x / scale, y0 = p->y / scale, x1 = (p->x + p->width) / scale, y1 = (p->y + p->height) / scale;
    paint(x0, y0, x1, y1, r / 2, g / 2, b / 2);
    paint(x0 + 3, y0 + 3, x1 - 3, y1 - 3, r, g, b);
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    switch (p->rotation) {
      case 90: paint(x1 - 12, my - 6, x1 - 3, my + 6, 0, 0, 0); break;
      case 180: paint(mx - 6, y1 - 12, mx + 6, y1 - 3, 0, 0, 0); break;
      case 270: paint(x0 + 3, my - 6, x0 + 12, my + 6, 0, 0, 0); break;
      default: paint(mx - 6, y0 + 3, mx + 6, y0 + 12, 0, 0, 0); break;
    }
    std::printf("{\"imgId\":%d,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"rotation\":%d}\n", id, p->x, p->y,
                p->width, p->height, p->rotation);
  }
  return writePng(argv[1], W, H, rgb) ? 0 : 1;
}
