// The message queue: posting and sending, retrieval in the classic order, dispatch, nested loops.
#include <cstdio>

#include "platform/backend.h"
#include "platform/caret_internal.h"
#include "platform/user_state.h"

namespace win {

namespace {

// Handle value that PostMessage and SendMessage treat as every top-level window, each child of the
// desktop.
const HWND kBroadcast = reinterpret_cast<HWND>(0xFFFF);

// A 0..0 range matches every message; otherwise both bounds are inclusive.
bool RangeHas(UINT filterMin, UINT filterMax, UINT msg) {
    return (filterMin == 0 && filterMax == 0) || (msg >= filterMin && msg <= filterMax);
}

// Core of GetMessage, PeekMessage and WaitMessage: lets the backend read, pump and present, ticks
// the caret, then searches the sources in the queue's order and returns the first match.
bool FetchMessage(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    auto& u = User();
    auto& q = u.queue;
    Backend& backend = CurrentBackend();
    backend.QueueRead();
    backend.PumpEvents();
    backend.Present(false);
    DWORD now = LayerNow();
    CaretBlinkTick(now);

    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!MessageMatches(*it, filter, filterMin, filterMax)) continue;
        *msg = *it;
        // Without removal the message stays, so a peek and then a get return the same one; the
        // last message time and position are updated either way.
        if (remove) q.posted.erase(it);
        q.lastMsgTime = msg->time;
        q.lastMsgPos = msg->pt;
        return true;
    }
    // Quit is a flag, not a queued message, so it comes only once no matching posted message is
    // left; peeking leaves the flag set.
    if (q.quitPosted && RangeHas(filterMin, filterMax, WM_QUIT)) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(q.quitCode);
        msg->time = now;
        msg->pt = q.cursorPos;
        if (remove) q.quitPosted = false;
        return true;
    }
    QueuePointerCrossing();
    PendingInput pending;
    // RemoveInput may refuse an event (a keyboard hook can discard a key); the loop then peeks the
    // next one.
    while (PeekInput(filter, filterMin, filterMax, &pending)) {
        if (RemoveInput(pending, msg, remove)) return true;
    }
    // WM_PAINT is never removed here: it returns until the window's update state is cleared, which
    // BeginPaint, validation or DispatchMessage does.
    if (RangeHas(filterMin, filterMax, WM_PAINT)) {
        if (WindowObject* w = FindWindowNeedingPaint(filter)) {
            *msg = MSG{};
            msg->hwnd = w;
            msg->message = WM_PAINT;
            msg->time = now;
            msg->pt = q.cursorPos;
            return true;
        }
    }
    // Timers are checked last, so a steady timer cannot hold back input or paint.
    if (RangeHas(filterMin, filterMax, WM_TIMER) && FindDueTimer(filter, now, msg, remove)) {
        q.lastMsgTime = msg->time;
        return true;
    }
    return false;
}

}  // namespace

DWORD LayerNow() { return CurrentBackend().Now(); }

