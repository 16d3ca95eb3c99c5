/*
 * Keeps a compile-time table with one row per step, holding its name, job id, argument limits and
 * help text. Callers get the whole table from StepRows or a single row from StepArguments, which
 * uses the step's value as the index. That lookup relies on the rows standing in the order of
 * Step, so a static assertion checks the order during the build. The limits are only data here;
 * nothing in these functions tests a value against them.
 */
#include "phototune/image/StepArguments.h"

#include <iterator>

namespace phototune {

namespace {

constexpr StepArgument Level(int min, int max) { return {"N", min, max}; }
// Shared by both red-eye rows, so a change here moves the strength limits of the two together.
constexpr StepArgument kStrength{"N", 1, 3};
constexpr StepArgument kType{"T", 1, 3};
// For arguments without limits of their own, such as X, Y or ROW; one with a single bound is
// written out instead, as Dust's R is with 1 to kAnyMax.
constexpr StepArgument Any(const char* name) { return {name, kAnyMin, kAnyMax}; }

// In the order of Step. The feature ids are the engine's job ids.
constexpr StepRow kRows[] = {
    {Step::Brightness, "brightness", 7, 1, 1, {Level(-100, 100)}, 0, "brightness"},
    {Step::Contrast, "contrast", 6, 1, 1, {Level(-100, 100)}, 0, "contrast"},
    {Step::Sharpness, "sharpness", 8, 1, 1, {Level(1, 10)}, 5, "sharpness"},
    {Step::Shadeoff, "shadeoff", 9, 1, 1, {Level(1, 10)}, 5, "shading off"},
    {Step::Groundwork, "groundwork", 10, 1, 1, {Level(1, 10)}, 5, "the paper's ground removed"},
    {Step::Dust,
     "dust",
     11,
     3,
     3,
     {Any("X"), Any("Y"), StepArgument{"R", 1, kAnyMax}},
     0,
     "fill the circle at X,Y of radius R from its surroundings"},
    {Step::Colour,
     "colour",
     17,
     5,
     4,
     {StepArgument{"C", -300, 300}, StepArgument{"M", -300, 300}, StepArgument{"Y", -300, 300},
      StepArgument{"D", -300, 300}, StepArgument{"MODE", 0, 1}},
     0,
     "cyan, magenta, yellow, density; MODE 0 curves\n(the default) or 1 density"},
    {Step::SoftFocus, "softfocus", 25, 1, 1, {Level(1, 10)}, 5, "soft focus"},
    {Step::Pinhole, "pinhole", 26, 1, 1, {Level(1, 10)}, 5, "pinhole"},
    {Step::BackgroundBlur, "bgblur", 24, 1, 1, {Level(1, 10)}, 5, "background blur round the object of --mask"},
    {Step::RedEye, "redeye", 2, 1, 1, {kStrength}, 2, "remove the red eyes the engine finds, strength N"},
    {Step::RedEyeAt,
     "redeye-at",
     3,
     5,
     5,
     {Any("L"), Any("T"), Any("R"), Any("B"), kStrength},
     0,
     "remove red eye inside the rectangle, strength N"},
    {Step::FishEye, "fisheye", 22, 3, 3, {kType, Any("X"), Any("Y")}, 1, "fish-eye of type T round the pixel X,Y"},
    {Step::Miniature,
     "miniature",
     23,
     2,
     2,
     {kType, Any("ROW")},
     1,
     "miniature of type T (1 the widest sharp band) round row ROW"},
    {Step::SmartSkin, "skin", 4, 1, 1, {Level(1, 10)}, 5, "smart skin"},
    {Step::FaceSharpness, "face-sharpness", 12, 1, 1, {Level(1, 10)}, 5, "face sharpness"},
    {Step::BackLight, "backlight", 14, 1, 1, {Level(1, 10)}, 5, "backlight correction"},
    {Step::AutoFixScene,
     "scene",
     1,
     1,
     1,
     {StepArgument{"N", -1, 3}},
     -1,
     "-1 automatic, 0 none, 1 landscape, 2 portrait, 3 night"},
};

// Compares each row's step value with its index: with the first two rows swapped, row 0 would hold
// Contrast, whose value is 1, and the answer would be false.
constexpr bool InStepOrder() {
  for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i)
    if (static_cast<int>(kRows[i].step) != i) return false;
  return true;
}
static_assert(InStepOrder(), "the rows stand in the order of Step");

}  // namespace

// The span views a constexpr array of static storage, so it stays valid for the whole run.
std::span<const StepRow> StepRows() { return kRows; }

// The index is not checked: the step must have a row, from 0 for Brightness to 17 for
// AutoFixScene, so a new Step needs its row added too.
const StepRow& StepArguments(Step step) { return kRows[static_cast<int>(step)]; }

}  // namespace phototune
