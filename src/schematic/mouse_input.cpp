/*
 * Turns mouse presses, moves, releases, double clicks and the space key on schematic and plot
 * windows into editing actions. A left press goes through DispatchClickByMode, which handles
 * probes, splitter bars, pane buttons and select-box handles first, then hands the click to the
 * schematic or the plot mode switch. In Select mode the press is handled at once as a plain click
 * and left pending; the first move away from the press point replays it through SelectClick as a
 * drag. A running drag is kept in SchematicEditor().dragState together with the rubber-band
 * Tracker: mouse moves step MoveSelection or TrackerMove, and the left release commits the result
 * in FinishMouseDrag, which then clears the drag state. The right button pans, quick-zooms, swaps
 * wire legs or feeds a right press to a running move, and the drag timer keeps a move scrolling
 * while the pointer rests outside the pane.
 */
#include "schematic/mouse_input.h"

#include <algorithm>
#include <cmath>

#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "ui/edit_mode.h"
#include "schematic/find_replace.h"
#include "ui/frame_state.h"
#include "document/characteristics.h"
#include "ui/mode_cursors.h"
#include "ui/program_settings.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "digital/digital_path_window.h"
#include "document/circuit_document.h"
#include "document/connectivity.h"
#include "document/document_windows.h"
#include "document/hit_test.h"
#include "document/node_flags.h"
#include "document/part_numbering.h"
#include "document/selection.h"
#include "document/component_types.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/win_messages.h"
#include "platform/window.h"
#include "plots/plot_click_services.h"
#include "results/plot_object.h"
#include "plots/plot_object_moves.h"
#include "schematic/box_operations.h"
#include "schematic/box_operations_tracker.h"
#include "document/component_definition.h"
#include "schematic/edit_commands.h"
#include "document/editor_services.h"
#include "schematic/move_selection.h"
#include "document/pane_seams.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

constexpr int kCursorHorizontalBar = 1008;
constexpr int kCursorVerticalBar = 1009;
constexpr int kCursorCrossing = 1010;
constexpr int kPanCursor = 1006;
// The release handlers keep the mouse capture while any of these buttons is still reported down in
// keyFlags, so a drag with a second button held keeps getting messages.
constexpr unsigned kMouseButtons = win::MK_LBUTTON | win::MK_RBUTTON | 0x0010;  // left, right, middle

// Several schematic edits (placing parts, text, flags and wires, path picking, select-box drags)
// are skipped while this is true.
bool MouseAnalysisActive() { return Analysis().analysisKind != kAnalysisNone; }
// A schematic must have a document: the pane, grid and zoom code below dereference
// record->document without a further check.
bool Schematic(const WindowRecord* record) { return record && record->document && IsSchematicKind(record->kind); }
bool PlotLike(const WindowRecord* record)
{
    return record && (record->kind == kWindowAnalysis || record->kind == kWindowPerformance || record->kind == kWindow3D);
}
// The drags that run the rubber-band tracker and are ended by TrackerEnd; placing and moving are
// not among them. Splitter drags are caught through the kDragSplitters bits.
bool BandDrag(int state) { return (state & (kDragWire | kDragSelectBox | kDragObject | kDragReshape | kDragScaleBox | kDragSplitters)) != 0; }

// GET_X_LPARAM and GET_Y_LPARAM sign-extend, so under capture a pointer left of or above the
// client area gives negative coordinates.
win::POINT PointOf(win::LPARAM lParam) { return {win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)}; }

// A record without a document uses pane 0.
int CurrentPaneOf(const WindowRecord* record) { return record->document ? record->document->currentPane : 0; }

// The grid point of a client point in the window's current pane.
win::POINT GridPoint(WindowRecord* record, win::POINT client)
{
    return ClientToWorld(record, client.x, client.y, CurrentPaneOf(record));
}

// The pointer lies outside the current pane shrunk by one pixel: the drag scrolls it.
bool OutsidePane(const WindowRecord* record, win::POINT point)
{
    win::RECT rect{};
    GetPaneRect(record, CurrentPaneOf(record), rect);
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    return point.x < rect.left + 1 || point.x >= rect.right - 1 || point.y < rect.top + 1 || point.y >= rect.bottom - 1;
}

// The box is normalized first, so one dragged up or to the left still tests correctly; its edges
// count as inside, and an unset box contains nothing.
bool InsideMarkRect(const WindowRecord* record, win::POINT grid)
{
    if (IsMarkRectUnset(record)) return false;
    win::RECT box = record->markRect;
    NormalizeRect(box);
    return grid.x >= box.left && grid.x <= box.right && grid.y >= box.top && grid.y <= box.bottom;
}

// Turning the pan cursor off restores the cursor of the window's current edit mode.
void SetPanCursor(bool on, const WindowRecord* record)
{
    if (on) win::SetCursor(win::LoadCursor(nullptr, kPanCursor));
    else SetModeCursor(record);
}

// Starts moving the selection from the grid point; false when the drag could not start.
bool StartMove(WindowRecord* record, win::POINT grid)
{
    EditorDrag& drag = SchematicEditor().drag;
    const bool text = Documents().pickedAttribute && (SchematicEditor().attributeSelection & kSelected);
    const int flags = text ? (kMoveRubberBand | kMovePlacedText) : kMoveRubberBand;
    if (MoveSelection(record, grid.x, grid.y, kMouseLeft, kMoveBegin, flags) != 0) return false;
    SchematicEditor().dragState = kDragMoving;
    drag.movingText = text;
    return true;
}

