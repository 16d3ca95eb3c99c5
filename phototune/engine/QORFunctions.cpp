/*
 * Edits and queries the state behind a handle: its job list, the detected faces and the object
 * mask. Apart from creating and deleting that state, the work runs inside Boundary, which turns a
 * missing state or a thrown error into a code in lastError and a neutral answer. On functions with
 * values queue a job, Off and the step functions move the feature within the job list, and Status
 * functions read the current job back or report fixed defaults. No pixels are corrected here; the
 * jobs wait for a later run.
 */
#include "phototune/engine/QORFunctions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "phototune/engine/QORBoundary.h"

using namespace phototune::engine;

namespace {

// The remaining fields keep the defaults of QORParamJobInfo, so a caller fills in only the
// position or parameters its feature uses.
QORParamJobInfo NewJob(int id, int level) {
  QORParamJobInfo job;
  job.id = id;
  job.level = level;
  return job;
}

// The counting and the fetching overload without a threshold both use this score, so the number
// from one fits the list from the other.
constexpr int kDefaultFaceScore = 30;

// The job list is asked by id alone, so all three flags are filled even when the feature has no
// current entry.
void FillInfo(const QORJobList& jobs, int id, stFuncCurrentInfo& info) {
  info.isEnabled = jobs.IsEnabled(id);
  info.canJobBack = jobs.CanJobBack(id);
  info.canJobForward = jobs.CanJobForward(id);
}

// The level of the feature's current entry, or none without one, and its step state.
void LevelStatus(const QORJobList& jobs, int id, int none, int& level, stFuncCurrentInfo& info) {
  // The level is written in both cases, so once this returns the caller's old value is gone
  // whether or not there was an entry.
  const QORParamJobInfo* entry = jobs.CurrentEntry(id);
  level = entry ? entry->level : none;
  FillInfo(jobs, id, info);
}

// The entries of the feature's history from the current one back, none without a current one.
int HistoryCount(const QORJobList& jobs, int id) {
  // This test comes first so that the answer is 0 without a current entry, whatever CollectHistory
  // would gather for such a feature.
  if (!jobs.CurrentEntry(id)) return 0;
  std::vector<QORParamJobInfo> entries;
  jobs.CollectHistory(id, entries);
  return static_cast<int>(entries.size());
}

// A null region throws before a job exists, so the list stays as it was. Only the four corners are
// taken over from the face position; its score is not kept in the job.
QORParamJobInfo RegionJob(int id, const QORFacePosition* region, int level) {
  Require(region != nullptr);
  QORParamJobInfo job = NewJob(id, level);
  job.position.p0 = region->p0, job.position.p1 = region->p1;
  job.position.p2 = region->p2, job.position.p3 = region->p3;
  return job;
}

// Fills levels and regions in parallel, so slot i of both arrays describes the same history entry.
// Slots beyond the history stay untouched: with 3 entries and a count of 5, slots 3 and 4 keep the
// caller's values. The caller learns the number of valid slots from the feature's PosNum function.
void RegionPositions(const QORJobList& jobs, int id, int* levels, QORQuadrangle* regions, int count) {
  Require(levels != nullptr && regions != nullptr && count >= 1);
  std::vector<QORParamJobInfo> entries;
  jobs.CollectHistory(id, entries);
  // The cast relies on the check above that count is at least 1; a negative count would turn into
  // a huge size_t and lift the limit on the caller's arrays.
  const size_t n = std::min(entries.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < n; ++i) {
    const QORQuadrangle& q = entries[i].position;
    levels[i] = entries[i].level;
    regions[i].p0 = q.p0, regions[i].p1 = q.p1, regions[i].p2 = q.p2, regions[i].p3 = q.p3;
  }
}

}  // namespace

// Boundary cannot be used here because it needs a state that already exists, so its mapping of
// exceptions to codes is repeated. The handle only receives the error code and may be null, in
// which case a failure shows solely as the null result. The new state is returned and not stored
// in the handle, while Boundary looks for it in param->state.
void* QOR_ParamInit(QORParam* param) {
  try {
    return new QORParamState();
  } catch (const QORException& e) {
    if (param) param->lastError = e.getTQResult();
  } catch (const std::bad_alloc&) {
    if (param) param->lastError = TQR_MEMORY;
  } catch (...) {
    if (param) param->lastError = TQR_UNEXPECTED;
  }
  return nullptr;
}

