#include "ui/limits_cover.h"

#include <algorithm>
#include <string>

#include "platform/message.h"
#include "platform/paint.h"
#include "platform/region.h"
#include "platform/win_messages.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "ui/frame_state.h"

namespace kq5 {

namespace {
constexpr int kLeastClearHeight = 200;  // below this the graphs keep the whole window
}

win::RECT ClientClearOfLimits(win::HWND window)
{
    win::RECT client{};
    if (!window) return client;
    win::GetClientRect(window, &client);
    const win::HWND dialog = Frame().limitsDialog;
    if (!dialog || !win::IsWindow(dialog) || win::IsIconic(dialog) || !win::IsZoomed(window)) return client;
    win::RECT onScreen = client;
    win::MapWindowPoints(window, nullptr, reinterpret_cast<win::POINT*>(&onScreen), 2);
    win::RECT cover{};
    win::GetWindowRect(dialog, &cover);
    win::RECT common{};
    if (!win::IntersectRect(&common, &onScreen, &cover)) return client;
    win::RECT clear = client;
    if (cover.top + cover.bottom < onScreen.top + onScreen.bottom)
        clear.top = client.top + std::max(0, cover.bottom - onScreen.top);
    else
        clear.bottom = client.top + std::max(0, cover.top - onScreen.top);
    if (clear.bottom - clear.top < kLeastClearHeight) return client;
    return clear;
}

void RelayoutClearOfLimits()
{
    const win::HWND documents = Frame().mdiClient;
    if (!documents) return;
    for (win::HWND child = win::GetWindow(documents, win::GW_CHILD); child; child = win::GetWindow(child, win::GW_HWNDNEXT)) {
        // Only the windows that draw graphs; a schematic or a text scrolls under the dialog.
        const std::string kind = win::GetClassName(child);
        if (!win::IsZoomed(child) ||
            (kind != "analysis" && kind != "Performance" && kind != "MonteCarlo" && kind != "graph3d"))
            continue;
        win::RECT client{};
        win::GetClientRect(child, &client);
        win::SendMessage(child, win::WM_SIZE, win::SIZE_MAXIMIZED, win::MAKELPARAM(client.right, client.bottom));
        win::InvalidateRect(child, nullptr, win::TRUE);
    }
}

}  // namespace kq5
