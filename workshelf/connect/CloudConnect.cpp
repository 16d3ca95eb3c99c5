/*
 * Talks to cloud storage services through a bound client library and turns its callbacks into the
 * texts the commands return. A request is sent under the unit mutex with callbacks tagged by its
 * call id; the sender waits in State::request, and a callback builds the answer it returns with.
 * Initialize has to succeed first, since the operations that use the library otherwise answer with
 * the not-initialized text. One State holds what they share: the library's functions, the page
 * size, the service last listed and the names of fetched files.
 */
#include "workshelf/connect/CloudConnect.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloudlink/base/CloudLink.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/InitSettings.h"
#include "workshelf/base/NativeLogger.h"
#include "workshelf/base/PovaLocale.h"
#include "workshelf/base/TextUtil.h"
#include "workshelf/connect/ConnectorCall.h"
#include "workshelf/connect/ConnectorUnit.h"
#include "workshelf/connect/KavoConnect.h"
#include "workshelf/connect/SafeNames.h"
#include "workshelf/works/store/Workshelf.h"

namespace orvane::workshelf::connect {

namespace fs = std::filesystem;
using json = nlohmann::json;

const char* const CloudConnect::kNotInitializedText =
    "{ \"errorCode\" : \"10220000\", \"errorMessage\" : \"Cloudlink Not initialized\" }";

// An unknown key gives "", which getCloudContent takes as the sign to make a new name. An empty
// name would therefore look the same as no entry.
std::string CloudContentCache::find(const std::string& key) const {
  const auto it = names_.find(key);
  return it == names_.end() ? "" : it->second;
}

// Holds at most kCapacity names and drops the key that was inserted first. Setting a known key
// again changes its name but not its place, and find does not renew a key either. With a capacity
// of 2, inserting a, b, a, c drops a and keeps b and c.
void CloudContentCache::insert(const std::string& key, const std::string& name) {
  // Has to come before the assignment, which makes the key known. Queuing a key twice would let
  // the first removal erase a name while its second place in the queue remained.
  if (!names_.count(key)) order_.push_back(key);
  names_[key] = name;
  while (order_.size() > kCapacity) {
    names_.erase(order_.front());
    order_.pop_front();
  }
}

namespace {

constexpr char kSource[] = "CloudConnect.cpp";
// The code the success callbacks answer with. Any other code in an outcome is treated as a
// failure.
constexpr int kDone = 1;
// The HTTP status for a proxy that wants authentication. Initialize gives it a return value of its
// own.
constexpr int kProxyRefused = 407;
// Reaches the error callback but is no failure: authorizeFailed turns it into a normal answer.
constexpr int kNoAuthorizationNeeded = 1005;
// Counted in bytes: an entry id of 64 may name its own file, one of 65 gets a GUID.
constexpr size_t kLongestPlainId = 64;
// A text goes to the client as a C string: one holding NUL would arrive cut
// short, another text than the one a file or an answer is named after.
constexpr char kTextHoldingNul[] = "Text holding NUL";
constexpr char kDefaultApplicationId[] = "QWRTmnbvRxZPk482_7";

// The client's functions, each typed from its declaration in the client's header, so that a
// changed signature shows up when this file is compiled and not in a bad call. The pointers start
// as null, and Initialize calls bind before it uses any of them.
struct Exports : ObjectReaders {
  static constexpr char kPrefix[] = "CLOUDLINK_";
  static constexpr char kLibrary[] = "libcloudlink.so";
  static constexpr char kUnit[] = "CloudConnect";
  static constexpr const char* kSource = connect::kSource;
  static constexpr int kErrorBase = CloudConnect::kErrorBase;
  decltype(&CLOUDLINK_Initialize) Initialize = nullptr;
  decltype(&CLOUDLINK_GetServiceList) GetServiceList = nullptr;
  decltype(&CLOUDLINK_GetContent) GetContent = nullptr;
  decltype(&CLOUDLINK_PostContent) PostContent = nullptr;
  decltype(&CLOUDLINK_MakeFolder) MakeFolder = nullptr;
  decltype(&CLOUDLINK_Logout) Logout = nullptr;
  decltype(&CLOUDLINK_GetUserId) GetUserId = nullptr;
  decltype(&CLOUDLINK_GetContentsList) GetContentsList = nullptr;
  decltype(&CLOUDLINK_Cancel) Cancel = nullptr;
  decltype(&CLOUDLINK_Authorize) Authorize = nullptr;
  decltype(&CLOUDLINK_GetFilePicker) GetFilePicker = nullptr;

