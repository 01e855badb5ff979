#pragma once
// Texts shared by the windows and the headless recorder.

#include <string>
#include <string_view>

// A byte count in units of powers of 1024: "0 Byte", "1023 Bytes", "1.50 KBytes" ... "-- INF --".
std::string ConvertBytesTo(double value);

// Sets StreamClient.Host, Port and Path from an address such as
// host:8000/path. False when the port is not a number; Path is set already
// then, and Host and Port keep their values.
bool ParseStreamAddress(std::string_view address);
