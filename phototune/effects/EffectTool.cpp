#include "phototune/effects/EffectTool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace {

constexpr int kTop16 = 65280;
constexpr double kTiny = 0.00001;

using Line = std::vector<int>;

int Clamp16(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, kTop16)); }
int Clamp8(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

template <class Img>
int Top() {
  return sizeof(typename Img::Sample) == 2 ? kTop16 : 255;
}

// Runs fn(src, dst, line) over every line of one axis and channel: rows when across, columns
// otherwise. out already has its size; the other side equals in's. Columns go in blocks
// gathered row by row, so that a pass down the picture reads memory in its order.
template <class Img, class F>
void AxisPass(Img& in, Img& out, bool across, F&& fn) {
  constexpr int ch = Img::kChannels;
  const int lines = across ? in.GetHeight() : in.GetWidth();
  const int s = across ? in.GetWidth() : in.GetHeight();
  const int t = across ? out.GetWidth() : out.GetHeight();
  Line src(static_cast<size_t>(s)), dst(static_cast<size_t>(t));
  if (across) {
    for (int l = 0; l < lines; ++l)
      for (int c = 0; c < ch; ++c) {
        const auto* row = in.RowPtr(l);
        for (int i = 0; i < s; ++i) src[i] = row[i * ch + c];
        fn(src, dst, l);
        auto* o = out.RowPtr(l);
        for (int j = 0; j < t; ++j) o[j * ch + c] = static_cast<typename Img::Sample>(dst[j]);
      }
    return;
  }
  constexpr int kBlock = 32;
  std::vector<int> gathered(static_cast<size_t>(kBlock) * ch * s), results(static_cast<size_t>(kBlock) * ch * t);
  for (int l0 = 0; l0 < lines; l0 += kBlock) {
    const int n = std::min(kBlock, lines - l0) * ch;  // samples of the block in a row
    for (int i = 0; i < s; ++i) {
      const auto* row = in.RowPtr(i) + static_cast<size_t>(l0) * ch;
      for (int k = 0; k < n; ++k) gathered[static_cast<size_t>(k) * s + i] = row[k];
    }
    for (int k = 0; k < n; ++k) {
      std::copy_n(gathered.begin() + static_cast<ptrdiff_t>(k) * s, s, src.begin());
      fn(src, dst, l0 + k / ch);
      std::copy_n(dst.begin(), t, results.begin() + static_cast<ptrdiff_t>(k) * t);
    }
    for (int j = 0; j < t; ++j) {
      auto* row = out.RowPtr(j) + static_cast<size_t>(l0) * ch;
      for (int k = 0; k < n; ++k) row[k] = static_cast<typename Img::Sample>(results[static_cast<size_t>(k) * t + j]);
    }
  }
}

// Gives img the size without touching pixels it already has at that size: an output may name
// the same pixels as its input.
template <class Img>
void EnsureSize(Img& img, int w, int h) {
  if (img.GetWidth() != w || img.GetHeight() != h || !img.GetImagePtr()) img.Create(w, h);
}

// The result of a pass into a fresh image of the new size, then back into the image itself.
template <class Img, class F>
void Replace(Img& image, int w, int h, F&& make) {
  Img out;
  out.SetColorSpace(image.GetColorSpace());
  EnsureSize(out, w, h);
  make(out);
  EnsureSize(image, w, h);
  for (int y = 0; y < h; ++y)
    std::copy(out.RowPtr(y), out.RowPtr(y) + static_cast<size_t>(w) * Img::kChannels, image.RowPtr(y));
}

template <class Img>
void CopyImage(Img& in, Img& out) {
  EnsureSize(out, in.GetWidth(), in.GetHeight());
  for (int y = 0; y < in.GetHeight(); ++y)
    if (in.RowPtr(y) != out.RowPtr(y))
      std::copy(in.RowPtr(y), in.RowPtr(y) + static_cast<size_t>(in.GetWidth()) * Img::kChannels, out.RowPtr(y));
}

// Sixteen-bit pictures of three channels take the passes below row by row: the same sums as
// the line passes give, without gathering each channel's line first.
template <class Img>
constexpr bool kRowWise = sizeof(typename Img::Sample) == 2 && Img::kChannels == 3;

int At(const Line& v, int i) { return v[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(v.size()) - 1))]; }