  // Pairs each pointer with the name of its export less the prefix: "Logout" stands for
  // CLOUDLINK_Logout. A function added above needs a slot here too, or nothing ties its pointer to
  // an export.
  ExportSlots requests() {
    return {slot("Initialize", Initialize), slot("GetServiceList", GetServiceList),
            slot("GetContent", GetContent), slot("PostContent", PostContent),
            slot("MakeFolder", MakeFolder), slot("Logout", Logout),
            slot("GetUserId", GetUserId), slot("GetContentsList", GetContentsList),
            slot("Cancel", Cancel), slot("Authorize", Authorize),
            slot("GetFilePicker", GetFilePicker)};
  }
};
// The reader pointers are inherited from ObjectReaders and so are not typed from this client's
// header. This check compares them with the client's declarations at compile time.
static_assert(readersMatch<&CLOUDLINK_GetKeyFromObject, &CLOUDLINK_GetNumberOfKeysFromObject,
                           &CLOUDLINK_GetStringFromObject, &CLOUDLINK_GetNumberFromObject,
                           &CLOUDLINK_GetBooleanFromObject, &CLOUDLINK_GetObjectFromObject,
                           &CLOUDLINK_GetArrayFromObject, &CLOUDLINK_GetNumberOfArray, &CLOUDLINK_GetStringFromArray,
                           &CLOUDLINK_GetNumberFromArray, &CLOUDLINK_GetBooleanFromArray,
                           &CLOUDLINK_GetObjectFromArray, &CLOUDLINK_ReleaseObject>());

// Takes pointers so that no text is copied into the list. A std::string may hold NUL anywhere: one
// made of a, b, NUL, c has size 4, but a C function sees only "ab".
bool holdsNul(std::initializer_list<const std::string*> texts) {
  for (const std::string* t : texts)
    if (t->find('\0') != std::string::npos) return true;
  return false;
}
std::string nulRefused() { return errorAnswer(CloudConnect::kErrorBase, 0, kTextHoldingNul); }

}  // namespace

// The state of the one unit. lastError is atomic because lastInitializationError reads it without
// the unit mutex. pageCount, serviceId and cache are plain members, so they may be touched only
// while that mutex is held or, for serviceId, in the callback of a request sent under it.
struct CloudConnect::State : ConnectorUnit<Exports> {
  std::atomic<int> lastError{0};
  int pageCount = 0;
  std::string serviceId;  // of the last data list, under the unit mutex
  CloudContentCache cache;

