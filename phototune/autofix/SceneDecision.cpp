/*
 * Sorts a photo into a scene class and derives from it how strongly dark regions may be
 * brightened. Each of the 36 cells is matched to the nearest reference, the matches vote for a
 * scene, and the vote also yields a confidence, a strength and a key cell. The decision then gives
 * way to EXIF data and, above that, to an explicit request. The statistics step uses the decided
 * class to fix the local strength and afterwards estimates the colour temperature. Classification
 * has to run first, because the later steps read its results from the shared state.
 */
#include "phototune/autofix/SceneDecision.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/image/QORImagesRGB8.h"

namespace {

// Rounds an 8-bit value to a percentage: 128 gives 50 and 255 gives 100.
int Percent(int v) { return (127 + 100 * v) / 255; }
int Range(const QORChannelStats& s) { return s.highest - s.lowest; }

std::array<QORCellResult, 36> TQAutoFix_ClassifyRegions(const QORAutoFixAnalysis& a) {
  std::array<QORCellResult, 36> out{};
  for (int i = 0; i < 36; ++i) {
    // Cell 0 holds the whole picture, so region i is cell i + 1.
    const QORAutoFixCell& cell = a.cells[1 + i];
    out[i].match = TQNearestPrototype(TQAutoFix_Features(cell), kSceneReferences, kSceneReferenceCount);
    out[i].yMean = cell.ycc[QORAutoFixCell::Y].mean;
    out[i].cbMean = cell.ycc[QORAutoFixCell::Cb].mean;
    out[i].crMean = cell.ycc[QORAutoFixCell::Cr].mean;
  }
  return out;
}

// The EXIF flash values that mean the flash fired.
bool FlashFired(int32_t flash) {
  // Values are compared whole, so an odd value outside the list, such as 3, counts as not fired.
  static constexpr int32_t kFired[] = {1, 5, 7, 9, 13, 15, 25, 29, 31, 65, 69, 71, 73, 77, 79, 89, 93, 95};
  return std::find(std::begin(kFired), std::end(kFired), flash) != std::end(kFired);
}

}  // namespace

QORCellFeatures TQAutoFix_Features(const QORAutoFixCell& c) {
  using C = QORAutoFixCell;
  // The order has to match the feature order of the reference table, because distances are taken
  // position by position.
  const int values[8] = {c.rgb[C::R].mean, c.rgb[C::G].mean, c.rgb[C::B].mean, c.ycc[C::Y].mean,
                         c.extremes[C::HighlightLuma], Range(c.ycc[C::Y]), Range(c.ycc[C::Cb]), Range(c.ycc[C::Cr])};
  QORCellFeatures f{};
  for (int i = 0; i < 8; ++i) f[i] = static_cast<uint8_t>(std::clamp(Percent(values[i]), 0, 255));
  return f;
}

