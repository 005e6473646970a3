/*
 * Finds what lies under a point in a schematic or plot window: an item, a shown component
 * attribute, a grid text, a plot object, or the resize handle of a selected one. Points are taken
 * in pane client coordinates; schematic items are tested in draw units and handles in client
 * pixels. PickObjectAtPoint wraps FindObjectAtPoint in a wait cursor, and FindObjectAtPoint tries
 * the schematic first and the window's plot objects only when that finds nothing. A successful
 * schematic pick records the picked item and attribute in Documents(), which item transfer clears
 * when the item goes. Shared with the transfer code are the per-kind default styles and colours,
 * and the plot hooks, any of which may be null.
 */
#include "document/hit_test.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "core/analysis_state.h"
#include "ui/wait_cursor.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/document_windows.h"
#include "document/grid_text.h"
#include "document/schematic_item.h"
#include "document/selection.h"
#include "platform/paint.h"
#include "results/curve_record.h"
#include "results/plot_object.h"
#include "document/editor_services.h"
#include "document/pane_seams.h"

namespace kq5 {

namespace {

// A line point catches the half-open square from point-3 to point+2 on each axis, so a point
// catches 6 units across.
constexpr int kLineReach = 3;   // half the side of the square a line point catches
// For bounds 0..100 on x, the left strip is x 0..3 and the right strip is x 96..99.
constexpr int kEdgeStrip = 4;   // width of the edge strips of an unfilled rectangle

// Half-open: a point on the right or bottom edge is outside.
bool InRect(const win::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Steps along the line point by point (one unit along its longer axis) and tests the square
// around each point.
bool NearLine(long ax, long ay, long bx, long by, int x, int y)
{
    const long dx = bx - ax;
    const long dy = by - ay;
    const long steps = std::max(std::labs(dx), std::labs(dy));
    for (long i = 0; i <= steps; ++i) {
        // The offset of half a step rounds the division to nearest, away from zero. For a=(0,0)
        // and b=(10,4), steps is 10, and at i=5 this gives px=(50+5)/10=5 and py=(20+5)/10=2. A
        // zero-length line tests only its start point.
        const long px = steps ? ax + (dx * i + (dx >= 0 ? steps : -steps) / 2) / steps : ax;
        const long py = steps ? ay + (dy * i + (dy >= 0 ? steps : -steps) / 2) / steps : ay;
        if (x >= px - kLineReach && x < px + kLineReach && y >= py - kLineReach && y < py + kLineReach) return true;
    }
    return false;
}

bool HitsSegment(const SchematicItem& item, int x, int y)
{
    const win::RECT r = ItemRectToDrawUnits(item);
    // HitTestItem has already found the point inside the bounds, so a horizontal or vertical line
    // needs no further test.
    if (r.left == r.right || r.top == r.bottom) return true;  // straight: the bounds are the line
    return NearLine(r.left, r.top, r.right, r.bottom, x, y);
}

bool HitsRectangle(const SchematicItem& item, const win::RECT& bounds, int x, int y)
{
    // A filled rectangle catches anywhere in its bounds; an unfilled one only near its outline.
    if (item.style & kStyleFill) return true;
    return x < bounds.left + kEdgeStrip || x >= bounds.right - kEdgeStrip || y < bounds.top + kEdgeStrip ||
           y >= bounds.bottom - kEdgeStrip;
}

bool HitsDiamond(const SchematicItem& item, int x, int y)
{
    win::RECT r = ItemRectToDrawUnits(item);
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // The four corners are the edge midpoints of the normalised rectangle, in the order top,
    // right, bottom, left.
    const long cx = (static_cast<long>(r.left) + r.right) / 2;
    const long cy = (static_cast<long>(r.top) + r.bottom) / 2;
    const std::array<std::pair<long, long>, 4> corners = {
        std::pair<long, long>{cx, r.top}, {r.right, cy}, {cx, r.bottom}, {r.left, cy}};
    if (item.style & kStyleFill) {
        // Inside when the point lies on the same side of all four edges.
        int sign = 0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto [ax, ay] = corners[i];
            const auto [bx, by] = corners[(i + 1) % corners.size()];
            // The sign of the cross product tells which side of edge a→b the point lies on.
            const long long cross = static_cast<long long>(bx - ax) * (y - ay) - static_cast<long long>(by - ay) * (x - ax);
            // A point on an edge's own line does not decide the side, so it is not counted against
            // the others.
            if (cross == 0) continue;
            const int side = cross > 0 ? 1 : -1;
            if (sign != 0 && side != sign) return false;
            sign = side;
        }
        return true;
    }
    // An unfilled diamond catches only near one of its four edges.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto [ax, ay] = corners[i];
        const auto [bx, by] = corners[(i + 1) % corners.size()];
        if (NearLine(ax, ay, bx, by, x, y)) return true;
    }
    return false;
}

}  // namespace

