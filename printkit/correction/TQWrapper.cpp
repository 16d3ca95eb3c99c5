/*
 * Answers the JSON requests for image correction. A request takes the correction lock, has its
 * keys read and checked, goes to the data-set functions as plain values, and comes back as an
 * answer body or an error result with a code. Registration also turns the photo's EXIF JSON into
 * the tags the engine takes. It has to come before the runs and setters, which find their data set
 * by the print image's id.
 */
#include "printkit/correction/TQWrapper.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "printkit/base/JsonObject.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/base/SettingsManager.h"
#include "printkit/images/PrintImage.h"
#include "printkit/state/SdkState.h"

namespace orvane::sdk::rendering::correction {

namespace {

constexpr const char* kLogSource = "TQWrapper";
constexpr float kRationalDenominator = 1000000.0f;
// What a registration that runs out of memory answers (outside the SDK's table).
constexpr int32_t kRegistrationMemoryError = 1003;

// The lock the controller hands in, and one of this layer's own until it
// does: a part of the SDK's state.
struct CorrectionLock {
  std::mutex own;
  // Atomic, because setLock may store the pointer while another thread reads it in lock().
  std::atomic<std::mutex*> given{nullptr};
};

CorrectionLock& correctionLock() { return state::SdkState::process().part<CorrectionLock>(); }

using Json = nlohmann::json;

// A number as an EXIF rational over 10^6, or none when it does not fit 32 bits.
std::optional<std::array<int32_t, 2>> rationalOf(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  // The value becomes a numerator over one million, so 0.5 is stored as 500000 / 1000000. Values
  // from 2147.483648 upwards no longer fit.
  const float scaled = static_cast<float>(v.get<double>()) * kRationalDenominator;
  // Casting a float outside the int32_t range is undefined, so the range is tested first.
  // 2147483648.0f is exactly 2^31, whereas INT32_MAX has no exact float.
  if (!std::isfinite(scaled) || scaled >= 2147483648.0f || scaled < -2147483648.0f) return std::nullopt;
  return std::array<int32_t, 2>{static_cast<int32_t>(scaled), static_cast<int32_t>(kRationalDenominator)};
}

// The result points into `object`, so it is valid only while that JSON lives unchanged. Null
// stands both for a missing key and for a value that is not an object.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<int32_t> intMember(const Json& object, const char* key) {
  const Json* m = member(object, key);
  // The library does not count 1.0 as an integer, so such a value is treated as missing.
  if (m == nullptr || !m->is_number_integer()) return std::nullopt;
  const int64_t v = m->get<int64_t>();
  // A value such as 3000000000 counts as missing instead of being cut to 32 bits.
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// The "data" array of an object member, when it has at most `most` integer elements in 0..`high`.
std::optional<std::vector<int64_t>> dataArray(const Json& object, const char* key, size_t most, int64_t high) {
  const Json* m = member(object, key);
  const Json* data = m != nullptr ? member(*m, "data") : nullptr;
  // The expected shape is {"data": [48, 50]}. An empty array counts as missing, and one element of
  // the wrong kind or range drops the whole array.
  if (data == nullptr || !data->is_array() || data->empty() || data->size() > most) return std::nullopt;
  std::vector<int64_t> out;
  for (const Json& e : *data) {
    if (!e.is_number_integer()) return std::nullopt;
    const int64_t v = e.get<int64_t>();
    if (v < 0 || v > high) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

void addValue(std::vector<TQExifTag>& tags, int32_t tag, std::optional<int32_t> value) {
  // A missing value adds no tag at all, so it cannot be mistaken for a real 0.
  if (!value) return;
  TQExifTag t;
  t.tag = tag;
  t.value = *value;
  tags.push_back(t);
}

// An array of numbers as up to `most` rationals; one that does not fit drops
// the tag. Numeric texts are taken as the SDK's unsigned array getter takes them.
void addRationals(std::vector<TQExifTag>& tags, int32_t tag, json::CJsonObject& object, const char* key, size_t most) {
  const json::CJsonObject::Value array = object.getUIntArray(key);
  if (array == nullptr) return;
  const Json values = array->getJson();
  const Json* m = &values;
  if (m->empty()) return;
  TQExifTag t;
  t.tag = tag;
  // Elements past `most` are not looked at, and missing ones leave their rationals at 0 / 0.
  // `most` may be at most 6, the size of the tag's array. The tag is added after the loop, so a
  // half-filled one is never passed on.
  for (size_t i = 0; i < m->size() && i < most; ++i) {
    const auto r = rationalOf((*m)[i]);
    if (!r) return;
    t.rational[i][0] = (*r)[0], t.rational[i][1] = (*r)[1];
  }
  tags.push_back(t);
}

// One number as the tag's first rational.
void addRational(std::vector<TQExifTag>& tags, int32_t tag, const Json& object, const char* key) {
  const Json* m = member(object, key);
  const auto r = m != nullptr ? rationalOf(*m) : std::nullopt;
  if (!r) return;
  TQExifTag t;
  t.tag = tag;
  t.rational[0][0] = (*r)[0], t.rational[0][1] = (*r)[1];
  tags.push_back(t);
}

// "yyyy:mm:dd hh:mm:ss" as the numbers yyyymmdd and hhmmss; a missing piece counts 0.
std::optional<std::array<int32_t, 2>> dateTimeNumbers(const std::string& text) {
  // Joins up to three pieces as two-digit groups: "14:30:09" grows from 14 to 1430 to 143009. More
  // than three pieces give no number.
  auto number = [](const std::string& piece, long firstMost) -> std::optional<int32_t> {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
      const size_t colon = piece.find(':', start);
      parts.push_back(piece.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    int64_t total = 0;
    for (size_t i = 0; i < 3; ++i) {
      // strtol gives 0 for a piece that does not start with a number, so such a piece counts the
      // same as a missing one.
      const long v = i < parts.size() ? std::strtol(parts[i].c_str(), nullptr, 10) : 0;
      // With a first piece of at most 99999 and the others at most 99, the largest total is
      // 999999999, which fits in 32 bits.
      if (v < 0 || v > (i == 0 ? firstMost : 99)) return std::nullopt;
      total = total * 100 + v;
    }
    return static_cast<int32_t>(total);
  };
  const size_t space = text.find(' ');
  const auto date = number(text.substr(0, space), 99999);
  // Without a space the whole text is the date and the time is 0.
  const auto time = space == std::string::npos ? std::optional<int32_t>(0) : number(text.substr(space + 1), 99);
  if (!date || !time) return std::nullopt;
  return std::array<int32_t, 2>{*date, *time};
}

// The keys of a setter request, read in order; the first that is missing or
// of another type ends the request with its log text.
struct SetterRequest {
  std::string id;
  int32_t processType = 0;
  int32_t data = 0;
};

// `logs` holds one text for each key, in the order id, process type, data. The array reference
// makes the compiler insist on exactly three.
std::optional<SetterRequest> readSetter(const std::string& text, const char* const (&logs)[3]) {
  json::CJsonObject request;
  request.parse(text);
  SetterRequest r;
  auto id = request.getString("print-image-id");
  if (id == nullptr) {
    KREL_LOG(kError, "%s", logs[0]);
    return std::nullopt;
  }
  r.id = id->getJson().get<std::string>();
  // A number outside 32 bits is not of the key's type: cut to 32 bits it
  // would read as some other value.
  const auto type = request.int32At("processType");
  if (!type) {
    KREL_LOG(kError, "%s", logs[1]);
    return std::nullopt;
  }
  r.processType = *type;
  const auto data = request.int32At("data");
  if (!data) {
    KREL_LOG(kError, "%s", logs[2]);
    return std::nullopt;
  }
  r.data = *data;
  return r;
}

// A raw source cut short is a file that cannot be read, whatever the run's
// own failure code says of memory or the system.
int32_t sourceFailure(const std::string& id, int32_t runFailure) {
  // The callers keep the lock from the run until this question, so no other run can change the
  // flag in between.
  return tqhSourceShort(id) ? static_cast<int32_t>(util::OPEN_FILE_ERROR) : runFailure;
}

// The answer of the setters and of the final run. The preview has its own body with "result" and
// "path".
std::string okAnswer() {
  json::CJsonObject body;
  body.setCString("ret", "OK");
  return body.toString();
}

}  // namespace

// Only the pointer is kept, so the mutex must outlive its use here, and null brings back the
// layer's own lock. Set it before requests start: a change during one would let the next request
// run under a different mutex at the same time.
void TQWrapper::setLock(std::mutex* lock) { correctionLock().given.store(lock); }

std::mutex& TQWrapper::lock() {
  CorrectionLock& locks = correctionLock();
  // Read once, so the test and the use see the same pointer even if setLock runs in between.
  std::mutex* given = locks.given.load();
  return given != nullptr ? *given : locks.own;
}

// Collects what is there: a missing "image" or "exif" object is logged and its tags are left out,
// and the rest is still read. The thumbnail, interoperability and maker note objects are only
// checked for presence; no tag comes from them.
std::vector<TQExifTag> TQWrapper::setupExifDataStruct(const Json& exif) {
  std::vector<TQExifTag> tags;
  const Json* image = member(exif, "image");
  if (image == nullptr || !image->is_object()) {
    KREL_LOG(kError, "setupExifDataStruct : exifDataImage error");
  } else {
    addValue(tags, 0x0112, intMember(*image, "Orientation"));
    json::CJsonObject arrays;
    // The copy through text gives a CJsonObject, whose array getter addRationals needs. With the
    // replace handler, invalid UTF-8 in some other member does not make dump throw.
    arrays.parse(image->dump(-1, ' ', false, Json::error_handler_t::replace));
    addRationals(tags, 0x013E, arrays, "WhitePoint", 2);
    addRationals(tags, 0x013F, arrays, "PrimaryChromaticities", 6);
    addRationals(tags, 0x0211, arrays, "YCbCrCoefficients", 3);
  }
  const Json* thumbnail = member(exif, "thumbnail");
  if (thumbnail == nullptr || !thumbnail->is_object()) KREL_LOG(kError, "setupExifDataStruct : Exif-Thumnail Read Error");
  const Json* sub = member(exif, "exif");
  if (sub == nullptr || !sub->is_object()) {
    KREL_LOG(kError, "setupExifDataStruct : Exif-Exif Read Error");
  } else {
    // Four digit characters, the first in the lowest byte.
    if (auto version = dataArray(*sub, "ExifVersion", 4, 255)) {
      uint32_t value = 0;
      // The characters 48, 50, 50, 48 become 0x30323230, which applyExif turns back into the
      // digits 0220.
      for (size_t i = 0; i < version->size(); ++i) value |= static_cast<uint32_t>((*version)[i]) << (8 * i);
      addValue(tags, 0x9000, static_cast<int32_t>(value));
    }
    const Json* date = member(*sub, "DateTimeOriginal");
    if (date != nullptr && date->is_string()) {
      if (auto numbers = dateTimeNumbers(date->get<std::string>())) {
        TQExifTag t;
        t.tag = 0x9003;
        // For this tag the pair is not a fraction: the first number is the date and the second the
        // time, and applyExif passes them on as such.
        t.rational[0][0] = (*numbers)[0], t.rational[0][1] = (*numbers)[1];
        tags.push_back(t);
      }
    }
    addRational(tags, 0x829A, *sub, "ExposureTime");
    addValue(tags, 0x9209, intMember(*sub, "Flash"));
    addValue(tags, 0xA402, intMember(*sub, "ExposureMode"));
    addValue(tags, 0xA406, intMember(*sub, "SceneCaptureType"));
    addValue(tags, 0xA403, intMember(*sub, "WhiteBalance"));
    addValue(tags, 0xA401, intMember(*sub, "CustomRendered"));
    addValue(tags, 0x8827, intMember(*sub, "ISO"));
    // The tag holds one element; more would be summed past 32 bits.
    if (auto source = dataArray(*sub, "FileSource", 1, INT32_MAX))
      addValue(tags, 0xA300, static_cast<int32_t>((*source)[0]));
    addValue(tags, 0xA001, intMember(*sub, "ColorSpace"));
    addRational(tags, 0xA500, *sub, "Gamma");
  }
  const Json* interop = member(exif, "interoperability");
  if (interop == nullptr || !interop->is_object())
    KREL_LOG(kError, "setupExifDataStruct : Exif-Interoperability Read Error");
  const Json* makernote = member(exif, "makernote");
  if (makernote == nullptr || !makernote->is_object()) KREL_LOG(kError, "setupExifDataStruct : Exif-Makernote Read Error");
  return tags;
}

int32_t TQWrapper::setImageToTQ(uint32_t width, uint32_t height, int32_t shortSize, const Json* exif,
                                int32_t jpegSubSampling, int32_t jpegQuality, const std::string& id,
                                const std::string& raw, const std::string& bmp, const std::string& jpg) {
  // Registers the image only; its raw file is not opened here. The result is a bare number, not a
  // JSON body: 0, or 1003 for whatever reason tqhSetup failed. Without EXIF data the set is
  // registered with no tags.
  std::lock_guard guard(lock());
  const std::vector<TQExifTag> tags = exif != nullptr ? setupExifDataStruct(*exif) : std::vector<TQExifTag>{};
  if (!tqhSetup(id, static_cast<int32_t>(width), static_cast<int32_t>(height), raw, bmp, jpg, shortSize, tags,
                jpegSubSampling, jpegQuality)) {
    KREL_LOG(kError, "setImageToTQ : Memory Error");
    return kRegistrationMemoryError;
  }
  return 0;
}

std::string TQWrapper::execNormal(const std::string& text) {
  // Held until the answer is built. The JPEG is read back under the same lock, so another preview
  // cannot rewrite the file meanwhile.
  std::lock_guard guard(lock());
  json::CJsonObject request;
  request.parse(text);
  auto id = request.getString("print-image-id");
  if (id == nullptr) {
    KREL_LOG(kError, "execNormal : identifier error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  std::string jpg;
  if (!tqhExecNormal(id->getJson().get<std::string>(), jpg)) {
    KREL_LOG(kError, "execNormal : call error");
    return util::MakeErrorResult(sourceFailure(id->getJson().get<std::string>(), util::MEMORY_ERROR));
  }
  std::string url;
  // A preview that cannot be read is a failure like any other, with its code.
  if (!images::PrintImage().ConvertToBase64Data(jpg, url)) {
    KREL_LOG(kError, "execNormal : base64 error");
    return util::MakeErrorResult(util::CREATE_PREVIEW_IMAGE_ERROR);
  }
  json::CJsonObject body;
  // "result" is the text "true", not a JSON boolean, and "path" carries the converted picture data
  // rather than a file name.
  body.setCString("result", "true");
  body.setString("path", url);
  return body.toString();
}

std::string TQWrapper::execFinal(const std::string& id) {
  std::lock_guard guard(lock());
  // Tested after the lock is taken, so a cancel that arrives while this call waits is still seen.
  // It is not tested again once the run has started.
  if (CSettingsManager::IsRenderingCancelled()) {
    KREL_LOG(kError, "Cancelled execFinalToTQ");
    return util::MakeErrorResult(util::RENDERING_CANCELLED);
  }
  if (!tqhExecFinal(id)) {
    KREL_LOG(kError, "tqhExecFinal : error");
    return util::MakeErrorResult(sourceFailure(id, util::SYSTEM_ERROR));
  }
  return okAnswer();
}

namespace {
// The getters read nothing back: a request with an id is answered "not supported".
std::string notSupported(const std::string& text, const char* identifierError, const char* callError) {
  // The lock is taken here and not in the getters that call this. std::mutex is not recursive, so
  // taking it in both places would block the thread on itself.
  std::lock_guard guard(TQWrapper::lock());
  json::CJsonObject request;
  request.parse(text);
  // The id only has to be present as a key; it is not looked up among the data sets.
  if (request.getString("print-image-id") == nullptr) {
    KREL_LOG(kError, "%s", identifierError);
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  std::fputs("Not supported.", stdout);
  std::fflush(stdout);
  KREL_LOG(kError, "%s", callError);
  return util::MakeErrorResult(util::GETTING_VALUES_ERROR);
}
}  // namespace

std::string TQWrapper::setAutoRedeyeRemovalParam(const std::string& text) {
  std::lock_guard guard(lock());
  static const char* const kLogs[3] = {"setAutoRedeyeRemovalParam : identifier error",
                                       "setAutoRedeyeRemovalParam : processType error",
                                       "setAutoRedeyeRemovalParam : data error"};
  const auto r = readSetter(text, kLogs);
  if (!r) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  // `data` is the removal level. An unknown id, a level outside 1 to 3 when switching on and an
  // error from the engine all give the same argument error.
  if (!tqhSetAutoRedeyeRemoval(r->id, r->processType, r->data)) {
    KREL_LOG(kError, "setAutoRedeyeRemovalParam : call error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  return okAnswer();
}

std::string TQWrapper::getAutoRedeyeRemovalParam(const std::string& text) {
  return notSupported(text, "getAutoRedeyeRemovalParam : identifier error", "getAutoRedeyeRemovalParam : call error");
}

std::string TQWrapper::setAutoImageFixParam(const std::string& text) {
  std::lock_guard guard(lock());
  json::CJsonObject request;
  request.parse(text);
  // The keys in their order, each with the log text of its absence; the first missing one
  // ends the request.
  auto id = request.getString("print-image-id");
  if (id == nullptr) {
    KREL_LOG(kError, "setAutoImageFixParam : identifier error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  const std::optional<int32_t> processType = request.int32At("processType");
  if (!processType) {
    KREL_LOG(kError, "setAutoImageFixParam : processType error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  struct Flag {
    const char* key;
    const char* log;
  };
  static constexpr Flag kFlags[3] = {{"autoRedEyeFlag", "setAutoImageFixParam : data AutoRedEyeFlag"},
                                     {"expWBFlag", "setAutoImageFixParam : ExpWBFlag error"},
                                     {"crFlag", "setAutoImageFixParam : CRFlag error"}};
  // The flags keep the order of kFlags, which is the argument order of tqhSetAutoImageFix: red
  // eye, use of EXIF, custom rendered. Reordering the table would swap their meaning without a
  // compile error.
  bool flags[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto flag = request.getBool(kFlags[i].key);
    if (flag == nullptr) {
      KREL_LOG(kError, "%s", kFlags[i].log);
      return util::MakeErrorResult(util::ARGUMENT_ERROR);
    }
    flags[i] = flag->getJson().get<bool>();
  }
  const std::optional<int32_t> sceneRequest = request.int32At("sceneManualSetting");
  // All keys are required for each process type, so a request to switch off must carry the flags
  // and the scene number too.
  if (!sceneRequest) {
    KREL_LOG(kError, "setAutoImageFixParam : SceneManualSetting error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  if (!tqhSetAutoImageFix(id->getJson().get<std::string>(), *processType, flags[0], flags[1], flags[2],
                          *sceneRequest)) {
    KREL_LOG(kError, "setAutoImageFixParam : call error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  return okAnswer();
}

std::string TQWrapper::getAutoImageFixParam(const std::string& text) {
  return notSupported(text, "getAutoImageFixParam : identifier error", "getAutoImageFixParam : call error");
}

std::string TQWrapper::setSepiaTransParam(const std::string& text) {
  std::lock_guard guard(lock());
  static const char* const kLogs[3] = {"setSepiaTransParam : identifier error", "setSepiaTransParam : processType error",
                                       "setSepiaTransParam : data error"};
  const auto r = readSetter(text, kLogs);
  if (!r) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  // `data` must be 0 when switching on; tqhSetSepiaTrans refuses other values.
  if (!tqhSetSepiaTrans(r->id, r->processType, r->data)) {
    KREL_LOG(kError, "setSepiaTransParam : call error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  return okAnswer();
}

std::string TQWrapper::setArtFilterParam(const std::string& text) {
  std::lock_guard guard(lock());
  static const char* const kLogs[3] = {"setArtFilterParam : identifier error", "setArtFilterParam : processType error",
                                       "setArtFilterParam : filterNo error"};
  const auto r = readSetter(text, kLogs);
  if (!r) return util::MakeErrorResult(util::ARGUMENT_ERROR);
  // `data` is the filter number, 0 to 11 when switching on, where 0 removes the current filter.
  if (!tqhSetArtFilter(r->id, r->processType, r->data)) {
    KREL_LOG(kError, "setArtFilterParam : call error");
    return util::MakeErrorResult(util::ARGUMENT_ERROR);
  }
  return okAnswer();
}

std::string TQWrapper::getArtFilterParam(const std::string& text) {
  return notSupported(text, "getArtFileterParam : identifier error", "getArtFileterParam : call error");
}


void TQWrapper::releaseAllDataSets() {
  // Waits for a running request to end, since the sets it works on are destroyed here.
  std::lock_guard guard(lock());
  tqhReleaseAllDataSets();
}

}  // namespace orvane::sdk::rendering::correction
