#pragma once
// The query engine: one scan of a printer response reports, for each element
// path asked for, where the element's text (or one attribute value) lies.

#include "printkit/vesk/VeskTypes.h"

// Answers beyond this size are refused by the scan: no printer sends them,
// and a scan's work and the readers' memory stay bounded by it. Elements may
// nest as deep as the size allows: the scan keeps its open elements on a
// stack of its own, not on the call stack.
#define VESK_RESPONSE_SIZE_LIMIT (16u << 20)
// The segments of a query path that are matched: paths are the library's
// own, and none comes near this; a longer one matches no element.
#define VESK_QUERY_DEPTH_LIMIT 64

int32_t VESK_CreateQuerySet(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                            VESK_QUERY_SET** set);
int32_t VESK_CreateQuerySetMulti(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                                 VESK_QUERY_SET_MULTI** set);
int32_t VESK_RunQuerySet(VESK_QUERY_SET* set);
int32_t VESK_RunQuerySetMulti(VESK_QUERY_SET_MULTI* set);
int32_t VESK_DestroyQuerySet(VESK_QUERY_SET* set);
int32_t VESK_DestroyQuerySetMulti(VESK_QUERY_SET_MULTI* set);
uint32_t VESK_QueryScratchSize(uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count);

// Create + run; on a scan failure the set is destroyed and -2 answered.
int32_t VESK_Query(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                   VESK_QUERY_SET** set);
int32_t VESK_QueryMulti(const char* text, uint32_t length, const VESK_QUERY_ITEM* items, uint32_t count,
                        VESK_QUERY_SET_MULTI** set);

// Fixed prefix of namespace row 0..3 (oxel, zun, zopn, ukq); null otherwise.
const char* VESK_NamespacePrefix(uint32_t row);

// Resolves the predefined entities and the character references of XML
// text; anything else after "&" stays as written. out needs length bytes
// (the result is never longer); answers the result's length.
uint32_t VESK_DecodeText(const char* in, uint32_t length, char* out);
// True when the scan took the text at offset from a CDATA section, whose
// content is taken as written.
bool VESK_IsCdataText(const char* text, uint32_t offset);

namespace vesk {

// The text of a value a scan found (offset and length into the response),
// with references resolved; the text itself when it has none.
class FoundText {
 public:
  FoundText(const char* text, uint32_t offset, uint32_t length);
  FoundText(const FoundText&) = delete;
  FoundText& operator=(const FoundText&) = delete;
  ~FoundText();
  bool ok() const { return !failed_; }  // false: out of memory
  const char* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  const char* data_ = nullptr;
  uint32_t size_ = 0;
  char* owned_ = nullptr;
  bool failed_ = false;
};

}  // namespace vesk