  // Hides the base's request in order to add the wait bound. The bound is worked out at each call
  // from the same three settings that Initialize gives the client for its retries and timeout.
  ConnectorCall::Outcome request(const std::function<void(CallId)>& send) {
    const InitSettings& s = InitSettings::getInstance();
    return ConnectorUnit::request(send, waitBound(s.getInt("nimboRetryCount"), s.getInt("nimboRetryInterval"),
                                                  s.getInt("nimboConnectionTimeout")));
  }
};

namespace {
// A function-local static, so the pointer `current` below can be set during static initialisation
// with the object already built.
CloudConnect::State& unitState() {
  static CloudConnect::State s;
  return s;
}
}  // namespace

CloudConnect::State& CloudConnect::state() const { return unitState(); }

CloudConnect& CloudConnect::getInstance() {
  static CloudConnect unit;
  return unit;
}

// Holds the code of the last initialisation request that failed. A success, or a failure to bind
// the library, leaves it unchanged, so it is to be read after Initialize has reported a failed
// request.
int CloudConnect::lastInitializationError() const { return state().lastError; }

namespace {

// The callbacks carry no context: they reach the one unit, set before any
// thread of the library runs.
CloudConnect::State* const current = &unitState();

// The reported value is dropped; only the fact that the call moves on is passed to it.
void progressed(int32_t) { current->call.progress(); }

// The callbacks of the call `id`.
template <auto Success, auto Error>
CLOUDLINK_Callbacks callbacks(CallId id) {
  // The success slot is an untyped pointer because the success functions differ in signature: done
  // takes nothing, authorized a text, serviceList an object. The compiler cannot check the match,
  // so Success must be of the kind that the request it is passed to expects.
  return {reinterpret_cast<void*>(tagged<Success>(id)), tagged<&progressed>(id), tagged<Error>(id)};
}

// The callback's name is a template argument because the client hands back no context. Each
// operation thus has its own function, which knows the name to put into the error answer.
template <const char* Name>
void failed(int32_t code, const char* message) {
  current->answerError(Name, code, message);
}
// Named arrays, because a string literal cannot be a template argument.
constexpr char kInitError[] = "InitErrorCallback";
constexpr char kServiceListError[] = "GetCloudServiceListErrorCallback";
constexpr char kAuthorizeError[] = "AuthorizeErrorCallback";
constexpr char kImageListError[] = "GetCloudImageListErrorCallback";
constexpr char kContentError[] = "GetCloudContentErrorCallback";
constexpr char kPickerError[] = "GetFilePickerUrlErrorCallback";
constexpr char kLogoutError[] = "LogoutErrorCallback";
constexpr char kUserIdError[] = "GetUserIdErrorCallback";

// For requests whose success carries no data. Initialize and getCloudContent look at the code and
// do not use this "{}".
void done() { current->call.answer(kDone, "{}"); }

std::string stringOf(Exports& x, CLOUDLINK_Object object, const char* key) {
  return text(x.GetStringFromObject(object, key));
}

// The icons of one list share one bound: a silent icon host holds the list
// no longer than one content request may take, and the icons not reached by
// then are left without a file.
std::string iconPath(const std::string& sid, const std::string& url, int64_t deadline) {
  // The service id comes from the client's answer, so it goes through safeSingleName and
  // pathInside before it may name a file. An empty path means the service has no icon file.
  const std::string path = pathInside(getCloudIconsDirectory(), safeSingleName(sid));
  if (path.empty()) return "";
  // A file already on disk is answered before url and deadline are looked at, so it stays in use
  // even when the list later gives another address.
  if (fs::exists(path)) return path;
  // Icons come only over TLS: their address is the server's to choose.
  if (url.rfind("https://", 0) != 0 || waitClock().now() >= deadline) return "";
  return KavoConnect::getInstance().downloadHttpContent(url, path, deadline) ? path : "";
}

// Uses the kavo settings and not the nimbo ones, because the icons are downloaded through
// KavoConnect.
int64_t iconsBound() {
  const InitSettings& s = InitSettings::getInstance();
  return waitBound(s.getInt("kavoRetryCount"), s.getInt("kavoRetryInterval"), s.getInt("kavoConnectionTimeout"));
}

// The list's icon files, fetched once the cloud client has answered and is
// free again; `answer` is the list the success callback built.
std::string withIcons(const std::string& answer) {
  // Parsing with exceptions switched off turns a text that is not JSON into a discarded value,
  // which then fails is_object. Such a text, and an answer without a services array such as the
  // not-initialized text, is returned unchanged.
  json list = json::parse(answer, nullptr, false);
  if (!list.is_object() || !list.contains("services") || !list["services"].is_array()) return answer;
  const int64_t deadline = waitClock().now() + iconsBound();
  // entry.value throws on anything but an object; the entries that serviceList builds are all
  // objects.
  for (json& entry : list["services"])
    entry["path"] = iconPath(entry.value("sid", ""), entry.value("icon", ""), deadline);
  return dumped(list);
}

// Success callback of the service list. A result without services or without terms is answered as
// "{}", even when the other part is there.
void serviceList(CLOUDLINK_Object result) {
  Exports& x = current->x;
  std::string answer = "{}";
  CLOUDLINK_Array services = x.GetArrayFromObject(result, "services");
  CLOUDLINK_Object terms = x.GetObjectFromObject(result, "terms");
  if (!services || !terms) {
    WS_LOG(kSource, 5, "CloudConnect::GetCloudServiceListSuccessCallback Response. no data.\n");
  } else {
    const std::string os = Workshelf::getOSVersionName();
    json entries = json::array();
    for (int32_t i = 0; i < x.GetNumberOfArray(services); ++i) {
      CLOUDLINK_Object element = x.GetObjectFromArray(services, i);
      // Copied at once: the client's next text read reuses the buffer it answered in.
      const char* sidText = element ? x.GetStringFromObject(element, "sid") : nullptr;
      // An element that is no object or has no sid is left out: the sid is what names the service
      // in later calls and its icon file.
      if (!sidText) continue;
      const std::string sid = sidText;
      if (!CloudConnect::filterServicesByOS(stringOf(x, element, "customData"), os)) continue;
      json functions = json::array();
      if (CLOUDLINK_Array list = x.GetArrayFromObject(element, "function"))
        for (int32_t k = 0; k < x.GetNumberOfArray(list); ++k) functions.push_back(text(x.GetStringFromArray(list, k)));
      const std::string icon = stringOf(x, element, "icon");
      // The path stays empty here. withIcons fills it from sid and icon once the callback is over.
      entries.push_back({{"sid", sid}, {"icon", icon}, {"name", stringOf(x, element, "name")},
                         {"function", functions}, {"path", ""}});
    }
    answer = dumped({{"services", entries},
                     {"terms", {{"termsVersion", stringOf(x, terms, "termsVersion")},
                                {"eula", stringOf(x, terms, "eula")},
                                {"pp", stringOf(x, terms, "pp")}}}});
  }
  // Released only now, because services, terms and the elements were all read out of it, and
  // before the answer, which lets the waiting sender go on.
  x.ReleaseObject(result);
  current->call.answer(kDone, answer);
}

void authorized(const char* url) { current->call.answer(kDone, dumped({{"authRequired", true}, {"authUrl", text(url)}})); }
// Answers kNoAuthorizationNeeded with kDone, so the caller sees authRequired false and the log
// says END. Any other code becomes an error answer.
void authorizeFailed(int32_t code, const char* message) {
  if (code == kNoAuthorizationNeeded) return current->call.answer(kDone, "{ \"authRequired\": false }");
  failed<kAuthorizeError>(code, message);
}
void picker(const char* url) {
  current->call.answer(kDone, dumped({{"getFilePickerUrl", true}, {"filePickerUrl", text(url)}}));
}

// Key is both the member read from the result and the member written: with kUrl, a result whose
// url is "u" gives {"url":"u"}, and one without it gives "{}". The answer is built before the
// release because value belongs to the client.
template <const char* Key>
void oneText(CLOUDLINK_Object result) {
  const char* value = current->x.GetStringFromObject(result, Key);
  const std::string answer = value ? dumped({{Key, value}}) : "{}";
  current->x.ReleaseObject(result);
  current->call.answer(kDone, answer);
}
constexpr char kUrl[] = "url";
constexpr char kEmail[] = "email";

// Only the part after the last dot counts, in either case: "a.b.PNG" passes and "a.gif" does not.
// A name without a dot passes, since dataList has tested the MIME type by then.
bool isPictureName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  std::string ext = name.substr(dot);
  // tolower is undefined for negative values, which bytes above 127 would be where char is signed.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".jpeg" || ext == ".jpg" || ext == ".png";
}

// Answers one page of a listing: pictures when Images is true, .povaa files when it is false.
// Entries that have children of their own are kept in both. Filtered entries disappear from
// children while paging keeps the client's own indexes, so children may be shorter than the index
// range.
template <bool Images>
void dataList(CLOUDLINK_Object result) {
  Exports& x = current->x;
  const char* prefix = Images ? "CloudConnect::GetCloudImageListSuccessCallback" : "CloudConnect::GetWorkDataListSuccessCallback";
  // getCloudDataList set serviceId just before it sent this request, so it names the service that
  // is answering. For this one service the answer also carries status and pollInterval, and the
  // picture test below is skipped.
  const bool polling = Images && current->serviceId == InitSettings::getInstance().getString("serviceIdGooglePhotos");
  json answer = json::object();
  if (polling) {
    answer["status"] = stringOf(x, result, "status");
    answer["pollInterval"] = x.GetNumberFromObject(result, "pollInterval");
  }
  // Taken before the other members are added, so that a polling caller still gets status and
  // pollInterval when the rest of the result is incomplete.
  const json fallback = answer;
  // Copied at once: the client's next text read reuses the buffer it answered in.
  const char* entryText = x.GetStringFromObject(result, "entryId");
  // An optional keeps a missing entryId, which ends the listing, apart from an empty one, which is
  // passed on.
  const std::optional<std::string> entryId = entryText ? std::optional<std::string>(entryText) : std::nullopt;
  CLOUDLINK_Object paging = x.GetObjectFromObject(result, "paging");
  CLOUDLINK_Array children = x.GetArrayFromObject(result, "children");
  std::string out;
  if (!entryId) {
    WS_LOG(kSource, 5, "%s Response. no entryId.\n", prefix);
  } else if (!paging) {
    WS_LOG(kSource, 5, "%s Response. no paging.\n", prefix);
  } else if (!children) {
    WS_LOG(kSource, 5, "%s Response. no children.\n", prefix);
  } else {
    answer["entryId"] = *entryId;
    answer["paging"] = {{"startIndex", x.GetNumberFromObject(paging, "startIndex")},
                        {"endIndex", x.GetNumberFromObject(paging, "endIndex")}};
    // The caller learns only that there is a next page, not the token itself; it asks for pages by
    // number.
    answer["hasNextPage"] = x.GetStringFromObject(paging, "nextToken") != nullptr;
    answer["hasChildren"] = x.GetBooleanFromObject(result, "hasChildren");
    json listed = json::array();
    for (int32_t i = 0; i < x.GetNumberOfArray(children); ++i) {
      CLOUDLINK_Object child = x.GetObjectFromArray(children, i);
      if (!child) continue;
      json entry = {{"datetime", stringOf(x, child, "datetime")}, {"entryId", stringOf(x, child, "entryId")},
                    {"name", stringOf(x, child, "name")}, {"mimeType", stringOf(x, child, "mimeType")}};
      // Has to stand before the tests on type and name, which such an entry would usually fail.
      if (x.GetBooleanFromObject(child, "hasChildren")) {
        entry["hasChildren"] = true;
        listed.push_back(std::move(entry));
        continue;
      }
      const std::string name = entry["name"], mime = entry["mimeType"];
      json thumbnail = json::array();
      if (Images) {
        // Type and name must agree: an image/png entry named "a.gif" is left out, and so is a
        // "b.png" of another type.
        if (!polling && !((mime == "image/jpeg" || mime == "image/png") && isPictureName(name))) continue;
        CLOUDLINK_Array thumbs = x.GetArrayFromObject(child, "thumbnail");
        // Only the first thumbnail is passed on, though the member remains an array; it is empty
        // when there is none.
        if (thumbs && x.GetNumberOfArray(thumbs) > 0) thumbnail.push_back(text(x.GetStringFromArray(thumbs, 0)));
      } else {
        const size_t dot = name.rfind('.');
        // Compared with case, unlike picture names: "x.povaa" is listed and "x.POVAA" is not.
        if (dot == std::string::npos || name.substr(dot) != ".povaa") continue;
      }
      entry["thumbnail"] = thumbnail;
      entry["hasChildren"] = false;
      listed.push_back(std::move(entry));
    }
    answer["children"] = std::move(listed);
    out = dumped(answer);
  }
  // out is still empty when entryId, paging or children was missing. fallback has members only for
  // the polling service, so the others answer "{}".
  if (out.empty()) out = Images ? (fallback.empty() ? "{}" : dumped(fallback)) : "{}";
  x.ReleaseObject(result);
  current->call.answer(kDone, out);
}

}  // namespace

