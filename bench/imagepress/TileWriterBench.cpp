// imagepress_bench: the print image writer writing a 7000-pixel-wide print
// image from 512-row tiles of BGRA pixels, beside libjpeg compressing the same
// pixels from one RGB buffer at the same quality and sampling. Each case runs
// in a process of its own, for its peak memory, at two heights: the writer's
// must not grow with the image, as it holds one band of tiles only.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// After <cstdio>: libjpeg's header needs FILE and size_t.
#include <jpeglib.h>

#include "addons/imagepress/TileWriter.h"
#include "bench/common/ChildRun.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kWidth = 7000, kTileRows = 512;
constexpr int kQuality = 90;
constexpr int kSamplingType = 3;  // luminance 2 × 2, as libjpeg's default

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A photo-like pattern: smooth colour with a little grain, so that the
// compressed data is of a photo's size, not of a flat picture's.
inline void pixel(int64_t x, int64_t y, int64_t height, uint8_t rgb[3]) {
  const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u;
  const int base[3] = {int(x * 255 / kWidth), int(y * 255 / height), int((x + y) * 255 / (kWidth + height))};
  for (int c = 0; c < 3; ++c) rgb[c] = uint8_t(std::clamp(base[c] + int((h >> (4 * c)) & 15) - 8, 0, 255));
}

// The writer: one column of tiles, each filled outside the timed part.
bool writeTiles(const std::string& path, int64_t height, double& ms) {
  imagepress::TileWriter writer;
  const int64_t rows = (height + kTileRows - 1) / kTileRows;
  std::vector<uint8_t> tile(size_t(kWidth * kTileRows * 4));
  writer.init();
  ms = 0;
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t used = std::min(kTileRows, height - r * kTileRows);
    const int64_t overlap = kTileRows - used;  // a short last tile: its unused rows on top
    for (int64_t y = 0; y < used; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        uint8_t rgb[3];
        pixel(x, r * kTileRows + y, height, rgb);
        uint8_t* bgra = &tile[size_t(((overlap + y) * kWidth + x) * 4)];
        bgra[0] = rgb[2], bgra[1] = rgb[1], bgra[2] = rgb[0], bgra[3] = 0xFF;
      }
    imagepress::Tile t;
    t.path = path;
    t.width = kWidth, t.height = height;
    t.columns = 1, t.rows = rows, t.column = 0, t.row = r;
    t.tileWidth = kWidth, t.tileHeight = kTileRows, t.overlapY = overlap;
    t.pixels = tile.data(), t.pixelBytes = tile.size();
    t.samplingType = kSamplingType, t.quality = kQuality;
    const auto start = Clock::now();
    const auto failure = writer.write(t);
    ms += msSince(start);
    if (failure) {
      std::fprintf(stderr, "imagepress_bench: %s\n", failure->c_str());
      return false;
    }
  }
  return fs::exists(path);
}

// libjpeg on its own: the whole image in one RGB buffer, every row in one call.
bool writeWhole(const std::string& path, int64_t height, double& ms) {
  std::vector<uint8_t> image(size_t(kWidth * height * 3));
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < kWidth; ++x) pixel(x, y, height, &image[size_t((y * kWidth + x) * 3)]);
  std::vector<JSAMPROW> rows(static_cast<size_t>(height));
  for (int64_t y = 0; y < height; ++y) rows[size_t(y)] = &image[size_t(y * kWidth * 3)];
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const auto start = Clock::now();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);  // exits on error: a bench may
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = JDIMENSION(kWidth);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height)
    jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const bool closed = std::fclose(file) == 0;
  ms = msSince(start);
  return closed;
}

int runCase(const std::string& name, int64_t height, const std::string& folder) {
  const std::string path = folder + "/out-" + std::to_string(::getpid()) + ".jpg";
  double ms = 0;
  bool ok = false;
  if (name == "imagepress")
    ok = writeTiles(path, height, ms);
  else if (name == "libjpeg")
    ok = writeWhole(path, height, ms);
  else if (name == "idle")
    ok = true;
  else
    return 2;
  fs::remove(path);
  std::printf("%.3f\n", ms);
  return ok ? 0 : 1;
}

int usage() {
  std::printf(
      "usage: imagepress_bench [--help]\n"
      "Writes a 7000-pixel-wide print JPEG (quality %d, luminance 2x2) 5000 and 10000 rows high\n"
      "through the tile writer from 512-row BGRA tiles and through libjpeg from one RGB buffer,\n"
      "each in a process of its own, and prints the time of the compression (the making of the\n"
      "pixels left out), the ratio libjpeg/ours (above 1: faster than libjpeg) and peak resident\n"
      "memory. BENCH_REPEAT sets the runs per case (default 3; the fastest counts).\n",
      kQuality);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return usage();
  if (argc == 5 && std::strcmp(argv[1], "--case") == 0) return runCase(argv[2], std::atoll(argv[3]), argv[4]);
  if (argc != 1) {
    usage();
    return 2;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const int repeat = std::getenv("BENCH_REPEAT") ? std::max(1, std::atoi(std::getenv("BENCH_REPEAT"))) : 3;
  char pattern[] = "/tmp/imagepress-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string folder = made;
  auto run = [&](const char* name, int64_t height) {
    return benchchild::best(self, {"--case", name, std::to_string(height), folder}, repeat);
  };
  const benchchild::Run idle = run("idle", 0);
  std::printf("%-34s %10s %-16s %10s %7s %10s %10s\n", "case (512-row tiles, q90, 2x2)", "imagepress", "peer",
              "peer time", "ratio", "ours RSS", "peer RSS");
  int failed = 0;
  for (const int64_t height : {5000, 10000}) {
    const benchchild::Run ours = run("imagepress", height);
    const benchchild::Run peer = run("libjpeg", height);
    const std::string title = "write " + std::to_string(kWidth) + "x" + std::to_string(height) + " JPEG";
    if (!ours.ok || !peer.ok) {
      std::printf("%-34s FAILED (%s)\n", title.c_str(), ours.ok ? "libjpeg" : "imagepress");
      ++failed;
      continue;
    }
    std::printf("%-34s %7.1f ms %-16s %7.1f ms %6.2fx %7.1f MB %7.1f MB\n", title.c_str(), ours.ms, "libjpeg",
                peer.ms, peer.ms / ours.ms, ours.rssKb / 1024.0, peer.rssKb / 1024.0);
  }
  std::printf("(a process that does nothing peaks at %.1f MB; one tile is %.1f MB, one band of RGB rows %.1f MB)\n",
              idle.rssKb / 1024.0, kWidth * kTileRows * 4 / 1048576.0, kWidth * kTileRows * 3 / 1048576.0);
  fs::remove_all(folder);
  return failed == 0 ? 0 : 1;
}
