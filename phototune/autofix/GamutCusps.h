#pragma once

// The most saturated colour of an RGB cube at each whole-degree hue (from +Cb towards
// +Cr) in BT.601 YCbCr units of 0..255: its chroma and its luma. The tables are
// generated (GamutCuspsTable.cpp) from the cube of each colour space.
struct GamutCusps {
  const double* chroma;  // 360 entries
  const double* luma;    // 360 entries
};

const GamutCusps& TQGamutCusps_sRGB();
const GamutCusps& TQGamutCusps_AdobeRGB();
