#pragma once
#include "phototune/correction/ToneTable.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/portrait/QORFaceArray.h"

// Backlight correction: a subject (the faces, or a region the user marks) darker than the
// rest of the picture is brought up by a tone curve through (subject mean, target), applied
// to luminance with colour scaled by part of the gain. Luminances are 0..65280; -1 means
// that nothing was measured.

// What the engine keeps between the three stages: the picture's mean, shared by both
// features, and per feature the subject's mean and the curve.
struct QORBackLightData {
  int imageMean = -1;
  int autoSubject = -1, manualSubject = -1;
  QORToneTable autoTable, manualTable;

  void Reset() {
    imageMean = autoSubject = manualSubject = -1;
    autoTable.Release();
    manualTable.Release();
  }
};

// The inner diamond of each face inside the image is the subject. No usable face leaves
// both means -1; a null argument is 3.
void TQAutoBackLight_Sense(const QORFaceArray* faces, QORImageInstRGB48* image, int* imageMean, int* subjectMean);
// The central half of the quadrangle is the subject. A null argument or a quadrangle whose
// bounding box is below 2 x 2 pixels is 3; nothing counted leaves both means -1.
void TQManualBackLight_Sense(const QORQuadrangle* quad, QORImageInstRGB48* image, int* imageMean, int* subjectMean);
// The picture's mean and the mean over the quadrangles (the picture's when there is none).
void TQBackLight_Measure(QORImageInstRGB48& image, const std::vector<QORQuadrangle>& quads, int& imageMean,
                         int& subjectMean);
// The mean luminance of the pixels inside the quadrangle; 16 when it is not inside the image
// or holds no pixel.
int TQBackLight_MeanLuminance(QORImageInstRGB48& image, const QORQuadrangle& quad);

// The curve of one feature at level 1..10 (else 3); when the means give no brightening
// curve the table is the identity.
void TQBackLight_Produce(int subjectMean, int imageMean, QORToneTable* table, int level);
// The level's target for the subject mean f on a picture of mean m; 16 when either is
// unmeasured or the target falls below f.
int TQBackLight_Target(int f, int m, int level);
// The curve through (f, t); 16 when there is none.
void TQBackLight_BuildCurve(int f, int t, QORToneTable* table);
// Replaces the corner at (c, d) where a line of slope a meets one of slope b by the arc
// tangent to both at distance r from the corner.
void TQCurve_RoundCorner(uint16_t* table, double c, double d, double a, double b, double r);
// Luminance through the table, colour scaled by 0.6 + 0.4 of the luminance gain.
void TQBackLight_Apply(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORToneTable& table);

// Luminance of a 16-bit pixel, truncated.
inline int TQBackLight_Luminance(const uint16_t* p) {
  return static_cast<int>(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
}