// Hidden items and points outside the bounds never hit. Components catch anywhere in their bounds,
// and wires and lines only near the segment. Rectangles and diamonds follow their fill. Every
// other object kind catches anywhere in its bounds.
bool HitTestItem(const SchematicItem& item, int x, int y)
{
    if (item.hidden) return false;
    const win::RECT bounds = GetItemBounds(item);
    if (!InRect(bounds, x, y)) return false;
    switch (item.itemKind) {
    case kItemComponent: return true;
    case kItemWire: return HitsSegment(item, x, y);
    default: break;
    }
    switch (item.ObjectKind()) {
    case kObjectLine: return HitsSegment(item, x, y);
    case kObjectRectangle: return HitsRectangle(item, bounds, x, y);
    case kObjectDiamond: return HitsDiamond(item, x, y);
    default: return true;
    }
}

namespace {

// Distance in client pixels within which a handle is caught.
constexpr int kHandleTolerance = 4;
// An attribute can be picked only when its name or its value is displayed.
constexpr std::uint16_t kAttrShown = kAttrShowName | kAttrShowValue;

// A device context to measure texts in, released at the end of the search.
class MeasuringDc {
public:
    // A record without a window gets the DC of a null window. The DC is released only when one was
    // obtained.
    explicit MeasuringDc(WindowRecord* record) : window_(record ? record->window : nullptr), dc_(win::GetDC(window_)) {}
    ~MeasuringDc()
    {
        if (dc_) win::ReleaseDC(window_, dc_);
    }
    MeasuringDc(const MeasuringDc&) = delete;
    MeasuringDc& operator=(const MeasuringDc&) = delete;
    win::HDC Get() const { return dc_; }

private:
    win::HWND window_;
    win::HDC dc_;
};

// Half-open, like InRect, but in long so that draw-unit coordinates need no cast.
bool Inside(const win::RECT& r, long x, long y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool InsideMarkRect(const WindowRecord* record, long gx, long gy)
{
    if (IsMarkRectUnset(record)) return false;
    win::RECT box = record->markRect;
    NormalizeRect(box);
    // Unlike Inside, the mark rectangle includes its right and bottom edges.
    return gx >= box.left && gx <= box.right && gy >= box.top && gy <= box.bottom;
}

// Wires and lines get only their two end handles, diamonds their edge handles, and every other
// item all eight.
int HandleMaskOf(const SchematicItem& item)
{
    if (item.itemKind == kItemWire || item.ObjectKind() == kObjectLine) return kHandleMaskEnds;
    if (item.ObjectKind() == kObjectDiamond) return kHandleMaskEdges;
    return kHandleMaskAll;
}

// Tests the page shown in the pane under the point. Pictures are tried first, and one under the
// point ends the search, so items drawn over it are not picked. Among items the last hit in the
// list wins, but the first shown attribute hit is returned at once. A grid text under the point
// then replaces any item.
ListNode* FindInSchematic(WindowRecord* record, std::uint8_t** selection, int* handle, int x, int y, int mode)
{
    CircuitDocument& document = *record->document;
    const int pane = PaneAtPoint(record, x, y);
    // A point outside every pane finds nothing.
    if (pane < 0) return nullptr;
    const int page = PanePage(document, pane);
    const win::POINT grid = PaneClientToGrid(record, x, y, pane);
    // Grid coordinates scaled to draw units, the units used by item bounds and attribute
    // rectangles.
    const long dx = static_cast<long>(grid.x) * kDrawUnitsPerGrid;
    const long dy = static_cast<long>(grid.y) * kDrawUnitsPerGrid;
    DocumentState& picked = Documents();
    MeasuringDc dc(record);
    // Inside the marked rectangle attributes are not picked, so a click there falls to the items.
    const bool attributesShown = (mode & kPickAttributes) && (document.viewOptions & kViewAttributeText) &&
                                 !InsideMarkRect(record, grid.x, grid.y);
    SchematicItem* found = nullptr;
    int foundHandle = 0;
    bool picture = false;
    // Pass 0 looks only at pictures. Only when it finds none does pass 1 look at everything,
    // pictures included.
    for (int pass = 0; pass < 2 && !picture; ++pass) {
        for (SchematicItem& item : ListRecords<SchematicItem>(document.itemList)) {
            if (item.page != page || item.hidden) continue;
            if (pass == 0 && !(item.itemKind == kItemGraphicObject && item.ObjectKind() == kObjectPicture)) continue;
            // A handle search looks only at selected non-component items. It tests their grid
            // corners converted to client pixels, not the draw-unit point.
            if (handle) {
                if (!(item.selection & kSelected) || item.IsComponent()) continue;
                const win::POINT a = GridToPaneClient(record, item.x1, item.y1, pane);
                const win::POINT b = GridToPaneClient(record, item.x2, item.y2, pane);
                const int code = HitTestRectHandles(win::RECT{a.x, a.y, b.x, b.y}, {x, y}, kHandleTolerance, HandleMaskOf(item));
                if (code) {
                    found = &item;
                    foundHandle = code;
                }
                continue;
            }
            // In selected-only mode the already picked item still counts though it is not
            // selected.
            if ((mode & kPickSelectedOnly) && !(item.selection & kSelected) && picked.pickedItem != &item) continue;
            if (attributesShown && item.IsComponent()) {
                for (ComponentAttribute& attribute : ListRecords<ComponentAttribute>(item.attributes)) {
                    if (!(attribute.display & kAttrShown)) continue;
                    win::RECT r = attribute.DisplayRect();
                    // An attribute with an empty display rectangle is measured in the DC. Without
                    // a DC it stays empty and cannot be hit.
                    if (r.right <= r.left && dc.Get()) r = MeasureAttributeText(dc.Get(), item, attribute);
                    if (!Inside(r, dx, dy)) continue;
                    // Picking a different attribute clears the editor's attribute selection.
                    // Re-picking the same one keeps it.
                    if (picked.pickedAttribute != &attribute) SchematicEditor().attributeSelection = 0;
                    picked.pickedItem = &item;
                    picked.pickedAttribute = &attribute;
                    if (selection) *selection = &SchematicEditor().attributeSelection;
                    return &attribute;
                }
            }
            // Components without a definition are never picked as items, only through their
            // attributes.
            const bool counts = item.itemKind == kItemWire || item.itemKind == kItemGraphicObject ||
                                (item.IsComponent() && item.definition);
            if (!counts) continue;
            if ((mode & kPickNoObjects) && item.itemKind == kItemGraphicObject) continue;
            if ((mode & kPickComponentsOnly) && !item.IsComponent()) continue;
            // No break: a later item in the list replaces an earlier hit.
            if (HitTestItem(item, static_cast<int>(dx), static_cast<int>(dy))) found = &item;
        }
        // A picture under the point wins over everything drawn on it.
        picture = pass == 0 && found;
    }
    ListNode* result = found;
    std::uint8_t* byte = found ? &found->selection : nullptr;
    // Grid texts are looked at only in a plain pick on a page without a picture under the point.
    if (!handle && !picture && (document.viewOptions & kViewGridText)) {
        if (GridText* text = PageGridTextAtPoint(record, document.gridTextList, page, static_cast<int>(dx),
                                                 static_cast<int>(dy), mode)) {
            result = text;
            byte = &text->selection;
        }
    }
    // The handle code is reported only when something was found, so a grid text cannot carry an
    // item's handle.
    if (handle) *handle = result ? foundHandle : 0;
    if (selection) *selection = byte;
    return result;
}

// Without a plot hook every plot counts. When a plot lies under the point, objects belonging to
// another plot are skipped unless their w is negative. Only objects of the current analysis kind
// are looked at, and the last hit in the list wins.
ListNode* FindInPlotObjects(WindowRecord* record, std::uint8_t** selection, int* handle, int x, int y, int mode)
{
    if (!record->plot) return nullptr;
    const int plot = PlotObjectCalls().findPlotAtPoint ? PlotObjectCalls().findPlotAtPoint(record, x, y) : -1;
    const std::int16_t kind = CurrentObjectKind();
    PlotObject* found = nullptr;
    int foundHandle = 0;
    for (PlotObject& object : ListRecords<PlotObject>(record->plot->objects)) {
        if (object.analysisKind != kind || (plot >= 0 && object.w2 != plot && object.w >= 0)) continue;
        const std::uint16_t objectKind = object.style & kStyleKindMask;
        win::RECT r = PlotObjectCalls().pixelRect ? PlotObjectCalls().pixelRect(record, object) : win::RECT{};
        if (handle) {
            if (!(object.selection & kSelected) || objectKind == kObjectText) continue;
            int code = 0;
            // Lines and tags have only their two end points as handles. These use the same codes
            // as the top-left and bottom-right corners of a rectangle.
            if (objectKind == kObjectLine || objectKind == kObjectTag) {
                if (PointNearPoint({x, y}, {r.left, r.top}, kHandleTolerance)) code = 0x500;
                else if (PointNearPoint({x, y}, {r.right, r.bottom}, kHandleTolerance)) code = 0xA00;
            } else if (objectKind == kObjectMeasureH || objectKind == kObjectMeasureV) {
                code = HitTestRectHandles(r, {x, y}, kHandleTolerance, kHandleMaskEnds);
                const int line = PlotObjectCalls().dimensionLinePixel ? PlotObjectCalls().dimensionLinePixel(record, object) : 0;
                // A horizontal measure's dimension line is caught anywhere along its height at the
                // point's x, and a vertical one at the point's y, when no end handle is caught.
                const win::POINT at = objectKind == kObjectMeasureH ? win::POINT{x, line} : win::POINT{line, y};
                if (!code && PointNearPoint({x, y}, at, kHandleTolerance)) code = kHandleSpecial;
            } else {
                code = HitTestRectHandles(r, {x, y}, kHandleTolerance, kHandleMaskAll);
            }
            if (code) {
                found = &object;
                foundHandle = code;
            }
            continue;
        }
        if ((mode & kPickSelectedOnly) && !(object.selection & kSelected)) continue;
        r = PlotObjectCatchRect(record, object);
        // Inclusive on all edges, unlike the schematic tests.
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) found = &object;
    }
    if (handle) *handle = found ? foundHandle : 0;
    if (selection) *selection = found ? &found->selection : nullptr;
    return found;
}

}  // namespace

