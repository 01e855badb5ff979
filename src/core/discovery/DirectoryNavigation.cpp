#include "discovery/DirectoryNavigation.h"

#include "discovery/DirectoryTemplates.h"
#include "discovery/DirectoryTransfer.h"
#include "discovery/DirectoryWindow.h"
#include "frontend/FrontEnd.h"
#include "config/Lang.h"
#include "config/Settings.h"
#include "text/TextUtil.h"

namespace {

std::string WithoutAboutPrefixes(std::string_view address) {
  return ReplaceAll(ReplaceAll(address, "about:blank/", ""), "about:", "");
}

bool IsWebAddress(std::string_view address) {
  std::string lower = LowerCase(address);
  return StartsWith(lower, "http://") || StartsWith(lower, "https://");
}

void Show(const std::string& html) {
  if (DirectoryWindow* window = TheDirectoryWindow()) window->LoadHTML(html);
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

bool DirectoryBeforeNavigate(std::string_view address, std::string_view targetFrame) {
  NavigationDecision decision = DecideNavigation(address, targetFrame);
  switch (decision.action) {
    case NavigationDecision::Action::Proceed:
      return false;
    case NavigationDecision::Action::TuneIn:
      TheFrontEnd().SetAddressText(decision.Text);
      return true;
    case NavigationDecision::Action::Fetch:
      DirectoryDownload.Path = decision.Text;
      StartDownload();
      return true;
    case NavigationDecision::Action::Block:
      return true;
  }
  return true;
}

void ApplyDirectoryAutoRefresh() {
  int32_t period = Settings.BrowserRefresh;
  DirectoryWindow* window = TheDirectoryWindow();
  if (period > 0 && window) window->StartAutoRefresh(period);
}

void DirectoryWindowCreated() {
  ApplyDirectoryAutoRefresh();
  DirectoryDownload.Path.clear();
  Show(DirectoryWelcomePage());
}

void StartDownload() {
  if (DirectoryWindow* window = TheDirectoryWindow()) window->StartTimeOutTimer(kDirectoryTimeOutMs);
  Show(DirectoryProgressPage());
  StartDirectoryTransfer();
}

void DirectoryRefresh() {
  DirectoryDownload.Path.clear();
  StartDownload();
}

void DirectoryTimeOut() {
  CancelDirectoryTransfer();
  if (DirectoryWindow* window = TheDirectoryWindow()) window->StopTimeOutTimer();
  Show(DirectoryTimeOutPage());
}

void DirectoryWindowClosed() { Show(DirectoryWelcomePage()); }
