/*
 * Finds red eyes on analysis image A and corrects them in a stage image. Findings are kept in
 * input coordinates between the two steps, so detection maps its rectangles out of A and
 * correction maps them into the stage. Manual regions skip detection and come straight from the
 * job list.
 */
#include "phototune/engine/RedEyeSteps.h"

#include "phototune/engine/JobTable.h"
#include "phototune/redeye/RedEyeCorrect.h"

namespace phototune::engine {

void SenseRedEyes(QORAnalysisBuffer& analysis, QORParamState& state, RedEyeFindings& findings, RedEyeMode mode) {
  findings.Clear();
  // The detector only asks that a face list be there; it finds eyes without faces.
  const std::vector<QORFacePosition>& faces = state.faces;
  std::vector<QORRect> found;
  int count = 0;
  TQRedEye_Detect(&analysis.imageA, &found, &count, &faces, &findings.param, mode);
  for (QORRect& r : found) r = state.mapper.AToInput(r);
  findings.eyes = std::move(found);
  findings.count = count;
}

void CorrectRedEyes(QORImageRAW8_8& stage, QORParamState& state, RedEyeFindings& findings, int strength) {
  std::vector<QORRect> eyes;
  eyes.reserve(findings.eyes.size());
  for (const QORRect& r : findings.eyes) eyes.push_back(state.mapper.InputToStage(r));
  TQRedEye_CorrectAuto(&stage, &stage, &eyes, findings.count, &findings.param, strength);
}

void CorrectManualRedEyes(QORImageRAW8_8& stage, QORParamState& state) {
  std::vector<QORParamJobInfo> regions;
  state.jobs.CollectJobs(kManualRedeyeRemoval, regions);
  const CoordinateMapper& m = state.mapper;
  for (const QORParamJobInfo& job : regions) {
    // The two corners may come in any order; the bounds checks below need left <= right and top <=
    // bottom.
    QORRect r(job.position.p0, job.position.p3);
    r.NormalizeRect();
    // A region the input cannot hold is left out, not an error.
    if (r.left < 0 || r.top < 0 || r.right > m.inputWidth || r.bottom > m.inputHeight) continue;
    if (r.Width() == 0 || r.Height() == 0) continue;
    const QORRect s = m.InputToStage(r);
    // A region with area in the input can still shrink to nothing in a smaller stage.
    if (s.Width() == 0 || s.Height() == 0) continue;
    TQRedEye_CorrectManual(&stage, &stage, &s, job.level);
  }
}

}  // namespace phototune::engine
