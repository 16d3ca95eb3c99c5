#pragma once
// The flat correction interface: a context (QOR_ParamInit / QOR_ParamExit), and per feature
// the functions that queue, switch and step its jobs and report what it holds. Every function
// reports a failure in the handle's lastError and answers its neutral value; nothing is thrown.
#include <cstddef>

#include "phototune/engine/QORParam.h"
#include "phototune/image/Export.h"
#include "phototune/image/QORGeometry.h"

class QORDebug;
class QORCorrectionParam400;
struct QORTransInfo;

PHOTOTUNE_API void* QOR_ParamInit(QORParam* param);
PHOTOTUNE_API void QOR_ParamExit(void* state);
PHOTOTUNE_API void QOR_RemoveAllJob(QORParam* param);
PHOTOTUNE_API void QOR_LockJobList(QORParam* param);
PHOTOTUNE_API void QOR_SetFaceDetectMode(QORParam* param, int mode);
PHOTOTUNE_API QORDebug* QOR_GetDebugObj(QORParam* param);
PHOTOTUNE_API int QOR_EffectMiniatureGetCorrectWidht(QORParam* param, int type);
// The background blur's object mask, width x height bytes row after row (0: background),
// read from no more than length bytes: a shorter buffer is 3 and changes nothing. A null
// mask or a side below 1 releases the mask.
PHOTOTUNE_API void QOR_SetObjectMask(QORParam* param, const unsigned char* mask, size_t length, int width,
                                     int height);

// The five switching and stepping functions every feature family has.
// Back names the step-back function (one feature's is spelled otherwise).
#define PHOTOTUNE_QOR_STEPS_AS(Feature, Back)                  \
  PHOTOTUNE_API void QOR_##Feature##On(QORParam* param);       \
  PHOTOTUNE_API void QOR_##Feature##Off(QORParam* param);      \
  PHOTOTUNE_API void QOR_##Feature##Back(QORParam* param);     \
  PHOTOTUNE_API void QOR_##Feature##JobForward(QORParam* param);
#define PHOTOTUNE_QOR_STEPS(Feature) PHOTOTUNE_QOR_STEPS_AS(Feature, JobBack)

// A feature driven by one level.
#define PHOTOTUNE_QOR_LEVEL_FAMILY_AS(Feature, Back)                \
  PHOTOTUNE_QOR_STEPS_AS(Feature, Back)                             \
  PHOTOTUNE_API void QOR_##Feature##On(QORParam* param, int level); \
  PHOTOTUNE_API void QOR_##Feature##Status(QORParam* param, int& level, stFuncCurrentInfo& info);
#define PHOTOTUNE_QOR_LEVEL_FAMILY(Feature) PHOTOTUNE_QOR_LEVEL_FAMILY_AS(Feature, JobBack)

// The automatic image fix: red eye inside the fix, use of the EXIF record, nothing at all
// for a photo whose EXIF CustomRendered is 1, and the scene asked for (-1 automatic, 0 none,
// 1 landscape, 2 portrait, 3 night). The short form honours CustomRendered and asks no scene.
PHOTOTUNE_QOR_STEPS(AutoImageFix)
PHOTOTUNE_API void QOR_AutoImageFixOn(QORParam* param, bool redEye, bool useExif, bool honourCustomRendered,
                                      int sceneRequest);
PHOTOTUNE_API void QOR_AutoImageFixOn(QORParam* param, bool redEye, bool useExif);
PHOTOTUNE_API void QOR_AutoImageFixStatus(QORParam* param, bool& redEye, bool& useExif, bool& honourCustomRendered,
                                          int& sceneRequest, stFuncCurrentInfo& info);

PHOTOTUNE_QOR_LEVEL_FAMILY(AdjustImageContrast)
PHOTOTUNE_QOR_LEVEL_FAMILY(AdjustImageBrightness)
PHOTOTUNE_QOR_LEVEL_FAMILY(AdjustImageSharpness)
PHOTOTUNE_QOR_LEVEL_FAMILY(AdjustImageShadeoff)
PHOTOTUNE_QOR_LEVEL_FAMILY(AdjustImageRemoveGraundwork)

