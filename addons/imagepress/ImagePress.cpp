// imagepress: imagepressInit(), imagepressTerm() and imagepress(19 arguments),
// writing a print image tile by tile. Runs on the script's main thread.
#include <node_api.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "addons/common/ForwardFrame.h"
#include "addons/imagepress/TileWriter.h"

namespace imagepress {
namespace {

constexpr size_t kArgumentCount = 19;
const std::string kArgumentCountError = "Number of arguments does not match.\n";
const std::string kInvalidArgument = "Invalid argument.";

// One image at a time, as the script draws it; never destroyed, since the host
// may unload add-ons in any order at exit.
TileWriter& writer() {
  static auto* w = new TileWriter;
  return *w;
}

napi_value makeResult(napi_env env, bool ok, const std::string& log, const std::string& error) {
  napi_value result, flag, text;
  napi_create_object(env, &result);
  napi_get_boolean(env, ok, &flag);
  napi_set_named_property(env, result, "result", flag);
  napi_create_string_utf8(env, log.data(), log.size(), &text);
  napi_set_named_property(env, result, "logMessage", text);
  if (!ok) {
    napi_create_string_utf8(env, error.data(), error.size(), &text);
    napi_set_named_property(env, result, "errorMessage", text);
  }
  return result;
}

// A whole number of script (fractions dropped) inside [low, high]; nothing
// for any other value, so that no value wraps into range.
std::optional<int64_t> integer(napi_env env, napi_value value, int64_t low, int64_t high) {
  double d = 0;
  if (napi_get_value_double(env, value, &d) != napi_ok || !std::isfinite(d)) return std::nullopt;
  // Fractions go before the range test, so with low 0 a value of -0.5 counts as 0, while -1 is
  // refused.
  d = std::trunc(d);
  if (d < static_cast<double>(low) || d > static_cast<double>(high)) return std::nullopt;
  return static_cast<int64_t>(d);
}

// The bytes of a Buffer, Uint8Array or Uint8ClampedArray, read in place.
bool pixelBytes(napi_env env, napi_value value, Tile& tile) {
  bool typed = false;
  if (napi_is_typedarray(env, value, &typed) != napi_ok || !typed) return false;
  napi_typedarray_type type;
  size_t length = 0;
  void* data = nullptr;
  if (napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr) != napi_ok) return false;
  if (type != napi_uint8_array && type != napi_uint8_clamped_array) return false;
  // No copy is made: the pointer leads into the script's memory, so the tile must be used up
  // before control returns to script.
  tile.pixels = static_cast<const uint8_t*>(data);
  tile.pixelBytes = length;
  return true;
}

// Maps the arguments by position: 0 is the path, 1 to 11 the sizes and positions, 12 the pixels,
// 13 to 18 the margins, sampling type and quality. Reordering either field table therefore changes
// what script must pass. Reading stops at the first bad argument.
bool readTile(napi_env env, napi_value* argv, Tile& tile) {
  if (!addonframe::toText(env, argv[0], tile.path)) {
    napi_value ignored;
    // Turning the path into text may throw, for a Symbol or in a script toString; the exception is
    // cleared so that the caller can answer with a result object instead.
    napi_get_and_clear_last_exception(env, &ignored);
    return false;
  }
  int64_t* unsignedFields[] = {&tile.width,      &tile.height,    &tile.columns,  &tile.rows,
                               &tile.column,     &tile.row,       &tile.tileX,    &tile.tileWidth,
                               &tile.tileHeight, &tile.overlapX,  &tile.overlapY};
  for (size_t i = 0; i < std::size(unsignedFields); ++i) {
    auto v = integer(env, argv[1 + i], 0, UINT32_MAX);
    if (!v) return false;
    *unsignedFields[i] = *v;
  }
  if (!pixelBytes(env, argv[12], tile)) return false;
  // Negative margins crop the image, so these take the signed range; the writer itself checks the
  // range of quality.
  int64_t* signedFields[] = {&tile.marginTop, &tile.marginLeft, &tile.marginBottom,
                             &tile.marginRight, &tile.samplingType, &tile.quality};
  for (size_t i = 0; i < std::size(signedFields); ++i) {
    auto v = integer(env, argv[13 + i], INT32_MIN, INT32_MAX);
    if (!v) return false;
    *signedFields[i] = *v;
  }
  return true;
}

// Needed before each image: the writer drops its prepared state after the last tile and after a
// failed one. An image still open is abandoned.
napi_value ImagepressInit(napi_env env, napi_callback_info) {
  writer().init();
  return nullptr;
}

napi_value ImagepressTerm(napi_env env, napi_callback_info) {
  writer().term();
  return nullptr;
}

napi_value Imagepress(napi_env env, napi_callback_info info) {
  size_t argc = kArgumentCount + 1;
  napi_value argv[kArgumentCount + 1];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  // argc comes back as the number actually passed, so 18 and 20 arguments both end here. The
  // writer is not touched, so an image under way can go on.
  if (argc != kArgumentCount) return makeResult(env, false, "imagepress ERROR", kArgumentCountError);

  Tile tile;
  std::optional<std::string> failure;
  if (readTile(env, argv, tile)) {
    failure = writer().write(tile);
  } else {
    writer().term();  // as every failed tile, it abandons the image
    failure = kInvalidArgument;
  }
  char counter[64];
  // Counts tiles from 1 in row-major order: column 1 of row 2 in a grid of 4 columns and 3 rows
  // gives 1 + 2 * 4 + 1, so (10/12).
  std::snprintf(counter, sizeof counter, " (%lld/%lld)", static_cast<long long>(tile.column + tile.row * tile.columns + 1),
                static_cast<long long>(tile.columns * tile.rows));
  const std::string log = std::string("imagepress") + counter + (failure ? " ERROR" : " OK");
  return makeResult(env, !failure, log, failure.value_or(""));
}

}  // namespace
}  // namespace imagepress

// These functions answer before they return, so setUpFrame is not called here; one that used
// queueForward with a lane other than Pool would need it first.
NAPI_MODULE_INIT() {
  addonframe::createFunctions(env, exports,
                              {{"imagepressInit", imagepress::ImagepressInit},
                               {"imagepressTerm", imagepress::ImagepressTerm},
                               {"imagepress", imagepress::Imagepress}});
  return exports;
}