// Which samples make output j of a reduction from s to t, and with what weights.
struct Tap {
  int index;
  double weight;
};
std::vector<std::vector<Tap>> ReductionTaps(int s, int t) {
  const double k = static_cast<double>(t) / s;
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(t));
  for (int j = 0; j < t; ++j) {
    const double b0 = static_cast<double>(j) * s / t, b1 = static_cast<double>(j + 1) * s / t;
    const int i0 = static_cast<int>(b0), i1 = static_cast<int>(b1);
    const double f0 = b0 - i0, f1 = b1 - i1;
    auto& out = taps[static_cast<size_t>(j)];
    if (std::fabs(1.0 - f0) >= kTiny) out.push_back({i0, (1.0 - f0) * k});
    for (int i = i0 + 1; i < i1; ++i) out.push_back({i, k});
    if (f1 >= kTiny && i1 < s) out.push_back({i1, f1 * k});
  }
  return taps;
}

// Sixteen-bit samples add truncated products; mask bytes add exactly and round.
template <class Img>
int Accumulate(const std::vector<Tap>& taps, const Line& src, const std::vector<int>* substitute = nullptr) {
  if constexpr (sizeof(typename Img::Sample) == 2) {
    int64_t sum = 0;
    for (size_t n = 0; n < taps.size(); ++n)
      sum += static_cast<int64_t>((substitute ? (*substitute)[n] : src[taps[n].index]) * taps[n].weight);
    return Clamp16(sum);
  } else {
    double sum = 0;
    for (const Tap& tap : taps) sum += src[tap.index] * tap.weight;
    return Clamp8(static_cast<int64_t>(sum + 0.5));
  }
}

// Where output j of a linear enlargement from s to t samples: source e and the fraction f
// towards e + 1, or f = -1 where it takes source e alone. The same for every line of an axis.
struct EnlargeTap {
  int e;
  double f;
};
std::vector<EnlargeTap> EnlargeTaps(int s, int t) {
  std::vector<EnlargeTap> taps(static_cast<size_t>(t));
  for (int j = 0; j < t; ++j) {
    const double p = static_cast<double>(j) * s / t - 0.5;
    const int e = static_cast<int>(p);
    const double f = p - e;
    taps[static_cast<size_t>(j)] = {e, std::fabs(f) < kTiny || e + 1 >= s ? -1.0 : f};
  }
  return taps;
}

// Linear enlargement along the taps; a pair of one object and one background sample takes
// the background's value on both sides.
template <class Img, class Hold>
void Enlarge(const std::vector<EnlargeTap>& taps, const Line& src, Line& dst, Hold&& objectAt) {
  const int t = static_cast<int>(dst.size());
  for (int j = 0; j < t; ++j) {
    const auto [e, f] = taps[static_cast<size_t>(j)];
    if (f < 0) {
      dst[j] = src[e];
      continue;
    }
    int a = src[e], b = src[e + 1];
    const bool oa = objectAt(e), ob = objectAt(e + 1);
    if (oa != ob) a = b = oa ? b : a;
    if constexpr (sizeof(typename Img::Sample) == 2)
      dst[j] = Clamp16(a + static_cast<int64_t>((b - a) * f));
    else
      dst[j] = Clamp8(static_cast<int64_t>(a + (b - a) * f + 0.5));
  }
}

// A reduction of a sixteen-bit picture along the taps: each product truncated before it is
// added, as Accumulate adds them.
template <class Img>
void ReduceRows(Img& in, Img& out, bool across, const std::vector<std::vector<Tap>>& taps) {
  const int w = out.GetWidth(), h = out.GetHeight();
  if (across) {
    for (int y = 0; y < h; ++y) {
      const auto* src = in.RowPtr(y);
      auto* dst = out.RowPtr(y);
      for (int j = 0; j < w; ++j) {
        int64_t sum[3] = {0, 0, 0};
        for (const Tap& tap : taps[static_cast<size_t>(j)]) {
          const auto* p = src + static_cast<size_t>(tap.index) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += static_cast<int64_t>(p[c] * tap.weight);
        }
        for (int c = 0; c < 3; ++c) dst[j * 3 + c] = static_cast<typename Img::Sample>(Clamp16(sum[c]));
      }
    }
    return;
  }
  const size_t n = static_cast<size_t>(w) * 3;
  std::vector<int64_t> sum(n);
  for (int j = 0; j < h; ++j) {
    std::fill(sum.begin(), sum.end(), 0);
    for (const Tap& tap : taps[static_cast<size_t>(j)]) {
      const auto* src = in.RowPtr(tap.index);
      for (size_t k = 0; k < n; ++k) sum[k] += static_cast<int64_t>(src[k] * tap.weight);
    }
    auto* dst = out.RowPtr(j);
    for (size_t k = 0; k < n; ++k) dst[k] = static_cast<typename Img::Sample>(Clamp16(sum[k]));
  }
}

