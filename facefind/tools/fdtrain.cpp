// Trains the face model: boosted lookup-table cascades for every classifier set, computed
// with the detector's own work image, pyramid, level maps and cascade evaluation, so that
// training and detection cannot disagree. Deterministic for a given configuration and data.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "facefind/detect/LevelMaps.h"
#include "facefind/detect/Scan.h"
#include "facefind/detect/Setup.h"
#include "facefind/detect/WorkImage.h"
#include "facefind/tools/RealFaces.h"
#include "platform/cli/Help.h"
#include "platform/cli/Options.h"

using namespace facefind;

namespace {

namespace cli = platform::cli;

const cli::OptionTable kOptions({
    cli::Option::text("--config", "FILE", "the configuration"),
    cli::Option::text("--data", "DIR", "the training data"),
    cli::Option::text("--model", "OUT.cpp", "the model source written"),
    cli::Option::text("--manifest", "OUT.txt", "the manifest written, with the held-out figures"),
    cli::Option::number("--threads", {"N", 1, 256}, "1 unless told"),
    cli::Option::flag("--tiny", "one small frontal set, trained in seconds"),
    cli::Option::list("--set", {"N", 0, 14}, "only those sets, at full size, to try a configuration"),
});

const std::string kUsage =
    "usage: fdtrain --config FILE --data DIR --model OUT.cpp --manifest OUT.txt [--threads N] [--tiny] [--set N[,N...]]\n"
    "Trains the classifier sets named by the configuration from DIR (faces.u8: 200 crops of\n"
    "25 x 25 grey bytes, faces first; one .ppm per listed photo, and per photo of the real\n"
    "faces listed in the file that real_faces names) and writes the model source\n"
    "and a manifest with the held-out figures.\n" +
    kOptions.usage();

// ---- deterministic random numbers (no library distribution, so every build agrees) ----
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double a, double b) { return a + (b - a) * Unit(); }
  int Int(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

struct Config {
  std::map<std::string, std::string> v;
  std::string Str(const std::string& k) const {
    auto it = v.find(k);
    if (it == v.end()) throw std::runtime_error("configuration lacks " + k);
    return it->second;
  }
  double Num(const std::string& k) const { return std::stod(Str(k)); }
  std::vector<std::string> List(const std::string& k) const {
    std::istringstream in(Str(k));
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  }
};

Config ReadConfig(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  Config c;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t") + 1);
      return s;
    };
    c.v[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return c;
}

struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
};

Rgb ReadPpm(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  in >> magic >> w >> h >> maxv;
  in.get();
  if (!in || magic != "P6" || maxv != 255 || w <= 0 || h <= 0) throw std::runtime_error("bad picture " + file);
  Rgb r;
  r.w = w, r.h = h;
  r.px.resize(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(r.px.data()), static_cast<std::streamsize>(r.px.size()));
  if (!in) throw std::runtime_error("short picture " + file);
  return r;
}

FdImageInfo InfoOf(const Rgb& r) {
  FdImageInfo info{};
  info.pixels = r.px.data();
  info.width = static_cast<uint16_t>(r.w);
  info.height = static_cast<uint16_t>(r.h);
  info.stride = r.w * 3;
  info.bytesPerPixel = 3;
  info.redOffset = 0, info.greenOffset = 1, info.blueOffset = 2;
  return info;
}

// ---- one training window, described by what the detector reads of it ----
constexpr int kP1 = 18 * 18, kP2 = 16 * 16, kPositions = kP1 + kP2;
struct Sample {
  uint8_t cls[kPositions];         // pattern class at every radius-1 then radius-2 position
  int32_t integral[21 * 21];       // grey integral of the window
};

bool MakeSample(const FdGreyImage& patch, Sample& s) {
  FdLevelMaps maps;
  FdBuildLevelMaps(patch, maps);
  const int32_t* e = maps.edge.data();
  const int p = maps.pitch;
  if (e[19 * p + 19] - e[19 * p + 1] - e[1 * p + 19] + e[1 * p + 1] < 60) return false;  // the scan's edge gate
  const auto& cls = FdClasses().byRotation[0];
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) s.cls[y * 18 + x] = cls[maps.pattern1[y * p + x]];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) s.cls[kP1 + y * 16 + x] = cls[maps.pattern2[y * p + x]];
  std::memcpy(s.integral, maps.grey.data(), sizeof s.integral);
  return true;
}

int RectIndex(const FdRectFeature& f, const int32_t* I) {
  int32_t S[6];
  for (int k = 0; k < 6; ++k) {
    const int w = k < 3 ? f.w1 : f.w2, h = k < 3 ? f.h1 : f.h2, x = f.x[k], y = f.y[k];
    S[k] = I[(y + h) * 21 + x + w] - I[y * 21 + x + w] - I[(y + h) * 21 + x] + I[y * 21 + x];
  }
  return 8 * (S[3] < S[5]) + 4 * (S[3] < S[4]) + 2 * (S[0] < S[2]) + (S[0] < S[1]);
}

// ---- positives: the face crops warped into the window ----
// A grey square around one face and where the window lies in it: centre (cx, cy) in pixel
// index coordinates and side. The face subset's crops are 25 x 25 with the window a 22-pixel
// square centred at (12, 13.5); the template puts the eyes near the top quarter and the
// mouth near three quarters down.
struct FaceCrop {
  int size = 25;
  double cx = 12, cy = 13.5, side = 22;
  std::vector<float> px;  // size x size, 0..255
  // A crop cut tight around the face (brow to chin) is shown pasted onto a face-free photo
  // with a soft edge, as a face of a photo has no border; a real face cut out of its photo
  // with room around it is shown as it is.
  bool composite = true;
};
struct FaceCrops {
  std::vector<FaceCrop> faces;  // the face subset's crops, then the real faces of the photos
};

struct SetSpec {
  int kind, angle, index;
};

// Where a composite face's surroundings come from: a grey level of a face-free photo, a
// position in it and its pixels per crop pixel.
struct Backdrop {
  const FdGreyImage* image = nullptr;
  double x = 0, y = 0, scale = 1;
  double At(double u, double v) const {
    const int x0 = std::clamp(static_cast<int>(x + u * scale), 0, image->width - 1);
    const int y0 = std::clamp(static_cast<int>(y + v * scale), 0, image->height - 1);
    return image->Row(y0)[x0];
  }
};