// Returns 1 on success, -1 when the proxy refuses the user and 0 for any other failure. It may be
// called again; each call that ends sets initialised anew, so a failed one also closes the unit to
// the other operations.
int CloudConnect::Initialize() {
  WS_LOG(kSource, 1, "CloudConnect::Initialize\n");
  State& s = state();
  if (!s.bind()) {
    WS_LOG(kSource, 1, "CloudConnect::Initialize Failed\n");
    s.initialised = false;
    return 0;
  }
  const InitSettings& settings = InitSettings::getInstance();
  // The application's identifier at the account service (no secret); a
  // deployment may name another.
  const std::string appId =
      settings.has("nimboApplicationId") ? settings.getString("nimboApplicationId") : kDefaultApplicationId;
  // These texts are kept in named variables because the client is given bare C pointers into them.
  // They have to live until the request has returned, which a temporary would not.
  const std::string agent = settings.getString("userAgent");
  const std::string language = PovaLocale::getInstance().texts().contentLanguage;
  const std::string registration = settings.getString("kelpAuthRegistrationServerUrl");
  const std::string token = settings.getString("kelpAuthTokenServerUrl");
  const std::string service = settings.getString("nimboServerUrl");
  const int level = settings.getInt("cloudlinkLogLevel");
  // With a level of 0 or less the client gets an empty folder name.
  const std::string logDirectory = level > 0 ? getDataRootDirectory() + "/logs/" : "";
  const std::string workFolder = getDataRootDirectory() + "/winzeph";
  const int pageCount = settings.getInt("nimboPageCount");
  const CLOUDLINK_ConnectSetting setting{.retryCount = settings.getInt("nimboRetryCount"),
                                         .retryInterval = settings.getInt("nimboRetryInterval"),
                                         .timeout = settings.getInt("nimboConnectionTimeout"),
                                         .logLevel = level,
                                         .logDirectory = logDirectory.c_str(),
                                         .uploadStatusInterval = 1000,
                                         .workFolder = workFolder.c_str(),
                                         .reserved1 = 0,
                                         .reserved2 = 0};
  const auto [user, password] = KavoConnect::getInstance().proxyPair();
  const CLOUDLINK_ProxyCredential proxy{user.c_str(), password.c_str()};
  // Held until the return, so pageCount and the outcome of the request change while no other
  // request of this unit can run.
  std::lock_guard lock(s.call.unitMutex());
  s.pageCount = pageCount;
  const auto got = s.request([&](CallId id) {
    s.x.Initialize(appId.c_str(), agent.c_str(), language.c_str(),
                   {registration.c_str(), token.c_str(), service.c_str()}, &setting, &proxy,
                   callbacks<&done, &failed<kInitError>>(id));
  });
  if (got.code == kDone) {
    WS_LOG(kSource, 1, "CloudConnect::Initialize END \n");
    s.initialised = true;
    return 1;
  }
  s.initialised = false;
  s.lastError = got.code;
  if (got.code == kProxyRefused) {
    WS_LOG(kSource, 1, "CloudConnect::Initialize PROXY ERROR \n");
    return -1;
  }
  WS_LOG(kSource, 1, "CloudConnect::Initialize ERROR \n");
  return 0;
}