// Takes the state itself, not the handle, and deleting null does nothing. The handle is not
// cleared by this call, and Boundary tests its state pointer only for null, so a handle that still
// points at the deleted state must not be passed to the other functions.
void QOR_ParamExit(void* state) { delete static_cast<QORParamState*>(state); }

void QOR_RemoveAllJob(QORParam* param) {
  Boundary(param, [](QORParamState& s) { s.jobs.RemoveAll(); });
}
// Nothing in the state changes; the call still goes through Boundary, so a handle without a state
// gets its error code.
void QOR_LockJobList(QORParam* param) {
  Boundary(param, [](QORParamState&) {});
}
void QOR_SetFaceDetectMode(QORParam* param, int) {
  Boundary(param, [](QORParamState&) {});
}
QORDebug* QOR_GetDebugObj(QORParam* param) {
  // The pointer leads into the state, so it is valid only until QOR_ParamExit deletes that state.
  // The cast gives the template QORDebug* as its result type, which a bare nullptr would not.
  return Boundary(param, static_cast<QORDebug*>(nullptr), [](QORParamState& s) { return &s.debug; });
}

// Face detection and layout sensing: a job of level 0 unless the feature is enabled, Off,
// and the enabled byte as the status.
#define PHOTOTUNE_QOR_SWITCH_BODIES(Feature, id)                                             \
  void QOR_##Feature##On(QORParam* param) {                                                  \
    Boundary(param, [](QORParamState& s) {                                                   \
      if (!s.jobs.IsEnabled(id)) s.AddJob(NewJob(id, 0));                                    \
    });                                                                                      \
  }                                                                                          \
  void QOR_##Feature##Off(QORParam* param) {                                                 \
    Boundary(param, [](QORParamState& s) { s.jobs.Off(id); });                               \
  }                                                                                          \
  bool QOR_##Feature##Status(QORParam* param) {                                              \
    return Boundary(param, false, [](QORParamState& s) { return s.jobs.IsEnabled(id); });    \
  }
// On asks IsEnabled first, so calling it again while the feature is enabled does not queue another
// job of level 0.
PHOTOTUNE_QOR_SWITCH_BODIES(FaceDetect, kFaceDetect)
PHOTOTUNE_QOR_SWITCH_BODIES(SensingForLayout, kSensingForLayout)
#undef PHOTOTUNE_QOR_SWITCH_BODIES

int QOR_GetFacePosNum(QORParam* param, int threshold) {
  // The threshold itself counts as a match: scores 29, 30 and 45 with threshold 30 give 2. A
  // result of 0 can also mean that the call failed, which only lastError tells apart.
  return Boundary(param, 0, [&](QORParamState& s) {
    return static_cast<int>(
        std::count_if(s.faces.begin(), s.faces.end(), [&](const QORFacePosition& f) { return f.score >= threshold; }));
  });
}
int QOR_GetFacePosNum(QORParam* param) { return QOR_GetFacePosNum(param, kDefaultFaceScore); }

// Applies the same score test as QOR_GetFacePosNum, so an array sized by that function with the
// same threshold takes every match. With less room the first matches in stored order are kept, not
// the best ones: scores 45, 20 and 60 with threshold 30 and count 1 give the face of 45. Slots
// beyond the matches are left alone.
void QOR_GetFacePos(QORParam* param, QORFacePosition* faces, int count, int threshold) {
  Boundary(param, [&](QORParamState& s) {
    Require(faces && count > 0);
    int n = 0;
    for (const QORFacePosition& f : s.faces)
      if (n < count && f.score >= threshold) faces[n++] = f;
  });
}
void QOR_GetFacePos(QORParam* param, QORFacePosition* faces, int count) {
  QOR_GetFacePos(param, faces, count, kDefaultFaceScore);
}

// Without a state the body does not run and both references keep the caller's values, so set them
// before the call if they are read afterwards.
void QOR_GetFaceDetectImageSize(QORParam* param, int& width, int& height) {
  Boundary(param, [&](QORParamState& s) {
    width = s.faceImageWidth;
    height = s.faceImageHeight;
  });
}

