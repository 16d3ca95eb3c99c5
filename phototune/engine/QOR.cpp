#include "phototune/engine/QOR.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "phototune/engine/InputSize.h"
#include "phototune/engine/QORAnalysisBuffer.h"
#include "phototune/engine/QORParamState.h"
#include "phototune/engine/StageDrivers.h"
#include "phototune/engine/StagePlan.h"
#include "phototune/image/QORImagesRuntime8.h"

using namespace phototune::engine;

int QORInputSizeRefusal(int64_t width, int64_t height, int64_t stride) {
  if (width > 65535 || height > 65535) return QORException::QOREX_TOO_LARGE;
  if (width < 32 || height < 32) return QORException::QOREX_TOO_SMALL;
  if (stride * height > INT_MAX) return QORException::QOREX_TOO_LARGE;
  return 0;
}

namespace {

[[noreturn]] void Fail(QORException::QOREx_t code) { throw QORException(code); }

QORParamState& StateOf(QORParam& param) {
  if (param.lastError != TQR_SUCCESS || !param.state) Fail(QORException::QOREX_PARAMETER);
  return *static_cast<QORParamState*>(param.state);
}

// Bytes per pixel and row alignment of each caller format.
struct Layout {
  int bytes, align;
};
constexpr Layout kLayouts[7] = {{3, 4}, {4, 1}, {6, 1}, {3, 1}, {4, 1}, {3, 1}, {4, 1}};

int64_t StrideFor(int format, int64_t width) {
  const Layout l = kLayouts[format];
  return (width * l.bytes + l.align - 1) / l.align * l.align;
}

// The checks every caller image passes before the engine reads it.
void CheckPicture(const QORImageBase& img) {
  if (!img.CheckColorFormat() || !img.CheckColorSpace()) Fail(QORException::QOREX_PARAMETER);
}

void CheckInputSize(const QORImageBase& in) {
  if (const int refusal = QORInputSizeRefusal(in.GetWidth(), in.GetHeight(), 0)) Fail(static_cast<QORException::QOREx_t>(refusal));
}

// A stride shorter than a row would make every kernel read past the caller's rows.
void CheckStride(const QORImageBase& img) {
  if (img.GetStride() <= 0 ||
      img.GetStride() < static_cast<int64_t>(img.GetWidth()) * kLayouts[img.GetColorFormat()].bytes)
    Fail(QORException::QOREX_PARAMETER);
  if (const int refusal = QORInputSizeRefusal(img.GetWidth(), img.GetHeight(), img.GetStride())) Fail(static_cast<QORException::QOREx_t>(refusal));
}

// Caller 16-bit samples run 0..65535, the engine's 0..65280.
void ScaleIn(QORImageInstRGB48& img) {
  for (int y = 0; y < img.GetHeight(); ++y) {
    uint16_t* row = img.RowPtr(y);
    for (int i = 0; i < img.GetWidth() * 3; ++i)
      row[i] = static_cast<uint16_t>(static_cast<uint64_t>(row[i]) * 2139127681u >> 31);
  }
}

void ScaleOut(QORImageBase& out) {
  if (out.GetColorFormat() != QORImageBase::RAW8_8) return;
  for (int y = 0; y < out.GetHeight(); ++y) {
    uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(out.GetImagePtr()) +
                                                static_cast<int64_t>(y) * out.GetStride());
    for (int i = 0; i < out.GetWidth() * 3; ++i)
      row[i] = row[i] == 0 ? 0 : row[i] > 65280 ? 65535 : static_cast<uint16_t>(row[i] * 257u / 256u);
  }
}

// Runs f with the input as the engine reads it: a caller 16-bit picture rescaled in a copy.
template <class F>
void WithEngineSource(QORImageBase& input, F&& f) {
  if (input.GetColorFormat() != QORImageBase::RAW8_8) return f(input);
  QORImageRAW8_8 scaled(input.GetColorSpace());
  TQConv_AnyToRAW8_8(&input, &scaled);
  ScaleIn(scaled);
  f(scaled);
}

