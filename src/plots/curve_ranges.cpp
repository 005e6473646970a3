/*
 * Changes the visible value ranges of a plot window's curves and keeps the copies needed to undo
 * or reset them. Each curve holds, for each axis, a present pair (axisLow/axisHigh), a saved pair
 * written by SaveCurveRanges and a reference pair. Zoom and pan first call SaveCurveRanges, which
 * also marks the window's undo as a scale swap. They then set ranges through SetCurveAxisRange, so
 * unusable ends leave a curve untouched. After a change, ChooseAxisLabelScale is run for each
 * changed axis and the window is redrawn.
 */
#include "plots/curve_ranges.h"

#include <algorithm>
#include <cmath>

#include "ui/window_record.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "plots/plot_axes.h"
#include "plots/plot_setup.h"
#include "plots/plot_view.h"
#include "document/editor_services.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

constexpr double kRangeMagnitudeLimit = 1e30;
constexpr double kRangeSmallLimit = 1e-30;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Refuses non-positive ends on a log axis and lets an exact zero through only on a linear axis;
// any other end must be finite with magnitude strictly between the two limits, so 1e-31 is refused
// even on a linear axis.
bool AcceptableEnd(double v, bool linear)
{
    if (!linear && v <= 0.0) return false;
    if (v == 0.0) return linear;
    const double m = std::fabs(v);
    return std::isfinite(v) && m < kRangeMagnitudeLimit && m > kRangeSmallLimit;
}

// Returns -1 for an empty plot; currentCurve is clamped into range, so a stale index still picks a
// real curve's group.
int CurrentGroup(const PlotRecord& plot)
{
    if (plot.curveCount == 0) return -1;
    return plot.curves[U(std::clamp(plot.currentCurve, 0, plot.curveCount - 1))]->plotGroup;
}

void Redraw(WindowRecord* window)
{
    if (window->window) RedrawPlotWindow(window, nullptr, -1);
}

}  // namespace

void SaveCurveRanges(WindowRecord* window)
{
    if (!window || !window->plot) return;
    PlotRecord& plot = *window->plot;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[U(i)];
        c.savedLow = c.axisLow;
        c.savedHigh = c.axisHigh;
    }
    // The scales are about to change: Undo swaps them back.
    SetUndoKind(window, kUndoPlotScales);
}

// Swapping rather than copying means a second call brings back the ranges the first one undid.
void UndoCurveRanges(WindowRecord* window)
{
    if (!window || !window->plot) return;
    PlotRecord& plot = *window->plot;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[U(i)];
        std::swap(c.axisLow, c.savedLow);
        std::swap(c.axisHigh, c.savedHigh);
        for (int axis = 0; axis < 2; ++axis) ChooseAxisLabelScale(c, axis);
    }
    Redraw(window);
}

void RestoreRunStartRanges(WindowRecord* window)
{
    if (!window || !window->plot) return;
    PlotRecord& plot = *window->plot;
    bool differs = false;
    for (int i = 0; i < plot.curveCount; ++i) {
        const CurveRecord& c = *plot.curves[U(i)];
        differs = differs || c.axisLow != c.referenceLow || c.axisHigh != c.referenceHigh;
    }
    // When every curve already matches its reference pair, the window is neither raised nor
    // redrawn.
    if (!differs) return;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[U(i)];
        c.axisLow = c.referenceLow;
        c.axisHigh = c.referenceHigh;
        for (int axis = 0; axis < 2; ++axis) ChooseAxisLabelScale(c, axis);
    }
    if (window->window) win::BringWindowToTop(window->window);
    Redraw(window);
}

// Both ends are checked before either is written, so a refused pair leaves the axis and its span
// unchanged.
int SetCurveAxisRange(CurveRecord& curve, int axis, double low, double high)
{
    const bool linear = curve.linear[U(axis)] != 0;
    if (!AcceptableEnd(low, linear) || !AcceptableEnd(high, linear)) return 0;
    curve.axisLow[U(axis)] = low;
    curve.axisHigh[U(axis)] = high;
    curve.axisSpan[U(axis)] = high - low;
    return 1;
}

