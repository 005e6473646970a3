/*
 * Registers window classes and makes, handles and destroys plot windows so that they work as MDI
 * children of the frame or as plain top-level windows. Each function decides between the two cases
 * on its own by checking Frame().mdiClient, and for an existing window by also checking whether
 * that client is its parent. Creation, default handling and destruction therefore agree as long as
 * the frame's client stays the same over the window's life.
 */
#include "ui/window_class.h"

#include "ui/frame_state.h"
#include "ui/limits_cover.h"
#include "platform/cursor.h"
#include "platform/mdi.h"
#include "platform/message.h"
#include "platform/win_styles.h"
#include "platform/window.h"

namespace kq5 {

void RegisterArrowClass(const char* name, win::WNDPROC proc, win::HBRUSH background)
{
    win::WNDCLASS wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    wc.hbrBackground = background;
    win::RegisterClass(&wc);
}

bool RegisterPlotWindowClass(const char* name, win::WNDPROC proc, win::HBRUSH background)
{
    win::WNDCLASS existing;
    // A class already known under this name counts as success without registering it again, so the
    // function may be called before every window.
    if (win::GetClassInfo(nullptr, name, &existing)) return true;
    win::WNDCLASS wc;
    wc.style = win::CS_HREDRAW | win::CS_VREDRAW | win::CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return win::RegisterClass(&wc) != 0;
}

win::HWND CreatePlotChildWindow(const char* className, const std::string& title)
{
    if (win::HWND client = Frame().mdiClient) {
        win::MDICREATESTRUCT create;
        create.szClass = className;
        create.szTitle = title.c_str();
        // CW_USEDEFAULT in all four fields lets the MDI client choose the child's position and
        // size.
        create.x = create.y = create.cx = create.cy = win::CW_USEDEFAULT;
        // The MDI client answers WM_MDICREATE with the new child's handle, or zero when it cannot
        // make it.
        return reinterpret_cast<win::HWND>(win::SendMessage(client, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&create)));
    }
    return win::CreateWindowEx(0, className, title.c_str(), win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 800, 600,
                               nullptr, nullptr, nullptr, nullptr);
}

bool IsFrameMdiChild(win::HWND hwnd)
{
    const win::HWND client = Frame().mdiClient;
    // A window counts as an MDI child only while the frame has a client and that client is its
    // direct parent.
    return client != nullptr && win::GetParent(hwnd) == client;
}

void DestroyPlotChildWindow(win::HWND hwnd)
{
    // An MDI child is destroyed through its client with WM_MDIDESTROY, so the client keeps its own
    // list and menus in step; other windows go to DestroyWindow.
    if (IsFrameMdiChild(hwnd)) win::SendMessage(Frame().mdiClient, win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(hwnd), 0);
    else win::DestroyWindow(hwnd);
}

win::LRESULT DefaultPlotWindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    const win::LRESULT result = IsFrameMdiChild(hwnd) ? win::DefMDIChildProc(hwnd, message, wParam, lParam)
                                                      : win::DefWindowProc(hwnd, message, wParam, lParam);
    // The default result is taken first and returned unchanged; FollowLimitsDialog only sees the
    // message and its lParam afterwards.
    FollowLimitsDialog(hwnd, message, lParam);
    return result;
}

}  // namespace kq5
