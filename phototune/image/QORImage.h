/*
 * Holds a picture whose pixel layout is fixed at compile time, so the channel positions are
 * constants. Its memory is either owned, as made by Create or SetBitmap, or borrowed through
 * SetBufferWithoutCopy; m_owned tells which, and Delete frees only the owned kind. RowPtr turns
 * picture rows into addresses and hides bottom-up storage. Pixel accessors work through one
 * cursor, m_cur, so give the image its memory first and place the cursor before using the calls
 * that rely on it.
 */
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "phototune/image/QORImageBase.h"
#include "phototune/image/TQMemory.h"

// One pixel layout: sample type, channels, fixed-point scale, channel order,
// row direction, row alignment and where the fourth byte sits.
template <typename T, int CH, int BITS, int FRAC, int ORDER, int DIR, int ALIGN, int LEAD>
class QORImage : public QORImageBase {
public:
  using Sample = T;
  static constexpr int kChannels = CH;
  static constexpr int kBits = BITS;
  static constexpr int kFrac = FRAC;
  static constexpr int kOrder = ORDER;
  static constexpr int kDir = DIR;
  static constexpr int kAlign = ALIGN;
  static constexpr int kLead = LEAD;
  // Bytes per pixel, not bits: 6 for three 16-bit samples.
  static constexpr int kBpp = CH * static_cast<int>(sizeof(T));
  // Sample index of each colour inside a pixel; 16-bit pixels are always R, G, B.
  static constexpr bool kRgbOrder = ORDER == 0 || sizeof(T) == 2;
  // With ORDER 1 and LEAD 0, red is sample 2 and blue sample 0; with ORDER 0 and LEAD 1 the
  // colours are samples 1, 2 and 3. Single-channel layouts must use the one-value accessors,
  // because kG lies past their only sample.
  static constexpr int kR = LEAD + (kRgbOrder ? 0 : 2);
  static constexpr int kG = LEAD + 1;
  static constexpr int kB = LEAD + (kRgbOrder ? 2 : 0);

  QORImage() = default;
  explicit QORImage(colorSpace_t space) : QORImageBase(space) {}
  // An owning image is copied with a buffer of its own; a wrapping one wraps the same caller memory.
  QORImage(const QORImage& o) : QORImageBase(o) { CopyBufferFrom(o); }
  QORImage& operator=(const QORImage& o) {
    if (this == &o) return *this;
    // The old buffer must go first: CopyBufferFrom overwrites m_pixels without freeing it.
    Delete();
    QORImageBase::operator=(o);
    CopyBufferFrom(o);
    return *this;
  }
  ~QORImage() override { Delete(); }

  using QORImageBase::GetImagePtr;
  virtual T* GetImagePtr() { return static_cast<T*>(m_pixels); }

  bool IsOwner() const { return m_owned != 0; }

  // Stride and size that Create would choose; false when they do not fit a 32-bit image.
  static bool ComputeLayout(int64_t w, int64_t h, int64_t& stride, int64_t& bytes) {
    // Rows are rounded up to a multiple of ALIGN: five 3-byte pixels with ALIGN 4 take 15 bytes,
    // so the stride is 16 and ten rows need 160. A zero width or height is accepted and needs 0
    // bytes.
    if (w < 0 || h < 0) return false;
    const int64_t row = w * kBpp;
    stride = (row + ALIGN - 1) / ALIGN * ALIGN;
    if (stride > INT_MAX) return false;
    bytes = stride * h;
    return bytes <= INT_MAX;
  }

  void Create(int w, int h) { Allocate(w, h, true); }

  // Create for a kernel that writes every sample of every pixel before the picture is
  // read: the zero fill would be one more pass over memory that is written anyway. Row
  // padding is still zeroed, since no kernel writes it.
  void CreateForOverwrite(int w, int h) { Allocate(w, h, false); }

