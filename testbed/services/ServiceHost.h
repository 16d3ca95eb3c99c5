#pragma once
// What every route of the stand-in services goes through: the request is
// recorded before it is answered (so a test that has its answer finds its
// line), and a fault chosen for the whole run answers in the route's place.
#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace testbed::services {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// One JSON line per request: method, path, query, every header as received,
// body length and MD5 digest. Appended with one write each, under a lock.
class RequestRecord {
 public:
  explicit RequestRecord(std::string path) : path_(std::move(path)) {}
  void add(const httplib::Request& request);

 private:
  std::string path_;
  std::mutex mutex_;
};

class ServiceHost {
 public:
  ServiceHost(httplib::Server& server, RequestRecord* record) : server_(server), record_(record) {}
  enum class Verb { Get, Post, Put, Delete, Any };
  void add(Verb verb, const std::string& pattern, Handler handler);
  // Handlers that a run's --fault can name.
  void addFault(const std::string& name, Handler handler) { faults_[name] = std::move(handler); }
  // False for a name no route offers.
  bool chooseFault(const std::string& name);

 private:
  httplib::Server& server_;
  RequestRecord* record_;
  std::map<std::string, Handler> faults_;
  Handler runFault_;
};

// The query value `key` as a number; `fallback` when it is absent or no number.
long queryNumber(const httplib::Request& req, const char* key, long fallback);
// Holds an answer back `ms` milliseconds, at most `limitMs`.
void holdFor(long ms, long limitMs);

// A proxy in front of every route: a request without the Basic credentials
// `user`:`password` in Proxy-Authorization is answered 407 with a Basic
// challenge; one with them, 200 with the address it asked for.
void addProxyGate(httplib::Server& server, RequestRecord* record, const std::string& user, const std::string& password);

// The routes that try the clients' HTTP layer: answers, faults and redirects
// chosen by the request (/probe/...).
void addProbeRoutes(ServiceHost& host);

// The content service (/content/...); `tls` names the scheme of the addresses it hands out.
// With `package` set, every package is those bytes instead of bytes made from its name.
void addContentRoutes(ServiceHost& host, bool tls, std::string package = {});
// The account service's routes, with the realm and Digest credentials that
// `settingsFile` holds sealed with the key in `keyFile`. False with `error`
// set when they cannot be read.
bool addAccountRoutes(ServiceHost& host, const std::string& settingsFile, const std::string& keyFile,
                      std::string* error);
// The cloud-storage service (/cloud/...); `tls` names the scheme of the addresses it hands out.
// With `photo` set, every photo of the folder tree is those bytes.
void addCloudRoutes(ServiceHost& host, bool tls, std::string photo = {});
// The measurement service's collect paths, with the hits they took (/mp/...).
void addMeasurementRoutes(ServiceHost& host);

}  // namespace testbed::services
