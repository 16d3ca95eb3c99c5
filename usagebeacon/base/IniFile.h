#pragma once
// A settings file with private-profile semantics: sections and keys compared
// without case, a default when absent, texts read up to 511 characters, and a
// write that creates the file or the section. Writes replace the file whole;
// a file past a megabyte or 10,000 lines is read that far and never written,
// and neither is anything in the file's place that cannot be read as a file.
#include <string>

namespace usagebeacon {

std::string readIniText(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback);
int readIniInt(const std::string& file, const std::string& section, const std::string& key, int fallback);
bool writeIniText(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

}  // namespace usagebeacon
