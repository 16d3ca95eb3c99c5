#pragma once
#include <cstdint>
#include <initializer_list>

#include "phototune/image/YccTables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PHOTOTUNE_SIMD_X86 1
#endif

// Row kernels for the format conversions that move samples without a colour transform:
// channel reordering, widening to 8.8 and narrowing from it, and grey. Each one handles
// the leading part of a row in groups of pixels and answers how many pixels it did; the
// caller finishes the row with its plain loop. Loads and stores stay inside the row, and
// bytes the plain loop would not write (fourth bytes) are stored back unchanged.
// Without the CPU feature, or on another architecture, they do nothing and answer 0.
namespace phototune::simd {

#if PHOTOTUNE_SIMD_X86

inline bool HasSsse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
inline bool HasAvx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}

struct Mask16 {
  signed char b[16];
};

// Byte j of a group receives source byte m.b[j]; -128 leaves it to the caller.
// Source and target pixels have sc and dc bytes; r, g, b name the byte of each colour.
constexpr Mask16 PixelMask(int sc, int sr, int sg, int sb, int dc, int dr, int dg, int db) {
  Mask16 m{};
  for (int j = 0; j < 16; ++j) {
    const int p = j / dc, c = j % dc;
    int from = -128;
    if (p < 4) {
      if (c == dr) from = p * sc + sr;
      else if (c == dg) from = p * sc + sg;
      else if (c == db) from = p * sc + sb;
    }
    m.b[j] = static_cast<signed char>(from);
  }
  return m;
}

inline __m128i LoadMask(const Mask16& m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.b)); }

// Groups of `per` pixels, from the start of a row of w pixels, such that every group lies
// inside the row and a 16-byte access at the start of each of its blocks of four pixels
// stays inside the row too, for pixels of bytesIn and bytesOut bytes.
inline int Groups(int w, int bytesIn, int bytesOut, int per = 4) {
  int n = w / per;
  for (const int bytes : {bytesIn, bytesOut}) {
    // Last access starts at pixel per * (n - 1) + per - 4.
    const int64_t room = static_cast<int64_t>(w) * bytes - 16 - static_cast<int64_t>(per - 4) * bytes;
    const int64_t fit = room < 0 ? 0 : room / (static_cast<int64_t>(per) * bytes) + 1;
    if (fit < n) n = static_cast<int>(fit);
  }
  return n;
}

// Four 8-bit target pixels. Three-byte pixels are stored as 12 bytes: reading the target
// back would wait on the store before it. Four-byte pixels keep their fourth bytes.
template <int DC>
__attribute__((target("ssse3"))) inline void StoreGroup(uint8_t* d, __m128i v, __m128i keep) {
  if constexpr (DC == 3) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    __builtin_memcpy(d + 8, &last, 4);
  } else {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(v, _mm_and_si128(old, keep)));
  }
}

