#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "TestImages.h"

#include "phototune/image/QOR3DLUT.h"
#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/image/QORImagesRGB8.h"
#include "phototune/image/QORImagesRuntime8.h"
#include "phototune/image/QORTransPosition.h"

using phototune::test::CodeOf;
using phototune::test::FillRandom;

TEST(QORImageBase, DefaultsAndStatus) {
  QORImageBase b;
  EXPECT_EQ(b.GetColorFormat(), 7);
  EXPECT_EQ(b.GetColorSpace(), 100);
  EXPECT_EQ(b.GetImagePtr(), nullptr);
  EXPECT_FALSE(b.CheckColorFormat());
  EXPECT_FALSE(b.CheckColorSpace());
  b.SetColorFormat(static_cast<QORImageBase::colorFormat_t>(-1));
  EXPECT_FALSE(b.CheckColorFormat());
  b.SetColorFormat(QORImageBase::XRGB8_0);
  EXPECT_TRUE(b.CheckColorFormat());
  for (int s : {1, 99, 100}) {
    b.SetColorSpace(static_cast<QORImageBase::colorSpace_t>(s));
    EXPECT_FALSE(b.CheckColorSpace());
  }
  EXPECT_TRUE(b.SetStatus(TQR_SUCCESS));
  EXPECT_FALSE(b.SetStatus(TQR_PARAMETER));
  EXPECT_EQ(b.GetStatus(), 3);
}

TEST(QORImage, CreateSizesAndStrides) {
  QORImagesDIB8_0 dib;
  dib.Create(5, 3);
  EXPECT_EQ(dib.GetStride(), 16);
  EXPECT_EQ(dib.GetImageBufSize(), 48);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(dib.GetScan0()),
            static_cast<uint8_t*>(dib.GetImagePtr()) + 2 * 16);
  QORImagesRAW8_0 raw;
  raw.Create(5, 1);
  EXPECT_EQ(raw.GetStride(), 15);
  QORImagesRAW8_8 wide;
  wide.Create(5, 1);
  EXPECT_EQ(wide.GetStride(), 30);
  raw.Create(0, 5);
  EXPECT_EQ(raw.GetWidth(), 0);
  EXPECT_EQ(raw.GetHeight(), 5);
  EXPECT_EQ(raw.GetImagePtr(), nullptr);
  EXPECT_TRUE(raw.IsOwner());
  raw.Delete();
  EXPECT_EQ(raw.GetHeight(), 0);
  EXPECT_FALSE(raw.IsOwner());
  unsigned size;
  int stride;
  dib.calcMemorySize(5, 3, size, stride);
  EXPECT_EQ(stride, 16);
  EXPECT_EQ(size, 48u);
  dib.calcMemorySize(0, 3, size, stride);
  EXPECT_EQ(size, 0u);
}

// A buffer made for overwriting is not filled, but the row padding no kernel writes is:
// made over a freed block of the same size (which the heap hands out again), every
// padding byte still reads zero.
TEST(QORImage, CreateForOverwriteZeroesRowPadding) {
  QORImagesDIB8_0 used;
  used.Create(5, 3);
  std::memset(used.GetImagePtr(), 0xAB, static_cast<size_t>(used.GetImageBufSize()));
  used.Delete();
  QORImagesDIB8_0 dib;
  dib.CreateForOverwrite(5, 3);
  ASSERT_EQ(dib.GetStride(), 16);
  const auto* bytes = static_cast<const uint8_t*>(dib.GetImagePtr());
  for (int row = 0; row < 3; ++row) EXPECT_EQ(bytes[row * 16 + 15], 0) << row;
  QORImagesRAW8_0 raw;
  raw.CreateForOverwrite(5, 2);
  EXPECT_EQ(raw.GetStride(), 15);
  EXPECT_EQ(raw.GetImageBufSize(), 30);
}

// Sizes computed in 64 bits: a width whose byte count wraps 32 bits is refused, never
// turned into a tiny buffer.
TEST(QORImage, HostileSizesAreRefused) {
  QORImageY8 grey;
  EXPECT_EQ(CodeOf([&] { grey.Create(65536, 32768); }), 9);
  QORImagesRAW8_0 raw;
  EXPECT_EQ(CodeOf([&] { raw.Create(1431655766, 1); }), 9);
  EXPECT_EQ(CodeOf([&] { raw.Create(1431655766, 0); }), 9);
  EXPECT_EQ(CodeOf([&] { raw.Create(-1, 4); }), 3);
  EXPECT_EQ(CodeOf([&] { raw.Create(4, -1); }), 3);
  EXPECT_EQ(raw.GetImagePtr(), nullptr);
  EXPECT_EQ(CodeOf([&] { raw.Create(16384, 43691); }), 9);
  unsigned size;
  int stride;
  raw.calcMemorySize(16384, 43690, size, stride);
  EXPECT_EQ(size, 2147450880u);
  EXPECT_FALSE(grey.CreateImageBuffer(70000, 70000));
  EXPECT_EQ(grey.GetErrorCode(), 9);
  QORImagesRAW8_8 wide;
  uint16_t px[6];
  EXPECT_EQ(CodeOf([&] { wide.SetBufferWithoutCopy(px, 715827883, 1, 6); }), 9);
}

