#pragma once
// libprintkit.so is built with hidden symbols; what a host may call or derive
// from carries this mark.
#define PRINTKIT_EXPORT __attribute__((visibility("default")))
