#pragma once
// The flat correction interface: a context (QOR_ParamInit / QOR_ParamExit), and per feature
// the functions that queue, switch and step its jobs and report what it holds. Every function
// reports a failure in the handle's lastError and answers its neutral value; nothing is thrown.
#include "phototune/engine/QORParam.h"
#include "phototune/image/Export.h"
#include "phototune/image/QORGeometry.h"

class QORDebug;

PHOTOTUNE_API void* QOR_ParamInit(QORParam* param);
PHOTOTUNE_API void QOR_ParamExit(void* state);
PHOTOTUNE_API void QOR_RemoveAllJob(QORParam* param);
PHOTOTUNE_API void QOR_LockJobList(QORParam* param);
PHOTOTUNE_API void QOR_SetFaceDetectMode(QORParam* param, int mode);
PHOTOTUNE_API QORDebug* QOR_GetDebugObj(QORParam* param);
PHOTOTUNE_API int QOR_EffectMiniatureGetCorrectWidht(QORParam* param, int type);
PHOTOTUNE_API void QOR_SetObjectMask(QORParam* param, unsigned char* mask, int width, int height);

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
// The size of the image the faces were found on.
PHOTOTUNE_API void QOR_GetFaceDetectImageSize(QORParam* param, int& width, int& height);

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
