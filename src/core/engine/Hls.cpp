#include "engine/Hls.h"

#include <string>

#include "text/TextUtil.h"

bool IsHlsAddress(std::string_view address) {
  const size_t end = address.find_first_of("?#");
  return EndsWith(LowerCase(address.substr(0, end)), ".m3u8");
}

bool IsHlsContentType(std::string_view contentType) {
  const std::string type = Trim(LowerCase(contentType.substr(0, contentType.find(';'))));
  return type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl";
}
