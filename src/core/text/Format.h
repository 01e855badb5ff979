#pragma once
// Byte counts as the windows and the headless recorder show them.

#include <string>

// A byte count in units of powers of 1024: "0 Byte", "1023 Bytes", "1.50 KBytes" ... "-- INF --".
std::string ConvertBytesTo(double value);
