/*
 * Implements the shape editor's drawing area and tool strip. Two window procedures route painting,
 * mouse, double-click and key messages to handlers that read and change the single editor state
 * returned by ShapeEditor(). A left press records a gesture in the drag field (box select, move,
 * resize, create or polygon point) and a right press starts a pan; mouse moves update the gesture
 * and redraw, and the release commits it, either through AddNewPrimitive or by setting undo data
 * and the modified flag. ShapePixelPoint and ShapeCanvasPoint convert between window pixels and
 * canvas units using the zoom and scroll offsets, which UpdateShapeScrollBars keeps in range.
 * Polygon points build up over several presses in polyPoints until a double-click or
 * EndShapeGesture turns them into a primitive.
 */
#include "schematic/shape_area.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/dialog_services.h"
#include "ui/font_select.h"
#include "ui/program_settings.h"
#include "ui/prompt_dialog.h"
#include "platform/message_box.h"
#include "platform/cursor.h"
#include "platform/control_scrollbar.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/text.h"
#include "platform/window.h"
#include "schematic/object_editor.h"
#include "schematic/shape_draw.h"
#include "schematic/shape_editor.h"

namespace kq5 {
namespace {

constexpr win::COLORREF kInk = 0x00000000;
constexpr win::COLORREF kSelectedInk = 0x00C00000;  // blue
constexpr win::COLORREF kGridDot = 0x00A0A0A0;
// Slack in canvas units added to every side of a primitive's rectangle when HitTest looks for the
// primitive under a point.
constexpr int kHitTolerance = 2;

// Built from the same scroll offsets and zoom that ShapePixelPoint uses, so primitives line up
// with the grid, handles and rubber bands.
ShapeTransform CanvasTransform()
{
    const ShapeEditorState& e = ShapeEditor();
    return OrientationTransform(0, -e.scrollX, -e.scrollY, e.zoom);
}

// A type of zero or above carries a nested list in contents, which is drawn by recursing with the
// same transform. Negative types are drawings in their own right and go to DrawPrimitive with
// their payload and attributes.
void DrawList(win::HDC dc, const PrimitiveList& list, const ShapeTransform& t)
{
    for (const ShapePrimitive& p : list) {
        if (p.type >= 0) {
            DrawList(dc, p.contents, t);
            continue;
        }
        DrawPrimitive(dc, PrimitivePayload(p), p.type, p.attributes, t);
    }
}

// Draws eight solid squares at the corners and edge midpoints of the canvas rectangle, skipping
// the centre. FillRect leaves out the right and bottom edges, so the span from -2 to +3 gives a
// 5-pixel square centred on each point.
void DrawHandles(win::HDC dc, const win::RECT& bounds)
{
    const win::POINT a = ShapePixelPoint(bounds.left, bounds.top), b = ShapePixelPoint(bounds.right, bounds.bottom);
    const int xs[3] = {a.x, (a.x + b.x) / 2, b.x}, ys[3] = {a.y, (a.y + b.y) / 2, b.y};
    win::HBRUSH brush = static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1) continue;
            const win::RECT r{xs[i] - 2, ys[j] - 2, xs[i] + 3, ys[j] + 3};
            win::FillRect(dc, &r, brush);
        }
}

// The start and end points of an arc, or nothing for another kind.
std::vector<win::POINT> ArcEnds(const ShapePrimitive& p)
{
    // Anything other than an arc with a full-sized payload yields no ends. Points 2 and 3 are the
    // start and end that EndCreate stores after the box corners.
    if (p.type != kPrimArc || p.extra.size() != kArcPayload) return {};
    const std::vector<win::POINT> points = GetPrimitivePoints(p);
    return {points[2], points[3]};
}

// An arc's end handles are hollow, so that they stand apart from the handles of its rectangle.
void DrawArcEndHandles(win::HDC dc, const PrimitiveList& list)
{
    win::HBRUSH brush = static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH));
    for (const ShapePrimitive& p : list) {
        if (!(p.attributes & kPrimSelected)) continue;
        for (const win::POINT& end : ArcEnds(p)) {
            const win::POINT at = ShapePixelPoint(end.x, end.y);
            // With FrameRect's exclusive right and bottom edges this outlines a 7-pixel square,
            // larger than the 5-pixel rectangle handles.
            const win::RECT r{at.x - 3, at.y - 3, at.x + 4, at.y + 4};
            win::FrameRect(dc, &r, brush);
        }
    }
}

