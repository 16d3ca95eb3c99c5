#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchPictures.h"
#include "phototune/correction/BoxFilters.h"
#include "phototune/correction/RGBFineTune.h"
#include "phototune/correction/ToneTable.h"
#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"

// The correction engine's runs that a person waits for: the preview after a new photo, the
// preview after one more tone change, and the final run of a print-sized photo; and what
// the engine's own image sizes say each run may add to the process at its peak.
namespace phototune::bench {

constexpr int kPreviewShort = 800;
constexpr int kFinalWidth = 3464, kFinalHeight = 2309;  // 8 megapixels, a print's limit
constexpr int kBrightness = 20, kContrast = 25, kSharpness = 5;
constexpr int kNextBrightness[2] = {30, 35};  // the one more tone job, changing each run

inline QORFineTuneValues FineTune() {
  return {{10, 0, -5, 0}, {0, 0, 0, 15}, {255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}, {0, 5, 0}};
}

// A correction context with its engine.
struct Engine {
  QORParam param;
  QOR qor;
  Engine() { param.state = QOR_ParamInit(&param); }
  ~Engine() { QOR_ParamExit(param.state); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

// Brightness, contrast, fine tune and sharpness; false when one was refused.
inline bool QueueCorrections(QORParam& p) {
  QOR_AdjustImageBrightnessOn(&p, kBrightness);
  QOR_AdjustImageContrastOn(&p, kContrast);
  QORFineTuneValues v = FineTune();
  QOR_RGBFineTuneOn(&p, v.brightness, v.contrast, v.white, v.mid, v.black, v.gain);
  QOR_AdjustImageSharpnessOn(&p, kSharpness);
  return p.lastError == TQR_SUCCESS;
}

// An 8-bit caller picture over pixels kept elsewhere.
struct Picture {
  std::vector<uint8_t> bytes;
  QORImageBase image;
  Picture(int w, int h) : bytes(static_cast<size_t>(w) * h * 3) {
    image.SetImageData(w, h, w * 3, bytes.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  }
};

// The generated photos as the engine's callers hand them over: 8-bit R, G, B.
inline QORImagesRAW8_0& Photo24() { return Source<QORImagesRAW8_0>(); }
inline QORImagesRAW8_0& Photo8() {
  static QORImagesRAW8_0 img;
  if (!img.GetImagePtr()) Generate(img, kFinalWidth, kFinalHeight);
  return img;
}
inline QORImageBase CallerView(QORImagesRAW8_0& img) {
  QORImageBase view;
  view.SetImageData(img.GetWidth(), img.GetHeight(), img.GetStride(), img.GetImagePtr(), QORImageBase::RAW8_0,
                    QORImageBase::sRGB);
  return view;
}

// Side lengths at short side n with the aspect kept, as the engine reduces.
inline void AtShortSide(int w, int h, int n, int& outW, int& outH) {
  if (std::min(w, h) <= n) {
    outW = w;
    outH = h;
  } else if (w < h) {
    outW = n;
    outH = static_cast<int>(static_cast<double>(n) / w * h + 0.5);
  } else {
    outW = static_cast<int>(static_cast<double>(n) / h * w + 0.5);
    outH = n;
  }
}

// The preview's working size for the 24-megapixel photo.
inline void PreviewSize(int& w, int& h) { AtShortSide(kWidth, kHeight, kPreviewShort, w, h); }

// The engine's tone stage at the queued levels as one 8-bit table per channel (256 entries
// of R, G, B in turn): brightness and contrast, then the fine-tune curves, as the stage runs.
inline std::vector<uint8_t> ToneTable8(int brightness) {
  QORImageRAW8_8 ramp(QORImageBase::sRGB);
  ramp.Create(256, 1);
  uint16_t* row = ramp.RowPtr(0);
  for (int v = 0; v < 256; ++v)
    for (int c = 0; c < 3; ++c) row[v * 3 + c] = static_cast<uint16_t>(v * 256);
  QORToneTable table;
  TQBrightnessContrast_Produce(kContrast, brightness, table);
  TQBrightnessContrast_Apply(ramp, ramp, table);
  QORFineTuneCurves curves;
  curves.Allocate();
  const QORFineTuneValues values = FineTune();
  TQRGBFineTune_Produce(curves.r.get(), curves.g.get(), curves.b.get(), &values);
  TQRGBFineTune_Apply(ramp, ramp, curves.r.get(), curves.g.get(), curves.b.get());
  std::vector<uint8_t> out(256 * 3);
  for (int i = 0; i < 256 * 3; ++i) out[i] = static_cast<uint8_t>(std::min((row[i] + 128) >> 8, 255));
  return out;
}

// A Gaussian of the same spread as the engine's sharpness box on an image of this size.
inline double SharpnessSigma(int w, int h) {
  const double side = 2.0 * TQBoxRadius(w, h, kSharpness) + 1;
  return std::sqrt((side * side - 1) / 12);
}

// Memory bounds in the unit peak_MB counts (MiB): every image and table a run allocates, as
// if all were held at once (a few are freed before the largest are made). 6 bytes a pixel
// for the 16-bit images, 3 for the 8-bit analysis pictures, 1 for the grey one, the tone
// table and the three fine-tune curves of doubles.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kTables = 65536 * 2 + 3.0 * QORFineTuneCurves::kEntries * 8;

// Analysis pictures of a w x h input: A at short side 1200 at most, B at 640 with its YCC
// copy, and the grey picture at 768 with the 8-bit picture it is made from.
inline double AnalysisBytes(int w, int h) {
  int aw = 0, ah = 0, bw = 0, bh = 0, gw = 0, gh = 0;
  AtShortSide(w, h, 1200, aw, ah);
  AtShortSide(aw, ah, 640, bw, bh);
  AtShortSide(aw, ah, 768, gw, gh);
  return 3.0 * aw * ah + 2 * 3.0 * bw * bh + 4.0 * gw * gh;
}

// SetImage and a first preview: the working image, its three stage caches and the analysis.
inline double PreviewBoundMiB() {
  int w = 0, h = 0;
  PreviewSize(w, h);
  return (4 * 6.0 * w * h + AnalysisBytes(kWidth, kHeight) + kTables) / kMiB;
}
// A tone job: the stage reruns on its cache; only the tone table is made again.
inline double ToneRunBoundMiB() { return 65536 * 2 / kMiB; }
// The final run: the full-size image, the copy sharpness reads, and the analysis.
inline double FinalBoundMiB() {
  return (2 * 6.0 * kFinalWidth * kFinalHeight + AnalysisBytes(kFinalWidth, kFinalHeight) + kTables) / kMiB;
}

}  // namespace phototune::bench
