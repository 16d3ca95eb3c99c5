/*
 * Turns the content client's callback interface into blocking calls that return JSON text. A
 * request method takes the unit mutex, sends through State::request with callbacks tagged by the
 * call id, and waits for the outcome; the success callbacks copy the library's objects into JSON
 * and the error callbacks build an error answer. Initialize has to succeed before the other
 * requests, except downloadHttpContent, which needs only the bound library. The server information
 * and the proxy pair have their own mutex, so reading them does not wait for a running request.
 */
#include "workshelf/connect/KavoConnect.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "contentlink/base/ContentLink.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/FileUtil.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/TextUtil.h"
#include "workshelf/connect/ConnectorCall.h"
#include "workshelf/connect/ConnectorUnit.h"
#include "workshelf/connect/ProxyStore.h"
#include "workshelf/connect/SafeNames.h"
#include "platform/crypto/Hash.h"
#include "platform/text/BoundedJson.h"

namespace orvane::workshelf::connect {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Written out by hand, with the number of kErrorBase as text: a change of the base has to be made
// here too.
const char* const KavoConnect::kNotInitializedText =
    "{ \"errorCode\" : \"10210000\", \"errorMessage\" : \"Contentlink Not initialized\" }";

namespace {

constexpr char kSource[] = "KavoConnect.cpp";
// The success callbacks of lists and downloads answer with this code as well, so each caller
// compares its outcome with it.
constexpr int kInitialisedCode = 1;
// HTTP's status for a proxy that wants authentication; Initialize tells it apart from its other
// failures.
constexpr int kProxyRefused = 407;
// The file-write failure among the content client's codes.
constexpr int kNotStored = 1100;

// The request pointers take their types from the library's own declarations, so a changed
// signature shows up at compile time where the request is called.
struct Exports : ObjectReaders {
  static constexpr char kPrefix[] = "CONTENTLINK_";
  static constexpr char kLibrary[] = "libcontentlink.so";
  static constexpr char kUnit[] = "KavoConnect";
  // Qualified because the member hides the constant of the same name: a plain kSource here would
  // name the member itself.
  static constexpr const char* kSource = connect::kSource;
  static constexpr int kErrorBase = KavoConnect::kErrorBase;
  decltype(&CONTENTLINK_Initialize) Initialize = nullptr;
  decltype(&CONTENTLINK_GetContentsList) GetContentsList = nullptr;
  decltype(&CONTENTLINK_GetThumbnails) GetThumbnails = nullptr;
  decltype(&CONTENTLINK_GetContent) GetContent = nullptr;
  decltype(&CONTENTLINK_Cancel) Cancel = nullptr;
  decltype(&CONTENTLINK_GetContentsAdditionalList) GetContentsAdditionalList = nullptr;

  // Each pointer is matched by name, so the order is free. A new request needs both a member above
  // and an entry here, or its pointer stays null. The prefix is added at the bind: "GetContent" is
  // looked up as "CONTENTLINK_GetContent".
  ExportSlots requests() {
    return {slot("Initialize", Initialize), slot("GetContentsList", GetContentsList),
            slot("GetThumbnails", GetThumbnails), slot("GetContent", GetContent), slot("Cancel", Cancel),
            slot("GetContentsAdditionalList", GetContentsAdditionalList)};
  }
};
// Only the readers need this check, since their types are written by hand in ObjectReaders while
// the requests use decltype. The list must keep that struct's order.
static_assert(readersMatch<&CONTENTLINK_GetKeyFromObject, &CONTENTLINK_GetNumberOfKeysFromObject,
                           &CONTENTLINK_GetStringFromObject, &CONTENTLINK_GetNumberFromObject,
                           &CONTENTLINK_GetBooleanFromObject, &CONTENTLINK_GetObjectFromObject,
                           &CONTENTLINK_GetArrayFromObject, &CONTENTLINK_GetNumberOfArray,
                           &CONTENTLINK_GetStringFromArray, &CONTENTLINK_GetNumberFromArray,
                           &CONTENTLINK_GetBooleanFromArray, &CONTENTLINK_GetObjectFromArray,
                           &CONTENTLINK_ReleaseObject>());

}  // namespace

// Adds to the shared unit what has to outlast a single request, and a default for how long a
// request may wait.
struct KavoConnect::State : ConnectorUnit<Exports> {
  // The kept server information and the pair loaded at initialisation; the
  // list kinds are read from it without the unit mutex, so it has its own.
  std::mutex keptMutex;
  // The text as the library gave it, parsed only when the list kinds are asked for. A failed later
  // initialisation leaves it as it was.
  std::string serverInformation;
  // Written together and read together under keptMutex, so a name is not paired with another
  // load's password.
  std::string proxyUserName, proxyPassword;

