#pragma once
#include <vector>

#include "phototune/image/QORGeometry.h"
#include "phototune/image/QORImagesRGB16.h"
#include "phototune/redeye/QORRedEyeParam.h"

// Darkens and desaturates the pupil inside an ellipse around each red-eye rectangle of a
// 16-bit picture. Input and output may be the same picture; pixels outside the ellipses and
// black pixels are not written, so output must already hold the picture where it differs.

// Strength 1..3 sets the parameter's two strengths, then every rectangle inside the picture
// is corrected in order. A rectangle that cannot be corrected (no brightness or saturation)
// leaves output a copy of input and ends the call; the rectangles left are logged as skipped.
PHOTOTUNE_API void TQRedEye_CorrectAuto(QORImageInstRGB48* in, QORImageInstRGB48* out, std::vector<QORRect>* rects,
                                        int count, QORRedEyeParam* param, int strength);
// One rectangle the user drew (either corner order), with the automatic removal's preset.
// Outside the picture: 3; more than 3 : 1 or on a picture shorter than 8: ignored.
PHOTOTUNE_API void TQRedEye_CorrectManual(QORImageInstRGB48* in, QORImageInstRGB48* out, const QORRect* rect,
                                          int strength);
PHOTOTUNE_API void TQRedEye_CorrectRect(QORImageInstRGB48* in, QORImageInstRGB48* out, const QORRect& rect,
                                        const QORRedEyeParam& param);
PHOTOTUNE_API void TQRedEye_CorrectOne(const QORRect& rect, const QORRedEyeParam& param, QORImageInstRGB48* in,
                                       QORImageInstRGB48* out);
// The luminance and chroma strengths of levels 1..3 (3 for another level).
PHOTOTUNE_API void TQRedEye_SetStrength(QORRedEyeParam& param, int strength);
