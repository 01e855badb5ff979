#include "Program.h"

#include <QCoreApplication>
#include <QThread>

#include "actions/RecorderActions.h"

TMainFRM* MainFRM = nullptr;
TShoutCastFRM* ShoutCastFRM = nullptr;
TSongListFRM* SongListFRM = nullptr;
bool SongListShown = false;
bool BrowserShown = false;

namespace {
bool ended = false;
}  // namespace

void EndApplication() {
  ended = true;
  ShutdownEngine();
  // exit() outside a loop would make every later loop (a dialog's, a
  // message box's) return at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

bool ApplicationEnded() { return ended; }

void ClearApplicationEndedForTesting() { ended = false; }
