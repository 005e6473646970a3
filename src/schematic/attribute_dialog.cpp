/*
 * Implements two schematic dialogs: one that turns the shown value of the part, value, model,
 * timing model and I/O model attributes on or off across a whole schematic, and the attribute
 * editor for one component. The editor works on a copy of the component's attributes held in
 * AttributeDialogState; the dialog procedure sends list, name, value, checkbox and button events
 * to helpers that change that copy and refresh the list box. A model column lists the models of
 * the component's model type, gathered from the circuit's text area, the in-memory model table and
 * the libraries. An optional parameter panel reads a model's statement and can write it back into
 * the text area. Only when the dialog ends with OK does RunAttributeDialog copy the working
 * attributes back onto the component, keep earlier text positions and free the built models.
 */
#include "schematic/attribute_dialog.h"

#include <algorithm>
#include <span>
#include <vector>

#include "ui/dialog_services.h"
#include "core/format.h"
#include "platform/control_scrollbar.h"
#include "ui/font_select.h"
#include "ui/help_bar.h"
#include "ui/prompt_dialog.h"
#include "ui/status_text.h"
#include "core/char_classes.h"
#include "core/message_reporter.h"
#include "document/connectivity.h"
#include "netlist/circuit_build.h"
#include "document/label_names.h"
#include "netlist/model_library_lookup.h"
#include "netlist/model_statements.h"
#include "document/editor_services.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/document_windows.h"
#include "document/text_area.h"
#include "document/component_types.h"
#include "netlist/model_types.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/win_messages.h"
#include "platform/message.h"
#include "platform/window.h"
#include "document/component_definition.h"
#include "schematic/edit_commands.h"

namespace kq5 {

namespace {

// Template id of the display dialog, used both to run it and as the help argument of CancelOrHelp.
constexpr int kAttributeDisplayTemplate = 17212;
// The attribute each row of the display dialog acts on, top row first; row k here must match the
// controls ControlOf numbers for k.
constexpr int kDisplayRowIds[5] = {kAttrPart, kAttrValue, kAttrModel, kAttrTimingModel, kAttrIoModel};

// Controls of row k: 200 + 100k "Don't Change", 202 + 100k "Turn On", 201 + 100k "Turn Off".
int ControlOf(int row, int choice) { return 200 + 100 * row + (choice == kDisplayTurnOn ? 2 : choice == kDisplayTurnOff ? 1 : 0); }

// The choices array comes from the caller through the LPARAM of the dialog's creation and is
// fetched by DialogData; messages without it are left to the default handling.
win::INT_PTR AttributeDisplayProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    auto* choices = DialogData<AttributeDisplayChoices>(dialog, message, lParam);
    if (!choices) return win::FALSE;
    switch (message) {
    case win::WM_INITDIALOG:
        PlaceDialog(dialog, false, nullptr);
        // Every row starts at "Don't Change", so OK with nothing clicked leaves every component as
        // it is.
        for (int row = 0; row < 5; ++row)
            win::CheckRadioButton(dialog, 200 + 100 * row, 202 + 100 * row, ControlOf(row, kDisplayDontChange));
        return win::TRUE;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case win::IDOK:
            // Each row is reset to "Don't Change" and then overwritten by whichever of the other
            // two buttons is checked, so all five entries are written on OK.
            for (int row = 0; row < 5; ++row) {
                (*choices)[static_cast<std::size_t>(row)] = kDisplayDontChange;
                for (int choice : {kDisplayTurnOn, kDisplayTurnOff})
                    if (win::IsDlgButtonChecked(dialog, ControlOf(row, choice)) == win::BST_CHECKED)
                        (*choices)[static_cast<std::size_t>(row)] = choice;
            }
            // Result 1 is the only one AttributeDisplayCommand applies; any other result leaves
            // the schematic untouched.
            CloseDialog(dialog, 1);
            return win::TRUE;
        default:
            // Every other command goes to CancelOrHelp, with 2 as the dialog's result.
            return CancelOrHelp(dialog, win::LOWORD(wParam), kAttributeDisplayTemplate, 2);
        }
    default:
        return win::FALSE;
    }
}

}  // namespace

// Walks every component of the document and, for each row not set to "Don't Change", sets or
// clears only the value-shown bit of the attribute with that row's id; the name-shown bit is never
// touched, and a component without that attribute is skipped.
void ApplyAttributeDisplay(WindowRecord* record, const AttributeDisplayChoices& choices)
{
    if (!record || !record->document) return;
    // A nonzero result from BeginBoxEdit ends the command before any item is touched.
    if (BeginBoxEdit(record) != 0) return;
    for (SchematicItem& item : ListRecords<SchematicItem>(record->document->itemList)) {
        if (!item.IsComponent()) continue;
        for (int row = 0; row < 5; ++row) {
            const int choice = choices[static_cast<std::size_t>(row)];
            if (choice == kDisplayDontChange) continue;
            ComponentAttribute* attribute = FindAttribute(&item, kDisplayRowIds[row]);
            if (!attribute) continue;
            // Turn On ORs in kAttrShowValue; Turn Off masks out that one bit, and the cast back to
            // 16 bits is needed because the complement is computed as an int.
            if (choice == kDisplayTurnOn) attribute->display |= kAttrShowValue;
            else attribute->display = static_cast<std::uint16_t>(attribute->display & ~kAttrShowValue);
            // The item is flagged whenever an attribute is set, even when its bit already had the
            // chosen state.
            item.attributesChanged = 1;
        }
    }
    // The document is marked modified and repainted whenever the edit began, even if no component
    // had a matching attribute.
    MarkModified(record);
    RepaintAfterEdit(record);
}

void AttributeDisplayCommand(WindowRecord* record)
{
    // Only schematic windows with a document take this command.
    if (!record || !record->document || record->kind != kWindowSchematic) return;
    AttributeDisplayChoices choices{};
    // The choices live on this stack frame for the whole modal run, so the dialog may write them
    // through the pointer it is given.
    if (RunDialogParam(record->window, kAttributeDisplayTemplate, &AttributeDisplayProc, reinterpret_cast<win::LPARAM>(&choices)) != 1)
        return;
    ApplyAttributeDisplay(record, choices);
}

// Builds the attribute dialog's caption. For example, a definition named D1 whose type row is
// named Diode and has a model type named D, with an empty memo, gives " Component=D1: Model
// Keyword=D: Definition=Diode". An empty string comes back when there is no definition or no type
// row.
std::string FormatComponentDescription(const ComponentDefinition* definition, const std::string& memo)
{
    if (!definition) return {};
    const ComponentTypeRow* row = FindComponentTypeRow(definition->type);
    if (!row) return {};
    std::string text = " Component=" + definition->name + ":";
    // The model keyword part appears only for types with a model type whose row can be found.
    if (row->modelType >= 0) {
        if (const ModelTypeRow* model = FindModelTypeRow(row->modelType)) text += std::string(" Model Keyword=") + model->name + ":";
    }
    text += std::string(" Definition=") + row->name;
    if (!memo.empty()) text += ": " + memo;
    return text;
}

}  // namespace kq5

