// clcall LIB [OPTION...] REQUEST [ARG...] [REQUEST [ARG...]] ...
// Loads libcloudlink.so (or, for the content.* requests, libcontentlink.so)
// from LIB and makes the named requests in order, one
// at a time, printing each callback on a line of its own ("progress N",
// "success ...", "error CODE MESSAGE") and waiting for each request's final
// answer (at most the wait of --wait, 60 seconds unless told).
// DeviceToken runs the authorization library itself against SERVER: a token
// from the stored credential, else a registration and then the token.
// SealValue seals the line it reads from standard input with this
// installation's key, for the deployment's authorization settings.
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloudlink/authorization/ZephSystem.h"
#include "cloudlink/base/CloudLink.h"
#include "contentlink/base/ContentLink.h"
#include "platform/cli/Help.h"
#include "platform/cli/Options.h"
#include "platform/crypto/SealedText.h"
#include "platform/dynlib/Library.h"

namespace {

namespace cli = platform::cli;

// Calls the exports of a library loaded at run time, as a script given on the command line. main
// reads the options, checks the whole list of requests, loads the library, and then for each
// request finds the export by name, casts it to the type declared in the headers and passes
// callbacks. The callbacks print their answer and call finish(), which sets gDone under gMutex and
// wakes main for the next request. DeviceToken and SealValue use code linked into the tool and
// return their result directly. The exit status is 2 for wrong usage, and 1 for an error answer, a
// missing answer or a failed step.
struct Request {
  const char* name;
  int texts;  // arguments it takes
  const char* usage;
};
// The names are also used to form the export names, so they must match the library's spelling. A
// new entry needs a branch in main as well: a name without one ends in the last else and is called
// as Cancel.
constexpr Request kRequests[] = {
    {"Initialize", 6, "APPID USERAGENT LANGUAGE REGISTRATION_URL TOKEN_URL SERVICE_URL"},
    {"GetServiceList", 0, ""},
    {"GetContent", 3, "SERVICE ENTRY OUTPUT"},
    {"PostContent", 4, "SERVICE ENTRY FILE FOLDER"},
    {"MakeFolder", 3, "SERVICE ENTRY NAME"},
    {"GetContentsList", 4, "SERVICE ENTRY PAGE COUNT"},
    {"Logout", 1, "SERVICE"},
    {"GetUserId", 1, "SERVICE"},
    {"Authorize", 2, "SERVICE CALLBACK_URL"},
    {"GetFilePicker", 2, "PICKER_URL MAX_ITEMS"},
    {"Cancel", 0, ""},
    {"content.Initialize", 7, "SERVER_URL USERAGENT APPVERSION LISTNAME REGION AREA LANGUAGE"},
    {"content.GetContentsList", 2, "LISTTYPE LASTUPDATE"},
    {"content.GetContentsAdditionalList", 2, "LISTTYPE LASTUPDATE"},
    {"content.GetThumbnails", 2, "URL OUTPUT"},
    {"content.GetContent", 2, "URL OUTPUT"},
    {"content.Cancel", 0, ""},
    {"DeviceToken", 2, "SERVER SCOPE"},
    {"SealValue", 0, "(the value on standard input)"},
};
constexpr char kContent[] = "content.";

// The arguments of requests that are numbers: the request, the argument's place and range.
struct NumberArgument {
  const char* request;
  // Counted from 0 among the request's own arguments, so its place in argv is the request's place
  // + 1 + index.
  int index;
  cli::Field field;
};
// PAGE and COUNT stop at INT32_MAX because main passes them on as int. LASTUPDATE starts at -1,
// the value for having no copy.
const NumberArgument kNumberArguments[] = {
    {"GetContentsList", 2, {"PAGE", 0, INT32_MAX}},
    {"GetContentsList", 3, {"COUNT", 0, INT32_MAX}},
    {"content.GetContentsList", 1, {"LASTUPDATE", -1, LLONG_MAX}},
    {"content.GetContentsAdditionalList", 1, {"LASTUPDATE", -1, LLONG_MAX}},
};

// Null for an unknown name. CheckRequests turns that into a usage error, which is why main can use
// the result of its second lookup unchecked.
const Request* FindRequest(const char* name) {
  for (const Request& r : kRequests)
    if (std::strcmp(r.name, name) == 0) return &r;
  return nullptr;
}

// Every request of argv[i] onwards checked before any is made: its name, its count of
// arguments and the numbers among them, kept in `numbers` by their place in argv; the
// usage error's text, or nothing.
std::optional<std::string> CheckRequests(int i, int argc, char** argv, std::map<int, long long>& numbers) {
  // `i` is a copy, so main still starts at the first request afterwards.
  while (i < argc) {
    const Request* r = FindRequest(argv[i]);
    if (r == nullptr) return std::string("unknown request ") + argv[i];
    // The last argument stands at i + texts and must lie below argc. GetContent at argv[2] needs
    // argv[3] to argv[5]: with argc 5 the test 5 >= 5 refuses it, with argc 6 it passes.
    if (i + r->texts >= argc)
      return std::string(r->name) + " needs " + std::to_string(r->texts) + " argument(s): " + r->usage;
    for (const NumberArgument& n : kNumberArguments) {
      long long value = 0;
      if (std::strcmp(n.request, r->name) != 0) continue;
      // Within argv, because the count of arguments has been checked just above.
      if (auto bad = cli::readNumber(n.field, argv[i + 1 + n.index], value)) return std::string(r->name) + ": " + *bad;
      // Keyed by place and not by request, so the same request can appear twice with different
      // numbers. For GetContentsList at argv[2], PAGE is kept under 5 and COUNT under 6.
      numbers[i + 1 + n.index] = value;
    }
    // Steps over the arguments unseen, so an argument that happens to be spelled like a request is
    // still taken as an argument.
    i += 1 + r->texts;
  }
  return std::nullopt;
}

// It also fits an int, so main's narrowing of the options' numbers loses nothing.
constexpr long long kMaxMs = 3600000;  // an hour: longer is a slip of the keyboard

// The defaults named in these texts are the starting values in main and have to be changed in both
// places. Each option also needs its own test in main's loop over what was given.
const cli::OptionTable kOptions({
    cli::Option::number("--log-level", {"N", 0, 2}, "0 errors, 1 also INFO, 2 also DEBUG, 1 unless told"),
    cli::Option::text("--log-dir", "DIR/", "the folder of cloudlink.log, with its final /; none: the console"),
    cli::Option::number("--retry", {"N", 0, 100}, "the connect setting's retries, 5 unless told"),
    cli::Option::number("--interval", {"MS", 0, kMaxMs}, "between the retries, 1000 unless told"),
    cli::Option::number("--timeout", {"MS", 0, kMaxMs}, "the connect time-out, 5000 unless told"),
    cli::Option::text("--work-folder", "DIR", "the authorization library's folder"),
    cli::Option::text("--proxy-user", "NAME", "proxy user; the password comes from CLCALL_PROXY_PASSWORD"),
    cli::Option::number("--wait", {"MS", 0, kMaxMs}, "how long to wait for each request's answer, 60000 unless told"),
    cli::Option::flag("--gzip", "content.*: ask for gzip answers"),
});

int usage(FILE* to) {
  std::fprintf(to,
               "usage: clcall LIB [OPTION...] REQUEST [ARG...] [REQUEST [ARG...]] ...\n"
               "options (before the requests):\n%s"
               "a content.* request binds CONTENTLINK_<name> from LIB (libcontentlink.so; its log\n"
               "is contentlink.log); LASTUPDATE is seconds since 1970 UTC, -1 for no copy\n"
               "requests:\n",
               kOptions.usage().c_str());
  for (const Request& r : kRequests) std::fprintf(to, "  %s %s\n", r.name, r.usage);
  // Help that was asked for goes to stdout and counts as success; after a mistake the same text
  // goes to stderr and gives exit status 2.
  return to == stdout ? 0 : 2;
}

// Guards gDone and gLastError, which the callbacks write and main reads.
std::mutex gMutex;
std::condition_variable gAnswered;
// True once the current request has its final answer; main sets it back before each call.
bool gDone = false;
int gLastError = 0;

// Called last by each final callback, after its line is printed and flushed, because main may go
// on or exit as soon as it is woken. onProgress does not call it.
void finish(int code) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDone = true;
  gLastError = code;
  gAnswered.notify_all();
}

