#pragma once
#include "phototune/engine/QORAnalysisBuffer.h"
#include "phototune/engine/QORParamState.h"
#include "phototune/redeye/RedEyeDetect.h"

// The engine's red-eye steps: detection on analysis image A into one set of findings (in
// input coordinates), and their correction in a stage image.
namespace phototune::engine {

void SenseRedEyes(QORAnalysisBuffer& analysis, QORParamState& state, RedEyeFindings& findings, RedEyeMode mode);
// The findings mapped to stage coordinates and corrected in the stage image itself.
void CorrectRedEyes(QORImageRAW8_8& stage, QORParamState& state, RedEyeFindings& findings, int strength);
// Every region the user entered for manual red-eye removal, each at its own level.
void CorrectManualRedEyes(QORImageRAW8_8& stage, QORParamState& state);

}  // namespace phototune::engine