// ---- The attribute dialog --------------------------------------------------------------------

namespace kq5 {

namespace {

// Template id of the attribute dialog, also the topic ShowDialogHelp is given.
constexpr int kAttributeDialogId = 3001;
constexpr int kAttributeNameEdit = 100;
constexpr int kValueCombo = 101;
constexpr int kShowNameBox = 102;
constexpr int kShowValueBox = 103;
constexpr int kModelsLabel = 106;
constexpr int kModelList = 107;
constexpr int kAttributeList = 110;
constexpr int kPinNamesBox = 111;
constexpr int kEditModelButton = 112;
constexpr int kExpandButton = 17114;
constexpr int kSourceLine = 19701;
constexpr int kFontButton = 22;
constexpr int kAddButton = 24;
constexpr int kAttributeDeleteButton = 25;
// Cap on attribute and model names: CleanAttributeName and CleanModelName cut longer text to 49
// characters.
constexpr std::size_t kMaxNameLength = 49;
// Message ids given to ReportMessage by the model name check of OK.
constexpr int kMsgNoModelName = 14061;
constexpr int kMsgIllegalLabel = 10897;

// State of one run of the attribute dialog, on RunAttributeDialog's stack. item is the component
// itself and is not changed while the dialog is open; every edit goes to working, which is copied
// back only on OK.
struct AttributeDialogState {
    WindowRecord* record = nullptr;
    SchematicItem* item = nullptr;
    // Component type from ItemComponentType; it picks the hints, the value choices and which
    // attributes are the type's own.
    int type = -1;
    // Model type of the component's type, -1 when it has none; then the model column is hidden and
    // model checks pass.
    int modelType = -1;
    // Id of the attribute the model list reads and writes.
    int modelAttribute = 0;
    SchematicItem working;  // holds the copy of the attributes
    // Copy of the component's style; the pin-names box toggles kStyleShowPinText here and OK
    // stores it on the component.
    std::uint16_t style = 0;
    // Index of the selected line in the working list, -1 when none.
    int selected = -1;
    // Whether the selected attribute was a free one when it was selected: its name is typed a
    // letter at a time, and a name on the way ("VALUE" of "VALUE_MAX") must not make it one of
    // the type's own attributes that can then be neither renamed further nor deleted.
    bool selectedFree = false;
    // Index of the attribute the caller asked to select first, -1 when none.
    int selectFirst = -1;
    // Set while the code itself writes into controls, so that the change notifications those
    // writes raise are not taken as user edits.
    bool refreshing = false;
    // The parameter panel: the model's parameter values as texts, by parameter.
    bool panelOpen = false;
    // Set by ParamEdited; OK saves the panel only when it is set, and Cancel asks only then.
    bool paramsEdited = false;
    // Panel row shown at the top, in rows of kPanelColumns parameters.
    int firstRow = 0;
    // Model name the panel was opened on, used when the part's model attribute has become empty.
    std::string panelModel;
    // One text per parameter of the model type, in the type's order; an empty text is a parameter
    // not given and is left out of the saved statement.
    std::vector<std::string> values;
};

// Field k of the panel is the name label kFirstParamName + k and the value edit kFirstParamValue +
// k, for k from 0 to 14.
constexpr int kFirstParamName = 1000;
constexpr int kFirstParamValue = 2000;
// 15 fields in 3 columns make 5 visible rows.
constexpr int kPanelFields = 15;
constexpr int kPanelColumns = 3;
constexpr int kPanelScrollBar = 12405;
// Height, in dialog units, added to the dialog when the panel opens and taken off when it closes.
constexpr int kPanelHeight = 84;  // dialog units
constexpr int kMsgModelChanged = 14096;

// Linear walk of the working list: nullptr for a negative index or one past the end, since the
// counter starts at 0.
ComponentAttribute* AttributeAt(AttributeDialogState& state, int index)
{
    int i = 0;
    for (ComponentAttribute& attribute : ListRecords<ComponentAttribute>(state.working.attributes))
        if (i++ == index) return &attribute;
    return nullptr;
}

// A free attribute can be renamed and deleted: one named by the user (key id 0) or one whose id is
// not standard for the type. PART never is.
bool IsFreeAttribute(const AttributeDialogState& state, const ComponentAttribute& attribute)
{
    if (attribute.keyId == kAttrPart) return false;
    return attribute.keyId == 0 || !IsKindStandardAttribute(state.type, attribute.keyId);
}

bool IsModelAttribute(const ComponentAttribute& attribute)
{
    return attribute.keyId == kAttrModel || attribute.keyId == kAttrTimingModel || attribute.keyId == kAttrIoModel;
}

// The list box line of an attribute, for example "VALUE=10k".
std::string LineText(const ComponentAttribute& attribute)
{
    return std::string(AttributeName(attribute)) + "=" + attribute.value;
}

// Rebuilds the whole list and restores the selection; needed after an add or a delete, since those
// shift the indexes of the lines after them.
void FillAttributeList(win::HWND dialog, AttributeDialogState& state)
{
    win::HWND list = win::GetDlgItem(dialog, kAttributeList);
    win::SendMessage(list, win::LB_RESETCONTENT, 0, 0);
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(state.working.attributes))
        win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(LineText(attribute).c_str()));
    if (state.selected >= 0) win::SendMessage(list, win::LB_SETCURSEL, static_cast<win::WPARAM>(state.selected), 0);
}

// Replaces only the selected line instead of refilling the list; the selection is set again
// because deleting the line drops it.
void RefreshLine(win::HWND dialog, AttributeDialogState& state)
{
    ComponentAttribute* attribute = AttributeAt(state, state.selected);
    if (!attribute) return;
    win::HWND list = win::GetDlgItem(dialog, kAttributeList);
    win::SendMessage(list, win::LB_DELETESTRING, static_cast<win::WPARAM>(state.selected), 0);
    win::SendMessage(list, win::LB_INSERTSTRING, static_cast<win::WPARAM>(state.selected),
                     reinterpret_cast<win::LPARAM>(LineText(*attribute).c_str()));
    win::SendMessage(list, win::LB_SETCURSEL, static_cast<win::WPARAM>(state.selected), 0);
}

// Puts the selected attribute's hint in the status line. PART gets a text by type; any other
// attribute gets the first line of the hint resource of the type slot whose attribute id matches,
// a later matching slot overriding an earlier one. A key id of 0 matches no slot, and with no hint
// the status line is cleared.
void ShowHint(AttributeDialogState& state, const ComponentAttribute& attribute)
{
    std::string hint;
    const ComponentTypeRow* row = FindComponentTypeRow(state.type);
    if (attribute.keyId == kAttrPart) {
        if (state.type == kComponentTie) hint = "Label";
        else if (state.type == kComponentBlank) hint = "Text";
        else if (row && row->letter != ' ') hint = std::string("Part name: for spice compatibility start name with '") + row->letter + "'";
        else hint = "Part name:";
    } else if (row) {
        for (int slot = 0; slot < kTypeAttributeSlots; ++slot) {
            if (attribute.keyId != 0 && ComponentTypeAttribute(state.type, slot) == static_cast<std::uint32_t>(attribute.keyId)) {
                if (const std::uint32_t id = ComponentTypeHint(state.type, slot)) hint = FirstLine(LoadResString(static_cast<int>(id)));
            }
        }
    }
    SetStatusText(hint);
}

