#include "Lang.h"

TLang Lang;
