#include "Program.h"

#include <QCoreApplication>

#include "actions/RecorderActions.h"

TMainFRM* MainFRM = nullptr;
TShoutCastFRM* ShoutCastFRM = nullptr;
TSongListFRM* SongListFRM = nullptr;
bool SongListShown = false;
bool BrowserShown = false;

void EndApplication() {
  ShutdownEngine();
  QCoreApplication::exit(0);
}
