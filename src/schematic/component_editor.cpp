/*
 * Runs the modal component-library editor: a tree of groups and component definitions on the left,
 * and fields, checkboxes and three owner-drawn previews for the selected entry. Every handler
 * reads and writes one shared ComponentEditorState, whose `current`, `groupSelected` and `groupId`
 * say what is selected. Select and RefreshComponentFields push that selection into the controls,
 * and FillTree rebuilds the row list after any structural change. Edits to names and memos are
 * stored when their field loses focus, and again before anything that changes the selection. The
 * tree list and the pin preview are subclassed, so rows can be dragged into groups and pins can be
 * picked, dragged, added and named with the mouse. Close asks whether to save or reload, then
 * rebuilds the palettes, menu and tool buttons that depend on the library.
 */
#include "schematic/component_editor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "ui/font_select.h"
#include "ui/help_bar.h"
#include "core/analysis_state.h"
#include "ui/help_topics.h"
#include "schematic/component_menu.h"
#include "ui/program_settings.h"
#include "ui/prompt_dialog.h"
#include "ui/tool_buttons.h"
#include "core/char_classes.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "core/text_edit.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/component_types.h"
#include "document/selection.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/owner_draw.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/window.h"
#include "document/component_library.h"
#include "schematic/component_library_use.h"
#include "schematic/component_merge.h"
#include "document/editor_services.h"
#include "schematic/schematic_render.h"
#include "schematic/schematic_view.h"
#include "document/shape_library.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

// One help bar for the editor, kept across openings of the dialog; InitDialog resets it to a fresh
// HelpBar before it creates the status bar, and Close detaches it.
HelpBar& EditorHelpBar()
{
    static HelpBar bar;
    return bar;
}


// Dialog control ids used by Command, ShowItem and the enable lists; they must match the dialog
// templates the editor is opened with.
enum : int {
    kCloseButton = 23,
    kDeleteButton = 25,
    kHelpButton = 9,
    kNameEdit = 12301,
    kShapeCombo = 12302,
    kTypeCombo = 12303,
    kCountLine = 12304,
    kSizeALabel = 12305,
    kSizeAEdit = 12306,
    kSizeBLabel = 12307,
    kSizeBEdit = 12308,
    kAddComponent = 12311,
    kAddGroup = 12312,
    kMergeButton = 12314,
    kPaletteCombo = 12315,
    kModelIsNameCheck = 12317,
    kPartCheck = 12318,
    kValueCheck = 12319,
    kModelCheck = 12320,
    kCopyButton = 12324,
    kPasteButton = 12325,
    kMemoEdit = 12327,
    kPinTextCheck = 12331,
    kSmallerButton = 12332,
    kLargerButton = 12333,
};

// Pixel height of each owner-drawn tree row, given on WM_MEASUREITEM; kIndent below is the pixel
// shift for each tree level.
constexpr int kRowHeight = 14;
constexpr int kPinFrameOrientation = 1;  // the third preview, where pins are placed
constexpr int kIndent = 10;

// Pairs a checkbox with the placementFlags bit it mirrors; RefreshComponentFields sets the boxes
// from the bits, and Command's closing loop writes a clicked box back to its bit.
struct FlagBox {
    int id;
    std::uint16_t bit;
};
constexpr FlagBox kFlagBoxes[] = {{kModelIsNameCheck, kDefModelIsName}, {kModelCheck, kDefShowModel}, {kValueCheck, kDefShowMain},
                                  {kPartCheck, kDefShowPart},         {kPinTextCheck, kDefShowPinText}};

// Short name for the editor's single static state, used by every handler in this file.
ComponentEditorState& State() { return ComponentEditor(); }

ComponentGroup* SelectedGroup()
{
    // A groupId below zero stands for the root, and an id that no longer finds a group also falls
    // back to the root, so callers never get null.
    ComponentGroup& root = ComponentLibrary().root;
    if (State().groupId < 0) return &root;
    ComponentGroup* group = FindGroupById(root, State().groupId);
    return group ? group : &root;
}

// The group that holds the child, searched below `group`; null when none.
ComponentGroup* ParentOf(ComponentGroup& group, const ComponentGroup* child)
{
    // Depth-first search of the children vectors by address; the root itself has no parent and
    // yields null, and so does a pointer that is not in the tree.
    for (ComponentGroup& c : group.children) {
        if (&c == child) return &group;
        if (ComponentGroup* found = ParentOf(c, child)) return found;
    }
    return nullptr;
}

void AddRows(std::vector<ComponentTreeRow>& rows, ComponentGroup& group, int level, bool isRoot)
{
    // Each group's row comes before its subgroups, and the subgroups come before its definitions.
    // The root is always expanded whatever its `open` flag says, while a closed group shows only
    // its own row.
    rows.push_back({&group, nullptr, level});
    if (!group.open && !isRoot) return;
    for (ComponentGroup& child : group.children) AddRows(rows, child, level + 1, false);
    // Every definition is scanned for every expanded group. A definition whose group cannot be
    // found (GroupOfDefinition gives null) is listed under the root at level 1.
    for (ComponentDefinition& d : ListRecords<ComponentDefinition>(ComponentLibrary().definitions)) {
        ComponentGroup* owner = GroupOfDefinition(d);
        if (owner == &group || (isRoot && owner == nullptr)) rows.push_back({nullptr, &d, level + 1});
    }
}

int RowOfSelection()
{
    // Finds the list row for the current selection: the selected group's row in group mode,
    // otherwise the row of `current`. Returns -1 when that row is not listed, for example when its
    // group is collapsed.
    const ComponentEditorState& s = State();
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        const ComponentTreeRow& row = s.rows[i];
        if (s.groupSelected ? row.group == SelectedGroup() : (row.definition != nullptr && row.definition == s.current))
            return static_cast<int>(i);
    }
    return -1;
}

void OpenPathTo(ComponentGroup* group)
{
    // Sets `open` on the group and on each ancestor below the root, so the group's own rows and
    // its path show once FillTree runs; a null group or the root changes nothing.
    ComponentGroup& root = ComponentLibrary().root;
    while (group && group != &root) {
        group->open = true;
        group = ParentOf(root, group);
    }
}

void FillTree(win::HWND dialog)
{
    ComponentEditorState& s = State();
    // The row list is rebuilt from the library each time, so pointers in s.rows are valid only
    // until the next FillTree; callers that need a row across a rebuild copy it first.
    s.rows = BuildGroupTreeList();
    win::HWND list = win::GetDlgItem(dialog, kComponentTreeList);
    win::SendMessage(list, win::LB_RESETCONTENT, 0, 0);
    // The list is owner-drawn, and entry i stands for s.rows[i], which DrawTreeRow paints by its
    // item index.
    for (std::size_t i = 0; i < s.rows.size(); ++i) win::SendMessage(list, win::LB_ADDSTRING, 0, static_cast<win::LPARAM>(i));
    // RowOfSelection may give -1; as the WPARAM of LB_SETCURSEL that clears the list's selection
    // instead of picking a row.
    win::SendMessage(list, win::LB_SETCURSEL, static_cast<win::WPARAM>(RowOfSelection()), 0);
    win::SetDlgItemText(dialog, kCountLine, StrPrintf("Total Components %d", ComponentDefinitionCount()).c_str());
}

void RedrawPreviews(win::HWND dialog)
{
    // The previews have consecutive ids from kComponentPreviewFirst to kComponentPinPreview, and
    // all of them are repainted.
    for (int id = kComponentPreviewFirst; id <= kComponentPinPreview; ++id)
        win::InvalidateRect(win::GetDlgItem(dialog, id), nullptr, win::TRUE);
}

void ShowItem(win::HWND dialog, int id, bool show) { win::ShowWindow(win::GetDlgItem(dialog, id), show ? win::SW_SHOW : win::SW_HIDE); }

int CountLetters(const ComponentDefinition& d, char letter)
{
    // Counts the pins whose type letter matches, for the pin-count text of types whose sizes come
    // from their pins.
    return static_cast<int>(std::count_if(d.pins.begin(), d.pins.end(), [&](const DefinitionPin& p) { return p.typeLetter == letter; }));
}