// The values other components of the same type in the document give this attribute, each once.
void FillValueChoices(win::HWND dialog, AttributeDialogState& state, const ComponentAttribute& attribute)
{
    win::HWND combo = win::GetDlgItem(dialog, kValueCombo);
    win::SendMessage(combo, win::CB_RESETCONTENT, 0, 0);
    // PART offers no choices, except for a tie, whose choices are the PART values of the other
    // ties.
    if (attribute.keyId == kAttrPart && state.type != kComponentTie) return;
    std::vector<std::string> seen;
    for (const SchematicItem& other : ListRecords<SchematicItem>(state.record->document->itemList)) {
        if (&other == state.item || !other.IsComponent() || !other.definition || other.definition->type != state.type) continue;
        // Attributes with an id are matched by id; user-named ones (key id 0) by their name.
        const ComponentAttribute* same = attribute.keyId ? FindAttribute(&other, static_cast<int>(attribute.keyId))
                                                         : FindAttribute(&other, attribute.userName);
        if (!same || same->value.empty()) continue;
        // Duplicates are dropped without regard to case, the first spelling met being the one
        // listed.
        if (std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return EqualsNoCase(s, same->value); })) continue;
        seen.push_back(same->value);
        win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(same->value.c_str()));
    }
}

// Loads one attribute into the controls. An index with no attribute changes nothing, not even the
// selection. refreshing is held over the control writes so the EN_CHANGE and CBN notifications
// they cause do not write back into the attribute.
void SelectAttribute(win::HWND dialog, AttributeDialogState& state, int index)
{
    ComponentAttribute* attribute = AttributeAt(state, index);
    if (!attribute) return;
    state.selected = index;
    state.refreshing = true;
    win::SendMessage(win::GetDlgItem(dialog, kAttributeList), win::LB_SETCURSEL, static_cast<win::WPARAM>(index), 0);
    win::SetDlgItemText(dialog, kAttributeNameEdit, std::string(AttributeName(*attribute)).c_str());
    FillValueChoices(dialog, state, *attribute);
    win::SetDlgItemText(dialog, kValueCombo, attribute->value.c_str());
    win::CheckDlgButton(dialog, kShowNameBox, (attribute->display & kAttrShowName) ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, kShowValueBox, (attribute->display & kAttrShowValue) ? win::BST_CHECKED : win::BST_UNCHECKED);
    state.selectedFree = IsFreeAttribute(state, *attribute);
    // Only a free attribute's name can be typed; the edit is greyed for the others.
    win::EnableWindow(win::GetDlgItem(dialog, kAttributeNameEdit), state.selectedFree);
    state.refreshing = false;
    ShowHint(state, *attribute);
}

// Runs on every keystroke in the name edit. A cleaned name that is empty or unchanged is ignored,
// and a name that resolves to PART is refused. A name AttributeIdFromName knows becomes that id's
// key, anything else a user key. selectedFree is not recomputed, so the user can go on typing past
// a name that happens to be a standard one.
void NameChanged(win::HWND dialog, AttributeDialogState& state)
{
    ComponentAttribute* attribute = AttributeAt(state, state.selected);
    if (!attribute || state.refreshing || !state.selectedFree) return;
    const std::string name = CleanAttributeName(win::GetDlgItemText(dialog, kAttributeNameEdit));
    if (name.empty() || name == AttributeName(*attribute)) return;
    const int id = AttributeIdFromName(name);
    if (id == kAttrPart) return;
    if (id != 0) SetAttributeKey(*attribute, AttributeKey(id));
    else SetAttributeKey(*attribute, AttributeKey(name));
    RefreshLine(dialog, state);
}

// Declared ahead because ValueChanged keeps the model list's mark in step.
void MarkCurrentModel(win::HWND dialog, AttributeDialogState& state);

// Commits the value box into the selected attribute. It returns without effect when the value is
// unchanged, so the repeated calls from typing, leaving the box and OK do no harm.
void ValueChanged(win::HWND dialog, AttributeDialogState& state, bool fromList)
{
    ComponentAttribute* attribute = AttributeAt(state, state.selected);
    if (!attribute || state.refreshing) return;
    std::string value;
    win::HWND combo = win::GetDlgItem(dialog, kValueCombo);
    const auto chosen = static_cast<int>(win::SendMessage(combo, win::CB_GETCURSEL, 0, 0));
    // At CBN_SELCHANGE the edit part does not yet hold the chosen item, so the text is read from
    // the list item itself.
    if (fromList && chosen >= 0) {
        const auto length = static_cast<std::size_t>(win::SendMessage(combo, win::CB_GETLBTEXTLEN, static_cast<win::WPARAM>(chosen), 0));
        // One extra character for the terminating NUL the combo writes, trimmed off after the
        // read.
        std::string text(length + 1, '\0');
        win::SendMessage(combo, win::CB_GETLBTEXT, static_cast<win::WPARAM>(chosen), reinterpret_cast<win::LPARAM>(text.data()));
        text.resize(length);
        value = text;
    } else {
        value = win::GetWindowText(combo);
    }
    // Model attribute values keep only name characters, capped at 49.
    if (IsModelAttribute(*attribute)) value = CleanModelName(value);
    if (value == attribute->value) return;
    SetAttributeValue(*attribute, value);
    RefreshLine(dialog, state);
    // A typed model name moves the model list's mark to it, or clears it when the name is not
    // listed.
    if (attribute->keyId == state.modelAttribute) MarkCurrentModel(dialog, state);
    // A macro's VALUE names the circuit file and its parameters: keep its pattern in view.
    if (state.type == kComponentMacro && attribute->keyId == kAttrValue) ShowHint(state, *attribute);
}

std::string AreaText(const WindowRecord* record);

// A PNP model is also offered to a component whose model type is LPNP.
bool ListsModelType(int listed, int wanted)
{
    return ModelTypeMatches(listed, wanted) || (wanted == kModelLpnp && listed == kModelPnp);
}

// The names of the .MODEL statements of that type in a circuit text, in text order.
void AddModelsOfText(const std::string& text, int modelType, std::vector<std::string>& names)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || !EqualsNoCase(line.substr(first, 6), ".MODEL")) continue;
        std::string name, ako, typeName;
        ParseModelNameAko(line.substr(first + 6), name, ako, typeName);
        if (!name.empty() && ListsModelType(FindModelType(CopyUpperCase(typeName)), modelType)) names.push_back(name);
    }
}

// A lookup in the circuit's libraries. A build names them and lets them go again when it ends:
// with none named, the default library is searched.
int FindInCircuitLibraries(std::string_view name, int modelType, int kind, int& error,
                           std::vector<std::string>* names = nullptr)
{
    // A plain lookup first. When it fails with no circuit library list named and no error, the
    // default library (empty name) is registered and the lookup is repeated; if registering fails
    // the first result stands.
    const int result = FindInLibraries(name, modelType, kind, error, nullptr, -1, names);
    if (!Libraries().lists[kCircuitLibraryList].empty() || error != 0) return result;
    int index = 0;
    if (RegisterLibraryFile({}, kCircuitLibraryList, index) != 0) return result;
    return FindInLibraries(name, modelType, kind, error, nullptr, -1, names);
}