  // Create that answers false and keeps the code in the image instead of throwing.
  bool TryCreate(int w, int h) {
    // A refused size is thrown before the old buffer is released, so the previous picture survives
    // it.
    try {
      Create(w, h);
      return true;
    } catch (const QORException& e) {
      SetErrorCode(e.getTQResult());
      return false;
    }
  }

  void Delete() {
    if (m_owned && m_pixels) TQFree(m_pixels);
    m_pixels = nullptr;
    m_cur = nullptr;
    m_width = m_height = m_stride = 0;
    m_owned = 0;
    m_status = m_error = TQR_SUCCESS;
  }

  void Clear() {
    // Clears stride times height, padding included, so wrapped memory must span the full stride on
    // its last row too.
    if (m_pixels) std::memset(m_pixels, 0, static_cast<size_t>(m_stride) * static_cast<size_t>(m_height));
  }

  // Copies rows that are already in this pixel layout. A negative srcStride means src points at
  // the lowest address and holds the bottom row first: with three rows and -16, picture row 0 is
  // read from byte 32. src must not lie in this image's own buffer, which Create frees before the
  // copy.
  void SetBitmap(unsigned w, unsigned h, int srcStride, const void* src) {
    if (w > INT_MAX || h > INT_MAX) throw QORException(QORException::QOREX_TOO_LARGE);
    Create(static_cast<int>(w), static_cast<int>(h));
    const size_t rowBytes = static_cast<size_t>(w) * kBpp;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    const int64_t as = srcStride < 0 ? -static_cast<int64_t>(srcStride) : srcStride;
    for (int64_t i = 0; i < static_cast<int64_t>(h); ++i) {
      const int64_t srow = srcStride >= 0 ? i : static_cast<int64_t>(h) - 1 - i;
      TQmemcpy(RowPtr(static_cast<int>(i)), rowBytes, s + srow * as, rowBytes);
    }
  }

  // Wraps caller memory. A stride shorter than a row would make every kernel run off the buffer,
  // so it is refused.
  void SetBufferWithoutCopy(T* pixels, int w, int h, int stride) {
    if (w < 0 || h < 0) throw QORException(QORException::QOREX_PARAMETER);
    const int64_t row = static_cast<int64_t>(w) * kBpp;
    if (row * h > INT_MAX) throw QORException(QORException::QOREX_TOO_LARGE);
    if (w > 0 && h > 0 && stride < row) throw QORException(QORException::QOREX_PARAMETER);
    if (static_cast<int64_t>(stride) * h > INT_MAX) throw QORException(QORException::QOREX_TOO_LARGE);
    // Freed only after the checks, so a refused call leaves the image unchanged. From here on the
    // caller owns the memory and must keep it alive while this image uses it.
    if (m_owned && m_pixels) TQFree(m_pixels);
    m_pixels = pixels;
    m_cur = reinterpret_cast<uint8_t*>(pixels);
    m_width = w;
    m_height = h;
    m_stride = stride;
    m_owned = 0;
    m_status = m_error = TQR_SUCCESS;
  }

  // Reports what Create would need without allocating. A size of 0 means empty or too large; the
  // stride may still be set when only the total is too large.
  void calcMemorySize(int w, int h, unsigned& size, int& stride) const {
    int64_t s = 0, bytes = 0;
    const bool fits = ComputeLayout(w, h, s, bytes);
    stride = s <= INT_MAX ? static_cast<int>(s) : 0;
    size = fits && bytes >= 1 ? static_cast<unsigned>(bytes) : 0u;
  }

  T* GetScan0() const { return RowPtr(0); }

  // Start of picture row y (row 0 is the top of the picture, also for bottom-up buffers).
  T* RowPtr(int y) const {
    // For a bottom-up image of three rows with stride 16, picture row 0 starts at byte 32. y is
    // not checked and must lie in 0 to height - 1.
    const int64_t stored = DIR == 1 ? y : static_cast<int64_t>(m_height) - 1 - y;
    return reinterpret_cast<T*>(static_cast<uint8_t*>(m_pixels) + stored * m_stride);
  }

