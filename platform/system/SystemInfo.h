#pragma once
// What the host tells about itself: processor, operating system version, memory
// and disk. A Linux host has no Windows version, so the version texts that
// peers compare against come from the layer's settings file, with defaults.
#include <cstdint>
#include <optional>
#include <string>

namespace platform::system {

// The processor as uname reports it ("x86_64", "aarch64").
std::string machine();
// True for the 64-bit architectures that count as such to callers: x86-64
// and Itanium.
bool is64BitX86OrItanium();

// The operating-system version text ("10.0"): the "osVersion" of the "system"
// object of platform.json, else setOSVersionString's text, else "10.0".
std::string osVersionString();
// Replaces the default of osVersionString (a settings file still wins).
void setOSVersionString(const std::string& version);
// The service pack text: "patchVersion" of platform.json, else "0.0".
std::string patchVersionString();
// The build number: "osBuildNumber" of platform.json, else the leading digits
// of the kernel release ("6" of "6.1.0-18-amd64"), else "".
std::string buildNumberString();

// The kernel release as uname reports it ("6.1.0-18-amd64"), "" when unreadable.
std::string kernelRelease();
// The distribution's PRETTY_NAME from /etc/os-release, "" when absent.
std::string distributionName();
std::optional<uint64_t> physicalMemoryBytes();
// Bytes free for an unprivileged user on the file system holding `path`.
std::optional<uint64_t> freeDiskBytes(const std::string& path);

}  // namespace platform::system
