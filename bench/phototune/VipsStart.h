#pragma once
#include <vips/vips.h>

#include <cstddef>

// libvips as every peer runs it: one thread, and no operation answered from its cache.
namespace phototune::bench {

inline bool StartVips() {
  static const bool started = [] {
    if (VIPS_INIT("phototune_bench")) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);  // every iteration computes, none is answered from the cache
    return true;
  }();
  return started;
}

// A memory image that libvips allocated itself holding a copy of the pixels, written once
// outside the timing (a copy of a wrapped buffer would keep it a wrapped image); null on failure.
inline VipsImage* VipsCopyOf(const void* pixels, size_t bytes, int width, int height, VipsBandFormat format,
                             int bands = 3) {
  VipsImage* wrapped = vips_image_new_from_memory(pixels, bytes, width, height, bands, format);
  VipsImage* own = wrapped ? vips_image_new_memory() : nullptr;
  if (own && vips_image_write(wrapped, own)) {
    g_object_unref(own);
    own = nullptr;
  }
  if (wrapped) g_object_unref(wrapped);
  return own;
}

}  // namespace phototune::bench
