/*
 * Places grid texts and flags on a schematic and opens the edit of whatever node was picked.
 * PlaceGridTextOrFlag clears the selection and asks through AskGridTextOrFlag for the text, the
 * font and, for grid text, a row and column layout. PlaceInstances then puts one GridText at the
 * head of the list for each grid cell, raising the text's trailing number and stepping the
 * position by the pitch. EditNodeInPlace dispatches on a node's kind to the item, grid-text or
 * plot-object editor; an attribute is first traced to its owning item. UpdateNodeLabelFlag
 * recomputes the valid-label bit after each placement or edit of a text here.
 */
#include "document/node_flags.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/analysis_state.h"
#include "ui/edit_mode.h"
#include "ui/program_settings.h"
#include "ui/prompt_dialog.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/document_windows.h"
#include "document/grid_text.h"
#include "document/schematic_item.h"
#include "document/selection.h"
#include "document/component_types.h"
#include "document/label_names.h"
#include "results/curve_record.h"
#include "results/plot_object.h"
#include "document/hit_test.h"
#include "document/editor_services.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

constexpr int kGridTextTemplate = 3002;
// Longest text the prompt accepts, for both flags and grid texts.
constexpr int kPromptMaxLength = 3000;
constexpr const char* kFlagCaption = "Flag";
constexpr const char* kGridTextCaption = "Grid Text";
// A changed value or name moves or shortens the part's texts: the panes are erased first, or
// the old texts stay on the screen under the new ones.
constexpr std::uint32_t kRedrawComponent = kRedrawSchematic | kRedrawResetRange | kRedrawErase;
// A tie's edit asks for a full redraw on top of the component's erased panes.
constexpr std::uint32_t kRedrawTie = kRedrawComponent | kRedrawFull;

// Controls of the Grid Text dialog.
constexpr int kDirectionHorizontal = 100;
constexpr int kDirectionVertical = 101;
constexpr int kDirectionBoth = 102;
constexpr int kDirectionNone = 105;
constexpr int kPitchField = 106;
constexpr int kInstancesField = 107;

// Layout of the instances placed in one go: rows by columns cells, pitch units apart in both x and
// y. The defaults place a single instance.
struct PlacementGrid {
    int rows = 1;
    int columns = 1;
    int pitch = 0;
};

// In-place edits of items and grid texts are refused while the analysis kind is anything but none.
bool AnalysisRunning() { return Analysis().analysisKind != kAnalysisNone; }

// Asks for the text and the layout; false when cancelled.
bool AskGridTextOrFlag(WindowRecord* record, bool flag, std::string& text, FontSpec& font, PlacementGrid& grid)
{
    PromptDialogDesc desc;
    desc.owner = record;
    desc.font = font;
    desc.maxLength = kPromptMaxLength;
    // A flag takes only the text. Grid text uses its own template, with None checked, instances at
    // 1 and pitch at 2 as the dialog's starting values.
    if (flag) {
        desc.caption = kFlagCaption;
    } else {
        desc.templateId = kGridTextTemplate;
        desc.caption = kGridTextCaption;
        desc.controls = {{kDirectionHorizontal, 0}, {kDirectionVertical, 0}, {kDirectionBoth, 0},
                         {kDirectionNone, 1},       {kInstancesField, 1},    {kPitchField, 2}};
    }
    // Only answer 1 counts as OK; any other leaves text, font and grid untouched.
    if (RunPromptDialog(desc) != 1) return false;
    text = desc.text;
    font = desc.font;
    if (!flag) {
        // Instances come from a number field: keep them to what a schematic can hold.
        const int n = std::clamp(desc.controls[kInstancesField], 1, 1000);
        grid.pitch = desc.controls[kPitchField];
        // Only the first checked direction applies. With None checked the grid stays 1 by 1,
        // whatever the count.
        if (desc.controls[kDirectionHorizontal]) grid.columns = n;
        else if (desc.controls[kDirectionVertical]) grid.rows = n;
        else if (desc.controls[kDirectionBoth]) grid.rows = grid.columns = n;
    }
    return true;
}

