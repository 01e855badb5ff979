#pragma once
// The station directory window.

#include "Chrome.h"

class TShoutCastFRM : public SkinnedWindow {
  Q_OBJECT
 public:
  TShoutCastFRM();
};
