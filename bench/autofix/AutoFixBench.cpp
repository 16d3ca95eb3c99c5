// The whole automatic fix beside ImageMagick's -auto-level -auto-gamma and libvips'
// histogram normalisation (hist_find, hist_cum, hist_norm, maplut per band).
//   autofix_bench WORKDIR PHOTO...   the speed table at 8 and 24 MP, then the quality table
//                                    on the photos given, each degraded six ways
// Every correction runs in a process of its own (this program again, or ImageMagick's
// convert) on a PPM file and writes a PPM file, so that each side's time includes the same
// reading and writing and its peak resident memory is its own. Each side runs on one thread.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"

// POSIX leaves this declaration to the program; Spawn copies the list to hand it on to its
// children.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const char* const kConvert = "/usr/bin/convert";

// Rows are packed without padding, three bytes a pixel, so pixel (x, y) starts at (y * width + x)
// * 3.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The header's numbers, past the comment lines that writers may put between them.
bool ReadPpmNumber(std::ifstream& in, int& v) {
  in >> std::ws;
  while (in.peek() == '#') {
    std::string comment;
    std::getline(in, comment);
    in >> std::ws;
  }
  return static_cast<bool>(in >> v);
}

// Takes only binary PPM with a maximum value of 255, one byte per sample. On false, p may already
// hold a new size, so it must not be used.
bool ReadPpm(const std::string& file, Picture& p) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic) || magic != "P6" || !ReadPpmNumber(in, p.width) || !ReadPpmNumber(in, p.height) ||
      !ReadPpmNumber(in, maxval) || maxval != 255 || p.width <= 0 || p.height <= 0)
    return false;
  // Exactly one whitespace byte stands between the header and the pixels. Skipping whitespace
  // freely here could swallow pixel bytes that happen to be 10 or 32.
  in.get();
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size())));
}

bool WritePpm(const std::string& file, const Picture& p) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  return static_cast<bool>(out);
}

