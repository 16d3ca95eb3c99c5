/*
 * Checks the 3D colour tables: how a sample splits into a grid cell and a gap, how identity nodes
 * are stored and walked, and what applying a table does to 16-bit pictures. The picture tests rest
 * on the index arithmetic, since identity output is exact only to the gap's resolution. The node
 * walk keeps a position, so clearCurrent comes before work at a known node.
 */
#include <gtest/gtest.h>

#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImagesRGB16.h"

TEST(LookupTable, IndexTables) {
  QOR3DRGB rgb;
  struct Case { int v, cell, gap; };
  // The gap counts 1024ths of a cell: 61439 lies 4095 into cell 14, and 4095 / 4 truncates to
  // 1023. The last cell is only 3840 wide, so 65280 ends it at exactly 1024.
  for (const Case& c : {Case{100, 0, 25}, Case{4096, 1, 0}, Case{61439, 14, 1023},
                        Case{61440, 15, 0}, Case{65280, 15, 1024}}) {
    EXPECT_EQ(rgb.GetGridNum(c.v), c.cell) << c.v;
    EXPECT_EQ(rgb.GetGridGap(c.v), c.gap) << c.v;
  }
  // Red is the slowest index and blue the fastest: (15 * 289 + 15 * 17 + 15) * 3 = 13815.
  EXPECT_EQ(rgb.GetBaseGridOffset(65280, 65280, 65280), 13815);
  EXPECT_EQ(rgb.GetTableOffset(1), 870);
  QOR3DexsRGB exs;
  // Nodes start at -8192 and lie 1024 apart, so 0 falls in cell 8. The last cell is 960 wide,
  // hence 24512 scales to 1024 while 16320, also 960 into its cell, stays 960.
  for (const Case& c : {Case{0, 8, 0}, Case{16320, 23, 960}, Case{24512, 31, 1024}, Case{-8192, 0, 0}}) {
    EXPECT_EQ(exs.GetGridNum(c.v), c.cell) << c.v;
    EXPECT_EQ(exs.GetGridGap(c.v), c.gap) << c.v;
  }
  EXPECT_EQ(exs.GetTableOffset(6), 3369);
  QOR3DaRGB a;
  // Cells are 8 wide but the last is 7: 250 is 2 in, and 2 * 1024 / 7 truncates to 292.
  for (const Case& c : {Case{247, 30, 896}, Case{250, 31, 292}, Case{255, 31, 1024}}) {
    EXPECT_EQ(a.GetGridNum(c.v), c.cell) << c.v;
    EXPECT_EQ(a.GetGridGap(c.v), c.gap) << c.v;
  }
}

TEST(LookupTable, IdentityWalkAndYcc) {
  QOR3DRGB rgb;
  rgb.SetStraightTable();
  EXPECT_TRUE(rgb.GetValueSettingFlag());
  int r, g, b;
  rgb.GetGridDataRaw(((16 * 17 + 16) * 17 + 16) * 3, r, g, b);
  EXPECT_EQ(r, 65280);
  rgb.GetGridDataRaw(((1 * 17 + 2) * 17 + 3) * 3, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{4096, 8192, 12288}));
  QOR3DexsRGB exs;
  exs.SetStraightTable();
  exs.GetGridDataRaw(0, r, g, b);
  EXPECT_EQ(r, -8192);
  exs.GetGridDataRaw(exs.kNodeSamples - 3, r, g, b);
  EXPECT_EQ(b, 24512);

  double Y, Cb, Cr;
  EXPECT_THROW(rgb.GetCurrentsYCC(Y, Cb, Cr), QORException);
  EXPECT_THROW(rgb.SetCurrentsYCC(1, 0, 0), QORException);
  rgb.setColorSpace(QOR3DRGB::sRGB);
  rgb.clearCurrent();
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(rgb.NextCurrentGridPos());
  rgb.GetCurrentPos(r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 0, 16}));
  EXPECT_TRUE(rgb.NextCurrentGridPos());
  rgb.GetCurrentPos(r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 1, 0}));
  // Starts at 1 to count the node the walk begins on; 17 * 17 * 17 = 4913.
  int steps = 1;
  rgb.clearCurrent();
  while (rgb.NextCurrentGridPos()) ++steps;
  EXPECT_EQ(steps, 4913);
  rgb.GetCurrentPos(r, g, b);
  EXPECT_EQ(r, 17);
  rgb.clearCurrent();
  // Tests the position before advancing, because walking until NextCurrentGridPos returns false
  // leaves red at 17, past the last node.
  while (true) {
    rgb.GetCurrentPos(r, g, b);
    if (r == 16 && g == 16 && b == 16) break;
    rgb.NextCurrentGridPos();
  }
  rgb.GetCurrentsYCC(Y, Cb, Cr);
  EXPECT_NEAR(Y, 256, 1e-9);
  EXPECT_NEAR(Cb, 0.0256, 1e-9);
  EXPECT_NEAR(Cr, 0, 1e-9);
  rgb.clearCurrent();
  rgb.SetCurrentsYCC(255, 0, 0);
  rgb.GetGridDataRaw(0, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{65280, 65280, 65280}));
  rgb.SetCurrentsYCC(300, 0, 0);
  rgb.GetGridDataRaw(0, r, g, b);
  EXPECT_EQ(r, 65280);
  exs.setColorSpace(QOR3DexsRGB::sRGB);
  exs.clearCurrent();
  exs.SetCurrentsYCC(300, 0, 0);
  exs.GetGridDataRaw(0, r, g, b);
  EXPECT_EQ(r, 19200);
  // This setter does not clamp: 300 * 256 = 76800 wraps in 16 bits to 11264.
  rgb.SetGridDataInt(0, 300, 0, 0);
  EXPECT_EQ(rgb.GetGridDataRaw(0), 11264);
  // Copies own their blocks.
  QOR3DRGB copy(rgb);
  EXPECT_NE(copy.GetTablePtr(), rgb.GetTablePtr());
  EXPECT_EQ(copy.GetGridDataRaw(0), 11264);
}