FdGreyImage WarpFace(const FaceCrop& crop, const SetSpec& spec, Rng& rng, bool jitter, const Backdrop* backdrop) {
  const bool mirror = rng.Unit() < 0.5;
  const double angle = spec.angle + (jitter ? rng.Range(-4, 4) : 0);
  const double scale = jitter ? rng.Range(0.9, 1.1) : 1.0;
  const double sx = jitter ? rng.Range(-0.06, 0.06) : 0, sy = jitter ? rng.Range(-0.06, 0.06) : 0;
  const double gamma = jitter ? rng.Range(0.6, 1.6) : 1.0, contrast = jitter ? rng.Range(0.7, 1.3) : 1.0;
  const double bright = jitter ? rng.Range(-25, 25) : 0, noise = jitter ? rng.Range(0, 6) : 0;
  const int blur = jitter ? (rng.Unit() < 0.3 ? 1 : rng.Unit() < 0.15 ? 2 : 0) : 0;
  // The paste's soft edge, in crop pixels: the face's own outermost pixels fade into the
  // backdrop, so that no window learns a border a face of a photo does not have.
  const bool pasted = crop.composite && backdrop && backdrop->image;
  const double feather = jitter ? rng.Range(1.5, 4.0) : 3.0;
  // Turned and profile faces: the features slide towards the left of the box and the far
  // half of the face is foreshortened.
  const double centre = spec.kind == 2 ? 0.40 : spec.kind == 8 ? 0.32 : 0.5;
  const double a = angle * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  constexpr int kOver = 40;
  std::vector<uint8_t> big(kOver * kOver);
  for (int v = 0; v < kOver; ++v)
    for (int u = 0; u < kOver; ++u) {
      // Output offset in window units (-0.5..0.5), turned back by the set's angle.
      double ox = (u + 0.5) / kOver - 0.5 - sx, oy = (v + 0.5) / kOver - 0.5 - sy;
      double rx = ca * ox + sa * oy, ry = -sa * ox + ca * oy;
      double fx = rx + 0.5;  // 0..1 across the box
      const double cx = fx < centre ? 0.5 * fx / centre : 0.5 + 0.5 * (fx - centre) / (1 - centre);
      double px = crop.cx + (cx - 0.5) * crop.side / scale, py = crop.cy + ry * crop.side / scale;
      if (mirror) px = 2 * crop.cx - px;
      const double last = crop.size - 1;
      const double inside = std::min(std::min(px + 0.5, py + 0.5), std::min(crop.size - 0.5 - px, crop.size - 0.5 - py));
      const double alpha = pasted ? std::clamp(inside / feather, 0.0, 1.0) : 1.0;
      const double bx = px - crop.cx, by = py - crop.cy;  // the backdrop's coordinates
      px = std::clamp(px, 0.0, last), py = std::clamp(py, 0.0, last);
      const int x0 = std::min(static_cast<int>(px), crop.size - 2), y0 = std::min(static_cast<int>(py), crop.size - 2);
      const double tx = px - x0, ty = py - y0;
      auto at = [&](int x, int y) { return crop.px[y * crop.size + x]; };
      double g = (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x0 + 1, y0)) + ty * ((1 - tx) * at(x0, y0 + 1) + tx * at(x0 + 1, y0 + 1));
      if (alpha < 1.0) g = alpha * g + (1 - alpha) * backdrop->At(bx, by);
      g = 255.0 * std::pow(std::clamp(g / 255.0, 0.0, 1.0), gamma);
      g = (g - 128) * contrast + 128 + bright + noise * (rng.Unit() + rng.Unit() + rng.Unit() - 1.5) * 2;
      big[v * kOver + u] = static_cast<uint8_t>(std::clamp(std::lround(g), 0L, 255L));
    }
  for (int pass = 0; pass < blur; ++pass) {
    std::vector<uint8_t> b = big;
    for (int v = 1; v < kOver - 1; ++v)
      for (int u = 1; u < kOver - 1; ++u) {
        int s = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) s += b[(v + dy) * kOver + u + dx] * (dx == 0 && dy == 0 ? 4 : 1);
        big[v * kOver + u] = static_cast<uint8_t>(s / 12);
      }
  }
  FdGreyImage src(kOver, kOver), out;
  src.data = big;
  FdResampleLevel(src, out, kWindow, kWindow);
  return out;
}

// ---- real faces: boxes in the data packages' photos, listed beside the configuration ----
// The window measured on the face subset's crops against the same frontal cascade: its
// centre lies 0.070 of the cascade's box right of the box's centre and 0.120 below, and its
// side is 0.947 of the box. The face is cut out with twice the window's side around it (room
// for the turns and scales of the augmentation), in the detector's own grey, and reduced by
// the detector's own resampler.
FaceCrop CropRealFace(const Rgb& photo, const RealFace& r) {
  constexpr int kSize = 48;
  const double side = 0.947 * r.w, cx = r.x + (0.5 + 0.070) * r.w, cy = r.y + 0.5 * r.h + 0.120 * r.w;
  const int n = std::max(kSize, static_cast<int>(std::lround(2 * side)));
  const int x0 = static_cast<int>(std::lround(cx - n / 2.0)), y0 = static_cast<int>(std::lround(cy - n / 2.0));
  const FdImageInfo info = InfoOf(photo);
  const FdImageRows rows(info);
  std::vector<uint8_t> line(static_cast<size_t>(photo.w));
  FdGreyImage region(n, n), small;
  for (int y = 0; y < n; ++y) {
    rows.Fetch(std::clamp(y0 + y, 0, photo.h - 1), line.data());
    for (int x = 0; x < n; ++x) region.Row(y)[x] = line[static_cast<size_t>(std::clamp(x0 + x, 0, photo.w - 1))];
  }
  FdResampleLevel(region, small, kSize, kSize);
  FaceCrop c;
  c.size = kSize;
  const double f = static_cast<double>(kSize) / n;
  c.cx = (cx - x0) * f - 0.5, c.cy = (cy - y0) * f - 0.5, c.side = side * f;
  c.px.assign(small.data.begin(), small.data.end());
  c.composite = false;
  return c;
}

// ---- negatives: windows of the face-free photos at every pyramid level ----
// A box in a picture's pixels: where a photo with people shows a head, which no face-free
// window may touch.
struct KeepOut {
  double x0, y0, x1, y1;
};
struct NegLevel {
  FdGreyImage image;
  FdLevelMaps maps;
  std::vector<KeepOut> keepOut;  // in the level's pixels
};
struct NegPhoto {
  std::vector<NegLevel> levels;
};

bool Free(const NegLevel& l, int x, int y) {
  for (const KeepOut& k : l.keepOut)
    if (x < k.x1 && x + kWindow > k.x0 && y < k.y1 && y + kWindow > k.y0) return false;
  return true;
}

// A photo with its head boxes, turned and scaled with it.
// The head around a listed face box, hair and neck included.
KeepOut HeadOf(const RealFace& r) {
  return {r.x - 0.6 * r.w, r.y - 0.8 * r.h, r.x + 1.6 * r.w, r.y + 1.7 * r.h};
}

// The photo turned clockwise by a quarter: its windows are face-free as well.
KeepOut QuarterTurn(const KeepOut& k, int height) { return {height - k.y1, k.x0, height - k.y0, k.x1}; }

Rgb QuarterTurn(const Rgb& in) {
  Rgb out;
  out.w = in.h, out.h = in.w;
  out.px.resize(in.px.size());
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x)
      std::memcpy(&out.px[(static_cast<size_t>(x) * out.w + (in.h - 1 - y)) * 3], &in.px[(static_cast<size_t>(y) * in.w + x) * 3], 3);
  return out;
}

// The engine's work size for a photo, with the short side at shortSide: the long side keeps
// the photo's own aspect ratio, rounded as the engine rounds it.
FdDetectOption EngineWorkSize(const Rgb& rgb, int shortSide) {
  FdDetectOption opt{};
  const int64_t l = std::max(rgb.w, rgb.h), s = std::max(1, std::min(rgb.w, rgb.h));
  opt.word[kFdWorkShort] = shortSide;
  opt.word[kFdWorkLong] = static_cast<int32_t>((l * 2 * shortSide / s + 1) / 2);
  return opt;
}