// An 8-bit copy of a at short side n: averaged when it shrinks, else nearest neighbour with
// the long side held to 10000.
void ReduceTo(QORImagesRAW8_0& a, QORImagesRAW8_0& out, int n, int inputW, int inputH) {
  int w = 0, h = 0;
  if (std::min(a.GetWidth(), a.GetHeight()) > n) {
    ShortSideSize(a.GetWidth(), a.GetHeight(), n, w, h);
    TQResizeAve_sRAW8_0(&a, &out, w, h);
    return;
  }
  ShortSideSize(inputW, inputH, n, w, h);
  const int longSide = std::max(w, h);
  if (longSide > 10000) {
    const double f = longSide / 10000.0;
    w = static_cast<int>(w / f);
    h = static_cast<int>(h / f);
  }
  TQResizeNN_sRAW8_0(&a, &out, w, h);
}

// The rest of the analysis buffer, made from A, for an input of w × h.
void FinishAnalysis(QORAnalysisBuffer& ab, CoordinateMapper& mapper, int w, int h) {
  ReduceTo(ab.imageA, ab.imageB, 640, w, h);
  TQConv_sRAW8_0ToYCC24(&ab.imageB, &ab.yccB);
  QORImagesRAW8_0 grey768;
  ReduceTo(ab.imageA, grey768, 768, w, h);
  TQConv_sRAW8_0ToY8(&grey768, &ab.grey);
  mapper.bWidth = ab.imageB.GetWidth();
  mapper.bHeight = ab.imageB.GetHeight();
  mapper.aWidth = ab.imageA.GetWidth();
  mapper.aHeight = ab.imageA.GetHeight();
  mapper.inputWidth = mapper.stageWidth = w;
  mapper.inputHeight = mapper.stageHeight = h;
  if (mapper.bWidth <= 0 || mapper.bHeight <= 0 || mapper.aWidth <= 0 || mapper.aHeight <= 0)
    Fail(QORException::QOREX_PARAMETER);
}

void BuildAnalysis(QORImageBase& src, QORAnalysisBuffer& ab, CoordinateMapper& mapper) {
  int aw = 0, ah = 0;
  QORAnalysisSize(src.GetWidth(), src.GetHeight(), aw, ah);
  TQResizeNN_AnyTosRAW8_0(&src, &ab.imageA, aw, ah);
  FinishAnalysis(ab, mapper, src.GetWidth(), src.GetHeight());
}

// The first image that runs fixes the context's colour space; a later one of the other
// space is refused.
void FixColorSpace(QORParamState& state, QORImageBase::colorSpace_t space) {
  if (state.colorSpace == QORImageBase::NotFixed)
    state.colorSpace = space;
  else if (state.colorSpace != space)
    Fail(QORException::QOREX_PARAMETER);
}

// A picture's rows [y0, y0 + n) as a picture of their own over the same memory (a DIB's
// rows are stored bottom up).
QORImageBase RowsOf(QORImageBase& pic, int y0, int n) {
  const int64_t first = pic.GetColorFormat() == QORImageBase::DIB8_0 ? pic.GetHeight() - y0 - n : y0;
  QORImageBase rows;
  rows.SetImageData(pic.GetWidth(), n, pic.GetStride(), static_cast<uint8_t*>(pic.GetImagePtr()) + first * pic.GetStride(),
                    pic.GetColorFormat(), pic.GetColorSpace());
  return rows;
}

// n rows of 16-bit pixels at p, as an image.
void WrapRows(QORImageRAW8_8& img, uint8_t* p, int w, int n, int64_t stride) {
  img.SetBufferWithoutCopy(reinterpret_cast<uint16_t*>(p), w, n, static_cast<int>(stride));
}

