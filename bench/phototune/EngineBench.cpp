// The correction engine's runs through its exported interface, as a caller makes them: the
// photo and the result are the caller's 8-bit pictures, made outside the timing. Each run
// checks what the engine says its stages did, so that a faster figure is never one of a
// run that left work out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "BenchMeasure.h"
#include "EngineCases.h"

using namespace phototune::bench;

namespace {

using Report = QORStageReport;

bool Ran(const Report::Image& s, int flags) { return s.action == Report::kRan && (s.flags & flags) == flags; }

// Brightness and contrast (0x8) and fine tune (0x10) in the tone stage, sharpness (0x4) in
// the effect stage.
bool RanAll(const Report& r) { return Ran(r.tone, 0x8 | 0x10) && Ran(r.effect, 0x4); }

std::string Bound(double mib) {
  char text[64];
  std::snprintf(text, sizeof text, "bound by the engine's sizes %.1f MB", mib);
  return text;
}

void BM_Preview(benchmark::State& state) {
  int w = 0, h = 0;
  PreviewSize(w, h);
  Picture out(w, h);
  QORImageBase in = CallerView(Photo24());
  bool ok = true;
  Measure(state, [&] {
    Engine e;
    e.qor.SetQORShortSize(kPreviewShort);
    ok = ok && e.qor.SetImage(e.param, in) && QueueCorrections(e.param) && e.qor.Exec(e.param, out.image) &&
         RanAll(e.qor.LastStageReport());
  });
  if (!ok) return state.SkipWithError("the preview failed or left a stage out");
  state.SetLabel("SetImage of 6000x4000, preview at " + std::to_string(w) + "x" + std::to_string(h) +
                 " with its analysis pictures, all stages; " + Bound(PreviewBoundMiB()));
}

void BM_ToneJob(benchmark::State& state) {
  int w = 0, h = 0;
  PreviewSize(w, h);
  Picture out(w, h);
  QORImageBase in = CallerView(Photo24());
  Engine e;
  e.qor.SetQORShortSize(kPreviewShort);
  if (!e.qor.SetImage(e.param, in) || !QueueCorrections(e.param) || !e.qor.Exec(e.param, out.image))
    return state.SkipWithError("the first preview failed");
  bool ok = true;
  int turn = 0;
  Measure(
      state,
      [&] {
        QOR_AdjustImageBrightnessOn(&e.param, kNextBrightness[turn ^= 1]);
        const Report& r = e.qor.LastStageReport();
        ok = ok && e.qor.Exec(e.param, out.image) && Ran(r.tone, 0x8 | 0x10) &&
             r.correction.action == Report::kReused && r.effect.action == Report::kReused;
      },
      static_cast<double>(w) * h);
  if (!ok) return state.SkipWithError("the run after one more brightness job ran more than the tone stage");
  state.SetLabel("one more brightness job, then the preview: the tone stage alone on the effect cache; " +
                 Bound(ToneRunBoundMiB()));
}

void BM_Final(benchmark::State& state) {
  QORImageBase in = CallerView(Photo8());
  Picture out(kFinalWidth, kFinalHeight);
  bool ok = true;
  Measure(
      state,
      [&] {
        Engine e;
        ok = ok && QueueCorrections(e.param) && e.qor.ExecFinal(e.param, in, out.image) &&
             RanAll(e.qor.LastStageReport());
      },
      static_cast<double>(kFinalWidth) * kFinalHeight);
  if (!ok) return state.SkipWithError("the final run failed or left a stage out");
  state.SetLabel("ExecFinal of " + std::to_string(kFinalWidth) + "x" + std::to_string(kFinalHeight) +
                 " with its analysis pictures; " + Bound(FinalBoundMiB()));
}

}  // namespace

BENCHMARK(BM_Preview)->Name("engine_preview/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneJob)->Name("engine_tone_job/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Final)->Name("engine_final_8mp/phototune")->Unit(benchmark::kMillisecond)->UseRealTime();
