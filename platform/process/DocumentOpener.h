#pragma once
// Opening a document or address with the user's opener program (the layer's
// settings name it), the way a desktop opens a file by its association. The
// opener is started through the process launcher with the target as one
// argument, never through a shell, and is not waited for.
#include <optional>
#include <string>

namespace platform::process {

// True when the opener was started. A target that begins with "-" is refused:
// the opener would read it as one of its options.
bool openDocument(const std::string& target, std::string& error);

// `name` as an absolute program path: an absolute path stays as it is; a name
// without "/" is looked up in the absolute folders of $PATH; anything else
// (a relative path) has none.
std::optional<std::string> findProgram(const std::string& name);

}  // namespace platform::process
