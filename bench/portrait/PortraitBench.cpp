// The portrait corrections by their results and their speed. With a backlit set (made by
// scripts/backlit-set), a line per picture: the mean face luma (0..255, over the face box)
// before and after automatic backlight correction (on the faces the engine finds) and
// manual backlight correction (on the face box). Then a line per feature: the median time
// of its full-size run on an 8-megapixel photo with one face, the engine's whole final run
// (conversions and analysis pictures included).
// usage: portrait_bench [SETDIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/engine/QORParamState.h"
#include "platform/imaging/ImageFiles.h"

namespace {

namespace im = platform::imaging;

struct Photo {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

bool Load(const std::string& file, Photo& p) {
  im::BgrPicture picture;
  std::string error;
  if (!im::readBgrPicture(file, picture, error)) return false;
  p.width = static_cast<int>(picture.width), p.height = static_cast<int>(picture.height);
  p.rgb = std::move(picture.bgr);
  // The picture comes in B, G, R order.
  for (size_t o = 0; o + 2 < p.rgb.size(); o += 3) std::swap(p.rgb[o], p.rgb[o + 2]);
  return true;
}

QORFacePosition Box(int l, int t, int r, int b) {
  QORFacePosition f;
  f.p0 = QORPoint(l, t), f.p1 = QORPoint(r, t), f.p2 = QORPoint(l, b), f.p3 = QORPoint(r, b);
  f.score = 49;
  return f;
}

double FaceLuma(const Photo& p, const QORRect& box) {
  double sum = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const uint8_t* s = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
      sum += 0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2];
    }
  return sum / (static_cast<double>(box.Width()) * box.Height());
}

// One context and engine; queue adds the jobs; the result is the full-size run's.
struct Run {
  QORParam param;
  QOR qor;
  Run() { param.state = QOR_ParamInit(&param); }
  ~Run() { QOR_ParamExit(param.state); }
  QORParamState& state() { return *static_cast<QORParamState*>(param.state); }

  bool Final(Photo& in, Photo& out, const std::function<void(Run&)>& queue) {
    QORImageBase src, dst;
    src.SetImageData(in.width, in.height, in.width * 3, in.rgb.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    out = in;
    dst.SetImageData(out.width, out.height, out.width * 3, out.rgb.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    if (!qor.SetImage(param, src)) return false;
    queue(*this);
    return param.lastError == TQR_SUCCESS && qor.ExecFinal(param, src, dst);
  }
};

void BacklitTable(const std::string& dir) {
  std::ifstream listing(dir + "/set.txt");
  if (!listing) {
    std::printf("backlit set: no %s/set.txt (make it with scripts/backlit-set)\n", dir.c_str());
    return;
  }
  std::printf("backlit set: mean face luma 0..255 over the face box\n");
  std::printf("%-22s %6s %8s %10s %10s\n", "picture", "faces", "before", "automatic", "manual");
  std::string line;
  while (std::getline(listing, line)) {
    std::istringstream in(line);
    std::string name;
    QORRect box;
    if (!(in >> name >> box.left >> box.top >> box.right >> box.bottom)) continue;
    Photo photo, autoOut, manualOut;
    if (!Load(dir + "/" + name, photo)) {
      std::printf("%-22s cannot be read\n", name.c_str());
      continue;
    }
    int faces = 0;
    Run a;
    const bool autoOk = a.Final(photo, autoOut, [](Run& r) { QOR_AutoBackLightOn(&r.param, 8); });
    if (autoOk) faces = QOR_GetFacePosNum(&a.param);
    QORFacePosition region = Box(box.left, box.top, box.right, box.bottom);
    Run m;
    const bool manualOk = m.Final(photo, manualOut, [&](Run& r) { QOR_ManualBackLightOn(&r.param, &region, 8); });
    auto cell = [&](bool ok, const Photo& p) {
      char text[16];
      if (ok)
        std::snprintf(text, sizeof text, "%.1f", FaceLuma(p, box));
      else
        std::snprintf(text, sizeof text, "failed");
      return std::string(text);
    };
    std::printf("%-22s %6d %8.1f %10s %10s\n", name.c_str(), faces, FaceLuma(photo, box), cell(autoOk, autoOut).c_str(),
                cell(manualOk, manualOut).c_str());
  }
  std::printf("\n");
}

// An 8-megapixel photo: a textured skin face on a blue-grey ground.
Photo EightMegapixels(QORRect& face) {
  Photo p;
  p.width = 3264, p.height = 2448;
  face = QORRect(1132, 624, 2132, 1824);
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      uint8_t* s = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
      const bool inFace = x >= face.left && x < face.right && y >= face.top && y < face.bottom;
      const int n = noise(rng);
      s[0] = static_cast<uint8_t>(inFace ? 200 + n : 70 + n / 2);
      s[1] = static_cast<uint8_t>(inFace ? 150 + n : 90 + n / 2);
      s[2] = static_cast<uint8_t>(inFace ? 120 + n : 130 + n / 2);
    }
  return p;
}

void SpeedTable() {
  QORRect box;
  Photo photo = EightMegapixels(box);
  QORFacePosition face = Box(box.left, box.top, box.right, box.bottom);
  struct Feature {
    const char* name;
    std::function<void(Run&)> queue;
  };
  // The automatic features are given the face, so that the time is the correction's, not
  // the detector's.
  auto found = [&](Run& r) {
    r.state().faces = {face};
    r.state().jobs.Entered().sensing |= 0x1;
  };
  const Feature features[] = {
      {"automatic smart skin", [&](Run& r) { found(r), QOR_AutoSmartSkinOn(&r.param, 8); }},
      {"manual smart skin", [&](Run& r) { QOR_ManualSmartSkinOn(&r.param, &face, 8); }},
      {"automatic face sharpness", [&](Run& r) { found(r), QOR_AutoFaceSharpnessOn(&r.param, 8); }},
      {"manual face sharpness", [&](Run& r) { QOR_ManualFaceSharpnessOn(&r.param, &face, 8); }},
      {"automatic backlight", [&](Run& r) { found(r), QOR_AutoBackLightOn(&r.param, 8); }},
      {"manual backlight", [&](Run& r) { QOR_ManualBackLightOn(&r.param, &face, 8); }},
      {"no correction (the run's own cost)", [](Run&) {}},
  };
  std::printf("full-size run on %d x %d with a %d x %d face, median of 5\n", photo.width, photo.height, box.Width(),
              box.Height());
  for (const Feature& f : features) {
    std::vector<double> ms;
    bool ok = true;
    for (int i = 0; i < 5 && ok; ++i) {
      Run r;
      Photo out;
      const auto start = std::chrono::steady_clock::now();
      ok = r.Final(photo, out, f.queue);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    if (ok)
      std::printf("%-36s %9.1f ms\n", f.name, ms[ms.size() / 2]);
    else
      std::printf("%-36s failed\n", f.name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::printf("usage: portrait_bench [SETDIR]\n");
    return argc > 2 ? 2 : 0;
  }
  if (argc == 2) BacklitTable(argv[1]);
  SpeedTable();
  return 0;
}