// For these types the size field only reports counts taken from the pins, and StoreSize refuses to
// edit them.
bool CountedFromPins(int type) { return type == kComponentLogicExp || type == kComponentPinDly || type == kComponentConstraint; }

void ShowSizeFields(win::HWND dialog, const ComponentDefinition& d)
{
    // Only the low byte of the type row's flags picks the labels; a type with no row shows neither
    // size field.
    const ComponentTypeRow* row = FindComponentTypeRow(d.type);
    const std::uint32_t low = row ? (row->flags & 0xFF) : 0;
    // For example, a LogicExp with three 'i' pins and one 'o' pin shows a read-only "(3,1)" under
    // the label "Pins", and the second field is hidden.
    if (CountedFromPins(d.type)) {
        std::string text;
        if (d.type == kComponentLogicExp) text = StrPrintf("(%d,%d)", CountLetters(d, 'i'), CountLetters(d, 'o'));
        else if (d.type == kComponentPinDly) text = StrPrintf("(%d,%d,%d)", d.sizeA, CountLetters(d, 'e'), CountLetters(d, 'r'));
        else text = StrPrintf("(%d)", static_cast<int>(d.pins.size()));
        win::SetDlgItemText(dialog, kSizeALabel, "Pins");
        win::SetDlgItemText(dialog, kSizeAEdit, text.c_str());
        win::SendMessage(win::GetDlgItem(dialog, kSizeAEdit), win::EM_SETREADONLY, win::TRUE, 0);
        ShowItem(dialog, kSizeALabel, true);
        ShowItem(dialog, kSizeAEdit, true);
        ShowItem(dialog, kSizeBLabel, false);
        ShowItem(dialog, kSizeBEdit, false);
        return;
    }
    win::SendMessage(win::GetDlgItem(dialog, kSizeAEdit), win::EM_SETREADONLY, win::FALSE, 0);
    // The first matching bit wins: 0x20 labels the first size "Address", otherwise 0x01 gives
    // "Inputs" and 0x04 gives "Bits". The second size is "Outputs" for 0x02 or 0x08, otherwise
    // "Width" for 0x10. A field with no label is hidden.
    const char* first = (low & 0x20) ? "Address" : (low & 0x01) ? "Inputs" : (low & 0x04) ? "Bits" : nullptr;
    const char* second = (low & 0x0A) ? "Outputs" : (low & 0x10) ? "Width" : nullptr;
    ShowItem(dialog, kSizeALabel, first != nullptr);
    ShowItem(dialog, kSizeAEdit, first != nullptr);
    ShowItem(dialog, kSizeBLabel, second != nullptr);
    ShowItem(dialog, kSizeBEdit, second != nullptr);
    if (first) {
        win::SetDlgItemText(dialog, kSizeALabel, first);
        win::SetDlgItemText(dialog, kSizeAEdit, std::to_string(d.sizeA).c_str());
    }
    if (second) {
        win::SetDlgItemText(dialog, kSizeBLabel, second);
        win::SetDlgItemText(dialog, kSizeBEdit, std::to_string(d.sizeB).c_str());
    }
}

