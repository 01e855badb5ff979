#include "engine/StreamAddress.h"

#include "engine/StreamClient.h"
#include "net/HostPort.h"
#include "text/TextUtil.h"

bool ParseStreamAddress(std::string_view address) {
  std::string rest = ReplaceAll(address, "http://", "");
  size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    StreamClient.Path = rest.substr(slash + 1);
    rest.resize(slash);
  } else {
    StreamClient.Path = "";
  }
  HostAndPort parts = SplitHostPort(rest);
  if (!parts.port) {
    StreamClient.Port = 80;
    StreamClient.Host = parts.host;
    return true;
  }
  std::optional<int32_t> port = ParsePortNumber(*parts.port);
  if (!port) return false;
  StreamClient.Port = *port;
  StreamClient.Host = parts.host;
  return true;
}