// The box starts with zero size at the press point in grid units; normalizing in the tracker keeps
// left not above right whichever way the pointer goes.
void StartSelectBox(WindowRecord* record, win::POINT grid)
{
    SchematicEditorState& state = SchematicEditor();
    state.dragState = kDragSelectBox;
    SetMarkRect(record, grid.x, grid.y, grid.x, grid.y);
    TrackerStart(record, CurrentPaneOf(record), TrackPurpose::SelectBox, win::RECT{grid.x, grid.y, grid.x, grid.y}, 0,
                 kTrackNormalize);
}

// Every selection is dropped before the wire starts; dragRect keeps the wire's start point in grid
// units.
void StartWireDrag(WindowRecord* record, win::POINT grid, bool diagonal)
{
    SchematicEditorState& state = SchematicEditor();
    state.dragState = kDragWire;
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    state.dragRect = win::RECT{grid.x, grid.y, grid.x, grid.y};
    TrackerStart(record, CurrentPaneOf(record), diagonal ? TrackPurpose::DiagonalWire : TrackPurpose::Wire, state.dragRect, 0, 0);
    ResetDrawRange(record);
}

// The selection is cleared even when no component definition is chosen, in which case nothing is
// placed.
void PlaceComponentAt(WindowRecord* record, win::POINT grid)
{
    ComponentDefinition* definition = ChosenComponentDefinition();
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    if (!definition) return;
    SchematicItem* item = NewSchematicItem(record);
    if (!item) return;
    item->itemKind = kItemComponent;
    item->definition = definition;
    item->x1 = grid.x;
    item->y1 = grid.y;
    // The part keeps the turn its last placed sibling was given.
    item->orientation = static_cast<OrientationCode>(DefinitionOrientation(*definition));
    // The new item is marked selected and new so MoveSelection carries it with the pointer;
    // state.newComponent keeps it for FinishMouseDrag, which places it on release.
    item->selection = kSelected | kSelectNew;
    SchematicEditorState& state = SchematicEditor();
    state.newComponent = item;
    if (MoveSelection(record, grid.x, grid.y, kMouseLeft, kMoveBegin, 0) != 0) return;
    state.dragState = kDragPlacing;
}

// Reshaping a selected wire or graphic object by one of its handles.
void StartReshape(WindowRecord* record, SchematicItem& item, int handle)
{
    // Box-shaped graphic objects are tracked normalized; only graphic objects pass their style to
    // the tracker, wires pass 0.
    SetItemAsTemplate(record, &item);
    SchematicEditor().dragState = kDragReshape;
    const std::uint16_t kind = item.ObjectKind();
    const int options = item.itemKind == kItemGraphicObject && IsBoxShapedObjectKind(kind) ? kTrackNormalize : 0;
    TrackerStart(record, CurrentPaneOf(record), TrackPurpose::Reshape, win::RECT{item.x1, item.y1, item.x2, item.y2}, handle,
                 options, item.itemKind == kItemGraphicObject ? item.style : 0);
    RubberBandTracker& tracker = Tracker();
    tracker.item = &item;
    // For a picture the tracker also gets the text of the item's file attribute.
    if (item.itemKind == kItemGraphicObject && kind == kObjectPicture) tracker.ownerText = GetAttributeText(&item, kAttrFile);
}

void Redraw(WindowRecord* record) { RepaintAfterEdit(record); }

// Select mode: the press is pending until the next move or release.
void PressInSelectMode(WindowRecord* record, unsigned keyFlags, win::POINT client)
{
    SchematicEditorState& state = SchematicEditor();
    state.pendingClick = 1;
    state.shiftWord = static_cast<int>(keyFlags & win::MK_SHIFT);
    SelectClick(record, state.shiftWord, client.x, client.y, 0, keyFlags);
}

// The shape drawing modes, the same in a schematic (at the page point, in its pane) and on an
// analysis window (at the pixel); any other mode does nothing here.
void DrawShapeByMode(WindowRecord* record, int mode, win::POINT client, win::POINT at, int pane)
{
    switch (mode) {
    case cmd::kModeLine: StartGraphicObjectDrag(record, 7, kObjectLine, at.x, at.y, pane); break;
    // The flag 0x8000 makes StartGraphicObjectDrag track the shape normalized.
    case cmd::kModeEllipse: StartGraphicObjectDrag(record, 0x8007, 0x280, at.x, at.y, pane); break;
    case cmd::kModeRectangle: StartGraphicObjectDrag(record, 0x8007, 0x380, at.x, at.y, pane); break;
    case cmd::kModeDiamond: StartGraphicObjectDrag(record, 0x8007, 0x480, at.x, at.y, pane); break;
    case cmd::kModeArc: StartGraphicObjectDrag(record, 7, kObjectArc, at.x, at.y, pane); break;
    case cmd::kModePie: StartGraphicObjectDrag(record, 7, 0x680, at.x, at.y, pane); break;
    case cmd::kModeGraphic:
        if (record->window) {
            win::POINT screen = client;
            // The popup needs screen coordinates, so the client point is converted first; without
            // a window no popup is shown.
            win::ClientToScreen(record->window, &screen);
            ShowGraphicsKindPopup(record->window, screen);
        }
        break;
    default:
        break;
    }
}

