#include <windows.h>

#include "platform/Platform.h"

namespace platform {

namespace {

void (*interruptHandler)() = nullptr;
HANDLE mainThread = nullptr;
LONG interrupted = 0;

// Should the handler block (the stopped main thread held a lock of the console output), the
// process still ends.
VOID CALLBACK forceExit(PVOID, BOOLEAN) { TerminateProcess(GetCurrentProcess(), 130); }

// Stops the main thread and waits until it really stands (SuspendThread only asks).
void stopMainThread() {
    if (!mainThread || SuspendThread(mainThread) == static_cast<DWORD>(-1)) return;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(mainThread, &context);
}

// The system calls this on a thread of its own. The main thread is stopped meanwhile, as a
// signal stops it elsewhere, so that no port write of it comes between the handler's. A
// handler that returns has left the rest to the main thread, which then goes on.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    if (InterlockedExchange(&interrupted, 1) != 0) return TRUE;
    stopMainThread();
    HANDLE timer = nullptr;
    CreateTimerQueueTimer(&timer, nullptr, forceExit, nullptr, 3000, 0, WT_EXECUTEONLYONCE);
    interruptHandler();
    if (timer) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
    if (mainThread) ResumeThread(mainThread);
    return TRUE;
}

}  // namespace

void onInterrupt(void (*handler)()) {
    if (!handler) return;
    const bool first = interruptHandler == nullptr;
    interruptHandler = handler;
    if (!first) return;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread,
                    0, FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace platform
