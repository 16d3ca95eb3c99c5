#pragma once
#include <array>
#include <cstdint>

#include "phototune/autofix/AutoFixRecords.h"
#include "phototune/autofix/SceneReferences.h"

// The pieces of the scene decision that other steps and the tests reach.

using QORCellFeatures = std::array<uint8_t, 8>;

// The class of the nearest reference, its weight and how certain the choice is (0..100).
struct QORPrototypeMatch {
  int32_t label = 0;
  int weight = 0;
  int certainty = 0;
};

// What classification keeps of one grid cell.
struct QORCellResult {
  QORPrototypeMatch match;
  int yMean = 0, cbMean = 0, crMean = 0;
};

struct QORSceneVote {
  int32_t type = 5;
  int strength = 0;
  int certainty = 0;
  int keyCell = 0;  // grid cell 0..35
};

QORCellFeatures TQAutoFix_Features(const QORAutoFixCell& cell);
int TQFeatureDistance(const QORCellFeatures& a, const uint8_t* b);
QORPrototypeMatch TQNearestPrototype(const QORCellFeatures& v, const QORSceneReference* set, int count);
QORSceneVote TQAutoFix_VoteScene(const std::array<QORCellResult, 36>& cells);
int TQAutoFix_KeyCell(const std::array<QORCellResult, 36>& cells, int32_t type);
int TQAutoFix_FaceSize(const QORAutoFixAnalysis& analysis);
void TQAutoFix_ClassifyCells(QORAutoFixAnalysis& analysis, QORSceneDecision& decision);
void TQAutoFix_DecideScene(QORAutoFixState& state);
void TQAutoFix_LocalStrength(QORSceneDecision& decision);
