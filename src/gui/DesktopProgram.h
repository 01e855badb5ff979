#pragma once
// The desktop program as start-up makes it: the engine's front end, then the
// main window (whose creation loads the settings and the language), the
// directory window, the ripped-songs window and the station search pane, in
// this order, wired to each other. Only the main window is shown, by the caller. The statistics,
// settings and about windows are made by the main window when they open.
// Destroying the program shuts the engine down first, so that no worker
// outlives the windows.

#include <string>

#include "MainForm.h"
#include "QtFrontEnd.h"
#include "RadioBrowserForm.h"
#include "ShoutCastForm.h"
#include "SongListForm.h"

class DesktopProgram {
 public:
  // `home` is the program folder (empty: the executable's).
  explicit DesktopProgram(const std::string& home);
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  QtFrontEnd& FrontEnd() { return frontEnd_; }
  TMainFRM& Main() { return main_; }
  TShoutCastFRM& Directory() { return directory_; }
  TSongListFRM& SongList() { return songList_; }
  TRadioBrowserFRM& RadioBrowser() { return radioBrowser_; }

 private:
  QtFrontEnd frontEnd_;
  TMainFRM main_;
  TShoutCastFRM directory_;
  TSongListFRM songList_;
  TRadioBrowserFRM radioBrowser_;
};
