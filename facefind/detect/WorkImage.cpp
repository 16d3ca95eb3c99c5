#include "facefind/detect/WorkImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace facefind {

namespace {

// The source columns that make one output column, consecutive, and their Q12 weights.
struct Contribution {
  int32_t column, count, weights;  // first column, how many, index of the first weight
};

// Adds each output column's share of one source row; Taps is the padded count, or 0 for
// the count taken at run time. A share is at most 255 x 4096, so it is summed in 32 bits.
template <int Taps>
void AddShares(const uint8_t* row, const int32_t* start, const int32_t* weights, int outW, int taps, int64_t* acc) {
  const int n = Taps ? Taps : taps;
  for (int x = 0; x < outW; ++x) {
    const uint8_t* in = row + start[x];
    const int32_t* w = weights + static_cast<size_t>(x) * n;
    int32_t share = 0;
    for (int j = 0; j < n; ++j) share += in[j] * w[j];
    acc[x] += share;
  }
}

// Grey of one row from its channels, Bytes apart (or n for 0): Q14 weights of red, green
// and blue, and the rounding of the sum. A fixed step lets the loop vectorise.
template <int Bytes>
inline void Grey(const uint8_t* r, const uint8_t* g, const uint8_t* b, int n, int width, uint8_t* grey) {
  const int step = Bytes ? Bytes : n;
  for (int x = 0, o = 0; x < width; ++x, o += step)
    grey[x] = static_cast<uint8_t>((4899 * r[o] + 9617 * g[o] + 1868 * b[o] + 8192) >> 14);
}

// The three-byte case is most of the time on a large photo: where the processor has them,
// byte shuffles of a wider instruction set gather the channels (same integer results).
// Not under ThreadSanitizer: the clones' resolver runs while the program is relocated,
// before that sanitizer's runtime is set up, and its instrumented entry stops every
// program that links the detector at start.
#if defined(__SANITIZE_THREAD__)
#define FD_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FD_THREAD_SANITIZER 1
#endif
#endif
#if defined(__x86_64__) && !defined(FD_THREAD_SANITIZER)
#define FD_WIDER_WHERE_AVAILABLE [[gnu::target_clones("avx2", "default")]]
#else
#define FD_WIDER_WHERE_AVAILABLE
#endif
FD_WIDER_WHERE_AVAILABLE void GreyOf3(const uint8_t* r, const uint8_t* g, const uint8_t* b, int width, uint8_t* grey) {
  Grey<3>(r, g, b, 3, width, grey);
}
FD_WIDER_WHERE_AVAILABLE void GreyOf4(const uint8_t* r, const uint8_t* g, const uint8_t* b, int width, uint8_t* grey) {
  Grey<4>(r, g, b, 4, width, grey);
}

class LevelRows : public FdRowSource {
public:
  explicit LevelRows(const FdGreyImage& image) : image_(image) {}
  void Fetch(int y, uint8_t* grey) const override { std::memcpy(grey, image_.Row(y), image_.width); }

private:
  const FdGreyImage& image_;
};

}  // namespace

int32_t FdResample(const FdRowSource& in, int inW, int inH, FdGreyImage& out, int outW, int outH) {
  if (outW < 1 || outH < 1 || outW > inW || outH > inH) return kFdInconsistent;
  out = FdGreyImage(outW, outH);
  const int64_t a = static_cast<int64_t>(inW) * 4096 / outW;
  const int64_t whole = static_cast<int64_t>(outW) * 4096 * outH;
  const int64_t c = whole < (int64_t{1} << 31) ? whole / inW / inH
                                                 : outH * (static_cast<int64_t>(outW) * 4096 / inW) / inH;
  std::vector<Contribution> list(outW);
  std::vector<int32_t> weights;
  weights.reserve(static_cast<size_t>(inW) + 2 * static_cast<size_t>(outW));
  for (int i = 0; i < outW; ++i) {
    const int64_t s = i * a, e = (i + 1) * a;
    const int64_t k = (s + 4095) / 4096;
    Contribution& t = list[i];
    t.column = 0, t.count = 0, t.weights = static_cast<int32_t>(weights.size());
    auto add = [&](int64_t column, int64_t weight) {
      if (column < 0 || column >= inW) return;
      if (t.count == 0) t.column = static_cast<int32_t>(column);
      ++t.count;
      weights.push_back(static_cast<int32_t>(weight));
    };
    if (k * 4096 - s > 0) add(k - 1, c * (k * 4096 - s) >> 12);
    for (int64_t col = k; col < e / 4096; ++col) add(col, c);
    if (e % 4096 > 4) add(e / 4096, c * (e % 4096) >> 12);
  }
  // Every output column reads the same number of source columns, zero weights padding the
  // shorter ones, so the inner loop has a fixed length.
  int taps = 1;
  for (const Contribution& t : list) taps = std::max(taps, t.count);
  std::vector<int32_t> start(outW), padded(static_cast<size_t>(outW) * taps, 0);
  for (int x = 0; x < outW; ++x) {
    const Contribution& t = list[x];
    start[x] = std::min(t.column, inW - taps);
    int32_t* w = padded.data() + static_cast<size_t>(x) * taps + (t.column - start[x]);
    for (int j = 0; j < t.count; ++j) w[j] = weights[t.weights + j];
  }
  std::vector<int64_t> acc(outW, 0), carry(outW, 0);
  std::vector<uint8_t> row(inW);
  const int64_t v = static_cast<int64_t>(inH) * 4096 / outH;
  int64_t end = v;
  int written = 0;
  for (int i = 0; i < inH && written < outH; ++i) {
    in.Fetch(i, row.data());
    switch (taps) {
      case 1: AddShares<1>(row.data(), start.data(), padded.data(), outW, taps, acc.data()); break;
      case 2: AddShares<2>(row.data(), start.data(), padded.data(), outW, taps, acc.data()); break;
      case 3: AddShares<3>(row.data(), start.data(), padded.data(), outW, taps, acc.data()); break;
      case 4: AddShares<4>(row.data(), start.data(), padded.data(), outW, taps, acc.data()); break;
      default: AddShares<0>(row.data(), start.data(), padded.data(), outW, taps, acc.data()); break;
    }
    const int64_t g = static_cast<int64_t>(i) * 4096 + 4096 - end;
    if (i == inH - 1 || g >= 0) {
      uint8_t* o = out.Row(written);
      for (int x = 0; x < outW; ++x) {
        if (g > 3) {
          o[x] = static_cast<uint8_t>(std::min<int64_t>(255, (((acc[x] * (4096 - g)) >> 12) + carry[x]) >> 12));
          carry[x] = (acc[x] * g) >> 12;
        } else {
          const int64_t sum = acc[x] + carry[x];
          o[x] = sum >= (int64_t{1} << 20) ? 255 : static_cast<uint8_t>(sum >> 12);
          carry[x] = 0;
        }
        acc[x] = 0;
      }
      ++written;
      end += v;
    } else {
      for (int x = 0; x < outW; ++x) {
        carry[x] += acc[x];
        acc[x] = 0;
      }
    }
  }
  return kFdOk;
}

