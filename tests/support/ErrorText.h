#pragma once
// The text of the TcpError that `action` throws, or "no error".

#include <functional>
#include <string>

#include "net/NetErrors.h"

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const TcpError& error) {
    return error.what();
  }
  return "no error";
}
