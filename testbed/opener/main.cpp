// Stand-in for the desktop's opener: records what it was asked to open.
#include "testbed/recorder/RecordStart.h"

int main(int argc, char** argv) { return recordStart(argc, argv); }
