#pragma once
// Gives a new recording folder the program's icon and an info tip.
// Failures are ignored.

#include <string>

void SetFolderIcon(const std::string& folder);
