#pragma once
// The plain-text report of the running connection shown by the statistics window.

#include <string>

std::string BuildStatisticsReport();