NegPhoto PhotoLevels(const Rgb& rgb, int shortSide, const std::vector<KeepOut>& heads = {}) {
  FdGreyImage work;
  FdMakeWorkImage(InfoOf(rgb), EngineWorkSize(rgb, shortSide), work);
  std::vector<FdGreyImage> levels;
  FdBuildPyramid(std::move(work), kFdStepThird, 20, levels);
  NegPhoto p;
  for (FdGreyImage& l : levels) {
    if (l.width < kWindow || l.height < kWindow) continue;
    NegLevel nl;
    const double f = static_cast<double>(l.width) / rgb.w;
    for (const KeepOut& k : heads) nl.keepOut.push_back({k.x0 * f, k.y0 * f, k.x1 * f, k.y1 * f});
    nl.image = std::move(l);
    FdBuildLevelMaps(nl.image, nl.maps);
    p.levels.push_back(std::move(nl));
  }
  return p;
}

// One way of showing the negative photos: the work image's short side as a multiple of the
// engine's, and how many quarter turns of the photo (1 upright only, 2 also turned by a
// quarter, 4 every quarter turn; a set met turned by the engine's quarter-turn copies sees
// the photo turned the other way). A view written copyN:TURNS shows a photo whose short
// side is below N as the correction engine shows it: enlarged to short side N by repeating
// pixels (its analysis copy), then reduced to the work size; its blocky steps make windows
// that no smooth view has.
struct NegView {
  double scale;
  int turns;
  int copy = 0;  // short side of the engine's enlarged copy, 0 for none
};

std::vector<NegView> ParseViews(const std::vector<std::string>& words) {
  std::vector<NegView> out;
  for (const std::string& w : words) {
    const size_t colon = w.find(':');
    if (colon == std::string::npos) throw std::runtime_error("negative view " + w + " is not SCALE:TURNS or copyN:TURNS");
    NegView v{1.0, std::stoi(w.substr(colon + 1))};
    if (w.rfind("copy", 0) == 0) v.copy = std::stoi(w.substr(4, colon - 4));
    else v.scale = std::stod(w.substr(0, colon));
    if (v.scale < 0.5 || v.scale > 4 || (v.turns != 1 && v.turns != 2 && v.turns != 4) ||
        (w.rfind("copy", 0) == 0 && (v.copy < 416 || v.copy > 2000)))
      throw std::runtime_error("negative view " + w + " is out of range");
    out.push_back(v);
  }
  return out;
}

// The photo enlarged to short side n by repeating pixels, as the engine's analysis copy is
// made, with the heads scaled along.
Rgb EnlargedCopy(const Rgb& in, int n, std::vector<KeepOut>& heads) {
  Rgb out;
  if (in.w < in.h) out.w = n, out.h = static_cast<int>(static_cast<double>(n) / in.w * in.h + 0.5);
  else out.w = static_cast<int>(static_cast<double>(n) / in.h * in.w + 0.5), out.h = n;
  out.px.resize(static_cast<size_t>(out.w) * out.h * 3);
  for (int y = 0; y < out.h; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * in.h / out.h);
    for (int x = 0; x < out.w; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * in.w / out.w);
      std::memcpy(&out.px[(static_cast<size_t>(y) * out.w + x) * 3], &in.px[(static_cast<size_t>(sy) * in.w + sx) * 3], 3);
    }
  }
  const double fx = static_cast<double>(out.w) / in.w, fy = static_cast<double>(out.h) / in.h;
  for (KeepOut& k : heads) k = {k.x0 * fx, k.y0 * fy, k.x1 * fx, k.y1 * fy};
  return out;
}

// A photo smaller than a work size is not enlarged by the engine, so several views may give
// the same work image: each size and turn is kept once.
void AddViews(const Rgb& photo, const std::vector<NegView>& views, std::vector<NegPhoto>& out,
              const std::vector<KeepOut>& heads = {}) {
  std::vector<std::tuple<int, int, int>> seen;
  for (const NegView& v : views) {
    if (v.copy && std::min(photo.w, photo.h) >= v.copy) continue;  // the engine reduces it smoothly
    std::vector<KeepOut> turned = heads;
    Rgb rgb = v.copy ? EnlargedCopy(photo, v.copy, turned) : photo;
    for (int turn = 0; turn < v.turns; ++turn) {
      if (turn) {
        for (KeepOut& k : turned) k = QuarterTurn(k, rgb.h);
        rgb = QuarterTurn(rgb);
      }
      const int shortSide = static_cast<int>(std::lround(416 * v.scale));
      const int used = std::min(shortSide, std::min(rgb.w, rgb.h));
      if (std::find(seen.begin(), seen.end(), std::make_tuple(used, turn, v.copy)) != seen.end()) continue;
      seen.emplace_back(used, turn, v.copy);
      NegPhoto levels = PhotoLevels(rgb, shortSide, turned);
      if (!levels.levels.empty()) out.push_back(std::move(levels));  // smaller than a window
    }
  }
}

// The face-free crops of the face subset side by side, enlarged by factor: the backgrounds
// of face photos, the hardest negatives there are.
Rgb Mosaic(const std::vector<std::vector<uint8_t>>& crops, double factor) {
  const int cols = 10, rows = static_cast<int>((crops.size() + cols - 1) / cols);
  const int w0 = cols * 25, h0 = rows * 25;
  std::vector<uint8_t> grey(static_cast<size_t>(w0) * h0, 128);
  for (size_t i = 0; i < crops.size(); ++i)
    for (int y = 0; y < 25; ++y)
      std::memcpy(&grey[(static_cast<size_t>(i / cols) * 25 + y) * w0 + (i % cols) * 25], &crops[i][y * 25], 25);
  Rgb out;
  out.w = static_cast<int>(w0 * factor), out.h = static_cast<int>(h0 * factor);
  out.px.resize(static_cast<size_t>(out.w) * out.h * 3);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const double fx = std::clamp((x + 0.5) / factor - 0.5, 0.0, w0 - 1.0), fy = std::clamp((y + 0.5) / factor - 0.5, 0.0, h0 - 1.0);
      const int x0 = std::min(static_cast<int>(fx), w0 - 2), y0 = std::min(static_cast<int>(fy), h0 - 2);
      const double tx = fx - x0, ty = fy - y0;
      auto at = [&](int xx, int yy) { return grey[static_cast<size_t>(yy) * w0 + xx]; };
      const double g = (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x0 + 1, y0)) + ty * ((1 - tx) * at(x0, y0 + 1) + tx * at(x0 + 1, y0 + 1));
      const uint8_t v = static_cast<uint8_t>(std::lround(g));
      std::memset(&out.px[(static_cast<size_t>(y) * out.w + x) * 3], v, 3);
    }
  return out;
}

