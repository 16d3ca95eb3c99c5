// imagepress_bench: the print image writer writing a 7000-pixel-wide print
// image from 512-row tiles of BGRA pixels, beside libjpeg compressing the same
// tiles straight from their BGRA rows at the same quality and sampling. Both
// sides get the same tiles in memory (made outside the timed part) and end with
// the same durable file (flushed to the disk before it is closed), so that the
// writer's own work (the RGB band, margins, the temporary file) is what the
// ratio shows. Each case runs in a process of its own, for its peak memory, at
// two heights: neither side may grow with the image.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Fills tile row `r` of an image `height` rows high: the rows of the image in
// its lower part, a short last tile's unused rows on top. Answers the rows used.
int64_t fillTile(std::vector<uint8_t>& tile, int64_t r, int64_t height) {
  const int64_t used = std::min(kTileRows, height - r * kTileRows);
  const int64_t overlap = kTileRows - used;
  for (int64_t y = 0; y < used; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      uint8_t rgb[3];
      pixel(x, r * kTileRows + y, height, rgb);
      uint8_t* bgra = &tile[size_t(((overlap + y) * kWidth + x) * 4)];
      bgra[0] = rgb[2], bgra[1] = rgb[1], bgra[2] = rgb[0], bgra[3] = 0xFF;
    }
  return used;
}

// The writer: one column of tiles.
bool writeTiles(const std::string& path, int64_t height, double& ms) {
  imagepress::TileWriter writer;
  const int64_t rows = (height + kTileRows - 1) / kTileRows;
  std::vector<uint8_t> tile(size_t(kWidth * kTileRows * 4));
  writer.init();
  ms = 0;
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t used = fillTile(tile, r, height);
    imagepress::Tile t;
    t.path = path;
    t.width = kWidth, t.height = height;
    t.columns = 1, t.rows = rows, t.column = 0, t.row = r;
    t.tileWidth = kWidth, t.tileHeight = kTileRows, t.overlapY = kTileRows - used;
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

// libjpeg on its own: each tile's used rows handed over in one call, read as
// BGRA by libjpeg itself; the settings are the writer's.
bool writeLibjpeg(const std::string& path, int64_t height, double& ms) {
  const int64_t rows = (height + kTileRows - 1) / kTileRows;
  std::vector<uint8_t> tile(size_t(kWidth * kTileRows * 4));
  std::vector<JSAMPROW> pointers(static_cast<size_t>(kTileRows));
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // libjpeg hands its output over in 4 KB pieces; the stream buffer a
  // writer of large files would give it (64 KB) passes them on in larger ones.
  std::vector<char> streamBuffer(64 * 1024);
  std::setvbuf(file, streamBuffer.data(), _IOFBF, streamBuffer.size());
  ms = 0;
  auto start = Clock::now();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);  // exits on error: a bench may
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = JDIMENSION(kWidth);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  ms += msSince(start);
  for (int64_t r = 0; r < rows; ++r) {
    const int64_t used = fillTile(tile, r, height);
    for (int64_t y = 0; y < used; ++y) pointers[size_t(y)] = &tile[size_t((kTileRows - used + y) * kWidth * 4)];
    start = Clock::now();
    jpeg_write_scanlines(&cinfo, pointers.data(), JDIMENSION(used));
    ms += msSince(start);
  }
  start = Clock::now();
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const bool closed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0 && std::fclose(file) == 0;
  ms += msSince(start);
  return closed;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

int runCase(const std::string& name, int64_t height, const std::string& folder) {
  const std::string path = folder + "/out-" + std::to_string(::getpid()) + ".jpg";
  double ms = 0;
  bool ok = false;
  if (name == "imagepress")
    ok = writeTiles(path, height, ms);
  else if (name == "libjpeg")
    ok = writeLibjpeg(path, height, ms);
  else if (name == "same") {
    // Both sides' files, compared byte for byte: 0 when they are the same.
    const std::string theirs = path + ".peer.jpg";
    ok = writeTiles(path, height, ms) && writeLibjpeg(theirs, height, ms);
    ms = ok && contents(path) == contents(theirs) ? 0 : 1;
    fs::remove(theirs);
  }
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
      "from the same 512-row BGRA tiles through the tile writer and through libjpeg reading the\n"
      "tiles' rows itself, each run in a process of its own, the two sides alternating, and prints\n"
      "the time of the compression up to the file's flush to the disk (the making of the pixels\n"
      "left out), the ratio of the medians libjpeg/ours (above 1: faster than libjpeg), their ranges, peak\n"
      "resident memory, and whether both files are the same bytes. BENCH_REPEAT sets the runs per\n"
      "side (default 15).\n",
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
  const int repeat = benchchild::repetitions();
  char pattern[] = "/tmp/imagepress-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string folder = made;
  auto args = [&](const char* name, int64_t height) {
    return std::vector<std::string>{"--case", name, std::to_string(height), folder};
  };
  const benchchild::Run idle = benchchild::child(self, args("idle", 0));
  std::printf("median [range] of %d alternating runs a side (512-row tiles, q90, 2x2); one thread on each side; "
              "load average at the start: %s\n", repeat, loadAverage().c_str());
  int failed = 0;
  const benchchild::Run same = benchchild::child(self, args("same", 5000));
  const std::string check = !same.ok ? "FAILED: could not be compared" : same.ms == 0 ? "both files are the same bytes"
                                                                                     : "FAILED: the files DIFFER";
  if (!same.ok || same.ms != 0) ++failed;
  for (const int64_t height : {5000, 10000}) {
    const auto runs = benchchild::interleaved(self, {args("imagepress", height), args("libjpeg", height)}, repeat);
    failed += !runs[0].ok || !runs[1].ok;
    benchchild::printRow("write " + std::to_string(kWidth) + "x" + std::to_string(height) + " JPEG", runs[0], runs[1],
                         "libjpeg-turbo: jpeg_write_scanlines of each tile's BGRA rows (JCS_EXT_BGRA), fflush, fsync",
                         height == 5000 ? check : "as at 5000 rows (compared there)");
  }
  std::printf("(a process that does nothing peaks at %.1f MB; one tile is %.1f MB, one band of RGB rows %.1f MB)\n",
              idle.rssKb / 1024.0, kWidth * kTileRows * 4 / 1048576.0, kWidth * kTileRows * 3 / 1048576.0);
  fs::remove_all(folder);
  return failed == 0 ? 0 : 1;
}
