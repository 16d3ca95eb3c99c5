// clcall LIB [OPTION...] REQUEST [ARG...] [REQUEST [ARG...]] ...
// Loads libcloudlink.so from LIB and makes the named requests in order, one
// at a time, printing each callback on a line of its own ("progress N",
// "success ...", "error CODE MESSAGE") and waiting for each request's final
// answer (at most the wait of --wait, 60 seconds unless told).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "cloudlink/base/CloudLink.h"
#include "platform/cli/Help.h"
#include "platform/dynlib/Library.h"

namespace {

struct Request {
  const char* name;
  int texts;  // arguments it takes
  const char* usage;
};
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
};

int usage(FILE* to) {
  std::fprintf(to,
               "usage: clcall LIB [OPTION...] REQUEST [ARG...] [REQUEST [ARG...]] ...\n"
               "options (before the requests):\n"
               "  --log-level N      0 errors, 1 also INFO, 2 also DEBUG (1 unless told)\n"
               "  --log-dir DIR/     the folder of cloudlink.log, with its final /; none: the console\n"
               "  --retry N --interval MS --timeout MS   the connect setting's retries and connect time-out\n"
               "  --work-folder DIR  the authorization library's folder\n"
               "  --proxy-user NAME  proxy user; the password comes from CLCALL_PROXY_PASSWORD\n"
               "  --wait MS          how long to wait for each request's answer (60000)\n"
               "requests:\n");
  for (const Request& r : kRequests) std::fprintf(to, "  %s %s\n", r.name, r.usage);
  return to == stdout ? 0 : 2;
}

std::mutex gMutex;
std::condition_variable gAnswered;
bool gDone = false;
int gLastError = 0;

void finish(int code) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDone = true;
  gLastError = code;
  gAnswered.notify_all();
}

platform::dynlib::Library gLibrary;

void onSuccessNothing() {
  std::printf("success\n");
  std::fflush(stdout);
  finish(0);
}
void onSuccessText(const char* text) {
  std::printf("success %s\n", text ? text : "");
  std::fflush(stdout);
  finish(0);
}
void onSuccessObject(CLOUDLINK_Object object) {
  auto keys = gLibrary.function<int32_t (*)(CLOUDLINK_Object)>("CLOUDLINK_GetNumberOfKeysFromObject");
  auto key = gLibrary.function<const char* (*)(CLOUDLINK_Object, int32_t)>("CLOUDLINK_GetKeyFromObject");
  auto release = gLibrary.function<void (*)(CLOUDLINK_Object)>("CLOUDLINK_ReleaseObject");
  const int32_t n = keys ? keys(object) : 0;
  std::printf("success object with %d key(s):", n);
  for (int32_t i = 0; i < n && key; ++i) std::printf(" %s", key(object, i));
  std::printf("\n");
  std::fflush(stdout);
  if (release) release(object);
  finish(0);
}
void onProgress(int32_t percent) {
  std::printf("progress %d\n", percent);
  std::fflush(stdout);
}
void onError(int32_t code, const char* message) {
  std::printf("error %d %s\n", code, message ? message : "");
  std::fflush(stdout);
  finish(code);
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  if (argc < 3) return usage(stderr);
  std::error_code ec;
  const std::string path = std::filesystem::absolute(argv[1], ec).string();
  if (ec || !gLibrary.open(path)) {
    std::fprintf(stderr, "clcall: cannot load %s: %s\n", argv[1], gLibrary.error().c_str());
    return 1;
  }
  CLOUDLINK_ConnectSetting setting{5, 1000, 5000, 1, "", 5000, "", 5, 3000};
  std::string logDir, workFolder, proxyUser;
  long waitMs = 60000;
  int i = 2;
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--log-level") setting.logLevel = std::atoi(value);
    else if (option == "--log-dir") logDir = value;
    else if (option == "--retry") setting.retryCount = std::atoi(value);
    else if (option == "--interval") setting.retryInterval = std::atoi(value);
    else if (option == "--timeout") setting.timeout = std::atoi(value);
    else if (option == "--work-folder") workFolder = value;
    else if (option == "--proxy-user") proxyUser = value;
    else if (option == "--wait") waitMs = std::atol(value);
    else {
      std::fprintf(stderr, "clcall: unknown option %s\n", option.c_str());
      return usage(stderr);
    }
  }
  setting.logDirectory = logDir.c_str();
  setting.workFolder = workFolder.c_str();
  const char* password = std::getenv("CLCALL_PROXY_PASSWORD");
  const CLOUDLINK_ProxyCredential proxy{proxyUser.c_str(), password ? password : ""};

  int status = 0;
  while (i < argc) {
    const Request* r = nullptr;
    for (const Request& k : kRequests)
      if (std::strcmp(k.name, argv[i]) == 0) r = &k;
    if (r == nullptr) {
      std::fprintf(stderr, "clcall: unknown request %s\n", argv[i]);
      return usage(stderr);
    }
    if (i + r->texts >= argc) {
      std::fprintf(stderr, "clcall: %s needs %d argument(s): %s\n", r->name, r->texts, r->usage);
      return 2;
    }
    char** a = argv + i + 1;
    i += 1 + r->texts;
    const std::string exportName = std::string("CLOUDLINK_") + r->name;
    void* symbol = gLibrary.symbol(exportName.c_str());
    if (symbol == nullptr) {
      std::fprintf(stderr, "clcall: %s has no %s\n", argv[1], exportName.c_str());
      return 1;
    }
    {
      std::lock_guard<std::mutex> lock(gMutex);
      gDone = false;
    }
    auto cb = [](void* success) { return CLOUDLINK_Callbacks{success, onProgress, onError}; };
    const std::string name = r->name;
    if (name == "Initialize") {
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
      reinterpret_cast<decltype(&CLOUDLINK_GetContentsList)>(symbol)(a[0], a[1], std::atoi(a[2]), std::atoi(a[3]),
                                                                     cb(reinterpret_cast<void*>(&onSuccessObject)));
    } else if (name == "Logout" || name == "GetUserId") {
      reinterpret_cast<decltype(&CLOUDLINK_Logout)>(symbol)(a[0], cb(reinterpret_cast<void*>(&onSuccessObject)));
    } else if (name == "Authorize" || name == "GetFilePicker") {
      reinterpret_cast<decltype(&CLOUDLINK_Authorize)>(symbol)(a[0], a[1], cb(reinterpret_cast<void*>(&onSuccessText)));
    } else {
      reinterpret_cast<decltype(&CLOUDLINK_Cancel)>(symbol)();
      std::printf("cancel requested\n");
      continue;
    }
    std::unique_lock<std::mutex> lock(gMutex);
    if (!gAnswered.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return gDone; })) {
      std::printf("no answer within %ld ms\n", waitMs);
      return 1;
    }
    if (gLastError != 0) status = 1;
  }
  std::fflush(stdout);
  // The library's threads are joined when it is unloaded, at exit.
  return status;
}