int ComboIndexOfData(win::HWND combo, win::LPARAM data)
{
    // Looks up an item by its item data rather than its text, since shapes and types are stored
    // with their index or code. Returns -1 when absent, which clears the combo's selection.
    const int count = static_cast<int>(win::SendMessage(combo, win::CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (win::SendMessage(combo, win::CB_GETITEMDATA, static_cast<win::WPARAM>(i), 0) == data) return i;
    return -1;
}

void FitPinPreviewScale(win::HWND dialog);

void RefreshComponentFields(win::HWND dialog)
{
    // Every new selection starts at scale 0.5. FitPinPreviewScale may then enlarge it, by doubling
    // toward 1.0, so that the pin frame shows the part whole.
    ComponentEditorState& s = State();
    s.scale = 0.5;
    FitPinPreviewScale(dialog);
    s.preview.definition = s.current;
    const bool definition = !s.groupSelected && s.current != nullptr;
    // With a group selected, or nothing at all, every definition-only control is disabled. The
    // name field stays usable because it renames groups too.
    for (int id : {kShapeCombo, kTypeCombo, kSizeAEdit, kSizeBEdit, kMemoEdit, kPaletteCombo, kModelIsNameCheck, kPartCheck,
                   kValueCheck, kModelCheck, kPinTextCheck, kCopyButton})
        win::EnableWindow(win::GetDlgItem(dialog, id), definition);
    win::EnableWindow(win::GetDlgItem(dialog, kPasteButton), s.clipboard != nullptr);
    // In group mode the name field shows the group's name, and the memo and size fields are
    // blanked or hidden.
    if (!definition) {
        win::SetDlgItemText(dialog, kNameEdit, SelectedGroup()->name.c_str());
        win::SetDlgItemText(dialog, kMemoEdit, "");
        ShowItem(dialog, kSizeALabel, false);
        ShowItem(dialog, kSizeAEdit, false);
        ShowItem(dialog, kSizeBLabel, false);
        ShowItem(dialog, kSizeBEdit, false);
        RedrawPreviews(dialog);
        return;
    }
    const ComponentDefinition& d = *s.current;
    win::SetDlgItemText(dialog, kNameEdit, d.name.c_str());
    win::SetDlgItemText(dialog, kMemoEdit, d.memo.c_str());
    win::HWND shapes = win::GetDlgItem(dialog, kShapeCombo);
    win::SendMessage(shapes, win::CB_SETCURSEL, static_cast<win::WPARAM>(ComboIndexOfData(shapes, d.shapeIndex)), 0);
    win::HWND types = win::GetDlgItem(dialog, kTypeCombo);
    win::SendMessage(types, win::CB_SETCURSEL, static_cast<win::WPARAM>(ComboIndexOfData(types, d.type)), 0);
    // The palette combo's item index is the palette slot, with index 0 meaning "None", and it is
    // stored directly in the masked bits of placementFlags.
    win::SendMessage(win::GetDlgItem(dialog, kPaletteCombo), win::CB_SETCURSEL, d.placementFlags & kDefPaletteMask, 0);
    for (const FlagBox& box : kFlagBoxes)
        win::CheckDlgButton(dialog, box.id, (d.placementFlags & box.bit) ? win::BST_CHECKED : win::BST_UNCHECKED);
    ShowSizeFields(dialog, d);
    RedrawPreviews(dialog);
}

void Select(win::HWND dialog, ComponentDefinition* definition, int groupId, bool group)
{
    // Selecting a group keeps `current` as it was. Selecting a definition also records it as the
    // chosen definition, and takes its group id, which is -1 when it has no group.
    ComponentEditorState& s = State();
    s.groupSelected = group;
    if (group) {
        s.groupId = groupId;
    } else {
        s.current = definition;
        SetChosenComponentDefinition(definition);
        if (definition) {
            ComponentGroup* owner = GroupOfDefinition(*definition);
            s.groupId = owner ? owner->id : -1;
        }
    }
    RefreshComponentFields(dialog);
}

// Maps the root back to -1, the groupId convention that SelectedGroup reads.
int GroupIdOf(ComponentGroup* group) { return group == &ComponentLibrary().root ? -1 : group->id; }

// The group of the selected definition (the root when it has none).
ComponentGroup* CurrentGroupOfSelection()
{
    const ComponentEditorState& s = State();
    ComponentGroup* group = s.current ? GroupOfDefinition(*s.current) : nullptr;
    return group ? group : &ComponentLibrary().root;
}

// Raises the flag that makes Close offer to save; nothing here clears it except Close.
void MarkChanged() { State().changed = true; }

void StoreName(win::HWND dialog)
{
    // Renames the selected group or definition from the name field. An empty group name is
    // ignored, while an empty or duplicate definition name restores the old text.
    ComponentEditorState& s = State();
    // Blanks around a name are not kept: a circuit file would name the part without them, and
    // the part would then not be found when the circuit is read.
    std::string text = win::GetDlgItemText(dialog, kNameEdit);
    // Trim changes `text`; the field is rewritten only when trimming removed something, so the
    // user sees the name that was kept.
    if (Trim(text) != win::GetDlgItemText(dialog, kNameEdit)) win::SetDlgItemText(dialog, kNameEdit, text.c_str());
    if (s.groupSelected) {
        ComponentGroup* group = SelectedGroup();
        if (!text.empty() && text != group->name) {
            group->name = text;
            MarkChanged();
            win::InvalidateRect(win::GetDlgItem(dialog, kComponentTreeList), nullptr, win::TRUE);
        }
        return;
    }
    if (!s.current || text == s.current->name) return;
    if (text.empty()) {
        win::SetDlgItemText(dialog, kNameEdit, s.current->name.c_str());
        return;
    }
    // FindComponentDefinition is passed `current`, so a name that only the definition itself has
    // does not count as taken.
    if (FindComponentDefinition(text, s.current)) {
        ReportMessage("DE", dialog, kMsgComponentNameUsed);
        win::SetDlgItemText(dialog, kNameEdit, s.current->name.c_str());
        return;
    }
    s.current->name = text;
    MarkChanged();
    win::InvalidateRect(win::GetDlgItem(dialog, kComponentTreeList), nullptr, win::TRUE);
}

void StoreMemo(win::HWND dialog)
{
    // Only a selected definition has a memo, and an unchanged text does not mark the library
    // changed.
    ComponentEditorState& s = State();
    if (s.groupSelected || !s.current) return;
    const std::string text = win::GetDlgItemText(dialog, kMemoEdit);
    if (text == s.current->memo) return;
    s.current->memo = text;
    MarkChanged();
}

// Pins added by a size change sit below the last one; each gets its default name when the type
// names its pins from the definition.
void ResizePins(ComponentDefinition& d, int count)
{
    // A negative count empties the list. Growing keeps the existing pins and places each new pin i
    // at dy = 2*i: going from 2 pins to 4 puts pins 2 and 3 at dy 4 and 6. Shrinking drops the
    // pins from the end.
    const std::size_t old = d.pins.size();
    d.pins.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = old; i < d.pins.size(); ++i) {
        d.pins[i].dx = 0;
        d.pins[i].dy = static_cast<std::int16_t>(2 * i);
    }
}

void StoreSize(win::HWND dialog, int id)
{
    ComponentEditorState& s = State();
    // Size edits apply only to a selected definition whose type takes its sizes from the fields.
    if (s.groupSelected || !s.current || CountedFromPins(s.current->type)) return;
    ComponentDefinition& d = *s.current;
    std::uint16_t& word = id == kSizeAEdit ? d.sizeA : d.sizeB;
    const std::string text = win::GetDlgItemText(dialog, id);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Accepts only a whole decimal from 0 through 65535, with nothing after it: "12" passes, while
    // "12x", "-1", "70000" and an empty field fail and restore the previous value.
    const bool number = !text.empty() && end && *end == '\0' && value >= 0 && value <= 0xFFFF;
    if (number && value == word) return;
    const std::uint16_t old = word;
    if (number) word = static_cast<std::uint16_t>(value);
    // The new size is tried on the definition, and TypePinCount rejects it with a negative count;
    // in that case the old size is written back and the message depends on the type and on which
    // field was edited.
    const int count = number ? TypePinCount(d) : -1;
    if (count < 0) {
        word = old;
        win::SetDlgItemText(dialog, id, std::to_string(old).c_str());
        const int message = d.type == kComponentStim ? kMsgStimNodes : id == kSizeAEdit ? kMsgIllegalInputNode : kMsgIllegalOutputNodes;
        ReportMessage("DE", dialog, message);
        return;
    }
    // An accepted size rebuilds the pin list to the count the type now needs.
    ResizePins(d, count);
    MarkChanged();
    RedrawPreviews(dialog);
}

void AddComponent(win::HWND dialog, const ComponentDefinition* fill)
{
    ComponentEditorState& s = State();
    // Takes the lowest free name of the form new_N: with new_1 and new_2 taken, the part is named
    // new_3.
    int number = 1;
    while (FindComponentDefinition(StrPrintf("new_%d", number))) ++number;
    const std::string name = StrPrintf("new_%d", number);
    ComponentDefinition* added = AddComponentDefinition(name, 0, 0);
    if (!added) {
        ReportMessage("DE", dialog, kMsgInsufficientMemory);
        return;
    }
    // A copy that runs out of memory takes the half-made definition back out of the list, so no
    // unnamed or partly filled entry is left behind.
    try {
        const ComponentDefinition* source = fill ? fill : s.current;
        if (source) {
            CopyDefinitionFields(*added, *source);
            added->name = name;
            // A copied part joins the group of the selected definition. With no definition
            // selected it joins the selected group, where a negative groupId (the root) becomes 0.
            added->groupId = s.current ? s.current->groupId : static_cast<std::uint16_t>(std::max(s.groupId, 0));
        }
        if (!source && s.groupId >= 0) added->groupId = static_cast<std::uint16_t>(s.groupId);
    } catch (const std::bad_alloc&) {
        ListRemove(ComponentLibrary().definitions, added);
        ReportMessage("DE", dialog, kMsgInsufficientMemory);
        return;
    }
    // A part made from nothing or from the selection shows only its PART text; a pasted part keeps
    // the flags it was copied with.
    if (!fill) added->placementFlags = kDefShowPart;
    MarkChanged();
    Select(dialog, added, -1, false);
    FillTree(dialog);
}

void AddGroup(win::HWND dialog)
{
    // The new group is made a child of the selected group, which is the root when nothing else is
    // selected, and its parent is opened so the new row is visible.
    ComponentGroup* parent = SelectedGroup();
    ComponentGroup group;
    group.name = "New Group";
    group.id = static_cast<std::uint16_t>(NewGroupId());
    // The id is read before the group is moved into the parent's vector, because the local object
    // is left moved-from.
    const int id = group.id;
    parent->children.push_back(std::move(group));
    parent->open = true;
    MarkChanged();
    Select(dialog, nullptr, id, true);
    FillTree(dialog);
}

void Delete(win::HWND dialog)
{
    ComponentEditorState& s = State();
    ComponentLibraryState& library = ComponentLibrary();
    // A group can be deleted only when it has no subgroups and no definitions; the root is never
    // deleted.
    if (s.groupSelected) {
        ComponentGroup* group = SelectedGroup();
        if (group == &library.root) return;
        bool used = !group->children.empty();
        for (const ComponentDefinition& d : ListRecords<ComponentDefinition>(library.definitions))
            if (GroupOfDefinition(d) == group) used = true;
        if (used) {
            ReportMessage("DE", dialog, kMsgGroupInUse);
            return;
        }
        ComponentGroup* parent = ParentOf(library.root, group);
        const int parentId = GroupIdOf(parent);
        // `group` points into the parent's children vector, so its offset from data() is its index
        // there.
        parent->children.erase(parent->children.begin() + (group - parent->children.data()));
        MarkChanged();
        Select(dialog, nullptr, parentId, true);
        FillTree(dialog);
        return;
    }
    if (!s.current) return;
    if (IsDefinitionInUse(*s.current)) {
        ReportMessage("DE", dialog, kMsgComponentInOpenCircuit);
        return;
    }
    // The row above is copied before the list changes, so that the selection can move up one row
    // after the definition is gone: onto the definition above, or else onto the group above.
    const int row = RowOfSelection();
    const ComponentTreeRow above = row > 0 ? s.rows[static_cast<std::size_t>(row - 1)] : ComponentTreeRow{};
    ComponentDefinition* gone = s.current;
    s.current = nullptr;
    // The chosen definition is cleared only when it is the one being removed, so nothing keeps the
    // removed record as chosen.
    if (ChosenComponentDefinition() == gone) SetChosenComponentDefinition(nullptr);
    ListRemove(library.definitions, gone);
    MarkChanged();
    if (above.definition) Select(dialog, above.definition, -1, false);
    else Select(dialog, nullptr, above.group ? GroupIdOf(above.group) : -1, true);
    FillTree(dialog);
}

void Copy(win::HWND dialog)
{
    ComponentEditorState& s = State();
    // Copies the selected definition's fields into the editor's clipboard. The clipboard outlives
    // the dialog, because InitDialog does not reset it, and on a failed allocation the previous
    // clipboard is kept.
    if (s.groupSelected || !s.current) return;
    try {
        auto copy = std::make_unique<ComponentDefinition>();
        CopyDefinitionFields(*copy, *s.current);
        s.clipboard = std::move(copy);
    } catch (const std::bad_alloc&) {
        ReportMessage("DE", dialog, kMsgInsufficientMemory);
        return;
    }
    win::EnableWindow(win::GetDlgItem(dialog, kPasteButton), win::TRUE);
}

void Close(win::HWND dialog)
{
    ComponentEditorState& s = State();
    // Pending name and memo edits are stored first, so that an edit still in its field counts as a
    // change.
    StoreName(dialog);
    StoreMemo(dialog);
    if (s.changed) {
        // While the demo runs, changes are always dropped by reloading the library, without
        // asking.
        if (Settings().demoRunning) {
            ReloadComponentLibrary();
        } else {
            const int answer = ReportMessage("DSE", dialog, static_cast<unsigned>(win::MB_YESNOCANCEL | win::MB_ICONQUESTION),
                                             kMsgSaveComponentChanges);
            if (answer == win::IDCANCEL) return;
            // Yes saves the shape library first only after a merge, and saves the components only
            // when the shape save returned 0. No reloads the library and reports any nonzero
            // status with the library path. Cancel keeps the dialog open.
            if (answer == win::IDYES) {
                // Shapes a merge brought in are saved with the components that use them.
                if (!s.shapesMerged || SaveShapeLibrary(dialog) == 0) SaveComponentLibrary(dialog);
            } else if (int status = ReloadComponentLibrary()) {
                ReportMessage("DE", dialog, status, ComponentLibrary().path.c_str());
            }
        }
        s.changed = false;
        s.shapesMerged = false;
    }
    // Palettes, the component menu and the tool buttons are rebuilt whether or not anything was
    // saved, so they follow the library as it now stands.
    BuildComponentPalettes();
    RebuildComponentMenu();
    // Component buttons name their part by its place in the list, which the edits may have moved.
    BindComponentButtonsToLibrary();
    // Pointers into the library are dropped before the dialog ends, since a reload may have
    // replaced the records they pointed to.
    s.current = nullptr;
    s.preview.definition = nullptr;
    s.rows.clear();
    s.dialog = nullptr;
    DetachHelpBar(EditorHelpBar());
    win::EndDialog(dialog, kCloseButton);
}

// What the preview shows: the shape with the PART and VALUE texts placed beside it as they would
// be beside a placed part; with pinNames, the names of the pins in the turned frame too.
win::RECT PreviewBounds(SchematicItem& preview, bool pinNames = false)
{
    // Starts from the item's own bounds and widens them by each PART or VALUE text that is shown
    // and has a non-empty width, measured on the screen DC.
    win::RECT bounds = GetItemBounds(preview);
    PlaceAttributeTexts(nullptr, &preview);
    // A screen DC is enough here because it is used only to measure text.
    win::HDC dc = win::GetDC(nullptr);
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(preview.attributes)) {
        if ((attribute.display & (kAttrShowName | kAttrShowValue)) == 0) continue;
        const win::RECT text = MeasureAttributeText(dc, preview, attribute);
        if (text.right > text.left) ExtendRect(bounds, text);
    }
    // The pin names of the turned preview run down from beside their pins, their tops to the right.
    if (pinNames && (preview.style & kStyleShowPinText) != 0 && preview.definition &&
        static_cast<int>(preview.orientation) == kPinFrameOrientation) {
        const win::HGDIOBJ previous = SelectFontSpec(dc, FontSpec{});
        for (const DefinitionPin& pin : preview.definition->pins) {
            if (pin.name.empty()) continue;
            win::SIZE size{};
            win::GetTextExtentPoint32(dc, pin.name.c_str(), static_cast<int>(pin.name.size()), &size);
            // The pin is turned as in Turned(): its drawn x comes from -dy and its y from dx. The
            // name is drawn rotated, so the rectangle is size.cy wide and size.cx tall.
            const int px = (preview.x1 - pin.dy) * kDrawUnitsPerGrid + 2;
            const int py = (preview.y1 + pin.dx) * kDrawUnitsPerGrid + 1;
            ExtendRect(bounds, win::RECT{px - size.cy - 2, py - 2, px + 2, py + size.cx + 2});
        }
        RestoreFont(dc, previous);
    }
    win::ReleaseDC(nullptr, dc);
    return bounds;
}

