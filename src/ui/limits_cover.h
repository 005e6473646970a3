#pragma once
// The open Analysis Limits dialog stands over the document area. A window of graphs there,
// maximised or not, lays its graphs out on the screen in the part of its client area the dialog
// leaves in sight, and one that comes out restored under the dialog (restored from maximised or
// minimised, or opened) is fitted beside it, its caption and buttons with it: the dialog and
// the graphs share the area without one covering the other, whatever came first. Printed pages
// and pictures keep the whole area.
#include "platform/win_types.h"

namespace kq5 {

// The client rectangle of the window less what the Limits dialog covers: the largest band of it
// above, below, left or right of the dialog. The whole client rectangle when no dialog is in
// sight, the dialog does not meet the window, the window stands outside the document area, or
// no band is large enough to draw in.
win::RECT ClientClearOfLimits(win::HWND window);

// Lays the windows of graphs out again: the Limits dialog opened, moved or closed.
void RelayoutClearOfLimits();

// What a window of graphs does, after its default handling, with the messages that place it.
void FollowLimitsDialog(win::HWND window, win::UINT message, win::LPARAM lParam);

}  // namespace kq5
