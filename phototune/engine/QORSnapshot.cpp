#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "phototune/autofix/ProduceTables.h"
#include "phototune/engine/QORParamState.h"

using phototune::engine::StageMasks;

namespace {

using Snapshot = QORCorrectionParam400;

constexpr int kVersion[3] = {4, 0, 0};

// Sensing bits a snapshot restores as done: faces, the automatic fix's eyes, the automatic
// red eye's eyes.
constexpr int kFacesSensed = 0x1, kAutoFixEyesSensed = 0x40, kAutoEyesSensed = 0x8;

int Capped(size_t n, int cap) { return static_cast<int>(std::min(n, static_cast<size_t>(cap))); }

void Require(bool ok) {
  if (!ok) throw QORException(QORException::QOREX_PARAMETER);
}

// Every count within its capacity: a snapshot that is not is refused before anything of it
// is copied.
void CheckCapacities(const Snapshot& s) {
  Require(s.faceCount >= -1 && s.faceCount <= Snapshot::kFaces);
  Require(s.autoFixEyeCount >= -1 && s.autoFixEyeCount <= Snapshot::kEyes);
  Require(s.autoEyeCount >= -1 && s.autoEyeCount <= Snapshot::kEyes);
  Require(s.jobCount >= 0 && s.jobCount <= Snapshot::kJobs);
  for (int i = 0; i < s.jobCount; ++i)
    Require(s.jobs[i].paramCount >= 0 && s.jobs[i].paramCount <= Snapshot::kParams);
  // A table is whole or absent: part of one would be taken for the whole.
  for (int count : s.tableByteCounts) Require(count == 0 || count == Snapshot::kTableBytes);
  Require(s.otherFaceCount >= 0 && s.otherFaceCount <= Snapshot::kFaces);
}

// The eyes of a red-eye list when its sensing has run (-1 when it has not).
void SaveEyes(const RedEyeFindings& found, bool sensed, int32_t& count, QORRect* eyes) {
  count = -1;
  if (!sensed) return;
  count = std::min<int32_t>(std::min<int32_t>(found.count, static_cast<int32_t>(found.eyes.size())), Snapshot::kEyes);
  std::copy_n(found.eyes.begin(), count, eyes);
}
// The correction of loaded eyes needs the parameters detection would have set.
void LoadEyes(int32_t count, const QORRect* eyes, RedEyeFindings& found, void (QORRedEyeParam::*preset)()) {
  found.Clear();
  if (count < 0) return;
  found.eyes.assign(eyes, eyes + count);
  found.count = count;
  (found.param.*preset)();
}

// The statistics slots of the whole picture in the snapshot's order: Y, Cb, Cr, R, G, B,
// chroma magnitude, hue angle.
template <class Cell>
auto WholePictureSlots(Cell& c) {
  return std::array{&c.ycc[QORAutoFixCell::Y], &c.ycc[QORAutoFixCell::Cb], &c.ycc[QORAutoFixCell::Cr],
                    &c.rgb[QORAutoFixCell::R], &c.rgb[QORAutoFixCell::G],  &c.rgb[QORAutoFixCell::B],
                    &c.chroma[QORAutoFixCell::Magnitude], &c.chroma[QORAutoFixCell::Hue]};
}
// Each slot as mean, highest, lowest, the word after the variance (this analysis keeps
// none: 0), variance.
constexpr int kStatWords = 5;
static_assert(8 * kStatWords == Snapshot::kStatistics);

// The analysis keeps the luma table last, so its final count is the word before the
// local strength.
template <class Analysis>
auto& WordBeforeStrength(Analysis& a) { return a.lumaTable[255]; }

template <class Fix>
auto& Table(Fix& fix, int k) { return k == 0 ? fix.correctionTable : fix.localTable; }

// The automatic fix's results and the eyes of both red-eye lists.
void SaveAutoFixResults(const QORParamState& state, Snapshot& out) {
  const int sensed = state.jobs.Entered().sensing;
  SaveEyes(state.autoFixRedEye, sensed & kAutoFixEyesSensed, out.autoFixEyeCount, out.autoFixEyes);
  SaveEyes(state.autoRedEye, sensed & kAutoEyesSensed, out.autoEyeCount, out.autoEyes);

  const QORAutoFixState& fix = *state.autoFix;
  out.sceneClass = fix.sceneClass;
  out.sceneConfidence = fix.sceneConfidence;
  for (int k = 0; k < 2; ++k) {
    const QOR3DRGB& table = Table(fix, k);
    if (table.IsSetUp() && table.GetValueSettingFlag()) {
      out.SetTable(k, table.GetTablePtr());
    } else {
      out.tableByteCounts[k] = 0;
      std::fill(std::begin(out.tableBytes[k]), std::end(out.tableBytes[k]), uint8_t{0});
    }
  }
  out.localFlag = fix.autoFixStrength != 0 ? 1 : 0;
  out.localBrightening = fix.localBrightening;

  const QORAutoFixAnalysis& a = fix.analysis;
  const auto slots = WholePictureSlots(a.cells[0]);
  for (size_t i = 0; i < slots.size(); ++i) {
    int32_t* words = out.statistics + kStatWords * i;
    words[0] = slots[i]->mean;
    words[1] = slots[i]->highest;
    words[2] = slots[i]->lowest;
    words[3] = 0;
    words[4] = slots[i]->variance;
  }
  std::copy(std::begin(a.cells[0].extremes), std::end(a.cells[0].extremes), out.autoFixWords);
  out.autoFixWord = WordBeforeStrength(a);
  std::copy(std::begin(fix.decision.cellClass), std::end(fix.decision.cellClass), out.cellClasses);
  out.localStrength = fix.autoFixStrength;
}

// The scene and the tables come back as they were made, so the next run does not make
// them again; the brightness mask is made again from the picture.
void LoadAutoFixResults(const Snapshot& in, QORParamState& state) {
  LoadEyes(in.autoFixEyeCount, in.autoFixEyes, state.autoFixRedEye, &QORRedEyeParam::SetAutoFixPreset);
  LoadEyes(in.autoEyeCount, in.autoEyes, state.autoRedEye, &QORRedEyeParam::SetAutoRedeyePreset);

  QORAutoFixState& fix = *state.autoFix;
  fix.sceneClass = in.sceneClass;
  fix.sceneConfidence = in.sceneConfidence;
  for (int k = 0; k < 2; ++k) {
    QOR3DRGB& table = Table(fix, k);
    TQAutoFix_PrepareTable(table);
    if (in.GetTable(k, table.GetTablePtr())) table.SetValueSettingFlag(true);
  }
  fix.autoFixStrength = in.localStrength;
  fix.localBrightening = in.localBrightening;

  QORAutoFixAnalysis& a = fix.analysis;
  const auto slots = WholePictureSlots(a.cells[0]);
  for (size_t i = 0; i < slots.size(); ++i) {
    const int32_t* words = in.statistics + kStatWords * i;
    slots[i]->mean = static_cast<int16_t>(words[0]);
    slots[i]->highest = static_cast<int16_t>(words[1]);
    slots[i]->lowest = static_cast<int16_t>(words[2]);
    slots[i]->variance = words[4];
  }
  std::copy(std::begin(in.autoFixWords), std::end(in.autoFixWords), a.cells[0].extremes);
  WordBeforeStrength(a) = in.autoFixWord;
  std::copy(std::begin(in.cellClasses), std::end(in.cellClasses), fix.decision.cellClass);
}

}  // namespace