  // Under the unit mutex (the caller holds it).
  ConnectorCall::Outcome request(const std::function<void(CallId)>& send,
                                 std::optional<std::chrono::milliseconds> bound = std::nullopt) {
    // Without a bound of its own, a request waits by the same retry count, interval and timeout
    // that Initialize hands to the library, so the wait is derived from the library's own retries.
    // A given bound replaces that value entirely.
    const InitSettings& s = InitSettings::getInstance();
    // The base is named because this overload hides its request().
    return ConnectorUnit::request(
        send, bound ? bound->count()
                    : waitBound(s.getInt("kavoRetryCount"), s.getInt("kavoRetryInterval"),
                                s.getInt("kavoConnectionTimeout")));
  }
};

namespace {
// A function's static is built at first use, so the state exists by the time `current` below is
// initialised from it, and getInstance and the callbacks reach the same object.
KavoConnect::State& unitState() {
  static KavoConnect::State s;
  return s;
}
}  // namespace

KavoConnect::State& KavoConnect::state() { return unitState(); }

KavoConnect& KavoConnect::getInstance() {
  static KavoConnect unit;
  return unit;
}

// The cast is needed because state() is not const; only the atomic flag is read, without a lock.
bool KavoConnect::isInitialized() const {
  return const_cast<KavoConnect*>(this)->state().initialised.load();
}

namespace {

// The callbacks carry no context: they reach the one unit, set before any
// thread of a library runs.
KavoConnect::State* const current = &unitState();

// The name goes only into the log line; the answer is made from the code and the message, where a
// null message becomes empty text.
void answerError(const char* name, int32_t code, const char* message) { current->answerError(name, code, message); }
void initSuccess(const char* info) {
  {
    // The information is stored before the call is answered, so a caller that sees Initialize
    // succeed finds it already there. The inner block gives keptMutex back before the answer.
    std::lock_guard<std::mutex> lock(current->keptMutex);
    current->serverInformation = text(info);
  }
  current->call.answer(kInitialisedCode, "{}");
}
void initError(int32_t code, const char* message) { answerError("InitErrorCallback", code, message); }
// For requests whose result is a file: there is nothing to report beyond success.
void plainSuccess() { current->call.answer(kInitialisedCode, "{}"); }
void downloadError(int32_t code, const char* message) { answerError("DownloadErrorCallback", code, message); }
// The number is not used; the waiting call only learns that there was progress.
void progressed(int32_t) { current->call.progress(); }

// A member of a list element that may come as text or number.
json textOrNumber(Exports& x, CONTENTLINK_Object element, const char* key) {
  // Text wins, and the number is read only when no text is returned: a size given as "2048" stays
  // text, one given as 2048 stays a number. Something is returned either way, so the member is
  // present in the entry even if the library has neither.
  const char* value = x.GetStringFromObject(element, key);
  if (value) return std::string(value);
  return x.GetNumberFromObject(element, key);
}

// Copies an object whose keys are not known beforehand. A key without a text value is left out,
// and an object without keys gives {}.
json textsOf(Exports& x, CONTENTLINK_Object object) {
  json out = json::object();
  const int32_t count = x.GetNumberOfKeysFromObject(object);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = x.GetKeyFromObject(object, i);
    if (!key) continue;
    if (const char* value = x.GetStringFromObject(object, key)) out[key] = value;
  }
  return out;
}

// A missing text leaves its key out of the entry instead of giving an empty value. The null check
// is also needed because a JSON string cannot be built from a null pointer.
void copyTexts(Exports& x, CONTENTLINK_Object element, json& entry, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const char* value = x.GetStringFromObject(element, key)) entry[key] = value;
}