// The models of the component's type: those of the circuit's text, those in memory, then those
// the libraries hold, each name once.
void FillModelList(win::HWND dialog, AttributeDialogState& state)
{
    win::HWND list = win::GetDlgItem(dialog, kModelList);
    win::SendMessage(list, win::LB_RESETCONTENT, 0, 0);
    std::vector<std::string> names;
    AddModelsOfText(AreaText(state.record), state.modelType, names);
    for (int i = 0; i < ModelStatementCount(); ++i) {
        const ModelStatement* statement = FindModelStatement(i);
        if (statement && statement->type == state.modelType && !statement->name.empty()) names.push_back(statement->name);
    }
    int error = 0;
    FindInCircuitLibraries({}, state.modelType, kLookupModelNames, error, &names);
    // Each name is listed only if no earlier entry matches it without regard to case, so the
    // circuit text's spelling wins over the table's and the table's over the libraries'.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto seen = std::find_if(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i),
                                       [&](const std::string& other) { return EqualsNoCase(other, names[i]); });
        if (seen == names.begin() + static_cast<std::ptrdiff_t>(i))
            win::SendMessage(list, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(names[i].c_str()));
    }
}

// Shows where a model comes from: the first table statement of that type and name, "In Memory"
// when it came from a schematic, else its source name. The line is cleared when the table holds no
// such statement, as for a model only in the circuit's text.
void ShowModelSource(win::HWND dialog, const std::string& name, int modelType)
{
    std::string source;
    for (int i = 0; i < ModelStatementCount(); ++i) {
        const ModelStatement* statement = FindModelStatement(i);
        if (!statement || statement->type != modelType || !EqualsNoCase(statement->name, name)) continue;
        source = statement->sourceKind == kModelSourceSchematic ? "In Memory" : statement->sourceName;
        break;
    }
    win::SetDlgItemText(dialog, kSourceLine, source.empty() ? "" : ("Source:" + source).c_str());
}

// The model list marks the model the part names, so the user sees which one it has (none when
// the name is not in the list).
void MarkCurrentModel(win::HWND dialog, AttributeDialogState& state)
{
    // Nothing to mark for a component without a model type.
    if (state.modelType < 0) return;
    win::HWND list = win::GetDlgItem(dialog, kModelList);
    const ComponentAttribute* model = FindAttribute(&state.working, state.modelAttribute);
    const win::LRESULT index = model && !model->value.empty()
                                   ? win::SendMessage(list, win::LB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                                      reinterpret_cast<win::LPARAM>(model->value.c_str()))
                                   : win::LB_ERR;
    // An index of LB_ERR (-1) clears the selection, so an unlisted name leaves nothing marked.
    win::SendMessage(list, win::LB_SETCURSEL, static_cast<win::WPARAM>(index), 0);
}

// Copies the clicked model name into the model attribute, creating it when the component has none.
// The list is refilled because a created attribute adds a line, and the model's line is then
// selected.
void ModelChosen(win::HWND dialog, AttributeDialogState& state)
{
    win::HWND list = win::GetDlgItem(dialog, kModelList);
    const auto chosen = static_cast<int>(win::SendMessage(list, win::LB_GETCURSEL, 0, 0));
    if (chosen < 0) return;
    std::string name(256, '\0');
    const auto length = win::SendMessage(list, win::LB_GETTEXT, static_cast<win::WPARAM>(chosen), reinterpret_cast<win::LPARAM>(name.data()));
    // The name is cut to the length the list reports; LB_ERR, being negative, leaves it empty.
    name.resize(static_cast<std::size_t>(std::max<win::LRESULT>(length, 0)));
    ComponentAttribute* model = FindAttribute(&state.working, state.modelAttribute);
    if (!model) model = SetAttribute(state.record, &state.working, state.modelAttribute, name);
    else SetAttributeValue(*model, name);
    FillAttributeList(dialog, state);
    int index = 0;
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(state.working.attributes)) {
        if (&attribute == model) SelectAttribute(dialog, state, index);
        ++index;
    }
    ShowModelSource(dialog, name, state.modelType);
}

// Opens the selected value in the prompt dialog for longer editing; only a result of 1 changes it.
void ExpandValue(win::HWND dialog, AttributeDialogState& state)
{
    ComponentAttribute* attribute = AttributeAt(state, state.selected);
    if (!attribute) return;
    PromptDialogDesc desc;
    desc.owner = state.record;
    desc.caption = std::string(AttributeName(*attribute));
    desc.text = attribute->value;
    if (RunPromptDialog(desc) != 1) return;
    // Each line break (CR LF as the editor ends its lines, or either alone) becomes one blank.
    std::string value;
    for (std::size_t i = 0; i < desc.text.size(); ++i) {
        const char c = desc.text[i];
        if (c == '\r' && i + 1 < desc.text.size() && desc.text[i + 1] == '\n') continue;
        value += (c == '\r' || c == '\n') ? ' ' : c;
    }
    SetAttributeValue(*attribute, value);
    RefreshLine(dialog, state);
    // Selecting again reloads the value box and hint from the new value.
    SelectAttribute(dialog, state, state.selected);
    win::SetFocus(win::GetDlgItem(dialog, kValueCombo));
}

// The model name check of OK; false (reported) keeps the dialog open.
bool ValidateModelName(win::HWND dialog, AttributeDialogState& state)
{
    // Components without a model type always pass.
    if (state.modelType < 0) return true;
    ComponentAttribute* model = FindAttribute(&state.working, state.modelAttribute);
    const ComponentTypeRow* row = FindComponentTypeRow(state.type);
    // A missing type row counts as a model being optional.
    const bool required = row && !(row->flags & kTypeModelOptional);
    if (!model || model->value.empty()) {
        if (!required) return true;
        ReportMessage("WE", state.record, kMsgNoModelName);
        return false;
    }
    // The check uppercases the stored name as it goes, so a model name is stored in capitals once
    // OK or the panel has checked it.
    SetAttributeValue(*model, CopyUpperCase(model->value));
    if (HasIllegalLabelChar(model->value, 0)) {
        ReportMessage("WEs", state.record, kMsgIllegalLabel, model->value);
        return false;
    }
    (void)dialog;
    return true;
}

// Reads the live text area control when it is open, so text typed but not yet stored is seen;
// otherwise the window's stored copy.
std::string AreaText(const WindowRecord* record)
{
    if (record->document && record->document->textAreaWindow) return win::GetWindowText(record->document->textAreaWindow);
    return record->textArea;
}

