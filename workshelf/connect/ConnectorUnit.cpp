/*
 * Pairs each object reader's unprefixed export name with the address of the pointer it fills, for
 * ConnectorUnit::bind to prefix and look up.
 */
#include "workshelf/connect/ConnectorUnit.h"

namespace orvane::workshelf::connect {

ExportSlots readerSlots(ObjectReaders& r) {
  // The slots point into `r`, so it must outlive the list. A name beside the wrong member would
  // still compile.
  return {slot("GetKeyFromObject", r.GetKeyFromObject),
          slot("GetNumberOfKeysFromObject", r.GetNumberOfKeysFromObject),
          slot("GetStringFromObject", r.GetStringFromObject),
          slot("GetNumberFromObject", r.GetNumberFromObject),
          slot("GetBooleanFromObject", r.GetBooleanFromObject),
          slot("GetObjectFromObject", r.GetObjectFromObject),
          slot("GetArrayFromObject", r.GetArrayFromObject),
          slot("GetNumberOfArray", r.GetNumberOfArray),
          slot("GetStringFromArray", r.GetStringFromArray),
          slot("GetNumberFromArray", r.GetNumberFromArray),
          slot("GetBooleanFromArray", r.GetBooleanFromArray),
          slot("GetObjectFromArray", r.GetObjectFromArray),
          slot("ReleaseObject", r.ReleaseObject)};
}

}  // namespace orvane::workshelf::connect
