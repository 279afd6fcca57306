// Compiled with the engine's include root: a header of the operations, a layer above, must
// not be found there.
#include "ops/Session.h"