// The character range of the .MODEL statement of that name in the text (its "+" continuation
// lines included); npos when there is none.
std::pair<std::size_t, std::size_t> FindModelInText(const std::string& text, const std::string& name)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && EqualsNoCase(line.substr(first, 6), ".MODEL")) {
            std::size_t at = line.find_first_not_of(" \t", first + 6);
            std::size_t stop = at == std::string::npos ? line.size() : line.find_first_of(" \t(\r", at);
            if (at != std::string::npos && EqualsNoCase(line.substr(at, stop - at), name)) {
                // The statement goes on over the lines that begin with "+".
                std::size_t last = end;
                while (last < text.size()) {
                    const std::size_t next = text.find('\n', last + 1);
                    const std::size_t nextEnd = next == std::string::npos ? text.size() : next;
                    const std::string following = text.substr(last + 1, nextEnd - last - 1);
                    const std::size_t lead = following.find_first_not_of(" \t");
                    // A blank line also ends the continuation.
                    if (lead == std::string::npos || following[lead] != '+') break;
                    last = nextEnd;
                }
                // The statement's own line end stays: a CR before the LF is not part of it.
                if (last > start && text[last - 1] == '\r') --last;
                return {start, last};
            }
        }
        start = end + 1;
    }
    return {std::string::npos, std::string::npos};
}

// The parameter text of a statement: what its parentheses hold, continuation marks dropped.
std::string StatementParams(std::string statement)
{
    std::string joined;
    std::size_t start = 0;
    while (start <= statement.size()) {
        std::size_t end = statement.find('\n', start);
        if (end == std::string::npos) end = statement.size();
        std::string line = statement.substr(start, end - start);
        const std::size_t lead = line.find_first_not_of(" \t");
        if (lead != std::string::npos && line[lead] == '+') line = line.substr(lead + 1);
        joined += line + " ";
        start = end + 1;
    }
    const std::size_t open = joined.find('(');
    const std::size_t close = joined.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    std::string params = joined.substr(open + 1, close - open - 1);
    std::replace(params.begin(), params.end(), ',', ' ');
    return params;
}

// Parameter descriptors of the model type, which fix the panel's order and the indexes of values;
// empty when the type has no row.
std::span<const ModelParamDesc> PanelParams(const AttributeDialogState& state)
{
    const ModelTypeRow* row = FindModelTypeRow(state.modelType);
    return row ? row->Params() : std::span<const ModelParamDesc>{};
}

// Index of the first table statement with that type and name, name compared without regard to
// case, else -1.
int FindStatement(const std::string& name, int modelType)
{
    for (int i = 0; i < ModelStatementCount(); ++i) {
        const ModelStatement* statement = FindModelStatement(i);
        if (statement && statement->type == modelType && EqualsNoCase(statement->name, name)) return i;
    }
    return -1;
}

// The model table's statement of that name, else the one the circuit's libraries hold (read
// into the table now, as a build would): a library model shows its own values in the panel, so
// that editing one of them keeps the others. -1 when there is none.
int FindModelForPanel(const std::string& name, int modelType)
{
    if (const int index = FindStatement(name, modelType); index >= 0) return index;
    int error = 0;
    // Library names are looked up in capitals; any lookup error gives -1.
    const int index = FindInCircuitLibraries(CopyUpperCase(name), modelType, kLookupModel, error);
    return error == 0 ? index : -1;
}

// NAME=VALUE pairs of a statement's parameter text (blanks around "=" allowed).
std::vector<std::pair<std::string, std::string>> ParamPairs(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else if (c == '=') {
            if (!current.empty()) tokens.push_back(current);
            tokens.push_back("=");
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i + 2 < tokens.size() && tokens[i + 1] == "=") {
            pairs.push_back({tokens[i], tokens[i + 2]});
            // Together with the loop's own step this moves past the whole NAME = VALUE triple.
            i += 2;
        }
    }
    return pairs;
}

// Field k shows parameter firstRow * 3 + k; fields past the last parameter, and every field when
// the panel is closed, are emptied and hidden. With 17 parameters and firstRow 3, fields 0 to 7
// show parameters 9 to 16 and fields 8 to 14 are hidden. refreshing keeps these writes out of
// ParamEdited.
void FillPanel(win::HWND dialog, AttributeDialogState& state)
{
    const auto params = PanelParams(state);
    state.refreshing = true;
    for (int k = 0; k < kPanelFields; ++k) {
        const std::size_t p = static_cast<std::size_t>(state.firstRow * kPanelColumns + k);
        const bool used = state.panelOpen && p < params.size();
        win::SetDlgItemText(dialog, kFirstParamName + k, used ? params[p].name : "");
        win::SetDlgItemText(dialog, kFirstParamValue + k, used ? state.values[p].c_str() : "");
        win::ShowWindow(win::GetDlgItem(dialog, kFirstParamName + k), used ? win::SW_SHOW : win::SW_HIDE);
        win::ShowWindow(win::GetDlgItem(dialog, kFirstParamValue + k), used ? win::SW_SHOW : win::SW_HIDE);
    }
    state.refreshing = false;
}

// The panel height in dialog units is turned into pixels for this dialog's font and added to or
// taken off the window's height; width and position stay. OpenPanel and ClosePanel check panelOpen
// first, so each growth is matched by one shrink.
void GrowDialog(win::HWND dialog, bool open)
{
    win::RECT grow{0, 0, 0, kPanelHeight};
    win::MapDialogRect(dialog, &grow);
    win::RECT r{};
    win::GetWindowRect(dialog, &r);
    const int height = (r.bottom - r.top) + (open ? grow.bottom : -grow.bottom);
    win::SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, height, win::SWP_NOMOVE | win::SWP_NOZORDER);
}

bool ValidateModelName(win::HWND dialog, AttributeDialogState& state);

// Checks the model name (which also uppercases it) before anything else; a missing or illegal name
// leaves the panel shut.
void OpenPanel(win::HWND dialog, AttributeDialogState& state)
{
    if (state.panelOpen || !ValidateModelName(dialog, state)) return;
    const ComponentAttribute* model = FindAttribute(&state.working, state.modelAttribute);
    if (!model || model->value.empty()) return;
    const auto params = PanelParams(state);
    state.values.assign(params.size(), std::string());
    state.panelModel = model->value;
    // The circuit's own statement first, else the model the table holds.
    std::string paramText;
    const std::string area = AreaText(state.record);
    const auto [from, to] = FindModelInText(area, model->value);
    if (from != std::string::npos) {
        paramText = StatementParams(area.substr(from, to - from));
    } else if (const ModelStatement* statement = FindModelStatement(FindModelForPanel(model->value, state.modelType))) {
        paramText = statement->paramText;
    }
    // Names are matched without regard to case; a parameter given twice keeps its later value, and
    // names the model type does not list are dropped.
    for (const auto& [name, value] : ParamPairs(paramText))
        for (std::size_t p = 0; p < params.size(); ++p)
            if (EqualsNoCase(name, params[p].name)) state.values[p] = value;
    state.panelOpen = true;
    state.paramsEdited = false;
    state.firstRow = 0;
    // Rows are rounded up and the scroll range ends where the last row reaches the bottom: 20
    // parameters make 7 rows and a range of 0 to 2, while 12 make 4 rows and a range of 0 to 0.
    const int rows = (static_cast<int>(params.size()) + kPanelColumns - 1) / kPanelColumns;
    win::HWND bar = win::GetDlgItem(dialog, kPanelScrollBar);
    win::SetScrollRange(bar, win::SB_CTL, 0, std::max(0, rows - kPanelFields / kPanelColumns), win::TRUE);
    win::SetScrollPos(bar, win::SB_CTL, 0, win::TRUE);
    win::ShowWindow(bar, win::SW_SHOW);
    GrowDialog(dialog, true);
    FillPanel(dialog, state);
    ShowModelSource(dialog, model->value, state.modelType);
}

