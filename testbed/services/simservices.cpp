// simservices [--port N] [--tls CERT KEY] [--record FILE] [--fault NAME] [--proxy-auth USER:PASSWORD]
//             [--account SETTINGS KEYFILE] [--package FILE] [--cloud-photo FILE]
// The stand-in network services on 127.0.0.1, over HTTP, or HTTPS with
// --tls. The first line it prints is the port it listens on (--port 0 lets
// the system choose). Every request is recorded as a JSON line in FILE;
// --fault answers every request as that probe route would; --proxy-auth makes
// it a proxy that wants those Basic credentials; --account serves the account
// service with the deployment's values of SETTINGS, sealed with KEYFILE; --package and
// --cloud-photo serve FILE's bytes as every template package and every cloud photo. It ends
// with its parent or on SIGTERM.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/cli/Help.h"
#include "platform/cli/Options.h"
#include "platform/fs/RegularFile.h"
#include "testbed/services/ServiceHost.h"

namespace {

// 0 lets the system choose a port.
const platform::cli::Field kPort{"--port", 0, 65535};

int usage(FILE* to) {
  std::fprintf(to,
               "usage: simservices [--port N] [--tls CERT KEY] [--record FILE] [--fault NAME]\n"
               "                   [--proxy-auth USER:PASSWORD] [--account SETTINGS KEYFILE]\n"
               "                   [--package FILE] [--cloud-photo FILE]\n"
               "  serves the stand-in services on 127.0.0.1 and prints the port first\n"
               "  routes: /probe/... and the content service's /content/info/{standard,notjson},\n"
               "  /content/lists/TYPE, /content/thumbs/NAME, /content/packages/NAME, the cloud service's /cloud/...\n"
               "  faults: echo status redirect slow held short chunked big\n"
               "  --package, --cloud-photo: FILE's bytes are every template package, every cloud photo\n");
  return to == stdout ? 0 : 2;
}

// Every record line is written whole with one write, so nothing is left to
// finish: the program ends at once (and safely, from a signal handler).
void onTerm(int) { ::_exit(0); }

// The whole file; empty when it cannot be read.
std::string wholeFile(const std::string& path) {
  std::string bytes;
  platform::fs::readRegularFile(path, bytes);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::cli::askedForHelp(argc, argv)) return usage(stdout);
  int port = 0;
  std::string cert, key, record, fault, proxyAuth, accountSettings, accountKey, packageFile, photoFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      long long n = 0;
      if (auto bad = platform::cli::readNumber(kPort, argv[++i], n)) {
        std::fprintf(stderr, "simservices: %s\n", bad->c_str());
        return usage(stderr);
      }
      port = static_cast<int>(n);
    } else if (arg == "--tls" && i + 2 < argc) {
      cert = argv[++i];
      key = argv[++i];
    } else if (arg == "--record" && i + 1 < argc) {
      record = argv[++i];
    } else if (arg == "--proxy-auth" && i + 1 < argc && std::strchr(argv[i + 1], ':')) {
      proxyAuth = argv[++i];
    } else if (arg == "--account" && i + 2 < argc) {
      accountSettings = argv[++i];
      accountKey = argv[++i];
    } else if (arg == "--package" && i + 1 < argc) {
      packageFile = argv[++i];
    } else if (arg == "--cloud-photo" && i + 1 < argc) {
      photoFile = argv[++i];
    } else if (arg == "--fault" && i + 1 < argc) {
      fault = argv[++i];
    } else {
      std::fprintf(stderr, "simservices: unknown argument %s\n", argv[i]);
      return usage(stderr);
    }
  }
  std::string package, photo;
  for (auto [file, bytes] : {std::pair{&packageFile, &package}, std::pair{&photoFile, &photo}}) {
    if (file->empty()) continue;
    *bytes = wholeFile(*file);
    if (bytes->empty()) {
      std::fprintf(stderr, "simservices: cannot read %s (or it is empty)\n", file->c_str());
      return 1;
    }
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() == 1) return 1;

  std::unique_ptr<httplib::Server> server;
  if (cert.empty()) {
    server = std::make_unique<httplib::Server>();
  } else {
    auto tls = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!tls->is_valid()) {
      std::fprintf(stderr, "simservices: cannot use the certificate %s and key %s\n", cert.c_str(), key.c_str());
      return 1;
    }
    server = std::move(tls);
  }
  std::unique_ptr<testbed::services::RequestRecord> requests;
  if (!record.empty()) requests = std::make_unique<testbed::services::RequestRecord>(record);
  testbed::services::ServiceHost host(*server, requests.get());
  testbed::services::addProbeRoutes(host);
  testbed::services::addContentRoutes(host, !cert.empty(), package);
  std::string accountError;
  if (!accountSettings.empty() && !testbed::services::addAccountRoutes(host, accountSettings, accountKey, &accountError)) {
    std::fprintf(stderr, "simservices: %s\n", accountError.c_str());
    return 1;
  }
  testbed::services::addMeasurementRoutes(host);
  testbed::services::addCloudRoutes(host, !cert.empty(), photo);
  if (!proxyAuth.empty()) {
    const size_t colon = proxyAuth.find(':');
    testbed::services::addProxyGate(*server, requests.get(), proxyAuth.substr(0, colon), proxyAuth.substr(colon + 1));
  }
  if (!fault.empty() && !host.chooseFault(fault)) {
    std::fprintf(stderr, "simservices: no fault named %s\n", fault.c_str());
    return usage(stderr);
  }
  // Uploads of any size the tests send are taken.
  server->set_payload_max_length(size_t{1} << 30);
  struct sigaction action {};
  action.sa_handler = onTerm;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const int bound = port == 0 ? server->bind_to_any_port("127.0.0.1") : (server->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "simservices: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("%d\n", bound);
  std::fflush(stdout);
  return server->listen_after_bind() ? 0 : 1;
}
