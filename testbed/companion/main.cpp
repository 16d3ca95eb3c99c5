// Stand-in for the maker's companion layout application and its editor.
#include "testbed/recorder/RecordStart.h"

int main(int argc, char** argv) { return recordStart(argc, argv); }