namespace {
// One blocking operation: not-initialised answer, the refusal of a text
// holding NUL, unit mutex, END or ERROR line.
template <typename Send>
std::string blocking(CloudConnect::State& s, const char* name, std::initializer_list<const std::string*> texts,
                     Send send) {
  // Tested before the mutex is taken, so a call that comes too early is refused at once and does
  // not wait for a request in progress.
  if (!s.initialised) return CloudConnect::kNotInitializedText;
  if (holdsNul(texts)) return nulRefused();
  std::lock_guard lock(s.call.unitMutex());
  const auto got = s.request(send);
  WS_LOG(kSource, 1, "CloudConnect::%s %s \n", name, got.code == kDone ? "END" : "ERROR");
  // Holds the success text or the error text, whichever the callback gave; the code matters only
  // for the log line.
  return got.answer;
}
}  // namespace

// blocking has returned, and let go of the unit mutex, before withIcons starts, so slow icon
// downloads do not hold up other cloud requests.
std::string CloudConnect::getCloudServiceList() {
  WS_LOG(kSource, 1, "CloudConnect::getCloudServiceList\n");
  State& s = state();
  // The icons are fetched after the call: the client counts the request as
  // running, and refuses every other, until its callback has returned.
  return withIcons(blocking(s, "getCloudServiceList", {}, [&](CallId id) {
    s.x.GetServiceList(callbacks<&serviceList, &failed<kServiceListError>>(id));
  }));
}