// Three-byte pixels to three-byte pixels in another order, 16 pixels (48 bytes) at a time,
// each target block gathered from the source blocks around it. With `stream` the blocks
// are stored past the cache (for pictures larger than it), aligned after a short head.
template <int SR, int SG, int SB, int DR, int DG, int DB>
__attribute__((target("ssse3"))) int Reorder3Row(const uint8_t* __restrict s, uint8_t* __restrict d, int w,
                                                 bool stream) {
  struct Masks {
    Mask16 m[3][3];  // [target block][source block]
  };
  static constexpr Masks kMasks = [] {
    Masks k{};
    int from[3] = {};
    from[DR] = SR, from[DG] = SG, from[DB] = SB;
    for (int o = 0; o < 3; ++o)
      for (int j = 0; j < 16; ++j) {
        const int J = o * 16 + j, src = J / 3 * 3 + from[J % 3];
        for (int q = 0; q < 3; ++q) k.m[o][q].b[j] = static_cast<signed char>(src / 16 == q ? src % 16 : -128);
      }
    return k;
  }();
  int head = 0;
  if (stream)
    while (head < w && (reinterpret_cast<uintptr_t>(d + 3 * head) & 15) != 0) ++head;
  for (int x = 0; x < head; ++x) {
    d[3 * x + DR] = s[3 * x + SR];
    d[3 * x + DG] = s[3 * x + SG];
    d[3 * x + DB] = s[3 * x + SB];
  }
  s += 3 * head;
  d += 3 * head;
  const int n = (w - head) / 16;
  __m128i m[3][3];
  for (int o = 0; o < 3; ++o)
    for (int q = 0; q < 3; ++q) m[o][q] = LoadMask(kMasks.m[o][q]);
  for (int i = 0; i < n; ++i, s += 48, d += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, m[0][0]), _mm_shuffle_epi8(b, m[0][1]));
    const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[1][0]), _mm_shuffle_epi8(b, m[1][1])),
                                    _mm_shuffle_epi8(c, m[1][2]));
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(b, m[2][1]), _mm_shuffle_epi8(c, m[2][2]));
    __m128i* out = reinterpret_cast<__m128i*>(d);
    if (stream) {
      _mm_stream_si128(out, o0);
      _mm_stream_si128(out + 1, o1);
      _mm_stream_si128(out + 2, o2);
    } else {
      _mm_storeu_si128(out, o0);
      _mm_storeu_si128(out + 1, o1);
      _mm_storeu_si128(out + 2, o2);
    }
  }
  if (stream) _mm_sfence();
  return head + 16 * n;
}

// 8-bit pixels to 8-bit pixels of another layout.
template <int SC, int SR, int SG, int SB, int DC, int DR, int DG, int DB>
__attribute__((target("ssse3"))) int Reorder8Row(const uint8_t* __restrict s, uint8_t* __restrict d, int w) {
  static constexpr Mask16 kMask = PixelMask(SC, SR, SG, SB, DC, DR, DG, DB);
  const __m128i mask = LoadMask(kMask);
  const __m128i keep = _mm_cmplt_epi8(mask, _mm_setzero_si128());
  const int n = Groups(w, SC, DC);
  for (int i = 0; i < n; ++i, s += 4 * SC, d += 4 * DC) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), mask);
    StoreGroup<DC>(d, v, keep);
  }
  return 4 * n;
}

// 8-bit pixels to 8.8 R, G, B: each sample shifted left by SHIFT (8, or 6 for the 64 scale).
template <int SC, int SR, int SG, int SB, int SHIFT>
__attribute__((target("ssse3"))) int Widen8Row(const uint8_t* __restrict s, uint16_t* __restrict d, int w) {
  // Word k of a group of four target pixels takes source byte of pixel k/3, colour k%3.
  static constexpr auto kMasks = [] {
    struct {
      Mask16 lo, hi;
    } m{};
    const int pos[3] = {SR, SG, SB};
    for (int k = 0; k < 12; ++k) {
      Mask16& t = k < 8 ? m.lo : m.hi;
      const int j = (k % 8) * 2;
      t.b[j] = static_cast<signed char>((k / 3) * SC + pos[k % 3]);
      t.b[j + 1] = -128;
    }
    for (int j = 8; j < 16; ++j) m.hi.b[j] = -128;
    return m;
  }();
  const __m128i lo = LoadMask(kMasks.lo), hi = LoadMask(kMasks.hi);
  const int n = Groups(w, SC, 6);
  for (int i = 0; i < n; ++i, s += 4 * SC, d += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_slli_epi16(_mm_shuffle_epi8(v, lo), SHIFT));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 8), _mm_slli_epi16(_mm_shuffle_epi8(v, hi), SHIFT));
  }
  return 4 * n;
}

