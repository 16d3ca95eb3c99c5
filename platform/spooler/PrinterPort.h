#pragma once
// Where a printer's port is reached: the Unix-domain socket of the simulated
// printer that serves it, <port folder>/<port name>. The port folder is
// "portFolder" of the layer's settings, else <spooler folder>/ports.
#include <string>

namespace platform::spooler {

std::string portFolder();
// "" for a port name that would leave the port folder (empty, ".", "..",
// or holding '/' or a NUL).
std::string portSocketPath(const std::string& portName);
// The socket of the port of the stand-in spooler's printer `printerName`; ""
// when the printer is not installed or its port has no socket name.
std::string printerSocketPath(const std::string& printerName);

}  // namespace platform::spooler
