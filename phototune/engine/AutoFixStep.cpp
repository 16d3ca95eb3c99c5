/*
 * Runs the automatic image fix in three stages, sensing, producing and correcting, with the mask
 * choosing the parts of the first two. Each stage first asks AutoFixJob whether there is work and
 * returns quietly if not. The handlers are called through WithExif, which lends them the engine's
 * EXIF values and colour space and carries a request to forget the EXIF back to the engine.
 * Results pass from stage to stage in the state's autoFix, so sensing has to come before
 * producing, and producing before correcting.
 */
#include "phototune/engine/AutoFixStep.h"

#include <vector>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/engine/JobTable.h"
#include "phototune/engine/RedEyeSteps.h"

namespace phototune::engine {

namespace {

QORAutoFixExif ExifView(const QORExifInfo& e) {
  QORAutoFixExif v;
  v.version = e.version;
  v.exposureTime[0] = e.exposureTime[0];
  v.exposureTime[1] = e.exposureTime[1];
  v.flash = e.flash;
  v.exposureMode = e.exposureMode;
  v.whiteBalance = e.whiteBalance;
  v.sceneCaptureType = e.sceneCaptureType;
  v.customRendered = e.customRendered;
  return v;
}

// The fix's handlers see the EXIF values of the engine's record; a handler that had to
// forget them makes the engine forget its record too.
template <class F>
void WithExif(QORParamState& state, F&& f) {
  QORAutoFixState& fix = *state.autoFix;
  fix.exif = ExifView(state.exif);
  // Cleared before the call as well as after it, because an exception from f skips the lines below
  // and would leave an old request standing.
  fix.exifForgotten = false;
  fix.engineColorSpace = state.colorSpace;
  f(fix);
  if (fix.exifForgotten) state.exif.Reset();
  fix.exifForgotten = false;
}

// The red-eye search and correction inside the fix: asked for by the job, not left to the
// red-eye feature's own bit, and only for a photo whose flash fired.
bool RedEyeWanted(const QORParamState& state, const QORParamJobInfo& job, int mask) {
  // A flash value of -1 has its lowest bit set too, so it must be ruled out before that bit is
  // tested.
  return job.params[kAutoFixRedEye] == 1 && !(mask & 0x8) && state.exif.flash != -1 && (state.exif.flash & 1);
}

std::vector<QORFacePosition> FacesOnB(const QORParamState& state) {
  const CoordinateMapper& m = state.mapper;
  std::vector<QORFacePosition> faces = state.faces;
  // Without faces the sizes don't matter, so an unset mapper is no error here.
  if (faces.empty()) return faces;
  if (m.inputWidth <= 0 || m.inputHeight <= 0 || m.bWidth <= 0 || m.bHeight <= 0)
    throw QORException(QORException::QOREX_PARAMETER);
  for (QORFacePosition& f : faces)
    TQFacePosition_MultiplyXY(&f, static_cast<double>(m.bWidth) / m.inputWidth,
                              static_cast<double>(m.bHeight) / m.inputHeight);
  return faces;
}

}  // namespace

const QORParamJobInfo* AutoFixJob(const QORParamState& state) {
  const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAutoImageFix);
  if (!job) return nullptr;
  if (job->params[kAutoFixHonourCustomRendered] == 1 && state.exif.customRendered == 1) return nullptr;
  return job;
}

void SenseAutoFix(QORAnalysisBuffer& analysis, QORParamState& state, int mask) {
  const QORParamJobInfo* job = AutoFixJob(state);
  if (!job) return;
  WithExif(state, [&](QORAutoFixState& fix) {
    if (mask & 0x2) {
      // The stored faces are in input coordinates while the segments are sensed on image B, so a
      // scaled copy is handed over.
      const std::vector<QORFacePosition> faces = FacesOnB(state);
      fix.faceImageWidth = analysis.imageB.GetWidth();
      fix.faceImageHeight = analysis.imageB.GetHeight();
      TQAutoFix_SenseSegments(&analysis.imageB, &analysis.yccB, &fix, faces);
    }
    if (mask & 0x4) {
      const int useExif = job->params[kAutoFixUseExif] == 1 ? 1 : 0, scene = job->params[kAutoFixSceneRequest];
      // Both requests are remembered in the state, so a repeated run with the same settings skips
      // the classification and the statistics.
      if (useExif != fix.exifUseRequested || scene != fix.sceneRequest) {
        fix.exifUseRequested = useExif;
        fix.sceneRequest = scene;
        TQAutoFix_ClassifyScene(&fix);
        TQAutoFix_SenseStatistics(&analysis.imageB, &analysis.yccB, &fix);
      }
    }
  });
  // This comes after WithExif has returned, so if a handler had the EXIF record forgotten, the
  // flash test sees the record after its reset.
  if ((mask & 0x40) && RedEyeWanted(state, *job, mask))
    SenseRedEyes(analysis, state, state.autoFixRedEye, kRedEyeAutoFix);
}

void ProduceAutoFix(QORAnalysisBuffer& analysis, QORParamState& state, int mask) {
  if (!AutoFixJob(state)) return;
  WithExif(state, [&](QORAutoFixState& fix) {
    if (mask & 0x1) {
      QOR3DRGB::colorSpace_t space;
      // An unsupported colour space throws outside the try below, so it ends the run instead of
      // leaving the picture unchanged.
      switch (state.colorSpace) {
        case QORImageBase::sRGB: space = QOR3DRGB::sRGB; break;
        case QORImageBase::AdobeRGB: space = QOR3DRGB::AdobeRGB; break;
        default: throw QORException(QORException::QOREX_UNEXPECTED);
      }
      fix.correctionTable.setColorSpace(space);
      fix.localTable.setColorSpace(space);
      // A producer without a valid analysis (a flat picture, a face without pixels) refuses;
      // the picture then passes the fix unchanged instead of failing the whole run.
      try {
        TQAutoFix_Produce(&analysis.imageB, &analysis.yccB, &fix);
      } catch (const QORException& e) {
        // Only an exception that reports itself recoverable is absorbed; others go on to the
        // caller.
        if (!e.canRecoveryException()) throw;
        // Strength 0 also keeps the local mask below from being produced in this call.
        fix.autoFixStrength = 0;
        fix.correctionTable.SetValueSettingFlag(false);
      }
    }
    if ((mask & 0x200) && fix.autoFixStrength != 0) TQAutoFix_ProduceLocal(&analysis.grey, &fix.localMask, &fix);
  });
}

void CorrectAutoFix(QORImageRAW8_8& stage, QORParamState& state, int mask) {
  const QORParamJobInfo* job = AutoFixJob(state);
  if (!job) return;
  // in is a second view of the stage's own pixels, so the tables read and write the same buffer
  // and no copy is made.
  QORImageRAW8_8 in(stage.GetColorSpace());
  in.SetBufferWithoutCopy(stage.GetImagePtr(), stage.GetWidth(), stage.GetHeight(), stage.GetStride());
  WithExif(state, [&](QORAutoFixState& fix) { TQAutoFix_Apply(&in, &stage, &fix); });
  // Red eyes are corrected after the tables, on the already corrected stage.
  if (RedEyeWanted(state, *job, mask)) CorrectRedEyes(stage, state, state.autoFixRedEye, 2);
}

}  // namespace phototune::engine
