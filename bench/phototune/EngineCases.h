#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The engine's tone stage at the queued levels as one table per channel (entries of R, G,
// B in turn) from `levels` input levels (256: 8-bit samples; 65536: 16-bit 8.8 samples, the
// engine's own precision) to 8-bit results: brightness and contrast, then the fine-tune
// curves, as the stage runs, then the rounding to the caller's 8 bits.
inline std::vector<uint8_t> ToneTable(int brightness, int levels) {
  QORImageRAW8_8 ramp(QORImageBase::sRGB);
  ramp.Create(levels, 1);
  uint16_t* row = ramp.RowPtr(0);
  const int shift = levels == 256 ? 8 : 0;
  for (int v = 0; v < levels; ++v)
    for (int c = 0; c < 3; ++c) row[v * 3 + c] = static_cast<uint16_t>(std::min(v << shift, 65280));
  QORToneTable table;
  TQBrightnessContrast_Produce(kContrast, brightness, table);
  TQBrightnessContrast_Apply(ramp, ramp, table);
  QORFineTuneCurves curves;
  curves.Allocate();
  const QORFineTuneValues values = FineTune();
  TQRGBFineTune_Produce(curves.r.get(), curves.g.get(), curves.b.get(), &values);
  TQRGBFineTune_Apply(ramp, ramp, curves.r.get(), curves.g.get(), curves.b.get());
  std::vector<uint8_t> out(static_cast<size_t>(levels) * 3);
  for (int i = 0; i < levels * 3; ++i) out[i] = static_cast<uint8_t>(std::min((row[i] + 128) >> 8, 255));
  return out;
}
inline std::vector<uint8_t> ToneTable8(int brightness) { return ToneTable(brightness, 256); }

// The radius of the engine's sharpness box on an image of this size.
inline int SharpnessRadius(int w, int h) { return TQBoxRadius(w, h, kSharpness); }

// Our results once, for the check of the peer's against them: the preview, and with
// oneMoreJob the preview after the first of the further brightness jobs.
inline std::vector<uint8_t> PreviewRun(bool oneMoreJob) {
  int w = 0, h = 0;
  PreviewSize(w, h);
  Picture out(w, h);
  Engine e;
  e.qor.SetQORShortSize(kPreviewShort);
  QORImageBase in = CallerView(Photo24());
  if (!e.qor.SetImage(e.param, in) || !QueueCorrections(e.param) || !e.qor.Exec(e.param, out.image)) return {};
  if (oneMoreJob) {
    QOR_AdjustImageBrightnessOn(&e.param, kNextBrightness[0]);
    if (!e.qor.Exec(e.param, out.image)) return {};
  }
  return out.bytes;
}
inline const std::vector<uint8_t>& OursPreview() {
  static const std::vector<uint8_t> bytes = PreviewRun(false);
  return bytes;
}
inline const std::vector<uint8_t>& OursToneJob() {
  static const std::vector<uint8_t> bytes = PreviewRun(true);
  return bytes;
}
inline const std::vector<uint8_t>& OursFinal() {
  static const std::vector<uint8_t> bytes = [] {
    Picture out(kFinalWidth, kFinalHeight);
    Engine e;
    QORImageBase in = CallerView(Photo8());
    if (!QueueCorrections(e.param) || !e.qor.ExecFinal(e.param, in, out.image)) return std::vector<uint8_t>();
    return out.bytes;
  }();
  return bytes;
}

// How far two 8-bit R, G, B pictures of w x h agree away from a border of `edge` pixels,
// where the two sides clip the box differently (ours shrinks it, a copy extends the edge).
struct Agreement {
  int largest = -1;      // -1: not compared (sizes differ)
  double over1 = 0;      // share of samples that differ by more than 1
};
inline Agreement Compare8(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int edge) {
  Agreement g;
  if (a.size() != b.size() || a.size() != static_cast<size_t>(w) * h * 3) return g;
  g.largest = 0;
  size_t over = 0, n = 0;
  for (int y = edge; y < h - edge; ++y)
    for (int i = edge * 3; i < (w - edge) * 3; ++i) {
      const size_t k = static_cast<size_t>(y) * w * 3 + i;
      const int d = std::abs(a[k] - b[k]);
      g.largest = std::max(g.largest, d);
      over += d > 1;
      ++n;
    }
  g.over1 = n ? static_cast<double>(over) / n : 0;
  return g;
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

// SetImage and a first preview: the working image, the two stage caches the preview writes
// (effect and tone; the correction cache stands for the working image) and the analysis.
inline double PreviewBoundMiB() {
  int w = 0, h = 0;
  PreviewSize(w, h);
  return (3 * 6.0 * w * h + AnalysisBytes(kWidth, kHeight) + kTables) / kMiB;
}
// A tone job: the stage reruns on its cache; only the tone table is made again.
inline double ToneRunBoundMiB() { return 65536 * 2 / kMiB; }
// The final run, in bands of rows: a band of 16 rows, the ring of the 2r + 2 rows the
// sharpness box reads, the folded tone table (three of 65536 entries) and the analysis.
inline double FinalBoundMiB() {
  const int ringRows = 2 * SharpnessRadius(kFinalWidth, kFinalHeight) + 2;
  return (6.0 * kFinalWidth * (16 + ringRows) + 3 * 65536 * 2 + AnalysisBytes(kFinalWidth, kFinalHeight) + kTables) /
         kMiB;
}

}  // namespace phototune::bench
