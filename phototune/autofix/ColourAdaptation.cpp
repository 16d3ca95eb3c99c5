/*
 * Moves a YCbCr colour from one white to another by way of linear RGB, XYZ and the CIECAM02
 * correlates. The forward model runs under the source white and the inverse under D65, so
 * lightness, chroma and hue stay while the white changes. Both directions derive their viewing
 * condition from the same helper, which keeps them matched. Apart from constant matrices nothing
 * is kept between calls. A separate pair of functions tests a chroma against a skin quadrangle and
 * pulls it inside.
 */
#include "phototune/autofix/ColourAdaptation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLa = 38.197;
constexpr double kYb = 20.0;
constexpr double kF = 1.0;
constexpr double kC = 0.69;
constexpr double kNc = 1.0;
constexpr double kD65[3] = {95.04, 100.0, 108.89};

constexpr double kCat02[3][3] = {
    {0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
constexpr double kHpe[3][3] = {
    {0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}};

struct Matrix3 {
  double m[3][3];
};

// The inverse, so that the forward and the inverse model undo each other exactly.
Matrix3 Inverse(const double a[3][3]) {
  Matrix3 r{};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The indices run cyclically, which gives the cofactor its sign without a separate factor,
      // and i and j are swapped to transpose. For i = 0, j = 1 the result is a[2][1] * a[0][2] -
      // a[2][2] * a[0][1].
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r.m[i][j] = (a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1]) / det;
    }
  return r;
}

// These may be computed during start-up, so static initialisers in other sources must not rely on
// the colour model yet.
const Matrix3 kCat02Inv = Inverse(kCat02);
const Matrix3 kHpeInv = Inverse(kHpe);

// out must not be the same array as v, since v is still read after the first element is written.
void Multiply(const double m[3][3], const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

// Everything of the viewing condition that depends on the white alone.
struct Condition {
  double D, FL, n, Nbb, z, Aw;
  double gain[3];  // per cone: D Yw / Rw + 1 - D
};

double Compress(double v, double FL) {
  // The power is taken of the magnitude because a negative base would give NaN; the sign returns
  // afterwards. An input of 0 yields just the offset 0.1.
  const double p = std::pow(FL * std::fabs(v) / 100.0, 0.42);
  return std::copysign(400.0 * p / (27.13 + p), v) + 0.1;
}

double Expand(double v, double FL) {
  // The offset 0.1 has to come off before the magnitude is taken, as the compression added it
  // after restoring the sign.
  const double a = std::fabs(v - 0.1);
  // The compression never reaches 400; a value at or past it has no preimage.
  const double q = a >= 399.999999 ? 399.999999 : a;
  return std::copysign(100.0 / FL * std::pow(27.13 * q / (400.0 - q), 1.0 / 0.42), v - 0.1);
}

// The 0.305 cancels the 0.1 offsets of the three responses: 0.2 + 0.1 + 0.005. Black therefore
// comes out as 0.
double Achromatic(const double c[3], double Nbb) {
  return (2.0 * c[0] + c[1] + c[2] / 20.0 - 0.305) * Nbb;
}

// The white's gains act in the CAT02 space but the compression in the Hunt-Pointer-Estevez space,
// hence the detour through XYZ. Needs k.gain and k.FL to be filled already.
void ConeResponse(const double xyz[3], const Condition& k, double out[3]) {
  double rgb[3], adapted[3], back[3], hpe[3];
  Multiply(kCat02, xyz, rgb);
  for (int i = 0; i < 3; ++i) adapted[i] = k.gain[i] * rgb[i];
  Multiply(kCat02Inv.m, adapted, back);
  Multiply(kHpe, back, hpe);
  for (int i = 0; i < 3; ++i) out[i] = Compress(hpe[i], k.FL);
}

Condition MakeCondition(const double white[3], double D) {
  Condition k{};
  // A degree outside 0..1 selects the formula, which gives about 0.884 for this kLa.
  k.D = (D < 0.0 || D > 1.0) ? kF * (1.0 - (1.0 / 3.6) * std::exp((-kLa - 42.0) / 92.0)) : D;
  const double kk = 1.0 / (5.0 * kLa + 1.0);
  const double k4 = kk * kk * kk * kk;
  k.FL = 0.2 * k4 * (5.0 * kLa) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * kLa);
  k.n = kYb / white[1];
  k.Nbb = 0.725 * std::pow(1.0 / k.n, 0.2);
  k.z = 1.48 + std::sqrt(k.n);
  double rgbw[3];
  Multiply(kCat02, white, rgbw);
  // With D = 1 the white's three responses all become Yw; with D = 0 each gain is 1 and nothing is
  // adapted.
  for (int i = 0; i < 3; ++i) k.gain[i] = k.D * white[1] / rgbw[i] + 1.0 - k.D;
  double cw[3];
  // The white passes through the same path as a colour, so this must follow the gains, FL and Nbb.
  // Aw is then the scale on which the white has J = 100.
  ConeResponse(white, k, cw);
  k.Aw = Achromatic(cw, k.Nbb);
  return k;
}