bool Overlap(QORImageBase& a, QORImageBase& b) {
  const auto* pa = static_cast<uint8_t*>(a.GetImagePtr());
  const auto* pb = static_cast<uint8_t*>(b.GetImagePtr());
  return pa < pb + static_cast<int64_t>(b.GetStride()) * b.GetHeight() &&
         pb < pa + static_cast<int64_t>(a.GetStride()) * a.GetHeight();
}

// The sharpness job a final run of these effect bits runs, or null.
const QORParamJobInfo* FinalSharpness(const QORParamState& state, int effect) {
  return (effect & 0x4) ? state.jobs.FindCurrentJob(kAdjustImageSharpness) : nullptr;
}

// Whether the final run of these stages can go down the picture in bands of rows, holding
// only a band and the rows the sharpness box reads instead of the full-size image and a copy
// of it: every stage it runs maps each pixel alone but sharpness. A cancelled sharpness
// leaves the result unsharpened, which the run redoes from the input, so with a progress
// function the input must be there to read again.
bool StagesRunInBands(const StageMasks& run) {
  return !(run.producing & 0x8) && !run.correction && !(run.effect & ~0x4) && !(run.tone & ~TonePoints::kCovered);
}

// The same for a caller's picture: the output may be the input itself (each row is read
// before it is written) but no other part of it, and a sharpness that may be cancelled needs
// the input whole while the output is written.
bool FinalRunsInBands(const QORParamState& state, const StageMasks& run, bool progress, QORImageBase& input,
                      QORImageBase& output) {
  if (!StagesRunInBands(run)) return false;
  if (!Overlap(input, output)) return true;
  return input.GetImagePtr() == output.GetImagePtr() && !(progress && FinalSharpness(state, run.effect));
}

constexpr int kBandRows = 16;

// The final run's image stages in bands: input rows go into 16-bit through a ring that
// holds what the sharpness box reads, then each band of results through the tone stage
// out. read(y, n, rows) puts input rows [y, y + n) into rows, which never spans two bands
// of kBandRows; a pass asks for each row once, in order. write(y, rows) takes a band.
template <class Read, class Write>
void RunFinalInBands(int w, int h, QORImageBase::colorSpace_t space, QORParamState& state, const StageMasks& run,
                     QORProgressFunction progress, void* data, Read&& read, Write&& write) {
  const QORParamJobInfo* sharp = FinalSharpness(state, run.effect);
  const TonePoints tone(state, run.tone);
  QORImageRAW8_8 band(space), ring(space);
  band.Create(w, kBandRows);
  auto pass = [&](bool sharpen) {
    std::unique_ptr<TQBoxRows> box;
    if (sharpen) {
      box = std::make_unique<TQBoxRows>(TQBoxRows::kSharpen, w, h, sharp->level, progress, data);
      if (!ring.GetImagePtr()) ring.Create(w, std::min(h, box->RowsRead()));
    }
    const TQRows rows{reinterpret_cast<uint8_t*>(ring.GetImagePtr()), ring.GetStride(), std::max(ring.GetHeight(), 1)};
    int fed = 0;
    for (int y0 = 0; y0 < h; y0 += kBandRows) {
      const int n = std::min(kBandRows, h - y0);
      QORImageRAW8_8 bandRows(space);
      WrapRows(bandRows, reinterpret_cast<uint8_t*>(band.GetImagePtr()), w, n, band.GetStride());
      if (box) {
        for (int y = y0; y < y0 + n; ++y) {
          for (const int want = std::min(h, y + box->Radius() + 1); fed < want; ++fed) {
            QORImageRAW8_8 slot(space);
            WrapRows(slot, reinterpret_cast<uint8_t*>(rows.Row(fed)), w, 1, rows.stride);
            read(fed, 1, slot);
          }
          box->Row(y, rows, bandRows.RowPtr(y - y0));
        }
      } else {
        read(y0, n, bandRows);
      }
      tone.Apply(bandRows);
      write(y0, bandRows);
    }
    if (box) box->Done();
  };
  if (!sharp) return pass(false);
  try {
    pass(true);
  } catch (const QORException& e) {
    // As the whole-picture filter does: a cancelled sharpness is left out and the run goes on.
    if (e.code() != QORException::QOREX_NO_RESULT) throw;
    pass(false);
  }
}

