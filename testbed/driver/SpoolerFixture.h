#pragma once
// The print SDK's spooler fixture for a test: the folder that the build
// assembles (build/<preset>/testbed/spooler, with the stand-in driver in every
// driver folder) named as the spooler of a fresh roaming folder. A test that
// edits the printers or a model gets a copy of its own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace testbed {

class SpoolerFixture {
 public:
  enum class Mode { Shared, Copy };

  explicit SpoolerFixture(Mode mode = Mode::Shared) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "spooler-fixture-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    spooler_ = assembled();
    if (mode == Mode::Copy) {
      const fs::path copy = root_ / "spooler";
      std::error_code ec;
      // Hard links where the file system allows them: a linked library is
      // still a file of its driver folder, as a copied one is.
      fs::copy(spooler_, copy, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
      if (ec) {
        fs::remove_all(copy, ec);
        fs::copy(spooler_, copy, fs::copy_options::recursive);
      }
      spooler_ = copy;
    }
    fs::create_directories(root_ / "data" / "Orvane");
    std::ofstream(root_ / "data" / "Orvane" / "platform.json") << nlohmann::json{{"spoolerFolder", spooler_.string()}};
    remember("HOME", savedHome_);
    remember("XDG_DATA_HOME", savedData_);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  ~SpoolerFixture() {
    restore("HOME", savedHome_);
    restore("XDG_DATA_HOME", savedData_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  SpoolerFixture(const SpoolerFixture&) = delete;
  SpoolerFixture& operator=(const SpoolerFixture&) = delete;

  static std::filesystem::path assembled() {
    const char* build = std::getenv("ORVANE_BUILD_DIR");
    return std::filesystem::path(build ? build : "build/dev") / "testbed" / "spooler";
  }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& spooler() const { return spooler_; }
  std::string driverFolder(const std::string& name) const { return (spooler_ / "drivers" / name).string(); }

  // Rewrites a JSON file of the spooler (a copy only) through `edit`; a file
  // is replaced, never changed in place, so a hard link keeps the original.
  void editJson(const std::string& relative, const std::function<void(nlohmann::json&)>& edit) const {
    const std::filesystem::path file = spooler_ / relative;
    nlohmann::json doc;
    std::ifstream(file) >> doc;
    edit(doc);
    std::filesystem::remove(file);
    std::ofstream(file) << doc.dump(2);
  }
  void editPrinters(const std::function<void(nlohmann::json&)>& edit) const { editJson("printers.json", edit); }

 private:
  static void remember(const char* name, std::string& saved) {
    const char* v = std::getenv(name);
    saved = v ? std::string(1, '=') + v : "";
  }
  static void restore(const char* name, const std::string& saved) {
    if (saved.empty()) ::unsetenv(name);
    else ::setenv(name, saved.c_str() + 1, 1);
  }

  std::filesystem::path root_;
  std::filesystem::path spooler_;
  std::string savedHome_, savedData_;
};

}  // namespace testbed
