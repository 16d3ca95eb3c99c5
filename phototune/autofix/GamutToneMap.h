#pragma once
#include <cstdint>

#include "phototune/autofix/GamutCusps.h"

// The tone curve applied to a colour in YCbCr so that it stays inside the RGB cube: the
// luma follows the curve, the cube's boundaries at the colour's chroma move less the
// more saturated the colour is, and the chroma is raised with the brightening.

// Whole-degree hue from +Cb towards +Cr of x = 4 Cb and y = 4 Cr (both truncated).
int TQHueAngleCb(int x, int y);

// The cusp tables of a table's colour-space word (0 sRGB, 1 Adobe RGB) or of an engine
// colour space (0 sRGB, 2 Adobe RGB); anything else raises 11.
const GamutCusps& TQGamutCusps_ForTable(int spaceWord);
const GamutCusps& TQGamutCusps_ForEngine(int colorSpace);

// Y, Cb, Cr (Cb and Cr as values - 128) through the 65,536-entry 8.8 curve, in place.
void TQGamutToneMap(const GamutCusps& tables, const int32_t* curve, double& Y, double& Cb,
                    double& Cr);