// Doubles that end in an int: NaN and infinities, and results that no int holds, are
// refused with the argument error (3), and a refused call leaves its object as it was.
TEST(QORImage, ArgumentsThatNoIntHoldsAreRefused) {
  QORImagesRAW8_0 src8;
  FillRandom(src8, 5, 3, 1);
  QORImagesRAW8_8 src16;
  FillRandom(src16, 5, 3, 2);
  QOR3DRGB lut(QOR3DRGB::sRGB);
  QOR3DexsRGB signedLut(QOR3DexsRGB::sRGB);
  QORFacePosition face(QORQuadrangle(tagQORRECT{0, 0, 10, 10}));
  face.e1 = QORPoint(2, 3);
  face.e2 = QORPoint(7, 3);
  face.m = QORPoint(5, 8);
  const QORTransInfo region{600, 400, QORQuadrangle(tagQORRECT{100, 50, 500, 350}), 0.5, 200, 150};
  auto points = [](const QORFacePosition& f) {
    std::vector<int> v;
    for (const QORPoint* p : {&f.p0, &f.p1, &f.p2, &f.p3, &f.e1, &f.e2, &f.m}) v.insert(v.end(), {p->x, p->y});
    return v;
  };

  const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e10};
  struct Case {
    const char* name;
    std::function<void(QORFacePosition&, double)> step;
    int codes[4];  // for each value above
  };
  const Case cases[] = {
      {"rotation by", [&](QORFacePosition&, double a) { QORImagesRAW8_0 t; src8.Rotation(&t, a); }, {3, 3, 3, 0}},
      {"16-bit rotation by", [&](QORFacePosition&, double a) { QORImagesRAW8_8 t; src16.Rotation(&t, a); },
       {3, 3, 3, 0}},
      {"quadrangle turned by", [](QORFacePosition& f, double a) { f.Rotate(a); }, {3, 3, 3, 0}},
      {"quadrangle inflated by", [](QORFacePosition& f, double k) { f.Inflate(k); }, {3, 3, 3, 3}},
      {"quadrangle scaled by", [](QORFacePosition& f, double k) { f.QORQuadrangle::Multiply(k); }, {3, 3, 3, 3}},
      {"quadrangle scaled vertically by", [](QORFacePosition& f, double k) { f.QORQuadrangle::Multiply(1.0, k); },
       {3, 3, 3, 3}},
      {"face scaled horizontally by", [](QORFacePosition& f, double k) { f.Multiply(k, 1.0); }, {3, 3, 3, 3}},
      {"lookup node of Y", [&](QORFacePosition&, double y) { lut.SetCurrentsYCC(y, 0, 0); }, {3, 3, 3, 0}},
      {"signed lookup node of Cb", [&](QORFacePosition&, double c) { signedLut.SetCurrentsYCC(0, c, 0); },
       {3, 3, 3, 0}},
      {"region scaled by", [&](QORFacePosition& f, double s) {
         QORTransInfo info = region;
         info.scale = s;
         QORTransPosition(info).TransformFacePosition(f);
       }, {3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      QORFacePosition f = face;
      EXPECT_EQ(CodeOf([&] { c.step(f, values[i]); }), c.codes[i]) << c.name << " " << values[i];
      if (c.codes[i]) {
        EXPECT_EQ(points(f), points(face)) << c.name << " " << values[i];
      }
    }
  }
  // A finite sample beyond the table is clamped, as every other one.
  lut.SetCurrentsYCC(1e300, 0, 0);
  EXPECT_EQ(lut.GetGridDataRaw(0), QOR3DRGB::kMaxSample);
  QORTransInfo infinite = region;
  infinite.scale = HUGE_VAL;
  EXPECT_THROW(QORTransPosition(infinite).Validate(), QORException);
}

