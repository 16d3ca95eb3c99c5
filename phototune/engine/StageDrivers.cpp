#include "phototune/engine/StageDrivers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "phototune/correction/CMYDCorrector.h"
#include "phototune/correction/MonoSepia.h"
#include "phototune/correction/RGBFineTune.h"
#include "phototune/correction/RemoveDust.h"
#include "phototune/correction/RemoveGraundwork.h"
#include "phototune/correction/ToneTable.h"
#include "phototune/effects/BackgroundBlur.h"
#include "phototune/effects/FishEye.h"
#include "phototune/effects/Miniature.h"
#include "phototune/effects/Pinhole.h"
#include "phototune/effects/SoftFocus.h"
#include "phototune/engine/AutoFixStep.h"
#include "phototune/engine/FaceDetection.h"
#include "phototune/engine/RedEyeSteps.h"
#include "phototune/engine/PortraitDrivers.h"

namespace phototune::engine {

namespace {

// Bits each driver has handlers for, and bits no feature's handler tests.
constexpr int kSensingBuilt = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200;
constexpr int kProducingBuilt = 0x1 | 0x8 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200, kProducingUntested = 0x10 | 0x400;
constexpr int kCorrectionBuilt = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200,
              kCorrectionUntested = 0x400;
constexpr int kToneBuilt = 0x8 | 0x200 | 0x10 | 0x20 | 0x40;

void RefuseUnbuilt(int mask, int built, int untested = 0) {
  if (mask & ~(built | untested)) throw QORException(QORException::QOREX_UNEXPECTED);
}

// The stage image's own pixels as the source of a handler that writes into the stage image.
struct InPlace {
  explicit InPlace(QORImageRAW8_8& stage) : view(stage.GetColorSpace()) {
    view.SetBufferWithoutCopy(stage.GetImagePtr(), stage.GetWidth(), stage.GetHeight(), stage.GetStride());
  }
  QORImageRAW8_8 view;
};

// A copy of the stage image in scratch, as the source of a handler that writes into the stage.
QORImageRAW8_8& CopyCall(QORImageRAW8_8& stage, QORImageRAW8_8& scratch) {
  TQConv_RAW8_8ToRAW8_8(&stage, &scratch);
  return scratch;
}

int LevelOr0(const QORJobList& jobs, int id) {
  const QORParamJobInfo* job = jobs.FindCurrentJob(id);
  return job ? job->level : 0;
}

}  // namespace

void RunSensing(QORAnalysisBuffer& analysis, QORParamState& state, int mask) {
  // In the order of the bits: faces (0x1), the automatic fix (0x2, 0x4, then its own red-eye
  // search 0x40), red eye (0x8), backlight (0x10, 0x20), and the layout bits, which act only
  // with face detection.
  RefuseUnbuilt(mask, kSensingBuilt);
  std::vector<QORFaceAttribute> all;
  if (mask & 0x1) SenseFaces(analysis, state, mask, all);
  if (mask & (0x2 | 0x4 | 0x40)) SenseAutoFix(analysis, state, mask);
  if (mask & 0x8) SenseRedEyes(analysis, state, state.autoRedEye, kRedEyeAutoRemoval);
  SenseBackLight(analysis, state, mask);
  if (mask & 0x1) FinishFaceSensing(analysis, state, mask, all);
}

void RunProducing(QORImageRAW8_8& working, QORAnalysisBuffer& analysis, QORParamState& state, int mask) {
  RefuseUnbuilt(mask, kProducingBuilt, kProducingUntested);
  if (mask & (0x1 | 0x200)) ProduceAutoFix(analysis, state, mask);
  ProduceFaceSharpness(working, state, mask);
  if (mask & (0x80 | 0x100))
    TQBrightnessContrast_Produce(LevelOr0(state.jobs, kAdjustImageContrast), LevelOr0(state.jobs, kAdjustImageBrightness),
                                 state.toneTable);
  ProduceBackLight(state, mask);
}

QORCircle DustCircle(const QORParamJobInfo& job, const CoordinateMapper& m) {
  const int limit = std::min(m.stageWidth, m.stageHeight) / 16;
  const QORCircle c(job.position.p0.x, job.position.p0.y, std::min(job.level, limit));
  if (!TQCircle_IsValid(m.inputWidth, m.inputHeight, c.x, c.y, c.radius))
    throw QORException(QORException::QOREX_PARAMETER);
  return c;
}

void RunCorrection(QORImageRAW8_8& stage, QORParamState& state, int mask, QORImageRAW8_8& scratch) {
  RefuseUnbuilt(mask, kCorrectionBuilt, kCorrectionUntested);
  // In ascending order of the bits: the automatic fix (0x1), backlight (0x2, 0x4), red eye
  // (0x8, 0x10), then the face corrections (0x20 to 0x100) and dust (0x200).
  if (mask & 0x1) CorrectAutoFix(stage, state, mask);
  CorrectBackLight(stage, state, mask);
  if (mask & 0x8)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAutoRedeyeRemoval))
      CorrectRedEyes(stage, state, state.autoRedEye, job->level);
  if (mask & 0x10) CorrectManualRedEyes(stage, state);
  CorrectFaces(stage, state, mask, scratch);
  if (mask & 0x200) {
    std::vector<QORParamJobInfo> regions;
    state.jobs.CollectJobs(kCorrectionRemoveDust, regions);
    for (const QORParamJobInfo& job : regions) {
      const QORCircle circle = state.mapper.InputToStage(DustCircle(job, state.mapper));
      TQRemoveDust_Apply(CopyCall(stage, scratch), stage, circle);
    }
  }
}

