#pragma once
// Where the Analysis Limits dialog stands on the program's screen: the program lays it out with
// the analysis window, so journeys read its place from a capture rather than assume one.
#include "journey.h"

namespace kq5::journey {

// The top left of the active Limits dialog's caption (its first row and column of the active
// caption colour), told apart from the frame's and the analysis window's captions by its width.
struct LimitsPlace {
    bool found = false;
    int x = 0;
    int y = 0;
    // A point of the dialog given as it stood when it opened at the top left of a maximised
    // frame (caption from 5,86), as the journeys' older captures show it.
    int X(int oldX) const { return oldX - 5 + x; }
    int Y(int oldY) const { return oldY - 86 + y; }
};

inline LimitsPlace FindLimitsDialog(const Shot& shot)
{
    constexpr std::uint32_t kActiveCaption = 0x000080;
    for (int y = 0; y < shot.height; ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < shot.width; ++x)
            if (shot.At(x, y) == kActiveCaption) {
                if (first < 0) first = x;
                last = x;
                ++count;
            }
        // The dialog is some 710 pixels wide; the frame's caption and the plot's are wider.
        if (count > 300 && last - first > 600 && last - first < 720) return LimitsPlace{true, first, y};
    }
    return {};
}

inline LimitsPlace FindLimitsDialog(Journey& journey) { return FindLimitsDialog(journey.Capture()); }

// Clicks the close box of the active Limits dialog, wherever it stands; false when none is seen.
inline bool CloseLimitsDialog(Journey& journey)
{
    const LimitsPlace place = FindLimitsDialog(journey);
    if (!place.found) return false;
    journey.Click(place.X(698), place.Y(94));
    return true;
}

}  // namespace kq5::journey
