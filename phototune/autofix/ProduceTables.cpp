/*
 * Turns the scene decision and the analysis into two colour tables, one for the whole picture and
 * one for local brightening. The key colours, taken from the faces or from one picked cell, travel
 * through the same kinds of steps as the table nodes, so that later steps can judge where a key
 * tone ends up. The tone step comes first and may cancel local brightening; the local curve is
 * built on the key values the global set produced. The strength and the step switches in the
 * shared state record what was applied. A recoverable failure leaves a straight correction table
 * and no local brightening.
 */
#include "phototune/autofix/ProduceTables.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "phototune/autofix/AutoFixHandlers.h"
#include "phototune/autofix/ColourAdaptation.h"
#include "phototune/autofix/ColourBalance.h"
#include "phototune/autofix/GamutToneMap.h"
#include "phototune/autofix/ProduceCurves.h"
#include "phototune/image/QORException.h"

namespace {

// Luma 255 gives 65280, so the index stays inside the 65536 curve entries.
int CurveIndex(double luma) { return static_cast<int>(256.0 * std::clamp(luma, 0.0, 255.0)); }

// One key colour through the tone step of a set, as every table node goes through it.
void ToneKeyColour(const GamutCusps& cusps, const QORAutoFixCurves& set, double& Y, double& Cb,
                   double& Cr) {
  // The order is fixed: curve1 works on the colour as it came in, and curve2 reads the luma curve1
  // has produced.
  TQGamutToneMap(cusps, set.curve1.data(), Y, Cb, Cr);
  Cb *= set.saturationGain;
  Cr *= set.saturationGain;
  Y = set.curve2[CurveIndex(Y)] / 256.0;
}

void ToneKeyColours(const GamutCusps& cusps, QORAutoFixCurves& set) {
  for (int i = 0; i < set.keyCount; ++i) ToneKeyColour(cusps, set, set.keyY[i], set.keyCb[i], set.keyCr[i]);
}

// With faces in the picture each face is a key colour; without one, the key cell chosen by the
// scene vote stands in as the only one.
void SetKeyColours(const QORAutoFixState& state, QORAutoFixCurves& set) {
  const QORAutoFixAnalysis& an = state.analysis;
  const int faces = std::clamp<int>(an.faceCount, 0, QORAutoFixAnalysis::kMaxFaces);
  if (faces > 0) {
    set.keyCount = faces;
    for (int i = 0; i < faces; ++i) {
      set.keyY[i] = an.faces[i].lumaMean;
      set.keyCb[i] = an.faces[i].cbMean;
      set.keyCr[i] = an.faces[i].crMean;
    }
  } else {
    set.keyCount = 1;
    set.keyY[0] = state.decision.keyColour.luma;
    set.keyCb[0] = state.decision.keyColour.cb;
    set.keyCr[0] = state.decision.keyColour.cr;
  }
}

double KeyLuma(const QORAutoFixState& state) {
  const QORAutoFixAnalysis& an = state.analysis;
  const int faces = std::clamp<int>(an.faceCount, 0, QORAutoFixAnalysis::kMaxFaces);
  if (faces == 0) return state.decision.keyColour.luma;
  // The darkest face sets the key, so the brightening is measured on the face that needs it most.
  int smallest = an.faces[0].lumaMean;
  for (int i = 1; i < faces; ++i) smallest = std::min<int>(smallest, an.faces[i].lumaMean);
  return smallest;
}

void ToneStep(QORAutoFixState& state, QORAutoFixCurves& set) {
  // A failure of the levels is not caught here: it leaves the tone step and ends in a straight
  // table. A recoverable failure of the histogram curve costs only the curve, because the straight
  // nodes below still let the levels work.
  TQAutoFix_Levels(state, set);
  set.blackOutputLevel = set.blackOutput;
  try {
    TQAutoFix_HistogramCurve(&state, &set);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    for (int i = 0; i < 256; ++i) set.nodes[i] = i * 256;
  }
  TQAutoFix_ExpandNodes(set);
  TQAutoFix_StretchToWhite(set);
  // The line is fitted to curve1 as it stands, so it has to follow the stretch; fitted earlier, it
  // would put the black input at another level.
  TQAutoFix_ShadowLine(set, set.blackInput, set.blackOutput);

  set.keyLuma = KeyLuma(state);
  const int k = std::clamp(static_cast<int>(set.keyLuma), 0, 255);
  // The key goes through both curves as a node would, and the integer division drops the fraction.
  set.keyLumaAfterTone = set.curve2[set.curve1[k * 256]] / 256;
  // A key at or above its target needs no lift. From luma 160 upwards the target is the luma
  // itself, so a toned key of 170 always ends the local brightening here.
  if (TQFaceTargetLuma_Blend(set.keyLumaAfterTone, state.autoFixStrength) <= set.keyLumaAfterTone)
    state.autoFixStrength = 0;
  // A photo without a face whose black input is this high (a hazy or washed-out one) has no
  // dark region to brighten: its dimmer parts are only what the levels have just spread
  // apart, and lifting them flattens it again.
  constexpr int kNoDarkRegions = 60;
  if (state.analysis.faceCount == 0 && set.blackInput >= kNoDarkRegions) state.autoFixStrength = 0;
}

void ColourBalanceStep(QORAutoFixState& state, QORAutoFixCurves& set) {
  QORColourBalance& cb = state.colourBalance;
  // Without an estimate the set keeps the balance values it had, and nothing is derived from the
  // temperature.
  if (cb.colourTemperature < QORColourBalance::kNoEstimate) {
    TQColourBalance_BuildMatrix(&state);
    TQColourBalance_AdaptationWhite(&state);
    std::copy(std::begin(cb.matrix), std::end(cb.matrix), set.matrix);
    std::copy(std::begin(cb.lumaWeights), std::end(cb.lumaWeights), set.lumaWeights);
    std::copy(std::begin(cb.adaptationWhite), std::end(cb.adaptationWhite), set.adaptationWhite);
    set.adaptationDegree = cb.adaptationDegree;
  }
  for (int i = 0; i < set.keyCount; ++i) {
    double c[3] = {set.keyY[i], set.keyCb[i], set.keyCr[i]};
    // Matrix first, then adaptation, as in TQAutoFix_FillTable, so the key colours follow the
    // table.
    TQColourBalance_ApplyMatrix(cb.matrix, cb.lumaWeights, c);
    TQChromaticAdapt_YCC(c[0], c[1], c[2], set.adaptationWhite[0], set.adaptationWhite[1],
                         set.adaptationWhite[2], set.adaptationDegree);
    set.keyY[i] = c[0];
    set.keyCb[i] = c[1];
    set.keyCr[i] = c[2];
  }
}

void LocalStep(QORAutoFixState& state, const QORAutoFixCurves& global, QORAutoFixCurves& local,
               const GamutCusps& cusps) {
  // The local set starts where the global one ended: its key colours are already toned and
  // balanced. The black output level and both key lumas are needed by TQAutoFix_BuildLocalCurve
  // and must be copied before it runs.
  local.blackOutputLevel = global.blackOutputLevel;
  local.keyLuma = global.keyLuma;
  local.keyLumaAfterTone = global.keyLumaAfterTone;
  local.keyCount = global.keyCount;
  std::copy(std::begin(global.keyY), std::end(global.keyY), local.keyY);
  std::copy(std::begin(global.keyCb), std::end(global.keyCb), local.keyCb);
  std::copy(std::begin(global.keyCr), std::end(global.keyCr), local.keyCr);
  TQAutoFix_BuildLocalCurve(state.autoFixStrength, local);
  ToneKeyColours(cusps, local);
  TQAutoFix_FillTable(state.localTable, local);
}

void Produce(QORAutoFixState& state, QORAutoFixCurves& global, QORAutoFixCurves& local) {
  const bool tone = state.autoFixSteps[0] != 0;
  const bool saturation = state.autoFixSteps[1] != 0;
  const bool balance = state.autoFixSteps[2] != 0;
  SetKeyColours(state, global);
  if (tone) ToneStep(state, global);
  if (saturation) TQAutoFix_SaturationGain(state, global);
  const GamutCusps& keyCusps = TQGamutCusps_ForEngine(state.engineColorSpace);
  ToneKeyColours(keyCusps, global);
  if (balance) ColourBalanceStep(state, global);
  TQAutoFix_FillTable(state.correctionTable, global);

  // The strength is tested again because the tone step may have set it to zero since the decision
  // was made. A failure in the local step also discards the global table, since both share the
  // handler in TQAutoFix_Produce.
  if (tone && state.autoFixStrength != 0) {
    LocalStep(state, global, local, keyCusps);
  } else {
    state.autoFixStrength = 0;
  }
  state.localBrightening = 0;
  // The lift is relative to the toned key, in 255ths: from 100 to 130 it is 30 * 255 / 100 = 76.5.
  // The test for zero protects the division.
  if (tone && state.autoFixStrength != 0 && local.keyLumaAfterTone != 0)
    state.localBrightening =
        (local.targetLuma - local.keyLumaAfterTone) * 255.0 / local.keyLumaAfterTone;
}

}  // namespace

