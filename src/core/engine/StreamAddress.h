#pragma once
// A stream address as the address box holds it: host, optional port, optional path.

#include <string_view>

// Sets StreamClient.Host, Port and Path from an address such as
// host:8000/path. False when the port is not a number; Path is set already
// then, and Host and Port keep their values.
bool ParseStreamAddress(std::string_view address);
