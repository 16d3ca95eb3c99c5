#pragma once
#include "phototune/engine/QORAnalysisBuffer.h"
#include "phototune/engine/QORParamState.h"

// The stage bits of the portrait corrections (smart skin, face sharpness, backlight), each
// finding its feature's job and doing nothing without one. The stage drivers call them at
// their places in the bit order.
namespace phototune::engine {

// Sensing 0x10 and 0x20: the backlight measurements on analysis image B.
void SenseBackLight(QORAnalysisBuffer& analysis, QORParamState& state, int mask);
// Producing 0x8: the face-sharpness masks on the working image.
void ProduceFaceSharpness(QORImageRAW8_8& working, QORParamState& state, int mask);
// Producing 0x20 and 0x40: the backlight curves.
void ProduceBackLight(QORParamState& state, int mask);
// Correction 0x2 and 0x4: the backlight curves on the stage image.
void CorrectBackLight(QORImageRAW8_8& stage, QORParamState& state, int mask);
// Correction 0x20, 0x40, 0x80 and 0x100: smart skin and face sharpness.
void CorrectFaces(QORImageRAW8_8& stage, QORParamState& state, int mask, QORImageRAW8_8& scratch);

}  // namespace phototune::engine