// Success callback of the template list. Everything the answer needs is copied into JSON first,
// then the library's object is released, then the waiting call is answered.
void templateList(CONTENTLINK_Object list, int64_t updateTime) {
  Exports& x = current->x;
  CONTENTLINK_Array entries = x.GetArrayFromObject(list, "content_list");
  std::string answer = "{}";
  // A response without the array still counts as success and is answered "{}". An array with no
  // elements takes the other branch and gives an object with lastUpdate and an empty content_list.
  if (!entries) {
    WS_LOG(kSource, 5, "KavoConnect::GetContentsListSuccessCallback Empty Data Response.\n");
  } else {
    // Each inner pair starts with a string, so the JSON library reads these braces as an object
    // and not as an array of arrays.
    json out = {{"lastUpdate", updateTime}, {"content_list", json::array()}};
    for (int32_t i = 0; i < x.GetNumberOfArray(entries); ++i) {
      CONTENTLINK_Object element = x.GetObjectFromArray(entries, i);
      if (!element) continue;
      CONTENTLINK_Object name = x.GetObjectFromObject(element, "content_name");
      CONTENTLINK_Object type = x.GetObjectFromObject(element, "content_type");
      // An element lacking either object is dropped whole, so the answer can be shorter than the
      // library's array: of three elements, one without content_type, two remain.
      if (!name || !type) continue;
      json entry = json::object();
      copyTexts(x, element, entry,
                {"app_type", "app_version", "printer_category", "area_id", "lang_id", "res_id", "content_sid",
                 "content_version", "disoperate_category", "expiration_date", "release_date", "content_url",
                 "thumbnail_url", "content_category", "content_aid", "subcategory", "subcategory2",
                 "content_orientation", "paper_size_list_jp", "paper_size_list_other"});
      // Unlike the texts above, these three keys are set in each entry.
      for (const char* key : {"content_size", "photo_pastingcount", "sort_condition"})
        entry[key] = textOrNumber(x, element, key);
      entry["content_name"] = textsOf(x, name);
      entry["content_type"] = textsOf(x, type);
      out["content_list"].push_back(std::move(entry));
    }
    // Invalid UTF-8 is replaced while dumping. With the serializer's default it would throw, and
    // the exception would leave through the library's callback with the call still unanswered.
    answer = dumped(out);
  }
  // Released on both branches, and only after the last read through `entries` and the handles
  // taken from it.
  x.ReleaseObject(list);
  current->call.answer(kInitialisedCode, answer);
}
void templateListError(int32_t code, const char* message) {
  answerError("GetContentsListErrorCallback", code, message);
}

// A missing date is left out, so a period with neither date becomes {}.
json periodOf(Exports& x, CONTENTLINK_Object period) {
  json p = json::object();
  copyTexts(x, period, p, {"start_date", "end_date"});
  return p;
}

template <bool Pickup>
void additionalList(CONTENTLINK_Object list, int64_t updateTime) {
  // One body serves both additional lists. Which one it is has to be a template argument, since
  // the callback is not told which list was asked for.
  Exports& x = current->x;
  CONTENTLINK_Array entries = x.GetArrayFromObject(list, "content_list");
  std::string answer = "{}";
  // As in templateList, a missing array is a success answered "{}".
  if (!entries) {
    WS_LOG(kSource, 5, Pickup ? "KavoConnect::GetKavoPickupContentsSuccessCallback Empty Data Response.\n"
                              : "KavoConnect::GetNoticeFeedSuccessCallback Empty Data Response.\n");
  } else {
    json out = {{"lastUpdate", updateTime}, {"content_list", json::array()}};
    for (int32_t i = 0; i < x.GetNumberOfArray(entries); ++i) {
      CONTENTLINK_Object element = x.GetObjectFromArray(entries, i);
      if (!element) continue;
      json entry = json::object();
      if (!Pickup) {
        copyTexts(x, element, entry, {"area_id", "lang_id", "res_id", "information_url"});
      } else {
        copyTexts(x, element, entry, {"area_id", "lang_id", "res_id", "content_aid"});
        // An element without this period goes without the key.
        if (CONTENTLINK_Object period = x.GetObjectFromObject(element, "recommended_period"))
          entry["recommended_period"] = periodOf(x, period);
        // Null elements are skipped, so an array holding nothing usable still gives the key with
        // an empty list.
        if (CONTENTLINK_Array periods = x.GetArrayFromObject(element, "priority_period")) {
          json all = json::array();
          for (int32_t k = 0; k < x.GetNumberOfArray(periods); ++k)
            if (CONTENTLINK_Object p = x.GetObjectFromArray(periods, k)) all.push_back(periodOf(x, p));
          entry["priority_period"] = std::move(all);
        }
      }
      out["content_list"].push_back(std::move(entry));
    }
    answer = dumped(out);
  }
  x.ReleaseObject(list);
  current->call.answer(kInitialisedCode, answer);
}
void additionalListError(int32_t code, const char* message) {
  answerError("GetContentsAdditionalListErrorCallback", code, message);
}

