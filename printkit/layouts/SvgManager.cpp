/*
 * Carries out the save, list, load and delete requests on stored layouts, taking JSON text and
 * giving back a bool, a fixed short text or a JSON body. The operations share one folder path set
 * in the constructor and cache nothing, so list and load read the disk anew. CSvg does the name
 * checks and the file reads and writes, while the code here pages through the results and words
 * the answers. Save turns a parse failure into false, whereas the other three let the exception
 * out to the caller.
 */
#include "printkit/layouts/SvgManager.h"

#include <limits>
#include <memory>
#include <vector>

#include "platform/fs/StagedFolder.h"
#include "printkit/base/JsonObject.h"
#include "printkit/base/FileUtil.h"
#include "printkit/base/KrelException.h"
#include "printkit/base/PathUtil.h"
#include "printkit/base/SdkError.h"
#include "printkit/base/SdkLogger.h"
#include "printkit/layouts/Svg.h"

namespace orvane::sdk::rendering::svg {

using util::CKrelException;

namespace {

constexpr const char* kLogSource = "layouts/SvgManager.cpp";

// An integer key of the list request (an integer or a text holding one).
bool readInt(json::CJsonObject& request, const char* key, int32_t& out) {
  auto value = request.getInt(key);
  if (!value) return false;
  const int64_t read = value->getJson().get<int64_t>();
  // Compared as 64 bits before narrowing, so 2147483648 is refused and `out` keeps its value
  // instead of wrapping to a negative number.
  if (read < std::numeric_limits<int32_t>::min() || read > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(read);
  return true;
}

// "name" of a load or delete request; "" when it has none. Throws for a text
// that is not JSON.
std::string requestedName(const std::string& argument) {
  json::CJsonObject request;
  request.parse(argument);
  auto value = request.getString("name");
  return value ? value->getJson().get<std::string>() : std::string();
}

}  // namespace

SvgManager::SvgManager() { util::PathUtil::CombineWithBasePath(kFolderName, folder); }

bool SvgManager::SaveSvg(const std::string& argument) {
  std::unique_ptr<CSvg> svg;
  try {
    svg = std::make_unique<CSvg>(argument);
  } catch (const CKrelException& e) {
    KREL_LOG(kError, "SaveSvg error: %s", e.getMessage().c_str());
    return false;
  }
  return svg->SaveFiles(folder);
}

std::string SvgManager::GetSavedSVGList(const std::string& argument) {
  json::CJsonObject request;
  request.parse(argument);
  int32_t offset = 0;
  int32_t count = 0;
  if (!readInt(request, "offset", offset)) {
    KREL_LOG(kError, "GetSavedSVGList : %s", "offset error");
    return listFailure(util::ARGUMENT_ERROR, 0);
  }
  // The offset is known by now, so this failure echoes it, where the one above answers 0.
  if (!readInt(request, "count", count)) {
    KREL_LOG(kError, "GetSavedSVGList : %s", "count error");
    return listFailure(util::ARGUMENT_ERROR, offset);
  }

  std::vector<std::string> names;
  util::FileUtil::GetFileList(folder, "", true, names);
  std::vector<json::CJsonObject> items;
  int32_t loadable = 0;
  for (const std::string& name : names) {
    CSvg svg;
    if (!svg.LoadFiles(folder, name)) continue;
    // Folders that fail to load use up neither offset nor count. With offset 2, count 2 and five
    // loadable layouts, the first two are skipped, the next two stored, and the fifth ends the
    // loop. A negative offset skips nothing.
    if (loadable++ < offset) continue;
    // The cast keeps the comparison signed: a count of 0 or less stops here with no items, and the
    // answer is still a success.
    if (static_cast<int64_t>(items.size()) >= count) break;
    json::CJsonObject meta;
    meta.parse(svg.getMetaData());
    json::CJsonObject item;
    item.setString("name", name);
    item.setString("thumbnailPath", svg.getThumbnailPath());
    item.setObject("metaData", meta);
    items.push_back(std::move(item));
  }

  json::CJsonObject body;
  body.setCString("result", "true");
  body.setInt("offset", offset);
  body.setInt("count", count);
  // The items of this answer, not every saved layout: callers page on until
  // an answer comes back short.
  body.setInt("totalCount", static_cast<int32_t>(items.size()));
  body.setObjectArray("items", items);
  return body.toString();
}

std::string SvgManager::LoadSvg(const std::string& argument) {
  const std::string name = requestedName(argument);
  CSvg svg;
  // LoadFiles rebuilds the object printed below, so thumbnailPath is the file in the store or
  // empty, not the path once given to save.
  if (!svg.LoadFiles(folder, name)) return kNoSuchSvg;
  return svg.toJsonString();
}

std::string SvgManager::DeleteSavedSvg(const std::string& argument) {
  // A link under that name gives an empty path here, so it is left in place and answered as no
  // such layout.
  const std::string target = CSvg::ExistingFolderOf(folder, requestedName(argument));
  // Renamed aside first: a kill leaves the layout whole or gone.
  if (target.empty() || !platform::fs::removeFolderWhole(target)) return kNoSuchSvg;
  return kDeleted;
}

std::string SvgManager::SaveFailure(int32_t) { return kNotSaved; }

std::string SvgManager::ListFailure(int32_t code) { return listFailure(code, 0); }

std::string SvgManager::NoSuchSvg(int32_t) { return kNoSuchSvg; }

std::string SvgManager::listFailure(int32_t code, int32_t offset) {
  json::CJsonObject body;
  body.setCString("result", "false");
  body.setInt("offset", offset);
  body.setInt("count", 0);
  body.setInt("totalCount", 0);
  body.setObjectArray("items", {});
  util::SetErrorInfo(code, body);
  return body.toString();
}

}  // namespace orvane::sdk::rendering::svg