// The preview item as a frame shows the definition: with its pin names in the frame where pins
// are placed, and the PART and VALUE texts the definition shows.
void ShowPreviewOf(ComponentDefinition& definition, bool pinNames)
{
    ComponentEditorState& s = State();
    // Points the one preview item at the definition. The PART attribute follows kDefShowPart, and
    // every other attribute follows kDefShowMain.
    s.preview.definition = &definition;
    s.preview.style = pinNames ? kStyleShowPinText : 0;
    for (ComponentAttribute& attribute : ListRecords<ComponentAttribute>(s.preview.attributes)) {
        const std::uint16_t bit = attribute.keyId == kAttrPart ? kDefShowPart : kDefShowMain;
        attribute.display = (definition.placementFlags & bit) ? kAttrShowValue : 0;
    }
    // Marks the attribute texts as changed, so they are placed again for the definition now shown.
    s.preview.attributesChanged = 1;
}

// The frame where pins are placed starts at the scale that shows the part with its texts and pin
// names whole (a long pin name or VALUE was cut at the edge), where one of the scales does.
void FitPinPreviewScale(win::HWND dialog)
{
    ComponentEditorState& s = State();
    // Fits only the pin frame, and only when it has more than 4 pixels each way, because 2 pixels
    // of margin are taken from each side.
    if (s.groupSelected || !s.current) return;
    win::RECT frame{};
    win::GetClientRect(win::GetDlgItem(dialog, kComponentPinPreview), &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width <= 4 || height <= 4) return;
    ShowPreviewOf(*s.current, true);
    s.preview.orientation = static_cast<OrientationCode>(kPinFrameOrientation);
    // The drawing is centred on the part and its texts; the pin names reach out from there.
    const win::RECT centred = PreviewBounds(s.preview);
    const win::RECT bounds = PreviewBounds(s.preview, true);
    const double cx = (centred.left + centred.right) / 2.0, cy = (centred.top + centred.bottom) / 2.0;
    // Needs twice the larger half-extent from the centre, divided by the usable pixels. With a
    // usable width of 200, a centre at x=100 and names reaching x=260, needed is 2*160/200 = 1.6,
    // so a scale of 0.5 doubles once to 1.0 and stops there.
    const double needed = std::max(2 * std::max(cx - bounds.left, bounds.right - cx) / (width - 4),
                                   2 * std::max(cy - bounds.top, bounds.bottom - cy) / (height - 4));
    while (s.scale < needed && s.scale < 1.0) s.scale *= 2;
}