// Hides every field and shrinks the dialog. With panelOpen cleared, OK no longer saves the edited
// values and Cancel no longer asks; opening the panel again reloads them from the statement.
void ClosePanel(win::HWND dialog, AttributeDialogState& state)
{
    if (!state.panelOpen) return;
    state.panelOpen = false;
    FillPanel(dialog, state);
    win::ShowWindow(win::GetDlgItem(dialog, kPanelScrollBar), win::SW_HIDE);
    GrowDialog(dialog, false);
}

// Lines move one row and pages five; the thumb gives an absolute row. The row is clamped to the
// bar's range, and an unchanged row, or any other code such as SB_ENDSCROLL, changes nothing.
void ScrollPanel(win::HWND dialog, AttributeDialogState& state, int code, int position)
{
    win::HWND bar = win::GetDlgItem(dialog, kPanelScrollBar);
    int low = 0, high = 0;
    win::GetScrollRange(bar, win::SB_CTL, &low, &high);
    int row = state.firstRow;
    switch (code) {
    case win::SB_LINEUP: --row; break;
    case win::SB_LINEDOWN: ++row; break;
    case win::SB_PAGEUP: row -= kPanelFields / kPanelColumns; break;
    case win::SB_PAGEDOWN: row += kPanelFields / kPanelColumns; break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: row = position; break;
    default: return;
    }
    row = std::clamp(row, low, high);
    if (row == state.firstRow) return;
    state.firstRow = row;
    win::SetScrollPos(bar, win::SB_CTL, row, win::TRUE);
    FillPanel(dialog, state);
}

// The value edits hand Up, Down, Page Up and Page Down to the dialog.
constexpr win::UINT kPanelKeyMessage = win::WM_USER + 0x3A1;

// One slot for the edits' original window procedure: the first one replaced is kept and every
// value edit forwards to it.
win::WNDPROC& OriginalValueEditProc()
{
    static win::WNDPROC proc = nullptr;
    return proc;
}

// Up, Down, Page Up and Page Down pressed in a value edit go to the dialog as kPanelKeyMessage and
// are swallowed.
win::LRESULT ValueEditProc(win::HWND edit, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    const bool panelKey = wParam == win::VK_UP || wParam == win::VK_DOWN || wParam == win::VK_PRIOR || wParam == win::VK_NEXT;
    if (msg == win::WM_KEYDOWN && panelKey) {
        win::SendMessage(win::GetParent(edit), kPanelKeyMessage, static_cast<win::WPARAM>(win::GetDlgCtrlID(edit) - kFirstParamValue),
                         static_cast<win::LPARAM>(wParam));
        return 0;
    }
    if (msg == win::WM_GETDLGCODE)
        return win::CallWindowProc(OriginalValueEditProc(), edit, msg, wParam, lParam) | win::DLGC_WANTARROWS;
    return win::CallWindowProc(OriginalValueEditProc(), edit, msg, wParam, lParam);
}

// Up and Down move to the field above or below, scrolling the panel a row at its top or bottom
// edge; Page Up and Page Down scroll the panel a page. The focus stays in the same column.
void PanelKey(win::HWND dialog, AttributeDialogState& state, int field, int key)
{
    // Field indexes outside the panel and keys while it is closed are ignored.
    if (!state.panelOpen || field < 0 || field >= kPanelFields) return;
    const int rows = kPanelFields / kPanelColumns;
    const int row = field / kPanelColumns;
    const int params = static_cast<int>(state.values.size());
    int target = field;
    if (key == win::VK_UP) {
        if (row > 0) target = field - kPanelColumns;
        else ScrollPanel(dialog, state, win::SB_LINEUP, 0);
    } else if (key == win::VK_DOWN) {
        // On the bottom row Down scrolls instead, so the focus stays in the same field, which then
        // shows the next row's parameter.
        if (row + 1 < rows) target = field + kPanelColumns;
        else ScrollPanel(dialog, state, win::SB_LINEDOWN, 0);
    } else {
        ScrollPanel(dialog, state, key == win::VK_PRIOR ? win::SB_PAGEUP : win::SB_PAGEDOWN, 0);
    }
    // A field past the model's last parameter stays where it was.
    if (state.firstRow * kPanelColumns + target >= params) target = field;
    win::SetFocus(win::GetDlgItem(dialog, kFirstParamValue + target));
}

// Stores the text under its parameter index, so an edit survives scrolling the field out of view;
// FillPanel's own writes are kept out by refreshing.
void ParamEdited(win::HWND dialog, AttributeDialogState& state, int field)
{
    if (state.refreshing || !state.panelOpen) return;
    const std::size_t p = static_cast<std::size_t>(state.firstRow * kPanelColumns + field);
    if (p >= state.values.size()) return;
    state.values[p] = win::GetDlgItemText(dialog, kFirstParamValue + field);
    state.paramsEdited = true;
}

// The model the panel's values are for: the name the part has now. A name typed while the panel
// is open renames the part's model; the model the panel was opened on stays as it was, for the
// other parts that use it.
std::string PanelModelName(AttributeDialogState& state)
{
    // An empty or missing model attribute falls back to the name the panel was opened on.
    const ComponentAttribute* model = FindAttribute(&state.working, state.modelAttribute);
    return model && !model->value.empty() ? model->value : state.panelModel;
}

// Writes the panel's values as the model's statement in the circuit's text area (replacing the
// statement of that name there, else added at the end), so the next build reads them; the
// built circuit is dropped.
void SaveModelParams(AttributeDialogState& state)
{
    const auto params = PanelParams(state);
    const ModelTypeRow* row = FindModelTypeRow(state.modelType);
    const std::string name = PanelModelName(state);
    if (!row || name.empty()) return;
    std::string values;
    for (std::size_t p = 0; p < params.size() && p < state.values.size(); ++p) {
        if (state.values[p].empty()) continue;
        if (!values.empty()) values += ' ';
        values += std::string(params[p].name) + "=" + state.values[p];
    }
    const std::string statement = StrPrintf(".MODEL %s %s (%s)", CopyUpperCase(name).c_str(), row->name, values.c_str());
    std::string text = AreaText(state.record);
    const auto [from, to] = FindModelInText(text, name);
    if (from != std::string::npos) {
        // Replacing the found range keeps the old statement's line ending and whatever follows.
        text.replace(from, to - from, statement);
    } else {
        // An added statement goes on a line of its own, after a break in the style the text
        // already uses (CR LF when any appears), with no break after it.
        const std::string lineBreak = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        if (!text.empty() && text.back() != '\n') text += lineBreak;
        text += statement;
    }
    SetTextAreaText(state.record, text);
    MarkModified(state.record);
    // The built models are freed so that the next build reads the new statement.
    FreeBuiltCircuit(kFreeModels);
}

