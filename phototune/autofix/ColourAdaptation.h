#pragma once

// Colour arithmetic of the automatic fix's colour balance: sRGB linearisation, XYZ back
// to YCbCr, and the CIECAM02 chromatic adaptation of one YCbCr colour to D65.

// One sRGB sample 0..1 to linear light, odd-symmetric so that out-of-gamut samples keep
// their sign.
double TQsRGBToLinear(double v);

// Linear RGB of 0..1 from YCbCr (Cb and Cr as values - 128) through the sRGB curve.
void TQYCCToLinearRGB(double Y, double Cb, double Cr, double rgb[3]);

// XYZ (white Y = 100) to YCbCr (Cb and Cr as values - 128).
void TQXYZToYCC(double X, double Y, double Z, double& outY, double& outCb, double& outCr);

// YCbCr to XYZ (white Y = 100) through the sRGB curve and matrix, each at least 0.
void TQYCCToXYZ(double Y, double Cb, double Cr, double xyz[3]);

// CIECAM02 appearance correlates of one colour under a viewing condition.
struct QORCiecam02Look {
  double J = 0, C = 0, h = 0;  // lightness, chroma, hue angle in radians
};

// The viewing condition the fix uses: La 38.197, Yb 20, average surround; degree D, or
// the standard's degree for that surround when D lies outside 0..1.
struct QORCiecam02View {
  double white[3];
  double D;
};

QORCiecam02Look TQCiecam02_Forward(const double xyz[3], const QORCiecam02View& view);
void TQCiecam02_Inverse(const QORCiecam02Look& look, const QORCiecam02View& view, double xyz[3]);

// Adapts one colour (Cb and Cr as values - 128) in place from the source white
// (Xw, Yw, Zw) with degree D to the D65 white.
void TQChromaticAdapt_YCC(double& Y, double& Cb, double& Cr, double Xw, double Yw, double Zw,
                          double D);

// The skin region of the colour balance: a chroma inside it is kept; one outside is moved
// in twentieths towards the region's centre until it lies inside (or kept when it never does).
void TQSkinChroma_Clamp(double& Cb, double& Cr);
bool TQSkinChroma_Inside(double Cb, double Cr);