// A linear enlargement of a sixteen-bit picture along the taps, as Enlarge makes it without objects.
template <class Img>
void EnlargeRows(Img& in, Img& out, bool across, const std::vector<EnlargeTap>& taps) {
  const int w = out.GetWidth(), h = out.GetHeight();
  const auto between = [](int a, int b, double f) { return Clamp16(a + static_cast<int64_t>((b - a) * f)); };
  if (across) {
    for (int y = 0; y < h; ++y) {
      const auto* src = in.RowPtr(y);
      auto* dst = out.RowPtr(y);
      for (int j = 0; j < w; ++j) {
        const auto [e, f] = taps[static_cast<size_t>(j)];
        const auto* a = src + static_cast<size_t>(e) * 3;
        for (int c = 0; c < 3; ++c)
          dst[j * 3 + c] = static_cast<typename Img::Sample>(f < 0 ? a[c] : between(a[c], a[c + 3], f));
      }
    }
    return;
  }
  const size_t n = static_cast<size_t>(w) * 3;
  for (int j = 0; j < h; ++j) {
    const auto [e, f] = taps[static_cast<size_t>(j)];
    const auto* a = in.RowPtr(e);
    auto* dst = out.RowPtr(j);
    if (f < 0) {
      std::copy_n(a, n, dst);
      continue;
    }
    const auto* b = in.RowPtr(e + 1);
    for (size_t k = 0; k < n; ++k) dst[k] = static_cast<typename Img::Sample>(between(a[k], b[k], f));
  }
}

constexpr auto kNoObject = [](int, int) { return false; };

// One axis of a resize; objectAt(line, i) tells whether source sample i of the line is object.
template <class Img, class Obj>
void ResizeAxis(Img& in, Img& out, bool across, Obj&& objectAt) {
  const int s = across ? in.GetWidth() : in.GetHeight();
  const int t = across ? out.GetWidth() : out.GetHeight();
  if (t == s) {
    CopyImage(in, out);
    return;
  }
  // Without a mask every sample is background and stands for itself.
  constexpr bool kPlain = std::is_same_v<std::decay_t<Obj>, std::decay_t<decltype(kNoObject)>>;
  if constexpr (kPlain && kRowWise<Img>) {
    if (t > s)
      EnlargeRows(in, out, across, EnlargeTaps(s, t));
    else
      ReduceRows(in, out, across, ReductionTaps(s, t));
    return;
  }
  if (t > s) {
    const auto taps = EnlargeTaps(s, t);
    AxisPass(in, out, across, [&](const Line& src, Line& dst, int l) {
      Enlarge<Img>(taps, src, dst, [&](int i) { return objectAt(l, i); });
    });
    return;
  }
  const auto taps = ReductionTaps(s, t);
  std::vector<int> values;
  AxisPass(in, out, across, [&](const Line& src, Line& dst, int l) {
    for (int j = 0; j < t; ++j) {
      const auto& cell = taps[static_cast<size_t>(j)];
      if constexpr (kPlain) {
        dst[j] = Accumulate<Img>(cell, src);
        continue;
      }
      // The heaviest background sample of the cell, if there is one, stands in for its objects.
      int best = -1;
      for (size_t n = 0; n < cell.size(); ++n)
        if (!objectAt(l, cell[n].index) && (best < 0 || cell[n].weight > cell[static_cast<size_t>(best)].weight))
          best = static_cast<int>(n);
      if (best < 0 || sizeof(typename Img::Sample) != 2) {
        dst[j] = Accumulate<Img>(cell, src);
        continue;
      }
      values.clear();
      for (const Tap& tap : cell)
        values.push_back(objectAt(l, tap.index) ? src[cell[static_cast<size_t>(best)].index] : src[tap.index]);
      dst[j] = Accumulate<Img>(cell, src, &values);
    }
  });
}