// A made picture of heaped stones: cells around jittered seeds, each a grey of its own lit
// from one side, with dark gaps between them and a little grain. Stones, pebbles and gravel
// give the sharp blobs of light and shadow that a face's eyes and mouth make, and the data
// packages hold few photos of them; `cell` is the stones' size in pixels.
Rgb Stones(int cell, Rng& rng) {
  constexpr int kSide = 512;
  const int n = kSide / cell + 2;
  struct Seed {
    double x, y, grey, lx, ly;
  };
  std::vector<Seed> seeds(static_cast<size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double a = rng.Range(0, 2 * M_PI), light = rng.Range(0.3, 1.2);
      seeds[static_cast<size_t>(j) * n + i] = {(i - 1 + rng.Unit()) * cell, (j - 1 + rng.Unit()) * cell, rng.Range(60, 200),
                                                light * std::cos(a), light * std::sin(a)};
    }
  const double gap = rng.Range(0.04, 0.12) * cell;
  Rgb out;
  out.w = out.h = kSide;
  out.px.resize(static_cast<size_t>(kSide) * kSide * 3);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int ci = x / cell + 1, cj = y / cell + 1;
      double d1 = 1e18, d2 = 1e18;
      const Seed* best = nullptr;
      for (int j = std::max(0, cj - 2); j <= std::min(n - 1, cj + 2); ++j)
        for (int i = std::max(0, ci - 2); i <= std::min(n - 1, ci + 2); ++i) {
          const Seed& s = seeds[static_cast<size_t>(j) * n + i];
          const double d = std::hypot(x - s.x, y - s.y);
          if (d < d1) d2 = d1, d1 = d, best = &s;
          else if (d < d2) d2 = d;
        }
      // Lit towards the light, darker towards the gap and darkest in it.
      const double edge = std::clamp((d2 - d1) / 2 / gap - 1, 0.0, 1.0);
      const double lit = ((x - best->x) * best->lx + (y - best->y) * best->ly) / cell * 70;
      const double g = (best->grey + lit) * (0.35 + 0.65 * std::sqrt(edge)) + rng.Range(-12, 12);
      std::memset(&out.px[(static_cast<size_t>(y) * kSide + x) * 3], static_cast<uint8_t>(std::clamp(std::lround(g), 0L, 255L)), 3);
    }
  return out;
}

// A backdrop for one composite face: a random place of a random level of the first `count`
// photos (the face-free ones), at a random grain.
Backdrop PickBackdrop(const std::vector<NegPhoto>& photos, size_t count, Rng& rng) {
  Backdrop b;
  if (count == 0) return b;
  const NegPhoto& ph = photos[static_cast<size_t>(rng.Int(static_cast<int>(count)))];
  const NegLevel& l = ph.levels[static_cast<size_t>(rng.Int(static_cast<int>(ph.levels.size())))];
  b.image = &l.image;
  b.scale = rng.Range(0.5, 1.8) * kWindow / 22.0;
  b.x = rng.Range(0, l.image.width), b.y = rng.Range(0, l.image.height);
  return b;
}

FdGreyImage Patch(const FdGreyImage& level, int x, int y) {
  FdGreyImage p(kWindow, kWindow);
  for (int r = 0; r < kWindow; ++r) std::memcpy(p.Row(r), level.Row(y + r) + x, kWindow);
  return p;
}

// ---- the cascade being trained ----
struct Trained {
  SetSpec spec;
  std::vector<FdPatternFeature> patterns;
  std::vector<FdRectFeature> rects;
  std::vector<int16_t> thresholds;  // 11 score thresholds
  std::string report;
};

constexpr double kScale = 16.0;  // int8 score units per unit of the real-boosting score
constexpr int16_t kOpen = INT16_MIN;

struct Partial {
  const std::vector<FdPatternFeature>* patterns;
  const std::vector<FdRectFeature>* rects;
  int32_t final;
};

// Whether the partial cascade accepts window p of a level, through the detector's own
// binding and stage evaluation.
class PartialScan {
public:
  PartialScan(const Trained& t, int32_t finalThreshold) {
    desc_ = {0, t.spec.kind, t.spec.angle, static_cast<int32_t>(t.patterns.size()), t.patterns.data(),
             static_cast<int32_t>(t.rects.size()), t.rects.data(), nullptr, 0, 0, 0};
    setup_.sets.push_back({desc_, finalThreshold});
    FdCreateScanContext(setup_, scan_);
  }
  void Bind(const FdLevelMaps& maps) { FdBindLevelMaps(scan_, maps); }
  bool Accepts(const FdLevelMaps& maps, int32_t p, int32_t* sumOut = nullptr) const {
    int32_t sum = 0;
    if (!FdEvalPatternStages(scan_.sets[0], p, sum)) return false;
    if (!scan_.sets[0].rects.empty() && !FdEvalRectStage(scan_.sets[0], maps.grey.data(), p, sum)) return false;
    if (sumOut) *sumOut = sum;
    return true;
  }

private:
  FdClassifierDesc desc_;
  FdSetupContext setup_;
  FdScanContext scan_;
};

bool Gated(const FdLevelMaps& m, int x, int y) {
  const int32_t* e = m.edge.data();
  const int p = m.pitch;
  const int32_t* e0 = e + (y + 1) * p + x + 1;
  const int32_t* e1 = e + (y + 19) * p + x + 1;
  return e1[18] - e1[0] - e0[18] + e0[0] >= 60;
}

// Windows that the partial cascade accepts, spread over all photos and levels, until out
// holds need of them; with out null they are only counted (the held-out figures need no
// copy of them). Returns the count.
size_t Mine(const std::vector<NegPhoto>& photos, const Trained& t, int32_t finalThreshold, size_t need, Rng& rng,
            std::vector<Sample>* out, int step) {
  size_t found = out ? out->size() : 0;
  if (need == 0) return found;
  PartialScan scan(t, finalThreshold);
  // Estimate the rate of accepted windows to sample them evenly.
  size_t tried = 0, passed = 0, total = 0;
  for (const NegPhoto& ph : photos)
    for (const NegLevel& l : ph.levels) total += static_cast<size_t>(l.image.width - kWindow + 1) * (l.image.height - kWindow + 1);
  for (int i = 0; i < 40000; ++i) {
    const NegPhoto& ph = photos[rng.Int(static_cast<int>(photos.size()))];
    const NegLevel& l = ph.levels[rng.Int(static_cast<int>(ph.levels.size()))];
    const int x = rng.Int(l.image.width - kWindow + 1), y = rng.Int(l.image.height - kWindow + 1);
    if (!Gated(l.maps, x, y) || !Free(l, x, y)) continue;
    scan.Bind(l.maps);
    ++tried;
    passed += scan.Accepts(l.maps, y * l.maps.pitch + x);
  }
  const double rate = std::max(1.0, static_cast<double>(passed)) / std::max<size_t>(tried, 1) * 0.5;
  const double expected = rate * static_cast<double>(total) / step / step;
  double keep = std::min(1.0, 1.5 * static_cast<double>(need) / std::max(1.0, expected));
  for (int pass = 0; pass < 3 && found < need; ++pass, keep = std::min(1.0, keep * 4)) {
    if (pass > 0 && keep >= 1.0 && step == 1) break;  // every window has been looked at
    for (const NegPhoto& ph : photos)
      for (const NegLevel& l : ph.levels) {
        scan.Bind(l.maps);
        const int ox = rng.Int(step), oy = rng.Int(step);
        for (int y = oy; y + kWindow <= l.image.height && found < need; y += step)
          for (int x = ox; x + kWindow <= l.image.width && found < need; x += step) {
            if (keep < 1.0 && rng.Unit() >= keep) continue;
            if (!Gated(l.maps, x, y) || !Free(l, x, y) || !scan.Accepts(l.maps, y * l.maps.pitch + x)) continue;
            Sample s;
            if (!MakeSample(Patch(l.image, x, y), s)) continue;
            ++found;
            if (out) out->push_back(s);
          }
      }
  }
  return found;
}

// The cascade's sum so far at window (x, y) of a level, every threshold ignored.
double SumAt(const Trained& t, const FdLevelMaps& m, int x, int y) {
  const auto& cls = FdClasses().byRotation[0];
  const int p = m.pitch;
  double sum = 0;
  for (const FdPatternFeature& f : t.patterns)
    sum += f.score[cls[(f.map == 0 ? m.pattern1 : m.pattern2)[(y + f.y) * p + x + f.x]]];
  const int32_t* I = m.grey.data() + y * p + x;
  for (const FdRectFeature& f : t.rects) {
    int32_t S[6];
    for (int k = 0; k < 6; ++k) {
      const int w = k < 3 ? f.w1 : f.w2, h = k < 3 ? f.h1 : f.h2, rx = f.x[k], ry = f.y[k];
      S[k] = I[(ry + h) * p + rx + w] - I[ry * p + rx + w] - I[(ry + h) * p + rx] + I[ry * p + rx];
    }
    sum += f.score[8 * (S[3] < S[5]) + 4 * (S[3] < S[4]) + 2 * (S[0] < S[2]) + (S[0] < S[1])];
  }
  return sum;
}

