/*
 * Expands one factor and one centre per table into constant fixed-point entries.
 */
#include "phototune/image/YccTables.h"

// Spelled out as constant data so that other libraries can read them at load time.
#define T16(k, c, b) k*(b+0-c), k*(b+1-c), k*(b+2-c), k*(b+3-c), k*(b+4-c), k*(b+5-c), k*(b+6-c), \
  k*(b+7-c), k*(b+8-c), k*(b+9-c), k*(b+10-c), k*(b+11-c), k*(b+12-c), k*(b+13-c), k*(b+14-c), k*(b+15-c)
// The centre c comes off the index before scaling, so T256(1470104, 128) holds 0 at entry 128.
#define T256(k, c) T16(k, c, 0), T16(k, c, 16), T16(k, c, 32), T16(k, c, 48), T16(k, c, 64), \
  T16(k, c, 80), T16(k, c, 96), T16(k, c, 112), T16(k, c, 128), T16(k, c, 144), T16(k, c, 160), \
  T16(k, c, 176), T16(k, c, 192), T16(k, c, 208), T16(k, c, 224), T16(k, c, 240)

extern "C" {
// The three Y factors add up to 1048576, 1.0 in Q20, so equal R, G and B keep their value.
const int32_t g_TrY_R[256] = {T256(313524, 0)};
const int32_t g_TrY_G[256] = {T256(615514, 0)};
const int32_t g_TrY_B[256] = {T256(119538, 0)};
// The two Cb factors add up to -524288, or -0.5, as do the two Cr factors.
const int32_t g_TrCb_R[256] = {T256(-176895, 0)};
const int32_t g_TrCb_G[256] = {T256(-347393, 0)};
const int32_t g_TrCr_G[256] = {T256(-439039, 0)};
const int32_t g_TrCr_B[256] = {T256(-85249, 0)};
const int32_t g_TrR_Cr[256] = {T256(1470104, 128)};
const int32_t g_TrG_Cb[256] = {T256(-360857, 128)};
const int32_t g_TrG_Cr[256] = {T256(-748830, 128)};
const int32_t g_TrB_Cb[256] = {T256(1858077, 128)};
}
