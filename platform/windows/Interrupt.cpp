#include <windows.h>

#include "platform/Platform.h"

namespace platform {

namespace {

// A handler still running after this long is taken to wait for a lock of the console output
// that the stopped main thread holds: the main thread goes on again, by then the handler has
// switched the board off and released the port.
constexpr DWORD kReleaseMainMs = 500;
// Still running after this long, the process ends all the same.
constexpr DWORD kForceExitMs = 3000;
constexpr UINT kInterruptedStatus = 130;

void (*interruptHandler)() = nullptr;
HANDLE mainThread = nullptr;
LONG interrupted = 0;
LONG mainStopped = 0;

// Stops the main thread and waits until it really stands (SuspendThread only asks).
void stopMainThread() {
    if (!mainThread || SuspendThread(mainThread) == static_cast<DWORD>(-1)) return;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(mainThread, &context);
    mainStopped = 1;
}

void releaseMainThread() {
    if (InterlockedExchange(&mainStopped, 0) == 1) ResumeThread(mainThread);
}

VOID CALLBACK onReleaseTimer(PVOID, BOOLEAN) { releaseMainThread(); }
VOID CALLBACK onExitTimer(PVOID, BOOLEAN) {
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
}

HANDLE startTimer(WAITORTIMERCALLBACK callback, DWORD ms) {
    HANDLE timer = nullptr;
    if (!CreateTimerQueueTimer(&timer, nullptr, callback, nullptr, ms, 0, WT_EXECUTEONLYONCE))
        return nullptr;
    return timer;
}

void cancelTimer(HANDLE timer) {
    if (timer) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
}

bool isInterrupt(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
           event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

bool endsProcess(DWORD event) { return event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT; }

// The system calls this on a thread of its own. The main thread is stopped meanwhile, as a
// signal stops it elsewhere, so that no port write of it comes between the handler's. A
// handler that returns has left the rest to the main thread, which then goes on to its next
// safe point and ends the process; after a console close the system would end it as soon as
// this returns, so it waits for the main thread (the system allows a few seconds).
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (!isInterrupt(event)) return FALSE;
    if (InterlockedExchange(&interrupted, 1) != 0) return TRUE;
    stopMainThread();
    HANDLE release = startTimer(onReleaseTimer, kReleaseMainMs);
    HANDLE forceExit = startTimer(onExitTimer, kForceExitMs);
    interruptHandler();
    cancelTimer(release);
    releaseMainThread();
    if (endsProcess(event)) {
        Sleep(kForceExitMs);
        TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    }
    cancelTimer(forceExit);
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