// The band run from a caller's picture into a caller's picture.
void RunFinalInBands(QORImageBase& src, QORImageBase& output, QORParamState& state, const StageMasks& run,
                     QORProgressFunction progress, void* data) {
  RunFinalInBands(
      src.GetWidth(), src.GetHeight(), src.GetColorSpace(), state, run, progress, data,
      [&](int y, int n, QORImageRAW8_8& rows) {
        QORImageBase in = RowsOf(src, y, n);
        TQConv_AnyToRAW8_8(&in, &rows);
      },
      [&](int y, QORImageRAW8_8& rows) {
        QORImageBase out = RowsOf(output, y, rows.GetHeight());
        TQConv_RAW8_8ToAny(&rows, &out);
        ScaleOut(out);
      });
}

// What the band run makes of each 8-bit sample of each channel without sharpness: a row of
// the 256 grey pixels through the band run's conversions and tone stage, entry v × 3 + c.
std::vector<uint8_t> SampleTable(QORImageBase::colorSpace_t space, const TonePoints& tone) {
  std::vector<uint8_t> table(256 * 3);
  for (int v = 0; v < 256; ++v) table[v * 3] = table[v * 3 + 1] = table[v * 3 + 2] = static_cast<uint8_t>(v);
  QORImageBase ramp;
  ramp.SetImageData(256, 1, 256 * 3, table.data(), QORImageBase::RAW8_0, space);
  QORImageRAW8_8 wide(space);
  wide.Create(256, 1);
  TQConv_AnyToRAW8_8(&ramp, &wide);
  tone.Apply(wide);
  TQConv_RAW8_8ToAny(&wide, &ramp);
  return table;
}

// The stages a final run runs: the entered ones with the pending ones, the sensing only
// where it has not run or asks to run again, and the automatic fix's producing again when
// its correction was entered.
StageMasks FinalMasks(QORJobList& jobs) {
  const StageMasks P = jobs.Pending();
  const StageMasks& E = jobs.Entered();
  StageMasks next = E;
  next.sensing = P.sensing & ~(E.sensing & ~kSensingRerun);
  next.producing = P.producing | ((E.correction & 0x80) ? 0x8 : 0);
  next.correction |= P.correction;
  next.effect |= P.effect;
  next.tone |= P.tone;
  return next;
}

// What a cache cell holds: a cell still empty since SetImage holds the working image.
QORImageRAW8_8& Held(QORAnalysisBuffer::CacheCell& cell, QORImageRAW8_8& working) {
  return cell.image.GetImagePtr() ? cell.image : working;
}

// One image stage of a preview run on its cache cell.
template <class Driver>
void RunCachedStage(const StageStep& step, QORImageRAW8_8& prev, QORImageRAW8_8& working,
                    QORAnalysisBuffer::CacheCell& cell, QORStageReport::Image& report, Driver&& driver) {
  report.flags = step.flags;
  if (step.cont && step.flags == 0) {
    report.action = QORStageReport::kReused;
    return;
  }
  if (!step.cont || !cell.image.GetImagePtr()) TQConv_RAW8_8ToRAW8_8(step.cont ? &working : &prev, &cell.image);
  if (step.flags != 0) driver(cell.image, step.flags);
  cell.mask = step.cont ? cell.mask | step.flags : step.flags;
  report.action = step.flags != 0 ? QORStageReport::kRan : QORStageReport::kCopied;
}