// 8.8 R, G, B to 8-bit pixels: the high byte, after adding 128 with saturation when rounding
// (a saturated sum has the high byte 255, which is what clamping gives).
template <int DC, int DR, int DG, int DB, bool ROUND>
__attribute__((target("ssse3"))) int Narrow16Row(const uint16_t* __restrict s, uint8_t* __restrict d, int w) {
  static constexpr auto kMasks = [] {
    struct {
      Mask16 a, b;
    } m{};
    for (int j = 0; j < 16; ++j) {
      const int p = j / DC, c = j % DC;
      int word = -1;
      if (p < 4) {
        if (c == DR) word = p * 3;
        else if (c == DG) word = p * 3 + 1;
        else if (c == DB) word = p * 3 + 2;
      }
      m.a.b[j] = static_cast<signed char>(word >= 0 && word < 8 ? word * 2 + 1 : -128);
      m.b.b[j] = static_cast<signed char>(word >= 8 ? (word - 8) * 2 + 1 : -128);
    }
    return m;
  }();
  const __m128i ma = LoadMask(kMasks.a), mb = LoadMask(kMasks.b);
  const __m128i keep = _mm_cmplt_epi8(_mm_and_si128(ma, mb), _mm_setzero_si128());
  const __m128i half = _mm_set1_epi16(128);
  const int n = Groups(w, 6, DC);
  for (int i = 0; i < n; ++i, s += 12, d += 4 * DC) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8));
    if constexpr (ROUND) {
      a = _mm_adds_epu16(a, half);
      b = _mm_adds_epu16(b, half);
    }
    StoreGroup<DC>(d, _mm_or_si128(_mm_shuffle_epi8(a, ma), _mm_shuffle_epi8(b, mb)), keep);
  }
  return 4 * n;
}

// Grey from 8-bit pixels, eight at a time: the Q20 tables are linear (entry v is v times
// entry 1), so the sum of three lookups is the sum of three products.
template <int SC, int SR, int SG, int SB>
__attribute__((target("avx2"))) int GreyRow(const uint8_t* __restrict s, uint8_t* __restrict d, int w) {
  static constexpr auto kMasks = [] {
    struct {
      Mask16 r, g, b;
    } m{};
    for (int j = 0; j < 16; ++j) {
      const bool low = j % 4 == 0;
      m.r.b[j] = static_cast<signed char>(low ? (j / 4) * SC + SR : -128);
      m.g.b[j] = static_cast<signed char>(low ? (j / 4) * SC + SG : -128);
      m.b.b[j] = static_cast<signed char>(low ? (j / 4) * SC + SB : -128);
    }
    return m;
  }();
  const __m256i mr = _mm256_broadcastsi128_si256(LoadMask(kMasks.r));
  const __m256i mg = _mm256_broadcastsi128_si256(LoadMask(kMasks.g));
  const __m256i mb = _mm256_broadcastsi128_si256(LoadMask(kMasks.b));
  const __m256i cr = _mm256_set1_epi32(g_TrY_R[1]), cg = _mm256_set1_epi32(g_TrY_G[1]),
                cb = _mm256_set1_epi32(g_TrY_B[1]);
  const __m256i pack = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 4, 8, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128));
  // Two groups of four: the second load starts four pixels on and must end inside the row.
  const int n = Groups(w, SC, 1, 8);
  for (int i = 0; i < n; ++i, s += 8 * SC, d += 8) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * SC)), 1);
    __m256i y = _mm256_mullo_epi32(_mm256_shuffle_epi8(v, mr), cr);
    y = _mm256_add_epi32(y, _mm256_mullo_epi32(_mm256_shuffle_epi8(v, mg), cg));
    y = _mm256_add_epi32(y, _mm256_mullo_epi32(_mm256_shuffle_epi8(v, mb), cb));
    y = _mm256_shuffle_epi8(_mm256_srli_epi32(y, 20), pack);
    const __m128i out = _mm_unpacklo_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), out);
  }
  return 8 * n;
}

#else

inline bool HasSsse3() { return false; }
inline bool HasAvx2() { return false; }

#endif

}  // namespace phototune::simd