// Fills the area, then draws the grid, the canvas border, every primitive, the selection handles,
// and any rubber band or pending polygon on top.
void Paint(win::HWND window)
{
    ShapeEditorState& e = ShapeEditor();
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(window, &ps);
    win::RECT client;
    win::GetClientRect(window, &client);
    // The background has to be filled here because WM_ERASEBKGND is answered without erasing.
    win::FillRect(dc, &client, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    const win::POINT canvasEnd = ShapePixelPoint(kShapeCanvasSize, kShapeCanvasSize);
    // Dots are placed every 8 canvas units and only when zoom is at least 0.5, so they never come
    // closer than 4 pixels apart. Rows and columns outside the client rectangle are skipped.
    if ((e.viewFlags & kShapeViewGrid) && e.zoom * 8 >= 4) {
        for (int y = 0; y <= kShapeCanvasSize; y += 8) {
            const int py = ShapePixelPoint(0, y).y;
            if (py < client.top || py >= client.bottom) continue;
            for (int x = 0; x <= kShapeCanvasSize; x += 8) {
                const int px = ShapePixelPoint(x, 0).x;
                if (px >= client.left && px < client.right) win::SetPixelV(dc, px, py, kGridDot);
            }
        }
    }
    // The dotted pen outlines the canvas and is reused later for rubber bands and the pending
    // polygon.
    win::HPEN edge = win::CreatePen(win::PS_DOT, 1, kGridDot);
    win::HGDIOBJ oldPen = win::SelectObject(dc, edge);
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    const win::POINT origin = ShapePixelPoint(0, 0);
    // The +1 is needed because Rectangle leaves out its right and bottom edges, so the border
    // passes through the far canvas corner.
    win::Rectangle(dc, origin.x, origin.y, canvasEnd.x + 1, canvasEnd.y + 1);
    win::HPEN ink = win::CreatePen(win::PS_SOLID, 1, kInk);
    win::HPEN selectedInk = win::CreatePen(win::PS_SOLID, 1, kSelectedInk);
    const ShapeTransform t = CanvasTransform();
    // Each primitive is drawn on its own so that its pen and text colour follow its own selected
    // bit. Wrapping it in a one-element list lets DrawList recurse into nested lists.
    for (const ShapePrimitive& p : e.edit) {
        win::SelectObject(dc, (p.attributes & kPrimSelected) ? selectedInk : ink);
        win::SetTextColor(dc, (p.attributes & kPrimSelected) ? kSelectedInk : kInk);
        PrimitiveList one;
        one.push_back(p);
        DrawList(dc, one, t);
    }
    win::RECT bounds;
    // A single set of handles surrounds the combined bounds of all selected primitives, and it
    // appears only when the call reports a nonzero count.
    if (GetPrimitivesBounds(e.edit, bounds, kPrimSelected) > 0) DrawHandles(dc, bounds);
    DrawArcEndHandles(dc, e.edit);
    win::SelectObject(dc, edge);
    // During a create drag with the line tool the band shows the segment itself; any other create
    // or box drag shows the normalised rectangle.
    if (e.drag == ShapeDrag::Create || e.drag == ShapeDrag::Box) {
        const win::POINT a = ShapePixelPoint(e.band.left, e.band.top), b = ShapePixelPoint(e.band.right, e.band.bottom);
        if (kShapeTools[e.tool].type == kPrimLine && e.drag == ShapeDrag::Create) {
            win::MoveToEx(dc, a.x, a.y, nullptr);
            win::LineTo(dc, b.x, b.y);
        } else {
            win::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1);
        }
    }
    if (!e.polyPoints.empty()) {
        std::vector<win::POINT> pending;
        for (const win::POINT& q : e.polyPoints) pending.push_back(ShapePixelPoint(q.x, q.y));
        // A point being dragged out from the last one shows its side.
        if (e.drag == ShapeDrag::PolyPoint) pending.push_back(ShapePixelPoint(e.band.right, e.band.bottom));
        win::Polyline(dc, pending.data(), static_cast<int>(pending.size()));
    }
    // The original pen and brush go back into the DC before the pens are deleted, so none of them
    // is deleted while still selected.
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
    win::DeleteObject(edge);
    win::DeleteObject(ink);
    win::DeleteObject(selectedInk);
    win::EndPaint(window, &ps);
}

// Edges count as inside and are widened by the tolerance. For example, with tolerance 2 a
// rectangle running from 10 to 20 accepts x from 8 to 22.
bool Contains(const win::RECT& r, const win::POINT& p, int tolerance)
{
    return p.x >= r.left - tolerance && p.x <= r.right + tolerance && p.y >= r.top - tolerance && p.y <= r.bottom + tolerance;
}

// The topmost primitive under the point.
ShapePrimitive* HitTest(const win::POINT& p)
{
    // The list is scanned from its end because later primitives are drawn over earlier ones. Any
    // point inside the widened bounding rectangle counts as a hit, not only points on the stroke.
    PrimitiveList& list = ShapeEditor().edit;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (Contains(GetPrimitiveInvalidRect(*it), p, kHitTolerance)) return &*it;
    return nullptr;
}

