/*
 * Routes a command id from an analysis or performance window to the plot action it names, and
 * returns 0 when the id was handled or 1 when it was not, so the caller can offer it elsewhere.
 * Single commands go through a switch. Arrows, Ctrl arrows, scope options and cursor searches are
 * matched as inclusive id ranges, so they rely on each group's ids being consecutive in the
 * generated command list. Some commands only change a setting and repaint; others pass to the
 * shared plot, cursor and zoom services.
 */
#include "plots/plot_view_commands.h"

#include <algorithm>

#include "ui/edit_mode.h"
#include "ui/window_record.h"
#include "platform/paint.h"
#include "plots/axis_ranges.h"
#include "plots/curve_ranges.h"
#include "results/curve_record.h"
#include "plots/plot_click_services.h"
#include "plots/plot_cursors.h"
#include "plots/plot_layout.h"
#include "plots/plot_view.h"
#include "results/plot_view_settings.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Both ends are inclusive, so the first and the last id of a group both count as inside it.
bool IdInRange(int id, int first, int last) { return id >= first && id <= last; }

// The base-line option has a flag of its own. Every other scope option becomes a bit by its offset
// from kScopeOptionFirst, so the third option id gives 1u << 2.
std::uint32_t OptionBit(int id) { return id == cmd::kBaseLine ? kPlotBaseLine : 1u << (id - cmd::kScopeOptionFirst); }

void Invalidate(WindowRecord* window)
{
    if (window->window) win::InvalidateRect(window->window, nullptr, 1);
}

// Moves the current curve forward or back with wrap-around. Adding curveCount before the modulo
// keeps the index non-negative when stepping back: current 0 of 3 with step -1 gives (0 - 1 + 3) %
// 3 = 2. If no curve has a plot group of 1 or more, the loop makes curveCount steps and comes back
// to the starting curve, which is then selected again.
void StepCurve(WindowRecord* window, int step)
{
    PlotRecord& plot = *window->plot;
    if (plot.curveCount == 0) return;
    int next = plot.currentCurve;
    // Curves without a plot group are printed only: they cannot be current.
    for (int n = 0; n < plot.curveCount; ++n) {
        next = (next + step + plot.curveCount) % plot.curveCount;
        if (plot.curves[static_cast<std::size_t>(next)]->plotGroup >= 1) break;
    }
    SelectPlotCurve(window, nullptr, next);
}

}  // namespace

int RoutePlotViewCommand(WindowRecord* window, int id)
{
    // A window that is not a plot window handles nothing, so every id is reported as not handled.
    if (!window || !window->plot || (window->kind != kWindowAnalysis && window->kind != kWindowPerformance)) return 1;
    // The arrows step the first cursor; with Shift, in the same order, the second.
    if (IdInRange(id, cmd::kArrowLeft, cmd::kShiftDown)) {
        // The % 4 expects four directions in each arrow set. A Shift arrow then maps to the plain
        // arrow at the same offset, so kShiftLeft + 2 steps the way kArrowLeft + 2 does, but on
        // cursor 1. Arrows count as handled even outside cursor mode, where they do nothing.
        const int k = id >= cmd::kShiftLeft ? 1 : 0;
        if (InCursorMode(window)) HandleCursorStepCommand(window, cmd::kArrowLeft + (id - cmd::kArrowLeft) % 4, k);
        return 0;
    }
    switch (id) {
    case cmd::kShiftTab: StepCurve(window, -1); return 0;
    case cmd::kTab: StepCurve(window, 1); return 0;
    case cmd::kAutoScale: AutoScaleCurrentPlotGroup(window, true); return 0;
    case cmd::kAlignCursors: ToggleAlignCursors(window); return 0;
    case cmd::kTagLeft:
    // The offset from kTagLeft picks the cursor: 0 for kTagLeft and 1 for kTagRight, the id that
    // follows it.
    case cmd::kTagRight: TagCursorPoint(window, id - cmd::kTagLeft); return 0;
    case cmd::kTagHorizontal:
    case cmd::kTagVertical: TagCursorSpan(window, id); return 0;
    case cmd::kGoToX:
    case cmd::kGoToY: OpenGoToDialog(window, id); return 0;
    case cmd::kSameYScales: {
        PlotViewSettings& view = PlotViewOf(window->plot);
        // Flips the stored value between 0 and 1, then applies the scale option to the plot.
        view.sameYScales = view.sameYScales ? 0 : 1;
        ApplyOneScaleOption(window);
        return 0;
    }
    case cmd::kZoomIn:
    case cmd::kZoomOut: ZoomPlot(window, id); return 0;
    default: break;
    }
    // Ctrl arrows pan the plot and are kept apart from the cursor arrows matched above.
    if (IdInRange(id, cmd::kCtrlLeft, cmd::kCtrlDown)) {
        PanPlotCommand(window, id);
        return 0;
    }
    if (IdInRange(id, cmd::kScopeOptionFirst, cmd::kScopeOptionLast)) {
        // The analysis kind is clamped to 0..2 to pick one of the three option words. XOR toggles
        // the bit, so giving the same option again undoes it.
        const int kind = std::clamp(window->plot->analysisKind, 0, 2);
        PlotViewOf(window->plot).optionWord[static_cast<std::size_t>(kind)] ^= static_cast<std::int32_t>(OptionBit(id));
        Invalidate(window);
        return 0;
    }
    if (IdInRange(id, cmd::kSearchNext, cmd::kSearchGlobalLow)) {
        // The search id is stored in the shared cursor state. The window is switched to cursor
        // mode if needed, so the search can be seen.
        PlotCursors().searchMode = id;
        if (!InCursorMode(window)) SetEditMode(window, cmd::kModeCursor);
        return 0;
    }
    // Ids outside every group and case are left for other handlers.
    return 1;
}

}  // namespace kq5
