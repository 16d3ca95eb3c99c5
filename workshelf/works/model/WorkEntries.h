#pragma once
// The small JSON entries that the works store puts into works and lists.
// Each takes and answers JSON texts (the JSON node's compact text).
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::workshelf {

std::string makeImageEntry(const std::string& imageId, int width, int height, const std::string& path,
                           int64_t originalTimeStamp, int64_t originalFileSize, const std::string& originalUri);
std::string makeWorkListEntry(const std::string& workJson, const std::string& thumbnail);
// The work with "updateDatetime" set to now, in seconds since 1970.
std::string stampUpdateDatetime(const std::string& workJson);
std::string makeStampImageEntry(const std::string& imageId, int width, int height, const std::string& url);
std::string makeFrameImageEntry(const std::string& imageId, int width, int height, const std::string& url,
                                const std::string& position);
std::string makeFrameEntry(const std::string& frameId, const std::string& thumbnail,
                           const std::vector<std::string>& frameImageEntries);

}  // namespace orvane::workshelf