std::string CloudConnect::authorizeCloudService(const std::string& serviceId, const std::string& redirectUrl) {
  WS_LOG(kSource, 1, "CloudConnect::authorizeCloudService\n");
  State& s = state();
  return blocking(s, "authorizeCloudService", {&serviceId, &redirectUrl}, [&](CallId id) {
    s.x.Authorize(serviceId.c_str(), redirectUrl.c_str(), callbacks<&authorized, &authorizeFailed>(id));
  });
}

// A dataType of 0 lists pictures and any other value lists works.
std::string CloudConnect::getCloudDataList(const std::string& serviceId, const std::string& entryId, int page,
                                           int dataType) {
  WS_LOG(kSource, 1, "CloudConnect::getCloudDataList, service=%s, entryId=%s, page=%d \n", serviceId.c_str(),
         entryId.c_str(), page);
  State& s = state();
  return blocking(s, "getCloudDataList", {&serviceId, &entryId}, [&](CallId id) {
    // Set before the request is sent, because dataList reads it from the callback, and inside the
    // lambda, because that runs under the unit mutex.
    s.serviceId = serviceId;
    s.x.GetContentsList(serviceId.c_str(), entryId.c_str(), page, s.pageCount,
                        dataType == 0 ? callbacks<&dataList<true>, &failed<kImageListError>>(id)
                                      : callbacks<&dataList<false>, &failed<kImageListError>>(id));
  });
}

