#pragma once
#include <cstddef>


#include "phototune/autofix/AutoFixRecords.h"

// The local brightness map: the luma blurred at full, one-eighth and one-sixty-fourth
// resolution and averaged, so that the local brightening follows regions, not pixels.

// Work bytes the map needs for an input of this size and stride.
size_t TQLocalLuminanceMap_WorkBytes(int width, int height, int stride);

// 1 on success; 0 when a size is zero, the work buffer is too small or no sampling step
// up to 16 fits the output.
int TQLocalLuminanceMap(QORLocalMaskParams& p);