// Whether the mask marks a position of an image of w x h, and whether the whole cell is object.
struct MaskView {
  QORImageY8* mask;
  int MaskAt(int x, int y, int w, int h) const {
    const int mw = mask->GetWidth(), mh = mask->GetHeight();
    return mask->RowPtr(static_cast<int>(static_cast<int64_t>(y) * mh / h))[static_cast<int64_t>(x) * mw / w];
  }
  // For every pixel of w x h: bit 1 when some byte of its cell is object, bit 2 when all are.
  std::vector<uint8_t> Cells(int w, int h) const {
    const int mw = mask->GetWidth(), mh = mask->GetHeight();
    std::vector<uint8_t> cells(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      const int y0 = static_cast<int>(static_cast<int64_t>(y) * mh / h);
      const int y1 = y == h - 1 ? mh : static_cast<int>(static_cast<int64_t>(y + 1) * mh / h);
      for (int x = 0; x < w; ++x) {
        const int x0 = static_cast<int>(static_cast<int64_t>(x) * mw / w);
        const int x1 = x == w - 1 ? mw : static_cast<int>(static_cast<int64_t>(x + 1) * mw / w);
        bool any = false, all = true;
        for (int my = y0; my < y1; ++my)
          for (int mx = x0; mx < x1; ++mx) {
            if (mask->RowPtr(my)[mx])
              any = true;
            else
              all = false;
          }
        cells[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((any ? 1 : 0) | (all ? 2 : 0));
      }
    }
    return cells;
  }
};

// Width first, then height, through an image of the new width and the old height.
template <class Img, class ObjAcross, class ObjDown>
void ResizeBothAxes(Img& in, Img& out, int w, int h, ObjAcross&& across, ObjDown&& down) {
  Img mid;
  mid.SetColorSpace(in.GetColorSpace());
  mid.Create(w, in.GetHeight());
  ResizeAxis(in, mid, true, across);
  EnsureSize(out, w, h);
  ResizeAxis(mid, out, false, down);
}

void RequireMask(const QORImageY8& mask) {
  if (mask.GetWidth() < 1 || mask.GetHeight() < 1) throw QORException(QORException::QOREX_PARAMETER);
}

// (1 2 1) / 4 down the columns, then along the rows, each result capped at the top: in
// place, each row or pixel taking its neighbours' values from before the pass.
template <class Img>
void Smooth121Rows(Img& image) {
  const int w = image.GetWidth(), h = image.GetHeight();
  const size_t n = static_cast<size_t>(w) * 3;
  const auto smooth = [](int a, int b, int c) { return std::min((a + 2 * b + c) / 4, kTop16); };
  std::vector<typename Img::Sample> before(n), current(n);
  for (int y = 0; y < h; ++y) {
    auto* row = image.RowPtr(y);
    std::copy_n(row, n, current.begin());
    const auto* above = y > 0 ? before.data() : current.data();
    const auto* below = y + 1 < h ? image.RowPtr(y + 1) : current.data();
    for (size_t k = 0; k < n; ++k) row[k] = static_cast<typename Img::Sample>(smooth(above[k], current[k], below[k]));
    std::swap(before, current);
  }
  for (int y = 0; y < h; ++y) {
    auto* row = image.RowPtr(y);
    std::copy_n(row, n, current.begin());
    const auto* p = current.data();
    for (size_t k = 0; k < n; ++k) {
      const size_t left = k >= 3 ? k - 3 : k, right = k + 3 < n ? k + 3 : k;
      row[k] = static_cast<typename Img::Sample>(smooth(p[left], p[k], p[right]));
    }
  }
}

template <class Img>
void Smooth121(Img& in, Img& out, bool clamp) {
  CopyImage(in, out);
  if constexpr (kRowWise<Img>) {
    if (clamp) return Smooth121Rows(out);
  }
  for (bool across : {false, true})
    AxisPass(out, out, across, [&](const Line& src, Line& dst, int) {
      for (int i = 0; i < static_cast<int>(src.size()); ++i) {
        const int v = (At(src, i - 1) + 2 * src[i] + At(src, i + 1)) / 4;
        dst[i] = clamp ? std::min(v, Top<Img>()) : v;
      }
    });
}

}  // namespace

void QORDoubleArray::Allocate(int n) {
  data.reset();
  count = capacity = 0;
  if (n < 0) throw QORException(QORException::QOREX_PARAMETER);
  data.reset(new (std::nothrow) double[static_cast<size_t>(n)]);
  if (!data) throw QORException(QORException::QOREX_MEMORY);
  capacity = n;
}

void QOREffectTool::Blur5(QORImageInstRGB48& image) {
  for (bool across : {true, false})
    AxisPass(image, image, across, [](const Line& src, Line& dst, int) {
      for (int i = 0; i < static_cast<int>(src.size()); ++i)
        dst[i] = (At(src, i - 2) + 4 * At(src, i - 1) + 6 * src[i] + 4 * At(src, i + 1) + At(src, i + 2)) / 16;
    });
}