void TQAutoFix_PrepareTable(QOR3DRGB& table) {
  if (!table.IsSetUp()) table.SetUpLUT();
}

void TQAutoFix_FillTable(QOR3DRGB& table, const QORAutoFixCurves& set) {
  TQAutoFix_PrepareTable(table);
  // The flag is down while nodes are rewritten, so an exception on the way leaves the table marked
  // as not set.
  table.SetValueSettingFlag(false);
  const GamutCusps& cusps = TQGamutCusps_ForTable(table.getColorSpace());
  table.clearCurrent();
  do {
    double Y, Cb, Cr;
    table.GetCurrentsYCC(Y, Cb, Cr);
    Y = std::clamp(Y, 0.0, 255.0);
    TQGamutToneMap(cusps, set.curve1.data(), Y, Cb, Cr);

    const double h = std::hypot(Cb, Cr);
    // The gain may add at most 10 to the chroma. A chroma of 50 with gain 1.3 would reach 65 and
    // is held at 60. A grey node has h = 0 and takes the other branch, so nothing is divided by
    // zero.
    if (h * set.saturationGain > h + 10.0) {
      Cb *= (h + 10.0) / h;
      Cr *= (h + 10.0) / h;
    } else {
      Cb *= set.saturationGain;
      Cr *= set.saturationGain;
    }

    const double H = set.curve2[CurveIndex(Y)] / 256.0;
    const double I = std::clamp(H, 0.0, 255.0);
    const double w = set.lumaWeights[static_cast<int>(I)];
    const double* M = set.matrix;
    // The weight fades the colour matrix in by luma: 0 keeps the toned colour and 1 applies the
    // matrix in full. The three results use the same unmodified Cb and Cr, which is why they go
    // into new variables.
    double y2 = (M[0] * H + M[1] * Cb + M[2] * Cr - I) * w + I;
    const double cb2 = (M[3] * H + M[4] * Cb + M[5] * Cr - Cb) * w + Cb;
    const double cr2 = (M[6] * H + M[7] * Cb + M[8] * Cr - Cr) * w + Cr;
    y2 = std::clamp(y2, 0.0, 255.0);
    double outCb = cb2, outCr = cr2;
    TQChromaticAdapt_YCC(y2, outCb, outCr, set.adaptationWhite[0], set.adaptationWhite[1],
                         set.adaptationWhite[2], set.adaptationDegree);
    table.SetCurrentsYCC(y2, outCb, outCr);
  } while (table.NextCurrentGridPos());
  table.SetValueSettingFlag(true);
}