// The child sides.
int RunOurs(const std::string& in, const std::string& out) {
  Picture p;
  if (!ReadPpm(in, p)) return 1;
  // The copy gives the target a buffer of its own with the right size, so the source pixels stay
  // apart from the output.
  Picture result = p;
  QORParam param;
  param.state = QOR_ParamInit(&param);
  QOR qor;
  QORImageBase source, target;
  source.SetImageData(p.width, p.height, p.width * 3, p.rgb.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  target.SetImageData(p.width, p.height, p.width * 3, result.rgb.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  QOR_AutoImageFixOn(&param, false, false, true, -1);
  // The final run builds its own analysis from the input; no preview image is needed.
  const bool ok = qor.ExecFinal(param, source, target);
  QOR_ParamExit(param.state);
  return ok && WritePpm(out, result) ? 0 : 1;
}

// The libvips child: it equalises each band by using the normalised cumulative histogram as a
// lookup table. The && chain stops at the first failing step, and the images not reached stay null
// for the release loop to skip.
int RunVips(const std::string& in, const std::string& out) {
  if (VIPS_INIT("autofix_bench")) return 1;
  vips_concurrency_set(1);
  VipsImage* image = vips_image_new_from_file(in.c_str(), nullptr);
  VipsImage *hist = nullptr, *cum = nullptr, *norm = nullptr, *mapped = nullptr, *bytes = nullptr;
  const bool ok = image && !vips_hist_find(image, &hist, nullptr) && !vips_hist_cum(hist, &cum, nullptr) &&
                  !vips_hist_norm(cum, &norm, nullptr) && !vips_maplut(image, &mapped, norm, nullptr) &&
                  !vips_cast_uchar(mapped, &bytes, nullptr) && !vips_image_write_to_file(bytes, out.c_str(), nullptr);
  for (VipsImage* i : {image, hist, cum, norm, mapped, bytes})
    if (i) g_object_unref(i);
  return ok ? 0 : 1;
}

// Starts out as failed, so a process that could not be started is reported without further work.
struct Run {
  double ms = 0;
  double peakMB = 0;
  bool ok = false;
};

// Starts args[0], which must be a path since posix_spawn does not search PATH, and waits for it.
// The time runs from just before the start to the child's end, so it includes process start-up and
// file access.
Run Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.push_back(*e);
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> envp, argv;
  // These pointers lead into the strings of envText, and those of argv into a. Both vectors must
  // be complete before this point, because growing them could move the strings.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output is dropped to keep the tables readable; its error output still
  // shows.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, a[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Run run;
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Linux gives the peak in kilobytes: 204800 becomes 200.0. wait4 reports the usage of this one
  // child, where getrusage would merge all children waited for.
  run.peakMB = usage.ru_maxrss / 1024.0;
  // A child ended by a signal counts as failed, as does one with a nonzero exit code.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// One column of the tables: args turns an input and an output path into the command line for
// Spawn.
struct Side {
  const char* name;
  std::function<std::vector<std::string>(const std::string&, const std::string&)> args;
};

// The order is part of the contract: QualityTable takes the first side as ours and prints the
// others under fixed headings. SpeedTable finds its two by name, so the names must match there
// too. The lambdas hold self by copy, since they outlive this call.
std::vector<Side> Sides(const std::string& self) {
  return {
      {"ours", [self](const std::string& in, const std::string& out) { return std::vector<std::string>{self, "--ours", in, out}; }},
      {"ImageMagick", [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{kConvert, in, "-auto-level", "-auto-gamma", out};
       }},
      {"libvips", [self](const std::string& in, const std::string& out) { return std::vector<std::string>{self, "--vips", in, out}; }},
  };
}

const std::vector<std::string> kOneThread = {"MAGICK_THREAD_LIMIT=1", "OMP_NUM_THREADS=1", "VIPS_CONCURRENCY=1"};

// sRGB <-> linear light, and CIE Lab (D65) of an sRGB colour.
double ToLinear(double v) {
  // Undoes the sRGB curve, giving 0 to 1. A byte of 188 comes to about 0.50, half the light of
  // white, although it is far above the middle of the byte range.
  v /= 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
uint8_t ToSrgb(double l) {
  // The degradations can push light above 1. Without the clamp the value would not fit the byte;
  // with it, highlights are clipped to 255 as in an overexposed photo.
  l = std::clamp(l, 0.0, 1.0);
  const double v = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(v * 255.0));
}

struct Lab {
  double L, a, b;
};

Lab ToLab(const uint8_t* p) {
  const double r = ToLinear(p[0]), g = ToLinear(p[1]), b = ToLinear(p[2]);
  // Dividing X and Z by the D65 white point makes white come out near 1 in all three, so greys get
  // a and b close to 0.
  const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, Y = 0.2126 * r + 0.7152 * g + 0.0722 * b,
               Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  // The cube root is too steep near black, so a straight line takes over below the limit. For
  // black f gives 16/116, which makes L exactly 0.
  auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

// The CIEDE2000 difference: lightness, chroma and hue differences, each divided by a weight for
// how well the eye sees it in that region, then combined. Equal colours give 0.
double DeltaE2000(const Lab& x, const Lab& y) {
  const double kPi = M_PI, deg = kPi / 180;
  const double C1 = std::hypot(x.a, x.b), C2 = std::hypot(y.a, y.b), Cm = (C1 + C2) / 2;
  // Stretches the a axis for colours near grey: at zero chroma G is 0.5 and a grows by half, while
  // for strong colours G nears 0 and a stays as it is.
  const double G = 0.5 * (1 - std::sqrt(std::pow(Cm, 7) / (std::pow(Cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + G) * x.a, a2 = (1 + G) * y.a;
  const double c1 = std::hypot(a1, x.b), c2 = std::hypot(a2, y.b);
  // Hue angle in degrees from 0 to 360. A pure grey has no hue and gets 0, which the mean hue
  // below relies on.
  auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    double h = std::atan2(b, a) / deg;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(x.b, a1), h2 = hue(y.b, a2);
  const double dL = y.L - x.L, dC = c2 - c1;
  double dh = 0;
  if (c1 * c2 != 0) {
    dh = h2 - h1;
    // Takes the short way round the circle: from 350 to 10 the plain difference is -340, which
    // becomes 20.
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 * deg);
  const double Lm = (x.L + y.L) / 2, cm = (c1 + c2) / 2;
  double hm = h1 + h2;
  // The mean must also lie on the short side: 340 and 10 add up to 350, gain 360 and halve to 355,
  // not 175. When one colour is grey its hue is 0, so the undivided sum is already the other's
  // hue.
  if (c1 * c2 != 0) {
    if (std::fabs(h1 - h2) > 180) hm += h1 + h2 < 360 ? 360 : -360;
    hm /= 2;
  }
  const double T = 1 - 0.17 * std::cos((hm - 30) * deg) + 0.24 * std::cos(2 * hm * deg) +
                   0.32 * std::cos((3 * hm + 6) * deg) - 0.20 * std::cos((4 * hm - 63) * deg);
  // The rotation term matters only around blue: the angle is 30 at a mean hue of 275 and has
  // dropped to about 11 at 300. There it couples the chroma and hue differences.
  const double dTheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double Rc = 2 * std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7)));
  // Lightness differences count fully at a mean L of 50 and less towards both ends: at 100 the
  // divisor is about 1.75.
  const double Sl = 1 + 0.015 * std::pow(Lm - 50, 2) / std::sqrt(20 + std::pow(Lm - 50, 2));
  const double Sc = 1 + 0.045 * cm, Sh = 1 + 0.015 * cm * T;
  const double Rt = -std::sin(2 * dTheta * deg) * Rc;
  return std::sqrt(std::pow(dL / Sl, 2) + std::pow(dC / Sc, 2) + std::pow(dH / Sh, 2) + Rt * (dC / Sc) * (dH / Sh));
}

// Averages over all pixels. Pictures of different size give -1, which no real mean can be, so
// callers can tell it apart.
double MeanDeltaE(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  double sum = 0;
  const size_t n = static_cast<size_t>(a.width) * a.height;
  for (size_t i = 0; i < n; ++i) sum += DeltaE2000(ToLab(&a.rgb[3 * i]), ToLab(&b.rgb[3 * i]));
  return sum / n;
}

// The six degradations, each a known change of a good photo.
struct Degradation {
  const char* name;
  std::function<void(Picture&)> apply;
  // Whether the fix's goals count the row; a backlit subject is the backlight correction's.
  bool counted = true;
};

// Lets f change each pixel in linear light, where a change of exposure is a plain factor; on the
// sRGB bytes the same factor would bend the tones. The result is rounded and clipped to bytes
// again, so part of the photo is truly lost.
void PerPixelLinear(Picture& p, const std::function<void(int, int, double&, double&, double&)>& f) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      uint8_t* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
      double r = ToLinear(px[0]), g = ToLinear(px[1]), b = ToLinear(px[2]);
      f(x, y, r, g, b);
      px[0] = ToSrgb(r), px[1] = ToSrgb(g), px[2] = ToSrgb(b);
    }
}

const std::vector<Degradation>& Degradations() {
  static const std::vector<Degradation> d = {
      {"one stop under", [](Picture& p) { PerPixelLinear(p, [](int, int, double& r, double& g, double& b) { r *= 0.5, g *= 0.5, b *= 0.5; }); }},
      {"one stop over", [](Picture& p) { PerPixelLinear(p, [](int, int, double& r, double& g, double& b) { r *= 2, g *= 2, b *= 2; }); }},
      // Daylight white balance under a lamp of about 3200 K.
      {"tungsten cast", [](Picture& p) { PerPixelLinear(p, [](int, int, double& r, double& g, double& b) { g *= 0.78, b *= 0.5; }); }},
      {"blue cast", [](Picture& p) { PerPixelLinear(p, [](int, int, double& r, double& g, double& b) { r *= 0.7, g *= 0.85; }); }},
      {"low contrast", [](Picture& p) {
         // Halves the distance to 128 on the bytes themselves: 0 becomes 64 and 255 becomes 191,
         // as integer division drops the fraction.
         for (uint8_t& v : p.rgb) v = static_cast<uint8_t>(128 + (v - 128) / 2);
       }},
      // A subject in the middle a stop and a half darker, the bright surround a half stop over.
      {"backlit subject", [](Picture& p) {
         const double cx = p.width / 2.0, cy = p.height / 2.0;
         PerPixelLinear(p, [&](int x, int y, double& r, double& g, double& b) {
           // The subject is an ellipse reaching 30% of the width and 35% of the height from the
           // centre. The factor 0.35 is about 2 to the power -1.5, and 1.4 about 2 to the power
           // 0.5. The edge is hard, without a transition.
           const double dx = (x - cx) / (0.3 * p.width), dy = (y - cy) / (0.35 * p.height);
           const double k = dx * dx + dy * dy < 1 ? 0.35 : 1.4;
           r *= k, g *= k, b *= k;
         });
       }, false},
  };
  return d;
}

// A photo as 8-bit RGB through libvips, resized to width x height when they are given.
bool LoadPhoto(const std::string& file, Picture& p, int width = 0, int height = 0) {
  VipsImage* in = vips_image_new_from_file(file.c_str(), nullptr);
  if (!in) return false;
  // All start null, since which of them get made depends on the photo and the arguments; the
  // release loop skips the rest.
  VipsImage *srgb = nullptr, *flat = nullptr, *sized = nullptr, *bytes = nullptr;
  bool ok = !vips_colourspace(in, &srgb, VIPS_INTERPRETATION_sRGB, nullptr);
  // Flattening removes the alpha band, which would otherwise make four bands and fail the
  // three-band test below.
  if (ok && vips_image_hasalpha(srgb)) ok = !vips_flatten(srgb, &flat, nullptr);
  VipsImage* base = flat ? flat : srgb;
  // Width and height are scaled separately to hit the exact size, so the proportions may change:
  // 4000x3000 to 6000x4000 uses 1.5 and about 1.33.
  if (ok && width > 0)
    ok = !vips_resize(base, &sized, double(width) / base->Xsize, "vscale", double(height) / base->Ysize, nullptr);
  if (ok) ok = !vips_cast_uchar(sized ? sized : base, &bytes, nullptr);
  if (ok && bytes->Bands == 3) {
    size_t size = 0;
    // libvips works lazily, so much of the decoding and resizing happens only here. The block
    // belongs to the caller and is freed once its bytes are copied.
    void* mem = vips_image_write_to_memory(bytes, &size);
    p.width = bytes->Xsize, p.height = bytes->Ysize;
    p.rgb.assign(static_cast<uint8_t*>(mem), static_cast<uint8_t*>(mem) + size);
    g_free(mem);
  } else {
    ok = false;
  }
  for (VipsImage* i : {in, srgb, flat, sized, bytes})
    if (i) g_object_unref(i);
  return ok;
}

// Resizes one photo to both sizes and times each side on the same input file. Only an unreadable
// photo makes it return 1; a side that fails just gets "failed" in its row.
int SpeedTable(const std::string& self, const fs::path& work, const std::string& photo) {
  std::printf("\nthe whole automatic fix (analysis, tables, application) on one thread, photo %s\n",
              fs::path(photo).filename().c_str());
  std::printf("  %-8s %-12s %10s %10s\n", "size", "side", "ms", "peak MB");
  struct Size {
    const char* name;
    int w, h;
  };
  for (const Size& s : {Size{"8 MP", 3264, 2448}, Size{"24 MP", 6000, 4000}}) {
    Picture p;
    if (!LoadPhoto(photo, p, s.w, s.h)) return std::fprintf(stderr, "autofix_bench: cannot read %s\n", photo.c_str()), 1;
    const std::string in = (work / "speed-in.ppm").string(), out = (work / "speed-out.ppm").string();
    WritePpm(in, p);
    double oursMs = 0, magickMs = 0;
    for (const Side& side : Sides(self)) {
      Run best;
      // The fastest of three runs counts, as other load on the machine can only add time. The
      // first failed run ends the series and marks the side as failed, even after good runs.
      for (int k = 0; k < 3; ++k) {
        const Run r = Spawn(side.args(in, out), kOneThread);
        if (!r.ok) {
          best = r;
          break;
        }
        if (k == 0 || r.ms < best.ms) best = r;
      }
      if (!best.ok) std::printf("  %-8s %-12s %10s\n", s.name, side.name, "failed");
      else std::printf("  %-8s %-12s %10.0f %10.1f\n", s.name, side.name, best.ms, best.peakMB);
      // Zero stands for "no time", so the ratio is left out unless both sides succeeded.
      if (std::strcmp(side.name, "ours") == 0) oursMs = best.ok ? best.ms : 0;
      if (std::strcmp(side.name, "ImageMagick") == 0) magickMs = best.ok ? best.ms : 0;
    }
    if (oursMs > 0 && magickMs > 0) std::printf("  %-8s ours / ImageMagick time: %.2f\n", s.name, oursMs / magickMs);
  }
  return 0;
}

// The quality table: for every degradation (and the photo as it is) the mean CIEDE2000 of each
// side's correction to the undegraded photo, and how many photos each side made worse than
// they came in.
int QualityTable(const std::string& self, const fs::path& work, const std::vector<std::string>& photos) {
  std::vector<Picture> originals;
  std::vector<std::string> names;
  for (const std::string& f : photos) {
    Picture p;
    // A photo that cannot be read is left out, and the run goes on with the others.
    if (LoadPhoto(f, p)) {
      originals.push_back(std::move(p));
      // Files with this common name are told apart by the directory three levels up:
      // "set/lake/a/b/1280x1024.jpg" is listed as "lake".
      names.push_back(fs::path(f).filename().string() == "1280x1024.jpg"
                          ? fs::path(f).parent_path().parent_path().parent_path().filename().string()
                          : fs::path(f).filename().string());
    }
  }
  if (originals.empty()) return std::fprintf(stderr, "autofix_bench: none of the photos could be read\n"), 1;
  std::printf("\nmean CIEDE2000 to the undegraded photo over %zu photos (", originals.size());
  for (size_t i = 0; i < names.size(); ++i) std::printf("%s%s", i ? ", " : "", names[i].c_str());
  std::printf("); lower is better; 'worse': photos a side left further from the undegraded photo than "
              "it came in\n  %-22s %9s %8s %6s %12s %6s %8s %6s\n",
              "degradation", "degraded", "ours", "worse", "ImageMagick", "worse", "libvips", "worse");
  const std::vector<Side> sides = Sides(self);
  int oursBetter = 0, rows = 0, oursWorse = 0, cases = 0;
  double oursUnchanged = -1;
  // Our worse cases one by one, so that a change of the figures can be traced to its photos.
  std::vector<std::string> oursWorseCases;
  std::vector<Degradation> degradations = Degradations();
  // Must stay last: the loop recognises this row by its address at the end of the vector. It shows
  // how far each side alters a photo that needed no fix.
  degradations.push_back({"the photo undegraded", [](Picture&) {}});
  for (const Degradation& d : degradations) {
    const bool undegraded = &d == &degradations.back();
    // Index 0 is the degraded photo itself and 1 to 3 are the sides in the order of Sides. Each
    // has its own count, because a failed run adds nothing to its side.
    double sums[4] = {}, counts[4] = {};
    int worse[4] = {};
    for (size_t i = 0; i < originals.size(); ++i) {
      const Picture& original = originals[i];
      Picture degraded = original;
      d.apply(degraded);
      const std::string in = (work / "quality-in.ppm").string(), out = (work / "quality-out.ppm").string();
      WritePpm(in, degraded);
      const double before = MeanDeltaE(original, degraded);
      sums[0] += before, counts[0] += 1;
      for (size_t k = 1; k <= sides.size(); ++k) {
        Picture corrected;
        // The run's success is tested before the file is read, since the sides share one output
        // path and a failed run could leave the previous side's picture there.
        if (Spawn(sides[k - 1].args(in, out), kOneThread).ok && ReadPpm(out, corrected)) {
          const double e = MeanDeltaE(original, corrected);
          if (e >= 0) sums[k] += e, counts[k] += 1;
          // Any rise counts as worse, however small. For the undegraded photo the distance before
          // is 0, so nearly every change would count; its row therefore prints no such figures.
          if (e > before) {
            ++worse[k];
            if (k == 1 && d.counted && !undegraded) {
              char line[160];
              // snprintf cuts an overlong photo name short instead of writing past the line
              // buffer.
              std::snprintf(line, sizeof line, "    %-24s %-16s %6.2f -> %6.2f", names[i].c_str(), d.name, before, e);
              oursWorseCases.push_back(line);
            }
          }
        }
      }
    }
    double mean[4];
    // A side without a single result shows -1.
    for (int k = 0; k < 4; ++k) mean[k] = counts[k] > 0 ? sums[k] / counts[k] : -1;
    if (undegraded)
      std::printf("  %-22s %9.2f %8.2f %6s %12.2f %6s %8.2f %6s\n", d.name, mean[0], mean[1], "", mean[2], "",
                  mean[3], "");
    else
      std::printf("  %-22s %9.2f %8.2f %6d %12.2f %6d %8.2f %6d\n", d.name, mean[0], mean[1], worse[1], mean[2],
                  worse[2], mean[3], worse[3]);
    if (undegraded) oursUnchanged = mean[1];
    // The undegraded photo and the backlit subject have been printed by now but stay out of the
    // totals below.
    if (undegraded || !d.counted) continue;
    ++rows;
    oursWorse += worse[1];
    cases += static_cast<int>(originals.size());
    // Both means must exist; otherwise a side that always failed, with its -1, would look like the
    // better one.
    if (mean[1] >= 0 && mean[2] >= 0 && mean[1] < mean[2]) ++oursBetter;
  }
  std::printf("  over the degradations but the backlit subject:\n");
  std::printf("  ours below ImageMagick on %d of %d degradations (goal: all)\n", oursBetter, rows);
  // Scales the rate to 30 photos, so that runs with different numbers of photos compare: 5 worse
  // out of 60 gives 2.5.
  std::printf("  ours made %d of %d degraded photos worse, %.1f of every 30 (goal: at most 2)\n", oursWorse, cases,
              cases > 0 ? 30.0 * oursWorse / cases : 0.0);
  std::printf("  ours changed the undegraded photo by %.2f (goal: below 2)\n", oursUnchanged);
  if (!oursWorseCases.empty()) {
    std::printf("  the photos ours made worse (degraded -> ours):\n");
    for (const std::string& line : oursWorseCases) std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's role as its own child, chosen before the usage check. The exit code is all that
  // Spawn learns of the result, besides the written file.
  if (argc == 4 && std::strcmp(argv[1], "--ours") == 0) return RunOurs(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--vips") == 0) return RunVips(argv[2], argv[3]);
  if (argc < 3 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::cout << "usage: autofix_bench WORKDIR PHOTO...\n"
                 "The automatic fix beside ImageMagick and libvips: time and peak memory at 8 and 24 MP\n"
                 "(on the first photo), then the quality table on every photo, degraded six ways.\n";
    return argc < 3 ? 2 : 0;
  }
  if (VIPS_INIT(argv[0])) return 1;
  // Covers libvips work in this process, such as loading photos; the children set their own limit.
  vips_concurrency_set(1);
  if (::access(kConvert, X_OK) != 0) std::printf("ImageMagick is missing (%s): its column fails\n", kConvert);
  // The real path of the running program, because argv[0] may be a bare name that posix_spawn
  // would not find.
  const std::string self = fs::canonical("/proc/self/exe").string();
  const fs::path work = argv[1];
  fs::create_directories(work);
  std::vector<std::string> photos(argv + 2, argv + argc);
  // The usage check guarantees at least one photo here. If the first cannot be read, the quality
  // table is not started.
  if (SpeedTable(self, work, photos[0]) != 0) return 1;
  return QualityTable(self, work, photos);
}