// The callbacks of the call `id`.
template <auto Success, auto Error>
CONTENTLINK_Callbacks callbacks(CallId id) {
  // The success callback goes as void* because its parameters differ from request to request. The
  // compiler therefore cannot check it: Success must have the signature that the request it is
  // passed to will call.
  return {reinterpret_cast<void*>(tagged<Success>(id)), tagged<&progressed>(id), tagged<Error>(id)};
}

// The serializer escapes quotes and backslashes, which a path may contain.
std::string pathAnswer(const std::string& path) { return dumped(json{{"path", path}}); }

// The library writes a download beside its final name and the file is moved
// there once whole, so a failed or cut download never stands under that name.
bool downloadTo(KavoConnect::State& s, const std::string& url, const std::string& path, std::string* answer,
                std::optional<std::chrono::milliseconds> bound = std::nullopt) {
  // The caller holds the unit mutex. For "icon.png" the library writes "icon.png.part"; lying in
  // the same folder, it can be renamed without copying, and the rename replaces an older file of
  // that name.
  const std::string part = path + ".part";
  const auto got = s.request(
      [&](CallId id) { s.x.GetContent(url.c_str(), part.c_str(), callbacks<&plainSuccess, &downloadError>(id)); },
      bound);
  std::error_code ec;
  if (got.code == kInitialisedCode) fs::rename(part, path, ec);
  // Two failures meet here: the request failed, or it succeeded and the rename did not.
  if (got.code != kInitialisedCode || ec) {
    // This call overwrites `ec`, so the next line tells the two failures apart by got.code. A null
    // `answer` means that the caller wants only the result.
    fs::remove(part, ec);
    if (answer) *answer = got.code == kInitialisedCode ? errorAnswer(KavoConnect::kErrorBase, 0, "Cannot keep the file") : got.answer;
    return false;
  }
  return true;
}

}  // namespace

int KavoConnect::Initialize() {
  WS_LOG(kSource, 1, "KavoConnect::Initialize\n");
  State& s = state();
  // A library already bound is kept, so a repeated Initialize goes straight on to a new request.
  if (!s.bind()) {
    WS_LOG(kSource, 5, "KavoConnect::Initialize Failed !\n");
    s.initialised = false;
    return 0;
  }
  // Has to come before proxyPair() below, which returns the pair in memory and not the stored one.
  loadProxyCredentials();
  const InitSettings& settings = InitSettings::getInstance();
  const PovaLocale::Texts locale = PovaLocale::getInstance().texts();
  // These strings are named, not temporary, because the request and its settings structures hold
  // only pointers into them; they must live until the request has returned.
  const std::string server = settings.getString("kavoServer");
  const std::string agent = settings.getString("userAgent");
  const std::string version = settings.appVersion;
  const int level = settings.getInt("contentlinkLogLevel");
  // At level 0 or below the directory is empty; at level 2 it is the data root followed by
  // "/logs/".
  const std::string logDirectory = level > 0 ? getDataRootDirectory() + "/logs/" : "";
  const CONTENTLINK_ConnectSetting setting{settings.getInt("kavoRetryCount"), settings.getInt("kavoRetryInterval"),
                                           settings.getInt("kavoConnectionTimeout"), level, logDirectory.c_str(),
                                           true};
  const auto [user, password] = proxyPair();
  // Points into `user` and `password`, which must stay in scope as long as `proxy` is used.
  const CONTENTLINK_ProxyCredential proxy{user.c_str(), password.c_str()};
  // Taken only once the settings are read, and held to the end, so the outcome is in the flag
  // before the next request is sent.
  std::lock_guard lock(s.call.unitMutex());
  const auto got = s.request([&](CallId id) {
    s.x.Initialize(server.c_str(), agent.c_str(), version.c_str(), "POVE_LIST", locale.REGION.c_str(),
                   locale.AREA.c_str(), locale.LANG.c_str(), &setting, &proxy, callbacks<&initSuccess, &initError>(id));
  });
  if (got.code == kInitialisedCode) {
    WS_LOG(kSource, 1, "KavoConnect::Initialize END !.\n");
    s.initialised = true;
    return 1;
  }
  // An earlier success no longer counts: requests are turned away until a new Initialize succeeds.
  s.initialised = false;
  if (got.code == kProxyRefused) {
    WS_LOG(kSource, 5, "KavoConnect::Initialize PROXY ERROR !.\n");
    // Empties the stored pair, so that the next Initialize does not load the refused one again.
    // The caller can tell this case by -1.
    clearProxyCredentials();
    return -1;
  }
  WS_LOG(kSource, 5, "KavoConnect::Initialize ERROR !.\n");
  return 0;
}

