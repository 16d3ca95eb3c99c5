/*
 * Carries the portrait corrections from measurement to pixels through QORParamState, which holds
 * what one stage leaves for the next. Backlight takes three steps in order: SenseBackLight
 * measures on image B, ProduceBackLight turns the figures into curves, and CorrectBackLight maps
 * the stage through them. Automatic face sharpness takes two, masks first and then their use in
 * CorrectFaces, while smart skin and the manual regions are worked out entirely there. A bit's
 * meaning depends on the stage: 0x20 is manual backlight in sensing, automatic backlight in
 * producing and automatic smart skin in correction.
 */
#include "phototune/engine/PortraitDrivers.h"

#include <vector>

#include "phototune/image/QORImagesRuntime8.h"
#include "phototune/portrait/BackLight.h"
#include "phototune/portrait/FaceSharpness.h"
#include "phototune/portrait/SmartSkin.h"

namespace phototune::engine {

namespace {

[[noreturn]] void Refuse() { throw QORException(QORException::QOREX_PARAMETER); }

// The filters read one image and write another, so the stage is copied before each call. The
// returned reference is scratch itself, and the next CopyOf overwrites it.
QORImageRAW8_8& CopyOf(QORImageRAW8_8& stage, QORImageRAW8_8& scratch) {
  TQConv_RAW8_8ToRAW8_8(&stage, &scratch);
  return scratch;
}

// Maps a copy, because state.faces stays in input coordinates and is mapped again for each image
// size.
QORFaceArray FacesInStage(const QORParamState& state) {
  QORFaceArray faces = state.faces;
  state.mapper.InputToStage(faces);
  return faces;
}

// The region of a manual job, checked against the input (3 when it does not lie inside),
// as a face in the coordinates the map gives.
template <class Map>
QORFacePosition Region(const QORParamJobInfo& job, const CoordinateMapper& m, Map&& map) {
  // The check comes before mapping because the job's corners are in input pixels.
  if (!TQQuadrangle_IsValid(&job.position, m.inputWidth, m.inputHeight, nullptr)) Refuse();
  QORFaceArray one{QORFacePosition(job.position)};
  map(one);
  return one.front();
}

// A region that scaling to the stage leaves without an inside (a side of no length, or
// corners no longer in order) has nothing to correct there.
bool Usable(const QORQuadrangle& q, const QORImageRAW8_8& stage) {
  return q.GetWidth() > 0 && q.GetHeight() > 0 && TQQuadrangle_IsValid(&q, stage.GetWidth(), stage.GetHeight(), nullptr);
}

}  // namespace

void SenseBackLight(QORAnalysisBuffer& analysis, QORParamState& state, int mask) {
  // Leaves before the 16-bit conversion of B when neither measurement is wanted.
  if (!(mask & (0x10 | 0x20))) return;
  QORBackLightData& data = state.backLight;
  QORImageRAW8_8 b(analysis.imageB.GetColorSpace());
  TQConv_AnyToRAW8_8(&analysis.imageB, &b);
  if (mask & 0x10) {
    QORFaceArray faces = state.faces;
    state.mapper.InputToB(faces);
    TQAutoBackLight_Sense(&faces, &b, &data.imageMean, &data.autoSubject);
  }
  // Both measurements write the same imageMean, taken from the same b, and ProduceBackLight reads
  // it for either curve.
  if (mask & 0x20)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kManualBackLight)) {
      const QORFacePosition region = Region(*job, state.mapper, [&](QORFaceArray& r) { state.mapper.InputToB(r); });
      // Checked again at B's size, since scaling can spoil a region that was valid on the input.
      // Here that ends the run, whereas CorrectFaces passes over such a region.
      if (!TQQuadrangle_IsValid(&region, b.GetWidth(), b.GetHeight(), nullptr)) Refuse();
      TQManualBackLight_Sense(&region, &b, &data.imageMean, &data.manualSubject);
    }
}

void ProduceFaceSharpness(QORImageRAW8_8& working, QORParamState& state, int mask) {
  if (!(mask & 0x8)) return;
  const QORFaceArray faces = FacesInStage(state);
  if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAutoFaceSharpness))
    TQFaceSharpness_Produce(&working, &faces, job->level, &state.faceSharpness);
}

