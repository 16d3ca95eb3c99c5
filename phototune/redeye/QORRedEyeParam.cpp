/*
 * Fills the red-eye parameters: the constructor zeroes the thresholds and switches the rules off,
 * and a preset then assigns every field, so one preset can replace another and leave nothing
 * behind. Both presets go through one helper that holds the values they share. A preset also sets
 * the two strengths, so a chosen strength has to be applied after it.
 */
#include "phototune/redeye/QORRedEyeParam.h"

#include <cstring>
#include <initializer_list>

QORRedEyeParam::QORRedEyeParam() {
  std::memset(rule, 0, sizeof rule);
  redHueShare = ringRednessFactor = yContrast = redSatContrast = ring2GreyFactor = 0;
  darkMeanYMax = meanYMax = meanYMin = redSatMeanMin = redSatMeanMax = redSatMaxMin = redStdMin = 0;
  satRangeMin = rStepMin = satStepMin = ring1YMax = ring4YMin = ring1YMin = yRangeMin = 0;
  ring1RedRangeMin = ring2YRangeMax = ring4HueLimit = ring4OffHueShare = ring4SaturatedHueLimit = 0;
  ring4SatMin = ring4SatMax = ring4CellSatMin = ring4CellSatMax = ring1EdgeMeanMin = ring2EdgeRangeMin = 0;
  edgeCentroidFactor = centralEdgeRatio = centralEdgeShare = coreHueMax = 0;
  minAspect = minRelativeSize = minPerimeterAgreement = maxDirectionShare = minFill = 0;
  // While ellipseScale is 0, a correction with this object is refused, because its ellipse would
  // have no radius; a preset has to be set first.
  ellipseScale = luminanceStrength = chromaStrength = 0;
  expLumDistance = expLumSaturation = expLumBrightness = expChromaDistance = expChromaSaturation = 0;
  pairAreaRatio = pairMinDistance = pairMaxDistance = 0;
  pairMaxDifference = 0;
}

QORRedEyeParam::~QORRedEyeParam() = default;

namespace {

// What the two presets share; `fix` picks the automatic fix's value where they differ.
void SetPreset(QORRedEyeParam& p, bool fix) {
  for (int i = 0; i < QORRedEyeParam::kRuleCount; ++i) p.rule[i] = true;
  // These indices into rule are the five that stay off in both presets.
  for (int off : {1, 14, 16, 20, 26}) p.rule[off] = false;
  // a is the automatic fix's value and b the automatic removal's: pick(0.3, 0.4) gives 0.3 when
  // fix is true.
  const auto pick = [fix](auto a, auto b) { return fix ? a : b; };
  p.redHueShare = pick(0.3, 0.4);
  p.ringRednessFactor = pick(0.76, 0.75);
  p.darkMeanYMax = 137;
  p.meanYMax = 170;
  p.meanYMin = 35;
  p.redSatMeanMin = pick(29, 34);
  p.redSatMeanMax = 90;
  p.redSatMaxMin = 48;
  p.redStdMin = pick(15, 18);
  p.yContrast = pick(0.61, 0.57);
  p.satRangeMin = 24;
  p.redSatContrast = 0.6;
  p.rStepMin = pick(0, 5);
  p.satStepMin = 14;
  p.ring1YMax = 245;
  p.ring4YMin = 56;
  p.ring1YMin = 15;
  p.yRangeMin = 60;
  p.ring1RedRangeMin = 30;
  p.ring2YRangeMax = 92;
  p.ring4HueLimit = 40;
  p.ring4OffHueShare = 30;
  p.ring4SaturatedHueLimit = pick(34, 32);
  p.ring2GreyFactor = 0.68;
  p.ring4SatMin = 8;
  p.ring4SatMax = 62;
  p.ring4CellSatMin = 9;
  p.ring4CellSatMax = 71;
  p.ring1EdgeMeanMin = 9;
  p.ring2EdgeRangeMin = 62;
  p.edgeCentroidFactor = pick(1.21, 1.2);
  p.centralEdgeRatio = 1.26;
  p.centralEdgeShare = 0.41;
  p.coreHueMax = 13;

  // Where the shape minima differ, the automatic fix has the lower one, here 0.36 against 0.41.
  p.minAspect = pick(0.36, 0.41);
  p.minRelativeSize = pick(0.0035, 0.004);
  p.minPerimeterAgreement = 0.59;
  p.maxDirectionShare = 0.7;
  p.minFill = pick(0.38, 0.41);

  p.ellipseScale = 1.5;
  // This strength and the next equal those of level 2 in TQRedEye_SetStrength.
  p.luminanceStrength = 0.5;
  p.chromaStrength = 0.8;
  p.expLumDistance = 2;
  p.expLumSaturation = 1;
  p.expLumBrightness = 1;
  p.expChromaDistance = 3;
  p.expChromaSaturation = 2;

  p.pairAreaRatio = pick(0.45, 0.5);
  p.pairMinDistance = pick(3.5, 5.0);
  p.pairMaxDistance = pick(13.2, 13.0);
  p.pairMaxDifference = pick(205, 200);
}

}  // namespace

void QORRedEyeParam::SetAutoFixPreset() { SetPreset(*this, true); }
void QORRedEyeParam::SetAutoRedeyePreset() { SetPreset(*this, false); }