std::string KavoConnect::getKavoTemplateList(const std::string& listType, int32_t lastUpdate) {
  WS_LOG(kSource, 1, "KavoConnect::getKavoTemplateList\n");
  State& s = state();
  // Checked before the mutex, so an early call returns at once. The flag is raised only after a
  // successful bind, so passing here also means the library is bound.
  if (!s.initialised) return kNotInitializedText;
  // Handed on as a C string, a list type holding NUL would be cut short into another.
  if (listType.find('\0') != std::string::npos) return errorAnswer(kErrorBase, 0, "Unusable list type");
  std::lock_guard lock(s.call.unitMutex());
  const auto got = s.request([&](CallId id) {
    s.x.GetContentsList(listType.c_str(), static_cast<int64_t>(lastUpdate),
                        callbacks<&templateList, &templateListError>(id));
  });
  WS_LOG(kSource, 1, got.code == kInitialisedCode ? "KavoConnect::getKavoTemplateList END\n"
                                                  : "KavoConnect::getKavoTemplateList ERROR\n");
  // Success and failure are both returned as text; the code above only chose the log line.
  return got.answer;
}

// Sends no request and does not ask for initialisation: it works from the information kept at the
// last success.
std::string KavoConnect::getAllTypeContentDownload() {
  State& s = state();
  std::string info;
  {
    // Only the copy is made under the lock; parsing follows outside it.
    std::lock_guard<std::mutex> lock(s.keptMutex);
    info = s.serverInformation;
  }
  json kinds = json::array();
  const json parsed = platform::text::parseAnswerJson(info);
  // Text that is empty or of another shape ends in an empty list, not in an error.
  if (parsed.is_object() && parsed.contains("content_list") && parsed["content_list"].is_array()) {
    for (const json& element : parsed["content_list"]) {
      // The type is tested first because the conversion below throws on a value that is not a
      // string.
      if (!element.is_object() || !element.contains("list_type") || !element["list_type"].is_string()) continue;
      const std::string type = element["list_type"];
      // "pickup" and "info" are fetched by getKavoPickupContents and getNoticeFeed. From common,
      // card, info, card the answer is card, card: order and duplicates are kept.
      if (type != "common" && type != "pickup" && type != "info") kinds.push_back(type);
    }
  }
  return dumped(json{{"list_type_content", kinds}});
}

