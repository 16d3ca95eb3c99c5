#pragma once
// The query engine: one scan of a printer response reports, for each element
// path asked for, where the element's text (or one attribute value) lies.

#include "printkit/vesk/VeskTypes.h"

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
