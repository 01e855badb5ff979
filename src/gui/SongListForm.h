#pragma once
// The ripped-songs window.

#include "Chrome.h"

class TSongListFRM : public SkinnedWindow {
  Q_OBJECT
 public:
  TSongListFRM();
};
