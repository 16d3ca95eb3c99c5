#pragma once
#include <cstdint>
#include <memory>

#include "phototune/image/QORImagesRGB16.h"

// One 8.8 sample curve (65,281 entries) for a single cyan, magenta, yellow or density value.
class QORManualCorrectionTbl {
public:
  static constexpr int kEntries = 65281;
  // The curve starts as the identity; no memory raises 2.
  QORManualCorrectionTbl();
  virtual ~QORManualCorrectionTbl() = default;

  // Fills the curve for value -300..300 (0 keeps the identity). With the automatic fix active
  // the channel keeps a floor, so that the two corrections together do not wash it out.
  void MakeCurve(int value, bool autoFixActive);
  const int32_t* Curve() const { return m_curve.get(); }

private:
  std::unique_ptr<int32_t[]> m_curve;
};

// The manual colour balance: cyan, magenta and yellow move R, G and B, density moves all three;
// by curves (mode 0) or by a power per channel (mode 1).
class QORCMYDCorrector {
public:
  static constexpr int kEntries = QORManualCorrectionTbl::kEntries;

  // Three identity curves; no memory raises 2.
  void Init();
  void Free();

  // Values -300..300, mode 0 or 1, the flag byte 0 or 1 (else 3).
  void Apply(QORImageInstRGB48* input, QORImageInstRGB48* output, int cyan, int magenta, int yellow, int density,
             int mode, uint8_t autoFixActive);

  void BuildCurves(int cyan, int magenta, int yellow, int density, bool autoFixActive);
  void ApplyCurves(QORImageInstRGB48& input, QORImageInstRGB48& output) const;
  void ApplyDensityMode(QORImageInstRGB48& input, QORImageInstRGB48& output, int cyan, int magenta, int yellow,
                        int density);
  void ComposeR(const int32_t* table) { Compose(m_curve[0].get(), table); }
  void ComposeG(const int32_t* table) { Compose(m_curve[1].get(), table); }
  void ComposeB(const int32_t* table) { Compose(m_curve[2].get(), table); }

  const int32_t* Curve(int channel) const { return m_curve[channel].get(); }

private:
  static void Compose(int32_t* curve, const int32_t* table);
  std::unique_ptr<int32_t[]> m_curve[3];
};
