#include "discovery/DirectoryTemplates.h"

#include "config/HtmlResources.h"
#include "config/Lang.h"
#include "text/TextUtil.h"

std::string FillTemplate(std::string_view name, std::string_view placeholder, std::string_view content) {
  return ReplaceAll(ReadHTMLResource(name), placeholder, content);
}

std::string DirectoryWelcomePage() { return DirectoryPageFrame(Lang.BrowserWelcome.Get()); }

std::string DirectoryProgressPage() {
  return FillTemplate("processmsg", "%Header%", Lang.ShoutCastDownloadMSG.Get());
}

std::string DirectoryTimeOutPage() { return DirectoryPageFrame(Lang.BrowserReadTimeOut.Get()); }

std::string DirectoryPageFrame(std::string_view body) { return FillTemplate("htmlbody", "%DATA%", body); }
