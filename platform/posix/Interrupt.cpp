#include "platform/Platform.h"

namespace platform {

// Placeholder until interrupt handling lands.
void onInterrupt(void (*)()) {}

}  // namespace platform
