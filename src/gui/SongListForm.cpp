#include "SongListForm.h"

#include "Program.h"

TSongListFRM::TSongListFRM() : SkinnedWindow("Airwavebottler - Ripped songs") {
  setObjectName("TSongListFRM");
  SongListFRM = this;
  resize(316, 180);
}
