/*
 * Lookup tables that replace the multiplications of an RGB to YCbCr conversion and back: entries
 * are picked by sample byte, added and scaled down by 2^20.
 */
#pragma once
#include <cstdint>

#include "phototune/image/Export.h"

// BT.601 YCbCr coefficients in Q20 fixed point, one entry per 8-bit value.
extern "C" {
PHOTOTUNE_API extern const int32_t g_TrY_R[256];
PHOTOTUNE_API extern const int32_t g_TrY_G[256];
PHOTOTUNE_API extern const int32_t g_TrY_B[256];
PHOTOTUNE_API extern const int32_t g_TrCb_R[256];
PHOTOTUNE_API extern const int32_t g_TrCb_G[256];
PHOTOTUNE_API extern const int32_t g_TrCr_G[256];
PHOTOTUNE_API extern const int32_t g_TrCr_B[256];
// Centred on 128, so neutral chroma adds nothing.
PHOTOTUNE_API extern const int32_t g_TrR_Cr[256];
PHOTOTUNE_API extern const int32_t g_TrG_Cb[256];
PHOTOTUNE_API extern const int32_t g_TrG_Cr[256];
PHOTOTUNE_API extern const int32_t g_TrB_Cb[256];
}
