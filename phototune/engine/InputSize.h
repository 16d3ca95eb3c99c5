#pragma once
// The sizes of picture the engine takes, one rule for every caller's input
// and for a tool that asks before it hands a picture over.
#include <cstdint>

// 0 when the engine takes a width × height picture of `stride`-byte rows
// (its side from 32 to 65535 pixels, the whole within INT_MAX bytes), else
// the refusal's code: QOREX_TOO_LARGE or QOREX_TOO_SMALL.
int QORInputSizeRefusal(int64_t width, int64_t height, int64_t stride);