int TQFeatureDistance(const QORCellFeatures& a, const uint8_t* b) {
  int sum = 0;
  // The bytes are widened to int before the subtraction, so a negative difference squares
  // correctly.
  for (int i = 0; i < 8; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return static_cast<int>(std::sqrt(static_cast<double>(sum)));
}

QORPrototypeMatch TQNearestPrototype(const QORCellFeatures& v, const QORSceneReference* set, int count) {
  // Eight byte differences give a distance of at most 721, so 1000 lies above any real one and a
  // non-empty set yields a match. Among equal distances the first reference wins.
  int best = 1000, nearest = -1;
  for (int i = 0; i < count; ++i) {
    const int d = TQFeatureDistance(v, set[i].features);
    if (d < best) { best = d; nearest = i; }
  }
  QORPrototypeMatch m;
  if (nearest < 0) return m;
  // The runner-up is the nearest reference with another label, since a second one of the same
  // label casts no doubt on the match. If there is none, it stays at 1000 and the certainty is
  // high.
  int runnerUp = 1000;
  for (int i = 0; i < count; ++i)
    if (set[i].label != set[nearest].label) runnerUp = std::min(runnerUp, TQFeatureDistance(v, set[i].features));
  m.label = set[nearest].label;
  m.weight = set[nearest].weight;
  // Distances of 10 and 30 give 100 - 2000 / 40 = 50, and equal distances give 0. An exact match
  // is handled apart, which also avoids 0 / 0 when the runner-up is at 0 too.
  m.certainty = best == 0 ? 100 : 100 - 200 * best / (best + runnerUp);
  return m;
}

int TQAutoFix_KeyCell(const std::array<QORCellResult, 36>& cells, int32_t type) {
  // Other types get cell 0, which is still a valid index for the caller.
  if (type != 4 && type != 5 && type != 6) return 0;
  int key = -1;
  double darkSum = 0;
  int darkCount = 0;
  for (int i = 0; i < 36; ++i) {
    // Cells labelled 5 cannot become the key, here or in the second pass. If all cells carry that
    // label, the result is cell 0.
    if (cells[i].match.label == 5) continue;
    if (key < 0 || cells[i].yMean < cells[key].yMean) key = i;
    if (cells[i].yMean < 100) { darkSum += cells[i].yMean; ++darkCount; }
  }
  if (key < 0) return 0;
  // With no cell below 100 the darkest one is the key. Otherwise it is the cell closest to the
  // mean of the dark ones, so a single very dark cell does not decide: dark cells of 10, 70 and 80
  // average 53, and the one at 70 is taken.
  if (darkCount == 0) return key;
  const double darkMean = darkSum / darkCount;
  int closest = -1, closestDistance = 0;
  for (int i = 0; i < 36; ++i) {
    if (cells[i].match.label == 5) continue;
    const int d = static_cast<int>(std::fabs(cells[i].yMean - darkMean));
    if (closest < 0 || d < closestDistance) { closest = i; closestDistance = d; }
  }
  return closest;
}

QORSceneVote TQAutoFix_VoteScene(const std::array<QORCellResult, 36>& cells) {
  int64_t V1 = 0, V4 = 0, V5 = 0, V6 = 0;
  for (const QORCellResult& c : cells) {
    // A cell counts by the weight of its reference times the certainty of its match, so an
    // ambiguous cell with certainty 0 has no say.
    const int64_t vote = static_cast<int64_t>(c.match.weight) * c.match.certainty;
    switch (c.match.label) {
      case 1: V1 += vote; break;
      case 4: V4 += vote; break;
      case 5: V5 += vote; break;
      case 6: V6 += vote; break;
      default: break;
    }
  }
  // Ties go to 5, then 4, then 6, then 1.
  int32_t winner = 5;
  int64_t d = V5;
  if (V4 > d) { winner = 4; d = V4; }
  if (V6 > d) { winner = 6; d = V6; }
  if (V1 > d) { winner = 1; d = V1; }
  QORSceneVote vote;
  vote.type = winner;
  int64_t strength = 0, c = 0;
  switch (winner) {
    case 5:
      // The more the votes for 4 and 6 approach those for 5, the higher the strength, up to 100.
      strength = V5 <= 0 ? 100 : std::min<int64_t>(100, (V4 + V6) * 100 / V5);
      c = std::max({V4, V6, V1});
      break;
    case 4:
      // Types 4 and 6 share one scale that rises with V6. Votes of 200 for 4 and 100 for 6 give
      // 25, and the reverse gives 75. With votes of zero or more, the winner's total is above zero
      // and can be a divisor.
      strength = V6 * 50 / V4;
      c = std::max({V5, V6, V1});
      break;
    case 6:
      strength = 100 - V4 * 50 / V6;
      c = std::max({V5, V4, V1});
      break;
    default:
      strength = 0;
      c = std::max({V4, V5, V6});
      break;
  }
  // Compares the winner with the second best: 300 against 100 gives 50, and a tie gives 0. A
  // picture without votes also gets 0.
  vote.certainty = d != 0 && c + d != 0 ? static_cast<int>(100 - c * 200 / (c + d)) : 0;
  vote.keyCell = TQAutoFix_KeyCell(cells, winner);
  // Skin-tone cells damp the local brightening; a fifth of the votes switches it off.
  const int64_t total = V1 + V4 + V5 + V6;
  // With a strength of 80, a share of 10 percent for label 1 leaves 40.
  if (total <= 0 || V1 * 100 / total > 20) strength = 0;
  else strength = (20 - V1 * 100 / total) * strength / 20;
  vote.strength = static_cast<int>(strength);
  return vote;
}

int TQAutoFix_FaceSize(const QORAutoFixAnalysis& a) {
  if (a.faceCount <= 0) return 0;
  int largest = 0;
  for (int i = 0; i < std::min(a.faceCount, QORAutoFixAnalysis::kMaxFaces); ++i) {
    const auto& f = a.faces[i];
    // Corners 0 and 3 span the face, and the result is that length as a percentage of the picture
    // diagonal. A 30 x 40 span in a 300 x 400 picture gives 50 of 500, so 10.
    const double dx = f.corners[3].x - f.corners[0].x, dy = f.corners[3].y - f.corners[0].y;
    largest = std::max(largest, static_cast<int>(std::sqrt(dx * dx + dy * dy)));
  }
  const int e = static_cast<int>(std::sqrt(double(a.width) * a.width + double(a.height) * a.height));
  if (e <= 0) return 0;
  return e < largest ? 100 : largest * 100 / e;
}

void TQAutoFix_ClassifyCells(QORAutoFixAnalysis& a, QORSceneDecision& decision) {
  // Stored in the analysis because TQAutoFix_Levels reads it later to limit how far the levels
  // move.
  a.largestFaceSize = static_cast<int16_t>(TQAutoFix_FaceSize(a));
  const std::array<QORCellResult, 36> cells = TQAutoFix_ClassifyRegions(a);
  const QORSceneVote vote = TQAutoFix_VoteScene(cells);
  // A nearly colourless picture overrides only the type; confidence, strength and key cell still
  // come from the vote.
  decision.type = a.greyShare >= 98 ? kSceneGrey : vote.type;
  decision.confidence = vote.certainty;
  for (int i = 0; i < 36; ++i) decision.cellClass[i] = cells[i].match.label;
  const int faces = std::clamp(a.faceCount, 0, QORAutoFixAnalysis::kMaxFaces);
  decision.faceCount = static_cast<int16_t>(faces);
  for (int i = 0; i < faces; ++i)
    decision.faceColour[i] = {static_cast<int16_t>(a.faces[i].lumaMean), static_cast<int16_t>(a.faces[i].cbMean),
                              static_cast<int16_t>(a.faces[i].crMean)};
  decision.strength = vote.strength;
  const QORCellResult& key = cells[vote.keyCell];
  decision.keyColour = {static_cast<int16_t>(key.yMean), static_cast<int16_t>(key.cbMean),
                        static_cast<int16_t>(key.crMean)};
}

void TQAutoFix_ClassifyScene(QORAutoFixState* state) {
  if (!state) throw QORException(QORException::QOREX_PARAMETER);
  QORSceneDecision& d = state->decision;
  d.analysis = &state->analysis;
  try {
    TQAutoFix_ClassifyCells(state->analysis, d);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    d.type = d.confidence = d.strength = 0;
    // TQAutoFix_Produce refuses to work on a decision marked this way.
    d.analysisValid = 0;
  }
}

namespace {

bool ExifUsed(const QORAutoFixState& s) {
  // EXIF counts only when it was asked for and its version number lies in 220 to 299; otherwise
  // none of its fields is used.
  return s.exifUseRequested == 1 && s.exif.version >= 220 && s.exif.version <= 299;
}

bool SceneFromExif(const QORAutoFixState& s) {
  return ExifUsed(s) && s.exif.sceneCaptureType >= 0 && s.exif.sceneCaptureType <= 3;
}

}  // namespace

void TQAutoFix_DecideScene(QORAutoFixState& s) {
  const QORAutoFixExif& exif = s.exif;
  const QORSceneDecision& d = s.decision;
  if (ExifUsed(s)) {
    static constexpr int32_t kForced[4] = {kSceneNone, kSceneLandscape, kScenePortrait, kSceneNight};
    if (SceneFromExif(s)) {
      // A capture type in EXIF replaces the vote entirely. Without one, the vote is taken at any
      // confidence, while the branch without EXIF demands more than 30.
      s.sceneClass = kForced[exif.sceneCaptureType];
      s.sceneConfidence = 100;
    } else {
      s.sceneClass = d.type;
      s.sceneConfidence = d.confidence;
    }
    s.exposureModeManual = exif.exposureMode >= 0 && exif.exposureMode <= 2 ? exif.exposureMode : 0;
    s.whiteBalanceManual = exif.whiteBalance == 0 || exif.whiteBalance == 1 ? exif.whiteBalance : 0;
    // The integer division keeps whole seconds: 1/60 gives 0 and 5/2 gives 2. A zero or negative
    // part gives 0 and is not divided by.
    s.exposureTime =
        exif.exposureTime[0] > 0 && exif.exposureTime[1] > 0 ? exif.exposureTime[0] / exif.exposureTime[1] : 0;
    s.flashFired = FlashFired(exif.flash) ? 1 : 0;
  } else {
    s.exposureTime = s.flashFired = s.exposureModeManual = s.whiteBalanceManual = 0;
    s.sceneConfidence = d.confidence;
    s.sceneClass = d.confidence > 30 ? d.type : kSceneNone;
  }
  static constexpr int32_t kRequested[4] = {kSceneNone, kSceneLandscape, kScenePortrait, kSceneNight};
  // An explicit request has the last word on the class but leaves the confidence as it was.
  // Requests above 3 mean no particular scene.
  if (s.sceneRequest >= 0) s.sceneClass = s.sceneRequest <= 3 ? kRequested[s.sceneRequest] : kSceneNone;
}

int TQFaceTargetLuma(double Y) {
  // The pieces meet at 40, where both give 100, and at 160, where the target equals the luma.
  // Darker faces are lifted, such as 20 to 75 and 100 to 130, and brighter ones are left alone.
  const double t = Y < 40 ? 1.25 * Y + 50 : Y <= 160 ? 0.5 * Y + 80 : Y;
  return static_cast<int>(std::round(t));
}

int TQAutoFix_MaxCellChroma(const QORSceneDecision* decision) {
  // The pointer must be set before this is called; the entry points in this program set it
  // themselves.
  if (!decision || !decision->analysis) throw QORException(QORException::QOREX_PARAMETER);
  int64_t largest = 0;
  for (int i = 1; i <= 36; ++i) {
    const QORAutoFixCell& c = decision->analysis->cells[i];
    const int64_t a = c.ycc[QORAutoFixCell::Cb].mean, b = c.ycc[QORAutoFixCell::Cr].mean;
    // Squared lengths are compared, and the root is taken once at the end. Cb and Cr means of 30
    // and 40 give 50.
    largest = std::max(largest, a * a + b * b);
  }
  return largest < 1 ? 0 : static_cast<int>(std::sqrt(static_cast<double>(largest)));
}

void TQAutoFix_LocalStrength(QORSceneDecision& d) {
  int s = d.strength;
  if (s < 0 || s > 100) {
    d.strength = 0;
    return;
  }
  if (d.faceCount > 0) {
    // Faces replace the strength of the vote: one face below its target is enough for 100, and if
    // none is, the result is 0.
    s = 0;
    for (int i = 0; i < std::min<int>(d.faceCount, QORAutoFixAnalysis::kMaxFaces); ++i)
      if (d.faceColour[i].luma < TQFaceTargetLuma(d.faceColour[i].luma)) s = 100;
  }
  switch (d.type) {
    case kScenePortrait:
    case kSceneDark: break;
    // Weak votes are dropped rather than applied faintly: a night scene needs at least 9 and a
    // landscape at least 46.
    case kSceneNight: if (s < 9) s = 0; break;
    case kSceneLandscape: if (s < 46) s = 0; break;
    default: s = 0; break;
  }
  const int b = TQAutoFix_MaxCellChroma(&d);
  // Strong colour damps the brightening: a largest cell chroma of 85 gives a factor of 50, and
  // above 120 nothing is left.
  const int factor = b < 50 ? 100 : b <= 120 ? 100 - (b - 50) * 100 / 70 : 0;
  d.strength = factor * s / 100;
}

void TQAutoFix_SenseStatistics(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage, QORAutoFixState* state) {
  if (!rgbImage || !yccImage || !state) throw QORException(QORException::QOREX_PARAMETER);
  QORAutoFixState& s = *state;
  s.decision.analysis = &s.analysis;
  try {
    // This has to come first, as it sets the manual flags, the class and the confidence tested
    // below.
    TQAutoFix_DecideScene(s);
    if (s.exposureModeManual != 0) {
      s.autoFixStrength = 0;
    } else {
      TQAutoFix_LocalStrength(s.decision);
      // A vote too unsure to name the scene leaves the photo a standard one, and a standard
      // photo gets no local brightening: an unsure landscape vote with many dim cells would
      // otherwise lift and flatten a photo that needs no lifting.
      const bool unsureVote = s.sceneRequest < 0 && s.sceneClass == kSceneNone && s.sceneConfidence <= 30;
      // A landscape vote asks for local brightening only when the dim cells' votes come near
      // the landscape's, and without a face that narrow vote is what a forest, a storm or a
      // dusky street gives as taken: lifting its dark regions flattens a photo that is dark by
      // nature. A face, a dark scene, or a scene asked for or taken from EXIF keeps it.
      const bool landscapeVoteWithoutFace = s.sceneRequest < 0 && !SceneFromExif(s) &&
                                            s.decision.type == kSceneLandscape && s.decision.faceCount == 0;
      if (unsureVote || landscapeVoteWithoutFace) s.decision.strength = 0;
      s.autoFixStrength = s.decision.strength;
    }
    // With manual white balance no temperature is needed, because the producer skips the balance
    // step as well.
    if (s.whiteBalanceManual != 0) return;
    QORImageYCC24 corrected;
    QORImagesRAW8_0 correctedRgb;
    corrected.Create(yccImage->GetWidth(), yccImage->GetHeight());
    correctedRgb.Create(yccImage->GetWidth(), yccImage->GetHeight());
    // The temperature is estimated on a corrected copy, so the caller's image is only read from
    // here. The RGB copy is made from that corrected image to keep the two in step.
    TQColourBalance_Precorrect(yccImage, &corrected, state);
    TQConv_YCC24TosRAW8_0(&corrected, &correctedRgb);
    TQColourBalance_EstimateTemperature(&correctedRgb, &corrected, state);
  } catch (const QORException& e) {
    // Recoverable errors end here with the photo left to the remaining steps. Without an estimate
    // the balance step builds no matrix, and the strength of 0 rules out local brightening. Other
    // errors go on to the caller.
    if (!e.canRecoveryException()) throw;
    // The engine's EXIF record is forgotten by the driver, which owns it.
    s.exif = QORAutoFixExif{};
    s.exifForgotten = true;
    s.autoFixStrength = 0;
    s.colourBalance.colourTemperature = QORColourBalance::kNoEstimate;
  } catch (const std::bad_alloc&) {
    throw QORException(QORException::QOREX_MEMORY);
  } catch (...) {
    throw QORException(QORException::QOREX_UNEXPECTED);
  }
}