TEST(QORImage, WrappedBuffers) {
  std::vector<uint8_t> buffer(640 * 480 * 3, 7);
  {
    QORImagesRAW8_0 img;
    img.SetBufferWithoutCopy(buffer.data(), 640, 480, 640 * 3);
    EXPECT_EQ(CodeOf([&] { img.Create(640, 480); }), 0);
    EXPECT_EQ(img.GetImagePtr(), buffer.data());
    EXPECT_EQ(CodeOf([&] { img.Create(641, 480); }), 3);
    EXPECT_FALSE(img.CreateImageBuffer(641, 480));
    EXPECT_EQ(img.GetErrorCode(), 3);
    // A stride shorter than a row would let every kernel run off the buffer.
    QORImagesRAW8_0 other;
    EXPECT_EQ(CodeOf([&] { other.SetBufferWithoutCopy(buffer.data(), 640, 480, 100); }), 3);
  }
  EXPECT_EQ(buffer[0], 7);  // the destructor left the caller's buffer alone

  // A larger stride is used by every accessor.
  uint8_t padded[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 9, 8, 7, 6, 5, 4, 0, 0};
  QORImagesRAW8_0 p;
  p.SetBufferWithoutCopy(padded, 2, 2, 8);
  int r, g, b;
  p.GetPixelRaw(1, 1, r, g, b);
  EXPECT_EQ(r * 100 + g * 10 + b, 654);
}

TEST(QORImage, AccessorsFollowLayout) {
  QORImagesDIB8_0 dib;
  dib.Create(2, 2);
  dib.SetPixelRaw(0, 0, 10, 20, 30);  // R, G, B of the top-left pixel
  const uint8_t* lastRow = static_cast<uint8_t*>(dib.GetImagePtr()) + dib.GetStride();
  EXPECT_EQ(lastRow[0], 30);  // stored B, G, R in the last buffer row
  EXPECT_EQ(lastRow[2], 10);
  QORImagesRAW8_8 wide;
  wide.Create(2, 1);
  wide.SetPixelInt(0, 0, 200);
  EXPECT_EQ(wide.GetPixelRawY(0, 0), 51200);
  wide.SetPixelRaw(1, 0, 200 * 256 + 255, 0, 0);
  EXPECT_EQ(wide.GetPixelIntR(1, 0), 200);
  QORImageXRGB8_0 xrgb;
  xrgb.Create(1, 1);
  xrgb.SetPixelRaw(0, 0, 1, 2, 3);
  const uint8_t* x = static_cast<uint8_t*>(xrgb.GetImagePtr());
  EXPECT_EQ(x[0] * 1000 + x[1] * 100 + x[2] * 10 + x[3], 123);
}

TEST(QORImage, SetBitmapReadsBottomUpSources) {
  const uint8_t top[] = {1, 2, 3, 4, 5, 6};  // two rows of one RGB pixel
  const uint8_t mirrored[] = {4, 5, 6, 1, 2, 3};
  QORImagesRAW8_0 a, b;
  a.SetBitmap(1, 2, 3, top);
  b.SetBitmap(1, 2, -3, mirrored);
  EXPECT_EQ(std::memcmp(a.GetImagePtr(), b.GetImagePtr(), 6), 0);
  QORImagesDIB8_0 dib;
  dib.SetBitmap(1, 2, 3, top);
  // Picture row 0 goes to the last buffer row, its bytes as given (B, G, R).
  EXPECT_EQ(dib.GetPixelRawR(0, 0), 3);
  EXPECT_EQ(static_cast<uint8_t*>(dib.GetImagePtr())[dib.GetStride()], 1);
}

// A copied image owns a buffer of its own, so both can be destroyed; a copy of a
// wrapping image wraps the same caller memory.
TEST(QORImage, CopiesNeverShareAnOwnedBuffer) {
  QORImagesRAW8_8 a;
  a.Create(3, 2);
  a.SetPixelRaw(1, 1, 100, 200, 300);
  a.GetLUT().SetStraightTable();
  QORImagesRAW8_8 b(a);
  EXPECT_NE(b.GetImagePtr(), a.GetImagePtr());
  EXPECT_EQ(b.GetPixelRawB(1, 1), 300);
  EXPECT_NE(b.GetLUT().GetTablePtr(), a.GetLUT().GetTablePtr());
  QORImagesRAW8_8 c;
  c = a;
  EXPECT_EQ(c.GetPixelRawG(1, 1), 200);
  uint8_t mem[3] = {1, 2, 3};
  QORImagesRAW8_0 w;
  w.SetBufferWithoutCopy(mem, 1, 1, 3);
  QORImagesRAW8_0 wc(w);
  EXPECT_EQ(wc.GetImagePtr(), mem);
  EXPECT_FALSE(wc.IsOwner());
}

// The 33-node table of a 16-bit image is allocated only when asked for.
TEST(QORImage, SixteenBitTablesAreAllocatedOnFirstUse) {
  QORImageRAW8_8 working(QORImageBase::sRGB);
  EXPECT_FALSE(working.HasLUT());
  working.Create(4, 4);
  EXPECT_FALSE(working.HasLUT());
  EXPECT_TRUE(working.GetLUT().IsSetUp());
  EXPECT_TRUE(working.HasLUT());
}
