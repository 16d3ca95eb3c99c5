#pragma once

// The tone-parameter blocks of the histogram tone curve: byte programs with their length
// in the first two bytes and a checksum last.
enum QORToneBlockId : int {
  kToneBlockA = 0,   // no flash, standard scene
  kToneBlockA1 = 1,  // landscape
  kToneBlockB = 2,   // portrait or a large face
  kToneBlockC = 3,   // night
  kToneBlockD = 4,   // flash, exposure time unknown
  kToneBlockE = 5,   // flash with an exposure time, or night with flash
  kToneBlockCount = 6,
};

struct QORToneBlock {
  const unsigned char* bytes;
  int length;
};

extern const QORToneBlock kToneBlocks[kToneBlockCount];
