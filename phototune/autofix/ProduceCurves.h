#pragma once
#include "phototune/autofix/AutoFixRecords.h"

// The curve steps of the table producer, each on one curve set. Levels are 8-bit values,
// curves 65,536 entries of 8.8 values (0..65280).

// The brightest highlight that the white input may move towards.
int TQAutoFix_BrightestHighlight(const QORAutoFixState& state);
// White and black input and output levels of the global set; 16 when nothing is left
// between black and white.
void TQAutoFix_Levels(const QORAutoFixState& state, QORAutoFixCurves& set);
// The 256 tone nodes spread over curve1.
void TQAutoFix_ExpandNodes(QORAutoFixCurves& set);
// curve1 read at i x white output / white input, so the white input reaches the white output.
void TQAutoFix_StretchToWhite(QORAutoFixCurves& set);
// curve2: the line through (65280, 65280) that takes curve1 at input level `from` to
// output level `to`; the identity when no such line exists.
void TQAutoFix_ShadowLine(QORAutoFixCurves& set, int from, int to);
// The saturation gain of the global set.
void TQAutoFix_SaturationGain(const QORAutoFixState& state, QORAutoFixCurves& set);
// The brightening curves of the local set from its key lumas; 16 when no curve fits.
void TQAutoFix_BuildLocalCurve(int strength, QORAutoFixCurves& set);
// Y moved by s percent towards the face target of Y, rounded.
int TQFaceTargetLuma_Blend(double Y, int s);
