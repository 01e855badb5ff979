#pragma once
// Byte counts as the windows and the headless recorder show them.

#include <string>

// A byte count in units of powers of 1024: "0 Byte", "1023 Bytes", "1.50 KBytes" ... "-- INF --",
// with the locale's decimal separator.
std::string ConvertBytesTo(double value);

// The decimal separator of the C library's locale (the desktop program takes
// its locale from the environment), "." when it names none.
std::string DecimalSeparator();
// Tests set the separator that a locale would give; an empty text goes back to the locale's.
void SetDecimalSeparatorForTesting(std::string separator);