std::string KavoConnect::downloadTemplateThumbnails(const std::vector<std::pair<std::string, std::string>>& pathAndUrl) {
  WS_LOG(kSource, 1, "KavoConnect::downloadTemplateThumbnails\n");
  State& s = state();
  if (!s.initialised) return kNotInitializedText;
  if (pathAndUrl.empty()) return "{}";
  // Held for the whole batch, so other requests wait until the last pair is done.
  std::lock_guard lock(s.call.unitMutex());
  // Every pair is tried; a failure of any of them is answered, not only the last.
  std::string failure;
  // Named references, not a structured binding: clang 14 cannot capture one in the lambda.
  for (const auto& pair : pathAndUrl) {
    const std::string& path = pair.first;
    const std::string& url = pair.second;
    // A NUL would end the C string early and name another file or address. Such a pair is noted as
    // failed and the rest go on.
    if (path.find('\0') != std::string::npos || url.find('\0') != std::string::npos) {
      failure = errorAnswer(kErrorBase, 0, "Unusable address");
      continue;
    }
    const auto got = s.request(
        [&](CallId id) { s.x.GetThumbnails(url.c_str(), path.c_str(), callbacks<&plainSuccess, &downloadError>(id)); });
    if (got.code != kInitialisedCode) {
      WS_LOG(kSource, 1, "KavoConnect::downloadTemplateThumbnails ERROR\n");
      std::error_code ec;
      // Thumbnails are written directly under their final name, without the ".part" step of
      // downloadTo, so what a failed request left there is removed.
      fs::remove(path, ec);
      // A later failure replaces this text and a later success leaves it: if the first and third
      // of three pairs fail, the third's error is returned.
      failure = got.answer;
    }
  }
  return failure.empty() ? "{}" : failure;
}

std::string KavoConnect::downloadTemplate(const std::string& url) {
  WS_LOG(kSource, 1, "KavoConnect::downloadTemplate. %s.\n", url.c_str());
  State& s = state();
  if (!s.initialised) return kNotInitializedText;
  // The file keeps the address's last name, in a folder of its own per
  // address, so two templates of the same last name never meet.
  const std::string name = safeUrlFileName(url);
  // Sixteen hex digits are the first 64 bits of the hash. The same address gives the same folder
  // each time, so downloading it again replaces the earlier file.
  const std::string folderName = platform::crypto::hashHex(platform::crypto::HashKind::Sha256, url).substr(0, 16);
  const std::string folder = pathInside(getDownloadDirectory(), folderName);
  std::string path;
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An address without a usable last name gets a generated one.
    path = pathInside(folder, name.empty() ? createGuidString() : name);
  }
  // An empty path stands for a folder or a name that pathInside did not accept. This is settled
  // before the mutex, so a refused address does not wait for a running request.
  if (!isWebAddress(url) || path.empty()) return errorAnswer(kErrorBase, 0, "Unusable address");
  std::lock_guard lock(s.call.unitMutex());
  std::string failure;
  if (!downloadTo(s, url, path, &failure)) {
    WS_LOG(kSource, 1, "KavoConnect::downloadTemplate ERROR\n");
    return failure;
  }
  WS_LOG(kSource, 1, "KavoConnect::downloadTemplate END\n");
  return pathAnswer(path);
}

std::string KavoConnect::cancelDownloadTemplate() {
  WS_LOG(kSource, 1, "KavoConnect::cancelDownloadTemplate\n");
  State& s = state();
  if (!s.initialised) return kNotInitializedText;
  // Called without the unit mutex, which the running download holds until it ends; waiting for it
  // would make the cancel come too late. The "{}" says only that the cancel was asked for: the
  // download's own caller gets its outcome.
  s.x.Cancel();
  return "{}";
}

std::string KavoConnect::getNoticeFeed(int32_t lastUpdate) {
  WS_LOG(kSource, 1, "KavoConnect::getNoticeFeed\n");
  State& s = state();
  if (!s.initialised) return kNotInitializedText;
  std::lock_guard lock(s.call.unitMutex());
  const auto got = s.request([&](CallId id) {
    // The list type and the template argument belong together: "info" needs the <false> callback,
    // which copies information_url and no periods.
    s.x.GetContentsAdditionalList("info", static_cast<int64_t>(lastUpdate),
                                  callbacks<&additionalList<false>, &additionalListError>(id));
  });
  WS_LOG(kSource, 1, got.code == kInitialisedCode ? "KavoConnect::getNoticeFeed END\n" : "KavoConnect::getNoticeFeed ERROR\n");
  return got.answer;
}

