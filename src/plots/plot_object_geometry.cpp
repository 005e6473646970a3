/*
 * Converts between plot-object coordinates and pixels, and creates and deletes plot objects in a
 * plot's object list. Window-fraction values scale a pixel's offset from an area's origin by
 * kWindowFractionUnits over the area's extent, and the reverse conversion nudges before truncating
 * so that a round trip gives back the same pixel. CreatePlotObject links the new object into the
 * list, sets its points from the pixels and only then snaps it to curves, so there are points to
 * snap. DeletePlotObjects removes the objects of one analysis, along with any whose analysis word
 * or kind is out of range.
 */
#include "plots/plot_object_geometry.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/analysis_state.h"
#include "ui/window_record.h"
#include "core/linked_list.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/schematic_item.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "results/curve_record.h"
#include "plots/plot_axes.h"
#include "results/plot_object.h"
#include "plots/plot_object_moves.h"
#include "plots/plot_view.h"
#include "results/plot_view_settings.h"

namespace kq5 {

namespace {

// Pixels stay within what every device draws exactly.
constexpr double kPixelLimit = 8.0e6;

int ClampPixel(double value)
{
    // Non-finite values become 0 and the rest are clamped to ±kPixelLimit before the cast, so the
    // int conversion cannot overflow.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, -kPixelLimit, kPixelLimit));
}

PlotRecord* PlotOfRecord(WindowRecord* record) { return record && record->plot ? record->plot.get() : nullptr; }

}  // namespace

double WindowFractionFromPixel(int pixel, int origin, int extent)
{
    // With no extent there is no scale, so the pixel is passed through as it is; the reverse
    // conversion does the same for extent <= 0.
    if (extent <= 0) return pixel;
    return static_cast<double>(pixel - origin) * kWindowFractionUnits / extent;
}

int PixelFromWindowFraction(double value, int origin, int extent)
{
    if (!std::isfinite(value)) return origin;
    if (extent <= 0) return ClampPixel(value);
    // Truncated, but nudged away from zero first: a pixel that went through
    // WindowFractionFromPixel comes back as itself, not one short, whatever the area's origin.
    const double pixels = value * extent / kWindowFractionUnits;
    // Example: extent 3, origin 0. Pixel 1 becomes U/3, which can come back as 0.9999999 pixels;
    // that truncates to 0, but the nudge makes it 1.
    return ClampPixel(origin + std::trunc(pixels + std::copysign(1e-6, pixels)));
}

int CurveUnitToPixel(const CurveRecord& curve, int axis, double value)
{
    // The curve drawing truncates its pixels; the nudge keeps a pixel that went through
    // CurvePixelToUnit from landing one below itself.
    return ClampPixel(std::floor(ValueToPixel(curve, axis, value) + 1e-6));
}

win::RECT PlotObjectDrawingRect(WindowRecord* record, win::HDC dc)
{
    win::RECT rect{};
    GetDrawingRect(record, dc, rect);
    return rect;
}

PlotObject* CreatePlotObject(WindowRecord* record, std::uint16_t style, int curve, const win::RECT& pixels)
{
    PlotRecord* plot = PlotOfRecord(record);
    if (!plot) return nullptr;
    PlotObject* object = new (std::nothrow) PlotObject();
    if (!object) {
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return nullptr;
    }
    object->kind = kKindPlotObject;
    const FontSpec& textFont = PlotViewOf(record->plot).textFont;
    object->font = textFont;
    object->layer = kPlotObjectLayer;
    object->style = style;
    object->w = curve;
    object->w2 = curve;
    object->analysisKind = CurrentObjectKind();
    ListLinkAfter(plot->objects, nullptr, object);
    SetObjectPointsFromPixels(record, *object, pixels);
    const std::uint16_t kind = style & kStyleKindMask;
    // measured starts at the midpoint of the two points on the measured axis; for x1 = 2 and x2 =
    // 6 it is 6 - 4 * 0.5 = 4.
    if (kind == kObjectMeasureV) object->measured = object->x2 - (object->x2 - object->x1) * 0.5;
    if (kind == kObjectMeasureH) object->measured = object->y2 - (object->y2 - object->y1) * 0.5;
    SnapObjectToCurves(record, *object, pixels);
    // Kinds without a colour of their own take the plot's text colour.
    object->color = textFont.color;
    object->fillColor = textFont.color;
    return object;
}

int DeletePlotObjects(WindowRecord* record, int kind)
{
    PlotRecord* plot = PlotOfRecord(record);
    if (!plot) return 0;
    int removed = 0;
    for (ListNode* node = plot->objects.head; node;) {
        auto* object = static_cast<PlotObject*>(node);
        // Objects with an analysis word outside 1..3, or with kind 0, are removed whatever kind is
        // asked for; kind -1 removes only these.
        const bool invalid = object->analysisKind < 1 || object->analysisKind > 3 || (object->style & kStyleKindMask) == 0;
        const bool ofKind =
            kind >= 0 && object->analysisKind == (kind == Analysis().analysisKind ? CurrentObjectKind() : kind + 1);
        if (invalid || ofKind) {
            // ListRemove's result is taken as the next node to visit, so the walk never reads the
            // removed node.
            node = ListRemove(plot->objects, node);
            ++removed;
            SetRedrawFlags(record);
        } else {
            node = node->next;
        }
    }
    // The window is invalidated once after all the removals, not once per object.
    if (removed && record->window) win::InvalidateRect(record->window, nullptr, 1);
    return removed;
}

}  // namespace kq5
