// Not yet built: the YM2610.
#include "sound/ym2610/ym2610.h"
