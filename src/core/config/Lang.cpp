#include "config/Lang.h"

TLang Lang;
