#pragma once
// The HTTP proxies that connections go through, read from the environment
// as curl reads them:
//
// - http_proxy for http, in small letters only (HTTP_PROXY may come from a
//   web server's request to a CGI program, so curl never reads it);
// - https_proxy, else HTTPS_PROXY, for https, through an HTTP CONNECT tunnel
//   (TLS and the certificate check run end to end, through the tunnel);
// - no_proxy, else NO_PROXY: hosts that are reached directly.
//
// A proxy is named "[http://][USER[:PASSWORD]@]HOST[:PORT][/]" (port 1080
// unless given); its credentials, percent-decoded, go to it as Basic
// authorization and are never part of a message. The proxy resolves the
// station's name: no lookup of it is made here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct ProxyEnvironment {
  std::string http;     // http_proxy
  std::string https;    // https_proxy or HTTPS_PROXY
  std::string noProxy;  // no_proxy or NO_PROXY
};

// The variables as `variable` gives them (null: not set); curl's order.
ProxyEnvironment ProxyEnvironmentFrom(const std::function<const char*(const char*)>& variable);

// This process's environment, read once; tests set one of their own (none:
// back to the environment's).
ProxyEnvironment CurrentProxyEnvironment();
void SetProxyEnvironmentForTesting(std::optional<ProxyEnvironment> environment);

struct ProxyServer {
  std::string host;  // an IPv6 literal keeps its brackets
  int port = 1080;
  std::string user;
  std::string password;
  bool hasCredentials = false;  // a "USER@" part was given

  // "HOST:PORT", for messages: never the credentials.
  std::string Text() const;
};

inline constexpr int kDefaultProxyPort = 1080;

// A proxy setting's value; nothing for an empty one. Throws TcpError (whose
// text holds neither the value nor its credentials) for a scheme other than
// http, a missing host or a port that is no number from 1 to 65535.
std::optional<ProxyServer> ParseProxyUrl(std::string_view url);

// Whether `host` is reached directly by the rules of a no_proxy value: a
// list of names, separated by commas (and blanks), each matching that host
// and the hosts below it ("example.org" and ".example.org" both match
// example.org and www.example.org, not myexample.org), letters of any case,
// a trailing dot ignored; an IP address matches an entry of the same
// address, or of a network in CIDR notation ("10.0.0.0/8", "fd00::/8"); the
// value "*" alone matches every host.
bool NoProxyMatches(std::string_view noProxy, std::string_view host);

// The proxy for a connection to `host` (brackets of an IPv6 literal or not)
// over https (`secure`) or http, by the current environment; nothing when
// the connection goes directly. Throws TcpError as ParseProxyUrl does.
std::optional<ProxyServer> ProxyFor(std::string_view host, bool secure);

// "Proxy-Authorization: Basic ...\r\n" for a proxy with credentials, else "".
std::string ProxyAuthorizationLine(const ProxyServer& proxy);

// "host:port" for a CONNECT or a URL; an IPv6 literal gets its brackets.
std::string Authority(std::string_view host, int port);

// An http request as it goes to a proxy: its target in absolute form
// ("GET http://host:port/path HTTP/1.0"; the port left out when it is 80)
// and the proxy's credentials after the request line. Everything else is
// kept as it is.
std::string ProxiedRequest(std::string_view request, std::string_view host, int port, const ProxyServer& proxy);
