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
constexpr int kLeastClearWidth = 300;
}

win::RECT ClientClearOfLimits(win::HWND window)
{
    win::RECT client{};
    if (!window) return client;
    win::GetClientRect(window, &client);
    const win::HWND dialog = Frame().limitsDialog;
    if (!dialog || !win::IsWindow(dialog) || win::IsIconic(dialog) || win::IsIconic(window)) return client;
    win::RECT onScreen = client;
    win::MapWindowPoints(window, nullptr, reinterpret_cast<win::POINT*>(&onScreen), 2);
    win::RECT cover{};
    win::GetWindowRect(dialog, &cover);
    win::RECT common{};
    if (!win::IntersectRect(&common, &onScreen, &cover)) return client;
    // The rows below the dialog (or above it, when it stands over the lower half), or the
    // columns beside it, when a window smaller than the frame has them larger.
    win::RECT rows = client;
    if (cover.top + cover.bottom < onScreen.top + onScreen.bottom)
        rows.top = client.top + std::max(0, cover.bottom - onScreen.top);
    else
        rows.bottom = client.top + std::max(0, cover.top - onScreen.top);
    win::RECT columns = client;
    if (cover.left + cover.right < onScreen.left + onScreen.right)
        columns.left = client.left + std::max(0, cover.right - onScreen.left);
    else
        columns.right = client.left + std::max(0, cover.left - onScreen.left);
    const auto area = [](const win::RECT& r) { return std::max(0, r.right - r.left) * std::max(0, r.bottom - r.top); };
    const bool useColumns = area(columns) > area(rows) && columns.right - columns.left >= kLeastClearWidth;
    const win::RECT clear = useColumns ? columns : rows;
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
        if (win::IsIconic(child) ||
            (kind != "analysis" && kind != "Performance" && kind != "MonteCarlo" && kind != "graph3d"))
            continue;
        win::RECT client{};
        win::GetClientRect(child, &client);
        win::SendMessage(child, win::WM_SIZE, win::IsZoomed(child) ? win::SIZE_MAXIMIZED : win::SIZE_RESTORED,
                         win::MAKELPARAM(client.right, client.bottom));
        win::InvalidateRect(child, nullptr, win::TRUE);
    }
}

}  // namespace kq5