QORCorrectionParam400::~QORCorrectionParam400() = default;

void QORCorrectionParam400::GetVersion(int& major, int& minor, int& revision) {
  major = kVersion[0];
  minor = kVersion[1];
  revision = kVersion[2];
}

void QORCorrectionParam400::SetTable(int k, const uint16_t* entries) {
  uint8_t* bytes = tableBytes[k];
  for (int i = 0; i < kTableEntries; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(entries[i] >> 8);
    bytes[2 * i + 1] = static_cast<uint8_t>(entries[i] & 0xFF);
  }
  tableByteCounts[k] = kTableBytes;
}

bool QORCorrectionParam400::GetTable(int k, uint16_t* entries) const {
  if (tableByteCounts[k] != kTableBytes) return false;
  const uint8_t* bytes = tableBytes[k];
  for (int i = 0; i < kTableEntries; ++i) entries[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return true;
}

void QORParamState::SaveSnapshot(QORCorrectionParam400& out, bool lock) const {
  const int sensed = jobs.Entered().sensing;
  out.locked = lock ? 1 : 0;
  if (sensed & kFacesSensed) {
    out.faceCount = Capped(faces.size(), Snapshot::kFaces);
    std::copy_n(faces.begin(), out.faceCount, out.faces);
  } else {
    out.faceCount = -1;
  }
  SaveAutoFixResults(*this, out);

  std::vector<QORParamJobInfo> enabled;
  jobs.CollectEnabledJobs(enabled);
  out.jobCount = Capped(enabled.size(), Snapshot::kJobs);
  for (int i = 0; i < out.jobCount; ++i) {
    const QORParamJobInfo& job = enabled[static_cast<size_t>(i)];
    Snapshot::Job& r = out.jobs[i];
    r.id = job.id;
    r.level = job.level;
    r.position = job.position;
    r.paramCount = Snapshot::kParams;
    std::copy_n(job.params, Snapshot::kParams, r.params);
    r.locked = lock ? 1 : job.locked;
  }

  std::memcpy(out.exif, &exif, sizeof out.exif);
  const int n = Capped(layoutValues.size(), Snapshot::kFaces);
  std::copy_n(layoutValues.begin(), n, out.layoutValues);
  std::copy_n(faceKinds.begin(), Capped(faceKinds.size(), Snapshot::kFaces), out.faceKinds);
  for (size_t k = 0; k < layoutWords.size(); ++k)
    std::copy_n(layoutWords[k].begin(), Capped(layoutWords[k].size(), Snapshot::kFaces), out.layoutWords[k]);
  out.otherFaceCount = Capped(otherFaces.size(), Snapshot::kFaces);
  std::copy_n(otherFaces.begin(), out.otherFaceCount, out.otherFaces);
  std::copy_n(otherFaceKinds.begin(), Capped(otherFaceKinds.size(), Snapshot::kFaces), out.otherFaceKinds);
  out.colorSpace = colorSpace;
}

void QORParamState::LoadSnapshot(QORCorrectionParam400& in) {
  // Only this layout can be read: an older object is smaller, a newer one unknown.
  int version[3] = {-1, -1, -1};
  in.GetVersion(version[0], version[1], version[2]);
  if (!std::equal(version, version + 3, kVersion)) throw QORException(QORException::QOREX_VERSION);
  CheckCapacities(in);

  // Built aside and taken over only once the whole snapshot is read. The EXIF record and
  // the mapper survive a reset, and so they survive here.
  QORParamState fresh;
  fresh.exif = exif;
  fresh.mapper = mapper;
  int restored = 0;
  if (in.faceCount >= 0) {
    fresh.faces.assign(in.faces, in.faces + in.faceCount);
    restored |= kFacesSensed;
  }
  if (in.autoFixEyeCount >= 0) restored |= kAutoFixEyesSensed;
  if (in.autoEyeCount >= 0) restored |= kAutoEyesSensed;

  // Oldest first, so that each feature's first record becomes its current entry.
  for (int i = in.jobCount - 1; i >= 0; --i) {
    const Snapshot::Job& r = in.jobs[i];
    QORParamJobInfo job;
    job.id = r.id;
    job.level = r.level;
    job.position = r.position;
    std::copy_n(r.params, r.paramCount, job.params);
    job.locked = r.locked;
    fresh.jobs.AddJob(job);
    fresh.jobs.EnterPendingJobs();
  }

  // The date and time of the shot stay the photo's own.
  int32_t* words = reinterpret_cast<int32_t*>(&fresh.exif);
  const int32_t date = words[1], time = words[2];
  std::memcpy(words, in.exif, sizeof in.exif);
  words[1] = date;
  words[2] = time;
  LoadAutoFixResults(in, fresh);

  // What the snapshot holds is not sensed again; every correction is made again.
  StageMasks& entered = fresh.jobs.Entered();
  StageMasks& pending = fresh.jobs.Pending();
  pending.sensing = entered.sensing & ~(0x4 | 0x40);
  entered.sensing = restored;
  pending.producing = entered.producing & ~0x1;
  pending.correction = entered.correction;
  pending.effect = entered.effect;
  pending.tone = entered.tone;

  const int faceCount = std::max(in.faceCount, 0);
  fresh.layoutValues.assign(in.layoutValues, in.layoutValues + faceCount);
  fresh.faceKinds.assign(in.faceKinds, in.faceKinds + faceCount);
  for (size_t k = 0; k < fresh.layoutWords.size(); ++k)
    fresh.layoutWords[k].assign(in.layoutWords[k], in.layoutWords[k] + faceCount);
  fresh.otherFaces.assign(in.otherFaces, in.otherFaces + in.otherFaceCount);
  fresh.otherFaceKinds.assign(in.otherFaceKinds, in.otherFaceKinds + in.otherFaceCount);
  fresh.colorSpace = static_cast<QORImageBase::colorSpace_t>(in.colorSpace);

  *this = std::move(fresh);
}

void QORParamState::TransPosition(const QORTransInfo& info) {
  const QORTransPosition transform(info);
  transform.Validate();
  std::vector<QORFacePosition> moved = faces, movedOther = otherFaces;
  for (QORFacePosition& f : moved) transform.TransformFacePosition(f);
  for (QORFacePosition& f : movedOther) transform.TransformFacePosition(f);
  // The found eyes of both red-eye lists move with the faces; a turn swaps their corners.
  std::vector<QORRect> eyes[2] = {autoFixRedEye.eyes, autoRedEye.eyes};
  for (std::vector<QORRect>& list : eyes)
    for (QORRect& r : list) {
      transform.TransformRect(r);
      r.NormalizeRect();
    }
  autoFixRedEye.eyes.swap(eyes[0]);
  autoRedEye.eyes.swap(eyes[1]);
  faces.swap(moved);
  otherFaces.swap(movedOther);
  jobs.TransPosition(transform);
}