void DispatchSchematicMode(WindowRecord* record, int mode, unsigned keyFlags, win::POINT client, win::POINT grid, int pane)
{
    SchematicEditorState& state = SchematicEditor();
    const bool analysis = MouseAnalysisActive();
    switch (mode) {
    case cmd::kModeSelect: PressInSelectMode(record, keyFlags, client); break;
    case cmd::kModeComponent:
        if (!analysis) PlaceComponentAt(record, grid);
        break;
    case cmd::kModeText:
    case cmd::kModeFlag:
        if (!analysis) PlaceGridTextOrFlag(record, grid.x, grid.y, mode == cmd::kModeFlag);
        break;
    case cmd::kModeWire:
    case cmd::kModeWireD:
        if (!analysis) StartWireDrag(record, grid, mode == cmd::kModeWireD);
        break;
    // Unlike the entry modes above, the picture drag is started whether or not an analysis is
    // open.
    case cmd::kModeMetafile: StartGraphicObjectDrag(record, 0x88007, kObjectPicture, grid.x, grid.y, pane); break;
    case cmd::kModePointToEndPaths:
    // Point-to-end shows the paths of one clicked part at once; point-to-point needs two clicks,
    // the first part waiting in state.firstGate until the second one opens the window and clears
    // it.
    case cmd::kModePointToPointPaths: {
        if (analysis) break;
        std::uint8_t* byte = nullptr;
        // Only components are picked here; a click on anything else, or on a part whose type row
        // has another domain, leaves firstGate as it was.
        auto* item = static_cast<SchematicItem*>(PickObjectAtPoint(record, &byte, nullptr, client.x, client.y, kPickComponentsOnly));
        if (!item || item->kind != kKindSchematicItem || !item->IsComponent()) break;
        const ComponentTypeRow* row = FindComponentTypeRow(ItemComponentType(item));
        if (!row || row->domain != 1) break;  // digital parts only
        // The hook is empty until InstallPathWindow runs; then both path modes do nothing visible.
        auto show = PaneInput().showPathWindow;
        if (mode == cmd::kModePointToEndPaths) {
            if (show) show(record, item, nullptr);
        } else if (!state.firstGate) {
            state.firstGate = item;
        } else {
            if (show) show(record, state.firstGate, item);
            state.firstGate = nullptr;
        }
        break;
    }
    case cmd::kModeHelp:
    case cmd::kModeInfo: {
        std::uint8_t* byte = nullptr;
        // Attribute texts can be picked too, so Help and Info work on a clicked grid text or
        // attribute as well as on a part.
        ListNode* element = PickObjectAtPoint(record, &byte, nullptr, client.x, client.y, kPickAttributes);
        if (!element) break;
        if (mode == cmd::kModeHelp) ShowComponentSyntaxHelp(record, element);
        else ShowComponentInfo(record, element);
        break;
    }
    default:
        DrawShapeByMode(record, mode, client, grid, pane);
        break;
    }
}

// Plot windows work in client pixels throughout; no grid conversion is done.
void DispatchPlotMode(WindowRecord* record, int mode, unsigned keyFlags, win::POINT client)
{
    SchematicEditorState& state = SchematicEditor();
    const bool analysis = MouseAnalysisActive();
    switch (mode) {
    case cmd::kModeSelect: PressInSelectMode(record, keyFlags, client); break;
    case cmd::kModeScale:
        // A scale box starts only over a plot while an analysis is open, and is tracked in pixels
        // and normalized.
        if (analysis && FindPlotAtPoint(record, client.x, client.y) >= 0) {
            SetAllItemsSelected(record, WindowSelectionMask(record), 0);
            state.dragState = kDragScaleBox;
            TrackerStart(record, 0, TrackPurpose::ScaleBox, win::RECT{client.x, client.y, client.x, client.y}, 0,
                         kTrackPixels | kTrackNormalize);
        }
        break;
    case cmd::kModeCursor:
        if (analysis) ClickMoveCursor(record, keyFlags, client.x, client.y);
        break;
    case cmd::kModeTextAbs: AddPlotTextObject(record, client.x, client.y, -1); break;
    // Relative text is tied to the plot under the point; where there is none FindPlotAtPoint's
    // negative result is passed as is, while absolute text always passes -1.
    case cmd::kModeTextRel: AddPlotTextObject(record, client.x, client.y, FindPlotAtPoint(record, client.x, client.y)); break;
    case cmd::kModeHorizontalTag:
    case cmd::kModeVerticalTag:
    case cmd::kModePointTag:
        // Tags are only started over a plot; each tag mode picks its own object kind.
        if (FindPlotAtPoint(record, client.x, client.y) >= 0) {
            const std::uint16_t kind = mode == cmd::kModeHorizontalTag ? 0xA01 : mode == cmd::kModeVerticalTag ? 0x801 : 0x901;
            StartGraphicObjectDrag(record, 7, kind, client.x, client.y, 0);
        }
        break;
    default:
        DrawShapeByMode(record, mode, client, client, 0);
        break;
    }
}

}  // namespace

// One set of hooks for the whole program, created on first use; each optional hook is tested for
// null before every call, and some callers fall back to built-in behaviour when it is missing.
PaneInputServices& PaneInput()
{
    static PaneInputServices services;
    return services;
}

void InstallPathWindow() { PaneInput().showPathWindow = ShowPathWindowForParts; }

// Only the pending click, the Shift state and the drag kind are cleared; drag, the tracker and
// newComponent keep their values.
void ResetMouseDragState()
{
    SchematicEditorState& state = SchematicEditor();
    state.pendingClick = 0;
    state.shiftWord = 0;
    state.dragState = 0;
}

