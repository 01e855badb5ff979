#include "engine/StreamAddress.h"

#include "net/HostPort.h"
#include "text/TextUtil.h"

StreamAddressParts SplitStreamAddress(std::string_view address) {
  StreamAddressParts parts;
  std::string rest = WithoutHttpScheme(address);
  parts.secure = StartsWith(rest, kHttpsScheme);
  if (parts.secure) rest.erase(0, kHttpsScheme.size());
  size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    parts.path = rest.substr(slash + 1);
    rest.resize(slash);
  }
  HostAndPort hostAndPort = SplitHostPort(rest);
  parts.host = std::move(hostAndPort.host);
  parts.port = hostAndPort.port ? ParsePortNumber(*hostAndPort.port)
                                : std::optional<int32_t>(parts.secure ? kHttpsPort : kHttpPort);
  return parts;
}

std::optional<StreamAddressParts> ParseStreamAddress(std::string_view address) {
  StreamAddressParts parts = SplitStreamAddress(address);
  if (!parts.port) return std::nullopt;
  return parts;
}