void QOREffectTool::Blur3(QORImageInstRGB48& image) { Smooth121(image, image, true); }
void QOREffectTool::Blur3To(QORImageInstRGB48& in, QORImageInstRGB48& out) { Smooth121(in, out, true); }
void QOREffectTool::SmoothMask(QORImageY8& mask) { Smooth121(mask, mask, false); }
void QOREffectTool::SmoothMaskTo(QORImageY8& in, QORImageY8& out) { Smooth121(in, out, false); }

void QOREffectTool::MaskedBlur(QORImageInstRGB48& image, QORImageY8& mask) { CopyMaskedBlur(image, image, mask); }

void QOREffectTool::CopyMaskedBlur(QORImageInstRGB48& in, QORImageInstRGB48& out, QORImageY8& mask) {
  RequireMask(mask);
  CopyImage(in, out);
  const int w = out.GetWidth(), h = out.GetHeight();
  const std::vector<uint8_t> cells = MaskView{&mask}.Cells(w, h);
  for (bool across : {true, false})
    AxisPass(out, out, across, [&](const Line& src, Line& dst, int l) {
      const int n = static_cast<int>(src.size());
      auto cell = [&](int i) { return cells[across ? static_cast<size_t>(l) * w + i : static_cast<size_t>(i) * w + l]; };
      for (int i = 0; i < n; ++i) {
        const bool whole = cell(i) & 2;
        int sum = 2 * src[i];
        for (int tap : {std::max(i - 1, 0), std::min(i + 1, n - 1)})
          sum += whole || !(cell(tap) & 1) ? src[tap] : src[i];
        dst[i] = sum / 4;
      }
    });
}

void QOREffectTool::ResizeTo(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h) {
  ResizeBothAxes(in, out, w, h, kNoObject, kNoObject);
}

void QOREffectTool::Resize(QORImageInstRGB48& image, int w, int h) {
  Replace(image, w, h, [&](QORImageInstRGB48& out) { ResizeTo(image, out, w, h); });
}

void QOREffectTool::ResizeMaskTo(QORImageY8& in, QORImageY8& out, int w, int h) {
  ResizeBothAxes(in, out, w, h, kNoObject, kNoObject);
}

void QOREffectTool::ResizeMask(QORImageY8& mask, int w, int h) {
  Replace(mask, w, h, [&](QORImageY8& out) { ResizeMaskTo(mask, out, w, h); });
}

void QOREffectTool::MaskedResizeTo(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h, QORImageY8& mask) {
  RequireMask(mask);
  const MaskView m{&mask};
  const int sw = in.GetWidth(), sh = in.GetHeight();
  ResizeBothAxes(
      in, out, w, h, [&](int row, int i) { return m.MaskAt(i, row, sw, sh) != 0; },
      [&](int col, int i) { return m.MaskAt(col, i, w, sh) != 0; });
}

void QOREffectTool::MaskedResize(QORImageInstRGB48& image, int w, int h, QORImageY8& mask) {
  Replace(image, w, h, [&](QORImageInstRGB48& out) { MaskedResizeTo(image, out, w, h, mask); });
}

void QOREffectTool::MaskedResizeNearest(QORImageInstRGB48& image, int w, int h, QORImageY8& mask) {
  RequireMask(mask);
  const MaskView m{&mask};
  // One axis: the nearest source sample, or the next one when it would put an object sample
  // where the output is background.
  auto step = [&](QORImageInstRGB48& in, QORImageInstRGB48& out, bool across) {
    const int sw = in.GetWidth(), sh = in.GetHeight(), tw = out.GetWidth(), th = out.GetHeight();
    AxisPass(in, out, across, [&](const Line& src, Line& dst, int l) {
      const int s = static_cast<int>(src.size()), t = static_cast<int>(dst.size());
      for (int j = 0; j < t; ++j) {
        int i = static_cast<int>(static_cast<int64_t>(j) * s / t);
        const bool outBackground = across ? !m.MaskAt(j, l, tw, th) : !m.MaskAt(l, j, tw, th);
        const bool srcObject = across ? m.MaskAt(i, l, sw, sh) : m.MaskAt(l, i, sw, sh);
        if (outBackground && srcObject && i + 1 < s) ++i;
        dst[j] = src[i];
      }
    });
  };
  QORImageInstRGB48 mid(image.GetColorSpace());
  mid.Create(w, image.GetHeight());
  step(image, mid, true);
  Replace(image, w, h, [&](QORImageInstRGB48& out) { step(mid, out, false); });
}

