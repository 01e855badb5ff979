#pragma once
#include <string>
inline std::string ProgramVersion() { return "0.7.1.9"; }
inline constexpr const char* kHomePage = "https://airwavebottler.example.org/";
