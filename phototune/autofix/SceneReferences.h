#pragma once
#include <cstdint>

// The classifier's reference cells: eight feature percentages, the scene class and a
// weight. Rows 0..267 are class 5, 268..410 class 4, 411..577 class 6, 578..602 class 1.
struct QORSceneReference {
  uint8_t features[8];
  int32_t label;
  uint8_t weight;  // 47..100
};

constexpr int kSceneReferenceCount = 603;
extern const QORSceneReference kSceneReferences[kSceneReferenceCount];