// What a final run of these stages reports.
QORStageReport FinalReport(const StageMasks& run) {
  QORStageReport r;
  r.sensing = run.sensing;
  r.producing = run.producing;
  r.correction = {run.correction ? QORStageReport::kRan : QORStageReport::kSkipped, run.correction};
  r.effect = {run.effect ? QORStageReport::kRan : QORStageReport::kSkipped, run.effect};
  r.tone = {run.tone ? QORStageReport::kRan : QORStageReport::kSkipped, run.tone};
  return r;
}

// The producing bits a final run in rows may run: the tone table's, made from the job
// levels alone. The others read the analysis buffer, which a run in rows makes only as the
// rows pass.
constexpr int kRowsProducing = 0x80 | 0x100;

// Whether a final run of these stages can take the picture in rows, in one pass: no
// sensing (it reads the analysis buffer before any row runs) and a sharpness that cannot
// be cancelled into a second pass.
bool FinalRunsInRows(const QORParamState& state, const StageMasks& run, bool progress) {
  return !run.sensing && !(run.producing & ~kRowsProducing) && StagesRunInBands(run) &&
         !(progress && FinalSharpness(state, run.effect));
}

}  // namespace

QOR::QOR() = default;

QOR::~QOR() {
  try {
    m_analysis.reset();
    m_working.reset();
  } catch (...) {
  }
}

template <class F>
bool QOR::Guarded(F&& body) {
  try {
    body();
    m_lastError = TQR_SUCCESS;
    return true;
  } catch (const QORException& e) {
    m_lastError = e.getTQResult();
  } catch (const std::bad_alloc&) {
    m_lastError = TQR_MEMORY;
  } catch (...) {
    m_lastError = TQR_UNEXPECTED;
  }
  return false;
}

bool QOR::Init() {
  ClearBuffer();
  m_shortSide = 0;
  m_progress = nullptr;
  m_progressData = nullptr;
  return true;
}

void QOR::ClearBuffer() {
  m_analysis.reset();
  m_working.reset();
  m_lastError = TQR_SUCCESS;
}

void QOR::GetVersion(int& major, int& minor, int& revision) {
  major = 8;
  minor = 0;
  revision = 0;
}

void QOR::SetQORShortSize(int shortSide) { m_shortSide = shortSide; }
tagTQRESULT QOR::GetErrorCode() { return m_lastError; }

void QOR::GetOutputImageSize(int& width, int& height) {
  width = m_working ? m_working->GetWidth() : 0;
  height = m_working ? m_working->GetHeight() : 0;
}

void QOR::GetOutputMemorySize(QORImageBase::colorFormat_t format, unsigned int& size, int& stride) {
  size = 0;
  stride = 0;
  if (!m_working || format < 0 || format > 6) return;
  const int64_t s = StrideFor(format, m_working->GetWidth());
  const int64_t bytes = s * m_working->GetHeight();
  if (s > INT_MAX || bytes <= 0 || bytes > INT_MAX) return;
  stride = static_cast<int>(s);
  size = static_cast<unsigned>(bytes);
}

void QOR::SetProgressFunction(bool (*progress)(int, void*), void* data) {
  m_progress = progress;
  m_progressData = data;
}