  // Cursor.
  void SetCurrentPointer(int x, int y) {
    m_cur = reinterpret_cast<uint8_t*>(RowPtr(y)) + static_cast<ptrdiff_t>(x) * kBpp;
  }
  uint8_t* GetCurrentPointer() const { return m_cur; }
  void SetNextCurrentPointer() { m_cur += kBpp; }
  void SetBeforeCurrentPointer() { m_cur -= kBpp; }
  // Up means up in the picture: with DIR -1 the row above lies at the higher address, so the step
  // changes sign.
  void SetUpperCurrentPointer() { m_cur -= static_cast<ptrdiff_t>(DIR) * m_stride; }
  void SetLowerCurrentPointer() { m_cur += static_cast<ptrdiff_t>(DIR) * m_stride; }

  // Positioned accessors.
  void GetPixelRaw(int x, int y, T& v) { SetCurrentPointer(x, y); GetPixelRawCurrent(v); }
  // Positioned calls, reads included, leave the cursor at (x, y). Used within a cursor walk they
  // lose its place, and threads must not share one image object through them.
  void GetPixelRaw(int x, int y, int& v) { SetCurrentPointer(x, y); GetPixelRawCurrent(v); }
  void GetPixelRaw(int x, int y, T& r, T& g, T& b) { SetCurrentPointer(x, y); GetPixelRawCurrent(r, g, b); }
  void GetPixelRaw(int x, int y, int& r, int& g, int& b) { SetCurrentPointer(x, y); GetPixelRawCurrent(r, g, b); }
  void SetPixelRaw(int x, int y, int v) { SetCurrentPointer(x, y); SetPixelRawCurrent(v); }
  void SetPixelRaw(int x, int y, int r, int g, int b) { SetCurrentPointer(x, y); SetPixelRawCurrent(r, g, b); }
  void GetPixelInt(int x, int y, int& v) { SetCurrentPointer(x, y); GetPixelIntCurrent(v); }
  void GetPixelInt(int x, int y, int& r, int& g, int& b) { SetCurrentPointer(x, y); GetPixelIntCurrent(r, g, b); }
  void SetPixelInt(int x, int y, int v) { SetCurrentPointer(x, y); SetPixelIntCurrent(v); }
  void SetPixelInt(int x, int y, int r, int g, int b) { SetCurrentPointer(x, y); SetPixelIntCurrent(r, g, b); }
  T GetPixelRawR(int x, int y) { SetCurrentPointer(x, y); return Cur()[kR]; }
  T GetPixelRawG(int x, int y) { SetCurrentPointer(x, y); return Cur()[kG]; }
  T GetPixelRawB(int x, int y) { SetCurrentPointer(x, y); return Cur()[kB]; }
  T GetPixelRawY(int x, int y) { SetCurrentPointer(x, y); return Cur()[0]; }
  int GetPixelIntR(int x, int y) { return static_cast<int>(GetPixelRawR(x, y) >> FRAC); }
  int GetPixelIntG(int x, int y) { return static_cast<int>(GetPixelRawG(x, y) >> FRAC); }
  int GetPixelIntB(int x, int y) { return static_cast<int>(GetPixelRawB(x, y) >> FRAC); }
  int GetPixelIntY(int x, int y) { return static_cast<int>(GetPixelRawY(x, y) >> FRAC); }
  // The value is not clamped: in 8-bit and 8.8 layouts 256 is stored as 0, so limit v to 0 to 255
  // first. With FRAC 8, 200 is stored as 51200.
  void SetPixelR(int x, int y, int v) { SetCurrentPointer(x, y); Cur()[kR] = static_cast<T>(v << FRAC); }
  void SetPixelG(int x, int y, int v) { SetCurrentPointer(x, y); Cur()[kG] = static_cast<T>(v << FRAC); }
  void SetPixelB(int x, int y, int v) { SetCurrentPointer(x, y); Cur()[kB] = static_cast<T>(v << FRAC); }