void RunEffect(QORImageRAW8_8& stage, QORParamState& state, int mask, QORProgressFunction progress, void* data,
               QORImageRAW8_8& scratch) {
  if (mask & 0x2)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAdjustImageShadeoff))
      TQShadeoff_Apply(CopyCall(stage, scratch), stage, job->level, progress, data);
  if (mask & 0x4)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAdjustImageSharpness))
      TQSharpness_Apply(CopyCall(stage, scratch), stage, job->level, progress, data);
  if ((mask & 0x80) && state.jobs.FindCurrentJob(kMonoTrans)) {
    InPlace in(stage);
    TQMonoSepia_Apply(in.view, stage, kMonochromeHue);
  }
  if ((mask & 0x100) && state.jobs.FindCurrentJob(kSepiaTrans)) {
    InPlace in(stage);
    TQMonoSepia_Apply(in.view, stage, kSepiaHue);
  }
  if (mask & 0x800)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kEffectMiniature)) {
      const int row = state.mapper.InputToStage(QORPoint(0, job->params[0])).y;
      QORMiniature().Apply(CopyCall(stage, scratch), stage, row, job->level);
    }
  if (mask & 0x1000)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kEffectSoftFocus))
      QORSoftFocus().Apply(CopyCall(stage, scratch), stage, job->level);
  if (mask & 0x2000)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kEffectBackgroundBlur))
      QORBackgroundBlur().Apply(CopyCall(stage, scratch), stage, job->level, state.objectMask);
  if (mask & 0x4000)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kEffectPinhole)) {
      InPlace in(stage);
      QORPinhole().Apply(in.view, stage, job->level, CopyCall(stage, scratch));
    }
  // Last: the fish-eye bends what every other effect made.
  if (mask & 0x400)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kEffectFishEye)) {
      const QORPoint centre = state.mapper.InputToStage(QORPoint(job->params[0], job->params[1]));
      QORFishEye().Apply(CopyCall(stage, scratch), stage, job->level, centre);
    }
}

TonePoints::TonePoints(QORParamState& state, int mask, QORImageRAW8_8* stage) : m_table(state.toneTable) {
  const QORJobList& jobs = state.jobs;
  const bool toneTable = (mask & (0x8 | 0x200)) &&
                         (jobs.FindCurrentJob(kAdjustImageBrightness) || jobs.FindCurrentJob(kAdjustImageContrast));
  const QORParamJobInfo* fineTune = (mask & 0x10) ? jobs.FindCurrentJob(kRGBFineTune) : nullptr;
  if (fineTune && (!toneTable || state.toneTable.IsAllocated())) {
    // The tone table and the curves in one pass over the pixels, through one table of both.
    QORFineTuneValues values;
    std::memcpy(&values, fineTune->params, sizeof values);
    try {
      TQRGBFineTune_ProduceFor(state.fineTune, values);
    } catch (...) {
      if (toneTable && stage) {  // as far as the run got before the curves failed
        InPlace in(*stage);
        TQBrightnessContrast_Apply(in.view, *stage, state.toneTable);
      }
      throw;
    }
    m_folded.resize(3 * 65536);
    TQRGBFineTune_Fold(toneTable ? state.toneTable.Entries() : nullptr, state.fineTune, m_folded.data());
    m_mode = kFolded;
  } else if (toneTable) {
    // Without a table made, the run is refused before any pixel changes.
    if (!state.toneTable.IsAllocated()) throw QORException(QORException::QOREX_PARAMETER);
    m_mode = kTable;
  }
}

void TonePoints::Apply(QORImageRAW8_8& rows) const {
  if (m_mode == kNone) return;
  InPlace in(rows);
  if (m_mode == kFolded)
    TQRGBFineTune_ApplyFolded(in.view, rows, m_folded.data());
  else
    TQBrightnessContrast_Apply(in.view, rows, m_table);
}

void RunTone(QORImageRAW8_8& stage, QORParamState& state, int mask) {
  RefuseUnbuilt(mask, kToneBuilt);
  const QORJobList& jobs = state.jobs;
  TonePoints(state, mask, &stage).Apply(stage);
  if (mask & 0x20)
    if (const QORParamJobInfo* job = jobs.FindCurrentJob(kAdjustImageCMYD)) {
      const int* p = job->params;
      QORCMYDCorrector cmyd;
      cmyd.Init();
      InPlace in(stage);
      cmyd.Apply(&in.view, &stage, p[0], p[1], p[2], p[3], p[4], jobs.FindCurrentJob(kAutoImageFix) ? 1 : 0);
    }
  if (mask & 0x40)
    if (const QORParamJobInfo* job = jobs.FindCurrentJob(kAdjustImageRemoveGraundwork)) {
      InPlace in(stage);
      TQRemoveGraundwork_Apply(in.view, stage, job->level);
    }
}

}  // namespace phototune::engine
