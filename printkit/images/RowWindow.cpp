/*
 * Allocates the window's rows once and lists pointers to them, so that a refill can reorder the
 * pointers instead of copying pixel bytes.
 */
#include "printkit/images/RowWindow.h"

#include <algorithm>

namespace orvane::sdk::rendering::images {

RowWindow::RowWindow(uint32_t width, uint32_t height)
    : height_(height), rowBytes_(width * ScaleGeometry::kComponents), capacity_(std::min(kRows, height)) {
  storage_.reserve(capacity_);
  for (uint32_t i = 0; i < capacity_; ++i) storage_.emplace_back(rowBytes_, 0);
  for (auto& row : storage_) rows_.push_back(row.data());
}

}  // namespace orvane::sdk::rendering::images
