#include "ui/limits_cover.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "platform/message.h"
#include "platform/paint.h"
#include "platform/region.h"
#include "platform/win_messages.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "ui/frame_state.h"
#include "ui/window_class.h"

namespace kq5 {

namespace {

// Below these the graphs keep the whole window rather than a strip beside the dialog.
constexpr int kLeastClearWidth = 300;
constexpr int kLeastClearHeight = 200;
// Posted to a window of graphs that came out restored: by then whatever placed it (the arranging
// of the windows, a remembered placement) has done so.
constexpr win::UINT kFitBesideLimits = win::WM_APP + 2;

win::HWND DialogInSight()
{
    const win::HWND dialog = Frame().limitsDialog;
    if (!dialog || !win::IsWindow(dialog) || win::IsIconic(dialog)) return nullptr;
    return dialog;
}

// Only a window in the document area shares it; one standing on its own (a batch run's, a
// test's) has nothing to share.
bool InDocumentArea(win::HWND window) { return window && IsFrameMdiChild(window) && !win::IsIconic(window); }

bool ShownRestored(win::HWND window)
{
    return InDocumentArea(window) && win::IsWindowVisible(window) && !win::IsZoomed(window);
}

// Whether each window of graphs was last seen on the screen restored.
std::unordered_map<win::HWND, bool>& SeenRestored()
{
    static std::unordered_map<win::HWND, bool> seen;
    return seen;
}

int Area(const win::RECT& r) { return std::max(0, r.right - r.left) * std::max(0, r.bottom - r.top); }

// The largest band of the rectangle above, below, left or right of the cover that is at least
// that wide and high; the rectangle itself when the cover does not meet it or no band is.
win::RECT LargestPartBeside(const win::RECT& r, const win::RECT& cover, int leastWidth, int leastHeight)
{
    win::RECT common{};
    if (!win::IntersectRect(&common, &r, &cover)) return r;
    const std::array<win::RECT, 4> bands{
        win::RECT{r.left, r.top, r.right, std::min(r.bottom, cover.top)},
        win::RECT{r.left, std::max(r.top, cover.bottom), r.right, r.bottom},
        win::RECT{r.left, r.top, std::min(r.right, cover.left), r.bottom},
        win::RECT{std::max(r.left, cover.right), r.top, r.right, r.bottom},
    };
    win::RECT best = r;
    int bestArea = 0;
    for (const win::RECT& band : bands) {
        if (band.right - band.left < leastWidth || band.bottom - band.top < leastHeight || Area(band) <= bestArea) continue;
        best = band;
        bestArea = Area(band);
    }
    return best;
}

bool DrawsGraphs(win::HWND window)
{
    const std::string kind = win::GetClassName(window);
    return kind == "analysis" || kind == "Performance" || kind == "MonteCarlo" || kind == "graph3d";
}

// The window lays itself out again for its present client area, and is drawn again whole.
void Relayout(win::HWND window)
{
    win::RECT client{};
    win::GetClientRect(window, &client);
    win::SendMessage(window, win::WM_SIZE, win::IsZoomed(window) ? win::SIZE_MAXIMIZED : win::SIZE_RESTORED,
                     win::MAKELPARAM(client.right, client.bottom));
    win::InvalidateRect(window, nullptr, win::TRUE);
}

// A restored window under the dialog takes the largest band of its place beside the dialog, so
// that its caption and buttons are in sight too; where no band leaves room enough, it stays and
// lays its graphs out beside the dialog.
void FitBesideLimits(win::HWND window)
{
    const win::HWND dialog = DialogInSight();
    if (!dialog || !ShownRestored(window)) return;
    win::RECT outer{}, client{}, cover{};
    win::GetWindowRect(window, &outer);
    win::GetClientRect(window, &client);
    win::GetWindowRect(dialog, &cover);
    const int frameWidth = (outer.right - outer.left) - (client.right - client.left);
    const int frameHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    win::RECT part = LargestPartBeside(outer, cover, kLeastClearWidth + frameWidth, kLeastClearHeight + frameHeight);
    if (win::EqualRect(&part, &outer)) {
        Relayout(window);
        return;
    }
    win::MapWindowPoints(nullptr, win::GetParent(window), reinterpret_cast<win::POINT*>(&part), 2);
    win::MoveWindow(window, part.left, part.top, part.right - part.left, part.bottom - part.top, win::TRUE);
}

}  // namespace

win::RECT ClientClearOfLimits(win::HWND window)
{
    win::RECT client{};
    if (!window) return client;
    win::GetClientRect(window, &client);
    const win::HWND dialog = DialogInSight();
    if (!dialog || !InDocumentArea(window)) return client;
    win::RECT onScreen = client;
    win::MapWindowPoints(window, nullptr, reinterpret_cast<win::POINT*>(&onScreen), 2);
    win::RECT cover{};
    win::GetWindowRect(dialog, &cover);
    win::RECT clear = LargestPartBeside(onScreen, cover, kLeastClearWidth, kLeastClearHeight);
    win::MapWindowPoints(nullptr, window, reinterpret_cast<win::POINT*>(&clear), 2);
    return clear;
}

void RelayoutClearOfLimits()
{
    const win::HWND documents = Frame().mdiClient;
    if (!documents) return;
    for (win::HWND child = win::GetWindow(documents, win::GW_CHILD); child; child = win::GetWindow(child, win::GW_HWNDNEXT))
        // Only the windows that draw graphs; a schematic or a text scrolls under the dialog.
        if (!win::IsIconic(child) && DrawsGraphs(child)) Relayout(child);
}

void FollowLimitsDialog(win::HWND window, win::UINT message, win::LPARAM lParam)
{
    switch (message) {
    case win::WM_WINDOWPOSCHANGED: {
        const bool restored = ShownRestored(window);
        bool& seen = SeenRestored()[window];
        const bool cameOut = restored && !seen;
        seen = restored;
        if (!restored || !DialogInSight()) return;
        const auto* place = reinterpret_cast<const win::WINDOWPOS*>(lParam);
        if (cameOut) win::PostMessage(window, kFitBesideLimits, 0, 0);
        // Moved without a change of size: nothing else tells it that another part is in sight.
        else if (place && !(place->flags & win::SWP_NOMOVE) && (place->flags & win::SWP_NOSIZE)) Relayout(window);
        return;
    }
    case kFitBesideLimits: FitBesideLimits(window); return;
    case win::WM_NCDESTROY: SeenRestored().erase(window); return;
    default: return;
    }
}

}  // namespace kq5
