// The analysis window's side of the shared mouse handlers: cursor clicks, the plot under a
// click, zoom commands, plot drags and the Cursor mode toggle.
#include <algorithm>

#include "ui/window_record.h"
#include "platform/paint.h"
#include "platform/win_messages.h"
#include "results/curve_record.h"
#include "plots/plot_axes.h"
#include "plots/plot_click_services.h"
#include "plots/plot_cursors.h"
#include "plots/plot_layout.h"
#include "plots/plot_object_moves.h"
#include "plots/plot_view.h"
#include "generated/commands.h"

namespace kq5 {

namespace {


// Only analysis and performance windows that hold a plot pass. Every handler below returns at once
// for any other window, so a mouse action there does nothing.
bool IsPlotWindow(const WindowRecord* record)
{
    return record && record->plot && (record->kind == kWindowAnalysis || record->kind == kWindowPerformance);
}

}  // namespace

// Moves a cursor only in cursor mode, and only when the click is in the graph of the current
// curve. A click on another curve is ignored here; AnalysisClickPrepare is where a click selects a
// curve.
void ClickMoveCursor(WindowRecord* record, unsigned keyFlags, int x, int y)
{
    if (!IsPlotWindow(record) || !InCursorMode(record)) return;
    PlotRecord& plot = *record->plot;
    const int curve = FindPlotAtPoint(record, x, y);
    if (curve < 0 || curve != plot.currentCurve) return;
    // The right button alone picks cursor 1. The left button, or both buttons together, picks
    // cursor 0: with MK_LBUTTON | MK_RBUTTON the masked flags are not equal to MK_RBUTTON, so k is
    // 0.
    const int k = (keyFlags & (win::MK_LBUTTON | win::MK_RBUTTON)) == win::MK_RBUTTON ? 1 : 0;
    const CurveRecord& c = *plot.curves[static_cast<std::size_t>(curve)];
    // The click's x pixel becomes a value on the waveform X axis. The search starts from the
    // cursor's present point and run, and a negative run (no cursor placed yet) is clamped to run
    // 0.
    const double value = PixelToValue(c, kWaveformX, x);
    LocateCursorPointAtPosition(record, curve, value, k, false, c.cursorPoint[static_cast<std::size_t>(k)],
                                std::max(c.cursorRun[static_cast<std::size_t>(k)], 0));
}

// Returns 1 when a curve's graph or caption is under the click and that curve is now current, or 0
// when nothing was hit.
int AnalysisClickPrepare(WindowRecord* record, int x, int y)
{
    if (!IsPlotWindow(record)) return 0;
    // A curve is taken by its graph, or else by its caption.
    int curve = FindPlotAtPoint(record, x, y);
    if (curve < 0) curve = FindCurveCaptionAtPoint(record, x, y);
    if (curve < 0) return 0;
    // The curve is selected only when it is not already current, so a click on the current curve
    // leaves the selection untouched.
    if (curve != record->plot->currentCurve) SelectPlotCurve(record, nullptr, curve);
    return 1;
}

// Any command other than zoom in or zoom out is ignored.
void ZoomPlot(WindowRecord* record, int command)
{
    if (!IsPlotWindow(record)) return;
    if (command == cmd::kZoomIn) ZoomInPlotGroup(record);
    if (command == cmd::kZoomOut) ZoomOutPlotGroup(record);
}

// Pans the plot group by the drag vector, from the press point to the release point.
void DragPlot(WindowRecord* record, win::POINT from, win::POINT to)
{
    if (!IsPlotWindow(record)) return;
    PanPlotGroup(record, from.x, from.y, to.x, to.y);
}

// Does not change the mode itself. When the window is in cursor mode and either cursor of the
// first curve has no run yet (negative), the cursors are initialised first. Either way the whole
// window is invalidated so it repaints in its present mode.
void TogglePlotCursors(WindowRecord* record)
{
    if (!IsPlotWindow(record) || record->plot->curveCount == 0) return;
    if (InCursorMode(record)) {
        const CurveRecord& first = *record->plot->curves[0];
        if (first.cursorRun[0] < 0 || first.cursorRun[1] < 0) InitPlotCursors(record);
    }
    if (record->window) win::InvalidateRect(record->window, nullptr, 1);
}

}  // namespace kq5