// A white the model can divide by: positive luminance and positive cone responses.
bool UsableWhite(const double white[3]) {
  // Written as a negation so that a NaN luminance is refused too.
  if (!(white[1] > 0.0)) return false;
  double rgbw[3];
  Multiply(kCat02, white, rgbw);
  return rgbw[0] > 0.0 && rgbw[1] > 0.0 && rgbw[2] > 0.0;
}

double LinearToSrgb(double v) {
  // Negative input takes the linear branch and keeps its sign, so pow is not given a negative
  // base.
  return v <= 0.00304 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

}  // namespace

double TQsRGBToLinear(double v) {
  const double a = std::fabs(v);
  const double l = a <= 0.03928 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return std::copysign(l, v);
}

void TQYCCToLinearRGB(double Y, double Cb, double Cr, double rgb[3]) {
  rgb[0] = TQsRGBToLinear((Y + 1.401978 * Cr) / 255.0);
  rgb[1] = TQsRGBToLinear((Y - 0.34412 * Cb - 0.71411 * Cr) / 255.0);
  rgb[2] = TQsRGBToLinear((Y + 1.771973 * Cb) / 255.0);
}

void TQYCCToXYZ(double Y, double Cb, double Cr, double xyz[3]) {
  double rgb[3];
  TQYCCToLinearRGB(Y, Cb, Cr, rgb);
  // Out-of-gamut YCbCr can give negative linear samples and so a negative sum; the floor is
  // applied after the matrix, not to the samples.
  xyz[0] = std::max(0.0, 100.0 * (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]));
  xyz[1] = std::max(0.0, 100.0 * (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]));
  xyz[2] = std::max(0.0, 100.0 * (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]));
}

void TQXYZToYCC(double X, double Y, double Z, double& outY, double& outCb, double& outCr) {
  const double x = X / 100.0, y = Y / 100.0, z = Z / 100.0;
  const double r = 255.0 * LinearToSrgb(3.241 * x - 1.5374 * y - 0.4986 * z);
  const double g = 255.0 * LinearToSrgb(-0.9692 * x + 1.876 * y + 0.0416 * z);
  const double b = 255.0 * LinearToSrgb(0.0556 * x - 0.204 * y + 1.057 * z);
  // The samples are not clipped, so a colour outside sRGB can leave with values beyond 0..255.
  outY = 0.299 * r + 0.587 * g + 0.114 * b;
  outCb = 0.5 * b - 0.1687 * r - 0.3313 * g;
  outCr = 0.5 * r - 0.4187 * g - 0.0813 * b;
}

QORCiecam02Look TQCiecam02_Forward(const double xyz[3], const QORCiecam02View& view) {
  const Condition k = MakeCondition(view.white, view.D);
  double c[3];
  ConeResponse(xyz, k, c);
  // The weights of a, and likewise those of b, sum to zero, so the 0.1 offsets drop out and equal
  // responses mean no chroma.
  const double a = c[0] - 12.0 * c[1] / 11.0 + c[2] / 11.0;
  const double b = (c[0] + c[1] - 2.0 * c[2]) / 9.0;
  QORCiecam02Look look;
  look.h = std::atan2(b, a);
  const double A = Achromatic(c, k.Nbb);
  // The guard keeps pow from a negative base or a division by zero; such a colour counts as black,
  // and its chroma below becomes 0 as well.
  look.J = A <= 0.0 || k.Aw <= 0.0 ? 0.0 : 100.0 * std::pow(A / k.Aw, kC * k.z);
  const double et = 0.25 * (std::cos(look.h + 2.0) + 3.8);
  const double denominator = c[0] + c[1] + 21.0 / 20.0 * c[2];
  const double t = denominator <= 0.0
                       ? 0.0
                       : (50000.0 / 13.0 * kNc * k.Nbb * et * std::hypot(a, b)) / denominator;
  look.C = std::pow(t, 0.9) * std::sqrt(look.J / 100.0) * std::pow(1.64 - std::pow(0.29, k.n), 0.73);
  return look;
}

