/*
 * Seals the proxy user name and password with the installation key and keeps the sealed texts as
 * two preferences; reading reverses this. An empty text is stored empty, not sealed, so emptiness
 * alone marks an entry as unset and clearing the pair needs no key. A missing key or a text that
 * does not open reads as empty.
 */
#include "workshelf/connect/ProxyStore.h"

#include "platform/crypto/SealedText.h"
#include "workshelf/base/AppFolders.h"
#include "workshelf/base/Preferences.h"

namespace orvane::workshelf::connect {

namespace crypto = platform::crypto;

std::string installationKeyPath() {
  const std::string root = getDataRootDirectory();
  return root.empty() ? "" : root + "/keys/installation.key";
}

bool storeProxyCredentials(const std::string& userName, const std::string& password) {
  std::string sealedName, sealedPassword;
  if (!userName.empty() || !password.empty()) {
    const auto key = crypto::installationKey(installationKeyPath());
    if (!key) return false;
    // A name without a password is allowed: the name is sealed and the password stays "".
    const auto name = userName.empty() ? std::optional<std::string>("") : crypto::sealText(*key, userName);
    const auto word = password.empty() ? std::optional<std::string>("") : crypto::sealText(*key, password);
    // Leaves before the write, so a failed seal keeps the stored pair.
    if (!name || !word) return false;
    sealedName = *name;
    sealedPassword = *word;
  }
  // Both entries in one replacement of the file: a save cut short leaves the
  // whole pair of this save or of the one before, never a mix of the two.
  return setPreferences({{"proxyPassword", sealedPassword}, {"proxyUserName", sealedName}});
}

std::pair<std::string, std::string> readProxyCredentials() {
  const std::vector<std::string> entries = getPreferences({"proxyUserName", "proxyPassword"});
  const std::string& name = entries[0];
  const std::string& word = entries[1];
  if (name.empty() && word.empty()) return {};
  const auto key = crypto::existingKey(installationKeyPath());
  if (!key) return {};
  auto open = [&](const std::string& sealed) {
    if (sealed.empty()) return std::string();
    return crypto::openSealedText(*key, sealed).value_or("");
  };
  return {open(name), open(word)};
}

}  // namespace orvane::workshelf::connect
