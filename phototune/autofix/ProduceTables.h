#pragma once
#include "phototune/autofix/AutoFixRecords.h"

// Walks every node of a 17-grid table through one curve set: gamut-aware tone curve,
// saturation, black-point line, colour matrix and chromatic adaptation. Sets the table's
// valid byte at the end.
void TQAutoFix_FillTable(QOR3DRGB& table, const QORAutoFixCurves& set);

// Gives a table its node storage when it has none, keeping its colour-space word.
void TQAutoFix_PrepareTable(QOR3DRGB& table);
