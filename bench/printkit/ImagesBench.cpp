// printkit_images_bench: the print image roads on a 24-megapixel photo beside libvips
// and beside libjpeg's decoding alone, the split of a 15-megapixel photo,
// createImage beside vips thumbnail and the preview encode beside libjpeg-turbo.
// Each case runs in a child process of its own (this program again, with
// --case), so that the peak resident memory reported is that case's alone.
#include <unistd.h>

#include <algorithm>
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
  std::string photo() const { return folder + "/photo.jpg"; }
  std::string adobe() const { return folder + "/adobe.jpg"; }
  std::string wide() const { return folder + "/wide.jpg"; }
  std::string out() const { return folder + "/out-" + std::to_string(::getpid()); }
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
// the same quality and 1 x 1 sampling.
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
  return std::fclose(out) == 0 && ok;
}

#ifdef ORVANE_WITH_VIPS
// vips thumbnail on one thread to the print image's size, as a raw file.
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
  const bool ok = vips_rawsave(thumbnail, out.c_str(), nullptr) == 0;
  g_object_unref(thumbnail);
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

int runCase(const std::string& name, const std::string& folder) {
  auto all = cases();
  auto it = all.find(name);
  if (it == all.end()) return 2;
  const Files files{folder};
  const auto start = std::chrono::steady_clock::now();
  const bool ok = it->second(files);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  fs::remove(files.out());
  std::printf("%.3f\n", ms);
  return ok ? 0 : 1;
}

using benchchild::child;
using benchchild::Run;

Run best(const std::string& self, const std::string& name, const std::string& folder, int repeat) {
  return benchchild::best(self, {"--case", name, folder}, repeat);
}

int usage() {
  std::printf(
      "usage: printkit_images_bench [--help]\n"
      "Makes a 6000x4000 JPEG (plain and with an Adobe RGB profile), a 5000x3000 JPEG and the\n"
      "3464x2309 raw print image of the first in a temporary folder (createImage and the preview\n"
      "encode are timed on them too), then times each road in a process of its own beside its\n"
      "peers and prints\n"
      "wall time, the ratio peer/ours (above 1: faster than the peer) and peak resident memory.\n"
      "BENCH_REPEAT sets the runs per case (default 3; the fastest counts).\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) return usage();
  if (argc == 4 && std::strcmp(argv[1], "--case") == 0) return runCase(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--make") == 0) return makePhotos(argv[2]);
  if (argc != 1) {
    usage();
    return 2;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const int repeat = std::getenv("BENCH_REPEAT") ? std::max(1, std::atoi(std::getenv("BENCH_REPEAT"))) : 3;
  char pattern[] = "/tmp/printkit-bench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string folder = made;
  if (!child(self, {"--make", folder}).ok) {
    std::printf("printkit_images_bench: cannot make the photos in %s\n", folder.c_str());
    return 1;
  }
#ifndef ORVANE_WITH_VIPS
  std::printf("!!! PEER MISSING: built without libvips (install libvips-dev and rebuild); libvips columns are empty !!!\n");
#endif
  const Run idle = best(self, "idle", folder, 1);
  std::printf("%-34s %10s %-16s %10s %7s %10s %10s\n", "case (6000x4000 -> 3265x2449 raw)", "printkit", "peer",
              "peer time", "ratio", "ours RSS", "peer RSS");
  auto line = [&](const char* title, const std::string& ours, const std::string& peerName, const std::string& peer) {
    const Run a = best(self, ours, folder, repeat);
    const bool havePeer = cases().count(peer) != 0;
    const Run b = havePeer ? best(self, peer, folder, repeat) : Run{};
    if (!a.ok) {
      std::printf("%-34s FAILED\n", title);
      return;
    }
    if (!havePeer) {
      std::printf("%-34s %7.1f ms %-16s %10s %7s %7.1f MB %10s\n", title, a.ms, peerName.c_str(),
                  peerName == "-" ? "" : "MISSING", "", a.rssKb / 1024.0, "");
      return;
    }
    std::printf("%-34s %7.1f ms %-16s %7.1f ms %6.2fx %7.1f MB %7.1f MB%s\n", title, a.ms, peerName.c_str(), b.ms,
                b.ms / a.ms, a.rssKb / 1024.0, b.rssKb / 1024.0, b.ok ? "" : "  (peer failed)");
  };
  line("decode + scale", "scale/printkit", "libvips", "scale/libvips");
  line("decode + scale", "scale/printkit", "libjpeg decode", "scale/libjpeg-decode");
  line("decode + Adobe RGB + scale", "scale-adobe/printkit", "libvips", "scale-adobe/libvips");
  line("decode + Adobe RGB + scale", "scale-adobe/printkit", "libjpeg decode", "scale-adobe/libjpeg-decode");
  line("decode + profile (lcms) + scale", "scale-adobe-profile/printkit", "libvips", "scale-adobe/libvips");
  line("split 5000x3000 into 5 BMP parts", "split/printkit", "-", "");
  std::printf("%-34s %10s %-16s %10s %7s %10s %10s\n", "createImage (6000x4000 -> 3464x2309)", "printkit", "peer",
              "peer time", "ratio", "ours RSS", "peer RSS");
  line("createImage", "create/printkit", "vips thumbnail", "create/libvips");
  line("createImage, Adobe RGB", "create-adobe/printkit", "vips thumbnail", "create-adobe/libvips");
  line("preview encode 3464x2309 q90 1x1", "preview/printkit", "libjpeg-turbo", "preview/libjpeg-turbo");
  std::printf("(a process that does nothing peaks at %.1f MB; the decoded photo is %.1f MB, "
              "a window of 1000 source rows %.1f MB; the print image %.1f MB)\n",
              idle.rssKb / 1024.0, kWidth * kHeight * 3 / 1048576.0, kWidth * 3 * 1000 / 1048576.0,
              kPrintWidth * kPrintHeight * 3 / 1048576.0);
  fs::remove_all(folder);
  return 0;
}
