/*
 * Transforms one colour between sRGB and Adobe RGB: decode each channel, apply the matrix, encode.
 * Nothing is rounded, and sRGB results can leave 0..255, so Transfer::Ref rounds and clamps.
 */
#include "phototune/image/ColorTransform.h"

using namespace phototune::color;

void TQsRGBToAdobeRGB(double r, double g, double b, double* outR, double* outG, double* outB) {
  double R, G, B;
  SrgbToAdobeMatrix(SrgbDecode(r), SrgbDecode(g), SrgbDecode(b), R, G, B);
  *outR = AdobeEncode(R);
  *outG = AdobeEncode(G);
  *outB = AdobeEncode(B);
}

void TQAdobeRGBTosRGB(double r, double g, double b, double* outR, double* outG, double* outB) {
  double sr, sg, sb;
  AdobeToSrgbMatrix(AdobeDecode(r), AdobeDecode(g), AdobeDecode(b), sr, sg, sb);
  *outR = SrgbEncode(sr);
  *outG = SrgbEncode(sg);
  *outB = SrgbEncode(sb);
}
