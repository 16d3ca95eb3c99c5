#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <climits>
#include <vector>

#include "phototune/correction/RGBFineTune.h"
#include "phototune/engine/QOR.h"
#include "phototune/engine/QORAnalysisBuffer.h"
#include "phototune/engine/QORFunctions.h"
#include "phototune/engine/StagePlan.h"

using namespace phototune::engine;

namespace {

// A caller picture of 8-bit RGB with a gradient, and its memory.
struct Picture {
  std::vector<uint8_t> bytes;
  QORImageBase image;
  Picture(int w, int h, QORImageBase::colorSpace_t space = QORImageBase::sRGB, int stride = 0) {
    if (stride == 0) stride = w * 3;
    bytes.assign(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x) bytes[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>((x + 3 * y) & 0xFF);
    image.SetImageData(w, h, stride, bytes.data(), QORImageBase::RAW8_0, space);
  }
};

// A caller picture of any format with pseudo-random samples, rows as the engine lays them.
struct AnyPicture {
  std::vector<uint8_t> bytes;
  QORImageBase image;
  AnyPicture(int w, int h, QORImageBase::colorFormat_t format, unsigned seed) {
    const int pixel = format == QORImageBase::RAW8_8 ? 6 : format == QORImageBase::BGRA8_0 ? 4 : 3;
    const int stride = format == QORImageBase::DIB8_0 ? (w * 3 + 3) / 4 * 4 : w * pixel;
    bytes.resize(static_cast<size_t>(stride) * h);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
    image.SetImageData(w, h, stride, bytes.data(), format, QORImageBase::sRGB);
  }
};

// One context, closed at the end.
struct Context {
  QORParam param;
  Context() { param.state = QOR_ParamInit(&param); }
  ~Context() { QOR_ParamExit(param.state); }
};

}  // namespace

// Which stages a preview run redoes after which change: pending P, entered E and what the
// three caches hold.
TEST(StagePlan, PlansEachStageFromPendingEnteredAndCachedBits) {
  struct Row {
    const char* what;
    StageMasks P, E;
    int cc, ce, ct;
    StageStep correction, effect, tone;
    int sensing, producing;
  };
  const Row rows[] = {
      {"nothing new: every cache reused", {}, {0, 0, 0x200, 0x4, 0x8}, 0x200, 0x4, 0x8,
       {0, true}, {0, true}, {0, true}, 0, 0},
      {"a later tone bit goes on from the tone cache", {0, 0, 0, 0, 0x40}, {0, 0x80, 0, 0, 0x8}, 0, 0, 0x8,
       {0, true}, {0, true}, {0x40, true}, 0, 0},
      {"an earlier tone bit redoes the tone stage", {0, 0x80, 0, 0, 0x8}, {0, 0, 0, 0, 0x40}, 0, 0, 0x40,
       {0, true}, {0, true}, {0x48, false}, 0, 0x80},
      {"a tone bit again redoes the tone stage", {0, 0x80, 0, 0, 0x8}, {0, 0x80, 0, 0, 0x8}, 0, 0, 0x8,
       {0, true}, {0, true}, {0x8, false}, 0, 0x80},
      {"an effect change redoes effect and tone", {0, 0, 0, 0x4, 0}, {0, 0, 0, 0x2, 0x10}, 0, 0x2, 0x10,
       {0, true}, {0x4, true}, {0x10, false}, 0, 0},
      {"a correction change redoes every image stage", {0, 0, 0x200, 0, 0}, {0, 0, 0, 0x4, 0x8}, 0, 0x4, 0x8,
       {0x200, true}, {0x4, false}, {0x8, false}, 0, 0},
      {"a fresh image: caches empty", {}, {0, 0, 0x200, 0x4, 0x8}, 0, 0, 0,
       {0x200, false}, {0x4, false}, {0x8, false}, 0, 0},
      {"entered sensing is not sensed again except 0x4, 0x20, 0x40", {0x67, 0x609, 0, 0, 0}, {0x67, 0x609, 0, 0, 0},
       0, 0, 0, {0, true}, {0, true}, {0, true}, 0x64, 0x609},
      {"entered producing 0x2, 0x4, 0x10 are skipped", {0, 0x16, 0, 0, 0}, {0, 0x16, 0, 0, 0}, 0, 0, 0,
       {0, true}, {0, true}, {0, true}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const RunPlan plan = PlanPreview(r.P, r.E, r.cc, r.ce, r.ct);
    EXPECT_EQ(plan.correction, r.correction);
    EXPECT_EQ(plan.effect, r.effect);
    EXPECT_EQ(plan.tone, r.tone);
    EXPECT_EQ(plan.sensing, r.sensing);
    EXPECT_EQ(plan.producing, r.producing);
  }
}

// The caller images the engine refuses, each with its code, and nothing kept afterwards.
TEST(QOR, SetImageRefusesBadImagesWithTheirCodes) {
  struct Row {
    const char* what;
    int w, h, stride, shortSide, format, space;
    bool buffer;
    int code;
  };
  const Row rows[] = {
      {"31 x 4000", 31, 4000, 0, 0, 3, 0, true, 10},
      {"70000 x 40", 70000, 40, 0, 0, 3, 0, true, 9},
      {"stride x height 2^31", 40, 32768, 65536, 0, 3, 0, false, 9},
      {"a stride shorter than a row", 100, 40, 299, 0, 3, 0, true, 3},
      {"stride 0", 100, 40, -1, 0, 3, 0, true, 3},
      {"format 7", 100, 40, 0, 0, 7, 0, true, 3},
      {"grey space", 100, 40, 0, 0, 3, 99, true, 3},
      {"short side 20", 100, 40, 0, 20, 3, 0, true, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Context ctx;
    QOR qor;
    Picture good(64, 64);
    ASSERT_TRUE(qor.SetImage(ctx.param, good.image));
    // A size refused before any pixel is read needs no real buffer.
    static uint8_t unread;
    std::vector<uint8_t> bytes(r.buffer ? static_cast<size_t>(r.w) * 3 * r.h : 0);
    QORImageBase in;
    in.SetImageData(r.w, r.h, r.stride > 0 ? r.stride : r.stride < 0 ? 0 : r.w * 3, r.buffer ? bytes.data() : &unread,
                    static_cast<QORImageBase::colorFormat_t>(r.format), static_cast<QORImageBase::colorSpace_t>(r.space));
    qor.SetQORShortSize(r.shortSide);
    EXPECT_FALSE(qor.SetImage(ctx.param, in));
    EXPECT_EQ(qor.GetErrorCode(), r.code);
    int w = -1, h = -1;
    qor.GetOutputImageSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
}

TEST(QOR, WorkingImageSizeAndOutputMemory) {
  Context ctx;
  QOR qor;
  unsigned size = 1;
  int stride = 1, w = -1, h = -1;
  qor.GetOutputMemorySize(QORImageBase::XRGB8_0, size, stride);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(stride, 0);

  struct Row { int w, h, shortSide, ww, wh; };
  for (const Row& r : {Row{4000, 3000, 800, 1067, 800}, Row{600, 900, 800, 600, 900}, Row{1000, 800, 0, 1000, 800}}) {
    Picture p(r.w, r.h);
    qor.SetQORShortSize(r.shortSide);
    ASSERT_TRUE(qor.SetImage(ctx.param, p.image));
    qor.GetOutputImageSize(w, h);
    EXPECT_EQ(w, r.ww);
    EXPECT_EQ(h, r.wh);
  }
  qor.GetOutputMemorySize(QORImageBase::XRGB8_0, size, stride);
  EXPECT_EQ(stride, 4000);
  EXPECT_EQ(size, 3200000u);
  qor.GetOutputMemorySize(QORImageBase::DIB8_0, size, stride);
  EXPECT_EQ(stride, 3000);
}

// Two preview runs: the second reuses the caches the first left and runs only what is new.
TEST(QOR, ASecondPreviewRunRedoesOnlyTheStagesThatChanged) {
  struct Row {
    bool groundworkFirst;
    QORStageReport::Action tone;
    int toneFlags;
  };
  for (const Row& r : {Row{false, QORStageReport::kRan, 0x40}, Row{true, QORStageReport::kRan, 0x48}}) {
    Context ctx;
    QOR qor;
    Picture in(200, 100), out(200, 100);
    ASSERT_TRUE(qor.SetImage(ctx.param, in.image));
    auto brightness = [&] { QOR_AdjustImageBrightnessOn(&ctx.param, 30); };
    auto groundwork = [&] { QOR_AdjustImageRemoveGraundworkOn(&ctx.param, 5); };
    r.groundworkFirst ? groundwork() : brightness();
    ASSERT_TRUE(qor.Exec(ctx.param, out.image));
    r.groundworkFirst ? brightness() : groundwork();
    ASSERT_TRUE(qor.Exec(ctx.param, out.image));
    const QORStageReport& rep = qor.LastStageReport();
    EXPECT_EQ(rep.correction.action, QORStageReport::kReused);
    EXPECT_EQ(rep.effect.action, QORStageReport::kReused);
    EXPECT_EQ(rep.tone.action, r.tone);
    EXPECT_EQ(rep.tone.flags, r.toneFlags);
  }
}

// The preview of a run equals the final run of the same jobs when the working image is
// the input's own size.
TEST(QOR, PreviewAtFullSizeEqualsTheFinalRun) {
  Context ctx;
  QOR qor;
  Picture in(120, 90), preview(120, 90), final(120, 90);
  ASSERT_TRUE(qor.SetImage(ctx.param, in.image));
  QOR_AdjustImageContrastOn(&ctx.param, 40);
  QOR_AdjustImageSharpnessOn(&ctx.param, 3);
  QORCircle dust(60, 45, 4);
  QOR_CorrectionRemoveDustOn(&ctx.param, &dust);
  ASSERT_TRUE(qor.Exec(ctx.param, preview.image));
  EXPECT_NE(preview.bytes, in.bytes);
  ASSERT_TRUE(qor.ExecFinal(ctx.param, in.image, final.image));
  EXPECT_EQ(preview.bytes, final.bytes);
  EXPECT_FALSE(qor.Exec(ctx.param));
  EXPECT_EQ(qor.GetErrorCode(), 5);
}

// After SetImage the stage caches hold the working image until a stage writes one: a first
// preview of any stage (or of none, or after another photo's run) gives what the final run
// of the same jobs gives on the photo.
TEST(QOR, AFirstPreviewFromFreshCachesEqualsTheFinalRun) {
  struct Row {
    const char* what;
    bool tone, sharpness, dust;
  };
  const Row rows[] = {{"no job", false, false, false},
                      {"tone alone", true, false, false},
                      {"sharpness alone", false, true, false},
                      {"dust alone", false, false, true},
                      {"all three", true, true, true}};
  auto queue = [](QORParam& p, const Row& r) {
    if (r.tone) QOR_AdjustImageBrightnessOn(&p, 25);
    if (r.sharpness) QOR_AdjustImageSharpnessOn(&p, 4);
    QORCircle dust(60, 45, 4);
    if (r.dust) QOR_CorrectionRemoveDustOn(&p, &dust);
  };
  for (const Row& r : rows)
    for (const bool afterAnother : {false, true}) {
      Context ctx, finalCtx;
      QOR qor, finalQor;
      AnyPicture other(120, 90, QORImageBase::RAW8_0, 7), in(120, 90, QORImageBase::RAW8_0, 8);
      AnyPicture preview(120, 90, QORImageBase::RAW8_0, 0), final(120, 90, QORImageBase::RAW8_0, 0);
      if (afterAnother) {
        ASSERT_TRUE(qor.SetImage(ctx.param, other.image));
        ASSERT_TRUE(qor.Exec(ctx.param, preview.image));
      }
      ASSERT_TRUE(qor.SetImage(ctx.param, in.image));
      queue(ctx.param, r);
      ASSERT_TRUE(qor.Exec(ctx.param, preview.image));
      queue(finalCtx.param, r);
      ASSERT_TRUE(finalQor.ExecFinal(finalCtx.param, in.image, final.image));
      EXPECT_EQ(preview.bytes, final.bytes) << r.what << (afterAnother ? ", after another photo" : "");
      if (!r.tone && !r.sharpness && !r.dust) {
        EXPECT_EQ(preview.bytes, in.bytes);
      }
    }
}

// The final run goes down the picture in bands of rows when its stages allow; the preview
// at full size runs each stage on the whole picture. Both give the same bytes for every
// caller format, sizes whose rows do not fill the last band, a box that reads past the
// picture's edges, and a result written over the input itself; a sharpness that the
// progress callback stops is left out of both.
TEST(QOR, TheFinalRunInBandsEqualsTheWholePictureRun) {
  struct Size { int w, h; };
  struct Jobs { const char* what; bool tone, fineTune; int sharpness; };
  const Size sizes[] = {{32, 32}, {33, 47}, {101, 50}, {37, 129}};
  const QORImageBase::colorFormat_t formats[] = {QORImageBase::RAW8_0, QORImageBase::DIB8_0, QORImageBase::RAW8_8,
                                                 QORImageBase::BGRA8_0};
  const Jobs jobs[] = {{"tone, fine tune, sharpness", true, true, 3},
                       {"sharpness alone", false, false, 10},
                       {"tone alone", true, false, 0},
                       {"fine tune alone", false, true, 0}};
  // The percentages a callback was given; with stop, it answers false from 40 on.
  struct Watch {
    std::vector<int> seen;
    bool stop = false;
  };
  auto progress = [](int percent, void* data) {
    auto* w = static_cast<Watch*>(data);
    w->seen.push_back(percent);
    return !(w->stop && percent >= 40);
  };
  enum Callback { kNone, kWatching, kStopping };
  struct Case {
    Size size;
    QORImageBase::colorFormat_t format;
    const Jobs* jobs;
    bool inPlace;
    Callback callback;
  };
  std::vector<Case> cases;
  // Every size and format with all the jobs; every job set, target and callback on one size.
  for (const Size& size : sizes)
    for (const QORImageBase::colorFormat_t format : formats) cases.push_back({size, format, &jobs[0], false, kNone});
  for (const Jobs& j : jobs)
    for (const bool inPlace : {false, true})
      for (const Callback callback : {kNone, kWatching, kStopping})
        cases.push_back({sizes[1], QORImageBase::RAW8_0, &j, inPlace, callback});
  for (const Case& c : cases) {
    const Size size = c.size;
    const Jobs& j = *c.jobs;
    Context ctx;
    QOR qor;
    // All three start alike: a conversion keeps the fourth byte of the output's pixels.
    const unsigned seed = static_cast<unsigned>(size.w * 31 + size.h + c.format);
    AnyPicture in(size.w, size.h, c.format, seed), preview(size.w, size.h, c.format, seed),
        final(size.w, size.h, c.format, seed);
    ASSERT_TRUE(qor.SetImage(ctx.param, in.image));
    if (j.tone) {
      QOR_AdjustImageBrightnessOn(&ctx.param, 20);
      QOR_AdjustImageContrastOn(&ctx.param, -30);
    }
    if (j.fineTune) {
      QORFineTuneValues v = {{10, 0, -5, 0}, {0, 0, 0, 15}, {255, 250, 255, 255}, {128, 120, 128, 128},
                             {0, 5, 0, 0}, {0, 5, 0}};
      QOR_RGBFineTuneOn(&ctx.param, v.brightness, v.contrast, v.white, v.mid, v.black, v.gain);
    }
    if (j.sharpness) QOR_AdjustImageSharpnessOn(&ctx.param, j.sharpness);
    Watch wholeWatch{{}, c.callback == kStopping}, bandWatch{{}, c.callback == kStopping};
    if (c.callback != kNone) qor.SetProgressFunction(progress, &wholeWatch);
    ASSERT_TRUE(qor.Exec(ctx.param, preview.image));
    // A stopped sharpness alone changes nothing.
    if (c.callback != kStopping || j.tone || j.fineTune) {
      ASSERT_NE(preview.bytes, in.bytes);
    }
    if (c.callback != kNone) qor.SetProgressFunction(progress, &bandWatch);
    QORImageBase& target = c.inPlace ? in.image : final.image;
    ASSERT_TRUE(qor.ExecFinal(ctx.param, in.image, target)) << qor.GetErrorCode();
    const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " format " +
                             std::to_string(c.format) + ", " + j.what + (c.inPlace ? ", in place" : "") +
                             ", callback " + std::to_string(c.callback);
    EXPECT_EQ(preview.bytes, c.inPlace ? in.bytes : final.bytes) << what;
    EXPECT_EQ(bandWatch.seen, wholeWatch.seen) << what;
  }

  // An output that overlaps the input further down than the box reaches: the run reads no row
  // it has already written.
  const int w = 40, h = 50, shift = 10;
  AnyPicture both(w, h + shift, QORImageBase::RAW8_0, 5), preview(w, h, QORImageBase::RAW8_0, 0);
  QORImageBase in, out;
  in.SetImageData(w, h, w * 3, both.bytes.data(), QORImageBase::RAW8_0, QORImageBase::sRGB);
  out.SetImageData(w, h, w * 3, both.bytes.data() + shift * w * 3, QORImageBase::RAW8_0, QORImageBase::sRGB);
  Context ctx;
  QOR qor;
  ASSERT_TRUE(qor.SetImage(ctx.param, in));
  QOR_AdjustImageBrightnessOn(&ctx.param, 20);
  QOR_AdjustImageSharpnessOn(&ctx.param, 3);
  ASSERT_TRUE(qor.Exec(ctx.param, preview.image));
  ASSERT_TRUE(qor.ExecFinal(ctx.param, in, out));
  EXPECT_TRUE(std::equal(preview.bytes.begin(), preview.bytes.end(), both.bytes.begin() + shift * w * 3));
}

namespace {

// A picture's rows handed out as asked, failing from row failAt on.
struct BytesSource : QORRowSource {
  const std::vector<uint8_t>& bytes;
  int64_t stride;
  int next = 0, failAt = INT32_MAX;
  BytesSource(const std::vector<uint8_t>& b, int64_t s) : bytes(b), stride(s) {}
  bool Read(uint8_t* rows, int64_t rowStride, int count) override {
    if (next + count > failAt) return false;
    for (int y = 0; y < count; ++y, ++next)
      std::copy_n(bytes.data() + next * stride, stride, rows + y * rowStride);
    return true;
  }
};

struct BytesSink : QORRowSink {
  std::vector<uint8_t> bytes;
  int64_t stride;
  explicit BytesSink(int64_t s) : stride(s) {}
  bool Write(const uint8_t* rows, int64_t rowStride, int count) override {
    for (int y = 0; y < count; ++y) bytes.insert(bytes.end(), rows + y * rowStride, rows + y * rowStride + stride);
    return true;
  }
};

void QueueFinalJobs(QORParam& param, bool tone, bool fineTune, int sharpness) {
  if (tone) {
    QOR_AdjustImageBrightnessOn(&param, -25);
    QOR_AdjustImageContrastOn(&param, 40);
  }
  if (fineTune) {
    QORFineTuneValues v = {{0, 10, 0, -5}, {5, 0, 0, 0}, {255, 255, 240, 255}, {128, 128, 140, 128},
                           {0, 0, 0, 8}, {5, 0, 0}};
    QOR_RGBFineTuneOn(&param, v.brightness, v.contrast, v.white, v.mid, v.black, v.gain);
  }
  if (sharpness) QOR_AdjustImageSharpnessOn(&param, sharpness);
}

}  // namespace

// The final run in rows gives the bytes, stage report and entered jobs of the final run on
// the whole picture: rows that do not fill the last band, a box reading past the edges,
// and a context whose jobs were entered by an earlier run.
TEST(QOR, TheFinalRunInRowsEqualsTheFinalRunOnTheWholePicture) {
  struct Size { int w, h; };
  struct Jobs { const char* what; bool tone, fineTune; int sharpness; };
  const Size sizes[] = {{32, 32}, {33, 47}, {37, 129}};
  const Jobs jobs[] = {{"tone, fine tune, sharpness", true, true, 3},
                       {"sharpness alone", false, false, 10},
                       {"tone alone", true, false, 0},
                       {"fine tune alone", false, true, 0}};
  for (const Size& size : sizes)
    for (const Jobs& j : jobs)
      for (const bool entered : {false, true}) {
        // Entered jobs on one size only: the rows are read alike either way.
        if (entered && &size != &sizes[1]) continue;
        const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + ", " + j.what +
                                 (entered ? ", entered before" : "");
        AnyPicture in(size.w, size.h, QORImageBase::RAW8_0, static_cast<unsigned>(size.w * 7 + size.h));
        Picture whole(size.w, size.h);
        Context a, b;
        QOR qa, qb;
        for (Context* c : {&a, &b}) {
          QueueFinalJobs(c->param, j.tone, j.fineTune, j.sharpness);
          if (entered) {
            // A preview run enters them; the final run then runs them again with a new one.
            Picture preview(size.w, size.h);
            QOR& q = c == &a ? qa : qb;
            ASSERT_TRUE(q.SetImage(c->param, in.image));
            ASSERT_TRUE(q.Exec(c->param, preview.image));
            QOR_AdjustImageBrightnessOn(&c->param, 10);
          }
        }
        ASSERT_TRUE(qa.ExecFinal(a.param, in.image, whole.image)) << what;
        ASSERT_TRUE(qb.FinalRunsInRows(b.param)) << what;
        BytesSource source(in.bytes, size.w * 3);
        BytesSink sink(size.w * 3);
        ASSERT_TRUE(qb.ExecFinalInRows(b.param, size.w, size.h, QORImageBase::sRGB, source, sink)) << what;
        EXPECT_EQ(sink.bytes, whole.bytes) << what;
        const QORStageReport &ra = qa.LastStageReport(), &rb = qb.LastStageReport();
        EXPECT_EQ(std::make_tuple(rb.sensing, rb.producing, rb.effect.action, rb.effect.flags, rb.tone.action, rb.tone.flags),
                  std::make_tuple(ra.sensing, ra.producing, ra.effect.action, ra.effect.flags, ra.tone.action, ra.tone.flags))
            << what;
        // Both leave the same jobs entered: a later preview of either is the same.
        Picture pa(size.w, size.h), pb(size.w, size.h);
        ASSERT_TRUE(qa.SetImage(a.param, in.image));
        ASSERT_TRUE(qb.SetImage(b.param, in.image));
        ASSERT_TRUE(qa.Exec(a.param, pa.image));
        ASSERT_TRUE(qb.Exec(b.param, pb.image));
        EXPECT_EQ(pa.bytes, pb.bytes) << what;
      }
}

// A run in rows that would need the whole picture is refused before a row is read; one whose
// rows stop coming fails and writes nothing past them.
TEST(QOR, TheFinalRunInRowsRefusesWhatItCannotRunAndStopsWithItsSource) {
  auto cancel = [](int, void*) { return true; };
  struct Case {
    const char* what;
    void (*queue)(QORParam&);
    bool progress, rows;
  };
  const Case cases[] = {
      {"tone", [](QORParam& p) { QueueFinalJobs(p, true, false, 0); }, false, true},
      {"tone with a progress function", [](QORParam& p) { QueueFinalJobs(p, true, false, 0); }, true, true},
      {"sharpness with a progress function", [](QORParam& p) { QueueFinalJobs(p, false, false, 4); }, true, false},
      {"dust", [](QORParam& p) { QORCircle c(20, 20, 3); QOR_CorrectionRemoveDustOn(&p, &c); }, false, false},
      {"automatic red eye", [](QORParam& p) { QOR_AutoRedeyeRemovalOn(&p, 2); }, false, false},
      {"mono", [](QORParam& p) { QOR_MonoTransOn(&p, 1); }, false, false},
  };
  for (const Case& c : cases) {
    Context ctx;
    QOR qor;
    if (c.progress) qor.SetProgressFunction(cancel, nullptr);
    c.queue(ctx.param);
    EXPECT_EQ(qor.FinalRunsInRows(ctx.param), c.rows) << c.what;
    AnyPicture in(40, 40, QORImageBase::RAW8_0, 5);
    BytesSource source(in.bytes, 40 * 3);
    BytesSink sink(40 * 3);
    EXPECT_EQ(qor.ExecFinalInRows(ctx.param, 40, 40, QORImageBase::sRGB, source, sink), c.rows) << c.what;
    if (!c.rows) {
      EXPECT_EQ(qor.GetErrorCode(), TQR_PARAMETER) << c.what;
      EXPECT_EQ(source.next, 0) << c.what;
    }
  }
  Context ctx;
  QOR qor;
  QueueFinalJobs(ctx.param, true, false, 2);
  AnyPicture in(40, 100, QORImageBase::RAW8_0, 9);
  BytesSource source(in.bytes, 40 * 3);
  source.failAt = 40;
  BytesSink sink(40 * 3);
  EXPECT_FALSE(qor.ExecFinalInRows(ctx.param, 40, 100, QORImageBase::sRGB, source, sink));
  EXPECT_EQ(qor.GetErrorCode(), TQR_NO_IMAGE);
  EXPECT_LT(sink.bytes.size(), 40u * 3 * 40);
  AnyPicture tiny(31, 40, QORImageBase::RAW8_0, 9);
  BytesSource tinySource(tiny.bytes, 31 * 3);
  EXPECT_FALSE(qor.ExecFinalInRows(ctx.param, 31, 40, QORImageBase::sRGB, tinySource, sink));
  EXPECT_EQ(qor.GetErrorCode(), TQR_TOO_SMALL);
}

// The analysis picture made row by row is the whole picture's nearest-neighbour reduction,
// kept at full size up to short side 1200 and reduced beyond, in either colour space.
TEST(QORAnalysisRows, EqualsTheReductionOfTheWholePicture) {
  struct Case { int w, h; QORImageBase::colorSpace_t space; };
  const Case cases[] = {{40, 50, QORImageBase::sRGB},
                        {1300, 1250, QORImageBase::sRGB},
                        {1201, 2603, QORImageBase::AdobeRGB}};
  for (const Case& c : cases) {
    AnyPicture in(c.w, c.h, QORImageBase::RAW8_0, static_cast<unsigned>(c.w));
    in.image.SetImageData(c.w, c.h, c.w * 3, in.bytes.data(), QORImageBase::RAW8_0, c.space);
    int aw = 0, ah = 0;
    QORAnalysisSize(c.w, c.h, aw, ah);
    QORImagesRAW8_0 whole, rows;
    TQResizeNN_AnyTosRAW8_0(&in.image, &whole, aw, ah);
    QORAnalysisRows taker(rows, c.w, c.h, c.space);
    for (int y = 0; y < c.h; ++y) taker.Take(y, in.bytes.data() + static_cast<size_t>(y) * c.w * 3);
    ASSERT_EQ(rows.GetWidth(), whole.GetWidth());
    ASSERT_EQ(rows.GetHeight(), whole.GetHeight());
    bool same = true;
    for (int y = 0; y < ah; ++y) same = same && std::equal(rows.RowPtr(y), rows.RowPtr(y) + aw * 3, whole.RowPtr(y));
    EXPECT_TRUE(same) << c.w << "x" << c.h;
    if (c.w > 1200) {
      EXPECT_LT(aw, c.w);
    }
  }
}

TEST(QOR, FailuresOfTheRunAndOfTheHandle) {
  Context ctx;
  QOR qor;
  Picture srgb(64, 64), adobe(64, 64, QORImageBase::AdobeRGB), out(64, 64);
  ASSERT_TRUE(qor.SetImage(ctx.param, srgb.image));
  QOR_AdjustImageBrightnessOn(&ctx.param, 10);

  // An output of the other space is refused before the run; the job stays pending.
  Picture wrongSpace(64, 64, QORImageBase::AdobeRGB);
  EXPECT_FALSE(qor.Exec(ctx.param, wrongSpace.image));
  EXPECT_EQ(qor.GetErrorCode(), 3);
  ASSERT_TRUE(qor.Exec(ctx.param, out.image));
  int level = 0;
  stFuncCurrentInfo info;
  QOR_AdjustImageBrightnessStatus(&ctx.param, level, info);
  EXPECT_EQ(level, 10);

  // The first run fixed sRGB: an Adobe RGB image fails at its run, and its job is dropped.
  ASSERT_TRUE(qor.SetImage(ctx.param, adobe.image));
  QOR_AdjustImageBrightnessOn(&ctx.param, 50);
  EXPECT_FALSE(qor.Exec(ctx.param, wrongSpace.image));
  EXPECT_EQ(qor.GetErrorCode(), 3);
  QOR_AdjustImageBrightnessStatus(&ctx.param, level, info);
  EXPECT_EQ(level, 10);

  // An out-of-range level fails the run with 3.
  ASSERT_TRUE(qor.SetImage(ctx.param, srgb.image));
  QOR_AdjustImageBrightnessOn(&ctx.param, 101);
  EXPECT_FALSE(qor.Exec(ctx.param, out.image));
  EXPECT_EQ(qor.GetErrorCode(), 3);

  // A handle with an error makes every method refuse until the caller clears it.
  ctx.param.lastError = TQR_MEMORY;
  EXPECT_FALSE(qor.Exec(ctx.param, out.image));
  EXPECT_EQ(qor.GetErrorCode(), 3);
  EXPECT_FALSE(qor.SetImage(ctx.param, srgb.image));
  ctx.param.lastError = TQR_SUCCESS;
  EXPECT_TRUE(qor.SetImage(ctx.param, srgb.image));
}

TEST(QOR, SixteenBitPicturesAreScaledInAndOut) {
  Context ctx;
  QOR qor;
  const int w = 32, h = 32;
  std::vector<uint16_t> in(static_cast<size_t>(w) * h * 3), out(in.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 64 % 65536);
  in[0] = 65535;
  QORImageBase a, b;
  a.SetImageData(w, h, w * 6, in.data(), QORImageBase::RAW8_8, QORImageBase::sRGB);
  b.SetImageData(w, h, w * 6, out.data(), QORImageBase::RAW8_8, QORImageBase::sRGB);
  ASSERT_TRUE(qor.SetImage(ctx.param, a));
  ASSERT_TRUE(qor.Exec(ctx.param, b));
  for (size_t i = 0; i < in.size(); ++i) {
    const uint32_t engine = static_cast<uint32_t>(static_cast<uint64_t>(in[i]) * 2139127681u >> 31);
    const uint32_t back = engine == 0 ? 0 : engine > 65280 ? 65535 : engine * 257 / 256;
    ASSERT_EQ(out[i], back) << i;
  }
  EXPECT_EQ(out[0], 65535);
}
