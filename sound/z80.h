// Not yet built: the Z80 core.
#pragma once
