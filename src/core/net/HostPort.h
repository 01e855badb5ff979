#pragma once
// The parts of an address that the network layer reads: its scheme, and its
// host part ("host", "host:port", "[v6 address]:port") split into host and port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kHttpScheme = "http://";
inline constexpr std::string_view kHttpsScheme = "https://";

// An address as the program keeps it: every "http://" removed and a leading
// "https://" written in small letters, whatever the letter case of either
// (schemes are case-insensitive). What else the address holds is kept.
std::string WithoutHttpScheme(std::string_view address);
// The address begins with "https://" in any letter case.
bool HasHttpsScheme(std::string_view address);

struct HostAndPort {
  std::string host;                // an IPv6 literal keeps its brackets
  std::optional<std::string> port;  // the text after the host's ":", when there is one
};

// Splits at the first ":", or after the "]" of a bracketed IPv6 literal
// ("[::1]:8000" gives host "[::1]" and port "8000").
HostAndPort SplitHostPort(std::string_view hostPart);

// The host without the brackets of an IPv6 literal, as a lookup or a
// certificate check takes it ("[::1]" gives "::1").
std::string UnbracketedHost(std::string_view host);

// A port text read as a decimal number within 32 bits; nothing otherwise.
std::optional<int32_t> ParsePortNumber(std::string_view text);
