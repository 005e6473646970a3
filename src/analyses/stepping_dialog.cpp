// The Stepping dialog: the document's ten slots edited two at a time in a working copy that OK
// writes back.
#include <array>
#include <set>
#include <string>

#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "results/run_state.h"
#include "analyses/stepping.h"
#include "ui/color_table.h"
#include "ui/dialog_services.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "document/circuit_document.h"
#include "document/component_types.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "netlist/defines.h"
#include "core/part_instance.h"
#include "netlist/spice_reader_state.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "platform/win_messages.h"
#include "plots/limits_dialog.h"

namespace kq5 {

namespace {

// Each shown slot owns a block of 50 control ids starting at 300. The first shown slot uses 300 to
// 313 and the second 350 to 363, so the page and mode buttons at 401 to 404 lie above both blocks.
constexpr int kGroupBase = 300;
constexpr int kGroupStride = 50;
// These are offsets within a slot's block. Their order matters: CheckRadioButton treats kYes..kNo,
// kLinear..kList and kComponent..kSymbolic as contiguous runs, and the command handler tests
// kComponent..kSymbolic as a range.
enum SlotControl {
    kGroup = 0, kName, kParam, kFrom, kTo, kValue, kYes, kNo, kLinear, kLog, kList, kComponent, kModel, kSymbolic
};
constexpr int kSimultaneous = 401;
constexpr int kNested = 402;
constexpr int kPagePrevious = 403;
constexpr int kPageNext = 404;
constexpr int kHelpButton = 9;
constexpr int kSlotsShown = 2;

// This is the working copy that every handler shares. WM_INITDIALOG fills it from the document,
// page changes update it, and only Accept writes it back, so Cancel leaves the document as it was.
struct SteppingDialogState {
    std::array<SteppingSlot, kSteppingSlots> slots;
    int page = 0;  // the first slot shown is 2 x page
};

SteppingDialogState& DialogState()
{
    // There is one static instance, and every WM_INITDIALOG resets it, so nothing from an earlier
    // opening survives.
    static SteppingDialogState state;
    return state;
}

// For example, Id(1, kFrom) = 300 + 50 * 1 + 3 = 353.
int Id(int shown, SlotControl control) { return kGroupBase + kGroupStride * shown + control; }

// The document of the window that RunControl points at wins; the current document is used only
// when there is no such window or it has no document.
CircuitDocument* Document()
{
    WindowRecord* circuit = RunControl().circuitWindow;
    return circuit && circuit->document ? circuit->document.get() : CurrentDocument();
}

std::string ComboText(win::HWND dialog, int id) { return win::GetDlgItemText(dialog, id); }

// Names are compared upper-cased, so a second name that differs only in letter case is dropped and
// the first one's item data stays.
void AddOnce(win::HWND combo, std::set<std::string>& seen, const std::string& text, win::LPARAM data)
{
    if (text.empty() || !seen.insert(CopyUpperCase(text)).second) return;
    const auto at = win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
    // The item data is set only when the string was actually added, because CB_ADDSTRING returns a
    // negative value on failure.
    if (at >= 0) win::SendMessage(combo, win::CB_SETITEMDATA, static_cast<win::WPARAM>(at), data);
}

// Symbolic is the fallback whenever neither Component nor Model is checked.
std::uint32_t TypeOf(win::HWND dialog, int shown)
{
    if (win::IsDlgButtonChecked(dialog, Id(shown, kComponent))) return kStepComponent;
    if (win::IsDlgButtonChecked(dialog, Id(shown, kModel))) return kStepModel;
    return kStepSymbolic;
}

// The Name combo: the parts, the models or the symbols of the built circuit.
void FillNames(win::HWND dialog, int shown, const std::string& selected)
{
    win::HWND combo = win::GetDlgItem(dialog, Id(shown, kName));
    win::SendMessage(combo, win::CB_RESETCONTENT, 0, 0);
    std::set<std::string> seen;
    switch (TypeOf(dialog, shown)) {
    case kStepComponent:
        // A part's item data is its component type's model type, or -1 when the part has no known
        // type row; FillParams reads this back as a model-type row.
        NetlistReader().partNames.ForEach([&](std::string_view name, PartInstanceRecord* part) {
            const ComponentTypeRow* row = part ? FindComponentTypeRow(part->typeCode) : nullptr;
            AddOnce(combo, seen, std::string(name), row ? row->modelType : -1);
        });
        break;
    case kStepModel:
        for (const ModelStatement& statement : Models().statements) {
            const ModelTypeRow* row = FindModelTypeRow(statement.type);
            // Model entries read as the type name, a space, then the model name; FillParams splits
            // the text at that first space.
            if (row) AddOnce(combo, seen, std::string(row->name) + " " + statement.name, statement.type);
        }
        break;
    default:
        for (const DefineRow& define : DefineTable())
            if (define.argumentCount == 0 && !define.emptyParentheses) AddOnce(combo, seen, define.name, -1);
        break;
    }
    // An exact match is selected; unmatched non-empty text stays in the edit field. Otherwise the
    // first entry is chosen, so FillParams has a name to work from.
    const auto at = win::SendMessage(combo, win::CB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                     reinterpret_cast<win::LPARAM>(selected.c_str()));
    if (at >= 0) {
        win::SendMessage(combo, win::CB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
    } else if (!selected.empty()) {
        win::SetWindowText(combo, selected.c_str());
    } else if (win::SendMessage(combo, win::CB_GETCOUNT, 0, 0) > 0) {
        win::SendMessage(combo, win::CB_SETCURSEL, 0, 0);
    }
}

// The Param combo: "Value" for a part with a value, the MOSFET or source values of such a part,
// and the parameters of the model type.
void FillParams(win::HWND dialog, int shown, const std::string& selected)
{
    win::HWND names = win::GetDlgItem(dialog, Id(shown, kName));
    win::HWND combo = win::GetDlgItem(dialog, Id(shown, kParam));
    win::SendMessage(combo, win::CB_RESETCONTENT, 0, 0);
    std::set<std::string> seen;
    const auto sel = win::SendMessage(names, win::CB_GETCURSEL, 0, 0);
    // This is the item data of the selected name, which is a model-type row for parts and models;
    // it is -1 when nothing is selected.
    const int modelType = sel >= 0 ? static_cast<int>(win::SendMessage(names, win::CB_GETITEMDATA, static_cast<win::WPARAM>(sel), 0)) : -1;
    const std::uint32_t type = TypeOf(dialog, shown);
    if (type == kStepComponent && sel >= 0) {
        // The part is looked up by the upper-cased combo text, not by the item data, because the
        // item data holds only a type.
        const PartInstanceRecord* const* part = NetlistReader().partNames.Find(CopyUpperCase(ComboText(dialog, Id(shown, kName))));
        const ComponentTypeRow* row = part && *part ? FindComponentTypeRow((*part)->typeCode) : nullptr;
        if (row && row->mainAttribute) AddOnce(combo, seen, "Value", -1);
        if (part && *part)
            for (const std::string& name : DeviceStepParamNames(**part)) AddOnce(combo, seen, name, -1);
    }
    int paramsRow = modelType;
    if (type == kStepModel && modelType >= 0) {
        // A model's own table of parameters: a MOSFET's LEVEL 4, 5 and 8 have tables of their own.
        const std::string text = ComboText(dialog, Id(shown, kName));
        // The model name is whatever follows the first space, so "NMOS M1" gives "M1". With no
        // space, find returns npos, npos + 1 wraps to 0, and the whole text is used.
        const std::string name = CopyUpperCase(text.substr(std::min(text.size(), text.find(' ') + 1)));
        for (const ModelStatement& statement : Models().statements)
            if (statement.type == modelType && statement.name == name) paramsRow = statement.row;
    }
    // A symbol has no parameter table. For the others, only numeric parameters are listed, each
    // with its index in the table as its item data.
    if (type != kStepSymbolic && paramsRow >= 0)
        if (const ModelTypeRow* row = FindModelTypeRow(paramsRow))
            for (int i = 0; i < row->statementCount; ++i)
                if (row->params[i].valueKind == kParamNumber) AddOnce(combo, seen, row->params[i].name, i);
    const auto at = win::SendMessage(combo, win::CB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                     reinterpret_cast<win::LPARAM>(selected.c_str()));
    if (at >= 0) win::SendMessage(combo, win::CB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
    else win::SetWindowText(combo, selected.c_str());
}

void EnableRange(win::HWND dialog, int shown)
{
    // With List chosen only From stays enabled, because To and Value apply to ranges.
    const bool list = win::IsDlgButtonChecked(dialog, Id(shown, kList)) != 0;
    win::EnableWindow(win::GetDlgItem(dialog, Id(shown, kTo)), !list);
    win::EnableWindow(win::GetDlgItem(dialog, Id(shown, kValue)), !list);
}

void LoadPage(win::HWND dialog)
{
    SteppingDialogState& state = DialogState();
    for (int shown = 0; shown < kSlotsShown; ++shown) {
        // For example, page 1 shows slots 2 and 3, titled "Parameter 3" and "Parameter 4".
        const int index = state.page * kSlotsShown + shown;
        const SteppingSlot& slot = state.slots[static_cast<std::size_t>(index)];
        win::SetDlgItemText(dialog, Id(shown, kGroup), ("Parameter " + std::to_string(index + 1)).c_str());
        // Log wins over Linear, and a slot with neither flag shows as List; type flags are
        // resolved the same way, with Symbolic as the fallback.
        const int method = (slot.flags & kStepLog) ? kLog : (slot.flags & kStepLinear) ? kLinear : kList;
        win::CheckRadioButton(dialog, Id(shown, kLinear), Id(shown, kList), Id(shown, static_cast<SlotControl>(method)));
        const int type = (slot.flags & kStepComponent) ? kComponent : (slot.flags & kStepModel) ? kModel : kSymbolic;
        win::CheckRadioButton(dialog, Id(shown, kComponent), Id(shown, kSymbolic), Id(shown, static_cast<SlotControl>(type)));
        win::CheckRadioButton(dialog, Id(shown, kYes), Id(shown, kNo), Id(shown, (slot.flags & kStepOn) ? kYes : kNo));
        // Names must be filled before parameters, because FillParams reads the Name combo's
        // selection and item data.
        FillNames(dialog, shown, slot.name);
        FillParams(dialog, shown, slot.param);
        win::SetDlgItemText(dialog, Id(shown, kFrom), slot.from.c_str());
        win::SetDlgItemText(dialog, Id(shown, kTo), slot.to.c_str());
        win::SetDlgItemText(dialog, Id(shown, kValue), slot.value.c_str());
        EnableRange(dialog, shown);
    }
    win::EnableWindow(win::GetDlgItem(dialog, kPagePrevious), state.page > 0);
    // Next is enabled only while a further full page of slots exists.
    win::EnableWindow(win::GetDlgItem(dialog, kPageNext), (state.page + 1) * kSlotsShown < kSteppingSlots);
}

void StorePage(win::HWND dialog)
{
    SteppingDialogState& state = DialogState();
    for (int shown = 0; shown < kSlotsShown; ++shown) {
        SteppingSlot& slot = state.slots[static_cast<std::size_t>(state.page * kSlotsShown + shown)];
        // The flags are rebuilt from the radio buttons alone, so any other bits in slot.flags are
        // dropped.
        std::uint32_t flags = win::IsDlgButtonChecked(dialog, Id(shown, kLog))      ? kStepLog
                              : win::IsDlgButtonChecked(dialog, Id(shown, kLinear)) ? kStepLinear
                                                                                    : kStepList;
        flags |= TypeOf(dialog, shown);
        if (win::IsDlgButtonChecked(dialog, Id(shown, kYes))) flags |= kStepOn;
        slot.flags = flags;
        slot.name = ComboText(dialog, Id(shown, kName));
        slot.param = ComboText(dialog, Id(shown, kParam));
        slot.from = win::GetDlgItemText(dialog, Id(shown, kFrom));
        slot.to = win::GetDlgItemText(dialog, Id(shown, kTo));
        slot.value = win::GetDlgItemText(dialog, Id(shown, kValue));
        win::HWND names = win::GetDlgItem(dialog, Id(shown, kName));
        // deviceIndex is the item data of the entry that exactly matches the stored name, or -1
        // when the typed name is not in the list.
        const auto sel = win::SendMessage(names, win::CB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                          reinterpret_cast<win::LPARAM>(slot.name.c_str()));
        slot.deviceIndex = sel >= 0 ? static_cast<std::int32_t>(win::SendMessage(names, win::CB_GETITEMDATA, static_cast<win::WPARAM>(sel), 0)) : -1;
    }
}

void Accept(win::HWND dialog)
{
    // The shown page is stored first; without this, edits made on it would be lost.
    StorePage(dialog);
    CircuitDocument* document = Document();
    if (document) {
        document->stepping = DialogState().slots;
        // The document keeps 1 for simultaneous and 0 for nested.
        document->steppingSimultaneous = win::IsDlgButtonChecked(dialog, kSimultaneous) ? 1 : 0;
        // Stepping and Monte Carlo exclude each other: turning a slot on turns Monte Carlo off.
        const int kind = Analysis().analysisKind;
        // Each slot that is on clears the Monte Carlo flag for the current analysis kind. A kind
        // outside 0 to kAnalysisKindCount - 1 changes nothing.
        for (const SteppingSlot& slot : document->stepping)
            if ((slot.flags & kStepOn) && kind >= 0 && kind < kAnalysisKindCount)
                document->monteCarlo[static_cast<std::size_t>(kind)].options &= ~kMonteCarloOn;
        // The window marked modified is the run's circuit window, or the current record when there
        // is no run window.
        MarkModified(RunControl().circuitWindow ? RunControl().circuitWindow : CurrentRecord());
    }
    win::EndDialog(dialog, 1);
    // The next run uses the new settings; their errors are told now, with the dialog closed.
    if (Analysis().analysisKind != kAnalysisNone) {
        // The failure flag is cleared before PrepareStepping so that the new settings are judged
        // on their own.
        RunState().setupFailed = false;
        PrepareStepping();
    }
}

}  // namespace

win::INT_PTR SteppingDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    SteppingDialogState& state = DialogState();
    switch (message) {
    case win::WM_INITDIALOG: {
        // Resetting returns to page 0. Without a document every slot keeps its default and neither
        // mode button is checked.
        state = SteppingDialogState{};
        if (const CircuitDocument* document = Document()) {
            state.slots = document->stepping;
            win::CheckRadioButton(dialog, kSimultaneous, kNested, document->steppingSimultaneous ? kSimultaneous : kNested);
        }
        LoadPage(dialog);
        return 1;
    }
    case win::WM_COMMAND: {
        // The low word of wParam is the control id and the high word is the notification code.
        const int id = static_cast<int>(wParam & 0xFFFF);
        const int code = static_cast<int>((wParam >> 16) & 0xFFFF);
        switch (id) {
        case win::IDOK: Accept(dialog); return 1;
        case win::IDCANCEL: win::EndDialog(dialog, 0); return 1;
        case kPagePrevious:
        case kPageNext: {
            const int page = state.page + (id == kPageNext ? 1 : -1);
            // A request that would leave the range of pages is ignored, and nothing is stored.
            if (page < 0 || page * kSlotsShown >= kSteppingSlots) return 1;
            // The shown slots are stored before the page changes, since LoadPage overwrites every
            // control.
            StorePage(dialog);
            state.page = page;
            LoadPage(dialog);
            return 1;
        }
        case kHelpButton: ShowDialogHelp(kSteppingDialog); return 1;
        default: break;
        }
        // Any other command is matched against the controls of both shown slots.
        for (int shown = 0; shown < kSlotsShown; ++shown) {
            if (id == Id(shown, kLinear) || id == Id(shown, kLog) || id == Id(shown, kList)) EnableRange(dialog, shown);
            // Changing the type empties both combos, so FillNames selects the first name and
            // FillParams lists its parameters.
            if (id >= Id(shown, kComponent) && id <= Id(shown, kSymbolic)) {
                FillNames(dialog, shown, "");
                FillParams(dialog, shown, "");
            }
            if (id == Id(shown, kName) && code == win::CBN_SELCHANGE) FillParams(dialog, shown, "");
            // A typed name or parameter that matches an entry selects it (and a name its parameters).
            if ((id == Id(shown, kName) || id == Id(shown, kParam)) && code == win::CBN_EDITCHANGE) {
                win::HWND combo = win::GetDlgItem(dialog, id);
                const std::string typed = ComboText(dialog, id);
                const auto at = win::SendMessage(combo, win::CB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                                 reinterpret_cast<win::LPARAM>(typed.c_str()));
                // The selection is changed only when it differs, so repeated edits to an already
                // matching entry do nothing.
                if (at >= 0 && win::SendMessage(combo, win::CB_GETCURSEL, 0, 0) != at) {
                    win::SendMessage(combo, win::CB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
                    // Typing goes on after the text, not over it.
                    const auto end = static_cast<win::LPARAM>(typed.size());
                    // Start and end are both the text length, which puts the caret at the end with
                    // nothing selected.
                    win::SendMessage(combo, win::CB_SETEDITSEL, 0, end | (end << 16));
                    if (id == Id(shown, kName)) FillParams(dialog, shown, "");
                }
            }
        }
        // Returning 0 leaves these notifications to the default dialog handling.
        return 0;
    }
    default: return 0;
    }
}

void OpenSteppingDialog()
{
    // Without an analysis kind the dialog does not open.
    if (Analysis().analysisKind == kAnalysisNone) return;
    WithLimitsDialogAside(
        [] { return win::DialogBoxParam(win::GetModuleHandle(nullptr), kSteppingDialog, AppFrameWindow(), SteppingDlgProc, 0); });
}

}  // namespace kq5
