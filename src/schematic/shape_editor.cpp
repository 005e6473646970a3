/*
 * Runs the modal shape-library editor: a list of shapes, a name field and a drawing area where the
 * open shape's primitives are edited. The editor's state sits in one function-local static reached
 * through ShapeEditor(). OpenRecord parses a record into e.edit, and StoreOpenShape writes it back
 * only when shapeModified is set; it runs before switching, adding or closing. ShapeEditorDlgProc
 * handles the list, name and close ids itself and passes every other command to
 * ShapeEditorCommand. Undo is one step kept in undoCode, undoObjects, the holding list and move or
 * resize data, and closing asks whether to save the library or reload it from its file.
 */
#include "schematic/shape_editor.h"

#include <algorithm>
#include <cstdio>

#include "core/analysis_state.h"
#include "ui/dialog_services.h"
#include "ui/font_select.h"
#include "ui/prompt_dialog.h"
#include "core/char_classes.h"
#include "core/message_reporter.h"
#include "platform/paint.h"
#include "platform/control_scrollbar.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "document/component_library.h"
#include "document/print_job.h"
#include "schematic/object_editor.h"
#include "schematic/shape_area.h"
#include "generated/commands.h"

namespace kq5 {

// SetShapeTool and ShapeEditorCommand find tools by command id, and e.tool holds the index into
// this table, so index 0 (Select) is the tool set on opening and by kCmdSelectTool.
const ShapeTool kShapeTools[kShapeToolCount] = {
    {cmd::kModeSelect, "Select", 1},
    {cmd::kShapePan, "Pan", 1},
    {cmd::kModeRectangle, "Rectangle", kPrimRectangle},
    {cmd::kModeDiamond, "Diamond", kPrimDiamond},
    {cmd::kModeEllipse, "Ellipse", kPrimEllipse},
    {cmd::kModeArc, "Arc", kPrimArc},
    {cmd::kShapeBlock, "Block", kPrimBlock},
    {cmd::kModeLine, "Line", kPrimLine},
    {cmd::kShapeClosedPolygon, "Closed Polygon", kPrimPolyClosed},
    {cmd::kShapeOpenPolygon, "Open Polygon", kPrimPolyOpen},
    {cmd::kShapeIncludedShape, "Included Shape", 0},
    {cmd::kModeText, "Text", kPrimText},
    {cmd::kShapeSevenSegment, "Seven Segment", kPrimSevenSegment},
    {cmd::kShapeLed, "LED", kPrimLed},
    {cmd::kShapeSwitch, "Switch", kPrimSwitch},
};

namespace {

// Message ids handed to ReportMessage; 13384 takes the name, and 13386 and 13387 take the shape's
// name followed by the definition's or the including shape's name.
constexpr int kMsgShapeNameUsed = 13381;
constexpr int kMsgSaveShapeChanges = 13382;
constexpr int kMsgDeleteShape = 13383;
constexpr int kMsgNameAlreadyUsed = 13384;
constexpr int kMsgShapeDrawsComponent = 13386;
constexpr int kMsgShapeIncluded = 13387;

void DeselectAll(PrimitiveList& list)
{
    // Only the selected bit is cleared; the cast is needed because ~ promotes the flag to int.
    for (ShapePrimitive& p : list) p.attributes = static_cast<std::uint16_t>(p.attributes & ~kPrimSelected);
}

bool AnySelected(const PrimitiveList& list)
{
    return std::any_of(list.begin(), list.end(), [](const ShapePrimitive& p) { return (p.attributes & kPrimSelected) != 0; });
}

// Moves the selected primitives into `out` (appended), keeping the rest.
void TakeSelected(PrimitiveList& from, PrimitiveList& out)
{
    for (auto it = from.begin(); it != from.end();) {
        // The successor is taken before splicing, since after the splice `it` belongs to `out` and
        // stepping it would walk the wrong list.
        auto next = std::next(it);
        if (it->attributes & kPrimSelected) out.splice(out.end(), from, it);
        it = next;
    }
}

void CopySelected(const PrimitiveList& from, PrimitiveList& out)
{
    // Replaces `out` entirely; Cut fills it from the holding list, where each primitive is still
    // selected, and Copy fills it from the edit list.
    out.clear();
    for (const ShapePrimitive& p : from)
        if (p.attributes & kPrimSelected) out.push_back(p);
}

bool ShapeRefersTo(const ShapeRecord& record, int index)
{
    // ShapeDataReferences gathers the shape indexes named in the record's data; the record refers
    // to `index` when any of them matches.
    std::vector<int> refs;
    ShapeDataReferences(record.data, refs);
    return std::find(refs.begin(), refs.end(), index) != refs.end();
}

const ComponentDefinition* DefinitionDrawnWith(int index)
{
    // Gives the first definition drawn with this shape index, or null when none is.
    for (const ComponentDefinition& d : ListRecords<ComponentDefinition>(ComponentLibrary().definitions))
        if (d.shapeIndex == index) return &d;
    return nullptr;
}

bool DefinitionUsesShape(int index) { return DefinitionDrawnWith(index) != nullptr; }

const ShapeRecord* ShapeIncluding(const ShapeRecord& shape)
{
    // The shape itself is skipped, so a shape naming its own index does not count as included.
    for (const auto& other : Shapes().records)
        if (other.get() != &shape && ShapeRefersTo(*other, shape.index)) return other.get();
    return nullptr;
}

// A shape that a component is drawn with, or that another shape includes, stays: without it
// every circuit placing such a component would lose it when read.
bool RefuseDeletingUsedShape(win::HWND dialog, const ShapeRecord& shape)
{
    // Definitions are checked first, so a shape that is both drawn by a component and included
    // only reports the component.
    if (const ComponentDefinition* d = DefinitionDrawnWith(shape.index)) {
        ReportMessage("DE", dialog, kMsgShapeDrawsComponent, shape.name.c_str(), d->name.c_str());
        return true;
    }
    if (const ShapeRecord* other = ShapeIncluding(shape)) {
        ReportMessage("DE", dialog, kMsgShapeIncluded, shape.name.c_str(), other->name.c_str());
        return true;
    }
    return false;
}

void FillShapeList(win::HWND dialog)
{
    win::SendDlgItemMessage(dialog, kShapeList, win::LB_RESETCONTENT, 0, 0);
    // The list is rebuilt in record order, and AddShapeListItem works out each record's used flag
    // again.
    for (const auto& record : Shapes().records) AddShapeListItem(dialog, *record, false);
}

int ListIndexOf(win::HWND dialog, const ShapeRecord* record)
{
    // List items carry the shape index as item data, so a position is found by scanning; a null
    // record or no match gives -1.
    const int count = static_cast<int>(win::SendDlgItemMessage(dialog, kShapeList, win::LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (record && win::SendDlgItemMessage(dialog, kShapeList, win::LB_GETITEMDATA, static_cast<win::WPARAM>(i), 0) == record->index)
            return i;
    }
    return -1;
}

void SelectInList(win::HWND dialog, const ShapeRecord* record)
{
    // A -1 from ListIndexOf leaves the list with no selection, as LB_SETCURSEL does for -1.
    win::SendDlgItemMessage(dialog, kShapeList, win::LB_SETCURSEL, static_cast<win::WPARAM>(ListIndexOf(dialog, record)), 0);
}

// Stores the edit list into the open record when it changed.
void StoreOpenShape()
{
    ShapeEditorState& e = ShapeEditor();
    if (!e.current || !e.shapeModified) return;
    StoreShapeData(*e.current, e.edit);
    // libraryChanged is what makes closing ask about saving.
    e.libraryChanged = true;
}

void OpenRecord(win::HWND dialog, ShapeRecord* record)
{
    // All per-shape editing state is reset, because currentObject, undo data, drag and polygon
    // points refer to the previous edit list. The previous shape is not stored here, so callers
    // run StoreOpenShape first.
    ShapeEditorState& e = ShapeEditor();
    e.edit.clear();
    e.holding.clear();
    e.current = record;
    e.currentObject = nullptr;
    e.undoCode = 0;
    e.drag = ShapeDrag::None;
    e.polyPoints.clear();
    if (record) {
        // The copy kept in `saved` is what Revert restores.
        e.saved = *record;
        ParseShapeData(e.edit, *record, kShapeCanvasMargin, kShapeCanvasMargin, 0);
    }
    SetShapeModified(dialog, false);
    // A null record leaves an empty drawing and an empty name field.
    win::SetDlgItemText(dialog, kShapeNameEdit, record ? record->name.c_str() : "");
    SelectInList(dialog, record);
    RedrawShapeArea();
}

void Rename(win::HWND dialog)
{
    ShapeEditorState& e = ShapeEditor();
    if (!e.current) return;
    // The field is read and cut to kShapeNameMax; an empty or unchanged name just restores the
    // field.
    std::string name = win::GetDlgItemText(dialog, kShapeNameEdit);
    if (name.size() > kShapeNameMax) name.resize(kShapeNameMax);
    if (name.empty() || name == e.current->name) {
        win::SetDlgItemText(dialog, kShapeNameEdit, e.current->name.c_str());
        return;
    }
    ShapeRecord* other = FindShapeByName(name);
    // Finding the open shape itself is not a clash, only another record with the same name.
    if (other && other != e.current) {
        ReportMessage("DE", dialog, kMsgShapeNameUsed);
        win::SetDlgItemText(dialog, kShapeNameEdit, e.current->name.c_str());
        return;
    }
    e.current->name = name;
    // Only libraryChanged is set, not shapeModified, since the drawing is untouched; the list is
    // refilled because its text shows the name.
    e.libraryChanged = true;
    FillShapeList(dialog);
    SelectInList(dialog, e.current);
}

// The question of a new shape's name stands below the editor (above it when the screen has no
// room below), where it leaves the drawing of the open shape in view.
void PlaceBesideEditor(win::HWND editor, win::HWND prompt)
{
    win::RECT outer{}, own{};
    win::GetWindowRect(editor, &outer);
    win::GetWindowRect(prompt, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    const int screen = win::GetSystemMetrics(win::SM_CYSCREEN);
    int top = outer.bottom;
    // For example, with the editor's bottom at 700, a prompt 150 high and a 768 screen, 850
    // exceeds 768, so the prompt goes above the editor; if the editor's top is 100 that gives -50
    // and the prompt stays where it was.
    if (top + height > screen) top = outer.top - height;
    if (top < 0) return;
    win::SetWindowPos(prompt, nullptr, outer.left + (outer.right - outer.left - width) / 2, top, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void AddShape(win::HWND dialog)
{
    ShapeEditorState& e = ShapeEditor();
    // The loop asks again after a name that is taken; any result other than 1 ends it.
    for (;;) {
        PromptDialogDesc desc;
        ClearPromptDesc(desc);
        desc.templateId = kNamePromptTemplate;
        // The editor's own question: a click on the editor must not bring it over its question.
        desc.ownerWindow = dialog;
        desc.caption = "New Shape Name:";
        desc.maxLength = static_cast<int>(kShapeNameMax);
        desc.helpId = 17311;
        desc.onInit = [dialog](win::HWND prompt) { PlaceBesideEditor(dialog, prompt); };
        if (RunPromptDialog(desc) != 1) return;
        std::string name = desc.text.substr(0, kShapeNameMax);
        // A blank answer becomes "NEW", which is then checked like any typed name.
        if (name.empty()) name = "NEW";
        if (FindShapeByName(name)) {
            ReportMessage("DE", dialog, kMsgNameAlreadyUsed, name.c_str());
            continue;
        }
        // A failed index allocation (negative) and a failed record are both reported as lack of
        // memory.
        const int index = AllocateShapeIndex(Shapes());
        ShapeRecord* record = index < 0 ? nullptr : AddShapeRecord(Shapes(), name, index);
        if (!record) {
            ReportMessage("DE", dialog, kMsgInsufficientMemory);
            return;
        }
        // The open shape is stored before OpenRecord points e.current at the new record and clears
        // e.edit.
        StoreOpenShape();
        e.libraryChanged = true;
        AddShapeListItem(dialog, *record, false);
        OpenRecord(dialog, record);
        return;
    }
}

void DeleteShape(win::HWND dialog)
{
    ShapeEditorState& e = ShapeEditor();
    // Shapes still drawn by a component or included by another shape are refused before the
    // confirmation is asked.
    if (!e.current || RefuseDeletingUsedShape(dialog, *e.current)) return;
    if (ReportMessage("DSE", dialog, static_cast<unsigned>(win::MB_OKCANCEL | win::MB_ICONQUESTION), kMsgDeleteShape) != win::IDOK)
        return;
    const int at = ListIndexOf(dialog, e.current);
    win::SendDlgItemMessage(dialog, kShapeList, win::LB_DELETESTRING, static_cast<win::WPARAM>(at), 0);
    // e.current is nulled after removal so that OpenRecord and later stores never reach the
    // removed record.
    e.edit.clear();
    RemoveShapeRecord(Shapes(), e.current);
    e.current = nullptr;
    e.libraryChanged = true;
    // The shape that took its place in the list, else the one before.
    ShapeRecord* next = nullptr;
    const int count = static_cast<int>(win::SendDlgItemMessage(dialog, kShapeList, win::LB_GETCOUNT, 0, 0));
    if (count > 0) {
        // With at = 2 and 4 items left, pick is 2, the item that moved up; with at = 4 and 4 left,
        // pick is 3, the one before; -1 becomes 0.
        const int pick = std::min(std::max(at, 0), count - 1);
        next = FindShapeRecord(static_cast<int>(win::SendDlgItemMessage(dialog, kShapeList, win::LB_GETITEMDATA, static_cast<win::WPARAM>(pick), 0)));
    }
    OpenRecord(dialog, next);
}

void Revert(win::HWND dialog)
{
    ShapeEditorState& e = ShapeEditor();
    if (!e.current) return;
    // The old name is kept so the list is refilled only when reverting changes the text it shows.
    const std::string name = e.current->name;
    e.current->data = e.saved.data;
    e.current->extent = e.saved.extent;
    e.current->name = e.saved.name;
    if (name != e.current->name) {
        FillShapeList(dialog);
    }
    // Reparsing clears shapeModified; the state restored is the one saved when this shape was last
    // opened.
    OpenRecord(dialog, e.current);
}

// Close, Cancel and the close box.
void CloseEditor(win::HWND dialog)
{
    ShapeEditorState& e = ShapeEditor();
    // A name typed but not yet taken (Esc or Alt+C with the field still focused) is taken now, as
    // a click on Close takes it, so that it is offered for saving rather than renaming the shape
    // unasked once the field loses the focus as the editor goes.
    if (win::GetFocus() == win::GetDlgItem(dialog, kShapeNameEdit)) Rename(dialog);
    // With nothing changed the editor closes without asking.
    if (!e.libraryChanged && !e.shapeModified) {
        CloseDialog(dialog, kShapeClose);
        return;
    }
    const int answer = ReportMessage("DSE", dialog, static_cast<unsigned>(win::MB_YESNOCANCEL | win::MB_ICONQUESTION), kMsgSaveShapeChanges);
    // A zero result is treated like Cancel and keeps the editor open.
    if (answer == win::IDCANCEL || answer == 0) return;
    // Both Yes and No store the open shape first; on No the reload below replaces it anyway.
    StoreOpenShape();
    e.edit.clear();
    if (answer == win::IDYES) {
        // A nonzero result from SaveShapeLibrary means the save failed.
        if (SaveShapeLibrary(dialog) != 0) {
            // Nothing was written (the failure was shown): the editor stays open with every
            // change, to be saved again or dropped.
            OpenRecord(dialog, e.current);
            return;
        }
    } else {
        // Every change is dropped: the library is read again from the file it came from. A file
        // that can no longer be read (the failure is shown) leaves the shapes in memory as they
        // are rather than none at all.
        const int index = e.current ? e.current->index : -1;
        ShapeLibrary fresh;
        fresh.path = Shapes().path;
        if (LoadShapeLibrary(fresh.path, fresh) == 0) {
            // Both pointers to the current shape are cleared before the old library is replaced
            // and destroyed.
            e.current = nullptr;
            SetCurrentShape(nullptr);
            Shapes() = std::move(fresh);
        }
        e.current = nullptr;
        // The current shape is found again by index in the library now in memory, with a range
        // check, and is null when the index is no longer valid.
        SetCurrentShape(index >= 0 && index < static_cast<int>(Shapes().table.size()) ? Shapes().table[static_cast<std::size_t>(index)] : nullptr);
    }
    // Both flags are cleared so the next opening starts without pending changes.
    e.libraryChanged = false;
    e.shapeModified = false;
    CloseDialog(dialog, kShapeClose);
}

void MoveSelection(int dx, int dy)
{
    // Undo uses this with negated offsets to take back a move.
    for (ShapePrimitive& p : ShapeEditor().edit)
        if (p.attributes & kPrimSelected) OffsetPrimitive(p, dx, dy);
}

void OrientSelection(win::HWND dialog, int code)
{
    ShapeEditorState& e = ShapeEditor();
    win::RECT bounds;
    // No selected primitive gives zero bounds and nothing happens. With bounds running from 10 to
    // 30, cx = (13 + 26) * 0.5 = 19.5.
    if (GetPrimitivesBounds(e.edit, bounds, kPrimSelected) == 0) return;
    // The centre of the selection itself, without the room for handles.
    const double cx = (bounds.left + 3 + bounds.right - 4) * 0.5, cy = (bounds.top + 3 + bounds.bottom - 4) * 0.5;
    OrientPrimitives(e.edit, code, false, cx, cy);
    SetShapeModified(dialog, true);
    RedrawShapeArea();
}

// Selects the objects of the last operation that are still in the shape, and only them.
void SelectUndoObjects()
{
    ShapeEditorState& e = ShapeEditor();
    for (ShapePrimitive& p : e.edit) {
        // Matching is by address, as RecordUndo stored them; primitives not in e.edit are not
        // visited and stay out of the selection.
        const bool concerned = std::find(e.undoObjects.begin(), e.undoObjects.end(), &p) != e.undoObjects.end();
        p.attributes = static_cast<std::uint16_t>(concerned ? p.attributes | kPrimSelected : p.attributes & ~kPrimSelected);
    }
}

void Undo(win::HWND dialog)
{
    ShapeEditorState& e = ShapeEditor();
    // For these codes the objects of the last operation are selected again first, since the cases
    // below act on the selection.
    if (e.undoCode == 1 || e.undoCode == 3 || e.undoCode == 6 || e.undoCode == 9) SelectUndoObjects();
    switch (e.undoCode) {
    case 1:  // the new object goes
        // The new primitive is moved to holding and dropped; code 0 leaves nothing more to undo.
        TakeSelected(e.edit, e.holding);
        e.holding.clear();
        e.currentObject = nullptr;
        e.undoCode = 0;
        break;
    case 2:  // cleared objects come back
    case 5:  // a cut is pasted back
        DeselectAll(e.edit);
        for (ShapePrimitive& p : e.holding) p.attributes |= kPrimSelected;
        e.edit.splice(e.edit.end(), e.holding);
        // Undoing a cut records code 6, so the next Undo cuts the pasted-back objects again;
        // undoing a Clear ends there.
        if (e.undoCode == 2) e.undoCode = 0;
        else RecordUndo(6);
        break;
    case 3:
        MoveSelection(-e.undoDx, -e.undoDy);
        // The offsets are negated so a further Undo repeats the move, toggling it.
        e.undoDx = -e.undoDx;
        e.undoDy = -e.undoDy;
        break;
    case 4:  // a resize toggles between the two shapes of the primitive
        // The whole geometry is swapped: scaling a polygon back would round its points.
        if (e.resized && std::any_of(e.edit.begin(), e.edit.end(), [&](const ShapePrimitive& p) { return &p == e.resized; })) {
            std::swap(e.resizedRect, e.resized->rect);
            std::swap(e.resizedExtra, e.resized->extra);
        }
        break;
    case 6:  // a paste is cut again
        e.holding.clear();
        TakeSelected(e.edit, e.holding);
        // Code 5 makes the next Undo paste these back, so Cut and Undo alternate.
        e.undoCode = 5;
        break;
    case 9:
        // A rotation recorded with code 9 is taken back by orienting with code 1.
        OrientSelection(dialog, 1);
        e.undoCode = 0;
        break;
    // With no undo recorded, the shape is neither marked modified nor redrawn.
    default: return;
    }
    SetShapeModified(dialog, true);
    RedrawShapeArea();
}

void ChangeZoom(double factor)
{
    ShapeEditorState& e = ShapeEditor();
    const double next = e.zoom * factor;
    // Zoom stays between 0.5 and 8; from 1.0, three Zoom Ins reach 8.0 and a fourth would give
    // 16.0, which is ignored.
    if (next > 8.0 || next < 0.5) return;
    e.zoom = next;
    UpdateShapeScrollBars();
    RedrawShapeArea();
}

// Brings the selected object to the end of the list (drawn last) or to the front.
void Restack(bool toFront)
{
    ShapeEditorState& e = ShapeEditor();
    PrimitiveList taken;
    TakeSelected(e.edit, taken);
    // Taken primitives keep their order relative to each other in either direction.
    if (toFront) e.edit.splice(e.edit.end(), taken);
    else e.edit.splice(e.edit.begin(), taken);
}

void NextObject()
{
    ShapeEditorState& e = ShapeEditor();
    if (e.edit.empty()) return;
    auto it = std::find_if(e.edit.begin(), e.edit.end(), [&](const ShapePrimitive& p) { return &p == e.currentObject; });
    // When the current object is missing or last, the choice wraps to the first primitive.
    it = it == e.edit.end() || std::next(it) == e.edit.end() ? e.edit.begin() : std::next(it);
    DeselectAll(e.edit);
    it->attributes |= kPrimSelected;
    e.currentObject = &*it;
}

void ApplyPattern(win::HWND dialog, int pattern)
{
    ShapeEditorState& e = ShapeEditor();
    // The pattern is stored even when nothing changes, since AdjustFillAttribute applies it to
    // primitives created later.
    e.pattern = pattern;
    bool changed = false;
    for (ShapePrimitive& p : e.edit) {
        if (!(p.attributes & kPrimSelected) || !IsClosedKind(p.type)) continue;
        p.attributes = AdjustFillAttribute(p.type, p.attributes);
        changed = true;
    }
    if (changed) SetShapeModified(dialog, true);
}

// The chooser starts from the first selected text's font; every selected text takes the choice and
// is measured again, so that picking and handles follow its new size.
void ChangeTextFont(win::HWND dialog)
{
    ShapeEditorState& e = ShapeEditor();
    // A selected text counts only when its payload is longer than kTextOffset.
    auto isText = [](const ShapePrimitive& p) { return (p.attributes & kPrimSelected) && p.type == kPrimText && p.extra.size() > kTextOffset; };
    const auto first = std::find_if(e.edit.begin(), e.edit.end(), isText);
    // With no selected text the chooser starts from the last font chosen.
    FontSpec font = first != e.edit.end() ? TextFontOfPayload(first->extra) : e.textFont;
    if (!ChooseFontSpec(dialog, font)) return;
    e.textFont = font;
    for (ShapePrimitive& p : e.edit) {
        if (!isText(p)) continue;
        win::RECT rect;
        // The text is measured again at its old top-left corner, and the measured rectangle
        // replaces the old one.
        p.extra = MeasuredTextPayload(win::POINT{p.rect.left, p.rect.top}, TextOfPayload(p.extra), font, &rect);
        p.rect = rect;
        SetShapeModified(dialog, true);
    }
}

}  // namespace

bool IncludesShape(int candidate, int open, int depth)
{
    // The candidate counts as including the open shape when it is that shape or reaches it through
    // references; e.g. with open shape 5 and candidate 7 referring to 5, the recursive call on 5
    // returns true.
    if (candidate == open) return true;
    const ShapeRecord* record = FindShapeRecord(candidate);
    // An unknown index gives false, while a chain deeper than kMaxReferenceDepth counts as
    // including, so it is refused.
    if (!record || depth > kMaxReferenceDepth) return depth > kMaxReferenceDepth;
    std::vector<int> refs;
    ShapeDataReferences(record->data, refs);
    return std::any_of(refs.begin(), refs.end(), [&](int r) { return IncludesShape(r, open, depth + 1); });
}

int ChooseRootShape(win::HWND owner)
{
    ListSelectDesc desc;
    desc.caption = "Choose Root Shape";
    desc.helpId = 17310;
    // `indexes` runs in step with the list items, mapping the chosen row back to a shape index.
    std::vector<int> indexes;
    for (const auto& record : Shapes().records) {
        desc.items.push_back(record->name);
        indexes.push_back(record->index);
    }
    if (RunListSelectDialog(desc) != win::IDOK || desc.selection.empty()) return -1;
    const int index = indexes[static_cast<std::size_t>(desc.selection[0])];
    const ShapeRecord* open = ShapeEditor().current;
    // Cancel, no choice, an index below 1 and a shape that would include the open one all return
    // -1.
    if (index < 1 || (open && IncludesShape(index, open->index))) return -1;
    return index;
}

ShapeEditorState& ShapeEditor()
{
    // Created on first use; each function here reaches the same state through this call.
    static ShapeEditorState state;
    return state;
}

void ResetShapeEditorForTests() { ShapeEditor() = ShapeEditorState{}; }

void RecordUndo(int code)
{
    ShapeEditorState& e = ShapeEditor();
    // undoObjects holds the addresses of the primitives selected at this moment, for
    // SelectUndoObjects to reselect.
    e.undoCode = code;
    e.undoObjects.clear();
    for (const ShapePrimitive& p : e.edit)
        if (p.attributes & kPrimSelected) e.undoObjects.push_back(&p);
}

std::uint16_t AdjustFillAttribute(int type, std::uint16_t attributes)
{
    if (!IsClosedKind(type)) return attributes;
    // Closed kinds get kPrimSolid when the current pattern is Solid and lose it otherwise; other
    // kinds are returned unchanged.
    if (ShapeEditor().pattern == cmd::kShapeSolid) return static_cast<std::uint16_t>(attributes | kPrimSolid);
    return static_cast<std::uint16_t>(attributes & ~kPrimSolid);
}

bool AddShapeListItem(win::HWND dialog, ShapeRecord& record, bool used)
{
    // The computed used flag is written to the record; an unused shape is listed in parentheses,
    // so "GATE" appears as "(GATE)".
    const bool isUsed = used || DefinitionUsesShape(record.index) || ShapeIncluding(record);
    record.used = isUsed ? 1 : 0;
    const std::string text = isUsed ? record.name : "(" + record.name + ")";
    const win::LRESULT at = win::SendDlgItemMessage(dialog, kShapeList, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
    // Item data is set only when LB_ADDSTRING succeeded and returned a position.
    if (at >= 0) win::SendDlgItemMessage(dialog, kShapeList, win::LB_SETITEMDATA, static_cast<win::WPARAM>(at), record.index);
    return isUsed;
}

void SetShapeTool(win::HWND dialog, int command)
{
    ShapeEditorState& e = ShapeEditor();
    for (int i = 0; i < kShapeToolCount; ++i) {
        if (kShapeTools[i].command != command) continue;
        // Choosing the current tool again does nothing; switching first ends any gesture in
        // progress so it does not carry over to the new tool.
        if (i != e.tool) {
            EndShapeGesture();
            e.tool = i;
            if (win::HWND bar = win::GetDlgItem(dialog, kShapeToolBar)) win::InvalidateRect(bar, nullptr, win::TRUE);
        }
        return;
    }
}

void SetShapeModified(win::HWND dialog, bool modified)
{
    ShapeEditorState& e = ShapeEditor();
    e.shapeModified = modified;
    if (win::HWND revert = win::GetDlgItem(dialog, kShapeRevert)) {
        // Revert is enabled only while the shape is modified, and its label is reset when it is
        // not.
        win::EnableWindow(revert, modified ? win::TRUE : win::FALSE);
        if (!modified) win::SetWindowText(revert, "Revert Shape");
    }
}

void SwitchToShape(win::HWND dialog, ShapeRecord* record)
{
    ShapeEditorState& e = ShapeEditor();
    // Reselecting the open shape is ignored, so its unstored edits are not reparsed away.
    if (record == e.current) return;
    StoreOpenShape();
    OpenRecord(dialog, record);
}

ShapePrimitive* AddNewPrimitive(win::HWND dialog, const std::vector<std::uint8_t>& payload, int type, std::uint16_t attributes)
{
    ShapeEditorState& e = ShapeEditor();
    ShapePrimitive* p = CreatePrimitive(e.edit, payload, 0, 0, type, AdjustFillAttribute(type, attributes), 0);
    // If creation fails, only a redraw happens: no undo is recorded and the shape is not marked
    // modified.
    if (!p) {
        RedrawShapeArea();
        return nullptr;
    }
    SetShapeModified(dialog, true);
    DeselectAll(e.edit);
    p->attributes |= kPrimSelected;
    e.currentObject = p;
    // The undo is recorded after the new primitive became the sole selection, so it is the only
    // object code 1 removes.
    RecordUndo(1);
    RedrawShapeArea();
    return p;
}

void ShapeEditorCommand(win::HWND dialog, int id)
{
    ShapeEditorState& e = ShapeEditor();
    // Tool commands are matched first; in the switch below, cases that break get the redraw at the
    // end, those that return do not.
    for (const ShapeTool& tool : kShapeTools) {
        if (tool.command == id) {
            SetShapeTool(dialog, id);
            return;
        }
    }
    switch (id) {
    case kCmdSelectTool: SetShapeTool(dialog, kShapeTools[0].command); return;
    case cmd::kUndo: Undo(dialog); return;
    case cmd::kCut:
    case cmd::kClear:
        if (!AnySelected(e.edit)) return;
        // Removed primitives wait in holding so Undo can put them back.
        e.holding.clear();
        TakeSelected(e.edit, e.holding);
        if (id == cmd::kCut) CopySelected(e.holding, e.clipboard);
        e.currentObject = nullptr;
        // resized is cleared because it could point at a primitive that was just moved to holding.
        e.resized = nullptr;
        e.undoCode = id == cmd::kCut ? 5 : 2;
        SetShapeModified(dialog, true);
        break;
    case cmd::kCopy: CopySelected(e.edit, e.clipboard); return;
    case cmd::kPaste:
        if (e.clipboard.empty()) return;
        DeselectAll(e.edit);
        // Copies are pasted, so the clipboard stays for further pastes; they become the selection
        // that RecordUndo(6) stores.
        for (ShapePrimitive p : e.clipboard) {
            p.attributes |= kPrimSelected;
            e.edit.push_back(std::move(p));
        }
        RecordUndo(6);
        SetShapeModified(dialog, true);
        break;
    case cmd::kSelectAll:
        for (ShapePrimitive& p : e.edit) p.attributes |= kPrimSelected;
        break;
    case cmd::kRotate:
        OrientSelection(dialog, 3);
        // Recorded after orienting, with the selection the rotation moved.
        RecordUndo(9);
        return;
    case cmd::kFlipX: OrientSelection(dialog, 4); return;
    case cmd::kFlipY: OrientSelection(dialog, 6); return;
    // Mirror Box: the selection mirrored left to right about its middle, as Flip Y does.
    case cmd::kMirrorBox: OrientSelection(dialog, 6); return;
    case cmd::kZoomIn: ChangeZoom(2.0); return;
    case cmd::kZoomOut: ChangeZoom(0.5); return;
    case cmd::kCtrlHome: ScrollShapeArea(-1000000, -1000000); return;
    case cmd::kCtrlEnd: ScrollShapeArea(1000000, 1000000); return;
    case cmd::kBringToFront: Restack(true); SetShapeModified(dialog, true); break;
    case cmd::kSendToBack: Restack(false); SetShapeModified(dialog, true); break;
    case cmd::kShapeNextObject: NextObject(); break;
    case cmd::kShapeTransparent:
    case cmd::kShapeSolid: ApplyPattern(dialog, id); break;
    case cmd::kFont: ChangeTextFont(dialog); break;
    case kShapeShowGrid: e.viewFlags ^= kShapeViewGrid; break;
    case kShapeGridLock: e.viewFlags ^= kShapeViewGridLock; return;
    case kShapeAdd: AddShape(dialog); return;
    case kShapeDelete: DeleteShape(dialog); return;
    case kShapeRevert: Revert(dialog); return;
    case kShapeObjectEditor: RunObjectEditor(dialog, e.currentObject); return;
    default: return;
    }
    RedrawShapeArea();
}

void RedrawShapeArea()
{
    ShapeEditorState& e = ShapeEditor();
    if (e.area && win::IsWindow(e.area)) win::InvalidateRect(e.area, nullptr, win::TRUE);
}

win::INT_PTR ShapeEditorDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    ShapeEditorState& e = ShapeEditor();
    switch (message) {
    // The editor opens on the current shape, or on the first record when none is current.
    case win::WM_INITDIALOG: {
        PlaceDialog(dialog, false, nullptr);
        e.dialog = dialog;
        e.area = win::GetDlgItem(dialog, kShapeArea);
        e.tool = 0;
        e.scrollX = e.scrollY = 0;
        win::CheckDlgButton(dialog, kShapeShowGrid, (e.viewFlags & kShapeViewGrid) ? 1 : 0);
        win::CheckDlgButton(dialog, kShapeGridLock, (e.viewFlags & kShapeViewGridLock) ? 1 : 0);
        win::SendDlgItemMessage(dialog, kShapeNameEdit, win::EM_LIMITTEXT, kShapeNameMax, 0);
        FillShapeList(dialog);
        ShapeRecord* first = CurrentShape();
        if (!first && !Shapes().records.empty()) first = Shapes().records.front().get();
        // libraryChanged is cleared before opening, so only changes made in this session count.
        e.libraryChanged = false;
        OpenRecord(dialog, first);
        UpdateShapeScrollBars();
        return win::TRUE;
    }
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (id == kShapeList) {
            if (code == win::LBN_SELCHANGE) {
                EndShapeGesture();
                // After a gesture ends, the selected item's data gives the shape index to switch
                // to.
                const win::LRESULT at = win::SendDlgItemMessage(dialog, kShapeList, win::LB_GETCURSEL, 0, 0);
                if (at >= 0)
                    SwitchToShape(dialog, FindShapeRecord(static_cast<int>(win::SendDlgItemMessage(dialog, kShapeList, win::LB_GETITEMDATA, static_cast<win::WPARAM>(at), 0))));
            }
            return win::TRUE;
        }
        if (id == kShapeNameEdit) {
            // The name is taken when the field loses focus.
            if (code == win::EN_KILLFOCUS) Rename(dialog);
            return win::TRUE;
        }
        if (id == kShapeClose || id == win::IDCANCEL) {
            CloseEditor(dialog);
            return win::TRUE;
        }
        if (id == kDialogHelpButton) {
            ShowDialogHelp(kShapeEditorTemplate);
            return win::TRUE;
        }
        ShapeEditorCommand(dialog, id);
        return win::TRUE;
    }
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
        OnShapeScroll(message == win::WM_VSCROLL, win::LOWORD(wParam), win::HIWORD(wParam));
        return win::TRUE;
    case win::WM_CLOSE:
        CloseEditor(dialog);
        return win::TRUE;
    case win::WM_DESTROY:
        // The edit lists and window and record pointers are cleared because the dialog and its
        // controls are gone.
        e.edit.clear();
        e.holding.clear();
        e.dialog = nullptr;
        e.area = nullptr;
        e.current = nullptr;
        return win::FALSE;
    default: return win::FALSE;
    }
}

void OpenShapeEditor(win::HWND owner)
{
    // The editor does not open while any analysis kind is set.
    if (Analysis().analysisKind != kAnalysisNone) return;
    RegisterShapeEditorClasses();
    // The large template is used only on screens of at least 800 by 600.
    const bool large = win::GetSystemMetrics(win::SM_CXSCREEN) >= 800 && win::GetSystemMetrics(win::SM_CYSCREEN) >= 600;
    RunDialog(owner, large ? kShapeEditorTemplate : kShapeEditorSmallTemplate, ShapeEditorDlgProc);
    // Placed components are drawn from the library: every drawing shows the shapes as they are
    // now, not only where the editor covered it.
    InvalidateDocumentWindows();
}

}  // namespace kq5