// Cancel with edited parameters asks whether to keep them.
void AskToSaveParams(win::HWND dialog, AttributeDialogState& state)
{
    if (!state.panelOpen || !state.paramsEdited) return;
    const std::string text = StrPrintf(LoadResString(kMsgModelChanged).c_str(), PanelModelName(state).c_str());
    if (win::MessageBox(dialog, text.c_str(), "Attributes", win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
        SaveModelParams(state);
}

// A component without models needs only the left column: the dialog ends a margin right of the
// button column, the margin being the one at its left.
void NarrowToLeftColumn(win::HWND dialog)
{
    win::RECT window{}, help{}, list{};
    win::GetWindowRect(dialog, &window);
    win::GetWindowRect(win::GetDlgItem(dialog, kDialogHelpButton), &help);
    win::GetWindowRect(win::GetDlgItem(dialog, kAttributeList), &list);
    const int width = (help.right - window.left) + (list.left - window.left);
    win::SetWindowPos(dialog, nullptr, 0, 0, width, window.bottom - window.top, win::SWP_NOMOVE | win::SWP_NOZORDER);
}

// The line a user edits first: the one asked for; the model of a part that cannot do without
// one; else the second line, which follows PART (the value of most parts).
int FirstEditedLine(AttributeDialogState& state)
{
    if (state.selectFirst >= 0) return state.selectFirst;
    const ComponentTypeRow* row = FindComponentTypeRow(state.type);
    const int second = std::min(1, state.working.attributes.count - 1);
    // The model line is preferred only when the type has a model type and does not mark the model
    // optional.
    if (state.modelType < 0 || !row || (row->flags & kTypeModelOptional)) return std::max(second, 0);
    int index = 0;
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(state.working.attributes)) {
        if (attribute.keyId == state.modelAttribute) return index;
        ++index;
    }
    return std::max(second, 0);
}

// The state comes from the LPARAM of RunAttributeDialog through DialogData; messages before it is
// known get FALSE.
win::INT_PTR AttributeDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    AttributeDialogState* state = DialogData<AttributeDialogState>(dialog, message, lParam);
    if (!state) return win::FALSE;
    switch (message) {
    case win::WM_INITDIALOG: {
        PlaceDialog(dialog, false, nullptr);
        win::SetWindowText(dialog, FormatComponentDescription(state->item->definition).c_str());
        win::CheckDlgButton(dialog, kPinNamesBox, (state->style & kStyleShowPinText) ? win::BST_CHECKED : win::BST_UNCHECKED);
        const bool models = state->modelType >= 0;
        // A component without a model type hides the model label, list and button and narrows the
        // dialog to its left column.
        for (int id : {kModelsLabel, kModelList, kEditModelButton}) win::ShowWindow(win::GetDlgItem(dialog, id), models ? win::SW_SHOW : win::SW_HIDE);
        if (models) FillModelList(dialog, *state);
        else NarrowToLeftColumn(dialog);
        FillAttributeList(dialog, *state);
        // The first edited line is selected before the model list is marked, so its controls and
        // hint are filled at once.
        SelectAttribute(dialog, *state, FirstEditedLine(*state));
        MarkCurrentModel(dialog, *state);
        if (ComponentAttribute* model = FindAttribute(&state->working, state->modelAttribute))
            ShowModelSource(dialog, model->value, state->modelType);
        // Every value edit of the panel is subclassed here, once per dialog, so that the panel
        // keys reach PanelKey.
        for (int k = 0; k < kPanelFields; ++k)
            if (win::HWND edit = win::GetDlgItem(dialog, kFirstParamValue + k)) {
                const auto previous = reinterpret_cast<win::WNDPROC>(
                    win::SetWindowLongPtr(edit, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&ValueEditProc)));
                if (!OriginalValueEditProc()) OriginalValueEditProc() = previous;
            }
        // What is typed next is the selected line's value (a part just placed is given its value
        // at once): the value box takes the keyboard with its text selected. The first tab stop,
        // the name edit, is greyed for every line but a user's own.
        win::SendMessage(dialog, win::WM_NEXTDLGCTL, reinterpret_cast<win::WPARAM>(win::GetDlgItem(dialog, kValueCombo)), win::TRUE);
        // FALSE because the focus was set above; TRUE would let the system put it on the first tab
        // stop instead.
        return win::FALSE;
    }
    case kPanelKeyMessage:
        PanelKey(dialog, *state, static_cast<int>(wParam), static_cast<int>(lParam));
        return win::TRUE;
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        switch (id) {
        case kAttributeList:
            // Only a change of selection loads another attribute.
            if (code == win::LBN_SELCHANGE)
                SelectAttribute(dialog, *state, static_cast<int>(win::SendDlgItemMessage(dialog, kAttributeList, win::LB_GETCURSEL, 0, 0)));
            return win::TRUE;
        case kAttributeNameEdit:
            if (code == win::EN_CHANGE) NameChanged(dialog, *state);
            return win::TRUE;
        case kValueCombo:
            // Typing and leaving the box both commit the value; ValueChanged ignores a value that
            // did not change.
            if (code == win::CBN_EDITCHANGE || code == win::CBN_KILLFOCUS) ValueChanged(dialog, *state, false);
            // A pick from the drop-down list is read from the list item, not from the edit text.
            if (code == win::CBN_SELCHANGE) ValueChanged(dialog, *state, true);
            return win::TRUE;
        case kShowNameBox:
        case kShowValueBox:
            // The name and value boxes set or clear their bit on the selected attribute of the
            // working copy only.
            if (ComponentAttribute* attribute = AttributeAt(*state, state->selected)) {
                const std::uint16_t bit = id == kShowNameBox ? kAttrShowName : kAttrShowValue;
                if (win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED) attribute->display |= bit;
                else attribute->display = static_cast<std::uint16_t>(attribute->display & ~bit);
            }
            return win::TRUE;
        case kPinNamesBox:
            if (win::IsDlgButtonChecked(dialog, kPinNamesBox) == win::BST_CHECKED) state->style |= kStyleShowPinText;
            else state->style = static_cast<std::uint16_t>(state->style & ~kStyleShowPinText);
            return win::TRUE;
        case kExpandButton: ExpandValue(dialog, *state); return win::TRUE;
        // The new attribute is named USER with an empty value and selected as the last line, then
        // its name is selected in the name edit.
        case kAddButton:
            if (ComponentAttribute* added = NewAttributeNode(state->record, &state->working)) {
                SetAttributeKeyAndText(added, AttributeKey("USER"), "");
                FillAttributeList(dialog, *state);
                SelectAttribute(dialog, *state, state->working.attributes.count - 1);
                // "USER" selected, so that the name typed replaces it.
                win::HWND name = win::GetDlgItem(dialog, kAttributeNameEdit);
                win::SetFocus(name);
                win::SendMessage(name, win::EM_SETSEL, 0, -1);
            }
            return win::TRUE;
        case kAttributeDeleteButton:
            if (ComponentAttribute* attribute = AttributeAt(*state, state->selected); attribute && state->selectedFree) {
                ListRemove(state->working.attributes, attribute);
                state->selected = std::min(state->selected, state->working.attributes.count - 1);
                FillAttributeList(dialog, *state);
                SelectAttribute(dialog, *state, std::max(state->selected, 0));
            }
            return win::TRUE;
        case kFontButton:
            // The font chooser edits the selected attribute's font in the working copy.
            if (ComponentAttribute* attribute = AttributeAt(*state, state->selected)) ChooseFontSpec(dialog, attribute->font);
            return win::TRUE;
        case kModelList:
            if (code == win::LBN_SELCHANGE) ModelChosen(dialog, *state);
            return win::TRUE;
        case kEditModelButton:
            // The button opens the panel or, when it is open, closes it.
            if (state->panelOpen) ClosePanel(dialog, *state);
            else OpenPanel(dialog, *state);
            return win::TRUE;
        case win::IDOK:
            // The value box's text is committed first, since it may not have lost focus before OK
            // was pressed.
            ValueChanged(dialog, *state, false);
            // A failing model name check has already reported why and keeps the dialog open.
            if (!ValidateModelName(dialog, *state)) return win::TRUE;
            if (state->panelOpen && state->paramsEdited) SaveModelParams(*state);
            state->panelOpen = false;
            CloseDialog(dialog, 1);
            return win::TRUE;
        case win::IDCANCEL:
            // Cancel drops the working copy, since RunAttributeDialog copies it back only on a
            // result of 1.
            AskToSaveParams(dialog, *state);
            CloseDialog(dialog, 2);
            return win::TRUE;
        case kDialogHelpButton:
            ShowDialogHelp(kAttributeDialogId);
            return win::TRUE;
        default:
            // Value edits of the panel are recognised by their id range; other unknown commands
            // get FALSE.
            if (id >= kFirstParamValue && id < kFirstParamValue + kPanelFields && code == win::EN_CHANGE)
                ParamEdited(dialog, *state, id - kFirstParamValue);
            return win::FALSE;
        }
    }
    case win::WM_VSCROLL:
        if (reinterpret_cast<win::HWND>(lParam) == win::GetDlgItem(dialog, kPanelScrollBar))
            ScrollPanel(dialog, *state, win::LOWORD(wParam), static_cast<short>(win::HIWORD(wParam)));
        return win::TRUE;
    default:
        return win::FALSE;
    }
}

}  // namespace