// The order matters: probe clicks, splitter bars, pane buttons and select-box handles are each
// tried before the edit mode, and the first that applies ends the click.
void DispatchClickByMode(WindowRecord* record, unsigned keyFlags, win::POINT point)
{
    if (!record) return;
    SchematicEditorState& state = SchematicEditor();
    win::POINT grid = point;
    int pane = -1;
    // In a schematic the pane under the pointer becomes the current pane and grid becomes its
    // world point; off any pane grid stays the client point.
    if (Schematic(record)) {
        pane = PaneAtPoint(record, point.x, point.y);
        if (pane >= 0) {
            record->document->currentPane = pane;
            grid = ClientToWorld(record, point.x, point.y, pane);
        }
        // A probe click is taken only in the current record, with no run going and inside a pane;
        // otherwise the click falls through to the normal handling.
        if (ProbeModeActive() && record == CurrentRecord()) {
            if (!RunControl().running && pane >= 0) {
                HandleProbeClick(record, point.x, point.y, 1);
                return;
            }
        }
        if (PaneInput().splitterAtPoint) {
            const int cursor = PaneInput().splitterAtPoint(record, point.x, point.y);
            if (cursor == kCursorHorizontalBar || cursor == kCursorVerticalBar || cursor == kCursorCrossing) {
                // Each bar cursor id maps to its own drag kind; the splitter is tracked in pixels.
                state.dragState = cursor == kCursorHorizontalBar ? kDragSplitterH : cursor == kCursorVerticalBar ? kDragSplitterV : kDragSplitters;
                state.dragRect = win::RECT{point.x, point.y, point.x, point.y};
                TrackerStart(record, 0, TrackPurpose::Splitter, state.dragRect, 0, kTrackPixels | kTrackAsDragged);
                // The tracker's code counts from 1: 1008 gives 1, 1009 gives 2, 1010 gives 3.
                Tracker().splitterCode = cursor - kCursorHorizontalBar + 1;
                return;
            }
        }
        // A click outside every pane never reaches the mode switch; on a pane button it opens that
        // pane's flags popup at the screen point, and the button lookup is then called again with
        // -1.
        if (pane < 0) {
            if (PaneInput().paneButtonAtPoint) {
                const int button = PaneInput().paneButtonAtPoint(record, point.x, point.y, 0, false);
                if (button >= 0 && PaneInput().showFlagsPopup) {
                    state.flagsPopupPane = button;
                    win::POINT screen = point;
                    if (record->window) win::ClientToScreen(record->window, &screen);
                    PaneInput().showFlagsPopup(record, button, screen);
                    PaneInput().paneButtonAtPoint(record, point.x, point.y, -1, false);
                }
            }
            return;
        }
    } else if (PlotLike(record)) {
        AnalysisClickPrepare(record, point.x, point.y);
        EditStateOf(record).lastPoint = point;  // where Paste puts plot objects
    }

    // A handle of the select box resizes it.
    if (Schematic(record) && !IsMarkRectUnset(record)) {
        // The handle is searched at the grid point, so it works at any zoom; 0 means no handle was
        // hit.
        const int handle = HitTestRectHandles(record->markRect, grid, 0, kHandleMaskAll);
        if (handle) {
            SetAllItemsSelected(record, WindowSelectionMask(record), 0);
            state.dragState = kDragSelectBox;
            TrackerStart(record, pane, TrackPurpose::SelectBox, record->markRect, handle, kTrackNormalize);
            return;
        }
    }
    // A window without a mode behaves as in Select mode.
    int mode = record->mode ? record->mode : cmd::kModeSelect;
    const bool modifier = (keyFlags & (win::MK_SHIFT | win::MK_CONTROL)) != 0;
    // On a plot in Cursor mode Ctrl switches the click to Scale and Shift alone keeps Cursor mode;
    // in any other case Shift or Ctrl forces Select mode. Example: Ctrl-click in Line mode selects
    // instead of drawing.
    if (PlotLike(record) && mode == cmd::kModeCursor) {
        if (keyFlags & win::MK_CONTROL) mode = cmd::kModeScale;
    } else if (modifier) {
        mode = cmd::kModeSelect;
    }
    if (Schematic(record)) DispatchSchematicMode(record, mode, keyFlags, point, grid, pane);
    else DispatchPlotMode(record, mode, keyFlags, point);
}

