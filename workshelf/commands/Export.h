#pragma once
// Everything in libworkshelf.so is hidden unless marked with this.
#define WORKSHELF_EXPORT __attribute__((visibility("default")))