// Once the photos hold too few windows that the cascade still accepts, the rest of the pool
// is filled with the windows it came closest to accepting: the highest sums among `samples`
// random windows. Without them the later features would learn from faces alone and give
// any window that gets that far the top score.
void NearMisses(const std::vector<NegPhoto>& photos, const Trained& t, size_t need, size_t samples, Rng& rng,
                std::vector<Sample>& out, std::vector<double>& sums) {
  struct Seen {
    double sum;
    uint32_t photo, level;
    int x, y;
  };
  std::vector<Seen> seen;
  seen.reserve(samples);
  for (size_t i = 0; i < samples; ++i) {
    const uint32_t pi = static_cast<uint32_t>(rng.Int(static_cast<int>(photos.size())));
    const NegPhoto& ph = photos[pi];
    const uint32_t li = static_cast<uint32_t>(rng.Int(static_cast<int>(ph.levels.size())));
    const NegLevel& l = ph.levels[li];
    const int x = rng.Int(l.image.width - kWindow + 1), y = rng.Int(l.image.height - kWindow + 1);
    if (!Gated(l.maps, x, y) || !Free(l, x, y)) continue;
    seen.push_back({SumAt(t, l.maps, x, y), pi, li, x, y});
  }
  const size_t n = std::min(need, seen.size());
  std::partial_sort(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(n), seen.end(), [](const Seen& a, const Seen& b) {
    return a.sum != b.sum ? a.sum > b.sum : std::tie(a.photo, a.level, a.y, a.x) < std::tie(b.photo, b.level, b.y, b.x);
  });
  for (size_t i = 0; i < n; ++i) {
    Sample s;
    if (MakeSample(Patch(photos[seen[i].photo].levels[seen[i].level].image, seen[i].x, seen[i].y), s)) {
      out.push_back(s);
      sums.push_back(seen[i].sum);
    }
  }
}

struct Pool {
  std::vector<Sample> pos, neg;
  std::vector<double> fpos, fneg;  // running real scores in int8 units
};

int32_t PatternScore(const FdPatternFeature& f, const Sample& s) {
  const int idx = f.map == 0 ? f.y * 18 + f.x : kP1 + f.y * 16 + f.x;
  return f.score[s.cls[idx]];
}

// One round of real boosting over lookup bins; returns the chosen bins quantised.
template <int Bins, class BinOf>
double BestBins(const Pool& pool, const std::vector<double>& wp, const std::vector<double>& wn, BinOf binOf, int8_t* q) {
  double Wp[Bins] = {}, Wn[Bins] = {};
  for (size_t i = 0; i < pool.pos.size(); ++i) Wp[binOf(pool.pos[i])] += wp[i];
  for (size_t i = 0; i < pool.neg.size(); ++i) Wn[binOf(pool.neg[i])] += wn[i];
  double z = 0;
  const double eps = 1e-5;
  for (int j = 0; j < Bins; ++j) {
    z += std::sqrt(Wp[j] * Wn[j]);
    if (q) {
      const double h = 0.5 * std::log((Wp[j] + eps) / (Wn[j] + eps));
      q[j] = static_cast<int8_t>(std::clamp(std::lround(h * kScale), -127L, 127L));
    }
  }
  return z;
}

void Weights(const Pool& pool, std::vector<double>& wp, std::vector<double>& wn) {
  wp.resize(pool.pos.size());
  wn.resize(pool.neg.size());
  double tp = 0, tn = 0;
  for (size_t i = 0; i < wp.size(); ++i) tp += wp[i] = std::exp(-pool.fpos[i] / kScale);
  for (size_t i = 0; i < wn.size(); ++i) tn += wn[i] = std::exp(std::min(50.0, pool.fneg[i] / kScale));
  for (double& w : wp) w *= 0.5 / tp;
  for (double& w : wn) w *= 0.5 / tn;
}

FdRectFeature RandomRect(Rng& rng) {
  FdRectFeature f{};
  auto size = [&](uint8_t& w, uint8_t& h) {
    w = static_cast<uint8_t>(1 + rng.Int(8));
    h = static_cast<uint8_t>(1 + rng.Int(8));
  };
  size(f.w1, f.h1);
  size(f.w2, f.h2);
  for (int k = 0; k < 6; ++k) {
    const int w = k < 3 ? f.w1 : f.w2, h = k < 3 ? f.h1 : f.h2;
    int x = rng.Int(kWindow - w + 1), y = rng.Int(kWindow - h + 1);
    // Half the time a comparison is with a neighbour: the edges and bars of a face.
    if (k % 3 != 0 && rng.Unit() < 0.5) {
      const int bx = f.x[k - k % 3], by = f.y[k - k % 3];
      const int dir = rng.Int(4);
      x = bx + (dir == 0 ? w : dir == 1 ? -w : 0);
      y = by + (dir == 2 ? h : dir == 3 ? -h : 0);
      x = std::clamp(x, 0, kWindow - w), y = std::clamp(y, 0, kWindow - h);
    }
    f.x[k] = static_cast<uint8_t>(x);
    f.y[k] = static_cast<uint8_t>(y);
  }
  return f;
}

int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp<double>(std::floor(v), -32767, 32767)); }

// The smallest partial sum of the positives still alive, less the share allowed to drop.
int16_t Calibrate(Pool& pool, double drop) {
  std::vector<double> v(pool.fpos);
  std::sort(v.begin(), v.end());
  if (v.empty()) return kOpen;
  const int16_t t = Clamp16(v[static_cast<size_t>(drop * static_cast<double>(v.size()))]);
  // Positives below the threshold leave training, as they would leave the cascade.
  Pool kept;
  for (size_t i = 0; i < pool.pos.size(); ++i)
    if (pool.fpos[i] >= t) kept.pos.push_back(pool.pos[i]), kept.fpos.push_back(pool.fpos[i]);
  pool.pos.swap(kept.pos);
  pool.fpos.swap(kept.fpos);
  return t;
}

void DropRejected(Pool& pool, int16_t t) {
  Pool kept;
  for (size_t i = 0; i < pool.neg.size(); ++i)
    if (pool.fneg[i] >= t) kept.neg.push_back(pool.neg[i]), kept.fneg.push_back(pool.fneg[i]);
  pool.neg.swap(kept.neg);
  pool.fneg.swap(kept.fneg);
}

double FullSum(const Trained& t, const Sample& s, int32_t* checkpointsFailed, const std::vector<int16_t>* th) {
  double sum = 0;
  (void)checkpointsFailed;
  (void)th;
  for (const FdPatternFeature& f : t.patterns) sum += PatternScore(f, s);
  for (const FdRectFeature& f : t.rects) sum += f.score[RectIndex(f, s.integral)];
  return sum;
}