// x and y are client pixels and are used for picking; in a schematic grid is taken from the edit
// state's last point instead of being converted from them. With drag set the click is the replay
// of a press whose pointer has since moved.
void SelectClick(WindowRecord* record, int shift, int x, int y, int drag, unsigned keyFlags)
{
    if (!record) return;
    SchematicEditorState& state = SchematicEditor();
    const bool schematic = Schematic(record);
    // While an analysis is open a schematic press is still a click, but never becomes a drag.
    if (schematic && MouseAnalysisActive() && drag) return;
    const win::POINT grid = schematic ? EditStateOf(record).lastPoint : win::POINT{x, y};
    (void)keyFlags;

    // A drag that starts inside the select box moves everything in it, without picking an element
    // first.
    if (drag && !shift && InsideMarkRect(record, grid)) {
        StartMove(record, grid);
        return;
    }
    if (drag) {
        std::uint8_t* byte = nullptr;
        int handle = 0;
        // Only handles of elements already selected are looked for, so a drag on an unselected
        // element selects and moves it instead of reshaping it.
        ListNode* node = PickObjectAtPoint(record, &byte, &handle, x, y, kPickSelectedOnly | (shift ? 0 : kPickAttributes));
        if (node && handle && node->kind == kKindSchematicItem) {
            auto* item = static_cast<SchematicItem*>(node);
            // Components have no reshape handles; a handle hit on one falls through to the normal
            // pick below.
            if (!item->IsComponent()) {
                StartReshape(record, *item, handle);
                return;
            }
        }
        // Plot objects other than text are reshaped in pixels; fixed holds the dimension line's
        // pixel, read as an x for a vertical measure and as a y otherwise, for FinishMouseDrag.
        if (node && handle && node->kind == kKindPlotObject) {
            auto* object = static_cast<PlotObject*>(node);
            const std::uint16_t kind = object->style & kStyleKindMask;
            if (kind != kObjectText) {
                state.dragState = kDragReshape;
                state.drag.plotObject = object;
                state.drag.handle = handle;
                TrackerStart(record, 0, TrackPurpose::Reshape, PlotObjectPixelRect(record, *object), handle, kTrackPixels,
                             object->style);
                Tracker().fixed = GetDimensionLinePixel(record, *object);
                Tracker().fixedIsX = kind == kObjectMeasureV;
                return;
            }
        }
    }
    std::uint8_t* byte = nullptr;
    ListNode* node = PickObjectAtPoint(record, &byte, nullptr, x, y, shift ? 0 : kPickAttributes);
    if (node) {
        // During a transient analysis a click on a schematic item toggles its interactive switch
        // instead of selecting it.
        if (schematic && Analysis().analysisKind == kAnalysisTransient && node->kind == kKindSchematicItem) {
            ToggleInteractiveSwitch(record, static_cast<SchematicItem*>(node));
            return;
        }
        // byte is the picked element's selection byte; without one the click does nothing.
        if (!byte) return;
        if (!shift) {
            // Clicking an element that is already selected keeps the whole selection, so a
            // following drag moves all of it.
            if (*byte & kSelected) {
                if (drag) StartMove(record, grid);
                return;
            }
            const bool attribute = node->kind == kKindAttribute;
            ComponentAttribute* pickedAttribute = Documents().pickedAttribute;
            SchematicItem* pickedItem = Documents().pickedItem;
            // With a box edit pending for undo the circuit selection is kept.
            if (record->undoKind != kUndoBoxEdit) ClearCircuitSelection(record, false);
            SetAllItemsSelected(record, WindowSelectionMask(record), 0);
            if (attribute) {
                // Deselecting forgot the attribute just picked: it is the selection now.
                Documents().pickedAttribute = pickedAttribute;
                Documents().pickedItem = pickedItem;
            }
            *byte = static_cast<std::uint8_t>(*byte | kSelected);
            // For an attribute the owning item is redrawn, because the attribute text is drawn
            // with it.
            RedrawListNode(record, attribute ? pickedItem : node);
            if (drag) StartMove(record, grid);
            return;
        }
        ComponentAttribute* pickedAttribute = Documents().pickedAttribute;
        SchematicItem* pickedItem = Documents().pickedItem;
        if (record->undoKind != kUndoBoxEdit) ClearCircuitSelection(record, true);
        // An attribute text picked before is dropped; the one just picked stays picked.
        const bool attribute = node->kind == kKindAttribute;
        Documents().pickedAttribute = attribute ? pickedAttribute : nullptr;
        Documents().pickedItem = attribute ? pickedItem : nullptr;
        *byte = static_cast<std::uint8_t>(*byte ^ kSelected);
        RedrawListNode(record, node->kind == kKindAttribute ? Documents().pickedItem : node);
        if ((*byte & kSelected) && drag) StartMove(record, grid);
        return;
    }
    // A click on empty space with an analysis open changes nothing in a schematic.
    if (schematic && MouseAnalysisActive()) return;
    if (!shift && drag && InsideMarkRect(record, grid)) {
        StartMove(record, grid);
        return;
    }
    if (record->undoKind != kUndoBoxEdit) ClearCircuitSelection(record, true);
    // Shift on empty space only drops the select box and keeps the selection; a plain click clears
    // the selection and redraws only when ClearSelection reports a change.
    if (shift) {
        if (!IsMarkRectUnset(record)) {
            SetMarkRect(record, -1, -1, -1, -1);
            Redraw(record);
        }
    } else if (ClearSelection(record)) {
        Redraw(record);
    }
    // The select box starts only if none of the steps above began another drag; a schematic tracks
    // it in grid units, a plot in pixels.
    if (drag && state.dragState == 0) {
        if (schematic) {
            StartSelectBox(record, grid);
        } else {
            state.dragState = kDragSelectBox;
            TrackerStart(record, 0, TrackPurpose::SelectBox, win::RECT{x, y, x, y}, 0, kTrackPixels | kTrackNormalize);
        }
    }
}

// The 0x8000 bit of flags asks for a normalized track; plots are tracked in pixels in pane 0.
void StartGraphicObjectDrag(WindowRecord* record, int flags, std::uint16_t kind, int x, int y, int pane)
{
    if (!record) return;
    SchematicEditorState& state = SchematicEditor();
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    state.dragRect = win::RECT{x, y, x, y};
    state.dragState = kDragObject;
    const bool schematic = Schematic(record);
    int options = 0;
    if (flags & 0x8000) options |= kTrackNormalize;
    if (!schematic) options |= kTrackPixels;
    // The kind's default style is kept in dragStyle because FinishMouseDrag needs it to add a plot
    // object from the finished drag.
    state.dragStyle = ApplyKindDefaultStyle(kind);
    TrackerStart(record, schematic ? pane : 0, TrackPurpose::NewObject, state.dragRect, 0, options, state.dragStyle);
    if (schematic) ResetDrawRange(record);
}

