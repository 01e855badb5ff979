#include "ShoutCastForm.h"

#include "Program.h"

TShoutCastFRM::TShoutCastFRM() : SkinnedWindow("Airwavebottler - ShoutCast") {
  setObjectName("TShoutCastFRM");
  ShoutCastFRM = this;
  resize(825, 389);
}
