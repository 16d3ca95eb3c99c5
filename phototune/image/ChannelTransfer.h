#pragma once
#include "phototune/image/ColorTransform.h"
#include "phototune/image/FastColor.h"
#include "phototune/image/QORImageBase.h"

// How one source pixel becomes the three values of a target pixel: equal colour spaces
// scale by integers, sRGB and Adobe RGB convert, every other pair raises 17.
namespace phototune::kernel {

enum class SrcKind {
  U8,         // 8-bit samples
  U16Round,   // 8.8 samples, copies: rounded when scaled down
  U16Trunc,   // 8.8 samples, resizes: truncated when scaled down
};

enum class Mode { Equal, AdobeToSrgb, SrgbToAdobe, Invalid };

inline Mode ModeFor(int source, int target) {
  if (source == target) return Mode::Equal;
  if (source == QORImageBase::AdobeRGB && target == QORImageBase::sRGB) return Mode::AdobeToSrgb;
  if (source == QORImageBase::sRGB && target == QORImageBase::AdobeRGB) return Mode::SrgbToAdobe;
  return Mode::Invalid;
}

template <SrcKind S, int K>
struct Transfer {
  static constexpr int kMax = 255 * K;
  static constexpr bool kWide = S != SrcKind::U8;
  Mode mode;

  Transfer(int source, int target) : mode(ModeFor(source, target)) {}

  void Check() const {
    if (mode == Mode::Invalid) throw QORException(QORException::QOREX_COLOR_SPACE);
  }

  static int Clamp(int v) { return v < 0 ? 0 : (v > kMax ? kMax : v); }

  static int Equal(int v) {
    if constexpr (S == SrcKind::U8) {
      return v * K;
    } else if constexpr (K == 256) {
      return v > kMax ? kMax : v;
    } else if constexpr (S == SrcKind::U16Round) {
      return Clamp((v + (K == 1 ? 128 : 2)) >> (K == 1 ? 8 : 2));
    } else {
      return Clamp(v >> (K == 1 ? 8 : 2));
    }
  }

  // Written straight from the rule: the transform per pixel, then round and clamp.
  void Ref(int r, int g, int b, int& o0, int& o1, int& o2) const {
    if (mode == Mode::Equal) {
      o0 = Equal(r);
      o1 = Equal(g);
      o2 = Equal(b);
      return;
    }
    Check();
    const double f = kWide ? 0.00390625 : 1.0;
    double x0, x1, x2;
    if (mode == Mode::AdobeToSrgb) TQAdobeRGBTosRGB(r * f, g * f, b * f, &x0, &x1, &x2);
    else TQsRGBToAdobeRGB(r * f, g * f, b * f, &x0, &x1, &x2);
    o0 = Clamp(static_cast<int>(x0 * K + 0.5));
    o1 = Clamp(static_cast<int>(x1 * K + 0.5));
    o2 = Clamp(static_cast<int>(x2 * K + 0.5));
  }
};

// The same transfer through tables; equal to Transfer::Ref for every input.
template <SrcKind S, int K>
struct FastTransfer : Transfer<S, K> {
  using Base = Transfer<S, K>;
  const double* decode = nullptr;
  const color::FastEncoder* encoder = nullptr;

  const color::PairTables* pairs = nullptr;  // 8-bit sources, where the tables exist

  FastTransfer(int source, int target) : Base(source, target) {
    constexpr bool wide = Base::kWide;
    if (this->mode == Mode::AdobeToSrgb) {
      decode = wide ? color::AdobeDecodeTable16() : color::AdobeDecodeTable8();
      encoder = &color::SrgbEncoderFor(K);
      if constexpr (!wide && K == 1) pairs = color::AdobeToSrgbPairs8();
    } else if (this->mode == Mode::SrgbToAdobe) {
      decode = wide ? color::SrgbDecodeTable16() : color::SrgbDecodeTable8();
      encoder = &color::AdobeEncoderFor(K);
      if constexpr (!wide) pairs = &color::SrgbToAdobePairs(K);
    }
  }

  // Through the pair tables; only where `pairs` is set.
  void ConvertPairs(int r, int g, int b, int& o0, int& o1, int& o2) const {
    const uint16_t* t0 = pairs->t0.data();
    const uint16_t* t1 = pairs->t1.data();
    const uint16_t* t2 = pairs->t2.data();
    if (this->mode == Mode::SrgbToAdobe) {
      o0 = t0[r << 8 | g];
      o1 = t1[g << 8 | b];
      o2 = t2[g << 8 | b];
      return;
    }
    const int e0 = t0[r << 8 | g], e2 = t2[g << 8 | b];
    const int s0 = e0 >> 8, s2 = e2 >> 8;
    o0 = (e0 & 255) - (s0 != 0 && b >= s0);
    o1 = t1[r << 8 | g];
    o2 = (e2 & 255) + (s2 != 0 && r >= s2);
  }

  void Convert(int r, int g, int b, int& o0, int& o1, int& o2) const {
    if constexpr (!Base::kWide) {
      if (pairs) return ConvertPairs(r, g, b, o0, o1, o2);
    }
    double x0, x1, x2;
    if (this->mode == Mode::AdobeToSrgb)
      color::AdobeToSrgbMatrix(decode[r], decode[g], decode[b], x0, x1, x2);
    else
      color::SrgbToAdobeMatrix(decode[r], decode[g], decode[b], x0, x1, x2);
    o0 = encoder->Encode(x0);
    o1 = encoder->Encode(x1);
    o2 = encoder->Encode(x2);
  }

  void operator()(int r, int g, int b, int& o0, int& o1, int& o2) const {
    if (this->mode == Mode::Equal) {
      o0 = Base::Equal(r);
      o1 = Base::Equal(g);
      o2 = Base::Equal(b);
    } else {
      Convert(r, g, b, o0, o1, o2);
    }
  }
};

}  // namespace phototune::kernel
