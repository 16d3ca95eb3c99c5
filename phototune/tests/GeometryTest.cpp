/*
 * Checks the coordinate rules of rectangles, quadrangles, circles and faces, and the mapping from
 * a source picture into a scaled, possibly turned region. Expected values are small enough to work
 * out by hand, and many sit right on a limit, where an off-by-one would show.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORTransPosition.h"

TEST(Geometry, RectsAndQuadrangles) {
  QORRect r(10, 10, 20, 20);
  // Right and bottom are exclusive, so they may equal the picture's size: 20 fits a width of 20
  // but not 19.
  EXPECT_TRUE(r.IsValid(20, 20));
  EXPECT_FALSE(r.IsValid(19, 20));
  QORRect rev(20, 10, 10, 20);
  EXPECT_FALSE(rev.IsValid(30, 30));
  rev.NormalizeRect();
  EXPECT_TRUE(rev.IsValid(30, 30));

  QORQuadrangle q(tagQORRECT{0, 0, 10, 10});
  EXPECT_TRUE(q.PtInQuadrangle(0, 0));
  EXPECT_TRUE(q.PtInQuadrangle(9, 9));
  EXPECT_FALSE(q.PtInQuadrangle(10, 5));
  EXPECT_FALSE(q.PtInQuadrangle(5, 10));
  EXPECT_EQ(q.GetAngle(), 0);
  EXPECT_EQ(q.GetCenter(), QORPoint(5, 5));
  QORQuadrangle same = q;
  same.p1 = same.p0;
  // The angle is that of the edge from p0 to p1; an edge of no length still gives a defined value.
  EXPECT_DOUBLE_EQ(same.GetAngle(), -M_PI / 2);
  same.p1 = QORPoint(-5, 0);
  EXPECT_DOUBLE_EQ(same.GetAngle(), -M_PI);

  QORQuadrangle t = q;
  t.Rotate(-30);
  t.Rotate(0.0005);
  EXPECT_EQ(t.p0, q.p0);
  // A quarter turn about the centre (5, 5) takes the top-left corner to the top-right.
  t.Rotate(90);
  EXPECT_EQ(t.p0, QORPoint(10, 0));
  QORQuadrangle upright;
  EXPECT_TRUE(t.IsValid(10, 10, &upright));
  EXPECT_EQ(upright.p0, QORPoint(0, 0));
  QORQuadrangle edge(tagQORRECT{1, 1, 11, 10});
  EXPECT_FALSE(edge.IsValid(10, 10));
  EXPECT_TRUE(edge.IsValid(11, 10));
  EXPECT_TRUE(TQCircle_IsValid(100, 80, 50, 40, 40));
  EXPECT_FALSE(TQCircle_IsValid(100, 80, 50, 40, 41));
}

TEST(Geometry, FacePositionsAndDistance) {
  QORFacePosition f;
  f.e1 = QORPoint(100, 100);
  f.e2 = QORPoint(140, 100);
  f.m = QORPoint(120, 150);
  EXPECT_EQ(f.PartsToFacePosition(), TQR_SUCCESS);
  // The box is twice the eye distance wide, 2 x 40, centred between the eyes, and starts half that
  // distance above them.
  EXPECT_EQ(f.p0, QORPoint(80, 80));
  EXPECT_EQ(f.p1, QORPoint(160, 80));
  EXPECT_EQ(f.p2, QORPoint(80, 160));
  EXPECT_EQ(f.p3, QORPoint(160, 160));
  f.m = QORPoint(120, 170);
  EXPECT_EQ(f.PartsToFacePosition(), TQR_SUCCESS);
  // The mouth lies below the square's bottom at 160, so the box is stretched to one pixel past it.
  EXPECT_EQ(f.p2.y, 171);
  EXPECT_EQ(f.p3.y, 171);
  f.m = QORPoint(120, 90);
  EXPECT_EQ(f.PartsToFacePosition(), TQR_PARAMETER);

  EXPECT_DOUBLE_EQ(QORPoint::Distance(QORPoint(0, 0), QORPoint(3, 4)), 5.0);
  EXPECT_THROW(QORPoint::Distance(QORPoint(0, 0), QORPoint(50000, 0)), QORException);
}

TEST(Geometry, TransformBetweenImages) {
  QORTransInfo info{600, 400, QORQuadrangle(), 0.5, 200, 150};
  info.region.p0 = QORPoint(100, 50);
  info.region.p1 = QORPoint(500, 50);
  info.region.p2 = QORPoint(100, 350);
  info.region.p3 = QORPoint(500, 350);
  QORTransPosition t(info);
  t.Validate();
  QORRect r(300, 200, 100, 50);
  EXPECT_TRUE(t.TransformRect(r));
  // (300 - 100) x 0.5 = 200 x 0.5 = 100 and (200 - 50) x 0.5 = 75; the reversed corners stay
  // reversed.
  EXPECT_EQ(r, QORRect(100, 75, 0, 0));
  QORQuadrangle q;
  q.p0 = QORPoint(500, 350);
  q.p1 = q.p2 = q.p3 = QORPoint(50, 50);  // left of the region: negative, yet in range
  EXPECT_FALSE(t.TransformQuadrangle(q));
  EXPECT_EQ(q.p0, QORPoint(200, 150));
  EXPECT_LT(q.p1.x, 0);

  QORTransInfo turned{600, 600, QORQuadrangle(), 1.0, 400, 300};
  turned.region.p0 = QORPoint(400, 100);
  turned.region.p1 = QORPoint(400, 500);
  turned.region.p2 = QORPoint(100, 100);
  turned.region.p3 = QORPoint(100, 500);
  QORTransPosition t2(turned);
  QORRect r2(400, 300, 300, 100);
  EXPECT_TRUE(t2.TransformRect(r2));
  // The region's top edge runs down the source, so source y becomes x: 300 - 100 = 200.
  EXPECT_EQ(r2, QORRect(200, 0, 0, 100));

  for (int which = 0; which < 4; ++which) {
    QORTransInfo bad = info;
    if (which == 0) bad.scale = 0;
    if (which == 1) bad.dstWidth = 0;
    if (which == 2) bad.srcHeight = 0;
    if (which == 3) bad.region.p1 = bad.region.p0;
    QORTransPosition tb(bad);
    EXPECT_THROW(tb.Validate(), QORException) << which;
  }
}
