#include "display/Fade.h"

FadeStep NextFadeStep(int opacity, bool fadeIn) {
  if (fadeIn) return opacity < 250 ? FadeStep{opacity + 3, false} : FadeStep{255, true};
  return opacity > 5 ? FadeStep{opacity - 3, false} : FadeStep{0, true};
}
