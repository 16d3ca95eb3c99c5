// The content service: server information, content lists per type with
// their entries for several areas and languages, thumbnails and packages,
// and the faults a client must survive (an answer that is not JSON, a list
// entry lacking a field, a list nested 100,000 levels deep, a list address on
// another scheme, a gzip body cut short, a package cut short, a package sent
// slowly). Lists go out gzipped to a client that asks for it.
#include <zlib.h>

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "testbed/services/ContentCatalog.h"
#include "testbed/services/ServiceHost.h"

namespace testbed::services {
namespace {

// The longest a slow package holds back between two parts.
constexpr long kMaxPauseMs = 2000;

std::string baseOf(const httplib::Request& req, bool tls) {
  return std::string(tls ? "https://" : "http://") + req.get_header_value("Host");
}

std::string gzip(const std::string& text) {
  z_stream s{};
  deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, text.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

nlohmann::json serverInformation(const std::string& base) {
  auto entry = [&](const char* type, const std::string& url, const char* update) {
    nlohmann::json e = {{"list_type", type}, {"list_url", url}};
    if (update != nullptr) e["update_time"] = update;
    return e;
  };
  return {{"content_list",
           {entry("template", base + "/content/lists/template", kTemplateListUpdate),
            entry("stamp", base + "/content/lists/stamp", kStampListUpdate),
            entry("frame", "file:///etc/passwd", kTemplateListUpdate),
            entry("broken", base + "/content/lists/broken", kTemplateListUpdate),
            entry("cut", base + "/content/lists/cut", kTemplateListUpdate),
            entry("undated", base + "/content/lists/template", nullptr)}}};
}

nlohmann::json listEntry(const std::string& base, const std::string& id, const char* area, const char* language,
                         const char* region) {
  nlohmann::json e = {{"content_id", id},
                      {"content_url", base + "/content/packages/" + id + ".pkg"},
                      {"thumbnail_url", base + "/content/thumbs/" + id + ".png"},
                      {"content_name", {{"en", id}, {"ja", id + " \"quoted\" \\ name"}}},
                      {"content_type", {{"category", "template"}}},
                      {"content_size", id.size() % 2 == 0 ? nlohmann::json(12345) : nlohmann::json("12345")}};
  if (area != nullptr) e["area_id"] = area;
  if (language != nullptr) e["lang_id"] = language;
  if (region != nullptr) e["res_id"] = region;
  return e;
}

void info(const httplib::Request& req, httplib::Response& res, bool tls) {
  if (req.matches[1] == "notjson") return res.set_content("<html>down for maintenance</html>", "text/html");
  nlohmann::json information = serverInformation(baseOf(req, tls));
  // /content/info/deep also offers the list "deep", whose one entry is nested beyond any reader's bound.
  if (req.matches[1] == "deep")
    information["content_list"].push_back(
        {{"list_type", "deep"}, {"list_url", baseOf(req, tls) + "/content/lists/deep"}, {"update_time", kTemplateListUpdate}});
  res.set_content(information.dump(), "application/json");
}

// An entry for every caller with a member nested `depth` arrays deep, written
// as text: the stand-in itself must not hold it as a value.
std::string deepList(size_t depth) {
  return R"({"content_list":[{"area_id":"ALL","content_id":"deep","lang_id":"ALL","res_id":"ALL","nest":)" +
         std::string(depth, '[') + std::string(depth, ']') + "}]}";
}

void list(const httplib::Request& req, httplib::Response& res, bool tls) {
  const std::string type = req.matches[1];
  if (req.has_param("status")) {
    res.status = static_cast<int>(queryNumber(req, "status", 200));
    return;
  }
  if (type == "deep") return res.set_content(deepList(100000), "application/json");
  const std::string base = baseOf(req, tls);
  nlohmann::json entries = nlohmann::json::array();
  entries.push_back(listEntry(base, type + "-jp-us", "JP,US", "ALL", ""));
  entries.push_back(listEntry(base, type + "-eu", "EU", "de", "ALL"));
  entries.push_back(listEntry(base, type + "-all", "ALL", "ja", "JP"));
  if (type == "broken") entries.insert(entries.begin() + 1, listEntry(base, type + "-no-area", nullptr, "ALL", "ALL"));
  const std::string body = nlohmann::json{{"content_list", entries}}.dump();
  if (type == "cut") {
    // A gzip stream that stops halfway, in a body whose length is right.
    const std::string whole = gzip(body);
    res.set_header("Content-Encoding", "gzip");
    return res.set_content(whole.substr(0, whole.size() / 2), "application/octet-stream");
  }
  res.set_content(body, "application/json");
}

void thumbnail(const httplib::Request& req, httplib::Response& res) {
  res.set_content(contentBytes(req.matches[1], 6000), "image/png");
}

// ?cut=1: the length of the whole package is announced, half of it comes.
// ?pausems=N: sent in parts of 4096 bytes with that pause between them.
void package(const httplib::Request& req, httplib::Response& res, const std::string& served) {
  const std::string bytes = served.empty() ? contentBytes(req.matches[1]) : served;
  const bool cut = queryNumber(req, "cut", 0) != 0;
  const long pause = queryNumber(req, "pausems", 0);
  if (!cut && pause == 0) return res.set_content(bytes, "application/octet-stream");
  res.set_content_provider(bytes.size(), "application/octet-stream",
                           [bytes, cut, pause](size_t offset, size_t, httplib::DataSink& sink) {
                             if (cut && offset >= bytes.size() / 2) return false;
                             if (pause > 0 && offset > 0) holdFor(pause, kMaxPauseMs);
                             const size_t n = std::min<size_t>(4096, bytes.size() - offset);
                             sink.write(bytes.data() + offset, n);
                             return true;
                           });
}

}  // namespace

void addContentRoutes(ServiceHost& host, bool tls, std::string served) {
  using Verb = ServiceHost::Verb;
  host.add(Verb::Get, R"(/content/info/([a-z]+)/?)",
           [tls](const httplib::Request& req, httplib::Response& res) { info(req, res, tls); });
  host.add(Verb::Get, R"(/content/lists/([a-z]+))",
           [tls](const httplib::Request& req, httplib::Response& res) { list(req, res, tls); });
  host.add(Verb::Get, R"(/content/thumbs/([A-Za-z0-9._-]+))", thumbnail);
  host.add(Verb::Get, R"(/content/packages/([A-Za-z0-9._-]+))",
           [served = std::move(served)](const httplib::Request& req, httplib::Response& res) { package(req, res, served); });
}

}  // namespace testbed::services
