#pragma once
// Classes and functions of the image model that other libraries call.
#define PHOTOTUNE_API __attribute__((visibility("default")))
