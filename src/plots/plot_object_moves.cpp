/*
 * Converts the two points of a plot object (a tag, a measuring dimension line or another drawn
 * object) between their stored units and screen pixels, and moves, bounds and snaps those objects.
 * Each point is placed either in fractions of the drawing rectangle, when its curve index is
 * negative, or in the units of the curve PlacingCurve picks. If neither applies, the stored value
 * is used as a pixel. PlotObjectPixelRect and SetObjectPointsFromPixels are inverses built on
 * ObjectPixel and ObjectUnit, and OffsetItemRect and SnapObjectToCurves convert through pixels in
 * the same way. FindPlotAtPoint and NearestCurvePoint do the hit testing on the plot's curves.
 */
#include "plots/plot_object_moves.h"

#include <algorithm>
#include <cmath>

#include "core/analysis_state.h"
#include "ui/window_record.h"
#include "document/schematic_item.h"
#include "results/curve_record.h"
#include "plots/plot_axes.h"
#include "plots/plot_cursors.h"
#include "results/plot_object.h"
#include "plots/plot_object_geometry.h"
#include "results/waveform_store.h"

namespace kq5 {

namespace {

// How far from a click a tag looks for a data point, in pixels.
constexpr double kSnapLimit = 1000.0;

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int ToPixel(double value) { return static_cast<int>(std::lround(value)); }

// The curve that places point `which` (0 first, 1 second) of the object: its second curve for
// the second point of a measuring tag. Null for a point in window fractions or a curve the plot
// no longer has.
const CurveRecord* PlacingCurve(WindowRecord* record, const PlotObject& object, int which, bool& fraction)
{
    // The kind bits of the style decide whether the second point has a curve of its own.
    const std::uint16_t kind = object.style & kStyleKindMask;
    const bool measure = kind == kObjectMeasureH || kind == kObjectMeasureV;
    // For example, a measuring tag with w = 2 and w2 = 5 places point 1 by curve 5, while every
    // other kind places both points by w.
    const int index = which == 1 && measure ? object.w2 : object.w;
    // The fraction flag is set before the null checks, so callers learn the placement even without
    // a plot.
    fraction = index < 0;
    if (fraction || !record || !record->plot) return nullptr;
    const PlotRecord& plot = *record->plot;
    // The index must be below both curveCount and the vector's size; otherwise the result is null
    // and the caller falls back to raw pixels.
    if (index >= plot.curveCount || index >= static_cast<int>(plot.curves.size())) return nullptr;
    return plot.curves[static_cast<std::size_t>(index)].get();
}

// There are three cases: window fractions map onto the drawing rectangle (measured with dc when
// one is given), a curve maps by its own axis scaling, and with neither the value is simply
// rounded to a pixel.
int ObjectPixel(WindowRecord* record, const PlotObject& object, int which, int axis, double value,
                win::HDC dc = nullptr)
{
    bool fraction = false;
    const CurveRecord* curve = PlacingCurve(record, object, which, fraction);
    if (fraction) {
        const win::RECT r = PlotObjectDrawingRect(record, dc);
        return axis == kWaveformX ? PixelFromWindowFraction(value, r.left, r.right - r.left)
                                  : PixelFromWindowFraction(value, r.top, r.bottom - r.top);
    }
    return curve ? CurveUnitToPixel(*curve, axis, value) : ToPixel(value);
}

// Inverse of ObjectPixel with the same three cases. In the fallback the pixel is returned
// unchanged, so a round trip through both functions keeps integer values.
double ObjectUnit(WindowRecord* record, const PlotObject& object, int which, int axis, int pixel)
{
    bool fraction = false;
    const CurveRecord* curve = PlacingCurve(record, object, which, fraction);
    if (fraction) {
        const win::RECT r = PlotObjectDrawingRect(record);
        return axis == kWaveformX ? WindowFractionFromPixel(pixel, r.left, r.right - r.left)
                                  : WindowFractionFromPixel(pixel, r.top, r.bottom - r.top);
    }
    return curve ? PixelToValue(*curve, axis, pixel) : pixel;
}

}  // namespace

// Returns the index of the curve to act on at (x, y), or -1 when no curve's plot rectangle holds
// the point.
int FindPlotAtPoint(WindowRecord* record, int x, int y)
{
    if (!record || !record->plot) return -1;
    const PlotRecord& plot = *record->plot;
    const auto inside = [&](const CurveRecord& c) {
        const win::RECT& r = c.plotRect;
        // A rectangle with right <= left has not been laid out, so it never matches.
        return r.right > r.left && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    };
    // A digital lane under the point wins; otherwise the group under it, by its current curve.
    for (int i = 0; i < plot.curveCount; ++i) {
        const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        // yPixelSpan may be stored in either order, hence min and max. A digital curve wins only
        // inside its own lane band, not merely inside its rectangle.
        if (c.digital && inside(c) && std::min(c.yPixelSpan[0], c.yPixelSpan[1]) <= y &&
            y <= std::max(c.yPixelSpan[0], c.yPixelSpan[1]))
            return i;
    }
    for (int i = 0; i < plot.curveCount; ++i) {
        const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        if (!inside(c)) continue;
        // If the current curve shares the group of the curve under the point, the current one is
        // kept, so a click keeps the selection within a group. Otherwise the lowest-indexed curve
        // under the point is returned.
        const int current = plot.currentCurve;
        if (current >= 0 && current < plot.curveCount &&
            plot.curves[static_cast<std::size_t>(current)]->plotGroup == c.plotGroup)
            return current;
        return i;
    }
    return -1;
}

// Makes destination a copy of source moved by (dx, dy) pixels. The pixels come from source's
// placement, and the points are then stored back through destination's placement, whose second
// curve is now plotIndex. This keeps the screen shift exact even when the object's curve changes.
void OffsetItemRect(WindowRecord* record, PlotObject& destination, const PlotObject& source, int dx, int dy,
                    int plotIndex)
{
    // The whole-struct copy below would overwrite the list link and kind, so both are saved and
    // restored.
    ListNode* next = destination.next;
    const std::uint16_t kind = destination.kind;
    destination = source;
    destination.next = next;
    destination.kind = kind;
    destination.w2 = plotIndex;
    win::RECT pixels = PlotObjectPixelRect(record, source);
    pixels.left += dx;
    pixels.right += dx;
    pixels.top += dy;
    pixels.bottom += dy;
    SetObjectPointsFromPixels(record, destination, pixels);
}

win::RECT PlotObjectPixelRect(WindowRecord* record, const PlotObject& object, win::HDC dc)
{
    // Left and top come from the first point and right and bottom from the second. The rectangle
    // is not normalized, so right may be smaller than left.
    return win::RECT{ObjectPixel(record, object, 0, kWaveformX, object.x1, dc),
                     ObjectPixel(record, object, 0, kWaveformY, object.y1, dc),
                     ObjectPixel(record, object, 1, kWaveformX, object.x2, dc),
                     ObjectPixel(record, object, 1, kWaveformY, object.y2, dc)};
}

void SetObjectPointsFromPixels(WindowRecord* record, PlotObject& object, const win::RECT& pixels)
{
    object.x1 = ObjectUnit(record, object, 0, kWaveformX, pixels.left);
    object.y1 = ObjectUnit(record, object, 0, kWaveformY, pixels.top);
    object.x2 = ObjectUnit(record, object, 1, kWaveformX, pixels.right);
    object.y2 = ObjectUnit(record, object, 1, kWaveformY, pixels.bottom);
}

// Unions the normalized pixel rectangles of the selected objects of the current analysis kind.
// Returns false, leaving bounds untouched, when none match.
bool SelectedPlotObjectsBounds(WindowRecord* record, win::RECT& bounds)
{
    if (!record || !record->plot) return false;
    const int kind = CurrentObjectKind();
    bool any = false;
    for (const PlotObject& object : ListRecords<PlotObject>(record->plot->objects)) {
        if (!(object.selection & kSelected) || object.analysisKind != kind) continue;
        const win::RECT r = PlotObjectPixelRect(record, object);
        const win::RECT ordered{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                                std::max(r.top, r.bottom)};
        // The first match seeds bounds, so whatever the caller passed in never enters the union.
        if (!any) bounds = ordered;
        bounds = {std::min(bounds.left, ordered.left), std::min(bounds.top, ordered.top),
                  std::max(bounds.right, ordered.right), std::max(bounds.bottom, ordered.bottom)};
        any = true;
    }
    return any;
}

// measured holds where the dimension line sits: a Y value for a horizontal measure and an X value
// for a vertical one, both placed through the first point's curve. Other kinds give 0.
int GetDimensionLinePixel(WindowRecord* record, const PlotObject& object)
{
    const std::uint16_t kind = object.style & kStyleKindMask;
    if (kind == kObjectMeasureH) return ObjectPixel(record, object, 0, kWaveformY, object.measured);
    if (kind == kObjectMeasureV) return ObjectPixel(record, object, 0, kWaveformX, object.measured);
    return 0;
}

void SetDimensionLineFromPixel(WindowRecord* record, PlotObject& object, int pixel)
{
    const std::uint16_t kind = object.style & kStyleKindMask;
    if (kind == kObjectMeasureH) object.measured = ObjectUnit(record, object, 0, kWaveformY, pixel);
    if (kind == kObjectMeasureV) object.measured = ObjectUnit(record, object, 0, kWaveformX, pixel);
}

// Searches every curve in the same group as `curve` for the stored point drawn nearest to `at`.
// Returns the curve that owns it, with its values in x and y, or -1, leaving x and y unchanged, if
// none lies within kSnapLimit.
int NearestCurvePoint(WindowRecord* record, win::POINT at, int curve, double& x, double& y)
{
    if (!record || !record->plot) return -1;
    PlotRecord& plot = *record->plot;
    const int count = std::min<int>(plot.curveCount, static_cast<int>(plot.curves.size()));
    if (curve < 0 || curve >= count) return -1;
    const int group = plot.curves[static_cast<std::size_t>(curve)]->plotGroup;
    double best = kSnapLimit;
    int found = -1;
    // The given curve is searched first, so that a point it shares with another curve stays its.
    for (int n = 0; n < count; ++n) {
        // The visit order puts the given curve first and then the rest in order. With curve = 2
        // and count = 4 the order is 2, 0, 1, 3.
        const int i = n == 0 ? curve : (n <= curve ? n - 1 : n);
        const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        // A curve with no points or no store slot for either axis cannot be snapped to.
        if (c.plotGroup != group || c.lastPointIndex < 0 || c.storeSlots[kWaveformX] < 0 || c.storeSlots[kWaveformY] < 0)
            continue;
        // Every stored run: a stepped or Monte Carlo family shows them all, and the point the
        // user points at may lie on any of them.
        for (int run = 0; run <= plot.store.runCount; ++run) {
            std::int32_t first = 0, last = -1;
            if (!CurveRunBounds(plot, c, run, first, last)) continue;
            double previous = 0.0;
            for (std::int32_t p = std::max(first, 0); p <= last; ++p) {
                const double vx = GetWaveformValue(plot.store, c.storeSlots[kWaveformX], p);
                const double vy = GetWaveformValue(plot.store, c.storeSlots[kWaveformY], p);
                if (!std::isfinite(vx) || !std::isfinite(vy)) continue;
                // Where the drawing puts the point: a digital X or Z state sits by the state before it.
                const int px = CurveValueToPixel(c, kWaveformX, vx, 0.0);
                const int py = CurveValueToPixel(c, kWaveformY, vy, previous);
                previous = vy;
                const double distance = std::hypot(static_cast<double>(px) - at.x, static_cast<double>(py) - at.y);
                // The comparison is strict, so on a tie the curve visited first, the given one,
                // keeps the point.
                if (distance >= best) continue;
                best = distance;
                found = i;
                x = vx;
                // For a digital curve, y is read back from the drawn pixel so the tag sits on the
                // lane the state is drawn in.
                y = c.digital ? PixelToValue(c, kWaveformY, py) : vy;
            }
        }
    }
    return found;
}

// Moves the anchor points of a curve-placed object onto the nearest data points under the given
// pixel rectangle. Objects placed in window fractions (w < 0) are left alone.
void SnapObjectToCurves(WindowRecord* record, PlotObject& object, const win::RECT& pixels)
{
    if (object.w < 0 || !record || !record->plot) return;
    const std::uint16_t kind = object.style & kStyleKindMask;
    double x = 0.0, y = 0.0;
    if (kind == kObjectMeasureH || kind == kObjectMeasureV) {
        // Each end of a measuring object snaps on its own within its curve's group. An end that
        // finds no point keeps its old curve and values.
        if (const int c = NearestCurvePoint(record, {pixels.left, pixels.top}, object.w, x, y); c >= 0) {
            object.w = c;
            object.x1 = x;
            object.y1 = y;
        }
        if (const int c = NearestCurvePoint(record, {pixels.right, pixels.bottom}, object.w2, x, y); c >= 0) {
            object.w2 = c;
            object.x2 = x;
            object.y2 = y;
        }
    } else if (kind == kObjectTag) {
        // A plain tag snaps only its anchor and then moves both of its curve indexes to the curve
        // found.
        const int c = NearestCurvePoint(record, {pixels.left, pixels.top}, object.w, x, y);
        if (c < 0) return;
        object.w = c;
        object.w2 = c;
        object.x1 = x;
        object.y1 = y;
        // The label stays where it was put, now in the units of the curve the tag went to.
        object.x2 = ObjectUnit(record, object, 1, kWaveformX, pixels.right);
        object.y2 = ObjectUnit(record, object, 1, kWaveformY, pixels.bottom);
    }
}

}  // namespace kq5
