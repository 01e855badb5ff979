#pragma once
// The program's windows that live from start to end, and the two flags that
// tell which of the secondary windows the user opened from the main window.

class TMainFRM;
class TShoutCastFRM;
class TSongListFRM;

// Created at start-up in this order; none before and after.
extern TMainFRM* MainFRM;
extern TShoutCastFRM* ShoutCastFRM;
extern TSongListFRM* SongListFRM;

// The ripped-songs window or the directory window was opened with its
// button and not closed since.
extern bool SongListShown;
extern bool BrowserShown;

// Ends the program: the engine is shut down (its workers finish, the
// recording's documents are written) and the running event loop leaves.
// Outside of any event loop (a test driving the windows) there is no loop
// to leave; ApplicationEnded tells that the end came.
void EndApplication();
bool ApplicationEnded();
void ClearApplicationEndedForTesting();
