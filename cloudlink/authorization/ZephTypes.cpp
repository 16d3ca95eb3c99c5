#include "cloudlink/authorization/ZephTypes.h"

#include "platform/crypto/SealedText.h"
#include "platform/settings/LayerSettings.h"

namespace libkelp {

platform::client::ClientLog& Log() {
  // Never destroyed: the cloud client's threads may still log at unload.
  static auto* log = new platform::client::ClientLog("libkelp.log");
  return *log;
}

void Raise(const char* where, int32_t code, const std::string& message) {
  Log().LogError("[%s] %s", where, message.c_str());
  throw ZephException(code, message);
}

std::string DeploymentSettingsPath() {
  return platform::settings::settingPath("authorizationSettings", "authorization.json");
}

std::string InstallationKeyPath() {
  return platform::settings::settingPath("authorizationKey", "keys/authorization.key");
}

namespace {
DeploymentValues refused(std::string why) {
  DeploymentValues values;
  values.refusal = std::move(why);
  return values;
}
}  // namespace

DeploymentValues ReadDeploymentValues() {
  DeploymentValues values;
  const std::string path = DeploymentSettingsPath();
  const nlohmann::json file = platform::settings::readJsonFile(path);
  if (!file.is_object()) {
    values.refusal = "authorization settings: " + path + " is missing or not a JSON object";
    return values;
  }
  auto text = [&](const char* name, std::string& into) {
    const auto found = file.find(name);
    if (found == file.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
      if (values.refusal.empty()) values.refusal = std::string("authorization settings: no text \"") + name + "\" in " + path;
      return false;
    }
    into = found->get<std::string>();
    return true;
  };
  text("serverAddress", values.serverAddress);
  std::string sealed[3];
  const char* names[3] = {"realm", "digestUser", "digestPassword"};
  std::string* plain[3] = {&values.realm, &values.digestUser, &values.digestPassword};
  for (int i = 0; i < 3; ++i) text(names[i], sealed[i]);
  if (!values.refusal.empty()) return refused(values.refusal);
  std::string keyError;
  const auto key = platform::crypto::installationKey(InstallationKeyPath(), &keyError);
  if (!key) return refused("authorization settings: " + keyError);
  for (int i = 0; i < 3; ++i) {
    auto opened = platform::crypto::openSealedText(*key, sealed[i]);
    if (!opened || opened->empty())
      return refused(std::string("authorization settings: \"") + names[i] +
                     "\" cannot be deciphered with this installation's key");
    *plain[i] = std::move(*opened);
  }
  return values;
}

ZephSettings::ZephSettings() {
  DeploymentValues deployment = ReadDeploymentValues();
  registrationServer = deployment.serverAddress;
  tokenServer = deployment.serverAddress;
  digestPassword = std::move(deployment.digestPassword);
  digestUser = std::move(deployment.digestUser);
  refusal = std::move(deployment.refusal);
}

ZephRegistrationParam::ZephRegistrationParam() : realm(ReadDeploymentValues().realm) {}

ZephResult ResultFromException(const ZephException& e) {
  ZephResult r;
  r.code = e.code;
  if (e.code == codes::kAnswerError || e.code == codes::kStepFailed) {
    r.status = e.proxy ? 407 : e.status;
    r.message = e.errorText;
    r.detail = e.messageText;
  } else {
    r.message = e.errorText;
  }
  return r;
}

}  // namespace libkelp
