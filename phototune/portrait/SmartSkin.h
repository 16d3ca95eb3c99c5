#pragma once
#include <cstdint>

#include "phototune/image/QORImageY8.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/portrait/QORFaceArray.h"

// Smart skin: inside each face a skin mask is grown from seed points, bounded by an ellipse
// and by a colour model of that face's skin, and every masked pixel is pulled towards a
// blend of its local mean and the modelled colour, harder at higher levels (1..10).

// Skin colour of 8-bit R, G, B: a rotated hue inside the window of its saturation, and
// value 56 or more.
bool TQSmartSkin_IsSkinColour(int r, int g, int b);

// A face's skin colour as planes over the face: per quantity (R, G, B, rotated hue,
// saturation, value) a horizontal and a vertical slope and two bases, fitted from the
// means of the skin-coloured pixels in the four half squares around the centre.
class QORSkinModel {
public:
  enum Quantity { kR, kG, kB, kHue, kSat, kVal, kQuantities };

  QORSkinModel(const QORImageInstRGB48& image, const QORQuadrangle& quad);
  // The model's value of a quantity at (x, y): 0..255, the hue 0..359.
  int At(Quantity q, int x, int y) const;
  // Skin-coloured, and near the model's hue, saturation and value there.
  bool IsSimilar(int r, int g, int b, int x, int y) const;

  int size() const { return m_c; }
  QORPoint centre() const { return QORPoint(m_cx, m_cy); }

private:
  int m_c = 1, m_cx = 0, m_cy = 0;
  int64_t m_dx[kQuantities] = {}, m_dy[kQuantities] = {}, m_bx[kQuantities] = {}, m_by[kQuantities] = {};
};

// The weights 0..255 of the face's skin into mask (of the image's size), raised where lower.
void TQSmartSkin_BuildMask(const QORImageInstRGB48& input, const QORQuadrangle& quad, const QORSkinModel& model,
                           QORImageY8& mask);
// Smooths the skin of one face, reading input and writing output.
void TQSmartSkin_SmoothFace(const QORImageInstRGB48& input, const QORQuadrangle& quad, int level,
                            QORImageInstRGB48& output);
// Each usable face in turn, every face on the result of the ones before (input is updated).
void TQSmartSkin_ApplyFaces(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORFaceArray& faces,
                            int level);
void TQSmartSkin_ApplyQuadrangle(QORImageInstRGB48& input, QORImageInstRGB48& output, const QORQuadrangle& quad,
                                 int level);

// The runners of the engine's stage: input a copy of the stage image, output the stage image.
// A null argument or a level above 10 is 3 (a level below 1 is 3 once the faces are
// reached); nothing to smooth leaves output a copy of input.
void TQAutoSmartSkin_Run(QORImageInstRGB48* input, QORImageInstRGB48* output, const QORFaceArray* faces, int level);
void TQManualSmartSkin_Run(QORImageInstRGB48* input, QORImageInstRGB48* output, const QORQuadrangle* quad, int level);