// Entry 0 only fills the place before type 1, so that the type can index the table directly. Type
// 2 gives 29, while types such as 0 or 4 answer 0 and raise no error.
int QOR_EffectMiniatureGetCorrectWidht(QORParam* param, int type) {
  return Boundary(param, 0, [&](QORParamState&) {
    static constexpr int kWidths[4] = {0, 44, 29, 14};
    return type >= 1 && type <= 3 ? kWidths[type] : 0;
  });
}

// Stores a copy of the caller's mask, one byte per pixel with no gap between rows. A null mask or
// a size that is not positive is the way to remove the mask and does not count as an error.
void QOR_SetObjectMask(QORParam* param, const unsigned char* mask, size_t length, int width, int height) {
  Boundary(param, [&](QORParamState& s) {
    if (!mask || width <= 0 || height <= 0) {
      s.objectMask.Delete();
      return;
    }
    // Dividing the length avoids a product of width and height that could overflow. For 100 x 50,
    // a length of 5000 gives 50 and passes, while 4999 gives 49 and is refused. The check stands
    // before Create, so a refused call keeps the mask already stored.
    Require(length / static_cast<size_t>(width) >= static_cast<size_t>(height));
    s.objectMask.Create(width, height);
    // The copy goes row by row because the source rows lie exactly width bytes apart, while the
    // place of each target row is left to RowPtr.
    for (int y = 0; y < height; ++y)
      std::memcpy(s.objectMask.RowPtr(y), mask + static_cast<size_t>(y) * width, static_cast<size_t>(width));
  });
}

// Off, JobBack and JobForward of one feature; OFF_AFTER and BACK_AFTER run once the job list
// has moved.
#define PHOTOTUNE_QOR_STEP_BODIES_AS(Feature, Back, id, OFF_AFTER, BACK_AFTER)                        \
  void QOR_##Feature##On(QORParam* param) {                                                            \
    Boundary(param, [](QORParamState& s) { s.jobs.On(id); });                                          \
  }                                                                                                    \
  void QOR_##Feature##Off(QORParam* param) {                                                           \
    Boundary(param, [](QORParamState& s) {                                                             \
      s.jobs.Off(id);                                                                                  \
      OFF_AFTER;                                                                                       \
    });                                                                                                \
  }                                                                                                    \
  void QOR_##Feature##Back(QORParam* param) {                                                          \
    Boundary(param, [](QORParamState& s) {                                                             \
      s.jobs.JobBack(id);                                                                              \
      BACK_AFTER;                                                                                      \
    });                                                                                                \
  }                                                                                                    \
  void QOR_##Feature##JobForward(QORParam* param) {                                                    \
    Boundary(param, [](QORParamState& s) { s.jobs.JobForward(id); });                                  \
  }
// Gives the step-back function the suffix JobBack. A feature whose exported name differs uses the
// _AS form directly, as SepiaTrans does with JobBakc; changing that suffix would change the name
// callers link to.
#define PHOTOTUNE_QOR_STEP_BODIES(Feature, id, OFF_AFTER, BACK_AFTER) \
  PHOTOTUNE_QOR_STEP_BODIES_AS(Feature, JobBack, id, OFF_AFTER, BACK_AFTER)

// The level features: On with a level queues a job; Status reports the current entry's level,
// or none when there is no current entry.
#define PHOTOTUNE_QOR_LEVEL_BODIES_AS(Feature, Back, id, none, OFF_AFTER, BACK_AFTER)                  \
  PHOTOTUNE_QOR_STEP_BODIES_AS(Feature, Back, id, OFF_AFTER, BACK_AFTER)                               \
  void QOR_##Feature##On(QORParam* param, int level) {                                                 \
    Boundary(param, [&](QORParamState& s) { s.AddJob(NewJob(id, level)); });                           \
  }                                                                                                    \
  void QOR_##Feature##Status(QORParam* param, int& level, stFuncCurrentInfo& info) {                   \
    Boundary(param, [&](QORParamState& s) { LevelStatus(s.jobs, id, none, level, info); });              \
  }

// A level feature ends up with two On overloads: the one without a level calls jobs.On and queues
// no new job, the one with a level goes through AddJob. The argument none must match what callers
// expect from Status without a current entry, 0 for some features and -1 for others.
#define PHOTOTUNE_QOR_LEVEL_BODIES(Feature, id, none, OFF_AFTER, BACK_AFTER) \
  PHOTOTUNE_QOR_LEVEL_BODIES_AS(Feature, JobBack, id, none, OFF_AFTER, BACK_AFTER)