// The text of the next instance: its trailing number plus one ("A" gives "A1", "A7" gives "A8").
std::string NextInstanceText(const std::string& text)
{
    // Digits after start are parsed. With no digits n stays 0, so "A" becomes "A1".
    const std::size_t start = TrailingDigitsStart(text);
    std::int64_t n = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        n = n * 10 + (text[i] - '0');
        // Stopping at the limit keeps the 64-bit sum from overflowing on a long run of digits.
        if (n >= std::numeric_limits<std::int32_t>::max()) break;
    }
    // The value is capped one below the limit so that n + 1 still fits: "A99999999999" gives
    // "A2147483647".
    if (n >= std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max() - 1;
    return text.substr(0, start) + std::to_string(n + 1);
}

int ClampCoordinate(std::int64_t value)
{
    // Keeps a stepped coordinate between 1 and the int32 maximum. For example, x 2147483000 plus a
    // pitch of 1000 stays at 2147483647 instead of wrapping negative.
    return static_cast<int>(std::clamp<std::int64_t>(value, 1, std::numeric_limits<std::int32_t>::max()));
}

// Places the texts at the head of the list; 0, or 15055 after reporting.
int PlaceInstances(WindowRecord* record, int x, int y, bool flag, std::string text, const FontSpec& font,
                   const PlacementGrid& grid)
{
    // The snap setting is read once for the whole grid.
    const bool snap = (Settings().operationalOptions & kOptionNodeSnap) != 0;
    // New texts go to the head of the list only while placing. Append mode is restored below,
    // after a failure too.
    SetListPrependMode(kListPrepend);
    int status = 0;
    win::POINT position{x, y};
    // The status test stops the remaining rows after a failed allocation, since the inner break
    // ends only its own row.
    for (int row = 0; row < grid.rows && status == 0; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            GridText* placed = NewGridText(record);
            if (!placed) {
                // The failure is reported here, so the caller gets the already-reported status and
                // must not report it again.
                ReportMessage("WE", record, kMsgInsufficientMemory);
                status = kMsgAlreadyReported;
                break;
            }
            if (snap) FindNearestPinPoint(record, position);
            placed->font = font;
            placed->flags = flag ? kGridTextIsFlag : 0;
            placed->x = position.x;
            placed->y = position.y;
            // Every instance is left selected and marked new.
            placed->selection = kSelected | kSelectNew;
            placed->text = text;
            UpdateNodeLabelFlag(*placed);
            // Each instance takes the next number: "N1" over three columns gives N1, N2 and N3,
            // and the count carries on into the next row.
            text = NextInstanceText(text);
            position.x = ClampCoordinate(static_cast<std::int64_t>(position.x) + grid.pitch);
        }
        // Each row starts back at the first column's x, one pitch further along y.
        position.x = x;
        position.y = ClampCoordinate(static_cast<std::int64_t>(position.y) + grid.pitch);
    }
    SetListPrependMode(kListAppend);
    return status;
}

// Returns the picked item when this attribute was the one picked. Otherwise it scans every item's
// attributes in the window's document, and gives null when none holds it or there is no document.
SchematicItem* OwnerOfAttribute(WindowRecord* record, const ListNode* attribute)
{
    if (Documents().pickedAttribute == attribute && Documents().pickedItem) return Documents().pickedItem;
    if (!record->document) return nullptr;
    for (SchematicItem& item : ListRecords<SchematicItem>(record->document->itemList)) {
        for (const ListNode& node : ListRecords(item.attributes)) {
            if (&node == attribute) return &item;
        }
    }
    return nullptr;
}

// A component's dialog opens on the attribute whose text was picked, when one was.
void EditItemInPlace(WindowRecord* record, SchematicItem& item, ComponentAttribute* picked = nullptr)
{
    // Wires have no dialog, and nothing is edited while an analysis runs.
    if (AnalysisRunning() || item.itemKind == kItemWire) return;
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    if (picked) {
        // Deselecting forgot the picked text, which the dialog is to select.
        Documents().pickedItem = &item;
        Documents().pickedAttribute = picked;
    }
    if (item.IsComponent()) {
        // Only answer 1 marks the document modified and redraws. Ground and jumper parts give 0
        // and so change nothing.
        if (OpenComponentAttributes(record, &item) == 1) {
            MarkModified(record);
            RedrawWindowParts(record, ItemComponentType(&item) == kComponentTie ? kRedrawTie : kRedrawComponent);
        }
    } else {
        // Any item that is not a component goes to the graphic-object dialog, whose result is not
        // checked here.
        EditGraphicObjectDialog(record, &item);
    }
}