// With no bounds hook the rectangle is empty.
win::RECT PlotObjectCatchRect(WindowRecord* record, const PlotObject& object)
{
    win::RECT r = PlotObjectCalls().bounds ? PlotObjectCalls().bounds(record, object) : win::RECT{};
    // Objects of kind 0 keep their bounds as they are.
    if ((object.style & kStyleKindMask) == 0) return r;
    // Small objects are caught a few pixels around.
    if (r.right - r.left < 4) {
        r.left -= 4;
        r.right += 4;
    }
    if (r.bottom - r.top < 4) {
        r.top -= 4;
        r.bottom += 4;
    }
    return r;
}

// Both outputs are cleared first, so a caller sees null and 0 whenever nothing is found.
ListNode* FindObjectAtPoint(WindowRecord* record, std::uint8_t** selection, int* handle, int x, int y, int mode)
{
    if (selection) *selection = nullptr;
    if (handle) *handle = 0;
    if (!record) return nullptr;
    ListNode* found = nullptr;
    if (IsSchematicKind(record->kind) && record->document) found = FindInSchematic(record, selection, handle, x, y, mode);
    // Plot objects are searched only when the schematic search finds nothing or does not run.
    if (!found && (record->flags & kRecordHoldsPlotObjects)) found = FindInPlotObjects(record, selection, handle, x, y, mode);
    return found;
}

