/*
 * Turns one call from the host into one payload for the send service. send pays a token, looks up
 * the client id, decides sampling, fills the common, user and event maps in turn, and then gives
 * the finished payload away. The client id has to be in common_ before sampling, which hashes it,
 * and before the common map is copied. A false result covers a refusal by the rate limit or
 * sampling as well as a failure.
 */
#include "usagebeacon/api/Tracker.h"

#include <cstdio>
#include <memory>

#include "usagebeacon/base/Clock.h"
#include "usagebeacon/base/Log.h"
#include "usagebeacon/base/Wide.h"
#include "usagebeacon/config/ServiceConfig.h"
#include "usagebeacon/hits/HitPayload.h"
#include "usagebeacon/send/HitRequestService.h"

namespace usagebeacon {
namespace {

// clockTicks counts in 100 ns, so ten million ticks make a second.
constexpr int64_t kTicksPerSecond = 10000000;

// Gives six decimals, such as "60.000000". snprintf bounds the output, so a huge sample rate is
// cut to 63 characters instead of overrunning the buffer.
std::string fixed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

TokenBucket::TokenBucket() : lastRefill_(clockTicks()) {}
TokenBucket::~TokenBucket() { writeLog(kInfo, "delete TokenBucket"); }

// Adds half a token per whole second elapsed: 10 tokens become 14 after 8 seconds, and the sum
// stops at 60. It takes no lock itself; consume calls it with mutex_ held.
double TokenBucket::refill() {
  const int64_t now = clockTicks();
  if (tokens_ < kCapacity) {
    const int64_t elapsed = (now - lastRefill_) / kTicksPerSecond;
    lastRefill_ = now;
    tokens_ = std::min(kCapacity, tokens_ + static_cast<double>(elapsed) * kRate);
  }
  return tokens_;
}

bool TokenBucket::consume(double cost) {
  std::lock_guard lock(mutex_);
  refill();
  // Something must remain after paying, so a cost of 1 is refused when exactly 1 token is left. A
  // full bucket allows 59 sends in a burst.
  const bool ok = tokens_ - cost > 0;
  if (ok) tokens_ -= cost;
  writeLog(kInfo, "tokens: " + fixed(tokens_));
  return ok;
}

uint32_t fnv1a(std::u16string_view text) {
  uint32_t hash = 2166136261u;
  for (char16_t unit : text) {
    // Low byte first, so the hash does not depend on the machine's byte order: 'A' feeds 0x41 and
    // then 0x00. The unsigned multiplication wraps at 32 bits, as FNV requires.
    for (uint8_t byte : {static_cast<uint8_t>(unit & 0xff), static_cast<uint8_t>(unit >> 8)}) {
      hash ^= byte;
      hash *= 16777619u;
    }
  }
  return hash;
}

Tracker::Tracker(TrackerServices services) : services_(std::move(services)) { writeLog(kInfo, "new Tracker"); }
Tracker::~Tracker() { writeLog(kInfo, "delete Tracker"); }

// Takes the same lock as send, so the rate cannot change in the middle of a hit. Values outside 0
// to 100 are accepted and act as none or all.
void Tracker::setSampleRate(double percent) {
  std::lock_guard lock(sendMutex_);
  if (percent != sampleRate_) writeLog(kInfo, "Tracker::setSampleRate : change samplerate : " + fixed(percent));
  sampleRate_ = percent;
}

// Called with sendMutex_ held and client_id already stored. The choice depends on the id alone, so
// at a given rate a client is either kept for all its hits or dropped for all.
bool Tracker::isSampledOut() {
  if (sampleRate_ <= 0) return true;
  if (sampleRate_ >= 100) return false;
  const auto& map = common_.map();
  auto it = map.find(u"client_id");
  const uint32_t remainder = fnv1a(it == map.end() ? std::u16string() : it->second) % 10000;
  // Compares in hundredths of a percent: a rate of 12.5 gives 1250, so remainders 0 to 1249 are
  // sent and 1250 to 9999 are dropped.
  const bool out = static_cast<double>(remainder) >= sampleRate_ * 100;
  writeLog(kInfo, "hash: " + std::to_string(remainder) + ", result = " + (out ? "1" : "0"));
  return out;
}

bool Tracker::send(const GoogleAnalytics::ParameterMap* parameters,
                   const GoogleAnalytics::ParameterMap* userProperties) {
  // This mutex is not recursive, so nothing called below may call send or setSampleRate on the
  // same tracker.
  std::lock_guard lock(sendMutex_);
  // The token is paid first, so a hit that is then sampled out or has no client id still counts
  // against the rate.
  if (!bucket_.consume(1.0)) return false;
  try {
    const std::u16string clientId = services_.config.getClientId(measurementId);
    if (clientId.empty()) {
      writeLog(kError, "Tracker::send no client id");
      return false;
    }
    common_.setParamString(u"client_id", clientId.c_str());
    writeLog(kVerbose, u"Tracker::send client_id:" + clientId);
    if (isSampledOut()) {
      writeLog(kWarn, "SampleOut");
      return false;
    }
    auto payload = std::make_unique<HitPayload>(measurementId);
    payload->measurementId = measurementId;
    payload->apiSecret = apiSecret;
    makeCommonPayload(*payload);
    makeUserPayload(*payload, userProperties);
    makePayload(parameters, *payload);
    if (!payload->makeJsonPayload() || payload->_jsonPayload.empty()) {
      writeLog(kError, "send : Payload.length = 0");
      return false;
    }
    writeLog(kVerbose, u"send: " + payload->_jsonPayload);
    // True only once the send queue has the hit on disk (or the user opted out).
    return services_.sender.sendPayload(std::move(payload));
  } catch (...) {
    // The host sees false, not an exception.
    writeLog(kError, "Tracker::send Exception");
    return false;
  }
}

// common_ lives as long as the tracker; the timestamp is overwritten for each hit, and the payload
// gets its own copy of the map.
void Tracker::makeCommonPayload(HitPayload& payload) {
  if (!userId.empty()) {
    common_.setParamString(u"user_id", userId.c_str());
    writeLog(kVerbose, u"Tracker::makeCommonPayload user_id:" + userId);
  }
  // Ten ticks make a microsecond.
  const std::u16string micros = wideNumber(clockTicks() / 10);
  common_.setParamString(u"timestamp_micros", micros.c_str());
  writeLog(kInfo, u"Tracker::makeCommonPayload timestamp_micros:" + micros);
  const bool yes = true;
  common_.setParamBoolean(u"non_personalized_ads", &yes);
  payload.commonParameters = common_.map();
}

// Builds on a copy of the shared properties, adds the device values, and merges the per-hit ones
// last. They belong to this payload and do not carry over to the next.
void Tracker::makeUserPayload(HitPayload& payload, const GoogleAnalytics::ParameterMap* perHit) {
  SDKParameterBuilder set(services_.userProperties());
  const std::u16string resolution = services_.cut(services_.config.getDisplayResolution());
  const std::u16string language = services_.cut(services_.config.getLanguage());
  const std::u16string timeZone = services_.cut(services_.config.getTimeZone());
  set.setParamString(u"display_resolution", resolution.c_str());
  writeLog(kInfo, u"Tracker::makeCommonPayload display_resolution :" + resolution);
  set.setParamString(u"language", language.c_str());
  writeLog(kInfo, u"Tracker::makeCommonPayload language:" + language);
  set.setParamString(u"os_timezone", timeZone.c_str());
  writeLog(kInfo, u"Tracker::makeCommonPayload os_timezone :" + timeZone);
  if (perHit) {
    writeLog(kInfo, "Tracker::makeUserPayload userproperties merged adduserproperties");
    set.merge(*perHit);
  }
  payload.userProperties = set.map();
}

void Tracker::makePayload(const GoogleAnalytics::ParameterMap* parameters, HitPayload& payload) {
  // Without parameters the payload's event map stays as it was constructed, with no session id or
  // engagement time.
  if (!parameters) return;
  SDKParameterBuilder set(*parameters);
  set.setParamString(u"session_id", sessionId.c_str());
  writeLog(kVerbose, u"Tracker::makePayload session_id:" + sessionId);
  // Milliseconds since the session began: a start of 1,000,000 and a clock of 10,025,000,000 ticks
  // give 2500.
  int64_t engagement = clockTicks() / 10000 - sessionStart;
  // A hit in the session's first millisecond, or after the clock was set back, would otherwise
  // report zero or less.
  if (engagement <= 0) engagement = 1;
  const std::u16string digits = wideNumber(engagement);
  set.setParamString(u"engagement_time_msec", digits.c_str());
  writeLog(kInfo, u"Tracker::makePayload engagement time:" + digits);
  if (debugView) {
    writeLog(kInfo, "Tracker::makePayload set debug_mode");
    const bool yes = true;
    set.setParamBoolean(u"debug_mode", &yes);
  }
  payload.eventParameters = set.map();
}

}  // namespace usagebeacon