void EditGridTextInPlace(WindowRecord* record, GridText& text)
{
    if (AnalysisRunning()) return;
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    // The text alone is selected and redrawn, so it shows highlighted while the prompt is up.
    text.selection = kSelected;
    RedrawListNode(record, &text);
    PromptDialogDesc desc;
    desc.caption = text.IsFlag() ? kFlagCaption : kGridTextCaption;
    desc.owner = record;
    desc.text = text.text;
    desc.font = text.font;
    desc.maxLength = kPromptMaxLength;
    // A cancel or an emptied text leaves the grid text as it was.
    if (RunPromptDialog(desc) != 1 || desc.text.empty()) return;
    // The template and the lone redraw are done while the text still has its old font and
    // contents.
    SetItemAsTemplate(record, &text);
    RedrawNodeAlone(record, &text, true);
    text.font = desc.font;
    text.text = std::move(desc.text);
    UpdateNodeLabelFlag(text);
    // A changed text can rename a node, so the netlist is marked stale.
    MarkNetlistStale(record);
    MarkModified(record);
    RedrawListNode(record, &text);
}

void EditPlotObjectInPlace(WindowRecord* record, PlotObject& object)
{
    // Only plot objects are deselected here.
    SetAllItemsSelected(record, kMaskPlotObjects, 0);
    object.selection = kSelected;
    // The dialog edits a copy cut off from the list, so a cancel leaves the object itself
    // unchanged.
    PlotObject copy = object;
    copy.next = nullptr;
    const auto& dialog =
        (object.style & kStyleKindMask) == kObjectText ? PlotObjectCalls().textDialog : PlotObjectCalls().editDialog;
    // A missing dialog counts as answer 2, a cancel. Only the text and font are taken back from
    // the copy.
    const int answer = dialog ? dialog(record, copy) : 2;
    if (answer == 2) return;
    object.text = std::move(copy.text);
    object.font = copy.font;
    RedrawListNode(record, &object);
}

}  // namespace

void UpdateNodeLabelFlag(GridText& text)
{
    // Only non-flag texts with at least one character and no illegal label character get the bit;
    // any other text has it cleared.
    const bool valid = !text.IsFlag() && !text.text.empty() && HasIllegalLabelChar(text.text, 0) == 0;
    if (valid) text.flags |= kGridTextValidLabel;
    else text.flags &= static_cast<std::uint8_t>(~kGridTextValidLabel);
}

int PlaceGridTextOrFlag(WindowRecord* record, int x, int y, bool flag)
{
    // Without a window or a document nothing is placed, and 0 is returned.
    if (!record || !record->document) return 0;
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    std::string text;
    // The prompt starts with the document's grid-text font.
    FontSpec font = record->document->gridTextFont;
    PlacementGrid grid;
    if (!AskGridTextOrFlag(record, flag, text, font, grid)) return 0;
    int status = 0;
    // An empty answer places nothing, yet the edit mode and undo kind below are still set.
    if (!text.empty()) {
        status = PlaceInstances(record, x, y, flag, text, font, grid);
        if (status == 0) {
            MarkModified(record);
            MarkNetlistStale(record);
            RedrawWindowPartsDefault(record);
        }
    }
    if (Settings().operationalOptions & kOptionSelectMode) SetEditMode(record, cmd::kModeSelect);
    SetUndoKind(record, kUndoPlaceItems);
    return status;
}

int OpenComponentAttributes(WindowRecord* record, SchematicItem* component)
{
    const int type = ItemComponentType(component);
    // Ground and jumper parts have no attribute dialog, so they give 0, as a null component does.
    if (!component || type == kComponentGround || type == kComponentJumper) return 0;
    return EditComponentAttributes(record, component, kAttributeDialogEdit);
}

void EditNodeInPlace(WindowRecord* record, ListNode* node)
{
    if (!record || !node) return;
    switch (node->kind) {
    case kKindSchematicItem: EditItemInPlace(record, *static_cast<SchematicItem*>(node)); break;
    case kKindGridText: EditGridTextInPlace(record, *static_cast<GridText*>(node)); break;
    case kKindPlotObject: EditPlotObjectInPlace(record, *static_cast<PlotObject*>(node)); break;
    // An attribute is edited through its owner's dialog, opened on that attribute. An attribute
    // with no owner found is ignored, as is any other kind.
    case kKindAttribute:
        if (SchematicItem* owner = OwnerOfAttribute(record, node))
            EditItemInPlace(record, *owner, static_cast<ComponentAttribute*>(node));
        break;
    default: break;
    }
}

}  // namespace kq5