// An expression without effect, for features that have nothing to do after Off or a step back. It
// contains no comma outside parentheses, so it passes through the nested macros as one argument.
#define PHOTOTUNE_NOTHING ((void)0)

// The region features: On queues a region with its level; Status as for the level features.
#define PHOTOTUNE_QOR_REGION_BODIES(Feature, id)                                                       \
  PHOTOTUNE_QOR_STEP_BODIES(Feature, id, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)                         \
  void QOR_##Feature##On(QORParam* param, QORFacePosition* region, int level) {                        \
    Boundary(param, [&](QORParamState& s) { s.AddJob(RegionJob(id, region, level)); });                \
  }                                                                                                    \
  void QOR_##Feature##Status(QORParam* param, int& level, stFuncCurrentInfo& info) {                   \
    Boundary(param, [&](QORParamState& s) { LevelStatus(s.jobs, id, -1, level, info); });               \
  }                                                                                                    \
  int QOR_##Feature##PosNum(QORParam* param) {                                                         \
    return Boundary(param, 0, [](QORParamState& s) { return HistoryCount(s.jobs, id); });              \
  }                                                                                                    \
  void QOR_##Feature##Pos(QORParam* param, int* levels, QORQuadrangle* regions, int count) {           \
    Boundary(param, [&](QORParamState& s) { RegionPositions(s.jobs, id, levels, regions, count); });   \
  }

// Contrast and brightness share one tone table: when one of them goes while the other stays,
// the table is built again from the other alone at the next run.

PHOTOTUNE_QOR_LEVEL_BODIES(AdjustImageContrast, kAdjustImageContrast, 0,
                           if (s.jobs.IsEnabled(kAdjustImageBrightness)) s.jobs.Pending().producing |= 0x100,
                           if (s.jobs.FindCurrentJob(kAdjustImageBrightness) &&
                               !s.jobs.FindCurrentJob(kAdjustImageContrast)) s.jobs.Pending().producing |= 0x100)
PHOTOTUNE_QOR_LEVEL_BODIES(AdjustImageBrightness, kAdjustImageBrightness, 0,
                           if (s.jobs.IsEnabled(kAdjustImageContrast)) s.jobs.Pending().producing |= 0x80,
                           if (s.jobs.FindCurrentJob(kAdjustImageContrast) &&
                               !s.jobs.FindCurrentJob(kAdjustImageBrightness)) s.jobs.Pending().producing |= 0x80)
