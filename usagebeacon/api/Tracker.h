#pragma once
// A tracker sends the hits of one measurement id: a token bucket limits the
// rate, the client id decides sampling, and the host's parameters, completed
// with the common members, user properties and session, become a payload for
// the send queue. One lock guards a send whole, so host threads may share a
// tracker.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "usagebeacon/base/UsageBeacon.h"

namespace usagebeacon {

class ServiceConfig;
class HitRequestService;

class TokenBucket {
 public:
  static constexpr double kCapacity = 60.0;
  static constexpr double kRate = 0.5;  // tokens per second
  TokenBucket();
  virtual ~TokenBucket();
  bool consume(double cost);
  double refill();

 private:
  std::recursive_mutex mutex_;
  double tokens_ = kCapacity;
  int64_t lastRefill_;
};

// FNV-1a (32 bits) of the text's UTF-16LE bytes.
uint32_t fnv1a(std::u16string_view text);

struct TrackerServices {
  ServiceConfig& config;
  HitRequestService& sender;
  std::function<GoogleAnalytics::ParameterMap()> userProperties;
  std::function<std::u16string(const std::u16string&)> cut;
};

class Tracker : public GoogleAnalytics::ITracker {
 public:
  explicit Tracker(TrackerServices services);
  ~Tracker() override;
  bool send(const GoogleAnalytics::ParameterMap* parameters, const GoogleAnalytics::ParameterMap* userProperties) override;
  void setSampleRate(double percent) override;

  std::u16string measurementId;
  std::u16string apiSecret;
  std::u16string userId;
  std::u16string sessionId;
  int64_t sessionStart = 0;  // milliseconds since 1970
  bool debugView = false;

 private:
  bool isSampledOut();
  void makeCommonPayload(class HitPayload& payload);
  void makeUserPayload(HitPayload& payload, const GoogleAnalytics::ParameterMap* perHit);
  void makePayload(const GoogleAnalytics::ParameterMap* parameters, HitPayload& payload);

  TrackerServices services_;
  std::mutex sendMutex_;
  TokenBucket bucket_;
  SDKParameterBuilder common_;
  double sampleRate_ = 100.0;
};

}  // namespace usagebeacon
