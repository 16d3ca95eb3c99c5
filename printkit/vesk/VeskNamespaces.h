#pragma once
// The namespace names of the printer command protocol, in one place: the
// command envelopes declare them and the response scanner resolves prefixes
// against them.

#define VESK_NS_COMMON_2008 "http://schemas.orvane.example/printcmd/2008/common"
#define VESK_NS_VENDOR_2008 "http://schemas.orvane.example/printcmd/2008/vendor"
#define VESK_NS_PRINT_2008 "http://schemas.orvane.example/printcmd/2008/print"
#define VESK_NS_VENDOR_2010 "http://schemas.orvane.example/printcmd/2010/vendor"