std::string KavoConnect::getKavoPickupContents(int32_t lastUpdate) {
  WS_LOG(kSource, 1, "KavoConnect::getKavoPickupContents\n");
  State& s = state();
  if (!s.initialised) return kNotInitializedText;
  std::lock_guard lock(s.call.unitMutex());
  const auto got = s.request([&](CallId id) {
    // The same library request as the notice feed; "pickup" goes with the <true> callback, which
    // also reads the periods.
    s.x.GetContentsAdditionalList("pickup", static_cast<int64_t>(lastUpdate),
                                  callbacks<&additionalList<true>, &additionalListError>(id));
  });
  WS_LOG(kSource, 1, got.code == kInitialisedCode ? "KavoConnect::getKavoPickupContents END\n"
                                                  : "KavoConnect::getKavoPickupContents ERROR\n");
  return got.answer;
}

std::string KavoConnect::getHttpContent(const std::string& url) {
  WS_LOG(kSource, 1, "KavoConnect::getHttpContent\n");
  State& s = state();
  if (!s.initialised) return kNotInitializedText;
  if (!isWebAddress(url)) return errorAnswer(kErrorBase, 0, "Unusable address");
  // A new name for each call, so two downloads of one address do not share a file. The caller
  // learns the name from the answer.
  const std::string path = pathInside(getDownloadDirectory(), createGuidString());
  if (path.empty()) return errorAnswer(kErrorBase, 0, "Unusable address");
  std::lock_guard lock(s.call.unitMutex());
  std::string failure;
  if (!downloadTo(s, url, path, &failure)) {
    WS_LOG(kSource, 1, "KavoConnect::getHttpContent ERROR\n");
    return failure;
  }
  WS_LOG(kSource, 1, "KavoConnect::getHttpContent END\n");
  return pathAnswer(path);
}

bool KavoConnect::downloadHttpContent(const std::string& url, const std::string& localPath, int64_t deadline) {
  WS_LOG(kSource, 1, "KavoConnect::downloadHttpContent start %s, %s \n", url.c_str(), localPath.c_str());
  State& s = state();
  // Asks for the bound library where the other requests ask for the initialised flag.
  if (!s.bound() || !isWebAddress(url)) return false;
  std::lock_guard lock(s.call.unitMutex());
  // Computed after the lock, because waiting for the mutex uses up part of the time. With a
  // deadline of 10000 and the clock at 7500 by then, 2500 ms are left; at zero or less nothing is
  // sent.
  const std::chrono::milliseconds left(deadline - waitClock().now());
  if (left.count() <= 0) return false;
  const bool ok = downloadTo(s, url, localPath, nullptr, left);
  WS_LOG(kSource, 1, ok ? "KavoConnect::downloadHttpContent END\n" : "KavoConnect::downloadHttpContent ERROR\n");
  return ok;
}

// The stored proxy credentials.

std::string KavoConnect::saveProxyCredentials(const std::string& userName, const std::string& password) {
  // Writes the store only; the pair in memory follows at the next loadProxyCredentials.
  if (storeProxyCredentials(userName, password)) return "{}";
  WS_LOG(kSource, 5, "KavoConnect::saveProxyCredentials not stored\n");
  return errorAnswer(kErrorBase, kNotStored, "Proxy credentials not stored");
}

// Clearing means storing an empty pair; its result is not reported.
void KavoConnect::clearProxyCredentials() { storeProxyCredentials("", ""); }

void KavoConnect::loadProxyCredentials() {
  // The store is read before keptMutex is taken, so readers of the old pair are not held up by it.
  auto [user, password] = readProxyCredentials();
  State& s = state();
  std::lock_guard<std::mutex> lock(s.keptMutex);
  s.proxyUserName = std::move(user);
  s.proxyPassword = std::move(password);
}

std::string KavoConnect::getProxyCredentials() {
  // This is the pair in memory, so a newly saved one appears only after it has been loaded.
  const auto [user, password] = proxyPair();
  return dumped(json{{"name", user}, {"password", password}});
}

std::pair<std::string, std::string> KavoConnect::proxyPair() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.keptMutex);
  // Both copies are made under one lock and so come from the same load.
  return {s.proxyUserName, s.proxyPassword};
}

}  // namespace orvane::workshelf::connect
