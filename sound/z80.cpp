// Not yet built: the Z80 core.
#include "sound/z80.h"
