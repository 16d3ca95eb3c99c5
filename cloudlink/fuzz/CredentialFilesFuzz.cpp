// Fuzzes the authorization library's property files as any process of the
// user may leave them in the work folder: the info file (the device
// identifier) and the credential file (the sealed client identifier and
// secret), joined as platform/fuzz/FuzzFiles.h says. Each text is read as a
// property set and must come back the same through its written form; then
// the token flow's file steps run over both files: the identifier read, the
// credential read and opened, its Basic authorization made and, when it is
// complete, sealed and read back again; last the check that removes both
// files when there is no identifier.
// Seeds: cloudlink/fuzz/corpus/CredentialFilesFuzz, by hand; the sealed
// values with clcall SealValue under a home holding FuzzKey.h's key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cloudlink/authorization/ZephSystem.h"
#include "cloudlink/fuzz/FuzzKey.h"
#include "platform/fuzz/FuzzFiles.h"

using namespace libkelp;

namespace {

std::filesystem::path work;

void roundTrip(const std::string& text) {
  ZephPropertyFile file((work / "roundtrip").string(), "p.properties");
  const PropertySet read = file.Read(text);
  if (file.Read(file.Write(read)) != read) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  work = fuzzkey::fixedKeyHome("credential-files-fuzz") / "work";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::emptyFolder(work);
  const std::vector<std::string> parts = fuzzfiles::split(data, size, 2);
  for (const std::string& part : parts) roundTrip(part);
  fuzzfiles::writeFile(work / "zephinfo_2.properties", parts[0]);
  if (parts.size() > 1) fuzzfiles::writeFile(work / "credentials" / "deviceCredential_2.properties", parts[1]);

  ZephWinZephSystem* system = ZephWinZephSystem::GetInstance();
  try {
    ZephFileManager::GetInstance()->InitializeFiles(work.string());
    GetStoredSerialNumber();
    const ZephDeviceCredential credential = system->GetDeviceCredential();
    credential.GetAuthorization();
    if (credential.Complete()) {
      ZephDeviceCredential back;
      back.Parse(credential.GetProperties());
      if (back.clientId != credential.clientId || back.secret.secret != credential.secret.secret) std::abort();
    }
  } catch (const ZephException&) {
  }
  try {
    system->SerialNumberCheck();
  } catch (const ZephException&) {
  }
  ZephFileManager::ReleaseInstance();
  ZephWinZephSystem::ReleaseInstance();
  return 0;
}
