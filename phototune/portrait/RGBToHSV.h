#pragma once
// Integer hue (0..359), saturation and value (0..255) of an 8-bit colour, the form the
// portrait corrections compare colours in. Grey has hue 0.
struct QORHSV {
  int h, s, v;
};

inline QORHSV TQRGBToHSV(int r, int g, int b) {
  const int v = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int lo = r < g ? (r < b ? r : b) : (g < b ? g : b);
  if (v == lo) return {0, 0, v};
  const int d = v - lo;
  const int s = d * 255 / v;
  // Each product is divided on its own, so the terms truncate one by one.
  const int rr = v - r * 60 / d, gg = v - g * 60 / d, bb = v - b * 60 / d;
  int h = r == v ? bb - gg : g == v ? rr - bb + 120 : gg - rr + 240;
  if (h < 0) h += 360;
  return {h, s, v};
}
