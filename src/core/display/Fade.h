#pragma once
// The main window's fade in at the start and out at the end: its opacity, a
// byte from 0 (invisible) to 255 (opaque), moves by 3 on each 11 ms step and
// lands on the end value from within 5 of it.

inline constexpr int kFadeStepMs = 11;

struct FadeStep {
  int opacity = 0;
  bool ended = false;  // the end value is reached: the fade stops
};

FadeStep NextFadeStep(int opacity, bool fadeIn);
