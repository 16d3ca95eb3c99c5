#pragma once
#include "phototune/image/Export.h"

// Maths whose domain errors become QORException codes.
PHOTOTUNE_API double TQsqrt(double x);
PHOTOTUNE_API double TQcos(double x);
PHOTOTUNE_API double TQsin(double x);
PHOTOTUNE_API double TQfabs(double x);
// x truncated toward zero, as a cast does. NaN, infinities and values beyond int,
// whose cast would be undefined, raise QOREX_PARAMETER.
int TQTruncToInt(double x);