// Fetches one entry into a file and answers with its path, or reuses the file from an earlier
// call. The datetime is part of the name, so a changed entry is fetched anew: if safeSingleName
// keeps "ab" as it is, datetime 100 and image/png give ab_100.png.
std::string CloudConnect::getCloudContent(const std::string& serviceId, const std::string& entryId, int32_t datetime,
                                          const std::string& mimeType) {
  WS_LOG(kSource, 1, "CloudConnect::getCloudContent, service=%s, entryId=%s", serviceId.c_str(), entryId.c_str());
  State& s = state();
  // Goes through the steps of blocking by hand, because the file check has to stand between taking
  // the mutex and sending the request.
  if (!s.initialised) return kNotInitializedText;
  if (holdsNul({&serviceId, &entryId})) return nulRefused();
  const std::string stamp = std::to_string(datetime);
  // A short id names its file (made safe); a long one, or one that cannot be
  // a name, gets a GUID kept for it.
  std::string base = entryId.size() <= kLongestPlainId ? safeSingleName(entryId) : "";
  // Taken before the cache is touched and held past the rename, so two calls for the same entry
  // cannot write the same .part file at once.
  std::unique_lock lock(s.call.unitMutex());
  if (base.empty()) {
    // The key includes the datetime, so a changed entry gets a new GUID. Once the cache has
    // dropped a key, the next call makes another GUID and fetches the file again.
    const std::string key = entryId + "_" + stamp;
    base = s.cache.find(key);
    if (base.empty()) {
      base = createGuidString();
      s.cache.insert(key, base);
    }
  }
  const std::string path = pathInside(getCloudDataDirectory(), base + "_" + stamp + getMimeType(mimeType));
  if (path.empty()) return errorAnswer(kErrorBase, 0, "Unusable entry id");
  const std::string answer = dumped({{"path", path}, {"originalUri", entryId}});
  // Only a file with bytes in it is answered from the cache; an empty one is fetched again.
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec) return answer;
  // The download goes to a neighbouring name and is renamed only when it is complete. A download
  // that breaks off thus does not leave a partial file under the name that the check above
  // accepts.
  const std::string part = path + ".part";
  const auto got = s.request([&](CallId id) {
    s.x.GetContent(serviceId.c_str(), entryId.c_str(), part.c_str(), callbacks<&done, &failed<kContentError>>(id));
  });
  // ec may still hold the error of the missing file from the check above, which would make a good
  // download look like a failed rename.
  ec.clear();
  if (got.code == kDone) fs::rename(part, path, ec);
  if (got.code != kDone || ec) {
    // remove overwrites ec, so the answer is chosen by got.code alone: kDone at this point means
    // that the rename failed.
    fs::remove(part, ec);
    WS_LOG(kSource, 1, "CloudConnect::getCloudContent ERROR \n");
    return got.code == kDone ? errorAnswer(kErrorBase, 0, "Cannot keep the file") : got.answer;
  }
  WS_LOG(kSource, 1, "CloudConnect::getCloudContent END \n");
  return answer;
}

