#include "discovery/DirectoryWindow.h"

namespace {
DirectoryWindow* window = nullptr;
}  // namespace

void SetDirectoryWindow(DirectoryWindow* directoryWindow) { window = directoryWindow; }
DirectoryWindow* TheDirectoryWindow() { return window; }