struct Plan {
  int patterns, rects, negatives, variants, realVariants, candidates, step;
  double drop;
  std::vector<int> blocks;       // feature counts (pattern then rectangle) after which to calibrate
  std::vector<double> earlyDrop;  // the share of positives the first blocks may drop, in order
  int rejectRounds;               // the first pattern features, chosen for what they reject
  double nearMissBelow;           // fill with near misses below this share of the negatives
  size_t nearMissSamples;
  double q0, qStep;  // score threshold quantiles of the kept positives
};

// The share of negatives below the positives' drop quantile once score is added to the sums:
// what a checkpoint right after this feature would reject.
double Rejection(const Pool& pool, const int8_t* score, const std::function<int(const Sample&)>& binOf, double drop,
                 std::vector<double>& scratch) {
  if (pool.pos.empty() || pool.neg.empty()) return 0;
  scratch.resize(pool.pos.size());
  for (size_t i = 0; i < pool.pos.size(); ++i) scratch[i] = pool.fpos[i] + score[binOf(pool.pos[i])];
  const size_t k = static_cast<size_t>(drop * static_cast<double>(scratch.size()));
  std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(k), scratch.end());
  const double cut = std::floor(scratch[k]);
  size_t rejected = 0;
  for (size_t i = 0; i < pool.neg.size(); ++i) rejected += pool.fneg[i] + score[binOf(pool.neg[i])] < cut;
  return static_cast<double>(rejected) / static_cast<double>(pool.neg.size());
}

void AddScores(Pool& pool, const std::function<int(const Sample&)>& score) {
  for (size_t i = 0; i < pool.pos.size(); ++i) pool.fpos[i] += score(pool.pos[i]);
  for (size_t i = 0; i < pool.neg.size(); ++i) pool.fneg[i] += score(pool.neg[i]);
}

// negatives: the face-free photos' views first (freePhotos of them), then those of the photos
// with people, their heads kept out.
Trained TrainSet(const SetSpec& spec, const Plan& plan, const FaceCrops& crops, const std::vector<int>& train,
                 const std::vector<int>& trainReal, const std::vector<NegPhoto>& negatives, size_t freePhotos,
                 uint64_t seed) {
  Rng rng(seed * 1000003 + static_cast<uint64_t>(spec.index));
  Trained t;
  t.spec = spec;
  Pool pool;
  for (const auto& [faces, variants] : {std::pair{&train, plan.variants}, std::pair{&trainReal, plan.realVariants}})
    for (int face : *faces)
      for (int v = 0; v < variants; ++v) {
        Sample s;
        const Backdrop b = PickBackdrop(negatives, freePhotos, rng);
        if (MakeSample(WarpFace(crops.faces[face], spec, rng, true, &b), s)) pool.pos.push_back(s);
      }
  pool.fpos.assign(pool.pos.size(), 0);
  Mine(negatives, t, 0, plan.negatives, rng, &pool.neg, 1);
  pool.fneg.assign(pool.neg.size(), 0);
  std::ostringstream rep;
  rep << "set kind " << spec.kind << " angle " << spec.angle << ": " << pool.pos.size() << " positives, "
      << pool.neg.size() << " negatives\n";
  std::vector<double> wp, wn;
  size_t block = 0;
  const int total = plan.patterns + plan.rects;
  for (int round = 0; round < total; ++round) {
    Weights(pool, wp, wn);
    if (round < plan.patterns) {
      // The first features decide how fast a face-free window leaves the cascade: they are
      // chosen for the share of negatives the next checkpoint would reject, the rest for Z.
      const bool forRejection = round < plan.rejectRounds;
      const double drop = block < plan.earlyDrop.size() ? plan.earlyDrop[block] : plan.drop;
      double bestZ = 1e9, bestRejection = -1;
      FdPatternFeature best{};
      std::vector<double> scratch;
      for (int map = 0; map < 2; ++map) {
        const int side = map == 0 ? 18 : 16;
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            const int idx = map == 0 ? y * 18 + x : kP1 + y * 16 + x;
            auto binOf = [&](const Sample& s) { return static_cast<int>(s.cls[idx]); };
            int8_t q[kPatternClasses];
            const double z = BestBins<kPatternClasses>(pool, wp, wn, binOf, forRejection ? q : nullptr);
            const double r = forRejection ? Rejection(pool, q, binOf, drop, scratch) : 0;
            if (r > bestRejection || (r == bestRejection && z < bestZ))
              bestRejection = r, bestZ = z, best.x = static_cast<uint8_t>(x), best.y = static_cast<uint8_t>(y),
              best.map = static_cast<uint8_t>(map);
          }
      }
      const int idx = best.map == 0 ? best.y * 18 + best.x : kP1 + best.y * 16 + best.x;
      BestBins<kPatternClasses>(pool, wp, wn, [&](const Sample& s) { return s.cls[idx]; }, best.score);
      best.threshold = kOpen;
      t.patterns.push_back(best);
      AddScores(pool, [&](const Sample& s) { return best.score[s.cls[idx]]; });
    } else {
      double bestZ = 1e9;
      FdRectFeature best{};
      for (int c = 0; c < plan.candidates; ++c) {
        const FdRectFeature f = RandomRect(rng);
        const double z = BestBins<kRectScores>(pool, wp, wn, [&](const Sample& s) { return RectIndex(f, s.integral); }, nullptr);
        if (z < bestZ) bestZ = z, best = f;
      }
      BestBins<kRectScores>(pool, wp, wn, [&](const Sample& s) { return RectIndex(best, s.integral); }, best.score);
      best.threshold = kOpen;
      t.rects.push_back(best);
      AddScores(pool, [&](const Sample& s) { return best.score[RectIndex(best, s.integral)]; });
    }
    const int done = round + 1;
    if (block < plan.blocks.size() && done == plan.blocks[block]) {
      const int16_t th = Calibrate(pool, block < plan.earlyDrop.size() ? plan.earlyDrop[block] : plan.drop);
      ++block;
      if (done <= plan.patterns) t.patterns.back().threshold = th;
      else t.rects.back().threshold = th;
      DropRejected(pool, th);
      const size_t before = pool.neg.size();
      std::vector<Sample> fresh;
      Mine(negatives, t, th, plan.negatives - std::min<size_t>(plan.negatives, before), rng, &fresh, 1);
      for (Sample& s : fresh) {
        pool.neg.push_back(s);
        pool.fneg.push_back(FullSum(t, s, nullptr, nullptr));
      }
      size_t near = 0;
      const size_t floor = static_cast<size_t>(plan.nearMissBelow * plan.negatives);
      if (pool.neg.size() < floor) {
        const size_t had = pool.neg.size();
        NearMisses(negatives, t, floor - had, plan.nearMissSamples, rng, pool.neg, pool.fneg);
        near = pool.neg.size() - had;
      }
      rep << "  after " << done << " features: threshold " << th << ", " << pool.pos.size() << " positives, "
          << before << " negatives left, " << fresh.size() << " mined, " << near << " near misses\n";
    }
  }
  // Final thresholds: every checkpoint at the smallest partial sum of the positives kept.
  const size_t np = pool.pos.size();
  std::vector<double> partial(np, 0);
  auto setMin = [&](int16_t& th) {
    double m = 1e18;
    for (double v : partial) m = std::min(m, v);
    th = np ? Clamp16(m) : kOpen;
  };
  for (FdPatternFeature& f : t.patterns) {
    for (size_t i = 0; i < np; ++i) partial[i] += PatternScore(f, pool.pos[i]);
    setMin(f.threshold);
  }
  for (FdRectFeature& f : t.rects) {
    for (size_t i = 0; i < np; ++i) partial[i] += f.score[RectIndex(f, pool.pos[i].integral)];
    setMin(f.threshold);
  }
  std::vector<double> finals(partial);
  std::sort(finals.begin(), finals.end());
  t.thresholds.resize(kScoreThresholds);
  for (int i = 0; i < kScoreThresholds; ++i) {
    const double q = std::min(0.99, plan.q0 + plan.qStep * i);
    int16_t v = np ? Clamp16(finals[static_cast<size_t>(q * static_cast<double>(np - 1))]) : 0;
    if (i > 0 && v <= t.thresholds[i - 1]) v = static_cast<int16_t>(t.thresholds[i - 1] + 1);
    t.thresholds[i] = v;
  }
  if (!t.rects.empty()) t.rects.back().threshold = t.thresholds[0];
  t.report = rep.str();
  return t;
}