bool MessageMatches(const MSG& m, HWND filter, UINT filterMin, UINT filterMax) {
    if (!RangeHas(filterMin, filterMax, m.message)) return false;
    // A window filter also accepts messages for its descendants.
    return !filter || m.hwnd == filter || IsChild(filter, m.hwnd);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& q = User().queue;
    // A broadcast posts a separate copy to each top-level window.
    if (hwnd == kBroadcast) {
        for (auto* w : DesktopObject()->children) PostMessage(w, msg, wParam, lParam);
        return TRUE;
    }
    // A null handle is queued as a message for the thread; a dead one fails.
    if (hwnd && !LiveWindow(hwnd)) return FALSE;
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    // Time and pointer position are stamped when posted, not when retrieved.
    m.time = LayerNow();
    m.pt = q.cursorPos;
    q.posted.push_back(m);
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == kBroadcast) {
        // Copied first, since a procedure may create or destroy top-level windows during the loop;
        // each is checked again before its send.
        std::vector<HWND> tops(DesktopObject()->children.begin(), DesktopObject()->children.end());
        for (HWND t : tops)
            if (LiveWindow(t)) SendMessage(t, msg, wParam, lParam);
        return 0;
    }
    auto* w = LiveWindow(hwnd);
    if (!w) return 0;
    // Sent messages bypass the queue: the procedure runs now, on this stack.
    if (!w->proc) return DefWindowProc(hwnd, msg, wParam, lParam);
    return w->proc(hwnd, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    auto& q = User().queue;
    // A second call before the quit is retrieved only replaces the exit code.
    q.quitPosted = true;
    q.quitCode = exitCode;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    return FetchMessage(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

namespace {

// How long the queue can sleep before something falls due; -1 for ever.
int NextWakeUp(UINT filterMin, UINT filterMax) {
    DWORD now = LayerNow();
    int wait = -1;
    // Keeps the smallest non-negative delay: a timer due in 50 ms and no journal give 50; all -1
    // gives -1, sleeping until an event.
    auto consider = [&](int ms) {
        if (ms >= 0 && (wait < 0 || ms < wait)) wait = ms;
    };
    if (RangeHas(filterMin, filterMax, WM_TIMER)) consider(MsUntilNextTimer(now));
    consider(JournalDelayRemaining(now));
    // A blinking caret wakes a real display, never the test clock.
    if (CurrentBackend().Kind() == BackendKind::Sdl) consider(CaretBlinkTick(now));
    return wait;
}

}  // namespace

DWORD GetQueueStatus(UINT flags) {
    const auto& q = User().queue;
    // Example: one posted message and a queued key, asked with QS_KEY only, give QS_KEY in both
    // the high and the low word.
    UINT kinds = !q.posted.empty() || q.quitPosted ? QS_POSTMESSAGE : 0;
    for (const InputEvent& e : q.input) {
        switch (e.kind) {
        case InputEvent::Kind::Key:
        case InputEvent::Kind::Char: kinds |= QS_KEY; break;
        case InputEvent::Kind::Move: kinds |= QS_MOUSEMOVE; break;
        // Every input kind other than key, char and move counts as a mouse button.
        default: kinds |= QS_MOUSEBUTTON; break;
        }
    }
    kinds &= flags;
    return (kinds << 16) | kinds;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    for (;;) {
        // Only WM_QUIT ends the loop with FALSE; a null msg gives -1.
        if (FetchMessage(msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
        if (!CurrentBackend().WaitForEvents(NextWakeUp(filterMin, filterMax))) {
            // Nothing can ever arrive (a headless run with no input left): end the loop rather
            // than hang.
            std::fprintf(stderr, "kq5: message loop has nothing left to wait for; quitting\n");
            // The quit posted here is returned by the next pass.
            PostQuitMessage(0);
        }
    }
}

BOOL WaitMessage() {
    MSG m;
    // Peeks without removing, so what waits stays for the next GetMessage.
    if (FetchMessage(&m, nullptr, 0, 0, false)) return TRUE;
    return CurrentBackend().WaitForEvents(NextWakeUp(0, 0)) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    auto& q = User().queue;
    // A timer message whose lParam holds a procedure goes to that procedure, not to the window.
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure that a live timer was given is ever called.
        for (const auto& t : q.timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                TIMERPROC proc = t.proc;
                proc(msg->hwnd, WM_TIMER, msg->wParam, LayerNow());
                return 0;
            }
        return 0;
    }
    auto* w = LiveWindow(msg->hwnd);
    if (!w) return 0;
    // dispatchDepth counts dispatches in progress, nested ones included.
    ++q.dispatchDepth;
    LRESULT r = 0;
    if (msg->message == WM_PAINT) {
        // Reset so that only validation done during this paint counts.
        w->validatedSinceDispatch = false;
        r = SendMessage(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
        if (auto* still = LiveWindow(msg->hwnd); still && NeedsPaint(still) && !still->validatedSinceDispatch) {
            // A procedure that ignores WM_PAINT must not make it come back for ever.
            still->update.Clear();
            still->internalPaint = false;
            still->erasePending = false;
            still->ncPaintPending = false;
        }
    } else {
        r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
    --User().queue.dispatchDepth;
    return r;
}

DWORD GetMessageTime() { return User().queue.lastMsgTime; }

DWORD GetMessagePos() {
    POINT p = User().queue.lastMsgPos;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// A single thread: every caller gets the same id.
DWORD GetCurrentThreadId() { return 1; }

bool RunNestedLoop(const std::function<bool()>& done, const std::function<bool(MSG&)>& filter) {
    MSG m;
    while (!done()) {
        BOOL r = GetMessage(&m, nullptr, 0, 0);
        if (r == 0 || r == -1) {
            PostQuitMessage(static_cast<int>(m.wParam));
            return false;
        }
        // A message the filter handled skips translation and dispatch.
        if (filter && filter(m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return true;
}

}  // namespace win
