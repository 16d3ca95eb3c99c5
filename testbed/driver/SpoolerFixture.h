#pragma once
// The print SDK's spooler fixture for a test: the folder that the build
// assembles (build/<preset>/testbed/spooler, with the stand-in driver in every
// driver folder) named as the spooler of a fresh roaming folder. A test that
// edits the printers gets a spooler folder of its own whose driver folders
// are links to the assembled ones; one that edits a driver folder makes that
// one its own (ownDriverFolder).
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
      fs::create_directories(copy / "drivers");
      fs::copy_file(spooler_ / "printers.json", copy / "printers.json");
      fs::create_directory_symlink(spooler_ / "outside", copy / "outside");
      for (const auto& entry : fs::directory_iterator(spooler_ / "drivers"))
        fs::create_directory_symlink(entry.path(), copy / "drivers" / entry.path().filename());
      spooler_ = copy;
    }
    fs::create_directories(root_ / "data" / "Orvane");
    std::ofstream(root_ / "data" / "Orvane" / "platform.json") << nlohmann::json{
        {"spoolerFolder", spooler_.string()}, {"portFolder", (root_ / "ports").string()},
        {"spoolJobFolder", (root_ / "jobs").string()}};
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
  // The socket folder of the printers' ports: the fixture's own, so that
  // tests running at once never meet each other's simulated printers.
  std::string portFolder() const { return (root_ / "ports").string(); }
  // The spooler's job files and their statuses: the fixture's own as well.
  std::string jobFolder() const { return (root_ / "jobs").string(); }
  std::string driverFolder(const std::string& name) const { return (spooler_ / "drivers" / name).string(); }

  // Replaces the link of a driver folder (Copy only) by a copy of the folder.
  std::string ownDriverFolder(const std::string& name) const {
    namespace fs = std::filesystem;
    const fs::path link = spooler_ / "drivers" / name;
    const fs::path original = fs::read_symlink(link);
    fs::remove(link);
    fs::copy(original, link, fs::copy_options::recursive);
    return link.string();
  }

  // Rewrites a JSON file of the spooler (a copy only, or a folder of its own) through `edit`.
  void editJson(const std::string& relative, const std::function<void(nlohmann::json&)>& edit) const {
    const std::filesystem::path file = spooler_ / relative;
    nlohmann::json doc;
    std::ifstream(file) >> doc;
    edit(doc);
    std::ofstream(file, std::ios::trunc) << doc.dump(2);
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