void TQAutoFix_Produce(QORImagesRAW8_0* rgbImage, QORImageYCC24* yccImage, QORAutoFixState* state) {
  if (!rgbImage || !yccImage || !state) throw QORException(QORException::QOREX_PARAMETER);
  // This is thrown outside the try block, so an invalid analysis reaches the caller instead of
  // becoming a straight table.
  if (state->decision.analysisValid == 0) throw QORException(QORException::QOREX_NO_RESULT);

  auto global = std::make_unique<QORAutoFixCurves>();
  auto local = std::make_unique<QORAutoFixCurves>();
  global->Reset();
  local->Reset();
  // TQAutoFix_MaxCellChroma reads the analysis through this pointer and throws when it is null.
  state->decision.analysis = &state->analysis;

  // Grey pictures, and types ordered after them, are left unchanged with all steps marked as not
  // applied.
  if (state->decision.type >= kSceneGrey) {
    std::fill(std::begin(state->autoFixSteps), std::end(state->autoFixSteps), uint8_t{0});
    state->autoFixStrength = 0;
    TQAutoFix_PrepareTable(state->correctionTable);
    state->correctionTable.SetStraightTable();
    return;
  }
  std::fill(std::begin(state->autoFixSteps), std::end(state->autoFixSteps), uint8_t{1});
  // Manual exposure switches off the tone step, and with it local brightening; manual white
  // balance switches off the colour balance. Saturation stays on in both cases.
  if (state->exposureModeManual != 0) state->autoFixSteps[0] = 0;
  if (state->whiteBalanceManual != 0) state->autoFixSteps[2] = 0;

  try {
    Produce(*state, *global, *local);
  } catch (const QORException& e) {
    if (!e.canRecoveryException()) throw;
    state->autoFixStrength = 0;
    TQAutoFix_PrepareTable(state->correctionTable);
    state->correctionTable.SetStraightTable();
  }
}