// The preview's mapping: the shape and its texts centred in the frame, at the editor's scale; a
// frame that only shows the part (not the one where pins are placed) draws it smaller when it
// would not fit whole.
DrawContext PreviewContext(win::HDC dc, const win::RECT& frame, int orientation, bool fitWhole)
{
    ComponentEditorState& s = State();
    // Setting the orientation here also affects the bounds measured next, so every frame centres
    // on the part as it is drawn in that frame.
    s.preview.orientation = static_cast<OrientationCode>(orientation);
    const win::RECT bounds = PreviewBounds(s.preview);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    double scale = s.scale;
    if (fitWhole && width > 4 && height > 4) {
        // Two pixels of margin on each side; the scale stays a power of two, as the mapping takes
        // whole ratios.
        const double needed = std::max((bounds.right - bounds.left) / static_cast<double>(width - 4),
                                       (bounds.bottom - bounds.top) / static_cast<double>(height - 4));
        while (scale < needed && scale < 64) scale *= 2;
    }
    DrawContext context;
    context.dc = dc;
    context.paneRect = frame;
    context.updateRect = frame;
    context.zoom = scale;
    context.technology = win::DT_RASDISPLAY;
    context.displayFlags = kViewAttributeText;
    context.firstItem = &s.preview;
    context.lastItem = &s.preview;
    // Scroll puts the centre of the bounds at the centre of the frame: bounds 0..200 in a
    // 100-pixel frame at scale 0.5 give 100 - 25 = 75.
    context.scrollX = static_cast<int>((bounds.left + bounds.right) / 2 - width * scale / 2);
    context.scrollY = static_cast<int>((bounds.top + bounds.bottom) / 2 - height * scale / 2);
    return context;
}

void DrawPreview(const win::DRAWITEMSTRUCT& item)
{
    ComponentEditorState& s = State();
    // The background is cleared even when nothing is drawn, so a group selection leaves the
    // previews blank.
    win::FillRect(item.hDC, &item.rcItem, win::GetSysColorBrush(win::COLOR_WINDOW));
    if (s.groupSelected || !s.current) return;
    // Index 2 is the pin frame: it is turned, shows pin names and keeps the editor's scale. The
    // other two are unturned and may shrink to fit.
    const int index = static_cast<int>(item.CtlID) - kComponentPreviewFirst;
    ShowPreviewOf(*s.current, index == 2);
    DrawContext context = PreviewContext(item.hDC, item.rcItem, index == 2 ? kPinFrameOrientation : 0, index != 2);
    DrawSchematicView(context);
}

void DrawTreeRow(const win::DRAWITEMSTRUCT& item)
{
    const ComponentEditorState& s = State();
    // An index outside s.rows is skipped, which also covers the item index Windows sends when the
    // list is empty.
    if (item.itemID >= s.rows.size()) return;
    const ComponentTreeRow& row = s.rows[item.itemID];
    const bool selected = (item.itemState & win::ODS_SELECTED) != 0;
    win::FillRect(item.hDC, &item.rcItem, win::GetSysColorBrush(selected ? win::COLOR_HIGHLIGHT : win::COLOR_WINDOW));
    win::SetBkMode(item.hDC, win::TRANSPARENT);
    win::SetTextColor(item.hDC, win::GetSysColor(selected ? win::COLOR_HIGHLIGHTTEXT : win::COLOR_WINDOWTEXT));
    std::string text;
    // Open groups and the root are marked "- " and closed groups "+ "; definitions show their name
    // alone, and each level is indented by kIndent pixels.
    if (row.group) text = std::string(row.group->open || row.group == &ComponentLibrary().root ? "- " : "+ ") + row.group->name;
    else text = row.definition->name;
    win::TextOut(item.hDC, item.rcItem.left + 2 + row.level * kIndent, item.rcItem.top + 1, text.c_str(), static_cast<int>(text.size()));
}

void TreeSelectionChanged(win::HWND dialog, bool doubleClick)
{
    ComponentEditorState& s = State();
    // Name and memo are stored before the selection moves, so that a pending edit goes to the
    // entry it was typed for.
    StoreName(dialog);
    StoreMemo(dialog);
    const int index = static_cast<int>(win::SendMessage(win::GetDlgItem(dialog, kComponentTreeList), win::LB_GETCURSEL, 0, 0));
    if (index < 0 || static_cast<std::size_t>(index) >= s.rows.size()) return;
    // The row is copied because FillTree below rebuilds s.rows.
    const ComponentTreeRow row = s.rows[static_cast<std::size_t>(index)];
    if (row.group) {
        Select(dialog, nullptr, GroupIdOf(row.group), true);
        // A double-click also opens or closes the group, except the root, which is always open.
        if (doubleClick && row.group != &ComponentLibrary().root) {
            row.group->open = !row.group->open;
            FillTree(dialog);
        }
    } else {
        Select(dialog, row.definition, -1, false);
    }
}

// The third preview shows the part turned once (orientation 1: x, y drawn at -y, x); pins are
// picked where they are drawn and stored back in the part's own, unturned coordinates.

win::POINT Turned(int x, int y) { return {-y, x}; }

// The pointer in the third preview's logical units.
void PointerUnits(win::POINT p, double& x, double& y)
{
    // Converts frame pixels to logical units with the origin captured at button-down. At scale
    // 0.5, a pixel step of 10 is 5 units.
    const ComponentEditorState& s = State();
    x = s.dragOriginX + p.x * s.scale;
    y = s.dragOriginY + p.y * s.scale;
}

// A Macro or subckt has the pins its user draws: a click away from every pin adds one.
bool TakesDrawnPins(int type) { return type == kComponentMacro || type == kComponentSubckt; }

// The pin or pin name nearest the pointer; for a part that takes drawn pins, only one within a
// grid step, so that a click beside them adds another.
void PickPin(win::POINT p)
{
    ComponentEditorState& s = State();
    s.dragPin = -1;
    if (s.groupSelected || !s.current || s.current->pins.empty()) return;
    double x = 0, y = 0;
    PointerUnits(p, x, y);
    // For types that take drawn pins, only hits within one grid step count, so a click farther
    // away adds a pin; for other types the nearest pin or name always wins.
    double best = TakesDrawnPins(s.current->type) ? kDrawUnitsPerGrid : 1e300;
    for (std::size_t i = 0; i < s.current->pins.size(); ++i) {
        const DefinitionPin& pin = s.current->pins[i];
        const win::POINT at = Turned(pin.dx * kDrawUnitsPerGrid, pin.dy * kDrawUnitsPerGrid);
        const double onPin = std::hypot(x - at.x, y - at.y);
        const double onName = std::hypot(x - (at.x + pin.textDx), y - (at.y + pin.textDy));
        // Names are tried only for named-pin types. Because both tests use a strict `<`, when a
        // pin and a name are equally close the pin is the one picked.
        if (onPin < best) best = onPin, s.dragPin = static_cast<int>(i), s.dragName = false;
        if (IsNamedPinType(s.current->type) && onName < best) best = onName, s.dragPin = static_cast<int>(i), s.dragName = true;
    }
}

void DragPin(win::HWND frame, win::POINT p)
{
    ComponentEditorState& s = State();
    if (s.dragPin < 0 || !s.current || static_cast<std::size_t>(s.dragPin) >= s.current->pins.size()) return;
    DefinitionPin& pin = s.current->pins[static_cast<std::size_t>(s.dragPin)];
    double x = 0, y = 0;
    PointerUnits(p, x, y);
    // Coordinates are rounded and clamped to the 16-bit range of the stored fields, so a drag far
    // outside the frame cannot wrap around.
    const auto clamp16 = [](double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); };
    // A name offset is kept in drawn units relative to the turned pin, so the name moves while its
    // pin stays where it is.
    if (s.dragName) {
        const win::POINT at = Turned(pin.dx * kDrawUnitsPerGrid, pin.dy * kDrawUnitsPerGrid);
        pin.textDx = clamp16(std::lround(x - at.x));
        pin.textDy = clamp16(std::lround(y - at.y));
    } else {
        // Unturned: the drawn (x, y) came from (y, -x).
        pin.dx = clamp16(std::lround(y * 0.125));
        pin.dy = clamp16(std::lround(-x * 0.125));
    }
    MarkChanged();
    win::InvalidateRect(frame, nullptr, win::TRUE);
}