bool QOR::SetImage(QORParam& param, QORImageBase& input) {
  return Guarded([&] {
    try {
      StateOf(param);
      if (!input.CheckColorFormat() || !input.CheckColorSpace() || !input.GetImagePtr() || input.GetStride() <= 0)
        Fail(QORException::QOREX_PARAMETER);
      CheckInputSize(input);
      CheckStride(input);
      if (m_shortSide >= 1 && m_shortSide <= 31) Fail(QORException::QOREX_TOO_SMALL);
      QORParamState& state = StateOf(param);
      m_analysis.reset();
      m_working.reset();
      m_analysis = std::make_unique<QORAnalysisBuffer>();
      m_working = std::make_unique<QORImageRAW8_8>(input.GetColorSpace());
      WithEngineSource(input, [&](QORImageBase& src) {
        const int w = src.GetWidth(), h = src.GetHeight(), s = m_shortSide;
        if (s == 0) {
          TQConv_AnyToRAW8_8(&src, m_working.get());
        } else {
          int ww = w, wh = h;
          if (s < std::min(w, h)) ShortSideSize(w, h, s, ww, wh);
          TQResize_AnyToRAW8_8(&src, m_working.get(), ww, wh);
        }
        BuildAnalysis(src, *m_analysis, state.mapper);
      });
      state.faceImageWidth = state.mapper.bWidth;
      state.faceImageHeight = state.mapper.bHeight;
      // The cells stay empty, holding the working image, until a stage writes one.
      for (QORAnalysisBuffer::CacheCell* cell : {&m_analysis->correction, &m_analysis->effect, &m_analysis->tone}) {
        cell->image.SetColorSpace(m_working->GetColorSpace());
        cell->mask = 0;
      }
    } catch (...) {
      m_analysis.reset();
      m_working.reset();
      throw;
    }
  });
}

bool QOR::Exec(QORParam& param) {
  return Guarded([&] {
    if (!m_working || !m_analysis) Fail(QORException::QOREX_NO_IMAGE);
    QORParamState& state = StateOf(param);
    QORJobList& jobs = state.jobs;
    m_report = QORStageReport();
    try {
      FixColorSpace(state, m_working->GetColorSpace());
      const int sensing = jobs.Pending().sensing & ~(jobs.Entered().sensing & ~kSensingRerun);
      if (sensing) RunSensing(*m_analysis, state, sensing);
      m_report.sensing = sensing;
      jobs.Entered().sensing |= jobs.Pending().sensing;
    } catch (...) {
      jobs.DropPendingJobs();
      throw;
    }
    if (m_progress) m_progress(100, m_progressData);
    jobs.DropPendingJobs();
  });
}

bool QOR::Exec(QORParam& param, QORImageBase& output) { return RunPreview(param, output, true); }
bool QOR::ExecNoEntry(QORParam& param, QORImageBase& output) { return RunPreview(param, output, false); }

bool QOR::RunPreview(QORParam& param, QORImageBase& output, bool enter) {
  return Guarded([&] {
    if (!m_working || !m_analysis) Fail(QORException::QOREX_NO_IMAGE);
    QORParamState& state = StateOf(param);
    QORImageRAW8_8& working = *m_working;
    QORAnalysisBuffer& ab = *m_analysis;
    if (output.GetColorSpace() != working.GetColorSpace() || !output.CheckColorFormat() ||
        !output.CheckColorSpace())
      Fail(QORException::QOREX_PARAMETER);
    unsigned size = 0;
    int stride = 0;
    GetOutputMemorySize(output.GetColorFormat(), size, stride);
    if (output.GetWidth() != working.GetWidth() || output.GetHeight() != working.GetHeight() ||
        output.GetStride() != stride || !output.GetImagePtr())
      Fail(QORException::QOREX_PARAMETER);

    QORJobList& jobs = state.jobs;
    m_report = QORStageReport();
    try {
      FixColorSpace(state, working.GetColorSpace());
      const RunPlan plan = PlanPreview(jobs.Pending(), jobs.Entered(), ab.correction.mask, ab.effect.mask, ab.tone.mask);
      state.mapper.stageWidth = Held(ab.correction, working).GetWidth();
      state.mapper.stageHeight = Held(ab.correction, working).GetHeight();
      if (state.mapper.stageWidth <= 0 || state.mapper.stageHeight <= 0) Fail(QORException::QOREX_PARAMETER);
      if (plan.sensing) RunSensing(ab, state, plan.sensing);
      m_report.sensing = plan.sensing;
      if (plan.producing) RunProducing(working, ab, state, plan.producing);
      m_report.producing = plan.producing;
      RunCachedStage(plan.correction, working, working, ab.correction, m_report.correction,
                     [&](QORImageRAW8_8& img, int flags) { RunCorrection(img, state, flags, ab.tone.image); });
      RunCachedStage(plan.effect, Held(ab.correction, working), working, ab.effect, m_report.effect,
                     [&](QORImageRAW8_8& img, int flags) {
                       RunEffect(img, state, flags, m_progress, m_progressData, ab.tone.image);
                     });
      RunCachedStage(plan.tone, Held(ab.effect, working), working, ab.tone, m_report.tone,
                     [&](QORImageRAW8_8& img, int flags) { RunTone(img, state, flags); });
    } catch (...) {
      jobs.DropPendingJobs();
      throw;
    }
    if (m_progress) m_progress(100, m_progressData);
    enter ? jobs.EnterPendingJobs() : jobs.DropPendingJobs();
    TQConv_RAW8_8ToAny(&Held(ab.tone, working), &output);
    ScaleOut(output);
  });
}