// The share of windows the finished set accepts at the default sensitivity.
double AcceptRate(const Trained& t, const std::vector<Sample>& samples) {
  if (samples.empty()) return 0;
  size_t n = 0;
  for (const Sample& s : samples) {
    double sum = 0;
    bool ok = true;
    int i = 0;
    const int np = static_cast<int>(t.patterns.size());
    for (const FdPatternFeature& f : t.patterns) {
      sum += PatternScore(f, s);
      ++i;
      if ((i == 5 || i == 7 || i >= 10 || i == np) && sum < f.threshold) { ok = false; break; }
    }
    for (size_t r = 0; ok && r < t.rects.size(); ++r) {
      sum += t.rects[r].score[RectIndex(t.rects[r], s.integral)];
      if (sum < t.rects[r].threshold) ok = false;
    }
    n += ok;
  }
  return static_cast<double>(n) / static_cast<double>(samples.size());
}

void WriteModel(const std::string& file, const std::vector<Trained>& sets, const std::string& header) {
  std::ostringstream o;
  o << "// Generated by facefind/tools/fdtrain from facefind/model/train.conf; do not edit.\n"
       "// Rebuilt byte for byte by scripts/train-faces.\n"
    << header
    << "#include \"facefind/model/ModelLayout.h\"\n\nnamespace facefind {\n\nnamespace {\n\n";
  auto bytes = [&](const int8_t* p, int n) {
    for (int i = 0; i < n; ++i) o << (i ? ", " : "") << static_cast<int>(p[i]);
  };
  for (const Trained& t : sets) {
    const int i = t.spec.index;
    o << "constexpr FdPatternFeature kPatterns" << i << "[" << t.patterns.size() << "] = {\n";
    for (const FdPatternFeature& f : t.patterns) {
      o << "    {" << int(f.x) << ", " << int(f.y) << ", " << int(f.map) << ", {";
      bytes(f.score, kPatternClasses);
      o << "}, " << f.threshold << "},\n";
    }
    o << "};\nconstexpr FdRectFeature kRects" << i << "[" << t.rects.size() << "] = {\n";
    for (const FdRectFeature& f : t.rects) {
      o << "    {" << int(f.w1) << ", " << int(f.h1) << ", " << int(f.w2) << ", " << int(f.h2) << ", {";
      for (int k = 0; k < 6; ++k) o << (k ? ", " : "") << int(f.x[k]);
      o << "}, {";
      for (int k = 0; k < 6; ++k) o << (k ? ", " : "") << int(f.y[k]);
      o << "}, {";
      bytes(f.score, kRectScores);
      o << "}, " << f.threshold << "},\n";
    }
    o << "};\nconstexpr int16_t kThresholds" << i << "[11] = {";
    for (int k = 0; k < 11; ++k) o << (k ? ", " : "") << t.thresholds[k];
    o << "};\n\n";
  }
  o << "constexpr FdClassifierDesc kSets[" << sets.size() << "] = {\n";
  for (const Trained& t : sets) {
    const int i = t.spec.index;
    const int group = t.spec.kind == 1 ? 0 : t.spec.kind == 2 ? 1 : 2;
    o << "    {0, " << t.spec.kind << ", " << t.spec.angle << ", " << t.patterns.size() << ", kPatterns" << i << ", "
      << t.rects.size() << ", kRects" << i << ", kThresholds" << i << ", 11, 0, " << group << "},\n";
  }
  o << "};\n\n}  // namespace\n\nconst FdModel& FdBuiltInModel() {\n  static const FdModel model{kSets, " << sets.size()
    << "};\n  return model;\n}\n\n}  // namespace facefind\n";
  const std::string tmp = file + ".tmp";
  std::ofstream(tmp, std::ios::binary) << o.str();
  std::rename(tmp.c_str(), file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) {
    std::cout << kUsage;
    return 0;
  }
  std::string configFile, data, modelOut, manifestOut;
  int threads = 1;
  bool tiny = false;
  std::vector<int> only;
  int next = 1;
  std::vector<cli::Given> given;
  if (auto bad = kOptions.read(next, argc, argv, given)) return cli::usageError("fdtrain", *bad, kUsage.c_str());
  if (next < argc) return cli::usageError("fdtrain", std::string("unknown argument ") + argv[next], kUsage.c_str());
  for (const cli::Given& g : given) {
    if (g.is("--config")) configFile = g.text;
    else if (g.is("--data")) data = g.text;
    else if (g.is("--model")) modelOut = g.text;
    else if (g.is("--manifest")) manifestOut = g.text;
    else if (g.is("--threads")) threads = static_cast<int>(g.number());
    else if (g.is("--tiny")) tiny = true;
    else for (long long n : g.numbers) only.push_back(static_cast<int>(n));
  }
  if (configFile.empty() || data.empty() || modelOut.empty() || manifestOut.empty())
    return cli::usageError("fdtrain", "--config, --data, --model and --manifest are needed", kUsage.c_str());
  try {
    const Config cfg = ReadConfig(configFile);
    const uint64_t seed = static_cast<uint64_t>(cfg.Num("seed"));
    FaceCrops crops;
    std::vector<uint8_t> raw(200 * 625);
    {
      std::ifstream in(data + "/faces.u8", std::ios::binary);
      in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
      if (!in) throw std::runtime_error("cannot read " + data + "/faces.u8");
      for (int f = 0; f < 100; ++f) {
        FaceCrop c;
        c.px.assign(raw.begin() + f * 625, raw.begin() + (f + 1) * 625);
        crops.faces.push_back(std::move(c));
      }
    }
    const int heldFrom = static_cast<int>(cfg.Num("held_out_from"));
    std::vector<int> train, held;
    for (int f = 0; f < 100; ++f) (f < heldFrom ? train : held).push_back(f);
    // The real faces of the photos, listed in a file beside the configuration; each is
    // trained on real_variants_per_face times, or held out with its photo.
    std::vector<int> trainReal, heldReal;
    if (cfg.v.count("real_faces")) {
      const std::string dir = configFile.find('/') == std::string::npos ? "." : configFile.substr(0, configFile.rfind('/'));
      for (const RealFace& r : ReadRealFaces(dir + "/" + cfg.Str("real_faces"))) {
        (r.held ? heldReal : trainReal).push_back(static_cast<int>(crops.faces.size()));
        crops.faces.push_back(CropRealFace(ReadPpm(data + "/" + PhotoFileName(r.path)), r));
      }
    }
    // Negatives: the face-free photos in every configured view, and the face-free crops of
    // the face subset (the first non_face_crops of them; the rest are never trained on).
    // A tiny model learns from a few of them, upright at the work size: every view of every
    // photo is held in memory, gigabytes for the full list.
    std::vector<NegPhoto> negatives;
    std::vector<NegView> views = ParseViews(cfg.List("negative_views"));
    std::vector<std::string> negativeNames = cfg.List("negatives"), cropScales = cfg.List("non_face_scales");
    if (tiny) {
      constexpr size_t kTinyPhotos = 6;
      views = {{1.0, 1}};
      negativeNames.resize(std::min<size_t>(negativeNames.size(), kTinyPhotos));
      cropScales.resize(std::min<size_t>(cropScales.size(), 1));
    }
    for (const std::string& n : negativeNames) AddViews(ReadPpm(data + "/" + n + ".ppm"), views, negatives);
    {
      std::vector<std::vector<uint8_t>> nonFaces;
      const int count = static_cast<int>(cfg.Num("non_face_crops"));
      for (int f = 100; f < 100 + std::clamp(count, 0, 100); ++f) nonFaces.emplace_back(raw.begin() + f * 625, raw.begin() + (f + 1) * 625);
      if (!nonFaces.empty())
        for (const std::string& factor : cropScales) AddViews(Mosaic(nonFaces, std::stod(factor)), views, negatives);
    }
    if (cfg.v.count("stone_sizes") && !tiny) {
      Rng stones(seed + 5);
      for (const std::string& size : cfg.List("stone_sizes")) {
        const int cell = std::stoi(size);
        if (cell < 4 || cell > 128) throw std::runtime_error("stone size " + size + " is out of range (4..128)");
        AddViews(Stones(cell, stones), views, negatives);
      }
    }
    const size_t freePhotos = negatives.size();
    // Photos with people, trained on for what is not a face in them (clothes, hands, hair):
    // every head of the real faces listed for the photo is kept out, with room around it.
    if (cfg.v.count("people_negatives") && !tiny) {
      const std::string dir = configFile.find('/') == std::string::npos ? "." : configFile.substr(0, configFile.rfind('/'));
      const std::vector<RealFace> listed = ReadRealFaces(dir + "/" + cfg.Str("real_faces"));
      for (const std::string& path : cfg.List("people_negatives")) {
        std::vector<KeepOut> heads;
        for (const RealFace& r : listed)
          if (r.path == path) heads.push_back(HeadOf(r));
        if (heads.empty()) throw std::runtime_error("people_negatives: " + path + " has no face listed in " + cfg.Str("real_faces"));
        AddViews(ReadPpm(data + "/" + PhotoFileName(path)), views, negatives, heads);
      }
    }
    std::vector<NegPhoto> heldNegatives;
    double heldMegapixels = 0;
    for (const std::string& n : cfg.List("held_out_negatives")) {
      const Rgb rgb = ReadPpm(data + "/" + n + ".ppm");
      heldMegapixels += rgb.w * rgb.h / 1e6;
      heldNegatives.push_back(PhotoLevels(rgb, 416));
    }
    Plan plan;
    plan.patterns = static_cast<int>(cfg.Num("pattern_features"));
    plan.rects = static_cast<int>(cfg.Num("rect_features"));
    plan.negatives = static_cast<int>(cfg.Num("negatives_per_set"));
    plan.variants = static_cast<int>(cfg.Num("variants_per_face"));
    plan.realVariants = trainReal.empty() ? 0 : static_cast<int>(cfg.Num("real_variants_per_face"));
    plan.candidates = static_cast<int>(cfg.Num("rect_candidates"));
    plan.drop = cfg.Num("drop_per_block");
    for (const std::string& d : cfg.List("early_drops")) plan.earlyDrop.push_back(std::stod(d));
    plan.rejectRounds = static_cast<int>(cfg.Num("rejection_features"));
    plan.nearMissBelow = cfg.Num("near_miss_below");
    plan.nearMissSamples = static_cast<size_t>(cfg.Num("near_miss_samples"));
    for (const std::string& b : cfg.List("blocks")) plan.blocks.push_back(std::stoi(b));
    std::vector<SetSpec> specs;
    const int kinds[3] = {1, 2, 8}, angles[5] = {-36, -18, 0, 18, 36};
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 5; ++a) specs.push_back({kinds[k], angles[a], k * 5 + a});
    if (!only.empty()) {
      std::vector<SetSpec> chosen;
      for (int n : only) chosen.push_back(specs[n]);
      specs = chosen;
    }
    if (tiny) {
      specs = {{1, 0, 0}};
      plan.patterns = 5, plan.rects = 10, plan.negatives = 500, plan.variants = 5, plan.realVariants = 5, plan.candidates = 50;
      plan.blocks = {5, 15};
      plan.rejectRounds = 3, plan.nearMissSamples = 20000;
    }
    std::vector<Trained> done(specs.size());
    std::atomic<size_t> next{0};
    std::mutex logLock;
    auto worker = [&] {
      for (size_t i; (i = next++) < specs.size();) {
        Plan p = plan;
        const int kind = specs[i].kind;
        if (kind == 8 && !tiny) p.patterns = 75;
        const std::string pre = kind == 1 ? "frontal" : kind == 2 ? "turned" : "profile";
        p.q0 = cfg.Num(pre + "_quantile_first");
        p.qStep = cfg.Num(pre + "_quantile_step");
        done[i] = TrainSet(specs[i], p, crops, train, trainReal, negatives, freePhotos, seed);
        std::lock_guard<std::mutex> lock(logLock);
        std::cout << done[i].report << std::flush;
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();

    // Held-out figures: crops of persons never trained on, and fresh windows of photos never
    // mined, through each set at the default sensitivity.
    std::ostringstream man;
    man << "# Face model manifest, written by fdtrain.\n";
    for (const auto& [k, v] : cfg.v) man << "config " << k << " = " << v << "\n";
    man << "training faces " << train.size() << " (crops 0.." << heldFrom - 1 << "), held-out faces " << held.size()
        << " (crops " << heldFrom << "..99)";
    if (!trainReal.empty() || !heldReal.empty())
      man << "; real faces " << trainReal.size() << " trained on, " << heldReal.size() << " held out";
    man << "\n";
    for (const Trained& t : done) {
      Rng rng(seed + 77 + static_cast<uint64_t>(t.spec.index));
      std::vector<Sample> hp, hr;
      for (const auto& [faces, out] : {std::pair{&held, &hp}, std::pair{&heldReal, &hr}})
        for (int f : *faces)
          for (int v = 0; v < 10; ++v) {
            Sample s;
            const Backdrop b = PickBackdrop(heldNegatives, heldNegatives.size(), rng);
            if (MakeSample(WarpFace(crops.faces[f], t.spec, rng, true, &b), s)) out->push_back(s);
          }
      const size_t heldFalse = Mine(heldNegatives, t, t.thresholds[0], 1000000, rng, nullptr, 1);
      man << "set kind " << t.spec.kind << " angle " << t.spec.angle << ": " << t.patterns.size() << " pattern, "
          << t.rects.size() << " rectangle features; held-out face windows accepted " << AcceptRate(t, hp) * 100
          << " %";
      if (!hr.empty()) man << ", held-out real face windows " << AcceptRate(t, hr) * 100 << " %";
      man << "; held-out face-free windows accepted " << heldFalse << " of every window of " << heldMegapixels
          << " MP of photos (both at the default sensitivity)\n";
      man << t.report;
    }
    std::ofstream(manifestOut, std::ios::binary) << man.str();
    WriteModel(modelOut, done, "");
    std::cout << man.str();
  } catch (const std::exception& e) {
    std::cerr << "fdtrain: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
