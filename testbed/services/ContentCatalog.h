#pragma once
// What the stand-in content service offers, shared by its routes and by the
// tests that check what a client wrote: the bytes of every thumbnail and
// package are made from its name, so both sides make the same ones.
#include <string>

namespace testbed::services {

// Deterministic bytes of a served file (binary, every byte value occurs).
std::string contentBytes(const std::string& name, size_t size = 48 * 1024);

// The update time of the template list in the server information: ISO 8601
// with a "T" and a zone, 13:00 at +09:00 (04:00 UTC).
inline constexpr char kTemplateListUpdate[] = "2026-12-01T13:00:00+09:00";
// The same instant written with a blank and "Z" after the seconds, for the stamp list.
inline constexpr char kStampListUpdate[] = "2026-12-01 04:00:00Z";

}  // namespace testbed::services
