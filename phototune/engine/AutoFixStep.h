#pragma once
// The engine's side of the automatic image fix: its guard, what the drivers hand its
// handlers, and the EXIF record the handlers read and may make the engine forget.
#include "phototune/engine/QORAnalysisBuffer.h"
#include "phototune/engine/QORParamState.h"

namespace phototune::engine {

// The current job of the fix, or null when there is none or the photo's EXIF CustomRendered
// is 1 and the job honours it.
const QORParamJobInfo* AutoFixJob(const QORParamState& state);

// Sensing bits 0x2 (analysis) and 0x4 (scene, strength and colour balance, run again only
// when the job's EXIF use or scene request changed); bit 0x40 is the fix's red-eye search.
void SenseAutoFix(QORAnalysisBuffer& analysis, QORParamState& state, int mask);
// Producing bits 0x1 (the tables) and 0x200 (the local mask, while a strength is left).
void ProduceAutoFix(QORAnalysisBuffer& analysis, QORParamState& state, int mask);
// Correction bit 0x1: the stage image through the tables, in place; mask is the correction mask.
void CorrectAutoFix(QORImageRAW8_8& stage, QORParamState& state, int mask);

}  // namespace phototune::engine