ListNode* PickObjectAtPoint(WindowRecord* record, std::uint8_t** selection, int* handle, int x, int y, int mode)
{
    BeginWaitCursor(record ? record->window : nullptr);
    ListNode* found = FindObjectAtPoint(record, selection, handle, x, y, mode);
    EndWaitCursor();
    return found;
}

// Unlike items, the first grid text in the list under the point is returned.
GridText* PageGridTextAtPoint(WindowRecord* record, const LinkedList& texts, int page, int x, int y, int mode)
{
    MeasuringDc dc(record);
    for (GridText& text : ListRecords<GridText>(texts)) {
        if (text.page != page) continue;
        if ((mode & kPickSelectedOnly) && !(text.selection & kSelected)) continue;
        win::RECT r{};
        if (dc.Get()) r = GridTextBounds(dc.Get(), text);
        // An empty measured rectangle (or no DC) falls back to an 8 by 8 draw-unit square centred
        // on the anchor.
        if (r.right <= r.left) {
            // Without a device to measure in, a text is caught on its anchor's grid square.
            r = win::RECT{text.x * kDrawUnitsPerGrid - 4, text.y * kDrawUnitsPerGrid - 4, text.x * kDrawUnitsPerGrid + 4,
                          text.y * kDrawUnitsPerGrid + 4};
        }
        if (Inside(r, x, y)) return &text;
    }
    return nullptr;
}

