// printkit_images_bench: the print image roads on a 24-megapixel photo beside libvips
// and beside libjpeg's decoding alone, the split of a 15-megapixel photo,
// createImage beside vips thumbnail and the preview encode beside libjpeg-turbo.
// Each case runs in a child process of its own (this program again, with
// --case), so that the peak resident memory reported is that case's alone.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ImagingFixtures.h"
#include "bench/common/ChildRun.h"
#include "platform/imaging/JpegCodec.h"
#include "printkit/base/ApplicationContext.h"
#include "printkit/images/MachineMemory.h"
#include "printkit/images/PrintImage.h"
#include "printkit/sdk/KrelController.h"

#ifdef ORVANE_WITH_VIPS
#include <vips/vips.h>
#endif

namespace fs = std::filesystem;
namespace fx = imagingfixtures;
using orvane::sdk::rendering::images::PrintImage;

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;
constexpr uint32_t kOutWidth = 3265, kOutHeight = 2449;
// The 8-megapixel print image createImage makes of a 6000x4000 photo.
constexpr uint32_t kPrintWidth = 3464, kPrintHeight = 2309;
constexpr int kPreviewQuality = 90;

// A photo-like pattern: smooth colour with a little grain, so that the
// compressed data is of a photo's size, not of a flat picture's.
fx::Rgb grain(uint32_t x, uint32_t y) {
  const fx::Rgb c = fx::gradient(x, y, kWidth, kHeight);
  const uint32_t h = (x * 2654435761u) ^ (y * 2246822519u);
  auto add = [&](uint8_t v, int shift) { return uint8_t(std::clamp(int(v) + int((h >> shift) & 15) - 8, 0, 255)); };
  return {add(c[0], 0), add(c[1], 4), add(c[2], 8)};
}

struct Files {
  std::string folder;
  std::string kept;  // the output path a check keeps, or empty
  std::string photo() const { return folder + "/photo.jpg"; }
  std::string adobe() const { return folder + "/adobe.jpg"; }
  std::string wide() const { return folder + "/wide.jpg"; }
  std::string out() const { return kept.empty() ? folder + "/out-" + std::to_string(::getpid()) : kept; }
};

bool decodeOnly(const std::string& path) {
  platform::imaging::JpegReader reader;
  if (!reader.open(path) || reader.readHeader() != platform::imaging::JpegReader::Header::Ok ||
      !reader.start(platform::imaging::JpegReader::Output::Rgb))
    return false;
  std::vector<uint8_t> row(size_t(reader.width()) * 3);
  for (uint32_t y = 0; y < reader.height(); ++y)
    if (!reader.readRow(row.data())) return false;
  return true;
}

