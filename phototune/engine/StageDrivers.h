#pragma once
#include <cstdint>
#include <vector>

#include "phototune/correction/BoxFilters.h"
#include "phototune/engine/QORAnalysisBuffer.h"
#include "phototune/engine/QORParamState.h"

// The five stage drivers: for every set bit of its mask a driver finds the job of the bit's
// feature, prepares what the handler needs and calls it, in a fixed order. A bit whose
// handler this library does not have yet ends the run with 11 instead of passing as done.
namespace phototune::engine {

void RunSensing(QORAnalysisBuffer& analysis, QORParamState& state, int mask);
void RunProducing(QORImageRAW8_8& working, QORAnalysisBuffer& analysis, QORParamState& state, int mask);
void RunCorrection(QORImageRAW8_8& stage, QORParamState& state, int mask, QORImageRAW8_8& scratch);
void RunEffect(QORImageRAW8_8& stage, QORParamState& state, int mask, QORProgressFunction progress, void* data,
               QORImageRAW8_8& scratch);
void RunTone(QORImageRAW8_8& stage, QORParamState& state, int mask);

// The part of the tone stage that maps each sample alone (the tone table and the fine-tune
// curves), its tables made once and applied to any rows. A failure to make them throws
// before a pixel changes, except that a stage given here gets the tone table first, as far
// as the run got.
class TonePoints {
public:
  // The tone bits this part covers: a run of no others needs nothing more.
  static constexpr int kCovered = 0x8 | 0x200 | 0x10;
  TonePoints(QORParamState& state, int mask, QORImageRAW8_8* stage = nullptr);
  void Apply(QORImageRAW8_8& rows) const;

private:
  enum Mode { kNone, kTable, kFolded };
  Mode m_mode = kNone;
  const QORToneTable& m_table;
  std::vector<uint16_t> m_folded;
};

// The dust circle of a job in input coordinates: its radius limited for the stage image and
// checked against the input (3 when it does not lie inside).
QORCircle DustCircle(const QORParamJobInfo& job, const CoordinateMapper& mapper);

}  // namespace phototune::engine
