// Tags made from the cursors: a point tag at either cursor, and a horizontal or vertical measure
// tag between the two.
#include <algorithm>

#include "analog/run_control.h"
#include "ui/window_record.h"
#include "document/schematic_item.h"
#include "platform/paint.h"
#include "results/curve_record.h"
#include "plots/plot_axes.h"
#include "plots/plot_cursors.h"
#include "results/plot_object.h"
#include "plots/plot_object_geometry.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// A point tag's label stands below and left of its point.
constexpr int kLabelBelow = 20;
constexpr int kLabelLeft = 40;
// A point tag is a tag object with the low style bit set.
constexpr std::uint16_t kPointTagStyle = kObjectTag | 0x01;

// Callers test curveCount > 0 before calling this.
int CurrentCurve(const PlotRecord& plot) { return std::clamp(plot.currentCurve, 0, plot.curveCount - 1); }

// Marks the circuit window, if there is one, as modified, and repaints the whole plot window with
// its background erased.
void Finish(WindowRecord* window)
{
    if (WindowRecord* circuit = RunControl().circuitWindow) circuit->modified = 1;
    if (window->window) win::InvalidateRect(window->window, nullptr, 1);
}

}  // namespace

PlotObject* TagCursorPoint(WindowRecord* window, int k)
{
    if (!window || !window->plot || window->plot->curveCount == 0 || k < 0 || k > 1) return nullptr;
    const int index = CurrentCurve(*window->plot);
    const CurveRecord& c = *window->plot->curves[static_cast<std::size_t>(index)];
    const std::size_t at = static_cast<std::size_t>(k);
    const int x = ValueToPixelClamped(c, kWaveformX, c.cursorX[at]);
    const int y = ValueToPixelClamped(c, kWaveformY, c.cursorY[at]);
    // The rectangle runs from the point to the label's corner: a point at (100, 50) gives {100,
    // 50, 60, 70}.
    PlotObject* tag = CreatePlotObject(window, kPointTagStyle, index, win::RECT{x, y, x - kLabelLeft, y + kLabelBelow});
    if (!tag) return nullptr;
    // The tag holds the cursor's own values, not the pixel's.
    tag->x1 = c.cursorX[at];
    tag->y1 = c.cursorY[at];
    Finish(window);
    return tag;
}

PlotObject* TagCursorSpan(WindowRecord* window, int command)
{
    if (!window || !window->plot || window->plot->curveCount == 0) return nullptr;
    // Any command other than kTagHorizontal makes a vertical measure tag.
    const bool horizontal = command == cmd::kTagHorizontal;
    const int index = CurrentCurve(*window->plot);
    const CurveRecord& c = *window->plot->curves[static_cast<std::size_t>(index)];
    const win::RECT pixels{ValueToPixelClamped(c, kWaveformX, c.cursorX[0]), ValueToPixelClamped(c, kWaveformY, c.cursorY[0]),
                           ValueToPixelClamped(c, kWaveformX, c.cursorX[1]), ValueToPixelClamped(c, kWaveformY, c.cursorY[1])};
    PlotObject* tag = CreatePlotObject(window, horizontal ? kObjectMeasureH : kObjectMeasureV, index, pixels);
    if (!tag) return nullptr;
    tag->x1 = c.cursorX[0];
    tag->y1 = c.cursorY[0];
    tag->x2 = c.cursorX[1];
    tag->y2 = c.cursorY[1];
    // measured is the midpoint of the two cursors: of their Y values for a horizontal tag, of
    // their X values for a vertical one. With y1 = 1 and y2 = 3 it gives 3 − 1 = 2.
    tag->measured = horizontal ? tag->y2 - (tag->y2 - tag->y1) * 0.5 : tag->x2 - (tag->x2 - tag->x1) * 0.5;
    Finish(window);
    return tag;
}

}  // namespace kq5