// A final run drops the working image and the caches: its analysis buffer is of its input.
void QOR::BeginFinal() {
  m_analysis.reset();
  m_working.reset();
  m_shortSide = 0;
  m_analysis = std::make_unique<QORAnalysisBuffer>();
  m_report = QORStageReport();
}

bool QOR::ExecFinal(QORParam& param, QORImageBase& input, QORImageBase& output) {
  return Guarded([&] {
    QORParamState& state = StateOf(param);
    CheckPicture(input);
    CheckPicture(output);
    if (input.GetColorSpace() != output.GetColorSpace() || input.GetColorFormat() != output.GetColorFormat())
      Fail(QORException::QOREX_PARAMETER);
    CheckInputSize(input);
    if (output.GetWidth() != input.GetWidth() || output.GetHeight() != input.GetHeight() ||
        output.GetStride() != input.GetStride() || !input.GetImagePtr() || !output.GetImagePtr() ||
        output.GetStride() <= 0)
      Fail(QORException::QOREX_PARAMETER);
    CheckStride(input);

    BeginFinal();
    QORJobList& jobs = state.jobs;
    try {
      FixColorSpace(state, input.GetColorSpace());
      StageMasks& E = jobs.Entered();
      const StageMasks run = FinalMasks(jobs);
      const bool bands = FinalRunsInBands(state, run, m_progress != nullptr, input, output);
      QORImageRAW8_8 full(input.GetColorSpace());
      WithEngineSource(input, [&](QORImageBase& src) {
        BuildAnalysis(src, *m_analysis, state.mapper);
        if (!bands) return TQConv_AnyToRAW8_8(&src, &full);
        E = run;
        if (run.sensing) RunSensing(*m_analysis, state, run.sensing);
        if (run.producing) RunProducing(full, *m_analysis, state, run.producing);
        RunFinalInBands(src, output, state, run, m_progress, m_progressData);
      });
      if (!bands) {
        E = run;
        QORImageRAW8_8 scratch(input.GetColorSpace());
        if (run.sensing) RunSensing(*m_analysis, state, run.sensing);
        if (run.producing) RunProducing(full, *m_analysis, state, run.producing);
        if (run.correction) RunCorrection(full, state, run.correction, scratch);
        if (run.effect) RunEffect(full, state, run.effect, m_progress, m_progressData, scratch);
        if (run.tone) RunTone(full, state, run.tone);
      }
      m_report = FinalReport(run);
      if (m_progress) m_progress(100, m_progressData);
      jobs.EnterPendingJobs();
      if (!bands) {
        TQConv_RAW8_8ToAny(&full, &output);
        ScaleOut(output);
      }
    } catch (...) {
      jobs.DropPendingJobs();
      throw;
    }
  });
}

bool QOR::FinalRunsInRows(QORParam& param) {
  bool rows = false;
  Guarded([&] {
    QORParamState& state = StateOf(param);
    rows = ::FinalRunsInRows(state, FinalMasks(state.jobs), m_progress != nullptr);
  });
  return rows;
}

