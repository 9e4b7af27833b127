// Must not compile: the frame-set core sees only its own headers and Qt Core.
#include "frameset/ui/child_window.h"