  // Cursor accessors.
  void GetPixelRawCurrent(T& v) const { v = Cur()[0]; }
  void GetPixelRawCurrent(int& v) const { v = static_cast<int>(Cur()[0]); }
  void GetPixelRawCurrent(T& r, T& g, T& b) const { const T* p = Cur(); r = p[kR]; g = p[kG]; b = p[kB]; }
  void GetPixelRawCurrent(int& r, int& g, int& b) const {
    const T* p = Cur();
    r = static_cast<int>(p[kR]);
    g = static_cast<int>(p[kG]);
    b = static_cast<int>(p[kB]);
  }
  void SetPixelRawCurrent(int v) { Cur()[0] = static_cast<T>(v); }
  // Writes the three colours only. In a four-channel layout the remaining sample keeps its old
  // value, which is 0 after a fresh Create.
  void SetPixelRawCurrent(int r, int g, int b) {
    T* p = Cur();
    p[kR] = static_cast<T>(r);
    p[kG] = static_cast<T>(g);
    p[kB] = static_cast<T>(b);
  }
  void GetPixelIntCurrent(int& v) const { v = static_cast<int>(Cur()[0] >> FRAC); }
  void GetPixelIntCurrent(int& r, int& g, int& b) const {
    GetPixelRawCurrent(r, g, b);
    r >>= FRAC; g >>= FRAC; b >>= FRAC;
  }
  void SetPixelIntCurrent(int v) { SetPixelRawCurrent(v << FRAC); }
  void SetPixelIntCurrent(int r, int g, int b) { SetPixelRawCurrent(r << FRAC, g << FRAC, b << FRAC); }
  // offset counts bytes from the cursor, which stays put: kBpp reaches the right neighbour, and
  // DIR * m_stride the row below. It must land on the start of a pixel.
  void GetPixelRawCurrentOffset(int offset, int& r, int& g, int& b) const {
    const T* p = reinterpret_cast<const T*>(m_cur + offset);
    r = static_cast<int>(p[kR]);
    g = static_cast<int>(p[kG]);
    b = static_cast<int>(p[kB]);
  }
  void SetPixelRawCurrentOffset(int offset, int r, int g, int b) {
    T* p = reinterpret_cast<T*>(m_cur + offset);
    p[kR] = static_cast<T>(r);
    p[kG] = static_cast<T>(g);
    p[kB] = static_cast<T>(b);
  }
  void GetPixelIntCurrentOffset(int offset, int& v) const {
    v = static_cast<int>(*reinterpret_cast<const T*>(m_cur + offset) >> FRAC);
  }
  void SetPixelIntCurrentOffset(int offset, int v) {
    *reinterpret_cast<T*>(m_cur + offset) = static_cast<T>(v << FRAC);
  }

  void DebugFileoutBYTE(const char*) {}
  void DebugFileoutRaw(const char*) {}

protected:
  T* Cur() const { return reinterpret_cast<T*>(m_cur); }