void ProduceBackLight(QORParamState& state, int mask) {
  QORBackLightData& data = state.backLight;
  if (mask & 0x20)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAutoBackLight))
      TQBackLight_Produce(data.autoSubject, data.imageMean, &data.autoTable, job->level);
  if (mask & 0x40)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kManualBackLight))
      TQBackLight_Produce(data.manualSubject, data.imageMean, &data.manualTable, job->level);
}

void CorrectBackLight(QORImageRAW8_8& stage, QORParamState& state, int mask) {
  struct Curve {
    int bit, feature;
    const QORToneTable& table;
  };
  const Curve curves[] = {{0x2, kAutoBackLight, state.backLight.autoTable},
                          {0x4, kManualBackLight, state.backLight.manualTable}};
  // Automatic comes before manual: with mask 0x6 the manual curve works on pixels the automatic
  // one has already changed.
  for (const Curve& c : curves)
    if ((mask & c.bit) && state.jobs.FindCurrentJob(c.feature)) {
      // In place: the stage's own pixels are the source.
      QORImageRAW8_8 view(stage.GetColorSpace());
      view.SetBufferWithoutCopy(stage.GetImagePtr(), stage.GetWidth(), stage.GetHeight(), stage.GetStride());
      TQBackLight_Apply(view, stage, c.table);
    }
}

void CorrectFaces(QORImageRAW8_8& stage, QORParamState& state, int mask, QORImageRAW8_8& scratch) {
  const CoordinateMapper& m = state.mapper;
  auto toStage = [&](QORFaceArray& r) { m.InputToStage(r); };
  if (mask & 0x20)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAutoSmartSkin)) {
      const QORFaceArray faces = FacesInStage(state);
      TQAutoSmartSkin_Run(&CopyOf(stage, scratch), &stage, &faces, job->level);
    }
  if (mask & 0x40) {
    std::vector<QORParamJobInfo> regions;
    state.jobs.CollectJobs(kManualSmartSkin, regions);
    // The copy is renewed for each region, so where regions overlap the later one builds on the
    // earlier result.
    for (const QORParamJobInfo& job : regions) {
      const QORFacePosition region = Region(job, m, toStage);
      if (Usable(region, stage)) TQManualSmartSkin_Run(&CopyOf(stage, scratch), &stage, &region, job.level);
    }
  }
  if (mask & 0x80)
    if (const QORParamJobInfo* job = state.jobs.FindCurrentJob(kAutoFaceSharpness)) {
      // The masks were drawn on the image of an earlier run (a preview after the full-size
      // run, or another short side): draw them again at this stage's size.
      const QORFaceSharpnessData& data = state.faceSharpness;
      // Masks of 4000 × 3000, for example, do not fit an 800 × 600 stage and are redrawn, while
      // masks of equal size are used again.
      if (data.valid && (data.maskWidth != stage.GetWidth() || data.maskHeight != stage.GetHeight())) {
        const QORFaceArray faces = FacesInStage(state);
        // Writes the object that data refers to, so the Apply below uses the new masks.
        TQFaceSharpness_Produce(&stage, &faces, job->level, &state.faceSharpness);
      }
      TQFaceSharpness_Apply(&CopyOf(stage, scratch), &stage, &state.faceSharpness);
    }
  if (mask & 0x100) {
    std::vector<QORParamJobInfo> regions;
    state.jobs.CollectJobs(kManualFaceSharpness, regions);
    for (const QORParamJobInfo& job : regions) {
      const QORFacePosition region = Region(job, m, toStage);
      if (!Usable(region, stage)) continue;
      QORImageRAW8_8& copy = CopyOf(stage, scratch);
      // A local object for each region keeps the automatic masks in the state intact for later
      // runs.
      QORFaceSharpnessData data;
      // The masks are drawn from the same copy that Apply reads, so both see the stage as the
      // previous region left it.
      TQFaceSharpness_ProduceManual(&copy, &region, job.level, &data);
      TQFaceSharpness_Apply(&copy, &stage, &data);
    }
  }
}

}  // namespace phototune::engine
