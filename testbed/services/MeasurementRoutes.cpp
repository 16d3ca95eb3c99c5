// The measurement service's stand-in: the collect paths take one hit each,
// check that its body is JSON and that it names an id and secret, and keep
// it. GET /mp/hits answers what was kept, the number of posts and the most
// posts that were in flight at once; POST /mp/mode?set=NAME switches how
// posts are answered: ok, refuse (400), throttle (429), error (503), slow
// (an answer after a pause of &ms=N, 100 unless told), silent (no answer
// before the client gives up) or cut (the hit kept, then a 200 whose reply
// breaks off).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "testbed/services/ServiceHost.h"

namespace testbed::services {
namespace {

struct Measurement {
  std::mutex mutex;
  nlohmann::json hits = nlohmann::json::array();
  long posts = 0;
  int inFlight = 0;
  int maxInFlight = 0;
  std::string mode = "ok";
  long slowMs = 100;
};
Measurement& state() {
  static Measurement m;
  return m;
}

// The program ends at once on SIGTERM, so a pause needs no way out.
void pause(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void collect(const httplib::Request& req, httplib::Response& res) {
  Measurement& m = state();
  std::string mode;
  long slowMs = 0;
  {
    std::lock_guard lock(m.mutex);
    ++m.posts;
    m.maxInFlight = std::max(m.maxInFlight, ++m.inFlight);
    mode = m.mode;
    slowMs = m.slowMs;
  }
  struct Leave {
    ~Leave() {
      std::lock_guard lock(state().mutex);
      --state().inFlight;
    }
  } leave;
  if (mode == "slow") pause(slowMs);
  if (mode == "silent") pause(10000);
  if (mode == "refuse" || mode == "throttle" || mode == "error") {
    res.status = mode == "refuse" ? 400 : mode == "throttle" ? 429 : 503;
    return;
  }
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || req.get_param_value("measurement_id").empty() ||
      req.get_param_value("api_secret").empty()) {
    res.status = 400;
    return;
  }
  {
    std::lock_guard lock(m.mutex);
    m.hits.push_back({{"path", req.path},
                      {"measurement_id", req.get_param_value("measurement_id")},
                      {"api_secret", req.get_param_value("api_secret")},
                      {"contentType", req.get_header_value("Content-Type")},
                      {"body", body}});
  }
  if (mode == "cut") {
    res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("{\"cut", 5);
      return false;
    });
    return;
  }
  if (req.path.rfind("/debug/", 0) == 0) {
    res.set_content(R"({"validationMessages":[]})", "application/json");
  } else {
    res.status = 204;
  }
}

}  // namespace

void addMeasurementRoutes(ServiceHost& host) {
  host.add(ServiceHost::Verb::Post, "/mp/collect", collect);
  host.add(ServiceHost::Verb::Post, "/debug/mp/collect", collect);
  host.add(ServiceHost::Verb::Get, "/mp/hits", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    const nlohmann::json answer = {
        {"hits", state().hits}, {"posts", state().posts}, {"maxInFlight", state().maxInFlight}};
    res.set_content(answer.dump(), "application/json");
  });
  host.add(ServiceHost::Verb::Post, "/mp/mode", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    state().mode = req.get_param_value("set");
    if (req.has_param("ms")) state().slowMs = std::clamp(std::atol(req.get_param_value("ms").c_str()), 0L, 10000L);
    if (req.has_param("clear")) {
      state().hits = nlohmann::json::array();
      state().posts = 0;
      state().maxInFlight = 0;
    }
    res.set_content("{}", "application/json");
  });
}

}  // namespace testbed::services
