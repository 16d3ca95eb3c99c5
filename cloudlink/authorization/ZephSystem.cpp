/*
 * Runs the two flows, registering a device and fetching an access token, from the check of the
 * settings to a filled result. Registration makes sure a serial number is stored, sends it, and
 * stores the credential that comes back; the token flow needs both of these in place and turns the
 * credential into the authorization of its request. The two share the system object, which
 * outlives a flow and keeps values in memory, and the file manager, which is dropped at the end of
 * each flow and must be given its folder by InitializeFiles before it can load or store.
 */
#include "cloudlink/authorization/ZephSystem.h"

#include <algorithm>
#include <cctype>

#include "cloudlink/authorization/ZephProcess.h"
#include "platform/crypto/Digest.h"
#include "platform/http/Http.h"

namespace libkelp {
namespace {

constexpr char kCredentialFolder[] = "credentials";
constexpr char kCredentialFile[] = "deviceCredential_2.properties";
constexpr char kInfoFile[] = "zephinfo_2.properties";

// Held for a whole flow. GetInstance hands out a plain pointer, so a second flow ending meanwhile
// would release the file manager while the first still uses it.
std::mutex& registrationLock() {
  static std::mutex lock;
  return lock;
}

// Releases the file manager however a flow ends.
struct FileManagerRun {
  FileManagerRun() = default;
  ~FileManagerRun() { ZephFileManager::ReleaseInstance(); }
  FileManagerRun(const FileManagerRun&) = delete;
  FileManagerRun& operator=(const FileManagerRun&) = delete;
};

void logFailure(const char* where, const ZephException& e) {
  Log().LogError("[%s] [%s:%d] %s", where, e.errorText.c_str(), e.status, e.messageText.c_str());
}

[[noreturn]] void refuseSettings(const char* where, const std::string& why) {
  Log().LogError("[%s] %s", where, why.c_str());
  throw ZephException(codes::kSettingsRefused, why, std::string());
}

// The refusal text comes first because refused settings carry empty addresses and no realm;
// checking those earlier would hide the real reason.
void inputCheck(const char* where, const std::string& realm, const ZephSettings& settings) {
  if (!settings.refusal.empty()) refuseSettings(where, settings.refusal);
  // The Digest answer and the client credentials never go in clear: a flow
  // refuses before it touches a file when either address is plain http.
  const std::pair<const char*, const std::string*> addresses[] = {{"registration", &settings.registrationServer},
                                                                   {"token", &settings.tokenServer}};
  for (const auto& [name, address] : addresses) {
    const auto url = platform::http::splitUrl(*address);
    if (url && !url->secure())
      refuseSettings(where, std::string("authorization settings: the ") + name + " address is not https");
  }
  if (realm.empty()) Raise(where, codes::kInput, "realm is empty.");
}

// The settings a flow runs with: those set on the system object.
ZephSettings flowSettings() { return ZephWinZephSystem::GetInstance()->GetSettings(); }

}  // namespace

// A missing serial_number raises, but a present and empty one is accepted and leaves serialNumber
// empty, which callers treat as having none.
void ZephWinZephInfo::Parse(const PropertySet& properties) {
  constexpr char kWhere[] = "libkelp::ZephWinZephInfo::Parse";
  serialNumber.clear();
  if (properties.empty()) Raise(kWhere, codes::kEmptyRecord, "winZeph property is empty.");
  const auto found = properties.find("serial_number");
  if (found == properties.end()) Raise(kWhere, codes::kEmptyRecord, "serialNumber is empty.");
  serialNumber = found->second;
}

HeldInstance<ZephFileManager>& ZephFileManager::Held() {
  static HeldInstance<ZephFileManager> held;
  return held;
}
ZephFileManager* ZephFileManager::GetInstance() { return Held().Get(); }
void ZephFileManager::ReleaseInstance() { Held().Release(); }

void ZephFileManager::InitializeFiles(const std::string& workFolder) {
  // Both slots are emptied before either is rebuilt, so if a constructor throws, no slot still
  // points into the former folder.
  credentialFile_.reset();
  infoFile_.reset();
  credentialFile_ = std::make_unique<ZephPropertyFile>(workFolder + "/" + kCredentialFolder, kCredentialFile);
  infoFile_ = std::make_unique<ZephPropertyFile>(workFolder + "/", kInfoFile);
}

PropertySet ZephFileManager::LoadDeviceCredential() {
  if (!credentialFile_)
    Raise("libkelp::ZephFileManager::LoadDeviceCredential", codes::kNoAnswer, "deviceCredentialProperties is null.");
  return credentialFile_->ReadProperties();
}

// An empty set is refused before the file is touched, so it cannot replace a stored credential.
void ZephFileManager::StoredDeviceCredential(const PropertySet& properties) {
  constexpr char kWhere[] = "libkelp::ZephFileManager::StoredDeviceCredential";
  if (properties.empty()) {
    Log().LogError("[%s] deviceCredentialProperties is empty.", kWhere);
    throw ZephException(codes::kEmptySet, "device credential is empty.");
  }
  if (!credentialFile_) Raise(kWhere, codes::kNoAnswer, "deviceCredentialProperties is null.");
  credentialFile_->WriteProperties(properties);
}

// Without InitializeFiles this does nothing, whereas loading and storing raise kNoAnswer.
void ZephFileManager::DeleteDeviceCredential() {
  if (credentialFile_) credentialFile_->Delete();
}

PropertySet ZephFileManager::LoadWinZephInfo() {
  if (!infoFile_) Raise("libkelp::ZephFileManager::LoadWinZephInfo", codes::kNoAnswer, "clientInfoProperties is null.");
  return infoFile_->ReadProperties();
}

void ZephFileManager::StoredWinZephInfo(const PropertySet& properties) {
  constexpr char kWhere[] = "libkelp::ZephFileManager::StoredWinZephInfo";
  if (properties.empty()) {
    Log().LogError("[%s] mobileZephinfo is null.", kWhere);
    throw ZephException(codes::kEmptySet, "mobileZephinfo is empty");
  }
  if (!infoFile_) Raise(kWhere, codes::kNoAnswer, "clientInfoProperties is null.");
  infoFile_->WriteProperties(properties);
}

void ZephFileManager::DeleteWinZephInfo() {
  if (infoFile_) infoFile_->Delete();
}

HeldInstance<ZephWinZephSystem>& ZephWinZephSystem::Held() {
  static HeldInstance<ZephWinZephSystem> held;
  return held;
}
ZephWinZephSystem* ZephWinZephSystem::GetInstance() { return Held().Get(); }
void ZephWinZephSystem::ReleaseInstance() { Held().Release(); }

// The file wins over memory: when it yields properties they replace info_, and when it yields none
// the number last set or read is returned. A failed Parse leaves info_ cleared.
std::string ZephWinZephSystem::GetSerialNumber() {
  const PropertySet properties = ZephFileManager::GetInstance()->LoadWinZephInfo();
  if (!properties.empty()) info_.Parse(properties);
  return info_.serialNumber;
}

void ZephWinZephSystem::ClearSerialNumber() {
  info_.serialNumber.clear();
  ZephFileManager::GetInstance()->DeleteWinZephInfo();
}

// Falls back to the credential in memory when the file yields nothing; the result may be
// incomplete, and that is not reported here.
ZephDeviceCredential ZephWinZephSystem::GetDeviceCredential() {
  const PropertySet properties = ZephFileManager::GetInstance()->LoadDeviceCredential();
  if (!properties.empty()) credential_.Parse(properties);
  return credential_;
}

void ZephWinZephSystem::StoreDeviceCredential(const ZephDeviceCredential& credential) {
  // The copy in memory is dropped and not replaced, so the next GetDeviceCredential takes its
  // values from the file. GetProperties raises on an incomplete credential before anything is
  // written.
  credential_.Clear();
  ZephFileManager::GetInstance()->StoredDeviceCredential(credential.GetProperties());
}

void ZephWinZephSystem::ClearDeviceCredential() {
  credential_.Clear();
  ZephFileManager::GetInstance()->DeleteDeviceCredential();
}

// Passes silently when a serial number is stored. Otherwise the leftovers are cleared, and a
// failure in that clearing is swallowed so that the caller still gets kSerialCheck.
void ZephWinZephSystem::SerialNumberCheck() {
  if (!GetStoredSerialNumber().empty()) return;
  try {
    ClearSerialNumber();
    ClearDeviceCredential();
  } catch (const ZephException&) {
  }
  Raise("libkelp::ZephWinZephSystem::SerialNumberCheck", codes::kSerialCheck, "serialNumber check error.");
}

std::string GetStoredSerialNumber() {
  try {
    return ZephWinZephSystem::GetInstance()->GetSerialNumber();
  } catch (const ZephException&) {
    return {};
  }
}

std::string CreateSerialNumber() {
  try {
    std::string text = platform::crypto::newGuidString();
    // A UUID in its usual form has 36 characters; without its four dashes the 32 hex digits
    // remain.
    std::erase(text, '-');
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

void registerDevice(ZephResult& result, const ZephRegistrationParam& param, const std::string& workFolder,
                    const ZephProxyCredential& proxy) {
  constexpr char kWhere[] = "libkelp::ZephDeviceRegistration::RegisterDevice";
  std::lock_guard<std::mutex> lock(registrationLock());
  // The caller's object may hold an earlier outcome, so it is reset before anything can fail.
  result = ZephResult{};
  try {
    const ZephSettings settings = flowSettings();
    inputCheck("libkelp::ZephDeviceRegistration::InputCheck", param.realm, settings);
    // Declared before the first use of the file manager, so an exception from InitializeFiles
    // onwards still releases it. It is also destroyed before the registration lock is given up, so
    // the next flow starts with a fresh manager.
    const FileManagerRun run;
    ZephFileManager::GetInstance()->InitializeFiles(workFolder);
    ZephWinZephSystem* system = ZephWinZephSystem::GetInstance();
    std::string serial = GetStoredSerialNumber();
    // An existing number is reused, so registering again keeps the device's identity. A new one is
    // set in memory, written, and read back through the file; if CreateSerialNumber returned an
    // empty text, the empty value comes back here and the flow stops with kNoSerial before any
    // request is sent.
    if (serial.empty()) {
      system->ClearSerialNumber();
      system->SetSerialNumber(CreateSerialNumber());
      ZephFileManager::GetInstance()->StoredWinZephInfo(system->GetSerialProperties());
      serial = GetStoredSerialNumber();
      if (serial.empty()) throw ZephException(codes::kNoSerial, "serialNumber is empty.");
    }
    ZephVrelDeviceRegistration request(serial, param, settings.digestUser, settings.digestPassword, proxy);
    const auto answer = request.ProcessStart();
    // An answer object of another type makes the reference cast throw std::bad_cast, which ends as
    // kUnexpected below.
    system->StoreDeviceCredential(dynamic_cast<const ZephDeviceCredential&>(*answer));
  } catch (const ZephException& e) {
    logFailure(kWhere, e);
    result = ResultFromException(e);
  } catch (const std::exception& e) {
    // Memory, a text that cannot be converted: the run fails, the process goes on.
    Log().LogError("[%s] unexpected failure: %s", kWhere, e.what());
    result = ZephResult{codes::kUnexpected, 0, "unexpected failure", {}};
  } catch (...) {
    Log().LogError("[%s] unexpected failure", kWhere);
    result = ZephResult{codes::kUnexpected, 0, "unexpected failure", {}};
  }
}

void getAccessToken(ZephTokenResult& result, const std::vector<std::string>& scopes, const std::string& workFolder,
                    const std::string& realm, const ZephProxyCredential& proxy) {
  constexpr char kWhere[] = "libkelp::ZephClientCredentialsAccessToken::GetAccessToken";
  const std::string useRealm = realm.empty() ? ReadDeploymentValues().realm : realm;
  std::lock_guard<std::mutex> lock(registrationLock());
  result = ZephTokenResult{};
  // Starts again from an empty result, so a failure halfway through copying the token leaves no
  // partial token beside an error code.
  auto fail = [&](const ZephResult& r) {
    result = ZephTokenResult{};
    result.code = r.code;
    result.status = r.status;
    result.message = r.message;
    result.detail = r.detail;
  };
  try {
    inputCheck("libkelp::ZephClientCredentialsAccessToken::InputCheck", useRealm, flowSettings());
    const FileManagerRun run;
    ZephFileManager::GetInstance()->InitializeFiles(workFolder);
    ZephWinZephSystem* system = ZephWinZephSystem::GetInstance();
    // Must come before the credential is read: without a stored serial number it clears the
    // credential as well and ends the flow.
    system->SerialNumberCheck();
    const ZephDeviceCredential credential = system->GetDeviceCredential();
    // An incomplete credential gives an empty authorization here, so a device that has not
    // registered is turned away by the request's constructor.
    ZephVrelTokenClientCredentials request(credential.GetAuthorization(), scopes, proxy, useRealm);
    const auto answer = request.ProcessStart();
    const auto& token = dynamic_cast<const ZephAccessToken&>(*answer);
    result.accessToken = token.accessToken;
    result.tokenType = token.tokenType;
    result.expiresIn = token.expiresIn;
    result.scope = token.scope;
  } catch (const ZephException& e) {
    // The log line keeps messageText, which ResultFromException drops for most codes.
    logFailure(kWhere, e);
    fail(ResultFromException(e));
  } catch (const std::exception& e) {
    Log().LogError("[%s] unexpected failure: %s", kWhere, e.what());
    fail(ZephResult{codes::kUnexpected, 0, "unexpected failure", {}});
  } catch (...) {
    Log().LogError("[%s] unexpected failure", kWhere);
    fail(ZephResult{codes::kUnexpected, 0, "unexpected failure", {}});
  }
}

}  // namespace libkelp