bool Intersects(const win::RECT& a, const win::RECT& b)
{
    // Edges are inclusive, so rectangles that merely touch still intersect.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Keeps the drag direction, so right may be less than left. Line creation relies on this to know
// which end is which.
win::RECT Band(const win::POINT& a, const win::POINT& b) { return win::RECT{a.x, a.y, b.x, b.y}; }

// Orders each pair of edges. For example, {10,5,2,8} becomes {2,5,10,8}.
win::RECT NormalBand(const win::RECT& r)
{
    return win::RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

void FinishPolygon()
{
    ShapeEditorState& e = ShapeEditor();
    const int type = kShapeTools[e.tool].type;
    // A polygon needs at least two points. The points are cleared in every case, so a single
    // point, or points left over after the tool changed, are discarded.
    if (e.polyPoints.size() >= 2 && (type == kPrimPolyClosed || type == kPrimPolyOpen))
        AddNewPrimitive(e.dialog, BuildPolyPayload(e.polyPoints), type, 0);
    e.polyPoints.clear();
    RedrawShapeArea();
}

// Back to Select after a placement when the user's preference asks for it, as in the schematic.
void AfterPlacement()
{
    // Tool 0 is the select tool, the same one OnButtonDown uses when Ctrl is held.
    if (Settings().operationalOptions & kOptionSelectMode) SetShapeTool(ShapeEditor().dialog, kShapeTools[0].command);
}

void AddText(const win::POINT& p)
{
    ShapeEditorState& e = ShapeEditor();
    std::string text;
    FontSpec font = e.textFont;
    // Cancelling, or entering empty text, adds nothing and leaves the remembered font unchanged.
    // An accepted font becomes the default for the next text.
    if (!AskShapeText(e.dialog, text, font) || text.empty()) return;
    e.textFont = font;
    AddNewPrimitive(e.dialog, MeasuredTextPayload(p, text, e.textFont, nullptr), kPrimText, 0);
}

void EditText(ShapePrimitive& p)
{
    ShapeEditorState& e = ShapeEditor();
    // Emptying the text deletes the primitive. Before it is erased, its pointer is cleared from
    // resized, undoObjects and currentObject so that none of them is left pointing at a removed
    // element.
    std::string text = TextOfPayload(p.extra);
    FontSpec font = TextFontOfPayload(p.extra);
    if (!AskShapeText(e.dialog, text, font)) return;
    if (text.empty()) {
        if (e.resized == &p) e.resized = nullptr;
        std::erase(e.undoObjects, &p);
        e.edit.remove_if([&](const ShapePrimitive& q) { return &q == &p; });
        e.currentObject = nullptr;
    } else {
        // The rectangle starts again from its anchor.
        win::RECT rect;
        // The measured rectangle replaces the old one, so the primitive's size follows the new
        // text and font.
        p.extra = MeasuredTextPayload(win::POINT{p.rect.left, p.rect.top}, text, font, &rect);
        p.rect = rect;
    }
    e.undoCode = 7;
    SetShapeModified(e.dialog, true);
    RedrawShapeArea();
}

void AddReference(const win::POINT& p)
{
    const int index = ChooseRootShape(ShapeEditor().dialog);
    // The chosen index becomes the primitive type itself, which makes the primitive a nested
    // reference that DrawList recurses into. Only a positive index adds anything.
    if (index > 0) AddNewPrimitive(ShapeEditor().dialog, BuildIntPayload({p.x, p.y, 0}), index, 0);
}

void EndCreate(const win::POINT& p)
{
    ShapeEditorState& e = ShapeEditor();
    const int type = kShapeTools[e.tool].type;
    const win::RECT band = Band(e.anchor, p);
    const win::RECT box = NormalBand(band);
    // Only a drag that moves on neither axis is ignored. A purely horizontal drag, for example,
    // still creates a flat shape or line.
    if (box.left == box.right && box.top == box.bottom) return;
    if (type == kPrimLine) {
        // A line keeps the unnormalised band, so its first end is where the drag began.
        AddNewPrimitive(e.dialog, BuildIntPayload({band.left, band.top, band.right, band.bottom}), type, 0);
    } else if (type == kPrimArc) {
        // The arc runs counter-clockwise from where the drag began to where it ended, so the
        // direction of the drag chooses the half of the ellipse; the end handles adjust it.
        AddNewPrimitive(e.dialog, BuildIntPayload({box.left, box.top, box.right, box.bottom, e.anchor.x, e.anchor.y, p.x, p.y}), type, 0);
    } else if (type == kPrimBlock) {
        const auto payload = BuildBlockPayload(box);
        // An empty block payload adds nothing, and AfterPlacement is then skipped as well.
        if (payload.empty()) return;
        AddNewPrimitive(e.dialog, payload, type, 0);
    } else {
        AddNewPrimitive(e.dialog, BuildIntPayload({box.left, box.top, box.right, box.bottom}), type, 0);
    }
    AfterPlacement();
}

// The move left for the selection so that it stays inside the canvas.
win::POINT LimitMove(int dx, int dy)
{
    win::RECT bounds;
    if (GetPrimitivesBounds(ShapeEditor().edit, bounds, kPrimSelected) == 0) return win::POINT{0, 0};
    // The selection bounds are shrunk by 3 on the top-left and by 4 on the bottom-right before the
    // move is limited. For example, with an inset left edge of 10, a requested dx of -15 is
    // clamped to -10. With nothing selected the move is {0,0}.
    bounds = win::RECT{bounds.left + 3, bounds.top + 3, bounds.right - 4, bounds.bottom - 4};
    dx = std::clamp(dx, static_cast<int>(-bounds.left), static_cast<int>(kShapeCanvasSize - bounds.right));
    dy = std::clamp(dy, static_cast<int>(-bounds.top), static_cast<int>(kShapeCanvasSize - bounds.bottom));
    return win::POINT{dx, dy};
}

// Which of the eight handles of the current object's rectangle lies under the point: 1 top-left,
// then clockwise; 0 none. The tolerance is three pixels.
int HandleAt(const ShapePrimitive& p, int px, int py)
{
    // Nested references and text have no resize handles.
    if (p.type >= 0 || p.type == kPrimText) return 0;
    const win::RECT r = GetPrimitiveInvalidRect(p);
    const win::POINT a = ShapePixelPoint(r.left, r.top), b = ShapePixelPoint(r.right, r.bottom);
    const int xs[3] = {a.x, (a.x + b.x) / 2, b.x}, ys[3] = {a.y, (a.y + b.y) / 2, b.y};
    // Indexed as [x][y]: the left column reads 1, 8, 7 from top to bottom and the right column
    // reads 3, 4, 5. The centre is 0, and 0 never matches. px and py are window pixels, like the
    // handle positions.
    static const int kOrder[3][3] = {{1, 8, 7}, {2, 0, 6}, {3, 4, 5}};  // [x][y]
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (kOrder[i][j] && std::abs(px - xs[i]) <= 3 && std::abs(py - ys[j]) <= 3) return kOrder[i][j];
    return 0;
}

// The end handle of a selected arc under the pixel: the current object's first, then the others
// from the top of the drawing order down.
ShapePrimitive* ArcEndAt(int px, int py, int& handle)
{
    ShapeEditorState& e = ShapeEditor();
    auto hit = [&](ShapePrimitive& p) {
        if (!(p.attributes & kPrimSelected)) return false;
        const std::vector<win::POINT> ends = ArcEnds(p);
        for (std::size_t k = 0; k < ends.size(); ++k) {
            const win::POINT at = ShapePixelPoint(ends[k].x, ends[k].y);
            if (std::abs(px - at.x) <= 3 && std::abs(py - at.y) <= 3) {
                // The first arc point is the start handle and the second is the end handle,
                // matching points 2 and 3 that OnMouseMove writes.
                handle = k == 0 ? kArcStartHandle : kArcEndHandle;
                return true;
            }
        }
        return false;
    };
    for (ShapePrimitive& p : e.edit)
        if (&p == e.currentObject && hit(p)) return &p;
    for (auto it = e.edit.rbegin(); it != e.edit.rend(); ++it)
        if (hit(*it)) return &*it;
    return nullptr;
}

// The rectangle after dragging a handle to a point; a LINE moves the end nearest the handle.
win::RECT Resized(const win::RECT& r, int handle, const win::POINT& p)
{
    win::RECT out = r;
    // Numbering runs clockwise from the top-left: 1 to 3 along the top, 3 to 5 down the right, 5
    // to 7 along the bottom, 7, 8 and 1 up the left. Corner handles move two edges and midpoints
    // move one. For example, handle 4 dragged to x 30 changes only right. Edges may cross here;
    // the caller normalises the result.
    const bool left = handle == 1 || handle == 7 || handle == 8, right = handle >= 3 && handle <= 5;
    const bool top = handle >= 1 && handle <= 3, bottom = handle >= 5 && handle <= 7;
    if (left) out.left = p.x;
    if (right) out.right = p.x;
    if (top) out.top = p.y;
    if (bottom) out.bottom = p.y;
    return out;
}

void OnButtonDown(win::HWND window, win::WPARAM keys, int x, int y, bool right)
{
    ShapeEditorState& e = ShapeEditor();
    // The capture makes moves and the release keep arriving even when the pointer leaves the area.
    win::SetCapture(window);
    win::SetFocus(window);
    const win::POINT p = ShapeCanvasPoint(x, y);
    SetStatus(p);
    // The right button always pans. Its anchor is stored in window pixels, not canvas units.
    if (right) {
        e.drag = ShapeDrag::Pan;
        e.anchor = win::POINT{x, y};
        return;
    }
    // A press outside the canvas, or while another gesture is still running, ends that gesture
    // instead, finishing any pending polygon.
    if (p.x < 0 || p.y < 0 || p.x > kShapeCanvasSize || p.y > kShapeCanvasSize || e.drag != ShapeDrag::None) {
        EndShapeGesture();
        RedrawShapeArea();
        return;
    }
    // Holding Ctrl acts with the select tool whatever tool is chosen.
    const int tool = (keys & win::MK_CONTROL) ? 0 : e.tool;
    const int type = kShapeTools[tool].type;
    if (tool == 0) {
        auto startResize = [&](ShapePrimitive* p, int handle) {
            e.drag = ShapeDrag::Resize;
            e.handle = handle;
            e.resized = p;
            // The rectangle and payload at the start of the drag are kept so that each move
            // rebuilds the shape from them, and so that the release can tell whether anything
            // changed.
            e.resizedRect = p->rect;
            e.resizedExtra = p->extra;
            e.currentObject = p;
        };
        int arcHandle = 0;
        // Arc end handles take priority over rectangle handles, and both take priority over
        // picking a primitive.
        if (ShapePrimitive* arc = ArcEndAt(x, y, arcHandle)) {
            startResize(arc, arcHandle);
            return;
        }
        ShapePrimitive* current = e.currentObject;
        // The current object's rectangle handles are only tried while it is still selected and its
        // pointer still refers to an element of e.edit.
        if (current && (current->attributes & kPrimSelected) && std::any_of(e.edit.begin(), e.edit.end(), [&](const ShapePrimitive& q) { return &q == current; })) {
            if (const int handle = HandleAt(*current, x, y)) {
                startResize(current, handle);
                return;
            }
        }
        if (ShapePrimitive* hit = HitTest(p)) {
            // Clicking an unselected primitive without Shift replaces the selection. Clicking one
            // that is already selected keeps the whole selection, so a group can be dragged
            // together.
            if (!(hit->attributes & kPrimSelected)) {
                if (!(keys & win::MK_SHIFT))
                    for (ShapePrimitive& q : e.edit) q.attributes = static_cast<std::uint16_t>(q.attributes & ~kPrimSelected);
                hit->attributes |= kPrimSelected;
            }
            e.currentObject = hit;
            e.drag = ShapeDrag::Move;
            // last follows the movement applied so far, while moved totals it for the undo record.
            e.anchor = e.last = p;
            e.moved = win::POINT{0, 0};
        } else {
            e.drag = ShapeDrag::Box;
            e.toggleSelection = (keys & win::MK_SHIFT) != 0;
            e.anchor = p;
            e.band = Band(p, p);
        }
        RedrawShapeArea();
        return;
    }
    if (tool == 1) {
        e.drag = ShapeDrag::Pan;
        e.anchor = win::POINT{x, y};
        return;
    }
    switch (type) {
    case kPrimText: AddText(p); AfterPlacement(); return;
    // Tool type 0 places a reference to a chosen root shape.
    case 0: AddReference(p); AfterPlacement(); return;
    case kPrimPolyClosed:
    case kPrimPolyOpen:
        // Each press adds a point; dragged, the button adds another where it is let go.
        e.polyPoints.push_back(p);
        e.band = Band(p, p);
        e.drag = ShapeDrag::PolyPoint;
        RedrawShapeArea();
        return;
    default: break;
    }
    // Blocks start on a grid point whether or not grid lock is on; other shapes start exactly
    // where pressed.
    e.anchor = type == kPrimBlock ? win::POINT{SnapToShapeGrid(p.x), SnapToShapeGrid(p.y)} : p;
    e.band = Band(e.anchor, e.anchor);
    e.drag = ShapeDrag::Create;
}

void OnMouseMove(int x, int y)
{
    ShapeEditorState& e = ShapeEditor();
    const win::POINT p = ShapeCanvasPoint(x, y);
    SetStatus(p);
    switch (e.drag) {
    case ShapeDrag::PolyPoint:
        if (e.polyPoints.empty()) break;
        e.band = Band(e.polyPoints.back(), p);
        RedrawShapeArea();
        break;
    case ShapeDrag::Create:
    case ShapeDrag::Box:
        e.band = Band(e.anchor, p);
        RedrawShapeArea();
        break;
    case ShapeDrag::Move: {
        // The step is measured from last, which advances only by the steps actually applied. For
        // example, last 100, cursor 130 and a limit of 20 leave last at 120, so the next move to
        // 135 asks for 15 and the selection never lags behind the cursor.
        const win::POINT step = LimitMove(p.x - e.last.x, p.y - e.last.y);
        if (step.x == 0 && step.y == 0) break;
        for (ShapePrimitive& q : e.edit)
            if (q.attributes & kPrimSelected) OffsetPrimitive(q, step.x, step.y);
        e.moved.x += step.x;
        e.moved.y += step.y;
        e.last = win::POINT{e.last.x + step.x, e.last.y + step.y};
        RedrawShapeArea();
        break;
    }
    case ShapeDrag::Resize: {
        // A line keeps its ends in drawing order: its handles move the end they stand on.
        if (!e.resized) break;
        // Arc end handles move only the start or end point, clamped to the canvas, and leave the
        // box unchanged.
        if (e.handle == kArcStartHandle || e.handle == kArcEndHandle) {
            SetPrimitivePoint(*e.resized, e.handle == kArcStartHandle ? 2 : 3, std::clamp(static_cast<int>(p.x), 0, kShapeCanvasSize),
                              std::clamp(static_cast<int>(p.y), 0, kShapeCanvasSize));
            RedrawShapeArea();
            break;
        }
        const win::RECT from = e.resizedRect;
        win::RECT next;
        if (e.resized->type == kPrimLine) {
            next = from;
            const win::POINT a{from.left, from.top}, b{from.right, from.bottom};
            // The end nearer by Manhattan distance moves, and ties go to the first end. For
            // example, with ends (0,0) and (10,10) and the pointer at (4,4), da is 8 and db is 12,
            // so the first end moves.
            const long da = std::labs(p.x - a.x) + std::labs(p.y - a.y), db = std::labs(p.x - b.x) + std::labs(p.y - b.y);
            if (da <= db) next = win::RECT{p.x, p.y, from.right, from.bottom};
            else next = win::RECT{from.left, from.top, p.x, p.y};
        } else {
            next = NormalBand(Resized(NormalBand(from), e.handle, p));
            // A move that would collapse the shape to zero width or height is ignored, and the
            // previous shape stays.
            if (next.right == next.left || next.bottom == next.top) break;
        }
        // Each step starts from the shape the drag began with: scaled step upon step, the
        // points of a polygon would drift by their rounding.
        e.resized->rect = e.resizedRect;
        e.resized->extra = e.resizedExtra;
        SetPrimitiveRect(next, *e.resized);
        RedrawShapeArea();
        break;
    }
    case ShapeDrag::Pan:
        // Moving the pointer 5 pixels right scrolls by -5, so the content follows the pointer.
        ScrollShapeArea(e.anchor.x - x, e.anchor.y - y);
        e.anchor = win::POINT{x, y};
        break;
    default: break;
    }
}

void OnButtonUp(int x, int y)
{
    ShapeEditorState& e = ShapeEditor();
    const win::POINT p = ShapeCanvasPoint(x, y);
    const ShapeDrag drag = e.drag;
    // The drag is cleared before the gesture is committed, so the commit and the final redraw see
    // no active gesture.
    e.drag = ShapeDrag::None;
    win::ReleaseCapture();
    switch (drag) {
    case ShapeDrag::Create: EndCreate(p); break;
    case ShapeDrag::PolyPoint:
        // A drag adds a second point where the button is released. A press and release at the same
        // point adds only the one point from the press.
        if (!e.polyPoints.empty() && (e.polyPoints.back().x != p.x || e.polyPoints.back().y != p.y)) e.polyPoints.push_back(p);
        break;
    case ShapeDrag::Box: {
        const win::RECT box = NormalBand(Band(e.anchor, p));
        for (ShapePrimitive& q : e.edit) {
            if (!Intersects(GetPrimitiveInvalidRect(q), box)) continue;
            // With Shift held when the box began, every primitive the box touches flips its
            // selection; without Shift they are all added to the selection.
            if (e.toggleSelection) q.attributes ^= kPrimSelected;
            else q.attributes |= kPrimSelected;
        }
        break;
    }
    case ShapeDrag::Resize:
        // The modified flag and undo code are set only when the rectangle bytes or the payload
        // actually differ from the snapshot taken at the press.
        if (e.resized && (std::memcmp(&e.resized->rect, &e.resizedRect, sizeof(win::RECT)) != 0 || e.resized->extra != e.resizedExtra)) {
            e.undoCode = 4;
            SetShapeModified(e.dialog, true);
        }
        break;
    case ShapeDrag::Move:
        // A move that ended where it started leaves no undo record. Otherwise the undo keeps the
        // total offset taken from moved.
        if (e.moved.x != 0 || e.moved.y != 0) {
            RecordUndo(3);
            e.undoDx = e.moved.x;
            e.undoDy = e.moved.y;
            SetShapeModified(e.dialog, true);
        }
        break;
    default: break;
    }
    RedrawShapeArea();
}

void OnDoubleClick(int x, int y)
{
    ShapeEditorState& e = ShapeEditor();
    const int type = kShapeTools[e.tool].type;
    // With a polygon tool, a double-click ends the polygon using the points the earlier presses
    // added.
    if (type == kPrimPolyClosed || type == kPrimPolyOpen) {
        FinishPolygon();
        AfterPlacement();
        return;
    }
    ShapePrimitive* hit = HitTest(ShapeCanvasPoint(x, y));
    if (!hit) return;
    // Double-clicking selected text opens the text prompt; any other primitive under the pointer
    // opens the object editor.
    if (hit->type == kPrimText && (hit->attributes & kPrimSelected)) {
        EditText(*hit);
        return;
    }
    e.currentObject = hit;
    RunObjectEditor(e.dialog, hit);
}

// Keys of the drawing area, sent to the dialog as commands.
int KeyCommand(int vk, bool ctrl, bool shift, bool alt)
{
    // With Alt held, only Alt+Backspace maps to a command. A result of 0 means the key is not
    // handled, so ShapeAreaProc passes it on to DefWindowProc.
    if (alt) return vk == win::VK_BACK ? cmd::kUndo : 0;
    if (shift && vk == win::VK_INSERT) return cmd::kPaste;
    if (shift && vk == win::VK_DELETE) return cmd::kCut;
    if (ctrl) {
        switch (vk) {
        case win::VK_HOME: return cmd::kCtrlHome;
        case win::VK_END: return cmd::kCtrlEnd;
        case win::VK_INSERT: return cmd::kCopy;
        case 'A': return cmd::kSelectAll;
        case 'C': return cmd::kCopy;
        case 'V': return cmd::kPaste;
        case 'X': return cmd::kCut;
        case 'Z': return cmd::kUndo;
        case 'E': return kCmdSelectTool;
        default: return 0;
        }
    }
    return vk == win::VK_DELETE ? cmd::kClear : 0;
}

// The tool pictures, each a primitive or two in a 16-unit square.
void DrawToolPicture(win::HDC dc, int tool, const ShapeTransform& t)
{
    // Each case number is a tool index, and the picture uses the same primitive types that the
    // tool creates, scaled by the transform to fit its cell.
    auto draw = [&](int type, std::initializer_list<long> values) { DrawPrimitive(dc, BuildIntPayload(values), type, 0, t); };
    auto poly = [&](int type, const std::vector<win::POINT>& points) { DrawPrimitive(dc, BuildPolyPayload(points), type, 0, t); };
    switch (tool) {
    case 0: poly(kPrimPolyClosed, {{4, 2}, {4, 13}, {7, 10}, {10, 15}, {12, 14}, {9, 9}, {13, 9}}); break;
    case 1:
        draw(kPrimLine, {8, 2, 8, 14});
        draw(kPrimLine, {2, 8, 14, 8});
        poly(kPrimPolyOpen, {{6, 4}, {8, 2}, {10, 4}});
        poly(kPrimPolyOpen, {{6, 12}, {8, 14}, {10, 12}});
        break;
    case 2: draw(kPrimRectangle, {3, 4, 13, 12}); break;
    case 3: draw(kPrimDiamond, {2, 3, 14, 13}); break;
    case 4: draw(kPrimEllipse, {2, 4, 14, 12}); break;
    case 5: draw(kPrimArc, {2, 4, 14, 16, 14, 10, 2, 10}); break;
    case 6:
        draw(kPrimRectangle, {5, 3, 11, 13});
        for (long y : {5, 11}) {
            draw(kPrimLine, {2, y, 5, y});
            draw(kPrimLine, {11, y, 14, y});
        }
        break;
    case 7: draw(kPrimLine, {2, 13, 14, 3}); break;
    case 8: poly(kPrimPolyClosed, {{3, 13}, {8, 3}, {13, 13}}); break;
    case 9: poly(kPrimPolyOpen, {{2, 12}, {6, 4}, {10, 12}, {14, 4}}); break;
    case 10:
        draw(kPrimRectangle, {2, 2, 11, 11});
        draw(kPrimRectangle, {5, 5, 14, 14});
        break;
    case 11:
        draw(kPrimLine, {3, 3, 13, 3});
        draw(kPrimLine, {8, 3, 8, 14});
        break;
    case 12: draw(kPrimSevenSegment, {2, 1, 14, 15}); break;
    case 13: draw(kPrimLed, {3, 4, 13, 12}); break;
    case 14: draw(kPrimSwitch, {1, 4, 15, 12}); break;
    default: break;
    }
}

void PaintTools(win::HWND window)
{
    const ShapeEditorState& e = ShapeEditor();
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(window, &ps);
    win::RECT client;
    win::GetClientRect(window, &client);
    win::FillRect(dc, &client, static_cast<win::HBRUSH>(win::GetStockObject(win::LTGRAY_BRUSH)));
    // Cells are client.right divided by the tool count, and never less than 1. ShapeToolsProc uses
    // the same division, so clicks land on the picture shown.
    const int cell = std::max(1, static_cast<int>(client.right / kShapeToolCount));
    // Dividing by 17 leaves a margin around the 16-unit picture. For example, a 34-pixel cell and
    // a 30-pixel height give a scale of about 1.76, a picture about 28.2 pixels wide and a left
    // offset of about 2.9.
    const double scale = std::min(cell, static_cast<int>(client.bottom)) / 17.0;
    win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    for (int i = 0; i < kShapeToolCount; ++i) {
        const win::RECT r{i * cell, 0, (i + 1) * cell, client.bottom};
        // The current tool's cell is filled white to mark it.
        if (i == e.tool) win::FillRect(dc, &r, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
        win::FrameRect(dc, &r, static_cast<win::HBRUSH>(win::GetStockObject(win::GRAY_BRUSH)));
        const double ox = r.left + (cell - 16 * scale) / 2, oy = (client.bottom - 16 * scale) / 2;
        DrawToolPicture(dc, i, OrientationTransform(0, ox, oy, scale));
    }
    win::SelectObject(dc, oldPen);
    win::EndPaint(window, &ps);
}

}  // namespace

std::vector<std::uint8_t> MeasuredTextPayload(const win::POINT& p, const std::string& text, const FontSpec& font,
                                              win::RECT* rect)
{
    // The payload is built first, then its leading rectangle is replaced by one measured with the
    // area's DC.
    auto payload = BuildTextPayload(p.x, p.y, text, font.height, font.face, font.style, font.color);
    win::HDC dc = win::GetDC(ShapeEditor().area);
    FontSpec measured = font;
    // A height of 0 is measured as -10 so that the text gets a definite size; the payload itself
    // still stores 0.
    if (measured.height == 0) measured.height = -10;
    win::HGDIOBJ previous = SelectFontSpec(dc, measured);
    const win::SIZE size = MeasureTextBlock(dc, text);
    RestoreFont(dc, previous);
    win::ReleaseDC(ShapeEditor().area, dc);
    const win::RECT r{p.x, p.y, p.x + size.cx, p.y + size.cy};
    const auto bytes = BuildIntPayload({r.left, r.top, r.right, r.bottom});
    // The four measured values overwrite the first bytes of the text payload, where its rectangle
    // is kept.
    std::copy(bytes.begin(), bytes.end(), payload.begin());
    if (rect) *rect = r;
    return payload;
}

void EndShapeGesture()
{
    ShapeEditorState& e = ShapeEditor();
    e.drag = ShapeDrag::None;
    // Any pending polygon is turned into a primitive, or discarded if it has fewer than two
    // points.
    if (!e.polyPoints.empty()) FinishPolygon();
}

// text and font are both input and output. They change only when the dialog returns 1, so a cancel
// leaves the caller's values unchanged.
bool AskShapeText(win::HWND owner, std::string& text, FontSpec& font)
{
    PromptDialogDesc desc;
    ClearPromptDesc(desc);
    desc.templateId = kTextPromptTemplate;
    desc.ownerWindow = owner;
    desc.caption = "Text";
    desc.text = text;
    desc.font = font;
    desc.flags = kPromptUseFont;
    if (RunPromptDialog(desc) != 1) return false;
    text = desc.text;
    font = desc.font;
    return true;
}

FontSpec TextFontOfPayload(std::span<const std::uint8_t> payload)
{
    FontSpec font;
    // A payload shorter than kTextOffset yields a default FontSpec. Otherwise height and face are
    // little-endian 16-bit values at bytes 16 to 19, followed by one byte each for style and
    // colour.
    if (payload.size() < kTextOffset) return font;
    font.height = static_cast<std::int16_t>(payload[16] | (payload[17] << 8));
    font.face = static_cast<std::int16_t>(payload[18] | (payload[19] << 8));
    font.style = payload[20];
    font.color = payload[21];
    return font;
}

win::POINT ShapeCanvasPoint(int x, int y)
{
    const ShapeEditorState& e = ShapeEditor();
    // This is the inverse of ShapePixelPoint, with truncation. For example, zoom 2, scrollX 10 and
    // x 25 give 35 / 2 = 17.5, which becomes 17. With grid lock on, the result is then snapped.
    int cx = static_cast<int>((x + e.scrollX) / e.zoom);
    int cy = static_cast<int>((y + e.scrollY) / e.zoom);
    if (e.viewFlags & kShapeViewGridLock) {
        cx = SnapToShapeGrid(cx);
        cy = SnapToShapeGrid(cy);
    }
    return win::POINT{cx, cy};
}

win::POINT ShapePixelPoint(int x, int y)
{
    const ShapeEditorState& e = ShapeEditor();
    // The canvas value is rounded to the nearest pixel before the scroll is subtracted. For
    // example, zoom 1.5 and x 7 give 10.5, which rounds to 11.
    return win::POINT{static_cast<win::LONG>(std::lround(x * e.zoom)) - e.scrollX, static_cast<win::LONG>(std::lround(y * e.zoom)) - e.scrollY};
}

void SetStatus(const win::POINT& p)
{
    const ShapeEditorState& e = ShapeEditor();
    // This can be called before the dialog exists; in that case nothing is shown.
    if (!e.dialog) return;
    const std::string text = "X: " + std::to_string(p.x) + "  Y: " + std::to_string(p.y);
    win::SetDlgItemText(e.dialog, kShapeStatus, text.c_str());
}

void UpdateShapeScrollBars()
{
    ShapeEditorState& e = ShapeEditor();
    if (!e.dialog || !e.area) return;
    win::RECT client;
    win::GetClientRect(e.area, &client);
    // The scrollable extent is the zoomed canvas plus a 16-pixel margin. The maximum scroll is
    // whatever part of that does not fit in the client area, and never less than 0.
    const int content = static_cast<int>(kShapeCanvasSize * e.zoom) + 16;
    const int maxX = std::max(0, content - static_cast<int>(client.right));
    const int maxY = std::max(0, content - static_cast<int>(client.bottom));
    e.scrollX = std::clamp(e.scrollX, 0, maxX);
    e.scrollY = std::clamp(e.scrollY, 0, maxY);
    if (win::HWND h = win::GetDlgItem(e.dialog, kShapeHScroll)) {
        // The range is set without redrawing, and the position update then redraws the bar once.
        win::SetScrollRange(h, win::SB_CTL, 0, maxX, win::FALSE);
        win::SetScrollPos(h, win::SB_CTL, e.scrollX, win::TRUE);
    }
    if (win::HWND v = win::GetDlgItem(e.dialog, kShapeVScroll)) {
        win::SetScrollRange(v, win::SB_CTL, 0, maxY, win::FALSE);
        win::SetScrollPos(v, win::SB_CTL, e.scrollY, win::TRUE);
    }
}

void ScrollShapeArea(int dx, int dy)
{
    ShapeEditorState& e = ShapeEditor();
    // Only the lower limit is applied here; UpdateShapeScrollBars then clamps against the upper
    // limit.
    e.scrollX = std::max(0, e.scrollX + dx);
    e.scrollY = std::max(0, e.scrollY + dy);
    UpdateShapeScrollBars();
    RedrawShapeArea();
}

void OnShapeScroll(bool vertical, int code, int position)
{
    ShapeEditorState& e = ShapeEditor();
    int& at = vertical ? e.scrollY : e.scrollX;
    const int page = 64;
    // Arrows scroll 8 pixels and page clicks 64. Other codes return without updating the bars or
    // redrawing.
    switch (code) {
    case win::SB_LINEUP: at -= 8; break;
    case win::SB_LINEDOWN: at += 8; break;
    case win::SB_PAGEUP: at -= page; break;
    case win::SB_PAGEDOWN: at += page; break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: at = position; break;
    default: return;
    }
    at = std::max(0, at);
    UpdateShapeScrollBars();
    RedrawShapeArea();
}

win::LRESULT ShapeAreaProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Coordinates are unpacked for every message but are used only by the mouse messages.
    const int x = win::GET_X_LPARAM(lParam), y = win::GET_Y_LPARAM(lParam);
    switch (message) {
    case win::WM_PAINT: Paint(window); return 0;
    // Reported as erased because Paint fills the whole client area itself.
    case win::WM_ERASEBKGND: return 1;
    // Asks the dialog to pass character and arrow keys to the area instead of using them for
    // navigation.
    case win::WM_GETDLGCODE: return win::DLGC_WANTCHARS | win::DLGC_WANTARROWS;
    case win::WM_LBUTTONDOWN: OnButtonDown(window, wParam, x, y, false); return 0;
    case win::WM_RBUTTONDOWN: OnButtonDown(window, wParam, x, y, true); return 0;
    case win::WM_MOUSEMOVE: OnMouseMove(x, y); return 0;
    case win::WM_LBUTTONUP: OnButtonUp(x, y); return 0;
    case win::WM_RBUTTONUP:
        // Releasing the right button ends a pan and nothing else.
        ShapeEditor().drag = ShapeDrag::None;
        win::ReleaseCapture();
        return 0;
    case win::WM_LBUTTONDBLCLK: OnDoubleClick(x, y); return 0;
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN: {
        const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0, shift = win::GetKeyState(win::VK_SHIFT) < 0;
        const bool alt = message == win::WM_SYSKEYDOWN;
        if (const int command = KeyCommand(static_cast<int>(wParam), ctrl, shift, alt)) {
            // Keyboard commands go to the parent as WM_COMMAND, the same way as the dialog's own
            // menu commands.
            win::SendMessage(win::GetParent(window), win::WM_COMMAND, static_cast<win::WPARAM>(command), 0);
            return 0;
        }
        break;
    }
    default: break;
    }
    return win::DefWindowProc(window, message, wParam, lParam);
}

win::LRESULT ShapeToolsProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (message) {
    case win::WM_PAINT: PaintTools(window); return 0;
    case win::WM_LBUTTONDOWN: {
        win::RECT client;
        win::GetClientRect(window, &client);
        const int cell = std::max(1, static_cast<int>(client.right / kShapeToolCount));
        // A click to the right of the last whole cell gives an index equal to the count and is
        // ignored. For example, width 100 with 15 tools gives a cell of 6, so x 95 maps to 15.
        const int i = win::GET_X_LPARAM(lParam) / cell;
        if (i >= 0 && i < kShapeToolCount)
            win::SendMessage(win::GetParent(window), win::WM_COMMAND, static_cast<win::WPARAM>(kShapeTools[i].command), 0);
        return 0;
    }
    default: return win::DefWindowProc(window, message, wParam, lParam);
    }
}

void RegisterShapeEditorClasses()
{
    win::WNDCLASS existing;
    // Each class is registered only if GetClassInfo cannot find it, so repeated calls are
    // harmless. These classes must be registered before windows of them are created.
    if (!win::GetClassInfo(nullptr, kShapeAreaClassName, &existing)) {
        win::WNDCLASS area;
        // CS_DBLCLKS is needed for the area to receive WM_LBUTTONDBLCLK. The tool strip has no
        // such style, so rapid clicks on it arrive as separate presses.
        area.style = win::CS_HREDRAW | win::CS_VREDRAW | win::CS_DBLCLKS;
        area.lpfnWndProc = ShapeAreaProc;
        area.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
        area.lpszClassName = kShapeAreaClassName;
        win::RegisterClass(&area);
    }
    if (!win::GetClassInfo(nullptr, kShapeToolsClassName, &existing)) {
        win::WNDCLASS tools;
        tools.lpfnWndProc = ShapeToolsProc;
        tools.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
        tools.lpszClassName = kShapeToolsClassName;
        win::RegisterClass(&tools);
    }
}

}  // namespace kq5
