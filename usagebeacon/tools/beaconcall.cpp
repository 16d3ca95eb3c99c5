// beaconcall [OPTION...] VERB [ARG...] [VERB [ARG...]] ...
// Drives the usage analytics client: sends page views and events through a
// tracker and dispatches them, printing one line per verb. It opts in and
// gives consent for its own run; the api secret comes from the environment
// (BEACONCALL_API_SECRET), never from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cli/Help.h"
#include "usagebeacon/base/UsageBeacon.h"
#include "usagebeacon/base/Wide.h"

namespace {

namespace hb = GoogleAnalytics::HitBuilders;

int usage(FILE* to) {
  std::fprintf(to,
               "usage: beaconcall [OPTION...] VERB [ARG...] [VERB [ARG...]] ...\n"
               "options (before the verbs):\n"
               "  --root DIR        the data folder (usagebeacon.ini names CollectionUrl)\n"
               "  --id G-...        the measurement id (G-BEACONCALL unless told)\n"
               "  --user ID         the user id sent with every hit\n"
               "  --dry-run         post to the validation path\n"
               "  --log-level N     1 errors .. 4 verbose (0 unless told)\n"
               "verbs:\n"
               "  pageview SCREEN             send a page view\n"
               "  event CATEGORY ACTION [LABEL]  send an event\n"
               "  dispatch [TIMEOUT_MS]       post what is queued (waits for the whole dispatch unless told)\n"
               "the api secret is read from BEACONCALL_API_SECRET\n");
  return to == stdout ? 0 : 2;
}

int fail(const char* what) {
  std::fprintf(stderr, "beaconcall: %s\n", what);
  return usage(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  std::u16string root, id = u"G-BEACONCALL", user;
  bool dryRun = false;
  int level = 0;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc && arg != "--dry-run") return fail(("missing value of " + arg).c_str());
    if (arg == "--root") {
      root = usagebeacon::wide(argv[++i]);
    } else if (arg == "--id") {
      id = usagebeacon::wide(argv[++i]);
    } else if (arg == "--user") {
      user = usagebeacon::wide(argv[++i]);
    } else if (arg == "--log-level") {
      level = std::atoi(argv[++i]);
    } else if (arg == "--dry-run") {
      dryRun = true;
    } else {
      return fail(("unknown option " + arg).c_str());
    }
  }
  if (i >= argc) return fail("no verb");
  const char* secretText = std::getenv("BEACONCALL_API_SECRET");
  if (!secretText || !*secretText) {
    std::fprintf(stderr, "beaconcall: BEACONCALL_API_SECRET is not set\n");
    return 1;
  }
  const std::u16string secret = usagebeacon::wide(secretText);

  GoogleAnalytics::ILogger::setLogLevel(static_cast<GoogleAnalytics::LogLevel>(level));
  auto* manager = GoogleAnalytics::IServiceManager::getInstance();
  // Every hit this run queued is on disk; nothing of the library runs past here.
  struct ShutDown {
    ~ShutDown() { GoogleAnalytics::IServiceManager::shutDown(); }
  } shutDown;
  manager->initialize(root.empty() ? nullptr : root.c_str(), u"beaconcall", nullptr, u"1", nullptr);
  auto* tracker = manager->newTracker(secret.c_str(), id.c_str(), user.empty() ? nullptr : user.c_str(), false);
  if (!tracker) {
    std::fprintf(stderr, "beaconcall: the measurement id must begin with G-\n");
    return 1;
  }
  manager->setDispatchInterval(0);
  manager->setDryRun(dryRun);
  manager->setOptOut(false);
  manager->setLicenseAgreement(true);

  int failures = 0;
  while (i < argc) {
    const std::string verb = argv[i++];
    auto text = [&](bool required) -> const char* {
      if (i < argc && std::strcmp(argv[i], "pageview") != 0 && std::strcmp(argv[i], "event") != 0 &&
          std::strcmp(argv[i], "dispatch") != 0)
        return argv[i++];
      return required ? nullptr : "";
    };
    if (verb == "pageview") {
      const char* screen = text(true);
      if (!screen) return fail("pageview needs SCREEN");
      const std::u16string s = usagebeacon::wide(screen);
      hb::ScreenViewBuilder builder(s.c_str(), nullptr);
      const bool sent = tracker->send(builder.build(), nullptr);
      std::printf("pageview %s\n", sent ? "queued" : "refused");
      failures += sent ? 0 : 1;
    } else if (verb == "event") {
      const char* category = text(true);
      const char* action = category ? text(true) : nullptr;
      if (!action) return fail("event needs CATEGORY ACTION");
      const char* label = text(false);
      const std::u16string c = usagebeacon::wide(category), a = usagebeacon::wide(action),
                           l = usagebeacon::wide(label);
      hb::EventBuilder builder(c.c_str(), a.c_str(), *label ? l.c_str() : nullptr, nullptr);
      const bool sent = tracker->send(builder.build(), nullptr);
      std::printf("event %s\n", sent ? "queued" : "refused");
      failures += sent ? 0 : 1;
    } else if (verb == "dispatch") {
      const char* timeout = text(false);
      manager->dispatch(*timeout ? std::atoi(timeout) : 0);
      std::printf("dispatch %d left\n", manager->getCount(id.c_str()));
    } else {
      return fail(("unknown verb " + verb).c_str());
    }
  }
  std::fflush(stdout);
  return failures ? 1 : 0;
}