  void Allocate(int w, int h, bool zero) {
    if (w < 0 || h < 0) throw QORException(QORException::QOREX_PARAMETER);
    int64_t stride = 0, bytes = 0;
    if (!ComputeLayout(w, h, stride, bytes)) throw QORException(QORException::QOREX_TOO_LARGE);
    // Borrowed memory cannot be resized. The same size keeps the caller's buffer, stride and pixel
    // values, with no zero fill; a different size is refused.
    if (m_pixels && !m_owned) {
      if (w == m_width && h == m_height) return;
      throw QORException(QORException::QOREX_PARAMETER);
    }
    if (m_owned) {
      TQFree(m_pixels);
      m_pixels = nullptr;
    }
    m_width = w;
    m_height = h;
    m_stride = static_cast<int>(stride);
    // Stays 0 until the new buffer is in place, so an exception from the allocation leaves nothing
    // for Delete to free.
    m_owned = 0;
    m_status = m_error = TQR_SUCCESS;
    if (bytes == 0) {
      m_pixels = nullptr;
      m_owned = 1;
      return;
    }
    // With ALIGN 4 and 3-byte pixels, width 5 has one spare byte per row and gets the zeroing
    // allocation even for CreateForOverwrite; width 4 fills its 12 bytes and can skip it.
    const bool padded = stride != static_cast<int64_t>(w) * kBpp;
    m_pixels = zero || padded ? TQAllocZero(static_cast<size_t>(bytes)) : TQAllocForOverwrite(static_cast<size_t>(bytes));
    m_owned = 1;
    m_cur = static_cast<uint8_t*>(m_pixels);
  }

  // Expects any old buffer to be gone already. Clearing m_owned first keeps this image from
  // freeing the source's memory if the allocation throws. The cursor restarts at the buffer's
  // first byte instead of following the source's cursor.
  void CopyBufferFrom(const QORImage& o) {
    m_owned = 0;
    m_cur = nullptr;
    if (o.m_owned && o.m_pixels) {
      const size_t bytes = static_cast<size_t>(o.m_stride) * static_cast<size_t>(o.m_height);
      m_pixels = TQAllocZero(bytes);
      std::memcpy(m_pixels, o.m_pixels, bytes);
      m_owned = 1;
    } else {
      m_pixels = o.m_pixels;
      m_owned = o.m_owned;
    }
    m_cur = static_cast<uint8_t*>(m_pixels);
  }

  uint8_t* m_cur = nullptr;
  // Nonzero means Delete passes m_pixels to TQFree, so set it only for memory from the TQAlloc
  // functions.
  int32_t m_owned = 0;
};

// The nine instances.
using QORImageInstY8 = QORImage<unsigned char, 1, 8, 0, 2, 1, 1, 0>;
using QORImageInstRGB24 = QORImage<unsigned char, 3, 8, 0, 0, 1, 1, 0>;
using QORImageInstDIB24 = QORImage<unsigned char, 3, 8, 0, 1, -1, 4, 0>;
using QORImageInstBGR24 = QORImage<unsigned char, 3, 8, 0, 1, 1, 1, 0>;
using QORImageInstRGBA32 = QORImage<unsigned char, 4, 8, 0, 0, 1, 1, 0>;
using QORImageInstBGRA32 = QORImage<unsigned char, 4, 8, 0, 1, 1, 1, 0>;
using QORImageInstXRGB32 = QORImage<unsigned char, 4, 8, 0, 0, 1, 1, 1>;
using QORImageInstRGB48 = QORImage<unsigned short, 3, 8, 8, 0, 1, 1, 0>;
using QORImageInstY32 = QORImage<unsigned int, 1, 32, 0, 2, 1, 1, 0>;

// These six are instantiated once, in QORImage.cpp, and the two lists must match; an entry only
// here can leave unresolved symbols at link time. The other three aliases are instantiated
// wherever they are used.
extern template class PHOTOTUNE_API QORImage<unsigned char, 1, 8, 0, 2, 1, 1, 0>;
extern template class PHOTOTUNE_API QORImage<unsigned char, 3, 8, 0, 0, 1, 1, 0>;
extern template class PHOTOTUNE_API QORImage<unsigned char, 3, 8, 0, 1, -1, 4, 0>;
extern template class PHOTOTUNE_API QORImage<unsigned char, 4, 8, 0, 0, 1, 1, 0>;
extern template class PHOTOTUNE_API QORImage<unsigned char, 4, 8, 0, 1, 1, 1, 0>;
extern template class PHOTOTUNE_API QORImage<unsigned short, 3, 8, 8, 0, 1, 1, 0>;