// Global because the callbacks get no context and need it to look up further exports. Declared
// after the mutex and the condition variable, it is destroyed before them, so threads joined at
// unloading still find both.
platform::dynlib::Library gLibrary;

// Prints what a flow answered; a token itself is never printed.
bool printResult(const char* what, int32_t code, int32_t status, const std::string& message, const std::string& detail) {
  // Separators appear only with the part they introduce: "token 3 status 400 text: detail", or
  // "token 3 status 400: detail" when the message is empty.
  std::printf("%s %d status %d%s%s%s%s\n", what, code, status, message.empty() ? "" : " ", message.c_str(),
              detail.empty() ? "" : ": ", detail.c_str());
  return code == 0;
}

// Tries for a token first and registers the device only if that fails, then tries once more.
// Returns 0 with a token, 1 without one and 2 when the work folder is missing, which main uses as
// the exit status.
int deviceToken(const std::string& server, const std::string& scope, const std::string& workFolder,
                const CLOUDLINK_ConnectSetting& setting, const libkelp::ZephProxyCredential& proxy) {
  if (workFolder.empty()) {
    std::fprintf(stderr, "clcall: DeviceToken needs --work-folder\n");
    return 2;
  }
  libkelp::ZephSettings settings;
  // A refusal found while the settings were set up ends the request before anything is sent.
  if (!settings.refusal.empty()) {
    std::fprintf(stderr, "clcall: %s\n", settings.refusal.c_str());
    return 1;
  }
  settings.retryCount = setting.retryCount;
  settings.retryInterval = setting.retryInterval;
  settings.connectionTimeout = setting.timeout;
  // One server plays both parts, and these assignments replace whatever addresses the settings
  // came with. They must be handed over before the first getAccessToken.
  settings.registrationServer = server;
  settings.tokenServer = server;
  libkelp::ZephWinZephSystem::GetInstance()->SetSettings(settings);
  libkelp::ZephTokenResult token;
  libkelp::getAccessToken(token, {scope}, workFolder, "", proxy);
  printResult("token", token.code, token.status, token.message, token.detail);
  if (token.code != 0) {
    libkelp::ZephRegistrationParam param;
    param.clientName = "test";
    param.clientDescription = "test";
    param.scopes = {scope};
    param.defaultScopes = {""};
    libkelp::ZephResult registered;
    libkelp::registerDevice(registered, param, workFolder, proxy);
    // The second try is made only after a successful registration. Otherwise `token` keeps its
    // first failure, and the check of its code further down reports it.
    if (printResult("registration", registered.code, registered.status, registered.message, registered.detail))
      libkelp::getAccessToken(token, {scope}, workFolder, "", proxy);
    // Prints the second try; without a registration there was none, and the first has already been
    // printed.
    if (registered.code == 0) printResult("token", token.code, token.status, token.message, token.detail);
  }
  // Released before the result is judged, so that both ways out below have given it back.
  libkelp::ZephWinZephSystem::ReleaseInstance();
  if (token.code != 0) {
    std::fprintf(stderr, "clcall: no access token from %s\n", server.c_str());
    return 1;
  }
  // Shows the token's length in place of the token, so the output can be kept or passed on.
  std::printf("access token of %zu characters, type %s, expires in %d s, scope %s\n", token.accessToken.size(),
              token.tokenType.c_str(), token.expiresIn, token.scope.c_str());
  return 0;
}

