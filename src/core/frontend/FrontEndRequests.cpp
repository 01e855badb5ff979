#include "frontend/FrontEndRequests.h"

#include <atomic>
#include <iostream>

void StandardErrorRequests::ShowConsoleMessage(const std::string& message) { std::cerr << message << std::endl; }
void StandardErrorRequests::SetAddressText(const std::string&) {}
void StandardErrorRequests::RefillAddressBox(const std::vector<std::string>&, const std::string&) {}
void StandardErrorRequests::EnableSchedulerTimer() {}
void StandardErrorRequests::PressStart() {}
void StandardErrorRequests::ShowMessageBox(const std::string& text) { std::cerr << text << std::endl; }
bool StandardErrorRequests::KeepsRecentAddresses() const { return false; }

namespace {

StandardErrorRequests standardError;
std::atomic<FrontEndRequests*> installed{nullptr};

}  // namespace

void SetFrontEndRequests(FrontEndRequests* requests) { installed = requests; }

FrontEndRequests& TheFrontEndRequests() {
  FrontEndRequests* requests = installed.load();
  return requests ? *requests : standardError;
}