void TQCiecam02_Inverse(const QORCiecam02Look& look, const QORCiecam02View& view, double xyz[3]) {
  const Condition k = MakeCondition(view.white, view.D);
  const double J = std::max(look.J, 0.0);
  const double root = std::sqrt(J / 100.0) * std::pow(1.64 - std::pow(0.29, k.n), 0.73);
  // At J = 0 the root is 0 and chroma cannot be divided out, so the colour is rebuilt as neutral.
  const double t = root <= 0.0 ? 0.0 : std::pow(look.C / root, 1.0 / 0.9);
  const double et = 0.25 * (std::cos(look.h + 2.0) + 3.8);
  const double A = k.Aw * std::pow(J / 100.0, 1.0 / (kC * k.z));
  // Adds back the 0.305 that the achromatic response subtracted.
  const double p2 = A / k.Nbb + 0.305;
  const double p3 = 21.0 / 20.0;
  double a = 0.0, b = 0.0;
  if (t > 0.0) {
    const double p1 = (50000.0 / 13.0 * kNc * k.Nbb * et) / t;
    const double s = std::sin(look.h), co = std::cos(look.h);
    // Solves for the opponent value belonging to the larger of sine and cosine and derives the
    // other by ratio. The divisor is thus at least about 0.707 in size; h = 0 would otherwise
    // divide by a zero sine.
    if (std::fabs(s) >= std::fabs(co)) {
      const double p4 = p1 / s;
      b = p2 * (2.0 + p3) * (460.0 / 1403.0) /
          (p4 + (2.0 + p3) * (220.0 / 1403.0) * (co / s) - 27.0 / 1403.0 + p3 * (6300.0 / 1403.0));
      a = b * co / s;
    } else {
      const double p5 = p1 / co;
      a = p2 * (2.0 + p3) * (460.0 / 1403.0) /
          (p5 + (2.0 + p3) * (220.0 / 1403.0) - (27.0 / 1403.0 - p3 * (6300.0 / 1403.0)) * (s / co));
      b = a * s / co;
    }
  }
  const double c[3] = {460.0 / 1403.0 * p2 + 451.0 / 1403.0 * a + 288.0 / 1403.0 * b,
                       460.0 / 1403.0 * p2 - 891.0 / 1403.0 * a - 261.0 / 1403.0 * b,
                       460.0 / 1403.0 * p2 - 220.0 / 1403.0 * a - 6300.0 / 1403.0 * b};
  double hpe[3], back[3], adapted[3], rgb[3];
  // From here the steps of ConeResponse are undone in reverse order, with the gains of this view's
  // white. The result is not floored at 0.
  for (int i = 0; i < 3; ++i) hpe[i] = Expand(c[i], k.FL);
  Multiply(kHpeInv.m, hpe, back);
  Multiply(kCat02, back, adapted);
  for (int i = 0; i < 3; ++i) rgb[i] = adapted[i] / k.gain[i];
  Multiply(kCat02Inv.m, rgb, xyz);
}

void TQChromaticAdapt_YCC(double& Y, double& Cb, double& Cr, double Xw, double Yw, double Zw,
                          double D) {
  const double source[3] = {Xw, Yw, Zw};
  // A white of no light (or one outside the cone space) would divide by zero; the colour
  // then stays as it is.
  if (!UsableWhite(source)) return;
  double xyz[3];
  TQYCCToXYZ(Y, Cb, Cr, xyz);
  // Both directions get the same D; one outside 0..1 is replaced by the same computed degree in
  // each.
  const QORCiecam02Look look = TQCiecam02_Forward(xyz, {{Xw, Yw, Zw}, D});
  double out[3];
  TQCiecam02_Inverse(look, {{kD65[0], kD65[1], kD65[2]}, D}, out);
  TQXYZToYCC(out[0], out[1], out[2], Y, Cb, Cr);
}

bool TQSkinChroma_Inside(double Cb, double Cr) {
  static constexpr double kCorner[4][2] = {{-18, 14}, {-7, 10}, {-12, 26}, {-29, 32}};
  for (int i = 0; i < 4; ++i) {
    const double* p = kCorner[i];
    const double* q = kCorner[(i + 1) % 4];
    // The corners run in one turning direction, so an inside point gives no negative cross
    // product, and a point on an edge counts as inside. Grey (0, 0) fails at the first edge: 11 *
    // -14 + 4 * 18 = -82.
    if ((q[0] - p[0]) * (Cr - p[1]) - (q[1] - p[1]) * (Cb - p[0]) < 0.0) return false;
  }
  return true;
}

void TQSkinChroma_Clamp(double& Cb, double& Cr) {
  if (TQSkinChroma_Inside(Cb, Cr)) return;
  for (int i = 0; i < 20; ++i) {
    const double cb = ((20 - i) * Cb - 17.0 * i) / 20.0;
    const double cr = ((20 - i) * Cr + 22.0 * i) / 20.0;
    // The test uses whole values but the fractional ones are stored. Grey (0, 0) first passes at i
    // = 10, tested as (-8, 11) and stored as (-8.5, 11). At i = 0 a colour whose truncated value
    // lies inside is kept unchanged.
    if (TQSkinChroma_Inside(std::trunc(cb), std::trunc(cr))) {
      Cb = cb;
      Cr = cr;
      return;
    }
  }
}
