#pragma once
// The limits a page must keep before libxml2 parses it. libxml2 compares each
// attribute of an element with all before it, so one element with tens of
// thousands of attributes costs seconds; a linear scan of the markup finds such
// an element first.
#include <cstddef>
#include <string_view>

namespace orvane::workshelf::svg {

// Far above any real template page, embedded raster images included.
inline constexpr size_t kSvgMaxPageBytes = 16u * 1024 * 1024;
// Far above what drawing programs write on one element, namespaces included.
inline constexpr int kSvgMaxAttributesPerElement = 256;

struct SvgPageScan {
  // The bytes that may go to the parser: the whole page, or the part before
  // the first place the scan cannot vouch for.
  size_t parseBytes = 0;
  bool whole = true;  // false: what follows parseBytes is refused
  int line = -1;      // where the refused part begins
};

// Scans the markup of a page of at most kSvgMaxPageBytes bytes as libxml2 will
// decode it: UTF-8 or another encoding that keeps ASCII as it is, or UTF-16.
// The refused part starts at an element with too many attributes, at markup
// that is not well-formed, at a document type, or at the start of a page in an
// encoding that could hide markup from this scan.
SvgPageScan scanSvgPage(std::string_view page);

}  // namespace orvane::workshelf::svg
