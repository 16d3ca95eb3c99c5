// beaconcall [OPTION...] VERB [ARG...] [VERB [ARG...]] ...
// Drives the usage analytics client: sends page views and events through a
// tracker and dispatches them, printing one line per verb. It opts in and
// gives consent for its own run; the api secret comes from the environment
// (BEACONCALL_API_SECRET), never from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/cli/Help.h"
#include "platform/cli/Options.h"
#include "usagebeacon/base/UsageBeacon.h"
#include "usagebeacon/base/Wide.h"

namespace {

namespace hb = GoogleAnalytics::HitBuilders;

namespace cli = platform::cli;

// Reads and checks the whole command line before it touches the analytics library, then runs the
// verbs in order against one tracker. The option table consumes the leading words, the rest become
// a list of Verb records, and main walks that list to send or dispatch. A usage error therefore
// ends the run with nothing sent. The exit status is 2 for a usage error and 1 for a missing
// secret, a refused tracker or a refused hit.
const cli::OptionTable kOptions({
    cli::Option::text("--root", "DIR", "the data folder (usagebeacon.ini names CollectionUrl)"),
    cli::Option::text("--id", "G-...", "the measurement id (G-BEACONCALL unless told)"),
    cli::Option::text("--user", "ID", "the user id sent with every hit"),
    cli::Option::flag("--dry-run", "post to the validation path"),
    cli::Option::number("--log-level", {"N", 0, 4}, "1 errors .. 4 verbose, 0 (none) unless told"),
});
// Shared by the help text and by ReadVerbs, so the range shown and the range accepted cannot drift
// apart.
const cli::Field kTimeout{"TIMEOUT_MS", 0, 3600000};

int usage(FILE* to) {
  std::fprintf(to,
               "usage: beaconcall [OPTION...] VERB [ARG...] [VERB [ARG...]] ...\n"
               "options (before the verbs):\n%s"
               "verbs:\n"
               "  pageview SCREEN             send a page view\n"
               "  event CATEGORY ACTION [LABEL]  send an event\n"
               "  dispatch [TIMEOUT_MS]       post what is queued (waits for the whole dispatch unless told;\n"
               "                              %s)\n"
               "the api secret is read from BEACONCALL_API_SECRET\n",
               kOptions.usage().c_str(), cli::rangeText(kTimeout).c_str());
  // Help that was asked for goes to stdout and succeeds; the same text after an error goes to
  // stderr and yields 2.
  return to == stdout ? 0 : 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "beaconcall: %s\n", what.c_str());
  return usage(stderr);
}

// One verb and its texts, as the command line gave them.
struct Verb {
  std::string name;
  std::vector<std::string> texts;
  // Stays 0 when dispatch has no argument, so leaving it out and giving 0 come to the same.
  long long timeout = 0;
};

bool IsVerb(const char* word) {
  return std::strcmp(word, "pageview") == 0 || std::strcmp(word, "event") == 0 || std::strcmp(word, "dispatch") == 0;
}

// The verbs of argv[i] onwards, each checked before anything is sent; the usage error's
// text, or nothing.
std::optional<std::string> ReadVerbs(int i, int argc, char** argv, std::vector<Verb>& verbs) {
  // A verb's texts run up to the next verb word, so "event a b dispatch 500" splits into event
  // with two texts and dispatch with one. A text that equals a verb word therefore starts a new
  // verb.
  while (i < argc) {
    Verb v{argv[i++], {}, 0};
    while (i < argc && !IsVerb(argv[i])) v.texts.push_back(argv[i++]);
    if (v.name == "pageview" && v.texts.size() != 1) return std::string("pageview needs SCREEN");
    if (v.name == "event" && (v.texts.size() < 2 || v.texts.size() > 3))
      return std::string("event needs CATEGORY ACTION [LABEL]");
    if (v.name == "dispatch") {
      if (v.texts.size() > 1) return std::string("dispatch takes at most TIMEOUT_MS");
      if (v.texts.size() == 1)
        if (auto bad = cli::readNumber(kTimeout, v.texts[0], v.timeout)) return bad;
    }
    // Can fail only for the first word, since later verbs begin where IsVerb stopped the inner
    // loop.
    if (!IsVerb(v.name.c_str())) return "unknown verb " + v.name;
    verbs.push_back(std::move(v));
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  std::u16string root, id = u"G-BEACONCALL", user;
  bool dryRun = false;
  int level = 0;
  int i = 1;
  std::vector<cli::Given> given;
  if (auto bad = kOptions.read(i, argc, argv, given)) return fail(*bad);
  // The final else stands for --dry-run, so a new option in the table needs a branch of its own
  // before it.
  for (const cli::Given& g : given) {
    if (g.is("--root")) root = usagebeacon::wide(g.text.c_str());
    else if (g.is("--id")) id = usagebeacon::wide(g.text.c_str());
    else if (g.is("--user")) user = usagebeacon::wide(g.text.c_str());
    else if (g.is("--log-level")) level = static_cast<int>(g.number());
    else dryRun = true;
  }
  if (i >= argc) return fail("no verb");
  std::vector<Verb> verbs;
  if (auto bad = ReadVerbs(i, argc, argv, verbs)) return fail(*bad);
  const char* secretText = std::getenv("BEACONCALL_API_SECRET");
  // Unset and empty count alike. The usage text is left out because the command line itself was
  // valid.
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

  // A refused hit does not stop the run: later verbs still execute, and the count only turns the
  // exit status to 1. What a dispatch leaves queued is printed but not counted.
  int failures = 0;
  for (const Verb& v : verbs) {
    if (v.name == "pageview") {
      const std::u16string s = usagebeacon::wide(v.texts[0].c_str());
      hb::ScreenViewBuilder builder(s.c_str(), nullptr);
      const bool sent = tracker->send(builder.build(), nullptr);
      std::printf("pageview %s\n", sent ? "queued" : "refused");
      failures += sent ? 0 : 1;
    } else if (v.name == "event") {
      const std::string label = v.texts.size() > 2 ? v.texts[2] : "";
      // The wide strings are named locals because the builder gets bare pointers into them; they
      // must live until build and send are done. An empty label is passed as null, the same as one
      // left out.
      const std::u16string c = usagebeacon::wide(v.texts[0].c_str()), a = usagebeacon::wide(v.texts[1].c_str()),
                           l = usagebeacon::wide(label.c_str());
      hb::EventBuilder builder(c.c_str(), a.c_str(), label.empty() ? nullptr : l.c_str(), nullptr);
      const bool sent = tracker->send(builder.build(), nullptr);
      std::printf("event %s\n", sent ? "queued" : "refused");
      failures += sent ? 0 : 1;
    } else {
      // The cast cannot lose anything, as kTimeout caps the value at 3600000.
      manager->dispatch(static_cast<int>(v.timeout));
      std::printf("dispatch %d left\n", manager->getCount(id.c_str()));
    }
  }
  std::fflush(stdout);
  return failures ? 1 : 0;
}
