// Writes a generated photo as a JPEG file, for the demo and for a person
// trying the print road from a shell: a landscape of sky, sun and ground, so
// that a print shows at a glance which way up it came out and how it was cut.
#include <algorithm>
#include <cstdio>
#include <string>

#include "ImagingFixtures.h"
#include "platform/cli/Help.h"
#include "platform/fs/AtomicFile.h"

namespace cli = platform::cli;

namespace {

constexpr char kTool[] = "photomake";
constexpr char kUsage[] =
    "usage: photomake OUT.jpg WIDTH HEIGHT\n"
    "  Writes a generated landscape photo (sky, sun, ground) of WIDTH x HEIGHT pixels,\n"
    "  1 to 20000 each, as a JPEG file.\n";

imagingfixtures::Rgb landscape(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const double u = (x + 0.5) / w, v = (y + 0.5) / h;
  const double horizon = 0.62 + 0.05 * (u - 0.5);
  // The sun stands in the upper right, a quarter of the short side across.
  const double side = std::min(w, h), dx = (x + 0.5) - 0.75 * w, dy = (y + 0.5) - 0.25 * h;
  if (v < horizon && dx * dx + dy * dy < (side / 8) * (side / 8)) return {255, 214, 90};
  if (v < horizon) {
    const double t = v / horizon;  // deep blue at the top, paler at the horizon
    return {uint8_t(60 + 130 * t), uint8_t(110 + 110 * t), uint8_t(200 + 50 * t)};
  }
  const double t = (v - horizon) / (1 - horizon);  // grass, darker towards the front
  return {uint8_t(90 - 50 * t), uint8_t(160 - 70 * t + 20 * u), uint8_t(60 - 30 * t)};
}

}  // namespace

int main(int argc, char** argv) {
  if (cli::askedForHelp(argc, argv)) return std::fputs(kUsage, stdout), 0;
  if (argc != 4) return cli::usageError(kTool, "OUT.jpg, WIDTH and HEIGHT are needed", kUsage);
  const auto width = cli::wholeNumber(argv[2], 1, 20000), height = cli::wholeNumber(argv[3], 1, 20000);
  if (!width || !height)
    return cli::usageError(kTool, std::string("a size of 1 to 20000 pixels, not ") + argv[2] + " x " + argv[3],
                           kUsage);
  const auto w = static_cast<uint32_t>(*width), h = static_cast<uint32_t>(*height);
  std::string error;
  const std::string photo = imagingfixtures::jpeg(w, h, {}, [=](uint32_t x, uint32_t y) { return landscape(x, y, w, h); });
  if (!platform::fs::writeFileAtomic(argv[1], photo, &error)) return cli::failure(kTool, error);
  return 0;
}
