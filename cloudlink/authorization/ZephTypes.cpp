/*
 * Supplies the library's log, its error path and its deployment settings. ReadDeploymentValues
 * reads a JSON file, opens the sealed secrets with the installation key, and seals in place those
 * given as plain text. Problems with that file do not throw: they travel as a refusal text through
 * ZephSettings until a flow checks it. At the other end, ResultFromException turns a thrown error
 * into the result that a caller sees.
 */
#include "cloudlink/authorization/ZephTypes.h"

#include <cstdint>
#include <optional>

#include "platform/crypto/SealedText.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/RegularFile.h"
#include "platform/settings/LayerSettings.h"
#include "platform/text/BoundedJson.h"

namespace libkelp {
namespace {
// Far beyond a settings file of four members.
constexpr uint64_t kMaxSettingsBytes = 1 << 20;
}  // namespace

platform::client::ClientLog& Log() {
  // The cloud client's threads log here until they are joined at unload: the
  // client's accessor reaches this log before it is made, so it outlives them.
  static platform::client::ClientLog log("libkelp.log");
  return log;
}

// The place named by where goes to the log alone; the exception carries just the code and the
// message.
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

// Starts from fresh values, so secrets already collected are dropped and a refusal stands alone.
DeploymentValues refused(std::string why) {
  DeploymentValues values;
  values.refusal = std::move(why);
  return values;
}

// The settings file as read, and whether it may carry plain values: a
// regular file of this user's, reached without a link, open to no one else.
struct SettingsFile {
  bool read = false;
  bool privateToUser = false;
  std::string text;
};

SettingsFile readSettingsFile(const std::string& path) {
  SettingsFile file;
  platform::fs::RegularFile opened;
  // An unopened or oversized file returns with read still false, which the caller can tell apart
  // from a file that is merely empty.
  if (!opened.open(path) || opened.size() > kMaxSettingsBytes) return file;
  file.privateToUser = opened.privateToUser(path);
  file.text.resize(static_cast<size_t>(opened.size()));
  const long long n = opened.readAt(0, file.text.data(), file.text.size());
  if (n < 0) return file;
  // A read may deliver less than the size announced: with 300 bytes expected and 280 read, the
  // text is cut to 280 so that no zero bytes reach the parser.
  file.text.resize(static_cast<size_t>(n));
  file.read = true;
  return file;
}

}  // namespace

DeploymentValues ReadDeploymentValues() {
  constexpr char kWhere[] = "libkelp::ReadDeploymentValues";
  DeploymentValues values;
  const std::string path = DeploymentSettingsPath();
  const SettingsFile settings = readSettingsFile(path);
  nlohmann::json file = settings.read ? platform::text::parseJson(settings.text) : nlohmann::json();
  if (!file.is_object()) return refused("authorization settings: " + path + " is missing or not a JSON object");
  const auto found = file.find("serverAddress");
  if (found == file.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
    return refused("authorization settings: no text \"serverAddress\" in " + path);
  values.serverAddress = found->get<std::string>();

  // Each secret: a text sealed with the installation's key, or {"plain": text}.
  const char* names[3] = {"realm", "digestUser", "digestPassword"};
  std::string* into[3] = {&values.realm, &values.digestUser, &values.digestPassword};
  std::optional<std::string> sealed[3];
  bool plainGiven = false;
  for (int i = 0; i < 3; ++i) {
    const auto member = file.find(names[i]);
    const bool isText = member != file.end() && member->is_string();
    // The object must hold "plain" and nothing else; an extra member makes it count as no text at
    // all.
    const bool isPlain = member != file.end() && member->is_object() && member->size() == 1 &&
                         member->contains("plain") && (*member)["plain"].is_string();
    const std::string value = isText    ? member->get<std::string>()
                              : isPlain ? (*member)["plain"].get<std::string>()
                                        : std::string();
    if (value.empty())
      return refused(std::string("authorization settings: no text \"") + names[i] + "\" in " + path);
    // An entry in sealed marks a value still to be opened, an empty one a value already in place.
    // With realm as {"plain": "r"} and the other two as strings, values.realm is "r", sealed[0] is
    // empty, and sealed[1] and sealed[2] wait for the key.
    if (isText) sealed[i] = value;
    else *into[i] = value;
    plainGiven = plainGiven || isPlain;
  }
  // Sealed values are accepted whatever the file's permissions; the demand for a private file
  // applies once a single plain value is present.
  if (plainGiven && !settings.privateToUser)
    return refused("authorization settings: " + path +
                   " holds plain values but is not this user's own file of mode 0600");
  std::string keyError;
  // The key is needed even when all three values are plain, because they are about to be sealed
  // with it.
  const auto key = platform::crypto::installationKey(InstallationKeyPath(), &keyError);
  if (!key) return refused("authorization settings: " + keyError);
  for (int i = 0; i < 3; ++i) {
    if (!sealed[i]) continue;
    auto opened = platform::crypto::openSealedText(*key, *sealed[i]);
    if (!opened || opened->empty())
      return refused(std::string("authorization settings: \"") + names[i] +
                     "\" cannot be deciphered with this installation's key");
    *into[i] = std::move(*opened);
  }
  if (plainGiven) {
    // Sealed in place, the file replaced whole; the values serve this run even when that fails.
    for (int i = 0; i < 3; ++i) {
      // Members that were sealed already keep their text in the file unchanged.
      if (sealed[i]) continue;
      const auto text = platform::crypto::sealText(*key, *into[i]);
      if (!text) {
        Log().LogError("[%s] authorization settings: the plain values cannot be sealed", kWhere);
        return values;
      }
      file[names[i]] = *text;
    }
    std::string error;
    // The parsed document is written back with just the plain members replaced, so serverAddress
    // and any other members survive.
    if (!platform::fs::writeFileAtomic(path, file.dump(2) + "\n", &error, 0600))
      Log().LogError("[%s] authorization settings: the plain values cannot be sealed in place: %s", kWhere,
                     error.c_str());
  }
  return values;
}

// Each default construction reads the settings file again. One address serves both requests until
// SetSettings supplies others, and after a refusal the addresses and digest values are empty.
ZephSettings::ZephSettings() {
  DeploymentValues deployment = ReadDeploymentValues();
  registrationServer = deployment.serverAddress;
  tokenServer = deployment.serverAddress;
  digestPassword = std::move(deployment.digestPassword);
  digestUser = std::move(deployment.digestUser);
  refusal = std::move(deployment.refusal);
}

// After a refusal the realm is empty; the reason itself is found in ZephSettings.
ZephRegistrationParam::ZephRegistrationParam() : realm(ReadDeploymentValues().realm) {}

ZephResult ResultFromException(const ZephException& e) {
  ZephResult r;
  r.code = e.code;
  if (e.code == codes::kAnswerError || e.code == codes::kStepFailed) {
    // A proxy error is reported as 407 whatever status the exception holds. For codes outside
    // these two, status and detail keep their defaults and the message alone is passed on.
    r.status = e.proxy ? 407 : e.status;
    r.message = e.errorText;
    r.detail = e.messageText;
  } else {
    r.message = e.errorText;
  }
  return r;
}

}  // namespace libkelp
