#pragma once
// The arguments of the engine's correction steps, declared once: the handlers test
// a job's values against these rows when a run uses it, and the tools take their
// options, ranges and defaults from the same rows.
#include <array>
#include <climits>
#include <span>

#include "phototune/image/Export.h"

namespace phototune {

enum class Step : int {
  Brightness,
  Contrast,
  Sharpness,
  Shadeoff,
  Groundwork,
  Dust,
  Colour,
  SoftFocus,
  Pinhole,
  BackgroundBlur,
  RedEye,
  RedEyeAt,
  FishEye,
  Miniature,
  SmartSkin,
  FaceSharpness,
  BackLight,
  AutoFixScene,
};

// One whole number of a step and its range; kAny where the run tests it against the
// image (a centre, a row) rather than against fixed bounds.
struct StepArgument {
  const char* name;
  int min;
  int max;
};
inline constexpr int kAnyMin = INT_MIN, kAnyMax = INT_MAX;

struct StepRow {
  Step step;
  const char* name;  // the step's name in the tools: "brightness", "redeye-at"
  int feature;       // the engine's feature id of its job
  int count;         // the arguments in use
  int required;      // the leading arguments a caller must give
  std::array<StepArgument, 5> args;
  int fallback;      // the level a caller uses when it names none (first argument)
  const char* help;
};

PHOTOTUNE_API std::span<const StepRow> StepRows();
PHOTOTUNE_API const StepRow& StepArguments(Step step);

// Whether value lies in the range of the step's argument `index`.
inline bool StepAllows(Step step, int index, int value) {
  const StepArgument& a = StepArguments(step).args[index];
  return value >= a.min && value <= a.max;
}

}  // namespace phototune