PHOTOTUNE_QOR_LEVEL_BODIES(AdjustImageSharpness, kAdjustImageSharpness, 0, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(AdjustImageShadeoff, kAdjustImageShadeoff, 0, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(AdjustImageRemoveGraundwork, kAdjustImageRemoveGraundwork, 0, PHOTOTUNE_NOTHING,
                           PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(AutoRedeyeRemoval, kAutoRedeyeRemoval, -1, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_STEP_BODIES(ManualRedeyeRemoval, kManualRedeyeRemoval, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(AutoSmartSkin, kAutoSmartSkin, -1, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(AutoFaceSharpness, kAutoFaceSharpness, -1, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(AutoBackLight, kAutoBackLight, -1, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_REGION_BODIES(ManualSmartSkin, kManualSmartSkin)
PHOTOTUNE_QOR_REGION_BODIES(ManualFaceSharpness, kManualFaceSharpness)
PHOTOTUNE_QOR_REGION_BODIES(ManualBackLight, kManualBackLight)
PHOTOTUNE_QOR_STEP_BODIES(CorrectionRemoveDust, kCorrectionRemoveDust, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_STEP_BODIES(RGBFineTune, kRGBFineTune, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_STEP_BODIES(AdjustImageCMYD, kAdjustImageCMYD, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(MonoTrans, kMonoTrans, 0, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES_AS(SepiaTrans, JobBakc, kSepiaTrans, 0, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(EffectSoftFocus, kEffectSoftFocus, 0, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(EffectPinhole, kEffectPinhole, 0, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(EffectBackgroundBlur, kEffectBackgroundBlur, 0, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_LEVEL_BODIES(DCNoiseReduction, kDCNoiseReduction, -1, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_STEP_BODIES(EffectFishEye, kEffectFishEye, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)
PHOTOTUNE_QOR_STEP_BODIES(EffectMiniature, kEffectMiniature, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)

namespace {
// A job of a type and two values, and the status that reports them from the current entry.
void AddTypeJob(QORParam* param, int id, int type, int first, int second) {
  // The type travels in the job's level and the two values in params[0] and params[1]. TypeStatus
  // reads the same three places, so the two functions have to change together.
  Boundary(param, [&](QORParamState& s) {
    QORParamJobInfo job = NewJob(id, type);
    job.params[0] = first;
    job.params[1] = second;
    s.AddJob(job);
  });
}
void TypeStatus(QORParam* param, int id, int& type, int& first, int& second, const int none[3],
                stFuncCurrentInfo& info) {
  // The fallbacks in none are ordered type, first, second, and are used together when there is no
  // current entry, so a caller never sees a mix of stored and default values.
  Boundary(param, [&](QORParamState& s) {
    const QORParamJobInfo* entry = s.jobs.CurrentEntry(id);
    type = entry ? entry->level : none[0];
    first = entry ? entry->params[0] : none[1];
    second = entry ? entry->params[1] : none[2];
    FillInfo(s.jobs, id, info);
  });
}
// Without a current entry, fish eye reports type 0 with x and y at -1, and miniature reports type
// 0 with row -1 and third 1.
constexpr int kFishEyeNone[3] = {0, -1, -1}, kMiniatureNone[3] = {0, -1, 1};
}  // namespace

void QOR_EffectFishEyeOn(QORParam* param, int type, int x, int y) { AddTypeJob(param, kEffectFishEye, type, x, y); }
void QOR_EffectFishEyeStatus(QORParam* param, int& type, int& x, int& y, stFuncCurrentInfo& info) {
  TypeStatus(param, kEffectFishEye, type, x, y, kFishEyeNone, info);
}
void QOR_EffectMiniatureOn(QORParam* param, int type, int row, int third) {
  AddTypeJob(param, kEffectMiniature, type, row, third);
}
void QOR_EffectMiniatureStatus(QORParam* param, int& type, int& row, int& third, stFuncCurrentInfo& info) {
  TypeStatus(param, kEffectMiniature, type, row, third, kMiniatureNone, info);
}

// A rectangle needs only two opposite corners of the job's quadrangle: left 10, top 20, right 50,
// bottom 40 is stored as p0 (10, 20) and p3 (50, 40). QOR_ManualRedeyeRemovalPos rebuilds the
// rectangle from these two, and p1 and p2 are not set here.
void QOR_ManualRedeyeRemovalOn(QORParam* param, QORRect* rect, int level) {
  Boundary(param, [&](QORParamState& s) {
    Require(rect != nullptr);
    QORParamJobInfo job = NewJob(kManualRedeyeRemoval, level);
    job.position.p0 = QORPoint(rect->left, rect->top);
    job.position.p3 = QORPoint(rect->right, rect->bottom);
    s.AddJob(job);
  });
}

void QOR_ManualRedeyeRemovalStatus(QORParam* param, int& level, stFuncCurrentInfo& info) {
  Boundary(param, [&](QORParamState& s) {
    const QORParamJobInfo* entry = s.jobs.CurrentEntry(kManualRedeyeRemoval);
    // Without a current entry the level is -1, the same answer the region features give.
    level = entry ? entry->level : -1;
    FillInfo(s.jobs, kManualRedeyeRemoval, info);
  });
}

int QOR_ManualRedeyeRemovalPosNum(QORParam* param) {
  return Boundary(param, 0, [](QORParamState& s) {
    // As in HistoryCount, no current entry means 0, without asking for the history at all.
    if (!s.jobs.CurrentEntry(kManualRedeyeRemoval)) return 0;
    std::vector<QORParamJobInfo> entries;
    s.jobs.CollectHistory(kManualRedeyeRemoval, entries);
    return static_cast<int>(entries.size());
  });
}

// Works like RegionPositions but answers rectangles, so the corners p0 and p3 must be those that
// QOR_ManualRedeyeRemovalOn stored. At most count entries are written, and the slots after a
// shorter history keep their contents.
void QOR_ManualRedeyeRemovalPos(QORParam* param, int* levels, QORRect* rects, int count) {
  Boundary(param, [&](QORParamState& s) {
    Require(levels != nullptr && rects != nullptr && count >= 1);
    std::vector<QORParamJobInfo> entries;
    s.jobs.CollectHistory(kManualRedeyeRemoval, entries);
    const size_t n = std::min(entries.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
      const QORQuadrangle& q = entries[i].position;
      levels[i] = entries[i].level;
      rects[i] = QORRect(q.p0.x, q.p0.y, q.p3.x, q.p3.y);
    }
  });
}

// Supplies the On without arguments, Off and the two step functions; the overloads of On below
// take the options and queue a new job.
PHOTOTUNE_QOR_STEP_BODIES(AutoImageFix, kAutoImageFix, PHOTOTUNE_NOTHING, PHOTOTUNE_NOTHING)

void QOR_AutoImageFixOn(QORParam* param, bool redEye, bool useExif, bool honourCustomRendered, int sceneRequest) {
  // The options live in the job's integer parameters, the flags as 1 or 0 and the scene request
  // unchanged, at the kAutoFix positions that the status function reads. This feature's level
  // carries nothing and stays 0.
  Boundary(param, [&](QORParamState& s) {
    QORParamJobInfo job = NewJob(kAutoImageFix, 0);
    job.params[kAutoFixRedEye] = redEye ? 1 : 0;
    job.params[kAutoFixUseExif] = useExif ? 1 : 0;
    job.params[kAutoFixHonourCustomRendered] = honourCustomRendered ? 1 : 0;
    job.params[kAutoFixSceneRequest] = sceneRequest;
    s.AddJob(job);
  });
}

// The values filled in here, true and -1, are also what QOR_AutoImageFixStatus reports for these
// two options when the fix is not enabled.
void QOR_AutoImageFixOn(QORParam* param, bool redEye, bool useExif) {
  QOR_AutoImageFixOn(param, redEye, useExif, true, -1);
}

void QOR_AutoImageFixStatus(QORParam* param, bool& redEye, bool& useExif, bool& honourCustomRendered,
                            int& sceneRequest, stFuncCurrentInfo& info) {
  Boundary(param, [&](QORParamState& s) {
    // Parameters are reported only while the fix is enabled, unlike LevelStatus, which goes by the
    // current entry alone. A null p selects the defaults below, where honourCustomRendered is the
    // one flag that falls back to true.
    const int* p = s.jobs.IsEnabled(kAutoImageFix) ? s.jobs.CurrentParams(kAutoImageFix) : nullptr;
    redEye = p ? p[kAutoFixRedEye] == 1 : false;
    useExif = p ? p[kAutoFixUseExif] == 1 : false;
    honourCustomRendered = p ? p[kAutoFixHonourCustomRendered] == 1 : true;
    sceneRequest = p ? p[kAutoFixSceneRequest] : -1;
    FillInfo(s.jobs, kAutoImageFix, info);
  });
}

void QOR_CorrectionRemoveDustOn(QORParam* param, QORCircle* circle) {
  Boundary(param, [&](QORParamState& s) {
    Require(circle != nullptr);
    // The radius takes the place of the level and the centre goes into p0, so a circle needs no
    // parameters of its own. QOR_CorrectionRemoveDustPos turns both back into a circle.
    QORParamJobInfo job = NewJob(kCorrectionRemoveDust, circle->radius);
    job.position.p0 = QORPoint(circle->x, circle->y);
    s.AddJob(job);
  });
}

// No level is handed out, since for this feature it is the radius of one circle, and the radii
// come with QOR_CorrectionRemoveDustPos.
void QOR_CorrectionRemoveDustStatus(QORParam* param, stFuncCurrentInfo& info) {
  Boundary(param, [&](QORParamState& s) { FillInfo(s.jobs, kCorrectionRemoveDust, info); });
}

int QOR_CorrectionRemoveDustPosNum(QORParam* param) {
  return Boundary(param, 0, [](QORParamState& s) { return HistoryCount(s.jobs, kCorrectionRemoveDust); });
}

void QOR_CorrectionRemoveDustPos(QORParam* param, QORCircle* circles, int count) {
  Boundary(param, [&](QORParamState& s) {
    Require(circles != nullptr && count >= 1);
    std::vector<QORParamJobInfo> entries;
    s.jobs.CollectHistory(kCorrectionRemoveDust, entries);
    // Limits the output to the caller's array; with 2 circles in the history and a count of 10,
    // only the first two slots are written.
    const size_t n = std::min(entries.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i)
      circles[i] = QORCircle(entries[i].position.p0.x, entries[i].position.p0.y, entries[i].level);
  });
}

namespace {
// The six arrays of the fine-tune values in the order of the job's parameters.
constexpr int kFineTuneLengths[6] = {4, 4, 4, 4, 4, 3};
// One default for every element of the matching array: white falls back to 255, mid to 128 and the
// others to 0.
constexpr int kFineTuneDefaults[6] = {0, 0, 255, 128, 0, 0};
}  // namespace

void QOR_RGBFineTuneOn(QORParam* param, int* brightness, int* contrast, int* white, int* mid, int* black, int* gain) {
  Boundary(param, [&](QORParamState& s) {
    const int* arrays[6] = {brightness, contrast, white, mid, black, gain};
    QORParamJobInfo job = NewJob(kRGBFineTune, 0);
    // The running index k lays the arrays end to end: brightness takes parameters 0 to 3, contrast
    // 4 to 7, white 8 to 11, mid 12 to 15, black 16 to 19 and gain 20 to 22. Any change to the
    // lengths or their order shifts what the status function reads back.
    int k = 0;
    for (int a = 0; a < 6; ++a) {
      // A null array found halfway through is harmless to the list, because the job is still local
      // and AddJob comes after the loop.
      Require(arrays[a] != nullptr);
      for (int i = 0; i < kFineTuneLengths[a]; ++i) job.params[k++] = arrays[a][i];
    }
    s.AddJob(job);
  });
}

void QOR_RGBFineTuneStatus(QORParam* param, int* brightness, int* contrast, int* white, int* mid, int* black,
                           int* gain, stFuncCurrentInfo& info) {
  Boundary(param, [&](QORParamState& s) {
    int* arrays[6] = {brightness, contrast, white, mid, black, gain};
    // All six pointers are checked before the first write, so a refused call leaves none of the
    // caller's arrays half filled. The arrays must have room for four values each, except gain,
    // which gets three.
    for (int* a : arrays) Require(a != nullptr);
    // With the feature not enabled, params is null and the loop fills each array from
    // kFineTuneDefaults, while k still advances without being used.
    const int* params = s.jobs.IsEnabled(kRGBFineTune) ? s.jobs.CurrentParams(kRGBFineTune) : nullptr;
    int k = 0;
    for (int a = 0; a < 6; ++a)
      for (int i = 0; i < kFineTuneLengths[a]; ++i, ++k) arrays[a][i] = params ? params[k] : kFineTuneDefaults[a];
    FillInfo(s.jobs, kRGBFineTune, info);
  });
}

void QOR_AdjustImageCMYDOn(QORParam* param, int cyan, int magenta, int yellow, int density, int mode) {
  Boundary(param, [&](QORParamState& s) {
    QORParamJobInfo job = NewJob(kAdjustImageCMYD, 0);
    // The order of this array is the layout of the job's parameters 0 to 4, and the level stays 0.
    // QOR_AdjustImageCMYDStatus lists its outputs in the same order, so a value added to one
    // belongs at the same place in the other.
    const int values[5] = {cyan, magenta, yellow, density, mode};
    std::copy(values, values + 5, job.params);
    s.AddJob(job);
  });
}

void QOR_AdjustImageCMYDStatus(QORParam* param, int& cyan, int& magenta, int& yellow, int& density, int& mode,
                               stFuncCurrentInfo& info) {
  Boundary(param, [&](QORParamState& s) {
    const int* params = s.jobs.IsEnabled(kAdjustImageCMYD) ? s.jobs.CurrentParams(kAdjustImageCMYD) : nullptr;
    // Collecting the addresses lets one loop serve all five references by parameter index:
    // density, for example, comes from params[3]. When the feature is not enabled they all become
    // 0, mode included.
    int* out[5] = {&cyan, &magenta, &yellow, &density, &mode};
    for (int i = 0; i < 5; ++i) *out[i] = params ? params[i] : 0;
    FillInfo(s.jobs, kAdjustImageCMYD, info);
  });
}
