#include "platform/Platform.h"

namespace platform {

// Placeholder until the terminal key test lands: no key is ever pressed.
void beginKeyWatch() {}
bool keyPressed() { return false; }
void endKeyWatch() {}

}  // namespace platform