#ifdef ORVANE_WITH_VIPS
// libvips on one thread without its operation cache: decode, optionally to
// sRGB through the embedded profile, linear resize, raw file.
bool vipsScale(const std::string& in, const std::string& out, bool toSrgb) {
  if (VIPS_INIT("printkit_images_bench") != 0) return false;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  VipsImage* image = vips_image_new_from_file(in.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (image == nullptr) return false;
  if (toSrgb) {
    VipsImage* converted = nullptr;
    if (vips_icc_transform(image, &converted, "srgb", "embedded", TRUE, nullptr) != 0) return false;
    g_object_unref(image);
    image = converted;
  }
  VipsImage* scaled = nullptr;
  const double h = double(kOutWidth) / kWidth, v = double(kOutHeight) / kHeight;
  if (vips_resize(image, &scaled, h, "vscale", v, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0) return false;
  const bool ok = vips_rawsave(scaled, out.c_str(), nullptr) == 0;
  g_object_unref(scaled);
  g_object_unref(image);
  return ok;
}
#endif

// createImage on the SDK, started on a base folder of its own: the photo
// decoded, reduced to its print image, registered and previewed.
bool createImage(const Files& f, const std::string& photo, const char* exif) {
  using orvane::sdk::rendering::CApplicationContext;
  using orvane::sdk::rendering::KrelController;
  KrelController& sdk = KrelController::getInstance();
  const std::string base = f.out() + "-sdk";
  if (!sdk.InitSdk(R"({"basePath":")" + base + R"("})")) return false;
  CApplicationContext::getInstance().waitIdle();
  const std::string answer =
      sdk.CreateImage(R"({"url":")" + photo + R"(","shortSize":400,"exifData":)" + exif + "}");
  sdk.TermSDK();
  fs::remove_all(base);
  return answer.find(R"("height":)" + std::to_string(kPrintHeight)) != std::string::npos;
}

constexpr const char* kAdobeExif =
    R"({"image":{"WhitePoint":[0.313,0.329],"PrimaryChromaticities":[0.64,0.33,0.21,0.71,0.15,0.06],)"
    R"("YCbCrCoefficients":[0.299,0.587,0.114]},"exif":{"ExifVersion":{"data":[48,50,51,48]},"Gamma":2.2,)"
    R"("ColorSpace":65535}})";

// The print image's raw file, for the encoding cases.
std::string printRaw(const Files& f) { return f.folder + "/print.raw"; }

// The preview of a print image at its own size (no reduction): our road from the raw file.
bool previewEncode(const Files& f) {
  return PrintImage().CreateThumbnailFileFromRaw(printRaw(f), kPrintWidth, kPrintHeight, f.out(), kPrintWidth,
                                                 kPrintHeight, 0, kPreviewQuality) == 0;
}

// libjpeg-turbo compressing the same rows read from the same raw file, at
// the same quality and 1 x 1 sampling, into a file made durable as ours is.
bool libjpegEncode(const Files& f) {
  std::FILE* in = std::fopen(printRaw(f).c_str(), "rb");
  std::FILE* out = std::fopen(f.out().c_str(), "wb");
  if (in == nullptr || out == nullptr) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr error{};
  c.err = jpeg_std_error(&error);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = kPrintWidth;
  c.image_height = kPrintHeight;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, kPreviewQuality, TRUE);
  c.comp_info[0].h_samp_factor = 1;
  c.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(kPrintWidth) * 3);
  bool ok = true;
  for (uint32_t y = 0; y < kPrintHeight && ok; ++y) {
    JSAMPROW rows[1] = {row.data()};
    ok = std::fread(row.data(), 1, row.size(), in) == row.size() && jpeg_write_scanlines(&c, rows, 1) == 1;
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(in);
  // Durable, as our output file is when it is committed.
  ok = std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0 && ok;
  return std::fclose(out) == 0 && ok;
}

#ifdef ORVANE_WITH_VIPS
// The file on the disk, as createImage leaves its files.
bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// vips thumbnail on one thread to the print image's size, as a raw file,
// and the work createImage does besides: a preview of short side 400 made of
// the print image, both files synced. The print image is held in memory
// once, so that the preview does not decode the photo again.
bool vipsThumbnail(const std::string& in, const std::string& out, bool toSrgb) {
  if (VIPS_INIT("printkit_images_bench") != 0) return false;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  VipsImage* thumbnail = nullptr;
  const int failed = toSrgb ? vips_thumbnail(in.c_str(), &thumbnail, kPrintWidth, "height", kPrintHeight, "size",
                                             VIPS_SIZE_FORCE, "export_profile", "srgb", nullptr)
                            : vips_thumbnail(in.c_str(), &thumbnail, kPrintWidth, "height", kPrintHeight, "size",
                                             VIPS_SIZE_FORCE, nullptr);
  if (failed != 0) return false;
  VipsImage* held = vips_image_copy_memory(thumbnail);
  g_object_unref(thumbnail);
  if (held == nullptr) return false;
  VipsImage* preview = nullptr;
  const std::string previewPath = out + ".preview.jpg";
  bool ok = vips_rawsave(held, out.c_str(), nullptr) == 0 && syncFile(out) &&
            vips_resize(held, &preview, 400.0 / std::min(kPrintWidth, kPrintHeight), nullptr) == 0 &&
            vips_jpegsave(preview, previewPath.c_str(), "Q", 90, nullptr) == 0 && syncFile(previewPath);
  if (preview != nullptr) g_object_unref(preview);
  g_object_unref(held);
  fs::remove(previewPath);
  return ok;
}
#endif

// The parts of the split of a 5000x3000 photo, as our split cuts them.
std::vector<PrintImage::SplitRect> splitRects() {
  std::vector<PrintImage::SplitRect> rects;
  const float maxArea = 4000000;
  PrintImage::CalculateSplitRects(4, true, 0, 0, 5000, 3000, maxArea, std::floor(std::sqrt(maxArea)), 5000, 3000,
                                  rects);
  return rects;
}

#ifdef ORVANE_WITH_VIPS
// A 24-bit top-down BMP file of RGB rows, as the split writes its parts.
bool writeBmp(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height) {
  const uint32_t line = (width * 3 + 3) / 4 * 4;
  uint8_t header[54] = {'B', 'M'};
  auto put = [&](int at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at + i] = uint8_t(v >> (8 * i));
  };
  put(2, 54 + line * height, 4), put(10, 54, 4), put(14, 40, 4), put(18, width, 4);
  put(22, uint32_t(-int32_t(height)), 4), put(26, 1, 2), put(28, 24, 2), put(34, line * height, 4);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  std::vector<uint8_t> row(line, 0);
  for (uint32_t y = 0; y < height && ok; ++y) {
    const uint8_t* in = rgb + size_t(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x) row[x * 3] = in[x * 3 + 2], row[x * 3 + 1] = in[x * 3 + 1], row[x * 3 + 2] = in[x * 3];
    ok = std::fwrite(row.data(), 1, line, out) == line;
  }
  return std::fclose(out) == 0 && ok;
}

