#pragma once
// The open Analysis Limits dialog stands over the document area. A maximised document window
// lays its graphs out in the part of its client area the dialog leaves in sight, so that the
// dialog and the graphs share the area without one covering the other.
#include "platform/win_types.h"

namespace kq5 {

// The client rectangle of the window less the band the Limits dialog covers: the rows below the
// dialog when it stands over the window's upper half, the rows above it when it stands over the
// lower half. The whole client rectangle when the window is not maximised, no dialog is open,
// the dialog does not meet the window, or too little would be left to draw in.
win::RECT ClientClearOfLimits(win::HWND window);

// Lays the maximised document windows out again: the Limits dialog opened, moved or closed.
void RelayoutClearOfLimits();

}  // namespace kq5
