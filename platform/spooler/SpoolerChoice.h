#pragma once
// Which spooler serves the layer's printer calls: the system's (CUPS), or the
// embedded stand-in that a test bed describes in its printers.json. The
// layer's setting "spooler" names it ("cups" or "testbed"); without it a
// setting "spoolerFolder", or a printers.json in the default spooler folder,
// means a test bed set its printers up, and everything else is a user's
// machine, where CUPS serves. loadPrinters, findPrinter and defaultPrinter
// (PrinterDatabase.h) ask the spooler chosen here.
namespace platform::spooler {

enum class SpoolerKind { TestBed, Cups };

SpoolerKind spoolerKind();

}  // namespace platform::spooler
