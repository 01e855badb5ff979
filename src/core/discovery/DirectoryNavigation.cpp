#include "discovery/DirectoryNavigation.h"

#include <utility>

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

NavigationDecision DecideNavigation(std::string_view address, std::string_view targetFrame, std::string_view site) {
  using Action = NavigationDecision::Action;
  if (EndsWith(address, ".pls")) {
    std::string tuneIn = StripLineBreaks(Trim(WithoutAboutPrefixes(address)));
    // A link of the page itself: a path on the directory site.
    if (StartsWith(address, "about:"))
      tuneIn = std::string(site) + "/" + (StartsWith(tuneIn, "/") ? tuneIn.substr(1) : tuneIn);
    return {Action::TuneIn, tuneIn};
  }
  if (address != "about:blank" && targetFrame.empty())
    return {Action::Fetch, StripLineBreaks(WithoutAboutPrefixes(address))};
  // The page loads itself into "about:blank"; the advertising frame and the
  // credit links open web pages in frames and windows of their own. Nothing
  // else aimed at a named frame (scripts, local files) is opened.
  if (address == "about:blank" || IsWebAddress(address)) return {Action::Proceed, {}};
  return {Action::Block, {}};
}

void PageInitiative::UserActed() {
  navigationsLeft_ = kNavigationsPerAction;
  outsideLeft_ = true;
}

bool PageInitiative::MayNavigate() {
  if (navigationsLeft_ <= 0) return false;
  --navigationsLeft_;
  return true;
}

bool PageInitiative::MayOpenOutside() { return std::exchange(outsideLeft_, false); }