int32_t FdResampleLevel(const FdGreyImage& in, FdGreyImage& out, int outW, int outH) {
  return FdResample(LevelRows(in), in.width, in.height, out, outW, outH);
}

void FdImageRows::Fetch(int y, uint8_t* grey) const {
  const int memoryRow = image_.bottomUp ? image_.height - 1 - y : y;
  const uint8_t* p = image_.pixels + static_cast<int64_t>(memoryRow) * static_cast<uint32_t>(image_.stride);
  const int n = image_.bytesPerPixel;
  if (n == 1) {
    std::memcpy(grey, p, image_.width);
    return;
  }
  const uint8_t* r = p + image_.redOffset;
  const uint8_t* g = p + image_.greenOffset;
  const uint8_t* b = p + image_.blueOffset;
  switch (n) {
    case 3: GreyOf3(r, g, b, image_.width, grey); break;
    case 4: GreyOf4(r, g, b, image_.width, grey); break;
    default: Grey<0>(r, g, b, n, image_.width, grey); break;
  }
}

int32_t FdMakeWorkImage(const FdImageInfo& image, const FdDetectOption& option, FdGreyImage& work) {
  const int w = image.width, h = image.height;
  const int longSide = std::max(w, h), shortSide = std::min(w, h);
  const int64_t wantLong = static_cast<uint32_t>(option.word[kFdWorkLong]);
  const int64_t wantShort = static_cast<uint32_t>(option.word[kFdWorkShort]);
  const FdImageRows rows(image);
  if (longSide > wantLong && shortSide > wantShort) {
    const int64_t f = std::min(longSide * 4096 / wantLong, shortSide * 4096 / wantShort);
    if (f != 4096) {
      const int64_t ow = w * int64_t{4096} / f, oh = h * int64_t{4096} / f;
      if (ow < 1 || oh < 1) return kFdInconsistent;
      return FdResample(rows, w, h, work, static_cast<int>(ow), static_cast<int>(oh));
    }
  }
  work = FdGreyImage(w, h);
  for (int y = 0; y < h; ++y) rows.Fetch(y, work.Row(y));
  return kFdOk;
}

int FdCountLevels(int w, int h, int step, int smallest) {
  const int m = std::max(smallest, 20);
  int count = 0;
  while (w >= m && h >= m) {
    ++count;
    w = static_cast<int>(static_cast<int64_t>(w) * 4096 / step);
    h = static_cast<int>(static_cast<int64_t>(h) * 4096 / step);
  }
  return std::max(count, 1);
}

int32_t FdBuildPyramid(FdGreyImage&& work, int step, int smallest, std::vector<FdGreyImage>& levels) {
  const int count = FdCountLevels(work.width, work.height, step, smallest);
  levels.clear();
  levels.reserve(count);
  levels.push_back(std::move(work));
  size_t source = 0;
  for (int k = 1; k < count; ++k) {
    const FdGreyImage& prev = levels[k - 1];
    const int g = static_cast<int>(static_cast<int64_t>(prev.width) * 4096 / step);
    const int h = static_cast<int>(static_cast<int64_t>(prev.height) * 4096 / step);
    const FdGreyImage& src = levels[source];
    const int hw = src.width / 2, hh = src.height / 2;
    FdGreyImage level;
    if (std::abs(g - hw) <= 2 && std::abs(h - hh) <= 2) {
      if (hw < 1 || hh < 1) return kFdInconsistent;
      level = FdGreyImage(hw, hh);
      for (int y = 0; y < hh; ++y) {
        const uint8_t* a = src.Row(2 * y);
        const uint8_t* b = src.Row(2 * y + 1);
        uint8_t* o = level.Row(y);
        for (int x = 0; x < hw; ++x) o[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
      }
      levels.push_back(std::move(level));
      source = levels.size() - 1;
    } else {
      if (const int32_t rc = FdResampleLevel(src, level, g, h); rc != kFdOk) return rc;
      levels.push_back(std::move(level));
    }
  }
  return kFdOk;
}

}  // namespace facefind