// Takes no unit mutex on purpose: the request to be cancelled holds it until it ends, so cancel
// would wait for the very call it is to stop.
std::string CloudConnect::cancel() {
  WS_LOG(kSource, 1, "CloudConnect::cancel\n");
  State& s = state();
  if (!s.initialised) return kNotInitializedText;
  s.x.Cancel();
  return "{}";
}

std::string CloudConnect::getFilePickerUrl(const std::string& serviceId, const std::string& maxItemCount) {
  WS_LOG(kSource, 1, "CloudConnect::getFilePickerUrl\n");
  State& s = state();
  return blocking(s, "getFilePickerUrl", {&serviceId, &maxItemCount}, [&](CallId id) {
    s.x.GetFilePicker(serviceId.c_str(), maxItemCount.c_str(), callbacks<&picker, &failed<kPickerError>>(id));
  });
}

// On success oneText answers with the url the client hands back, or with "{}" when there is none.
std::string CloudConnect::logoutCloudService(const std::string& serviceId) {
  WS_LOG(kSource, 1, "CloudConnect::logoutCloudService, service=%s\n", serviceId.c_str());
  State& s = state();
  return blocking(s, "logoutCloudService", {&serviceId},
                  [&](CallId id) { s.x.Logout(serviceId.c_str(), callbacks<&oneText<kUrl>, &failed<kLogoutError>>(id)); });
}

// The success answer holds the result's email member, or is "{}" when there is none.
std::string CloudConnect::GetUserId(const std::string& serviceId) {
  WS_LOG(kSource, 1, "CloudConnect::GetUserId, service=%s\n", serviceId.c_str());
  State& s = state();
  return blocking(s, "GetUserId", {&serviceId}, [&](CallId id) {
    s.x.GetUserId(serviceId.c_str(), callbacks<&oneText<kEmail>, &failed<kUserIdError>>(id));
  });
}

// Reads the lowest Windows version a service asks for, written after the first w in customData.
// "w8.1,x" with os "6.2" compares 8 with 8.1 and drops the service; with "6.3" it is kept. Without
// a w, or with a number that cannot be read, the service is listed.
bool CloudConnect::filterServicesByOS(const std::string& customData, const std::string& os) {
  const size_t w = customData.find('w');
  if (w == std::string::npos) return true;
  // Without a comma find returns npos; the length is then far too large, and substr cuts it to
  // what is left of the text.
  std::string version = customData.substr(w + 1, customData.find(',', w + 1) - (w + 1));
  // A bare w sets no lower limit, since every system value below is above 0.
  if (version.empty()) version = "0";
  char* end = nullptr;
  // strtod reports a number out of range through errno but does not clear it, so an older ERANGE
  // would be taken for this call's.
  errno = 0;
  const double lowest = std::strtod(version.c_str(), &end);
  if (end == version.c_str() || errno == ERANGE) return true;
  // Windows 7, 8 and 8.1 report themselves as 6.1, 6.2 and 6.3. Any other text, an empty one
  // included, counts as 10.
  const double system = os == "6.1" ? 7 : os == "6.2" ? 8 : os == "6.3" ? 8.1 : 10;
  return system >= lowest;
}

// Gives the file extension for a MIME type, not the type itself. The match is exact; an unknown
// type gives "", and getCloudContent then names the file without an extension.
std::string CloudConnect::getMimeType(const std::string& mimeType) {
  static const std::pair<const char*, const char*> kTable[] = {
      {"image/jpeg", ".jpg"},
      {"image/png", ".png"},
      {"x-pova-extension/qb", ".povaa"},
      {"x-pova-extension/povaeditor", ".povaeditor"},
      {"x-pova-extension/povaplus", ".povaplus"},
  };
  for (const auto& [type, ext] : kTable)
    if (mimeType == type) return ext;
  return "";
}

}  // namespace orvane::workshelf::connect
