#pragma once
// The directory window's rules that need no browser: what happens to a
// navigation before it is made. The window passes addresses in the form its
// pages produce: everything is loaded under "about:blank", so relative links
// arrive as "about:" addresses.
//
// Pages come from the network. An address leaves a page only by these rules:
// a tune-in link fills the address box, any other link fetches a directory
// page from the directory site, and only http and https addresses aimed at a
// named frame or window are let through to the browser.

#include <string>
#include <string_view>

inline constexpr int kDirectoryTimeOutMs = 15000;

struct NavigationDecision {
  enum class Action {
    Proceed,  // let the browser go on
    TuneIn,   // cancel; Text goes into the main window's address box
    Fetch,    // cancel; Text is the directory page to fetch
    Block,    // cancel and do nothing
  };
  Action action = Action::Proceed;
  std::string Text;
};

NavigationDecision DecideNavigation(std::string_view address, std::string_view targetFrame);

// The address that pages are loaded under. The browser never fetches it: its
// host lies in a domain that is never resolved, and every navigation to it
// is decided by the rules first.
inline constexpr std::string_view kDirectoryPageBase = "http://directory.invalid/";
// A browser's address in the form the rules expect: one under the page base
// becomes "about:blank" followed by its path and query ("about:blank/sbin/x.pls",
// "about:blank/index.phtml?s=jazz"), as links of a page loaded into
// "about:blank" read; any other address stays as it is.
std::string RuleAddress(std::string_view address);

// The text without CR and LF, so that it cannot add lines to a request.
std::string StripLineBreaks(std::string_view text);
