#pragma once
#include <cmath>

// sRGB <-> Adobe RGB on the 0..255 scale with this library's own coefficients.
// Each stage is inline so that the table-driven kernels compute the very same doubles; the
// matrices also take vectors of doubles, on which they do the same operations in the same order.
namespace phototune::color {

inline double SrgbDecode(double c) {
  const double u = c / 255.0;
  return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
}
template <class T>
inline void SrgbToAdobeMatrix(const T& r, const T& g, const T& b, T& R, T& G, T& B) {
  R = 0.7152 * r + 0.2848 * g;
  G = g - 0.0001 * b;
  B = 0.0412 * g + 0.9591 * b;
}
inline double AdobeEncode(double x) {
  double e;
  if (x >= 1.0) e = 1.0;
  else if (x <= 0.0) e = 0.0;
  else e = std::pow(x, 0.45454545454545453);
  return e * 255.0;
}

// Negative inputs have no Adobe RGB decoding; they are taken as 0 rather than turned into NaN.
inline double AdobeDecode(double c) { return c <= 0.0 ? 0.0 : std::pow(c / 255.0, 2.2); }
template <class T>
inline void AdobeToSrgbMatrix(const T& R, const T& G, const T& B, T& r, T& g, T& b) {
  r = 1.3978 * R - 0.3982 * G - 0.0001 * B;
  g = 0.0004 * R + G;
  b = 0.0001 * R - 0.0429 * G + 1.0427 * B;
}
inline double SrgbEncode(double x) {
  double e;
  if (x < -0.0031308) e = 0.055 - 1.055 * std::pow(-x, 0.4166666666666667);
  else if (x <= 0.0031308) e = 12.92 * x;
  else e = 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
  return e * 255.0;
}

}  // namespace phototune::color

void TQsRGBToAdobeRGB(double r, double g, double b, double* outR, double* outG, double* outB);
void TQAdobeRGBTosRGB(double r, double g, double b, double* outR, double* outG, double* outB);