// Returns the bit 0x8000 for ellipses, rectangles, diamonds and pictures, and 0 for the other
// kinds.
int IsBoxShapedObjectKind(std::uint16_t kind)
{
    switch (kind & kStyleKindMask) {
    case kObjectEllipse:
    case kObjectRectangle:
    case kObjectDiamond:
    case kObjectPicture: return 0x8000;
    default: return 0;
    }
}

KindDefaults& GraphicKindDefaults()
{
    // One table shared by every document and plot window; the first call creates it.
    static KindDefaults defaults;
    return defaults;
}

void ResetKindDefaultColors() { GraphicKindDefaults().Reset(); }

std::uint16_t ApplyKindDefaultStyle(std::uint16_t kind)
{
    // Bits 8 to 11 of the kind select the table entry. A zero style leaves the kind unchanged.
    // Otherwise the bits under kStyleKindMask are kept and the rest come from the table.
    const int nibble = (kind >> 8) & 0xF;
    const std::uint16_t style = GraphicKindDefaults().style[nibble];
    return style != 0 ? static_cast<std::uint16_t>((kind & kStyleKindMask) | style) : kind;
}

void ApplyGraphicObjectDefaultColors(const CircuitDocument& document, SchematicItem& object)
{
    const int nibble = (object.style >> 8) & 0xF;
    const KindDefaults& defaults = GraphicKindDefaults();
    const int current = document.circuitObjectFont.color;
    // A negative table colour means the document's circuit-object font colour is used.
    object.color = static_cast<std::uint8_t>(defaults.color[nibble] >= 0 ? defaults.color[nibble] : current);
    object.fillColor = static_cast<std::uint8_t>(defaults.fillColor[nibble] >= 0 ? defaults.fillColor[nibble] : current);
}

void ApplyPlotObjectDefaultColors(int plotColor, PlotObject& object)
{
    const int nibble = (object.style >> 8) & 0xF;
    const KindDefaults& defaults = GraphicKindDefaults();
    // A negative table colour means the plot colour is used.
    object.color = static_cast<std::uint8_t>(defaults.color[nibble] >= 0 ? defaults.color[nibble] : plotColor);
    object.fillColor = static_cast<std::uint8_t>(defaults.fillColor[nibble] >= 0 ? defaults.fillColor[nibble] : plotColor);
}

void NormalizeRect(win::RECT& rect)
{
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
}

void NormalizePoints(win::POINT& a, win::POINT& b)
{
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
}

int PointNearPoint(win::POINT point, win::POINT centre, int tolerance)
{
    // The exact test makes a tolerance of 0 still catch the centre itself, because the square is
    // then empty. With tolerance 4 and centre x 10, x from 6 to 13 is caught.
    if (point.x == centre.x && point.y == centre.y) return 1;
    return point.x >= centre.x - tolerance && point.x < centre.x + tolerance && point.y >= centre.y - tolerance &&
                   point.y < centre.y + tolerance
               ? 1
               : 0;
}

// Handles are the four corners and four edge midpoints of the rectangle. Only those whose bit is
// in mask are tested. The result is the code of the first handle caught in the order listed, or 0.
int HitTestRectHandles(const win::RECT& r, win::POINT point, int tolerance, int mask)
{
    const long mx = r.left + (r.right - r.left) / 2;
    const long my = r.top + (r.bottom - r.top) / 2;
    struct Handle {
        int bit;
        long x, y;
        int code;
    };
    const Handle handles[] = {
        {0x01, r.left, r.top, 0x500},   {0x08, mx, r.top, 0x400},     {0x20, r.right, r.top, 0x600},
        {0x40, r.right, my, 0x200},     {0x80, r.right, r.bottom, 0xA00}, {0x10, mx, r.bottom, 0x800},
        {0x04, r.left, r.bottom, 0x900}, {0x02, r.left, my, 0x100},
    };
    // Where handles overlap, as on a very small rectangle, the earlier entry wins, so top-left is
    // taken over all others.
    for (const Handle& h : handles) {
        if ((mask & h.bit) && PointNearPoint(point, {static_cast<win::LONG>(h.x), static_cast<win::LONG>(h.y)}, tolerance))
            return h.code;
    }
    return 0;
}

PlotObjectHooks& PlotObjectCalls()
{
    // Each hook may be null, and every caller here checks before calling.
    static PlotObjectHooks hooks;
    return hooks;
}

}  // namespace kq5