// The "Pin Name" dialog on pin `index` of a Macro or subckt: OK names it, Delete removes it. A
// pin just added (isNew) goes again unless it is named with OK. True when the part changed.
bool RunPinNameDialog(ComponentDefinition& d, int index, bool isNew)
{
    // The pin is read only to fill the dialog; an erase below invalidates this reference, so it is
    // not read again afterwards.
    const DefinitionPin& pin = d.pins[static_cast<std::size_t>(index)];
    PromptDialogDesc desc;
    desc.templateId = kPinNameFirstTemplate;
    desc.caption = "Pin Name";
    desc.text = pin.name;
    desc.secondText = pin.secondText;
    desc.flags = kPromptHasSecond;
    // The pin's type letter goes in lower case, with 'a' offered when the pin has none.
    desc.choice = static_cast<char>(ToLowerChar(pin.typeLetter ? pin.typeLetter : 'a'));
    desc.check = IsMacroPinUpperType(d, index) ? 1 : 0;
    const int result = RunPromptDialog(desc);
    // A result of 1 (OK) writes the letter and name back; the second text is kept only when the
    // box is checked, and is otherwise stored empty.
    if (result == 1) {
        SetDefinitionPin(d, index, desc.choice, desc.text, desc.check ? desc.secondText : std::string());
        return true;
    }
    // A new pin left without OK is removed again and counts as no change, because it was never
    // named.
    if (result == kPromptDelete || isNew) {
        d.pins.erase(d.pins.begin() + index);
        return !isNew;
    }
    return false;
}

// A click on a pin without moving it: a Macro or subckt pin is named in the "Pin Name" dialog;
// the pins of types that name them themselves are not to be renamed here.
void ClickPin(int index)
{
    // Only indexes into the current pin list are acted on. Types with fixed pin names show a
    // message, and other named types that do not take drawn pins change nothing here.
    ComponentEditorState& s = State();
    if (!s.current || index < 0 || static_cast<std::size_t>(index) >= s.current->pins.size()) return;
    ComponentDefinition& d = *s.current;
    if (!IsNamedPinType(d.type)) {
        ReportMessage("DE", s.dialog, kMsgPinNamesFixed);
        return;
    }
    if (TakesDrawnPins(d.type) && RunPinNameDialog(d, index, false)) MarkChanged();
}

// A click in the third preview away from every pin of a Macro or subckt: a new pin there, on the
// grid, named in the "Pin Name" dialog (offered as "Pin" and its letter).
void AddPinAt(win::POINT p)
{
    // Adds a pin at the pointer, converted to unturned grid units as in DragPin, and then asks for
    // its name.
    ComponentEditorState& s = State();
    if (!s.current || !TakesDrawnPins(s.current->type)) return;
    ComponentDefinition& d = *s.current;
    double x = 0, y = 0;
    PointerUnits(p, x, y);
    const auto clamp16 = [](double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); };
    DefinitionPin pin;
    // Unturned: the drawn (x, y) came from (y, -x).
    pin.dx = clamp16(std::lround(y * 0.125));
    pin.dy = clamp16(std::lround(-x * 0.125));
    try {
        d.pins.push_back(pin);
    } catch (const std::bad_alloc&) {
        return;
    }
    const int index = static_cast<int>(d.pins.size()) - 1;
    // The offered name is Pin plus a letter for the first 26 pins and Pin plus the pin number
    // after that: index 0 gives "PinA", and index 26 gives "Pin27".
    d.pins.back().name = index < 26 ? StrPrintf("Pin%c", static_cast<char>('A' + index)) : StrPrintf("Pin%d", index + 1);
    if (RunPinNameDialog(d, index, true)) MarkChanged();
}

// Dragging a definition's row onto another row moves it into that row's group (a definition's
// row standing for the group it is in).
void MoveDefinitionRow(win::HWND dialog, int from, int to)
{
    // Both indexes must name rows of the current list, and only a definition row can be moved.
    ComponentEditorState& s = State();
    if (from < 0 || to < 0 || static_cast<std::size_t>(from) >= s.rows.size() || static_cast<std::size_t>(to) >= s.rows.size()) return;
    ComponentDefinition* moved = s.rows[static_cast<std::size_t>(from)].definition;
    if (!moved) return;
    const ComponentTreeRow& target = s.rows[static_cast<std::size_t>(to)];
    // A group row is its own target, and a definition row stands for that definition's group; null
    // means the root.
    ComponentGroup* group = target.group ? target.group : target.definition ? GroupOfDefinition(*target.definition) : nullptr;
    ComponentGroup& root = ComponentLibrary().root;
    // A definition of the root carries an id that no group below the root has.
    const int id = (!group || group == &root) ? NewGroupId() : group->id;
    // A drop into the group the definition is already in does nothing, and so does a drop of a
    // root definition anywhere at root level.
    if (GroupOfDefinition(*moved) == (group ? group : &root) || (GroupOfDefinition(*moved) == nullptr && (!group || group == &root)))
        return;
    moved->groupId = static_cast<std::uint16_t>(id);
    if (group) group->open = true;
    MarkChanged();
    Select(dialog, moved, -1, false);
    FillTree(dialog);
}

// The tree list's window procedure before subclassing; every message is passed on to it.
win::WNDPROC gListProc = nullptr;
// The row selected when the button went down in the tree, or -1 when no drag is under way.
int gPressedRow = -1;

win::LRESULT TreeListProc(win::HWND list, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg == win::WM_LBUTTONDOWN) {
        // The list's own handling runs first, so that the selection has moved to the pressed row
        // before it is read.
        const win::LRESULT result = win::CallWindowProc(gListProc, list, msg, wParam, lParam);
        gPressedRow = static_cast<int>(win::SendMessage(list, win::LB_GETCURSEL, 0, 0));
        return result;
    }
    if (msg == win::WM_LBUTTONUP) {
        const int from = gPressedRow;
        gPressedRow = -1;
        const win::LRESULT result = win::CallWindowProc(gListProc, list, msg, wParam, lParam);
        // LB_ITEMFROMPOINT gives the row in the low word and a nonzero high word when the point is
        // outside the rows, in which case no move is made.
        const win::LRESULT hit = win::SendMessage(list, win::LB_ITEMFROMPOINT, 0, lParam);
        const int to = win::LOWORD(static_cast<win::DWORD>(hit));
        // Releasing on the row that was pressed is an ordinary click, and only a release on a
        // different row moves the definition.
        if (from >= 0 && win::HIWORD(static_cast<win::DWORD>(hit)) == 0 && to != from) MoveDefinitionRow(win::GetParent(list), from, to);
        return result;
    }
    return win::CallWindowProc(gListProc, list, msg, wParam, lParam);
}

// The pin frame's window procedure before subclassing; messages not handled below go to it,
// painting among them.
win::WNDPROC gStaticProc = nullptr;

win::LRESULT PinFrameProc(win::HWND frame, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ComponentEditorState& s = State();
    // The coordinates are read as signed 16-bit values, so positions left of or above the frame
    // stay negative while the mouse is captured.
    const win::POINT p{static_cast<std::int16_t>(win::LOWORD(lParam)), static_cast<std::int16_t>(win::HIWORD(lParam))};
    switch (msg) {
    case win::WM_LBUTTONDOWN: {
        if (s.groupSelected || !s.current) return 0;
        // The mapping is fixed for the drag, so the part does not run from the pointer.
        win::RECT rect;
        win::GetClientRect(frame, &rect);
        // Only the scroll origin is taken from the mapping; no DC is needed, because nothing is
        // drawn here.
        const DrawContext context = PreviewContext(nullptr, rect, kPinFrameOrientation, false);
        s.dragOriginX = context.scrollX;
        s.dragOriginY = context.scrollY;
        PickPin(p);
        s.pressAt = p;
        s.dragMoved = false;
        // A press on no pin of a Macro or subckt starts adding a pin, and a press on no pin of any
        // other type does nothing and takes no capture.
        s.addingPin = s.dragPin < 0 && TakesDrawnPins(s.current->type);
        if (s.dragPin < 0 && !s.addingPin) return 0;
        win::SetCapture(frame);
        return 0;
    }
    case win::WM_MOUSEMOVE:
        // Moves follow the pointer only while the frame holds the capture and the pointer has left
        // the press point, so a plain click never moves a pin.
        if (s.dragPin >= 0 && win::GetCapture() == frame && (p.x != s.pressAt.x || p.y != s.pressAt.y)) {
            s.dragMoved = true;
            DragPin(frame, p);
        }
        return 0;
    case win::WM_LBUTTONUP: {
        if (s.addingPin && win::GetCapture() == frame) {
            win::ReleaseCapture();
            s.addingPin = false;
            AddPinAt(p);
            RedrawPreviews(s.dialog);
            return 0;
        }
        if (s.dragPin < 0 || win::GetCapture() != frame) return 0;
        win::ReleaseCapture();
        const int pin = s.dragPin;
        s.dragPin = -1;
        // A release away from the press point places the pin there; dragPin is set again only for
        // that call, then cleared. A release at the press point with no move in between is a
        // click, which opens the name dialog.
        if (s.dragMoved || p.x != s.pressAt.x || p.y != s.pressAt.y) {
            s.dragPin = pin;
            DragPin(frame, p);
            s.dragPin = -1;
        } else {
            ClickPin(pin);
        }
        RedrawPreviews(s.dialog);
        return 0;
    }
    default: break;
    }
    // Painting and every other message go to the static control's own procedure.
    return win::CallWindowProc(gStaticProc, frame, msg, wParam, lParam);
}