// Red-eye removal, levels 1..3: the eyes the engine finds, or the rectangles the user drew
// around them (the levels of the regions entered, newest first, with Pos).
PHOTOTUNE_QOR_LEVEL_FAMILY(AutoRedeyeRemoval)
PHOTOTUNE_QOR_STEPS(ManualRedeyeRemoval)
PHOTOTUNE_API void QOR_ManualRedeyeRemovalOn(QORParam* param, QORRect* rect, int level);
PHOTOTUNE_API void QOR_ManualRedeyeRemovalStatus(QORParam* param, int& level, stFuncCurrentInfo& info);
PHOTOTUNE_API int QOR_ManualRedeyeRemovalPosNum(QORParam* param);
PHOTOTUNE_API void QOR_ManualRedeyeRemovalPos(QORParam* param, int* levels, QORRect* rects, int count);
// Levels 1..10 on the detected faces.
PHOTOTUNE_QOR_LEVEL_FAMILY(AutoSmartSkin)
PHOTOTUNE_QOR_LEVEL_FAMILY(AutoFaceSharpness)
PHOTOTUNE_QOR_LEVEL_FAMILY(AutoBackLight)

// A feature driven by a region (the four corners of a face position) and a level 1..10;
// PosNum and Pos report the regions of its history, newest first.
#define PHOTOTUNE_QOR_REGION_FAMILY(Feature)                                                       \
  PHOTOTUNE_QOR_STEPS(Feature)                                                                     \
  PHOTOTUNE_API void QOR_##Feature##On(QORParam* param, QORFacePosition* region, int level);       \
  PHOTOTUNE_API void QOR_##Feature##Status(QORParam* param, int& level, stFuncCurrentInfo& info);  \
  PHOTOTUNE_API int QOR_##Feature##PosNum(QORParam* param);                                        \
  PHOTOTUNE_API void QOR_##Feature##Pos(QORParam* param, int* levels, QORQuadrangle* regions, int count);

PHOTOTUNE_QOR_REGION_FAMILY(ManualSmartSkin)
PHOTOTUNE_QOR_REGION_FAMILY(ManualFaceSharpness)
PHOTOTUNE_QOR_REGION_FAMILY(ManualBackLight)

PHOTOTUNE_QOR_STEPS(CorrectionRemoveDust)
PHOTOTUNE_API void QOR_CorrectionRemoveDustOn(QORParam* param, QORCircle* circle);
PHOTOTUNE_API void QOR_CorrectionRemoveDustStatus(QORParam* param, stFuncCurrentInfo& info);
PHOTOTUNE_API int QOR_CorrectionRemoveDustPosNum(QORParam* param);
PHOTOTUNE_API void QOR_CorrectionRemoveDustPos(QORParam* param, QORCircle* circles, int count);

PHOTOTUNE_QOR_STEPS(RGBFineTune)
// brightness[4], contrast[4], white[4], mid[4], black[4] (R, G, B, all) and gain[3] (R, G, B).
PHOTOTUNE_API void QOR_RGBFineTuneOn(QORParam* param, int* brightness, int* contrast, int* white, int* mid,
                                     int* black, int* gain);
PHOTOTUNE_API void QOR_RGBFineTuneStatus(QORParam* param, int* brightness, int* contrast, int* white, int* mid,
                                         int* black, int* gain, stFuncCurrentInfo& info);

PHOTOTUNE_QOR_STEPS(AdjustImageCMYD)
// Cyan, magenta, yellow and density -300..300; mode 0 (curves) or 1 (density).
PHOTOTUNE_API void QOR_AdjustImageCMYDOn(QORParam* param, int cyan, int magenta, int yellow, int density, int mode);
PHOTOTUNE_API void QOR_AdjustImageCMYDStatus(QORParam* param, int& cyan, int& magenta, int& yellow, int& density,
                                             int& mode, stFuncCurrentInfo& info);

// The toning effects; their level is kept but not read.
PHOTOTUNE_QOR_LEVEL_FAMILY(MonoTrans)
PHOTOTUNE_QOR_LEVEL_FAMILY_AS(SepiaTrans, JobBakc)

// Levels 1..10.
PHOTOTUNE_QOR_LEVEL_FAMILY(EffectSoftFocus)
PHOTOTUNE_QOR_LEVEL_FAMILY(EffectPinhole)
PHOTOTUNE_QOR_LEVEL_FAMILY(EffectBackgroundBlur)

// Noise reduction keeps its level; no step of its own reads it.
PHOTOTUNE_QOR_LEVEL_FAMILY(DCNoiseReduction)

