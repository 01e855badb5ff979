#include "net/Proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "net/HostPort.h"
#include "net/NetErrors.h"
#include "text/TextUtil.h"

namespace {

std::mutex environmentMutex;
std::optional<ProxyEnvironment> testEnvironment;

std::string Variable(const std::function<const char*(const char*)>& variable, const char* name) {
  const char* value = variable(name);
  return value ? std::string(value) : std::string();
}

// The first of the names that is set and not empty.
std::string FirstSet(const std::function<const char*(const char*)>& variable, const char* first,
                     const char* second) {
  std::string value = Variable(variable, first);
  return value.empty() && second ? Variable(variable, second) : value;
}

TcpError UnusableProxy(const std::string& why) { return TcpError("The proxy setting is not usable: " + why); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) encoded += kDigits[(group >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t group = (static_cast<uint8_t>(bytes[i]) << 16) | (two ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
    encoded += kDigits[(group >> 18) & 63];
    encoded += kDigits[(group >> 12) & 63];
    encoded += two ? kDigits[(group >> 6) & 63] : '=';
    encoded += '=';
  }
  return encoded;
}

// Whether the first `bits` bits of two addresses of `size` bytes agree.
bool SamePrefix(const unsigned char* a, const unsigned char* b, size_t size, unsigned bits) {
  if (bits == 0 || bits > size * 8) bits = static_cast<unsigned>(size * 8);
  const size_t whole = bits / 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  const unsigned rest = bits % 8;
  if (rest == 0) return true;
  const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

// An entry "ADDRESS" or "ADDRESS/BITS" against an IP address of `family`.
bool AddressMatches(int family, const unsigned char* address, std::string_view entry) {
  const size_t slash = entry.find('/');
  unsigned bits = 0;
  if (slash != std::string_view::npos) {
    std::optional<int64_t> parsed = ParseDecimal(entry.substr(slash + 1));
    const int64_t limit = family == AF_INET ? 32 : 128;
    if (!parsed || *parsed < 0 || *parsed > limit) return false;
    bits = static_cast<unsigned>(*parsed);
    entry = entry.substr(0, slash);
  }
  const std::string text = UnbracketedHost(entry);
  std::array<unsigned char, 16> other{};
  if (inet_pton(family, text.c_str(), other.data()) != 1) return false;
  return SamePrefix(address, other.data(), family == AF_INET ? 4 : 16, bits);
}

bool NameMatches(std::string_view name, std::string_view entry) {
  if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
  if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
  if (entry.empty()) return false;
  const std::string lowerName = LowerCase(name);
  const std::string lowerEntry = LowerCase(entry);
  if (lowerName == lowerEntry) return true;
  return lowerName.size() > lowerEntry.size() && EndsWith(lowerName, lowerEntry) &&
         lowerName[lowerName.size() - lowerEntry.size() - 1] == '.';
}

}  // namespace

ProxyEnvironment ProxyEnvironmentFrom(const std::function<const char*(const char*)>& variable) {
  return {FirstSet(variable, "http_proxy", nullptr), FirstSet(variable, "https_proxy", "HTTPS_PROXY"),
          FirstSet(variable, "no_proxy", "NO_PROXY")};
}

ProxyEnvironment CurrentProxyEnvironment() {
  static const ProxyEnvironment fromEnvironment =
      ProxyEnvironmentFrom([](const char* name) { return std::getenv(name); });
  std::lock_guard lock(environmentMutex);
  return testEnvironment ? *testEnvironment : fromEnvironment;
}

void SetProxyEnvironmentForTesting(std::optional<ProxyEnvironment> environment) {
  std::lock_guard lock(environmentMutex);
  testEnvironment = std::move(environment);
}

std::string ProxyServer::Text() const { return host + ":" + std::to_string(port); }

std::optional<ProxyServer> ParseProxyUrl(std::string_view url) {
  std::string text = Trim(url);
  if (text.empty()) return std::nullopt;
  std::string_view rest = text;
  if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    if (LowerCase(rest.substr(0, scheme)) != "http") throw UnusableProxy("only http:// proxies are supported.");
    rest.remove_prefix(scheme + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  ProxyServer proxy;
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    const size_t colon = credentials.find(':');
    proxy.user = PercentDecoded(credentials.substr(0, colon));
    if (colon != std::string_view::npos) proxy.password = PercentDecoded(credentials.substr(colon + 1));
    proxy.hasCredentials = true;
    rest.remove_prefix(at + 1);
  }
  HostAndPort parts = SplitHostPort(rest);
  if (parts.host.empty() || parts.host == "[]") throw UnusableProxy("it names no host.");
  proxy.host = parts.host;
  if (parts.port && !parts.port->empty()) {
    std::optional<int32_t> port = ParsePortNumber(*parts.port);
    if (!port || *port < 1 || *port > 65535) throw UnusableProxy("its port is not a number from 1 to 65535.");
    proxy.port = *port;
  }
  return proxy;
}

bool NoProxyMatches(std::string_view noProxy, std::string_view host) {
  const std::string list = Trim(noProxy);
  if (list == "*") return true;
  const std::string name = UnbracketedHost(host);
  std::array<unsigned char, 16> address{};
  int family = 0;
  if (inet_pton(AF_INET, name.c_str(), address.data()) == 1)
    family = AF_INET;
  else if (inet_pton(AF_INET6, name.c_str(), address.data()) == 1)
    family = AF_INET6;
  std::string_view trimmedName = name;
  if (!trimmedName.empty() && trimmedName.back() == '.') trimmedName.remove_suffix(1);

  size_t position = 0;
  while (position < list.size()) {
    const size_t end = list.find_first_of(", \t", position);
    const std::string_view entry = std::string_view(list).substr(position, end == std::string::npos ? end : end - position);
    if (!entry.empty()) {
      const bool matched = family != 0 ? AddressMatches(family, address.data(), entry) : NameMatches(trimmedName, entry);
      if (matched) return true;
    }
    if (end == std::string::npos) break;
    position = end + 1;
  }
  return false;
}

std::optional<ProxyServer> ProxyFor(std::string_view host, bool secure) {
  const ProxyEnvironment environment = CurrentProxyEnvironment();
  const std::string& setting = secure ? environment.https : environment.http;
  if (Trim(setting).empty() || NoProxyMatches(environment.noProxy, host)) return std::nullopt;
  return ParseProxyUrl(setting);
}

std::string ProxyAuthorizationLine(const ProxyServer& proxy) {
  if (!proxy.hasCredentials) return {};
  return "Proxy-Authorization: Basic " + Base64(proxy.user + ":" + proxy.password) + "\r\n";
}

std::string Authority(std::string_view host, int port) {
  const std::string bare = UnbracketedHost(host);
  const bool v6 = bare.find(':') != std::string::npos;
  return (v6 ? "[" + bare + "]" : bare) + ":" + std::to_string(port);
}

std::string ProxiedRequest(std::string_view request, std::string_view host, int port, const ProxyServer& proxy) {
  const size_t lineEnd = request.find("\r\n");
  const std::string_view line = request.substr(0, lineEnd);
  const size_t space = line.find(' ');
  std::string routed;
  if (space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '/') {
    std::string origin = "http://" + Authority(host, port);
    if (port == 80) origin.resize(origin.size() - 3);
    routed.append(line.substr(0, space + 1)).append(origin).append(line.substr(space + 1));
  } else {
    routed.append(line);
  }
  if (lineEnd == std::string_view::npos) return routed;
  routed.append("\r\n").append(ProxyAuthorizationLine(proxy)).append(request.substr(lineEnd + 2));
  return routed;
}