int sealValue() {
  char line[4096];
  // Null means that the input ended before any character. An empty line is not an error: it seals
  // an empty value.
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    std::fprintf(stderr, "clcall: SealValue reads the value from standard input\n");
    return 2;
  }
  // The line ending is removed, since it would otherwise be sealed as part of the value.
  std::string value(line);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  std::string error;
  const auto key = platform::crypto::installationKey(libkelp::InstallationKeyPath(), &error);
  // Without a key there is nothing to seal with, and `error` holds the reason. If the sealing
  // itself fails, `error` is still empty and the message below uses a text of its own.
  const auto sealed = key ? platform::crypto::sealText(*key, value) : std::nullopt;
  if (!sealed) {
    std::fprintf(stderr, "clcall: cannot seal: %s\n", error.empty() ? "the cipher failed" : error.c_str());
    return 1;
  }
  // The sealed text stands alone on stdout, with all messages on stderr, so it can be redirected
  // straight into a file.
  std::printf("%s\n", sealed->c_str());
  return 0;
}

void onSuccessNothing() {
  std::printf("success\n");
  // Flushed at once, so that a program reading through a pipe sees the answer when it happens;
  // stdout is fully buffered there.
  std::fflush(stdout);
  finish(0);
}
void onSuccessText(const char* text) {
  std::printf("success %s\n", text ? text : "");
  std::fflush(stdout);
  finish(0);
}
// Looks up the accessors in the loaded library by name. If one is missing, the line is still
// printed, with a count of 0 or without the names, and the request is still finished.
void onSuccessObject(CLOUDLINK_Object object) {
  auto keys = gLibrary.function<int32_t (*)(CLOUDLINK_Object)>("CLOUDLINK_GetNumberOfKeysFromObject");
  auto key = gLibrary.function<const char* (*)(CLOUDLINK_Object, int32_t)>("CLOUDLINK_GetKeyFromObject");
  auto release = gLibrary.function<void (*)(CLOUDLINK_Object)>("CLOUDLINK_ReleaseObject");
  const int32_t n = keys ? keys(object) : 0;
  std::printf("success object with %d key(s):", n);
  for (int32_t i = 0; i < n && key; ++i) std::printf(" %s", key(object, i));
  std::printf("\n");
  std::fflush(stdout);
  // The object is the callback's to release. This happens before finish(), while main is still
  // waiting and the library is sure to be loaded.
  if (release) release(object);
  finish(0);
}
void onSuccessList(CONTENTLINK_Object list, int64_t updateTime) {
  auto array = gLibrary.function<CONTENTLINK_Array (*)(CONTENTLINK_Object, const char*)>("CONTENTLINK_GetArrayFromObject");
  auto count = gLibrary.function<int32_t (*)(CONTENTLINK_Array)>("CONTENTLINK_GetNumberOfArray");
  auto release = gLibrary.function<void (*)(CONTENTLINK_Object)>("CONTENTLINK_ReleaseObject");
  // Both exports are needed to count the entries; without either the list is reported as having 0.
  const int32_t n = array && count ? count(array(list, "content_list")) : 0;
  std::printf("success list of %d entr%s, update time %lld\n", n, n == 1 ? "y" : "ies", static_cast<long long>(updateTime));
  std::fflush(stdout);
  // Released after its last use and before finish(), as in onSuccessObject.
  if (release) release(list);
  finish(0);
}
void onProgress(int32_t percent) {
  std::printf("progress %d\n", percent);
  std::fflush(stdout);
}
void onError(int32_t code, const char* message) {
  std::printf("error %d %s\n", code, message ? message : "");
  std::fflush(stdout);
  // A code other than 0 makes main remember a failure, but the requests that follow are still
  // made.
  finish(code);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the count of arguments, so that help can be asked for without naming a library.
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  // The comma operator prints the message first and then returns the 2 of usage(stderr).
  if (argc < 3) return std::fputs("clcall: LIB and a REQUEST are needed\n", stderr), usage(stderr);
  // Begins with 5 retries, 1000 ms between them, a time-out of 5000 ms and log level 1, the
  // defaults the option texts promise. The two folder texts are filled in once the options are
  // read.
  CLOUDLINK_ConnectSetting setting{5, 1000, 5000, 1, "", 5000, "", 5, 3000};
  std::string logDir, workFolder, proxyUser;
  long long waitMs = 60000;
  bool gzip = false;
  // argv[1] is LIB, so the options start at 2. Reading them moves `i` on to the first request.
  int i = 2;
  std::vector<cli::Given> given;
  if (auto bad = kOptions.read(i, argc, argv, given)) {
    std::fprintf(stderr, "clcall: %s\n", bad->c_str());
    return usage(stderr);
  }
  for (const cli::Given& g : given) {
    // Options that take a text or nothing have no number to ask for.
    const int n = g.numbers.empty() ? 0 : static_cast<int>(g.number());
    if (g.is("--gzip")) gzip = true;
    else if (g.is("--log-level")) setting.logLevel = n;
    else if (g.is("--log-dir")) logDir = g.text;
    else if (g.is("--retry")) setting.retryCount = n;
    else if (g.is("--interval")) setting.retryInterval = n;
    else if (g.is("--timeout")) setting.timeout = n;
    else if (g.is("--work-folder")) workFolder = g.text;
    else if (g.is("--proxy-user")) proxyUser = g.text;
    else if (g.is("--wait")) waitMs = g.number();
  }
  if (i >= argc) return std::fputs("clcall: a REQUEST is needed\n", stderr), usage(stderr);
  std::map<int, long long> numbers;
  // Done before the library is loaded, so a mistake in the third request is found before the first
  // one has had any effect.
  if (auto bad = CheckRequests(i, argc, argv, numbers)) {
    std::fprintf(stderr, "clcall: %s\n", bad->c_str());
    return usage(stderr);
  }
  std::error_code ec;
  // The dynamic loader searches its own path for a name without a slash; made absolute, a plain
  // file name means the one in the current folder.
  const std::string path = std::filesystem::absolute(argv[1], ec).string();
  if (ec || !gLibrary.open(path)) {
    std::fprintf(stderr, "clcall: cannot load %s: %s\n", argv[1], gLibrary.error().c_str());
    return 1;
  }
  // The setting only points at these strings. They are not changed from here on and live until
  // main returns, so the pointers stay valid for all requests.
  setting.logDirectory = logDir.c_str();
  setting.workFolder = workFolder.c_str();
  // Taken from the environment because command lines are visible in the system's process list.
  const char* password = std::getenv("CLCALL_PROXY_PASSWORD");
  const CLOUDLINK_ProxyCredential proxy{proxyUser.c_str(), password ? password : ""};

  int status = 0;
  while (i < argc) {
    const Request* r = FindRequest(argv[i]);
    char** a = argv + i + 1;
    // `first` is fixed before `i` moves on in the next statement. The lookup throws for an
    // argument that is not in kNumberArguments, so a new numeric argument has to be entered there.
    const auto number = [&, first = i + 1](int index) { return numbers.at(first + index); };
    // Already points to the next request, which is what lets the branches below simply continue.
    i += 1 + r->texts;
    if (std::strcmp(r->name, "DeviceToken") == 0) {
      const libkelp::ZephProxyCredential kelpProxy{"", 0, proxyUser, password ? password : ""};
      const int done = deviceToken(a[0], a[1], workFolder, setting, kelpProxy);
      // A failure here ends the run at once, unlike an error callback, after which the remaining
      // requests are still made.
      if (done != 0) return done;
      continue;
    }
    if (std::strcmp(r->name, "SealValue") == 0) {
      const int done = sealValue();
      if (done != 0) return done;
      continue;
    }
    const bool content = std::strncmp(r->name, kContent, sizeof kContent - 1) == 0;
    // The prefix chooses the library's naming: "content.GetContent" becomes
    // CONTENTLINK_GetContent, and "GetContent" becomes CLOUDLINK_GetContent.
    const std::string exportName =
        content ? std::string("CONTENTLINK_") + (r->name + sizeof kContent - 1) : std::string("CLOUDLINK_") + r->name;
    void* symbol = gLibrary.symbol(exportName.c_str());
    if (symbol == nullptr) {
      std::fprintf(stderr, "clcall: %s has no %s\n", argv[1], exportName.c_str());
      return 1;
    }
    {
      std::lock_guard<std::mutex> lock(gMutex);
      // Must come before the call, since the answer can arrive before the call returns. Cleared
      // afterwards, it could wipe out that answer and leave main waiting for the full time.
      gDone = false;
    }
    auto cb = [](void* success) { return CLOUDLINK_Callbacks{success, onProgress, onError}; };
    const std::string name = r->name;
    auto ccb = [](void* success) { return CONTENTLINK_Callbacks{success, onProgress, onError}; };
    if (name == "content.Initialize") {
      const CONTENTLINK_ConnectSetting contentSetting{setting.retryCount, setting.retryInterval, setting.timeout,
                                                      setting.logLevel, setting.logDirectory, gzip};
      const CONTENTLINK_ProxyCredential contentProxy{proxy.userName, proxy.password};
      reinterpret_cast<decltype(&CONTENTLINK_Initialize)>(symbol)(
          a[0], a[1], a[2], a[3], a[4], a[5], a[6], &contentSetting, proxyUser.empty() ? nullptr : &contentProxy,
          ccb(reinterpret_cast<void*>(&onSuccessText)));
    } else if (name == "content.GetContentsList" || name == "content.GetContentsAdditionalList") {
      // Both list requests are called through the one function type, so the two exports must keep
      // the same signature. The same holds for the other branches that serve two names.
      reinterpret_cast<decltype(&CONTENTLINK_GetContentsList)>(symbol)(a[0], number(1),
                                                                       ccb(reinterpret_cast<void*>(&onSuccessList)));
    } else if (name == "content.GetThumbnails" || name == "content.GetContent") {
      reinterpret_cast<decltype(&CONTENTLINK_GetContent)>(symbol)(a[0], a[1], ccb(reinterpret_cast<void*>(&onSuccessNothing)));
    } else if (name == "content.Cancel") {
      reinterpret_cast<decltype(&CONTENTLINK_Cancel)>(symbol)();
      std::printf("cancel requested\n");
      // A cancel has no callbacks of its own, so waiting for an answer to it would just use up the
      // wait.
      continue;
    } else if (name == "Initialize") {
      // Without --proxy-user a null pointer is passed in place of credentials with an empty name.
      reinterpret_cast<decltype(&CLOUDLINK_Initialize)>(symbol)(
          a[0], a[1], a[2], CLOUDLINK_ServerConfig{a[3], a[4], a[5]}, &setting, proxyUser.empty() ? nullptr : &proxy,
          cb(reinterpret_cast<void*>(&onSuccessNothing)));
    } else if (name == "GetServiceList") {
      reinterpret_cast<decltype(&CLOUDLINK_GetServiceList)>(symbol)(cb(reinterpret_cast<void*>(&onSuccessObject)));
    } else if (name == "GetContent") {
      reinterpret_cast<decltype(&CLOUDLINK_GetContent)>(symbol)(a[0], a[1], a[2], cb(reinterpret_cast<void*>(&onSuccessNothing)));
    } else if (name == "PostContent") {
      reinterpret_cast<decltype(&CLOUDLINK_PostContent)>(symbol)(a[0], a[1], a[2], a[3],
                                                                 cb(reinterpret_cast<void*>(&onSuccessNothing)));
    } else if (name == "MakeFolder") {
      reinterpret_cast<decltype(&CLOUDLINK_MakeFolder)>(symbol)(a[0], a[1], a[2], cb(reinterpret_cast<void*>(&onSuccessNothing)));
    } else if (name == "GetContentsList") {
      // Lossless, as CheckRequests has held both numbers to the range 0 to INT32_MAX.
      const int page = static_cast<int>(number(2));
      const int count = static_cast<int>(number(3));
      reinterpret_cast<decltype(&CLOUDLINK_GetContentsList)>(symbol)(a[0], a[1], page, count,
                                                                     cb(reinterpret_cast<void*>(&onSuccessObject)));
    } else if (name == "Logout" || name == "GetUserId") {
      reinterpret_cast<decltype(&CLOUDLINK_Logout)>(symbol)(a[0], cb(reinterpret_cast<void*>(&onSuccessObject)));
    } else if (name == "Authorize" || name == "GetFilePicker") {
      // Both arguments go over as text, so MAX_ITEMS is passed on as typed and is not among the
      // checked numbers.
      reinterpret_cast<decltype(&CLOUDLINK_Authorize)>(symbol)(a[0], a[1], cb(reinterpret_cast<void*>(&onSuccessText)));
    } else {
      // Reached by "Cancel" alone, the one name of the table that no branch above has taken.
      reinterpret_cast<decltype(&CLOUDLINK_Cancel)>(symbol)();
      std::printf("cancel requested\n");
      continue;
    }
    std::unique_lock<std::mutex> lock(gMutex);
    // The condition is tested before sleeping, so an answer that came during the call is not
    // missed. When the time runs out the whole run ends, because the next request would meet one
    // that may still be running.
    if (!gAnswered.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return gDone; })) {
      std::printf("no answer within %lld ms\n", waitMs);
      return 1;
    }
    // Read with the lock still held. A later success does not clear the status, so one error among
    // several requests is enough for exit status 1.
    if (gLastError != 0) status = 1;
  }
  std::fflush(stdout);
  // The library's threads are joined when it is unloaded, at exit.
  return status;
}