bool QOR::ExecFinalInRows(QORParam& param, int width, int height, QORImageBase::colorSpace_t space,
                          QORRowSource& source, QORRowSink& sink) {
  return Guarded([&] {
    QORParamState& state = StateOf(param);
    QORImageBase picture;
    picture.SetImageData(width, height, width * 3, nullptr, QORImageBase::RAW8_0, space);
    CheckPicture(picture);
    CheckInputSize(picture);
    CheckStride(picture);
    BeginFinal();
    QORJobList& jobs = state.jobs;
    try {
      FixColorSpace(state, space);
      const StageMasks run = FinalMasks(jobs);
      if (!::FinalRunsInRows(state, run, m_progress != nullptr)) Fail(QORException::QOREX_PARAMETER);
      jobs.Entered() = run;
      QORImageRAW8_8 none(space);
      if (run.producing) RunProducing(none, *m_analysis, state, run.producing);
      const int64_t stride = static_cast<int64_t>(width) * 3;
      std::vector<uint8_t> staged(static_cast<size_t>(stride) * kBandRows), written(staged.size());
      QORAnalysisRows analysis(m_analysis->imageA, width, height, space);
      int stagedAt = -kBandRows, next = 0;
      if (!FinalSharpness(state, run.effect)) {
        // Every sample then goes alone through the same steps: into 16 bits, the tone stage
        // and back. Each channel's 256 answers, found once by those steps, map the rows.
        const std::vector<uint8_t> table = SampleTable(space, TonePoints(state, run.tone));
        for (int y = 0; y < height; y += kBandRows) {
          const int count = std::min(kBandRows, height - y);
          if (!source.Read(staged.data(), stride, count)) Fail(QORException::QOREX_NO_IMAGE);
          for (int k = 0; k < count; ++k) {
            uint8_t* row = staged.data() + k * stride;
            analysis.Take(y + k, row);
            for (int64_t i = 0; i < stride; i += 3) {
              row[i] = table[row[i] * 3];
              row[i + 1] = table[row[i + 1] * 3 + 1];
              row[i + 2] = table[row[i + 2] * 3 + 2];
            }
          }
          if (!sink.Write(staged.data(), stride, count)) Fail(QORException::QOREX_UNEXPECTED);
        }
      } else RunFinalInBands(
          width, height, space, state, run, m_progress, m_progressData,
          [&](int y, int n, QORImageRAW8_8& rows) {
            if (y >= stagedAt + kBandRows) {
              stagedAt = y / kBandRows * kBandRows;
              const int count = std::min(kBandRows, height - stagedAt);
              if (stagedAt != next) Fail(QORException::QOREX_UNEXPECTED);
              if (!source.Read(staged.data(), stride, count)) Fail(QORException::QOREX_NO_IMAGE);
              for (int k = 0; k < count; ++k) analysis.Take(next + k, staged.data() + k * stride);
              next += count;
            }
            QORImageBase in;
            in.SetImageData(width, n, static_cast<int>(stride), staged.data() + (y - stagedAt) * stride,
                            QORImageBase::RAW8_0, space);
            TQConv_AnyToRAW8_8(&in, &rows);
          },
          [&](int, QORImageRAW8_8& rows) {
            QORImageBase out;
            out.SetImageData(width, rows.GetHeight(), static_cast<int>(stride), written.data(), QORImageBase::RAW8_0,
                             space);
            TQConv_RAW8_8ToAny(&rows, &out);
            if (!sink.Write(written.data(), stride, rows.GetHeight())) Fail(QORException::QOREX_UNEXPECTED);
          });
      FinishAnalysis(*m_analysis, state.mapper, width, height);
      m_report = FinalReport(run);
      if (m_progress) m_progress(100, m_progressData);
      jobs.EnterPendingJobs();
    } catch (...) {
      jobs.DropPendingJobs();
      throw;
    }
  });
}