// Ends whatever drag dragState names, commits it by kind, then clears the drag state in every
// case, including when nothing was dragged.
void FinishMouseDrag(WindowRecord* record, unsigned keyFlags, int x, int y)
{
    if (!record) return;
    SchematicEditorState& state = SchematicEditor();
    const int dragState = state.dragState;
    if (dragState & (kDragPlacing | kDragMoving)) {
        // The release point is converted to the grid in a schematic, and stays a pixel on a plot.
        const win::POINT grid = Schematic(record) ? GridPoint(record, {x, y}) : win::POINT{x, y};
        MoveSelection(record, grid.x, grid.y, kMouseLeft, kMoveEnd, 0);
        if (dragState & kDragPlacing) {
            // newComponent is cleared before use so no later release can place the same item
            // twice; the definition stores the part's final orientation so the next part of that
            // definition starts with it.
            SchematicItem* item = state.newComponent;
            state.newComponent = nullptr;
            if (item && item->definition) SetDefinitionOrientation(*item->definition, item->orientation);
            if (item) {
                PlaceNewComponent(record, item, false);
                // Pins dropped on wires join them at the next rebuild.
                MarkNetlistStale(record);
            }
        } else {
            if (!state.drag.movingText) {
                MarkNetlistStale(record);
                MarkModified(record);
            } else {
                SetRedrawFlags(record);
            }
            Redraw(record);
        }
    } else if (BandDrag(dragState)) {
        win::RECT rect{};
        // fixed was set by SelectClick for a plot object reshape and is read here before
        // TrackerEnd ends the track.
        const int fixed = Tracker().fixed;
        const bool made = TrackerEnd(rect);
        if (dragState == kDragSelectBox) {
            if (made) {
                SetMarkRect(record, rect.left, rect.top, rect.right, rect.bottom);
                // shiftWord decides whether the items in the box are toggled or added to the
                // selection.
                MarkItemsInRect(record, rect, (state.shiftWord ? kMarkToggle : kMarkSelect) | kMarkRedraw);
            } else {
                // A box that was not made unsets the mark rectangle, so a plain click in empty
                // space leaves no box.
                SetMarkRect(record, -1, -1, -1, -1);
            }
            Redraw(record);
            RefreshToolButtonStates();
        } else if (dragState == kDragObject && !Schematic(record)) {
            // A plot's tag or measure: the plot adds it; the window then returns to Select mode
            // unless it is in a tag or measure mode.
            const std::uint16_t style = state.dragStyle;
            if (made) AddPlotObjectFromDrag(record, style, rect);
            const int mode = record->mode;
            if (mode != cmd::kModeHorizontalTag && mode != cmd::kModeVerticalTag && mode != cmd::kModePointTag) SetEditMode(record, cmd::kModeSelect);
        } else if (dragState == kDragObject) {
            if (made) {
                MarkModified(record);
                Redraw(record);
            }
            // An object chosen from the graphics popup is drawn once, then Select mode again.
            if (GraphicsPopupBackToSelect()) {
                GraphicsPopupBackToSelect() = false;
                SetEditMode(record, cmd::kModeSelect);
            }
        } else if (dragState == kDragReshape && state.drag.plotObject) {
            PlotObject& object = *state.drag.plotObject;
            // The special handle moves only the dimension line, using fixed; any other handle sets
            // the object's points from the tracked rectangle.
            if (state.drag.handle == kHandleSpecial) SetDimensionLineFromPixel(record, object, fixed);
            else SetObjectPointsFromPixels(record, object, rect);
            RedrawWindowParts(record, kRedrawObjectsOnly);
        } else if (dragState == kDragReshape) {
            if (made) {
                MarkModified(record);
                MarkNetlistStale(record);
                Redraw(record);
            }
        } else if (dragState == kDragScaleBox) {
            if (made) ZoomPlotToBox(record, rect);
        } else if (dragState & kDragSplitters) {
            // The drop takes the bar's cursor id: 1008 horizontal, 1009 vertical, 1010 both.
            const int code = dragState == kDragSplitterH ? kCursorHorizontalBar
                             : dragState == kDragSplitterV ? kCursorVerticalBar
                                                           : kCursorCrossing;
            if (PaneInput().dropSplitter) PaneInput().dropSplitter(record, code, rect.right, rect.bottom);
        } else if (dragState == kDragWire) {
            if (made) Redraw(record);
        }
    }
    // drag is reset to its defaults, which drops plotObject, handle and movingText for the next
    // drag.
    state.dragState = 0;
    state.drag = EditorDrag{};
    (void)keyFlags;
    // With this option every release, even a plain click, returns the window to Select mode.
    if (Settings().operationalOptions & kOptionSelectMode) SetEditMode(record, cmd::kModeSelect);
}

// Returns 1 when an element was opened for in-place editing, so the double click does not also
// open the characteristics dialog; outside Select mode it needs Shift or Ctrl.
int EditObjectAtPoint(WindowRecord* record, unsigned keyFlags, int x, int y)
{
    if (!record) return 0;
    const int mode = record->mode ? record->mode : cmd::kModeSelect;
    if (mode != cmd::kModeSelect && !(keyFlags & (win::MK_SHIFT | win::MK_CONTROL))) return 0;
    std::uint8_t* byte = nullptr;
    ListNode* node = PickObjectAtPoint(record, &byte, nullptr, x, y, kPickAttributes);
    if (!node) return 0;
    EditNodeInPlace(record, node);
    return 1;
}

// Presses are ignored while the frame is busy. Capture makes moves and the release reach this
// window even outside it.
void OnWindowLButtonDown(win::HWND hwnd, unsigned keyFlags, win::LPARAM lParam)
{
    if (Frame().busy) return;
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    SchematicEditorState& state = SchematicEditor();
    const win::POINT point = PointOf(lParam);
    win::SetCapture(hwnd);
    // A press while a drag is already running, such as from another button, does not start a new
    // one; the press and last points are only recorded for a fresh click, after dispatching.
    if (state.dragState == 0) {
        win::SetFocus(hwnd);
        DispatchClickByMode(record, keyFlags, point);
        state.pressPoint = point;
        state.lastPoint = point;
    }
    // Info, the path modes and probing during an analysis do not take the focus again after the
    // click; for any other mode focus is set again only while the window still maps to the same
    // record.
    const int mode = record->mode;
    const bool holdsFocus = mode == cmd::kModeInfo || mode == cmd::kModePointToEndPaths || mode == cmd::kModePointToPointPaths ||
                            (MouseAnalysisActive() && ProbeModeActive() && record == CurrentRecord());
    if (!holdsFocus && GetWindowRecord(hwnd) == record) win::SetFocus(hwnd);
}

