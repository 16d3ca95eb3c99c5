#pragma once
#include <cstdint>
#include <vector>

#include "phototune/engine/QOR.h"
#include "phototune/engine/QORFunctions.h"

namespace phototune::test {

// One context on an 8-bit sRGB picture of varied samples, set into an engine; Exec writes the
// preview of the picture's own size into out.
struct PreviewRun {
  static constexpr int kWidth = 64, kHeight = 48;
  QORParam param;
  QOR qor;
  std::vector<uint8_t> in, out;
  QORImageBase source, preview;
  bool ready = false;

  PreviewRun() : in(kWidth * kHeight * 3), out(in.size()) {
    param.state = QOR_ParamInit(&param);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37);
    source.SetImageData(kWidth, kHeight, kWidth * 3, in.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    preview.SetImageData(kWidth, kHeight, kWidth * 3, out.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
    ready = qor.SetImage(param, source);
  }
  ~PreviewRun() { QOR_ParamExit(param.state); }
  PreviewRun(const PreviewRun&) = delete;
  PreviewRun& operator=(const PreviewRun&) = delete;

  bool Exec() { return qor.Exec(param, preview); }
};

}  // namespace phototune::test