// Fish-eye: type 1..3 round a centre in input coordinates; with no current entry the status
// reports 0, -1, -1.
PHOTOTUNE_QOR_STEPS(EffectFishEye)
PHOTOTUNE_API void QOR_EffectFishEyeOn(QORParam* param, int type, int x, int y);
PHOTOTUNE_API void QOR_EffectFishEyeStatus(QORParam* param, int& type, int& x, int& y, stFuncCurrentInfo& info);

// Miniature: type 1..3 and the sharp band's row in input coordinates; the third value is
// kept and read by nothing. With no current entry the status reports 0, -1, 1.
PHOTOTUNE_QOR_STEPS(EffectMiniature)
PHOTOTUNE_API void QOR_EffectMiniatureOn(QORParam* param, int type, int row, int third);
PHOTOTUNE_API void QOR_EffectMiniatureStatus(QORParam* param, int& type, int& row, int& third,
                                             stFuncCurrentInfo& info);

#undef PHOTOTUNE_QOR_REGION_FAMILY
#undef PHOTOTUNE_QOR_LEVEL_FAMILY
#undef PHOTOTUNE_QOR_LEVEL_FAMILY_AS
#undef PHOTOTUNE_QOR_STEPS
#undef PHOTOTUNE_QOR_STEPS_AS

// Face detection: a job that runs the sensing step; the faces found, in input coordinates,
// those of a score below the threshold (30 unless given) left out.
PHOTOTUNE_API void QOR_FaceDetectOn(QORParam* param);
PHOTOTUNE_API void QOR_FaceDetectOff(QORParam* param);
PHOTOTUNE_API bool QOR_FaceDetectStatus(QORParam* param);
PHOTOTUNE_API int QOR_GetFacePosNum(QORParam* param, int threshold);
PHOTOTUNE_API int QOR_GetFacePosNum(QORParam* param);
PHOTOTUNE_API void QOR_GetFacePos(QORParam* param, QORFacePosition* faces, int count, int threshold);
PHOTOTUNE_API void QOR_GetFacePos(QORParam* param, QORFacePosition* faces, int count);
// Layout sensing: every face of the detection whatever its score, with its kind and layout
// values.
PHOTOTUNE_API void QOR_SensingForLayoutOn(QORParam* param);
PHOTOTUNE_API void QOR_SensingForLayoutOff(QORParam* param);
PHOTOTUNE_API bool QOR_SensingForLayoutStatus(QORParam* param);
// The size of the image the faces were found on.
PHOTOTUNE_API void QOR_GetFaceDetectImageSize(QORParam* param, int& width, int& height);

// Every stored position (faces, eyes, the manual features' regions) moved into the frame of
// a turned, cut or scaled picture. Refused (false, nothing changed) while an error other
// than a refused transform waits in lastError; on success lastError is cleared.
PHOTOTUNE_API bool QOR_TransPosition(QORParam* param, const QORTransInfo& info);
// The results and jobs of the context into a snapshot (lock: mark the jobs as contained in
// the image), and a snapshot loaded in place of the context's, whole or not at all.
// A null snapshot is 3.
PHOTOTUNE_API void QOR_GetCorrectionParam(QORParam* param, QORCorrectionParam400* snapshot, bool lock);
PHOTOTUNE_API void QOR_SetCorrectionParam(QORParam* param, QORCorrectionParam400* snapshot);

// The photo's EXIF fields, and the device check.
PHOTOTUNE_API void QOR_SetExifReset(QORParam* param);
PHOTOTUNE_API void QOR_SetExifVersion(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifDateTimeOriginal(QORParam* param, int date, int time);
PHOTOTUNE_API void QOR_SetExifExpTime(QORParam* param, stQorRational value);
PHOTOTUNE_API void QOR_SetExifFlash(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifOrientation(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifExpMode(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifWBMode(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifSceneCaptureType(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifCustomRendered(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifISOSpeedRatings(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifFileSource(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifColorSpace(QORParam* param, int value);
PHOTOTUNE_API void QOR_SetExifWhitePoint(QORParam* param, stQorRational* values, int count);
PHOTOTUNE_API void QOR_SetExifPrimaryChroma(QORParam* param, stQorRational* values, int count);
PHOTOTUNE_API void QOR_SetExifGamma(QORParam* param, stQorRational value);
PHOTOTUNE_API void QOR_SetExifYCbCrCoef(QORParam* param, stQorRational* values, int count);
PHOTOTUNE_API bool QOR_IsAdobeRGB(QORParam* param);
PHOTOTUNE_API bool QOR_CheckDeviceType(QORParam* param, int deviceType, int deviceOption);