// Runs on the drag timer while a place or move drag rests outside the pane; the timer stops itself
// as soon as there is no such drag, no document or the last point is back inside.
void OnSchematicDragTimer(win::HWND hwnd)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    SchematicEditorState& state = SchematicEditor();
    if (!record || !record->document || !(state.dragState & (kDragPlacing | kDragMoving)) ||
        !OutsidePane(record, state.lastPoint)) {
        win::KillTimer(hwnd, kDragTimer);
        return;
    }
    // The pane scrolls a line; the selection follows the pointer to its new grid point.
    AutoScrollDuringDrag(record, state.lastPoint.x, state.lastPoint.y, CurrentPaneOf(record));
    const win::POINT grid = GridPoint(record, state.lastPoint);
    MoveSelection(record, grid.x, grid.y, kMouseLeft, kMoveStep, 0);
}

// The timer is killed and the pending click cleared first, so a press released without moving
// stays a click.
void OnWindowLButtonUp(win::HWND hwnd, unsigned keyFlags, win::LPARAM lParam)
{
    win::KillTimer(hwnd, kDragTimer);
    SchematicEditorState& state = SchematicEditor();
    state.pendingClick = 0;
    // Capture is kept while another mouse button is still down.
    if (!(keyFlags & kMouseButtons)) win::ReleaseCapture();
    // While the frame is busy the drag is not finished and dragState keeps its value.
    if (Frame().busy) return;
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    const win::POINT point = PointOf(lParam);
    FinishMouseDrag(record, keyFlags, point.x, point.y);
    RefreshToolButtonStates();
}

void OnWindowMouseMove(win::HWND hwnd, unsigned keyFlags, win::LPARAM lParam)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    SchematicEditorState& state = SchematicEditor();
    const win::POINT point = PointOf(lParam);
    // Only a pointer that has left the press point makes the press a drag: a move reported at the
    // press point itself (the cross-hair's redraw puts the cursor back where it is) is still a
    // click, which must neither toggle a Shift-clicked element back nor move the selection.
    if (state.pendingClick && (point.x != state.pressPoint.x || point.y != state.pressPoint.y)) {
        state.pendingClick = 0;
        SelectClick(record, state.shiftWord, state.pressPoint.x, state.pressPoint.y, 1, keyFlags);
    }
    if (Schematic(record)) {
        if (!state.panFlag) SetModeCursor(record);
        // A right drag pans only when no left drag is running; the pane is the one under the press
        // point.
        if ((keyFlags & win::MK_RBUTTON) && state.dragState == 0) {
            // The drawing follows the mouse: the movement in scroll units comes off the origin.
            const int pane = PaneAtPoint(record, state.pressPoint.x, state.pressPoint.y);
            if (pane >= 0) {
                CircuitDocument& document = *record->document;
                const double scale = document.zoomFactor;
                // Pixels times zoom give scroll units, and the origin moves against the pointer.
                // Example: a move of 10 pixels right at zoom 2 gives sx 20, so origin 50 becomes
                // 30 and dx is 20 divided by 2, which is 10.
                const int sx = static_cast<int>((point.x - state.lastPoint.x) * scale);
                const int sy = static_cast<int>((point.y - state.lastPoint.y) * scale);
                const int page = PanePage(document, pane);
                if ((sx || sy) && page >= 0 && static_cast<std::size_t>(page) < document.pages.size()) {
                    PageRecord& pageRecord = document.pages[static_cast<std::size_t>(page)];
                    const int ox = pageRecord.originX[static_cast<std::size_t>(pane)];
                    const int oy = pageRecord.originY[static_cast<std::size_t>(pane)];
                    int dx = 0, dy = 0;
                    if (PaneInput().scrollPaneView) {
                        PaneInput().scrollPaneView(record, std::max(0, ox - sx), std::max(0, oy - sy), pane, dx, dy);
                    } else {
                        // The origin cannot go below 0. Example: origin 5 with sx 20 gives 0, and
                        // dx is 5 divided by 2, which is 2 after truncation.
                        const int nx = std::max(0, ox - sx), ny = std::max(0, oy - sy);
                        pageRecord.originX[static_cast<std::size_t>(pane)] = nx;
                        pageRecord.originY[static_cast<std::size_t>(pane)] = ny;
                        dx = static_cast<int>((ox - nx) / (scale != 0 ? scale : 1));
                        dy = static_cast<int>((oy - ny) / (scale != 0 ? scale : 1));
                        Redraw(record);
                    }
                    // lastPoint advances only by the distance actually scrolled, so motion lost at
                    // the clamp must be made up before the page scrolls back; the return below
                    // skips the update at the end.
                    state.lastPoint.x += dx;
                    state.lastPoint.y += dy;
                    document.currentPane = pane;
                }
            }
            return;
        }
        if (keyFlags & win::MK_LBUTTON) {
            // Placing and moving follow the pointer in grid units at every move.
            if (state.dragState & (kDragPlacing | kDragMoving)) {
                const win::POINT grid = GridPoint(record, point);
                MoveSelection(record, grid.x, grid.y, kMouseLeft, kMoveStep, 0);
                // A pointer resting outside the pane scrolls it a line per tick of the drag
                // timer: the repaint after a scroll reports the resting pointer again, and that
                // must not scroll once more at once.
                if (point.x != state.lastPoint.x || point.y != state.lastPoint.y)
                    AutoScrollDuringDrag(record, point.x, point.y, CurrentPaneOf(record));
                // Outside the pane the drag timer keeps scrolling while the mouse rests.
                if (OutsidePane(record, point)) win::SetTimer(hwnd, kDragTimer, kDragTimerMs, nullptr);
                else win::KillTimer(hwnd, kDragTimer);
            } else if (state.dragState & kDragSplitters) {
                // Splitters are tracked in client pixels, not in grid units.
                TrackerMove(point.x, point.y, false);
            } else if (BandDrag(state.dragState)) {
                const win::POINT grid = GridPoint(record, point);
                // Shift is handed to the tracker with each move of a band drag.
                TrackerMove(grid.x, grid.y, (keyFlags & win::MK_SHIFT) != 0);
            }
        }
    } else if (PlotLike(record) || (record->flags & kRecordHoldsPlotObjects)) {
        if (keyFlags & win::MK_LBUTTON) {
            if (state.dragState & kDragMoving) MoveSelection(record, point.x, point.y, kMouseLeft, kMoveStep, 0);
            else if (BandDrag(state.dragState)) TrackerMove(point.x, point.y, (keyFlags & win::MK_SHIFT) != 0);
        }
        if (state.panFlag) DragPlot(record, state.lastPoint, point);
    }
    // In Scale mode without the right button lastPoint is not updated, so a left drag leaves it at
    // the press point.
    if (!(record->mode == cmd::kModeScale && !(keyFlags & win::MK_RBUTTON))) state.lastPoint = point;
}