// The first 49 characters are taken before trimming, so leading blanks count toward the cap.
// Commas and '=' are dropped, and each blank becomes '_' except in the name "I/O MODEL": " my
// name=x " gives "my_namex".
std::string CleanAttributeName(const std::string& text)
{
    std::string name = text.substr(0, kMaxNameLength);
    const std::size_t first = name.find_first_not_of(" \t");
    const std::size_t last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    const bool ioModel = EqualsNoCase(name, "I/O MODEL");
    std::string out;
    for (char c : name) {
        if (c == ',' || c == '=') continue;
        out += (c == ' ' && !ioModel) ? '_' : c;
    }
    return out;
}

// Only characters of the name class are kept, and the result is cut to 49 characters.
std::string CleanModelName(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (HasCharClass(c, kCharName)) out += c;
    if (out.size() > kMaxNameLength) out.resize(kMaxNameLength);
    return out;
}

// Runs the attribute dialog on a component: 1 when OK was taken and the attributes were stored, 2
// for missing arguments, a failed copy or any other close. With mode 1 the component is redrawn
// afterwards.
int RunAttributeDialog(WindowRecord* record, SchematicItem* component, const ComponentAttribute* select, int mode)
{
    if (!record || !record->document || !component) return 2;
    AttributeDialogState state;
    state.record = record;
    state.item = component;
    state.type = ItemComponentType(component);
    const ComponentTypeRow* row = FindComponentTypeRow(state.type);
    state.modelType = row ? row->modelType : -1;
    state.modelAttribute = ModelAttributeOfComponentType(state.type);
    // A type with no model type but an I/O MODEL attribute takes that attribute as its model
    // attribute.
    if (state.modelType < 0 && FindAttribute(component, kAttrIoModel)) state.modelAttribute = kAttrIoModel;
    state.style = component->style;
    // When the copy fails the failure is reported and the dialog is never shown.
    if (CopyComponentAttributes(state.working, *component) != 0) {
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return 2;
    }
    int index = 0;
    // The attribute to select is found by address among the component's own attributes, and its
    // index is then used on the working copy.
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(component->attributes)) {
        if (&attribute == select) state.selectFirst = index;
        ++index;
    }
    const win::INT_PTR result = RunDialogParam(record->window, kAttributeDialogId, &AttributeDialogProc, reinterpret_cast<win::LPARAM>(&state));
    if (result != 1) return 2;
    SetItemAsTemplate(record, component);
    // Texts already shown stay where the user sees them (a turned part's, a dragged one); only
    // texts shown for the first time get their places.
    struct ShownText {
        std::string name;
        std::int16_t x = 0;
        std::int16_t y = 0;
    };
    std::vector<ShownText> shown;
    std::vector<std::string> oldTexts, newTexts;
    // The names, offsets and shown texts of the attributes displayed before the edit, kept so
    // their places can be restored after the new layout.
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(component->attributes)) {
        std::string text = BuildAttributeDisplayText(&attribute, attribute.display);
        if (text.empty()) continue;
        shown.push_back({std::string(AttributeName(attribute)), attribute.textOffsetX, attribute.textOffsetY});
        oldTexts.push_back(std::move(text));
    }
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(state.working.attributes))
        if (std::string text = BuildAttributeDisplayText(&attribute, attribute.display); !text.empty())
            newTexts.push_back(std::move(text));
    // The part is drawn straight onto the pane: a text that changes is wiped with the old drawing,
    // or the new one is written over it.
    if (oldTexts != newTexts) RedrawNodeAlone(record, component, true);
    // A failing copy back is reported and ends with 2, after the redraw above may already have
    // happened.
    if (CopyComponentAttributes(*component, state.working) != 0) {
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return 2;
    }
    component->style = state.style;
    // A component with a model type may have a new model name, so the built models are freed.
    if (state.modelType >= 0) FreeBuiltCircuit(kFreeModels);
    // The new layout places every text; the loop below then puts back the offsets of the texts
    // that were shown before under the same name and are still shown. VALUE shown at (12, -8)
    // before stays at (12, -8), while a text shown for the first time keeps its new place.
    PlaceAttributeTexts(record, component);
    for (ComponentAttribute& attribute : ListRecords<ComponentAttribute>(component->attributes)) {
        const auto same = std::find_if(shown.begin(), shown.end(), [&](const ShownText& text) { return text.name == AttributeName(attribute); });
        if (same == shown.end() || BuildAttributeDisplayText(&attribute, attribute.display).empty()) continue;
        attribute.textOffsetX = same->x;
        attribute.textOffsetY = same->y;
    }
    // Laid out here: the next paint must not lay them out afresh.
    component->attributesChanged = 0;
    // Only mode 1 redraws the component here.
    if (mode == 1) RedrawListNode(record, component);
    return 1;
}

}  // namespace kq5
