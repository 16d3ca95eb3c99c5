// Stand-in for the maker's printer status monitors. A driver folder holds it
// under the monitor's name for its model, QVMSE<id>.exe or QVMXSE<id>.exe.
#include "testbed/recorder/RecordStart.h"

int main(int argc, char** argv) { return recordStart(argc, argv); }
