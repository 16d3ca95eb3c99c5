#pragma once
// The library's two small files: key=value lines, CR LF, no byte-order mark.
// A file is replaced whole (a temporary beside it, renamed over it), so a
// kill while it is written leaves the old file or the new one; files are
// mode 0600, and the folders this makes are mode 0700.
//
// The file cipher seals each value with the installation's random key (a
// fresh nonce each time); a value sealed with another key is refused.
#include <map>
#include <optional>
#include <string>

#include "platform/crypto/SealedText.h"

namespace libkelp {

using PropertySet = std::map<std::string, std::string>;

class ZephAbstractFile {
 public:
  ZephAbstractFile() = default;
  virtual ~ZephAbstractFile() = default;
  virtual PropertySet Read(const std::string& text) = 0;
  virtual std::string Write(const PropertySet& set) = 0;

  // Makes the folder, level by level; both empty: nothing is set.
  void InitializeFile(const std::string& folder, const std::string& fileName);
  PropertySet ExclustionRead(const std::string& fileName);
  void ExclutionWrite(const std::string& fileName, const PropertySet* set);
  // A file that is not there is no error.
  void DeleteFileW(const std::string& fileName);
  const std::string& Folder() const { return folder_; }

 private:
  std::string PathOf(const std::string& fileName) const { return folder_ + "/" + fileName; }
  std::string folder_;
  std::string fileName_;
};

class ZephPropertyFile : public ZephAbstractFile {
 public:
  ZephPropertyFile(const std::string& folder, const std::string& fileName) : fileName_(fileName) {
    InitializeFile(folder, fileName);
  }
  PropertySet Read(const std::string& text) override;
  std::string Write(const PropertySet& set) override;
  PropertySet ReadProperties() { return ExclustionRead(fileName_); }
  void WriteProperties(const PropertySet& set) { ExclutionWrite(fileName_, &set); }
  void Delete() { DeleteFileW(fileName_); }

 private:
  std::string fileName_;
};

class ZephCipher {
 public:
  // Reads the installation's key, making it on first use.
  ZephCipher();
  std::string Encrypt(const std::string& text) const;
  std::string Decrypt(const std::string& sealed) const;

 private:
  platform::crypto::SecretKey key_{};
};

}  // namespace libkelp