void OrderCurveAxisRange(CurveRecord& curve, int axis, bool ascending)
{
    double& low = curve.axisLow[U(axis)];
    double& high = curve.axisHigh[U(axis)];
    // Keeps the direction the caller asks for, so a reversed axis stays reversed after a zoom; the
    // span follows the order, e.g. low 5, high 2 gives -3.
    if ((ascending && low > high) || (!ascending && low < high)) std::swap(low, high);
    curve.axisSpan[U(axis)] = high - low;
}

void ZoomCurvesToRect(WindowRecord* window, int curveIndex, win::POINT a, win::POINT b)
{
    if (!window || !window->plot || curveIndex < 0 || curveIndex >= window->plot->curveCount) return;
    PlotRecord& plot = *window->plot;
    SaveCurveRanges(window);
    const CurveRecord& target = *plot.curves[U(curveIndex)];
    const win::RECT& r = target.plotRect;
    // Only the end point is clamped to the target curve's plot rectangle; the start point is used
    // as given.
    b.x = std::clamp<int>(b.x, r.left, r.right);
    b.y = std::clamp<int>(b.y, r.top, r.bottom);
    // A click without a drag changes nothing, although the undo pair has already been saved.
    if (a.x == b.x && a.y == b.y) return;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[U(i)];
        if (c.plotGroup != target.plotGroup) continue;
        const double x0 = PixelToValue(c, kWaveformX, a.x), x1 = PixelToValue(c, kWaveformX, b.x);
        const double y0 = PixelToValue(c, kWaveformY, a.y), y1 = PixelToValue(c, kWaveformY, b.y);
        // Digital curves zoom along X only, so a flat Y extent does not skip them.
        if (x0 == x1 || (y0 == y1 && !c.digital)) continue;
        const bool xAscending = c.axisHigh[kWaveformX] > c.axisLow[kWaveformX];
        if (!SetCurveAxisRange(c, kWaveformX, std::min(x0, x1), std::max(x0, x1))) continue;
        OrderCurveAxisRange(c, kWaveformX, xAscending);
        ChooseAxisLabelScale(c, kWaveformX);
        if (c.digital) continue;
        const bool yAscending = c.axisHigh[kWaveformY] > c.axisLow[kWaveformY];
        if (!SetCurveAxisRange(c, kWaveformY, std::min(y0, y1), std::max(y0, y1))) continue;
        OrderCurveAxisRange(c, kWaveformY, yAscending);
        ChooseAxisLabelScale(c, kWaveformY);
    }
    Redraw(window);
}

void PanPlotCommand(WindowRecord* window, int command)
{
    if (!window || !window->plot || command < cmd::kCtrlLeft || command > cmd::kCtrlDown) return;
    SaveCurveRanges(window);
    PlotRecord& plot = *window->plot;
    const int group = CurrentGroup(plot);
    const int axis = command <= cmd::kCtrlRight ? kWaveformX : kWaveformY;
    // Right and up move the view towards higher values.
    const double sign = (command == cmd::kCtrlRight || command == cmd::kCtrlDown) ? 1.0 : -1.0;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[U(i)];
        if (c.plotGroup != group || (axis == kWaveformY && c.digital)) continue;
        const std::size_t a = U(axis);
        double low = c.axisLow[a], high = c.axisHigh[a];
        if (c.linear[a]) {
            // A linear axis moves by a tenth of its span: 0..50 panned by +1 becomes 5..55.
            const double shift = sign * (high - low) / 10.0;
            low += shift, high += shift;
        } else {
            // A log axis moves by a decade: 1..100 becomes 10..1000 or 0.1..10.
            const double factor = sign > 0 ? 10.0 : 0.1;
            low *= factor, high *= factor;
            // The negated test also skips the curve when the product is NaN.
            if (!(low > 0.0)) continue;
        }
        if (SetCurveAxisRange(c, axis, low, high)) ChooseAxisLabelScale(c, axis);
    }
    Redraw(window);
}

}  // namespace kq5