// The Shape list: every shape of the shape library, with its index as item data.
void FillShapeCombo(win::HWND dialog)
{
    win::HWND shapes = win::GetDlgItem(dialog, kShapeCombo);
    win::SendMessage(shapes, win::CB_RESETCONTENT, 0, 0);
    const ShapeLibrary& library = Shapes();
    for (std::size_t i = 0; i < library.table.size(); ++i) {
        const ShapeRecord* shape = library.table[i];
        if (!shape) continue;
        // The item data is the table index, so a shape keeps its index however the combo orders
        // its names; empty table entries are skipped, so indexes can have gaps.
        const auto at = win::SendMessage(shapes, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(shape->name.c_str()));
        win::SendMessage(shapes, win::CB_SETITEMDATA, static_cast<win::WPARAM>(at), static_cast<win::LPARAM>(i));
    }
}

void InitDialog(win::HWND dialog)
{
    // Prepares the shared state and the controls, subclasses the tree and the pin frame, selects
    // the chosen part or else the first one, and builds the tree.
    ComponentEditorState& s = State();
    s.dialog = dialog;
    s.changed = false;
    // The preview gets PART and VALUE attributes before Select runs, because Select's refresh
    // measures the preview to fit its scale.
    s.preview = SchematicItem{};
    s.preview.itemKind = kItemComponent;
    // The preview shows where a placed part's PART and VALUE texts go.
    SetAttribute(nullptr, &s.preview, kAttrPart, "X1");
    SetAttribute(nullptr, &s.preview, kAttrValue, "VALUE");
    FillShapeCombo(dialog);
    win::HWND types = win::GetDlgItem(dialog, kTypeCombo);
    // Types with no row or an empty name are not offered, and each item carries its type code as
    // data.
    for (int code = 0; code < kComponentTypeCount; ++code) {
        const ComponentTypeRow* row = FindComponentTypeRow(code);
        if (!row || row->name == nullptr || row->name[0] == '\0') continue;
        const auto at = win::SendMessage(types, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(row->name));
        win::SendMessage(types, win::CB_SETITEMDATA, static_cast<win::WPARAM>(at), code);
    }
    win::HWND palettes = win::GetDlgItem(dialog, kPaletteCombo);
    win::SendMessage(palettes, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>("None"));
    for (int slot = 1; slot < kComponentSlotCount; ++slot) {
        const std::string& name = ComponentLibrary().slotNames[static_cast<std::size_t>(slot)];
        // Slot 3 named "Logic" shows as "3:Logic", while an empty name or the name "3" shows just
        // "3".
        const std::string text = name.empty() || name == std::to_string(slot) ? std::to_string(slot) : StrPrintf("%d:%s", slot, name.c_str());
        win::SendMessage(palettes, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
    }
    win::HWND tree = win::GetDlgItem(dialog, kComponentTreeList);
    // The old procedures are saved, so the subclass procedures can pass on the messages they do
    // not handle.
    gListProc = reinterpret_cast<win::WNDPROC>(win::SetWindowLongPtr(tree, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&TreeListProc)));
    gPressedRow = -1;
    win::HWND pinFrame = win::GetDlgItem(dialog, kComponentPinPreview);
    gStaticProc = reinterpret_cast<win::WNDPROC>(
        win::SetWindowLongPtr(pinFrame, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&PinFrameProc)));
    // The chosen part, when it is one of the library's (checked by address before it is read).
    ComponentDefinition* current = nullptr;
    // The chosen definition is used only when its address is found in the library list, so a stale
    // pointer is never dereferenced.
    for (ComponentDefinition& d : ListRecords<ComponentDefinition>(ComponentLibrary().definitions))
        if (&d == ChosenComponentDefinition()) current = &d;
    if (!current) current = ListHead<ComponentDefinition>(ComponentLibrary().definitions);
    if (current) OpenPathTo(GroupOfDefinition(*current));
    // With an empty library the editor opens with the root group selected instead.
    Select(dialog, current, -1, current == nullptr);
    FillTree(dialog);
    // What the pointer last passed over in the frame (a tool button, the menu) describes nothing
    // here; the editor's own bar names its controls.
    ShowHelpBarMessage(&FrameHelpBar(), 0);
    // The editor's bar is made only when the help-bar option is on, and the dialog is enlarged to
    // fit it.
    if (HelpBarOption()) {
        EditorHelpBar() = HelpBar{};
        if (CreateStatusBar(dialog, EditorHelpBar())) {
            ExtendDialogForHelpBar(EditorHelpBar());
            win::RECT client;
            win::GetClientRect(dialog, &client);
            PositionStatusBar(EditorHelpBar(), client.right, client.bottom);
        }
    }
}

