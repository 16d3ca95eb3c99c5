// The saved-layout requests of the controller: each runs one operation of a
// fresh store under svgMutex. Their failures, before initSdk too, are the
// store's own answers ("0", "svg doesn't exist", the list body).
#include "printkit/sdk/KrelController.h"
#include "printkit/layouts/SvgManager.h"

namespace orvane::sdk::rendering {

namespace {

using svg::SvgManager;

const KrelController::RequestKind kSaveSVG{
    "SaveSVG", "svgData", &KrelController::svgMutex, false, {}, nullptr, SvgManager::SaveFailure};
const KrelController::RequestKind kGetSavedSVGList{
    "GetSavedSVGList", "offse_count", &KrelController::svgMutex, false, {}, nullptr, SvgManager::ListFailure};
const KrelController::RequestKind kLoadSVG{
    "LoadSVG", "svgName", &KrelController::svgMutex, false, {}, nullptr, SvgManager::NoSuchSvg};
const KrelController::RequestKind kDeleteSavedSVG{
    "DeleteSavedSVG", "svgName", &KrelController::svgMutex, false, {}, nullptr, SvgManager::NoSuchSvg};

}  // namespace

std::string KrelController::SaveSVG(std::string parameter) {
  return Request(kSaveSVG, parameter, [&] {
    return std::string(SvgManager().SaveSvg(parameter) ? SvgManager::kSaved : SvgManager::kNotSaved);
  });
}

std::string KrelController::GetSavedSVGList(std::string parameter) {
  return Request(kGetSavedSVGList, parameter, [&] { return SvgManager().GetSavedSVGList(parameter); });
}

std::string KrelController::LoadSVG(std::string parameter) {
  return Request(kLoadSVG, parameter, [&] { return SvgManager().LoadSvg(parameter); });
}

std::string KrelController::DeleteSavedSVG(std::string parameter) {
  return Request(kDeleteSavedSVG, parameter, [&] { return SvgManager().DeleteSavedSvg(parameter); });
}

}  // namespace orvane::sdk::rendering