// libvips on one thread: the photo decoded once into memory, vips_extract_area per part,
// each part's pixels written as a BMP file like ours.
bool vipsSplit(const Files& f) {
  if (VIPS_INIT("printkit_images_bench") != 0) return false;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  VipsImage* file = vips_image_new_from_file(f.wide().c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  VipsImage* decoded = file ? vips_image_new_memory() : nullptr;
  bool ok = decoded && vips_image_write(file, decoded) == 0;
  if (file) g_object_unref(file);
  const auto rects = splitRects();
  for (size_t i = 0; i < rects.size() && ok; ++i) {
    const auto& r = rects[i];
    VipsImage* part = nullptr;
    ok = vips_extract_area(decoded, &part, int(r.x), int(r.y), int(r.cropWidth), int(r.cropHeight), nullptr) == 0;
    size_t size = 0;
    void* pixels = ok ? vips_image_write_to_memory(part, &size) : nullptr;
    ok = pixels && writeBmp(f.out() + "_part_" + std::to_string(i) + ".bmp", static_cast<uint8_t*>(pixels),
                            uint32_t(r.cropWidth), uint32_t(r.cropHeight));
    g_free(pixels);
    if (part) g_object_unref(part);
    if (f.kept.empty()) fs::remove(f.out() + "_part_" + std::to_string(i) + ".bmp");
  }
  if (decoded) g_object_unref(decoded);
  return ok;
}
#endif

// The cases a child can run, by name.
std::map<std::string, std::function<bool(const Files&)>> cases() {
  std::map<std::string, std::function<bool(const Files&)>> c;
  c["idle"] = [](const Files&) { return true; };
  c["scale/printkit"] = [](const Files& f) {
    return PrintImage().ShrinkImageLibjpegToRaw(f.photo(), f.out(), kOutWidth, kOutHeight, false) == 0;
  };
  c["scale/libjpeg-decode"] = [](const Files& f) { return decodeOnly(f.photo()); };
  c["scale-adobe/printkit"] = [](const Files& f) {
    return PrintImage().ShrinkImageLibjpegToRaw(f.adobe(), f.out(), kOutWidth, kOutHeight, true) == 0;
  };
  c["scale-adobe/libjpeg-decode"] = [](const Files& f) { return decodeOnly(f.adobe()); };
  c["scale-adobe-profile/printkit"] = [](const Files& f) {
    return PrintImage().ShrinkImageSystemToRaw(f.adobe(), f.out(), kOutWidth, kOutHeight) == 0;
  };
  c["split/printkit"] = [](const Files& f) {
    orvane::sdk::rendering::images::ScopedMachineMemory machine(8ull << 30);
    std::vector<PrintImage::SplitPart> parts;
    const bool ok = PrintImage().GetSplitImageList(f.wide(), f.out(), 2147483648ull, 4000000, 4000000, 4, parts) == 0 &&
                    parts.size() == 5;
    if (f.kept.empty())
      for (const auto& p : parts) fs::remove(p.imagePath);
    return ok;
  };
  c["create/printkit"] = [](const Files& f) { return createImage(f, f.photo(), "{}"); };
  c["create-adobe/printkit"] = [](const Files& f) { return createImage(f, f.adobe(), kAdobeExif); };
  c["preview/printkit"] = previewEncode;
  c["preview/libjpeg-turbo"] = libjpegEncode;
#ifdef ORVANE_WITH_VIPS
  c["create/libvips"] = [](const Files& f) { return vipsThumbnail(f.photo(), f.out(), false); };
  c["create-adobe/libvips"] = [](const Files& f) { return vipsThumbnail(f.adobe(), f.out(), true); };
  c["split/libvips"] = vipsSplit;
  c["scale/libvips"] = [](const Files& f) { return vipsScale(f.photo(), f.out(), false); };
  c["scale-adobe/libvips"] = [](const Files& f) { return vipsScale(f.adobe(), f.out(), true); };
#endif
  return c;
}

// The photos of the cases; made in a child, so that this parent stays small
// (a child's peak memory starts from its parent's until it runs a program).
int makePhotos(const std::string& folder) {
  fx::JpegOptions adobe;
  adobe.icc = fx::adobeRgbProfileV2();
  fx::writeFile(folder + "/photo.jpg", fx::jpeg(kWidth, kHeight, {}, grain));
  fx::writeFile(folder + "/adobe.jpg", fx::jpeg(kWidth, kHeight, adobe, grain));
  fx::writeFile(folder + "/wide.jpg", fx::jpeg(5000, 3000, {}, grain));
  if (PrintImage().ShrinkImageLibjpegToRaw(folder + "/photo.jpg", folder + "/print.raw", kPrintWidth, kPrintHeight,
                                           false) != 0)
    return 1;
  std::printf("0\n");
  return 0;
}

int runCase(const std::string& name, const std::string& folder, const std::string& kept = {}) {
  auto all = cases();
  auto it = all.find(name);
  if (it == all.end()) return 2;
  const Files files{folder, kept};
  const auto start = std::chrono::steady_clock::now();
  const bool ok = it->second(files);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (kept.empty()) fs::remove(files.out());
  std::printf("%.3f\n", ms);
  return ok ? 0 : 1;
}

std::string contents(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return {};
  std::string bytes;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
  std::fclose(in);
  return bytes;
}

// The RGB pixels of a JPEG file, or empty.
std::string decoded(const std::string& path) {
  platform::imaging::JpegReader reader;
  if (!reader.open(path) || reader.readHeader() != platform::imaging::JpegReader::Header::Ok ||
      !reader.start(platform::imaging::JpegReader::Output::Rgb))
    return {};
  std::string pixels(size_t(reader.width()) * reader.height() * 3, '\0');
  for (uint32_t y = 0; y < reader.height(); ++y)
    if (!reader.readRow(reinterpret_cast<uint8_t*>(pixels.data()) + size_t(y) * reader.width() * 3)) return {};
  return pixels;
}

// What the two sides' outputs have in common, in words. With a width, the pictures' last
// block column and row are left out (ours repeats the last column and row from the ones
// before, which changes their 8x8 blocks); a tolerance below 0 reports the difference
// without judging it.
std::string sampleCheck(const std::string& a, const std::string& b, int tolerance, uint32_t width = 0) {
  if (a.empty() || b.empty() || a.size() != b.size()) return "FAILED: the outputs differ in size";
  const size_t row = size_t(width) * 3, rows = width ? a.size() / row : 1;
  int worst = 0;
  size_t over1 = 0, n = 0;
  const size_t edge = width ? 8 : 0;
  for (size_t y = 0; y + edge < rows; ++y)
    for (size_t i = 0; i < (width ? row - 3 * edge : a.size()); ++i) {
      const size_t k = y * row + i;
      const int d = std::abs(int(uint8_t(a[k])) - int(uint8_t(b[k])));
      worst = std::max(worst, d);
      over1 += d > 1;
      ++n;
    }
  const char* where = width ? " (the last 8 columns and rows left out: ours repeats the last column and row)" : "";
  if (worst == 0) return std::string("the same samples") + where;
  char text[320];
  std::snprintf(text, sizeof text, "%s: largest sample difference %d%s, %.3f%% of samples differ by more than 1%s",
                tolerance < 0 ? "reported, not judged (each side its own resampling filter)"
                : worst <= tolerance ? "within tolerance" : "OUT OF TOLERANCE",
                worst, tolerance < 0 ? "" : (" (tolerance " + std::to_string(tolerance) + ")").c_str(),
                100.0 * over1 / std::max<size_t>(n, 1), where);
  return text;
}

// Runs both sides once with their outputs kept, and compares them.
enum class Compare { None, RawSamples, JpegPixels, SplitParts };
std::string check(const std::string& self, const std::string& folder, const std::string& ours,
                  const std::string& peer, Compare how, int tolerance) {
  if (how == Compare::None) return "";
  const std::string a = folder + "/check-ours", b = folder + "/check-peer";
  if (!benchchild::child(self, {"--case", ours, folder, a}).ok || !benchchild::child(self, {"--case", peer, folder, b}).ok)
    return "FAILED: a side failed";
  std::string said;
  if (how == Compare::RawSamples) said = sampleCheck(contents(a), contents(b), tolerance);
  if (how == Compare::JpegPixels) said = sampleCheck(decoded(a), decoded(b), tolerance, kPrintWidth);
  if (how == Compare::SplitParts) {
    const size_t parts = splitRects().size();
    size_t same = 0;
    for (size_t i = 0; i < parts; ++i) {
      const std::string tail = "_part_" + std::to_string(i) + ".bmp";
      const std::string x = contents(a + tail);
      same += !x.empty() && x == contents(b + tail);
      fs::remove(a + tail), fs::remove(b + tail);
    }
    said = same == parts ? "all " + std::to_string(parts) + " BMP files the same bytes"
                         : "FAILED: " + std::to_string(parts - same) + " of " + std::to_string(parts) + " BMP files differ";
  }
  fs::remove(a), fs::remove(b);
  return said;
}

int usage() {
  std::printf(
      "usage: printkit_images_bench [--help]\n"
      "Makes a 6000x4000 JPEG (plain and with an Adobe RGB profile), a 5000x3000 JPEG and the\n"
      "3464x2309 raw print image of the first in a temporary folder (createImage and the preview\n"
      "encode are timed on them too), then times each road in a process of its own beside its\n"
      "peer, the two alternating, and prints the median and range of wall time, the ratio of the\n"
      "medians peer/ours (above 1: faster than the peer), peak resident memory, the threads of\n"
      "each side, the peer's call and the check of both sides' outputs.\n"
      "BENCH_REPEAT sets the runs per side (default 15).\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return usage();
  if (argc == 4 && std::strcmp(argv[1], "--case") == 0) return runCase(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "--case") == 0) return runCase(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::strcmp(argv[1], "--make") == 0) return makePhotos(argv[2]);
  if (argc != 1) {
    usage();
    return 2;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const int repeat = benchchild::repetitions();
  char pattern[] = "/tmp/printkit-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string folder = made;
  if (!benchchild::child(self, {"--make", folder}).ok) {
    std::printf("printkit_images_bench: cannot make the photos in %s\n", folder.c_str());
    return 1;
  }
#ifndef ORVANE_WITH_VIPS
  std::printf("!!! PEER MISSING: built without libvips (install libvips-dev and rebuild); libvips rows are empty !!!\n");
#endif
  const benchchild::Run idle = benchchild::child(self, {"--case", "idle", folder});
  std::printf("median [range] of %d alternating runs a side; one thread on each side; ratio = peer / ours\n", repeat);
  int failed = 0;
  // Every row is timed first and checked after: a check reads whole outputs into this
  // process, whose size a child starts from until it runs a program.
  struct Row {
    const char* title;
    std::string ours, peer;
    const char* call;
    Compare how;
    int tolerance;
    std::vector<benchchild::Series> runs;
  };
  std::vector<Row> rows;
  auto line = [&](const char* title, const std::string& ours, const std::string& peer, const char* call, Compare how,
                  int tolerance) {
    Row r{title, ours, peer, call, how, tolerance, {}};
    if (cases().count(peer) != 0)
      r.runs = benchchild::interleaved(self, {{"--case", ours, folder}, {"--case", peer, folder}}, repeat);
    rows.push_back(std::move(r));
  };
  line("decode + scale 6000x4000 -> 3265x2449 raw", "scale/printkit", "scale/libvips",
       "libvips: vips_image_new_from_file (sequential), vips_resize (linear), vips_rawsave", Compare::RawSamples, -1);
  line("FLOOR, not a peer: decode + scale 6000x4000 -> 3265x2449 raw beside libjpeg's decode alone", "scale/printkit",
       "scale/libjpeg-decode",
       "libjpeg: jpeg_read_scanlines of every row (the decode alone, a floor)", Compare::None, 0);
  line("decode + Adobe RGB + scale", "scale-adobe/printkit", "scale-adobe/libvips",
       "libvips: vips_image_new_from_file, vips_icc_transform to srgb (embedded), vips_resize (linear), vips_rawsave",
       Compare::RawSamples, -1);
  line("FLOOR, not a peer: decode + Adobe RGB + scale beside libjpeg's decode alone", "scale-adobe/printkit",
       "scale-adobe/libjpeg-decode",
       "libjpeg: jpeg_read_scanlines of every row (the decode alone, a floor)", Compare::None, 0);
  line("decode + profile (lcms) + scale", "scale-adobe-profile/printkit", "scale-adobe/libvips",
       "libvips: vips_image_new_from_file, vips_icc_transform to srgb (embedded), vips_resize (linear), vips_rawsave",
       Compare::RawSamples, -1);
  line("split 5000x3000 into 5 BMP parts", "split/printkit", "split/libvips",
       "libvips: vips_image_new_from_file + vips_image_write to memory (decoded once), vips_extract_area and "
       "vips_image_write_to_memory per part, the same BMP writing as ours",
       Compare::SplitParts, 0);
  line("createImage 6000x4000 -> 3464x2309", "create/printkit", "create/libvips",
       "libvips: vips_thumbnail to 3464x2309 (size force) held in memory, vips_rawsave, a preview of short side 400 "
       "(vips_resize, vips_jpegsave Q90), both files synced",
       Compare::None, 0);
  line("createImage, Adobe RGB", "create-adobe/printkit", "create-adobe/libvips",
       "libvips: vips_thumbnail to 3464x2309 (size force, export_profile srgb) held in memory, vips_rawsave, a "
       "preview of short side 400 (vips_resize, vips_jpegsave Q90), both files synced",
       Compare::None, 0);
  line("preview encode 3464x2309 q90 1x1", "preview/printkit", "preview/libjpeg-turbo",
       "libjpeg-turbo: jpeg_write_scanlines of the same RGB rows read from the raw file, q90, 1x1, fflush, fsync",
       Compare::JpegPixels,
       0);
  for (const Row& r : rows) {
    if (r.runs.empty()) {
      std::printf("%s\n  peer MISSING: %s\n", r.title, r.call);
      ++failed;
      continue;
    }
    const std::string said = check(self, folder, r.ours, r.peer, r.how, r.tolerance);
    failed += !r.runs[0].ok || !r.runs[1].ok || said.rfind("FAILED", 0) == 0 || said.rfind("OUT", 0) == 0;
    benchchild::printRow(r.title, r.runs[0], r.runs[1], r.call,
                         said.empty() ? "not compared: the peer writes no output" : said);
  }
  std::printf("(createImage registers the image besides; its rows are not compared; a process that does "
              "nothing peaks at %.1f MB; the decoded photo is %.1f MB, a window of 1000 source rows %.1f MB; the "
              "print image %.1f MB)\n",
              idle.rssKb / 1024.0, kWidth * kHeight * 3 / 1048576.0, kWidth * 3 * 1000 / 1048576.0,
              kPrintWidth * kPrintHeight * 3 / 1048576.0);
  fs::remove_all(folder);
  return failed == 0 ? 0 : 1;
}