void OnWindowRButtonDown(win::HWND hwnd, unsigned keyFlags, win::LPARAM lParam)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    SchematicEditorState& state = SchematicEditor();
    const win::POINT point = PointOf(lParam);
    win::SetCapture(hwnd);
    // On a plot a right press in Cursor mode goes through the normal click dispatch; otherwise it
    // starts a pan unless the left button is also down.
    if (!Schematic(record)) {
        if (record->mode == cmd::kModeCursor) {
            DispatchClickByMode(record, keyFlags, point);
        } else if (!(keyFlags & win::MK_LBUTTON) && PlotLike(record)) {
            state.panFlag = 1;
            SetPanCursor(true, record);
        }
        state.pressPoint = point;
        state.lastPoint = point;
        return;
    }
    state.pressPoint = point;
    state.lastPoint = point;
    const win::POINT grid = GridPoint(record, point);
    // During a place or move drag the right press is passed to MoveSelection as a right-button
    // step at the pointer.
    if (state.dragState & (kDragPlacing | kDragMoving)) {
        MoveSelection(record, grid.x, grid.y, kMouseRight, kMoveStep, 0);
        return;
    }
    // During a wire drag the right press only swaps the wire's legs.
    if (state.dragState == kDragWire) {
        TrackerSwapLegs();
        return;
    }
    const int pane = PaneAtPoint(record, point.x, point.y);
    // Shift with right click quick-zooms the pane at the grid point; without the hook the zoom
    // toggles between 1 and 4 and any other value becomes 1.
    if ((keyFlags & win::MK_SHIFT) && pane >= 0) {
        const win::POINT at = PaneClientToGrid(record, point.x, point.y, pane);
        if (PaneInput().quickZoom) {
            PaneInput().quickZoom(record, pane, at.x, at.y);
        } else {
            record->document->zoomFactor = record->document->zoomFactor == 1.0 ? 4.0 : 1.0;
            Redraw(record);
        }
        return;
    }
    // Right press with the left button held over a selection, with no drag running, starts a move
    // and gives it a right-button step at once.
    if ((keyFlags & win::MK_LBUTTON) && !MouseAnalysisActive() && state.dragState == 0 &&
        CountSelectedItems(record, WindowSelectionMask(record)) > 0) {
        if (StartMove(record, grid)) MoveSelection(record, grid.x, grid.y, kMouseRight, kMoveStep, 0);
        return;
    }
    // panFlag keeps the pan cursor up: mouse moves leave the mode cursor alone while it is set.
    state.panFlag = 1;
    SetPanCursor(true, record);
}

void OnWindowRButtonUp(win::HWND hwnd, unsigned keyFlags, win::LPARAM)
{
    // Capture is released only once no mouse button is down.
    if (!(keyFlags & kMouseButtons)) win::ReleaseCapture();
    SchematicEditorState& state = SchematicEditor();
    WindowRecord* record = GetWindowRecord(hwnd);
    if (state.panFlag) {
        state.panFlag = 0;
        SetPanCursor(false, record);
    }
    RefreshToolButtonStates();
}

void OnCircuitDoubleClick(win::HWND hwnd, unsigned keyFlags, win::LPARAM lParam)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!record) return;
    // The pending click is cleared so a following move is not replayed as a drag of the double
    // click's press.
    SchematicEditor().pendingClick = 0;
    const win::POINT point = PointOf(lParam);
    if (!EditObjectAtPoint(record, keyFlags, point.x, point.y)) RunCharacteristicsDialog(record, hwnd);
}

// Returns true when the key was used by a running or pending move; the caller can then skip its
// own handling.
bool OnCircuitSpaceKey(win::HWND hwnd)
{
    WindowRecord* record = GetWindowRecord(hwnd);
    if (!Schematic(record)) return false;
    SchematicEditorState& state = SchematicEditor();
    // The key acts at the grid point of the last mouse position, as a right-button step.
    const win::POINT grid = GridPoint(record, state.lastPoint);
    if (state.dragState & (kDragPlacing | kDragMoving)) {
        MoveSelection(record, grid.x, grid.y, kMouseRight, kMoveStep, 0);
        return true;
    }
    // A press still pending over a selection becomes a move at once, without waiting for the
    // pointer to leave the press point.
    if (state.pendingClick && CountSelectedItems(record, WindowSelectionMask(record)) > 0) {
        state.pendingClick = 0;
        if (StartMove(record, grid)) MoveSelection(record, grid.x, grid.y, kMouseRight, kMoveStep, 0);
        return true;
    }
    return false;
}

}  // namespace kq5
