#include "phototune/image/QORImage.h"

// The instances other libraries use, exported with all their members.
template class QORImage<unsigned char, 1, 8, 0, 2, 1, 1, 0>;
template class QORImage<unsigned char, 3, 8, 0, 0, 1, 1, 0>;
template class QORImage<unsigned char, 3, 8, 0, 1, -1, 4, 0>;
template class QORImage<unsigned char, 4, 8, 0, 0, 1, 1, 0>;
template class QORImage<unsigned char, 4, 8, 0, 1, 1, 1, 0>;
template class QORImage<unsigned short, 3, 8, 8, 0, 1, 1, 0>;
