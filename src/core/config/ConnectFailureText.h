#pragma once
// The reason a user reads when a connection could not be made.

#include <string>

#include "net/NetErrors.h"

// The chosen language's text for the kind of failure (a time-out, a refusal,
// a name that does not resolve, a network out of reach, a bad port); the
// error's own text for any other failure, or when the language has none.
std::string ConnectFailureText(const TcpError& error);