void QOREffectTool::Enlarge2xTo(QORImageInstRGB48& in, QORImageInstRGB48& out) {
  const int w = in.GetWidth(), h = in.GetHeight();
  QORImageInstRGB48 mid(in.GetColorSpace());
  mid.Create(2 * w, h);
  // The difference is halved by an arithmetic shift: downwards, also when it is negative.
  const auto half = [](int a, int b) { return static_cast<uint16_t>(a + ((b - a) >> 1)); };
  for (int y = 0; y < h; ++y) {
    const uint16_t* src = in.RowPtr(y);
    uint16_t* dst = mid.RowPtr(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const int a = src[x * 3 + c];
        dst[x * 6 + c] = static_cast<uint16_t>(a);
        dst[x * 6 + 3 + c] = x + 1 < w ? half(a, src[x * 3 + 3 + c]) : static_cast<uint16_t>(a);
      }
  }
  EnsureSize(out, 2 * w, 2 * h);
  const size_t n = static_cast<size_t>(w) * 6;
  for (int y = 0; y < h; ++y) {
    const uint16_t* a = mid.RowPtr(y);
    std::copy_n(a, n, out.RowPtr(2 * y));
    uint16_t* dst = out.RowPtr(2 * y + 1);
    if (y + 1 >= h) {
      std::copy_n(a, n, dst);
      continue;
    }
    const uint16_t* b = mid.RowPtr(y + 1);
    for (size_t k = 0; k < n; ++k) dst[k] = half(a[k], b[k]);
  }
}

void QOREffectTool::Enlarge2x(QORImageInstRGB48& image) {
  Replace(image, 2 * image.GetWidth(), 2 * image.GetHeight(), [&](QORImageInstRGB48& out) { Enlarge2xTo(image, out); });
}

void QOREffectTool::ResizeBilinearTo(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h) {
  if (w < 1 || h < 1) throw QORException(QORException::QOREX_NO_RESULT);
  const int sw = in.GetWidth(), sh = in.GetHeight();
  if (w == sw && h == sh) {
    CopyImage(in, out);
    return;
  }
  EnsureSize(out, w, h);
  for (int y = 0; y < h; ++y) {
    const double sy = static_cast<double>(y) * sh / h;
    const int r = static_cast<int>(sy);
    const double fy = sy - r;
    uint16_t* d = out.RowPtr(y);
    for (int x = 0; x < w; ++x) {
      const double sx = static_cast<double>(x) * sw / w;
      const int c = static_cast<int>(sx);
      const double fx = sx - c;
      const uint16_t* p = in.RowPtr(r) + c * 3;
      for (int k = 0; k < 3; ++k) {
        if (c + 1 >= sw || r + 1 >= sh) {
          d[x * 3 + k] = p[k];
          continue;
        }
        const uint16_t* q = in.RowPtr(r + 1) + c * 3;
        const double v = p[k] * (1 - fx) * (1 - fy) + p[3 + k] * fx * (1 - fy) + q[k] * (1 - fx) * fy + q[3 + k] * fx * fy;
        d[x * 3 + k] = static_cast<uint16_t>(v);
      }
    }
  }
}

void QOREffectTool::MaskedBlurPyramid(QORImageInstRGB48& in, QORImageInstRGB48& out, int w, int h,
                                      QORImageY8& mask) {
  const int iw = in.GetWidth(), ih = in.GetHeight();
  if (w < 1 || h < 1 || w > iw || h > ih) throw QORException(QORException::QOREX_NO_RESULT);
  CopyImage(in, out);
  if (w == iw && h == ih) {
    MaskedBlur(out, mask);
    return;
  }
  MaskedResize(out, w, h, mask);
  QORImageY8 small;
  ResizeMaskTo(mask, small, w, h);
  MaskedBlur(out, small);
  // Grow back by doublings, blurring at each size, then to the exact input size.
  while (iw >= 2 * out.GetWidth() && ih >= 2 * out.GetHeight()) {
    MaskedResizeNearest(out, 2 * out.GetWidth(), 2 * out.GetHeight(), mask);
    MaskedBlur(out, mask);
  }
  MaskedResize(out, iw, ih, mask);
}

void QOREffectTool::MaskedBlurAtSize(QORImageInstRGB48& image, int w, int h, QORImageY8& mask) {
  QORImageInstRGB48 in(image.GetColorSpace());
  CopyImage(image, in);
  MaskedBlurPyramid(in, image, w, h, mask);
}