namespace {
// Below 61440 one gap step is worth 4, so the low two bits drop. In the shorter last cell it is
// worth 3.75: 65279 has gap 1023, and 3836.25 truncates to 3836, giving 65276.
int IdentityRgb17(int v) {
  if (v < 61440) return v / 4 * 4;
  return 61440 + static_cast<int>(3.75 * ((v - 61440) * 1024 / 3840));
}
}  // namespace

TEST(LookupTable, ApplyIdentityAndNodes) {
  QOR3DRGB rgb;
  rgb.SetStraightTable();
  QOR3DexsRGB exs;
  exs.SetStraightTable();
  QORImagesRAW8_8 src, out, out2;
  src.Create(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int v = y * 256 + x;
      const int s = v > 65280 ? 65280 : v;
      // Multiplying by 7 modulo 65281 reaches each value from 0 to 65280, so blue covers the full
      // range in another order than red and green.
      src.SetPixelRaw(x, y, s, 65280 - s, (s * 7) % 65281);
    }
  out.Create(256, 256);
  src.Apply3DLUT(&out, &rgb);
  out2.Create(256, 256);
  src.Apply3DLUT(&out2, &exs);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 3; ++c) {
        src.SetCurrentPointer(x, y);
        const int v = reinterpret_cast<uint16_t*>(src.GetCurrentPointer())[c];
        out.SetCurrentPointer(x, y);
        out2.SetCurrentPointer(x, y);
        ASSERT_EQ(reinterpret_cast<uint16_t*>(out.GetCurrentPointer())[c], IdentityRgb17(v)) << v;
        // White, 65280 / 4 = 16320, lies in cell 23 of this table, so these samples stay out of
        // its short last cell.
        ASSERT_EQ(reinterpret_cast<uint16_t*>(out2.GetCurrentPointer())[c], v / 4 * 4) << v;
      }
  // Worked samples of the last cell; every node reproduced exactly.
  EXPECT_EQ(IdentityRgb17(61440 + 560), 61440 + 558);
  EXPECT_EQ(IdentityRgb17(65279), 65276);
  // In place gives the same picture.
  QORImagesRAW8_8 inPlace(src);
  inPlace.Apply3DLUT(&inPlace, &rgb);
  EXPECT_EQ(std::memcmp(inPlace.GetImagePtr(), out.GetImagePtr(), out.GetImageBufSize()), 0);

  // A rectangle lands at the target's top-left; an empty one writes nothing.
  QORImagesRAW8_8 row;
  row.Create(256, 1);
  QORRect r(0, 5, 256, 6);
  src.Apply3DLUT(&row, &rgb, &r);
  EXPECT_EQ(std::memcmp(row.GetImagePtr(), out.RowPtr(5), 256 * 6), 0);
  QORImagesRAW8_8 untouched;
  untouched.Create(4, 1);
  QORRect empty(3, 0, 3, 1);
  src.Apply3DLUT(&untouched, &rgb, &empty);
  EXPECT_EQ(untouched.GetPixelRawR(0, 0), 0);
  // A target smaller than the region is refused before anything is written.
  EXPECT_THROW(src.Apply3DLUT(&untouched, &rgb), QORException);
}

// Samples above 65280 (written by a caller) are held at the table's last entry.
TEST(LookupTable, SamplesAboveTheTableAreClamped) {
  QOR3DRGB rgb;
  rgb.SetStraightTable();
  QORImagesRAW8_8 src, out;
  src.Create(1, 1);
  src.SetPixelRaw(0, 0, 65535, 65281, 65280);
  out.Create(1, 1);
  src.Apply3DLUT(&out, &rgb);
  EXPECT_EQ(out.GetPixelRawR(0, 0), 65280);
  EXPECT_EQ(out.GetPixelRawG(0, 0), 65280);
  // A table beyond 0..255 no longer wraps a negative result round to white.
  QOR3DexsRGB exs;
  exs.SetStraightTable();
  for (int i = 0; i < exs.kNodeSamples; ++i) exs.GetTablePtr()[i] = -8192;
  src.Apply3DLUT(&out, &exs);
  EXPECT_EQ(out.GetPixelRawR(0, 0), 0);
}
