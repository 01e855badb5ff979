#include "discovery/DirectoryNavigation.h"

#include "text/TextUtil.h"

namespace {

std::string WithoutAboutPrefixes(std::string_view address) {
  return ReplaceAll(ReplaceAll(address, "about:blank/", ""), "about:", "");
}

bool IsWebAddress(std::string_view address) {
  std::string lower = LowerCase(address);
  return StartsWith(lower, "http://") || StartsWith(lower, "https://");
}

}  // namespace

std::string StripLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n') result += c;
  return result;
}

std::string RuleAddress(std::string_view address) {
  if (!StartsWith(LowerCase(address.substr(0, kDirectoryPageBase.size())), kDirectoryPageBase))
    return std::string(address);
  // The base ends in "/": keep that slash as the path's first character.
  std::string rest(address.substr(kDirectoryPageBase.size() - 1));
  // A fragment names a place in the page, never part of the request.
  rest = rest.substr(0, rest.find('#'));
  return "about:blank" + rest;
}

NavigationDecision DecideNavigation(std::string_view address, std::string_view targetFrame) {
  using Action = NavigationDecision::Action;
  if (EndsWith(address, ".pls"))
    return {Action::TuneIn, StripLineBreaks(Trim(WithoutAboutPrefixes(address)))};
  if (address != "about:blank" && targetFrame.empty())
    return {Action::Fetch, StripLineBreaks(WithoutAboutPrefixes(address))};
  // The page loads itself into "about:blank"; the advertising frame and the
  // credit links open web pages in frames and windows of their own. Nothing
  // else aimed at a named frame (scripts, local files) is opened.
  if (address == "about:blank" || IsWebAddress(address)) return {Action::Proceed, {}};
  return {Action::Block, {}};
}