void Command(win::HWND dialog, int id, int code)
{
    // Dispatches control notifications: text fields are stored on losing focus, combos on a
    // choice, and the checkboxes through the closing flag loop.
    ComponentEditorState& s = State();
    switch (id) {
    case kComponentTreeList:
        if (code == win::LBN_SELCHANGE || code == win::LBN_DBLCLK) TreeSelectionChanged(dialog, code == win::LBN_DBLCLK);
        return;
    case kNameEdit:
        if (code == win::EN_KILLFOCUS) StoreName(dialog);
        return;
    case kMemoEdit:
        if (code == win::EN_KILLFOCUS) StoreMemo(dialog);
        return;
    case kSizeAEdit:
    case kSizeBEdit:
        if (code == win::EN_KILLFOCUS) StoreSize(dialog, id);
        return;
    case kShapeCombo:
    case kTypeCombo:
    case kPaletteCombo: {
        win::HWND combo = win::GetDlgItem(dialog, id);
        // A look through the open list of definitions changes nothing: the type is chosen
        // when the list closes on it (or by a key in the closed field).
        const bool chosen = id == kTypeCombo ? (code == win::CBN_SELCHANGE && !win::SendMessage(combo, win::CB_GETDROPPEDSTATE, 0, 0)) ||
                                                   code == win::CBN_SELENDOK
                                             : code == win::CBN_SELCHANGE;
        // A combo change applies only to a selected definition, and a combo with no selection
        // (index -1) is ignored.
        if (!chosen || s.groupSelected || !s.current) return;
        const auto at = win::SendMessage(combo, win::CB_GETCURSEL, 0, 0);
        if (at < 0) return;
        const int data = static_cast<int>(win::SendMessage(combo, win::CB_GETITEMDATA, static_cast<win::WPARAM>(at), 0));
        ComponentDefinition& d = *s.current;
        if (id == kShapeCombo) {
            d.shapeIndex = static_cast<std::uint16_t>(data);
        } else if (id == kPaletteCombo) {
            // Only the palette bits are replaced, so the display flags kept in the same word stay
            // as they were.
            d.placementFlags = static_cast<std::uint16_t>((d.placementFlags & ~kDefPaletteMask) | (at & kDefPaletteMask));
        } else if (data == d.type) {
            return;
        } else {
            // The pins the user placed go with the old type: only on the user's word.
            if (!d.pins.empty() && ReportMessage("DSE", dialog, static_cast<unsigned>(win::MB_YESNO | win::MB_ICONQUESTION | win::MB_DEFBUTTON2),
                                                 kMsgDefinitionDropsPins, static_cast<int>(d.pins.size())) != win::IDYES) {
                RefreshComponentFields(dialog);
                return;
            }
            // A new type starts with zero sizes and no pins, and ApplyDefaultSizes then gives it
            // that type's defaults and pin count.
            d.sizeA = d.sizeB = 0;
            d.pins.clear();
            d.type = static_cast<std::uint16_t>(data);
            ApplyDefaultSizes(d);
        }
        MarkChanged();
        RefreshComponentFields(dialog);
        return;
    }
    // The name is stored first, so a rename still in the field goes to the old selection before
    // the new part is selected.
    case kAddComponent: StoreName(dialog); AddComponent(dialog, nullptr); return;
    case kAddGroup: StoreName(dialog); AddGroup(dialog); return;
    case kDeleteButton: Delete(dialog); return;
    case kHelpButton: ShowHelpTopic(cmd::kHelpContext, kComponentEditorLarge); return;
    case kMergeButton: {
        StoreName(dialog);
        StoreMemo(dialog);
        // The merge goes into the selected group, or into the group of the selected definition.
        // kNoMergeGroup means nothing was merged; otherwise the last group merged into is selected
        // and opened.
        const int last = MergeComponentLibrary(dialog, s.groupSelected ? s.groupId : GroupIdOf(CurrentGroupOfSelection()));
        if (last == kNoMergeGroup) return;
        s.changed = true;
        s.shapesMerged = true;
        // The shapes brought in with the components are offered for them too.
        FillShapeCombo(dialog);
        Select(dialog, nullptr, last, true);
        OpenPathTo(SelectedGroup());
        FillTree(dialog);
        return;
    }
    case kCopyButton: Copy(dialog); return;
    case kPasteButton:
        if (s.clipboard) {
            // The paste works from a copy of the clipboard, and the clipboard stays filled for
            // later pastes.
            const ComponentDefinition copy = *s.clipboard;
            AddComponent(dialog, &copy);
        }
        return;
    case kLargerButton:
    case kSmallerButton:
        // Scale is logical units per pixel, so Larger halves it. It is kept between 0.25 and 1.0:
        // from 0.5, Larger gives 0.25, and pressing it again stays at 0.25.
        s.scale = std::clamp(id == kLargerButton ? s.scale / 2 : s.scale * 2, 0.25, 1.0);
        RedrawPreviews(dialog);
        return;
    case kCloseButton:
    // Cancel (Esc or the close box) also goes through Close, so unsaved changes are offered for
    // saving there too.
    case win::IDCANCEL: Close(dialog); return;
    default: break;
    }
    // Ids not handled above are tried as flag checkboxes; the clicked box's state sets or clears
    // its bit in placementFlags.
    for (const FlagBox& box : kFlagBoxes) {
        if (box.id != id || s.groupSelected || !s.current) continue;
        const bool on = win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
        s.current->placementFlags = static_cast<std::uint16_t>(on ? (s.current->placementFlags | box.bit) : (s.current->placementFlags & ~box.bit));
        MarkChanged();
        RedrawPreviews(dialog);
    }
}

win::INT_PTR ComponentEditorProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg) {
    case win::WM_INITDIALOG: InitDialog(dialog); return win::TRUE;
    // Returning FALSE lets the usual cursor handling go on after the help text is shown.
    case win::WM_SETCURSOR:
        if (EditorHelpBar().window) ShowDlgControlHelp(&EditorHelpBar(), win::GetDlgCtrlID(reinterpret_cast<win::HWND>(wParam)));
        return win::FALSE;
    case win::WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<win::MEASUREITEMSTRUCT*>(lParam);
        // Only the tree list's rows get a set height; other owner-drawn controls keep theirs.
        if (measure->CtlID == static_cast<win::UINT>(kComponentTreeList)) measure->itemHeight = kRowHeight;
        return win::TRUE;
    }
    case win::WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID == static_cast<win::UINT>(kComponentTreeList)) DrawTreeRow(*item);
        else if (item->CtlID >= static_cast<win::UINT>(kComponentPreviewFirst) && item->CtlID <= static_cast<win::UINT>(kComponentPinPreview))
            DrawPreview(*item);
        return win::TRUE;
    }
    case win::WM_COMMAND: Command(dialog, win::LOWORD(wParam), win::HIWORD(wParam)); return win::TRUE;
    default: break;
    }
    return win::FALSE;
}

}  // namespace

// One state object for the program's lifetime, so the clipboard and the last chosen definition
// carry over between openings of the editor.
ComponentEditorState& ComponentEditor()
{
    static ComponentEditorState state;
    return state;
}

void ResetComponentEditorForTests()
{
    // Returns every field the editor relies on to its starting value, including the clipboard, the
    // row list and the drag state.
    ComponentEditorState& s = ComponentEditor();
    s.current = nullptr;
    s.groupSelected = false;
    s.groupId = -1;
    s.changed = false;
    s.shapesMerged = false;
    s.scale = 0.5;
    s.preview = SchematicItem{};
    s.clipboard.reset();
    s.rows.clear();
    s.dragPin = -1;
    s.dialog = nullptr;
}

void ApplyDefaultSizes(ComponentDefinition& d)
{
    // Types with no row are left as they are. Only types with a variable pin count and unnamed
    // pins get starting sizes, and every other type just gets its pin list sized.
    const ComponentTypeRow* row = FindComponentTypeRow(d.type);
    if (!row) return;
    // ADC and DAC start at 8, Stim and Fstim at a second size of 1, and others at 2 and 1. If
    // TypePinCount still rejects the sizes, the second size drops to 0.
    if (row->pins < 0 && !IsNamedPinType(d.type)) {
        // The smallest useful part of each variable type.
        if (d.type == kComponentAdc || d.type == kComponentDac) d.sizeA = 8;
        else if (d.type == kComponentStim || d.type == kComponentFstim) d.sizeB = 1;
        else d.sizeA = 2, d.sizeB = 1;
        if (TypePinCount(d) < 0) d.sizeB = 0;
    }
    // A count that is still negative sizes the pin list to empty.
    ResizePins(d, std::max(TypePinCount(d), 0));
}

std::vector<ComponentTreeRow> BuildGroupTreeList()
{
    // The root is always the first row, at level 0.
    std::vector<ComponentTreeRow> rows;
    AddRows(rows, ComponentLibrary().root, 0, true);
    return rows;
}

int ComponentEditorCommand(win::HWND owner)
{
    // While an analysis is running the editor is not opened, and the call returns 0.
    if (Analysis().analysisKind != kAnalysisNone) return 0;
    // The large template is used when the screen is at least 800 by 600; the dialog result is
    // kCloseButton after a normal close.
    const bool large = win::GetSystemMetrics(win::SM_CXSCREEN) >= 800 && win::GetSystemMetrics(win::SM_CYSCREEN) >= 600;
    const int result = static_cast<int>(win::DialogBoxParam(win::GetModuleHandle(nullptr),
                                                            large ? kComponentEditorLarge : kComponentEditorSmall, owner,
                                                            &ComponentEditorProc, 0));
    return result;
}

}  // namespace kq5

namespace kq5 {

void BindComponentButtonsToLibrary()
{
    // Names are collected in library order, so each tool button is bound by the place of its part
    // in the list.
    std::vector<std::string> names;
    for (const ComponentDefinition& d : ListRecords<ComponentDefinition>(ComponentLibrary().definitions)) names.push_back(d.name);
    BindComponentToolButtons(names);
}

}  // namespace kq5
