/*
 * Runs the modeless analysis limits dialog, which edits the current circuit's limit fields, its
 * rows of plotted expressions and the plot's option word for one analysis kind. One static state
 * holds the dialog window, its circuit and kind, and the row layout, and every handler reads rows
 * and fields through it, so the circuit and kind must be set before the dialog is created. Row
 * edits are made at run time in a grid whose ids encode line and column, show the rows from a
 * scroll position on, and write their text back into the document when they lose the focus, when
 * the rows scroll or move by arrow, and when the dialog closes. A strip of owner-drawn buttons
 * before each line toggles row flags or picks a colour, right presses open expression and range
 * popups, and adding or deleting rows renumbers the plot's curves so they stay on their rows. The
 * dialog is placed clear of the analysis window and remembers where the user left it.
 */
#include "plots/limits_dialog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/analysis_state.h"
#include "analog/batch_run.h"
#include "analog/run_control.h"
#include "ui/app_state.h"
#include "ui/color_dialog.h"
#include "ui/color_table.h"
#include "ui/dialog_services.h"
#include "ui/frame_state.h"
#include "ui/limits_cover.h"
#include "ui/preference_values.h"
#include "ui/prompt_dialog.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "core/expr_symbols.h"
#include "ui/help_bar.h"
#include "core/format.h"
#include "document/circuit_document.h"
#include "platform/control_scrollbar.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_objects.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/region.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/window.h"
#include "results/curve_record.h"
#include "analog/analysis_run_services.h"
#include "document/default_limits_rows.h"
#include "results/limits_row.h"
#include "plots/plot_setup.h"
#include "document/limits_rows.h"
#include "results/plot_record_flags.h"
#include "results/plot_view_settings.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// The caption of column 0; column c's caption has id kCaptionFirst + c, and the row edits of that
// column are laid out under it at its left edge and width.
constexpr int kCaptionFirst = 17140;
constexpr int kStripButtonWidth = 15;  // pixels of one button of the row strip
// Limit fields per analysis kind, indexed by the kind number; field f has id kLimitsFieldBase + f.
constexpr int kFieldCounts[3] = {4, 6, 7};
constexpr int kWaveformColorFirst = 16;  // "Waveform 1" among the default attributes
// Notification code a right press on a row edit sends in WM_COMMAND, so that the dialog opens that
// column's popup.
constexpr win::WORD kRowPopupNotification = 0x700;
// Command id of a popup's first text item; item k inserts texts[k]. The function menu's ids must
// lie below it, which TrackTextPopup uses to tell a function from a text.
constexpr int kPopupFirstItem = 3500;
// A category with more entries than this shows as one item that opens a list dialog, not as a
// submenu.
constexpr int kPopupListLimit = 20;
// Command ids of the colour popup run from here, one per palette entry; the chosen id minus this
// is the row's colour.
constexpr int kColorPopupFirst = 19800;
constexpr int kColorPopupEntries = 64;
// A row edit's help id is this plus its column.
constexpr int kHelpRowColumnFirst = 19500;
// Strip button b is created with id kHelpStripFirst + b, so its control id is also its help id.
constexpr int kHelpStripFirst = 19550;
constexpr int kHelpMonteCarloButton = 19555;
constexpr int kHelpFieldFirst = 19420;  // + 10 x analysis kind + field
constexpr int kHelpHelpButton = 18009;
constexpr int kHelpAddButton = 17112;
constexpr int kHelpDeleteButton = 17113;
// Node names longer than this are cut short in the popup's entries.
constexpr int kNodeNameShown = 90;

// State of the one limits dialog there can be; it is reset to defaults as the dialog opens and
// again when it closes.
struct LimitsDialogState {
    win::HWND dialog = nullptr;
    WindowRecord* record = nullptr;  // the dialog's own, by which the message loop picks its keys
    WindowRecord* circuit = nullptr;
    // The analysis kind, which picks the rows, the limit fields, the option word and the field
    // count.
    int kind = 0;
    int lines = 0;   // row lines shown
    int scroll = 0;  // first row shown
    int rowTop = 0;  // pixel top of the first line
    // Pixels from the top of one line to the top of the next.
    int rowPitch = 0;
    // Pixel left edge of the first strip button of every line.
    int stripLeft = 0;
    int focusedLine = -1;  // line of the row edit that had the focus last
    HelpBar bar;           // along the bottom edge while the Help Bar option is on
};

// One instance for the whole program, so only one limits dialog can be open.
LimitsDialogState& State()
{
    static LimitsDialogState state;
    return state;
}

// The rows of the dialog's kind in the circuit document; null without a circuit or document, which
// every caller checks before touching rows.
std::vector<LimitsRow>* Rows()
{
    LimitsDialogState& s = State();
    if (!s.circuit || !s.circuit->document) return nullptr;
    return &s.circuit->document->limitsRows[static_cast<std::size_t>(s.kind)];
}

// The string of limit field `field` for the dialog's kind, null past that kind's fields; every
// kind but transient and AC uses the DC fields.
std::string* FieldText(int field)
{
    LimitsDialogState& s = State();
    if (!s.circuit || !s.circuit->document) return nullptr;
    AnalysisLimits& l = s.circuit->document->limits;
    switch (s.kind) {
    case kAnalysisTransient: return field < kTransientLimitCount ? &l.transient[static_cast<std::size_t>(field)] : nullptr;
    case kAnalysisAc: return field < kAcLimitCount ? &l.ac[static_cast<std::size_t>(field)] : nullptr;
    default: return field < kDcLimitCount ? &l.dc[static_cast<std::size_t>(field)] : nullptr;
    }
}

// The plot's option word for the dialog's kind; null when the circuit has no plot, in which case
// option changes are dropped.
std::int32_t* OptionsWord()
{
    LimitsDialogState& s = State();
    if (!s.circuit || !s.circuit->plot) return nullptr;
    return &PlotViewOf(s.circuit->plot).optionWord[static_cast<std::size_t>(s.kind)];
}

// Transient lines carry a fifth strip button, the kLimitsUser flag; the other kinds four.
int StripButtons() { return State().kind == kAnalysisTransient ? 5 : 4; }

// Leading and trailing blanks and tabs go; text of blanks only becomes empty.
std::string TrimmedLimit(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Columns 1 to 5 return the row's own strings; column 0, and any other, returns `plotGroup`, the
// caller's one-character copy of the row's group, which the caller must write back into the row
// itself.
std::string& RowText(LimitsRow& row, int column, std::string& plotGroup)
{
    switch (column) {
    case 1: return row.xExpression;
    case 2: return row.yExpression;
    case 3: return row.xRange;
    case 4: return row.yRange;
    case 5: return row.yValueFormat;
    default: return plotGroup;
    }
}

int RowEditId(int line, int column) { return kLimitsRowBase + 100 * line + column; }

void MarkModified()
{
    // Every stored change in the dialog comes through here, so the circuit is noted as changed.
    WindowRecord* circuit = State().circuit;
    NoteLimitsChange(circuit);
    // A text circuit gets what the user changed here written into its analysis lines when the
    // analysis ends; the defaults that fill empty texts as the dialog opens do not count.
    if (circuit && circuit->plot) PlotFlagsOf(circuit->plot).flagWord |= kPlotLimitsEdited;
}

int StripButtonLine(win::HWND dialog, win::HWND button);

// Shows the rows from the scroll position on; lines without a row are hidden.
void FillRowControls()
{
    // Lines past the last row hide their edits; shown lines get their row's texts fresh from the
    // document.
    LimitsDialogState& s = State();
    std::vector<LimitsRow>* rows = Rows();
    if (!s.dialog || !rows) return;
    for (int line = 0; line < s.lines; ++line) {
        const int r = s.scroll + line;
        const bool present = r < static_cast<int>(rows->size());
        for (int c = 0; c < kLimitsColumns; ++c) {
            win::HWND edit = win::GetDlgItem(s.dialog, RowEditId(line, c));
            if (!edit) continue;
            win::ShowWindow(edit, present ? win::SW_SHOW : win::SW_HIDE);
            if (!present) continue;
            LimitsRow& row = (*rows)[static_cast<std::size_t>(r)];
            // A group of 0 shows as an empty edit.
            std::string group = row.plotGroup ? std::string(1, row.plotGroup) : std::string();
            win::SetWindowText(edit, RowText(row, c, group).c_str());
        }
    }
    // The strip buttons go with their line's edits.
    for (win::HWND child = win::GetWindow(s.dialog, win::GW_CHILD); child; child = win::GetWindow(child, win::GW_HWNDNEXT)) {
        const int id = win::GetDlgCtrlID(child);
        if (id < kHelpStripFirst || id >= kHelpStripFirst + StripButtons()) continue;
        // The line comes from the button's position, since every line's buttons share the same
        // ids.
        const bool present = s.scroll + StripButtonLine(s.dialog, child) < static_cast<int>(rows->size());
        win::ShowWindow(child, present ? win::SW_SHOW : win::SW_HIDE);
    }
    // Example: 12 rows in 8 lines let the scroll run from 0 to 4; with no more rows than lines the
    // bar sits at 0 and is disabled.
    const int maxScroll = std::max(0, static_cast<int>(rows->size()) - s.lines);
    win::HWND bar = win::GetDlgItem(s.dialog, kLimitsScrollBar);
    if (bar) {
        win::SetScrollRange(bar, win::SB_CTL, 0, maxScroll, 0);
        win::SetScrollPos(bar, win::SB_CTL, std::min(s.scroll, maxScroll), 1);
        win::EnableWindow(bar, maxScroll > 0);
    }
    // The whole dialog is repainted, so the owner-drawn strip shows the flags and colours of the
    // rows now on each line.
    win::InvalidateRect(s.dialog, nullptr, 1);
}

// Stores a row edit's whole text, trimmed, into its row.
void StoreRowEdit(int line, int column)
{
    LimitsDialogState& s = State();
    std::vector<LimitsRow>* rows = Rows();
    // The line is a screen line, so the row is scroll + line; a caller must store before it
    // changes the scroll, as OnScroll and MoveFocusByArrow do.
    const int r = s.scroll + line;
    if (!rows || r < 0 || r >= static_cast<int>(rows->size())) return;
    win::HWND edit = win::GetDlgItem(s.dialog, RowEditId(line, column));
    if (!edit) return;
    const std::string text = TrimmedLimit(win::GetWindowText(edit));
    LimitsRow& row = (*rows)[static_cast<std::size_t>(r)];
    std::string group = row.plotGroup ? std::string(1, row.plotGroup) : std::string();
    std::string& target = RowText(row, column, group);
    // Unchanged text leaves the document and the modified mark alone.
    if (target != text) {
        // The group column keeps its first character only; an empty group becomes 0.
        target = column == 0 ? text.substr(0, 1) : text;
        if (column == 0) row.plotGroup = target.empty() ? 0 : target[0];
        MarkModified();
    }
    // The edit gets the stored form back, trimmed or cut to one character.
    win::SetWindowText(edit, target.c_str());
}

void StoreField(int field)
{
    std::string* text = FieldText(field);
    // The focus leaves the field as the closing dialog is destroyed: with the dialog gone there
    // is nothing to read, and an empty text must not replace the limit.
    win::HWND edit = win::GetDlgItem(State().dialog, kLimitsFieldBase + field);
    if (!text || !edit) return;
    // Compared and stored as typed, without trimming, unlike row text.
    const std::string now = win::GetWindowText(edit);
    if (*text != now) {
        *text = now;
        MarkModified();
        // The runs of other limits make other results: run data saved before is not theirs.
        const LimitsDialogState& s = State();
        // Marks the run data of this kind stale, only when the kind indexes a known analysis.
        if (s.circuit && s.circuit->document && s.kind >= 0 && s.kind < kAnalysisKindCount)
            s.circuit->document->runStale[static_cast<std::size_t>(s.kind)] = 1;
    }
}

// A right button press on a row edit takes the focus and asks the dialog for the column's popup.
win::WNDPROC& OriginalEditProc()
{
    // Holds the procedure of the first edit subclassed; every subclassed edit, fields and the
    // expand editor alike, passes its other messages to this one procedure.
    static win::WNDPROC proc = nullptr;
    return proc;
}

void MoveFocusByArrow(win::HWND dialog, int id, int direction);
void MoveFocusByArrowKey(win::HWND dialog, int direction);

win::LRESULT RowEditProc(win::HWND edit, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // Up and down move among fields and rows instead of the caret.
    if (msg == win::WM_KEYDOWN && (wParam == win::VK_UP || wParam == win::VK_DOWN)) {
        MoveFocusByArrow(win::GetParent(edit), win::GetDlgCtrlID(edit), wParam == win::VK_UP ? -1 : 1);
        return 0;
    }
    // Without DLGC_WANTARROWS the dialog manager would take the arrow keys itself and the edit
    // would never get their WM_KEYDOWN.
    if (msg == win::WM_GETDLGCODE)
        return win::CallWindowProc(OriginalEditProc(), edit, msg, wParam, lParam) | win::DLGC_WANTARROWS;
    // Only row edits ask for a popup; any other edit passes the press to the original procedure.
    if (msg == win::WM_RBUTTONDOWN && win::GetDlgCtrlID(edit) >= kLimitsRowBase) {
        win::SetFocus(edit);
        // The edit's handle goes as lParam, as in a control's own notification, and the id in the
        // low word.
        win::SendMessage(win::GetParent(edit), win::WM_COMMAND,
                         win::MAKEWPARAM(static_cast<win::WORD>(win::GetDlgCtrlID(edit)), kRowPopupNotification),
                         reinterpret_cast<win::LPARAM>(edit));
        return 0;
    }
    return win::CallWindowProc(OriginalEditProc(), edit, msg, wParam, lParam);
}

// One category of the expression popup: its caption and the texts it inserts.
struct PopupCategory {
    std::string caption;
    std::vector<std::string> entries;
};

// Built afresh for each popup, so node entries follow the document's present analysis node counts.
std::vector<PopupCategory> ExpressionCategories()
{
    const LimitsDialogState& s = State();
    std::vector<PopupCategory> categories;
    categories.push_back({"&Analysis Variables", {"T", "TIME", "TMIN", "TMAX", "F", "FMIN", "FMAX", "GMIN", "VT", "TEMP", "S"}});
    PopupCategory analog{"Node Voltages", {}}, digital{"Digital States", {}};
    if (s.circuit && s.circuit->document) {
        // Analog nodes are numbered from 1 to count[0], digital ones from 1 to count[1]; each
        // entry is "v(name)" or "d(name)".
        for (int n = 1; n <= s.circuit->document->analysisNodeCounts[0]; ++n)
            analog.entries.push_back(StrPrintf("v(%.*s)", kNodeNameShown, CopyAnalogNodeName(n).c_str()));
        for (int n = 1; n <= s.circuit->document->analysisNodeCounts[1]; ++n)
            digital.entries.push_back(StrPrintf("d(%.*s)", kNodeNameShown, CopyDigitalNodeName(n).c_str()));
    }
    categories.push_back(std::move(analog));
    categories.push_back(std::move(digital));
    // The device quantities of the circuit's labelled devices, one category per thing measured;
    // the fields and windings are there only in a transient analysis.
    struct DeviceCategory {
        const char* caption;
        std::uint32_t dependsOn;
        bool transientOnly;
    };
    // `dependsOn` is the mask passed to ExpressionSymbolEntries to pick that category's device
    // quantities.
    static constexpr DeviceCategory kDeviceCategories[] = {
        {"Device Voltages", 0x1, false}, {"Device Currents", 0x2, false}, {"Resistances", 0x40, true},
        {"Charges", 0x4, true},          {"Capacitances", 0x8, true},     {"Fluxes", 0x10, true},
        {"Inductances", 0x20, true},     {"B Fields", 0x200, true},       {"H Fields", 0x400, true},
    };
    // Categories that only apply in a transient analysis are left out for the other kinds; an
    // empty one is kept here and skipped when the menu is built.
    for (const DeviceCategory& d : kDeviceCategories) {
        if (d.transientOnly && s.kind != kAnalysisTransient) continue;
        PopupCategory category{d.caption, {}};
        for (ExpressionSymbolEntry& e : ExpressionSymbolEntries(kClassFunction, d.dependsOn))
            category.entries.push_back(std::move(e.text));
        categories.push_back(std::move(category));
    }
    // The noise quantities are offered only in an AC analysis.
    if (s.kind == kAnalysisAc) categories.push_back({"NOISE", {"INOISE", "ONOISE"}});
    return categories;
}

const PopupCategory kConstants{"&Constant", {"J", "PI", "TRUE", "FALSE"}};

// The range popup: "Auto", then the ranges the other rows use.
std::vector<std::string> RangeChoices(int column, int row)
{
    // Example: other rows with Y ranges "Auto", "0,5", "0,5" and "10" give "Auto", "0,5", "10";
    // duplicates, empty texts and the row's own range are left out.
    std::vector<std::string> choices = {"Auto"};
    std::vector<LimitsRow>* rows = Rows();
    if (!rows) return choices;
    for (int r = 0; r < static_cast<int>(rows->size()); ++r) {
        if (r == row) continue;
        // Column 3 offers X ranges; any other column Y ranges.
        const std::string& text = column == 3 ? (*rows)[static_cast<std::size_t>(r)].xRange : (*rows)[static_cast<std::size_t>(r)].yRange;
        if (!text.empty() && std::find(choices.begin(), choices.end(), text) == choices.end()) choices.push_back(text);
    }
    return choices;
}

// The functions of the expression popup by kind; their menu ids run from 3400 in this order.
struct FunctionGroup {
    const char* caption;
    std::vector<const char*> names;
};
const std::vector<FunctionGroup> kFunctionGroups = {
    {"&Complex", {"DB", "RE", "IMG", "M", "P", "GD", "CONJ"}},
    {"&DSP", {"FFT", "HARM", "IFT", "THD", "CS", "CC", "AS", "AC", "COH"}},
    {"Ca&lculus", {"DEL", "SUM", "AVG", "RMS", "DDT", "SDT"}},
    {"&Miscellaneous", {"ABS", "PWRS", "PWR", "POW", "STP", "SGN", "SQRT", "MIN", "MAX", "IF", "LIMIT", "TABLE"}},
    {"&Transcendental", {"SIN", "COS", "TAN", "SINH", "COSH", "TANH", "COTH", "ASIN", "ACOS", "ATAN", "ATAN2", "ARCTAN",
                         "ASINH", "ACOSH", "ATANH", "LN", "LOG", "EXP"}},
};

// Example: Complex holds 7 names and DSP 9, so id kFunctionMenuFirst + 8 leaves k = 1 in DSP,
// "HARM". An id below kFunctionMenuFirst, or past all 52 names, gives empty text.
std::string FunctionNameOf(int id)
{
    int k = id - cmd::kFunctionMenuFirst;
    for (const FunctionGroup& group : kFunctionGroups) {
        if (k < static_cast<int>(group.names.size())) return k >= 0 ? group.names[static_cast<std::size_t>(k)] : "";
        k -= static_cast<int>(group.names.size());
    }
    return {};
}

// A menu shows "&" doubled; the expression takes it once.
std::string OperatorText(const std::string& shown)
{
    // Example: "&&" gives "&" and "a&&&&b" gives "a&&b"; a lone "&" is kept.
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        text += shown[i];
        if (shown[i] == '&' && i + 1 < shown.size() && shown[i + 1] == '&') ++i;
    }
    return text;
}

// Wraps the edit's whole text in the function; an empty name gives empty text, and the caller then
// leaves the edit alone.
std::string WrapInFunction(const std::string& name, const std::string& text, int row)
{
    if (name.empty()) return {};
    // SUM takes the row's X expression as its second argument: V(1) on a row whose X is T gives
    // SUM(V(1),T); a row out of range leaves that argument empty.
    if (name == "SUM") {
        const std::vector<LimitsRow>* rows = Rows();
        const std::string x = rows && row >= 0 && row < static_cast<int>(rows->size())
                                  ? (*rows)[static_cast<std::size_t>(row)].xExpression
                                  : std::string();
        return StrPrintf("%s(%s,%s)", name.c_str(), text.c_str(), x.c_str());
    }
    // These get a second operand the user must fill in, shown as "?".
    if (name == "CMUL" || name == "POW" || name == "PWR" || name == "PWRS")
        return StrPrintf("%s(%s,?)", name.c_str(), text.c_str());
    // CS and COH get f as their second argument, CC gets t.
    if (name == "CS" || name == "COH") return StrPrintf("%s(%s,f)", name.c_str(), text.c_str());
    if (name == "CC") return StrPrintf("%s(%s,t)", name.c_str(), text.c_str());
    return StrPrintf("%s(%s)", name.c_str(), text.c_str());
}

// The popup of a text of row `row`: for an expression (column 1 or 2) the expression menu, with
// "&Expand..." when `expand` is set; for a range column "Auto" and the other rows' ranges. The
// choice goes into the edit. 1 when the edit's text changed, 2 when Expand was chosen, else 0.
int TrackTextPopup(win::HWND owner, win::HWND edit, int column, int row, bool expand)
{
    // Menus are built for this popup only; DestroyMenu on the top menu also destroys the submenus
    // appended to it.
    win::HMENU menu = win::CreatePopupMenu();
    std::vector<std::string> texts;  // by command id - kPopupFirstItem
    std::vector<std::vector<std::string>> lists;  // the long categories, picked from a list
    // Appends a text item whose id is kPopupFirstItem plus its index in `texts`, keeping ids and
    // texts in step.
    auto item = [&](win::HMENU into, const std::string& text) {
        win::AppendMenu(into, win::MF_STRING, static_cast<win::UINT_PTR>(kPopupFirstItem + texts.size()), text.c_str());
        texts.push_back(text);
    };
    if (column <= 2) {
        if (expand) win::AppendMenu(menu, win::MF_STRING, static_cast<win::UINT_PTR>(kLimitsExpand), "&Expand...");
        win::HMENU variables = win::CreatePopupMenu();
        for (const PopupCategory& c : ExpressionCategories()) {
            if (c.entries.empty()) continue;
            // A long category takes one id whose text is its negative list number, "-1" for
            // lists[0] and "-2" for lists[1], turned back into an index after the choice.
            if (c.entries.size() > kPopupListLimit) {
                const int listId = -static_cast<int>(lists.size()) - 1;
                lists.push_back(c.entries);
                win::AppendMenu(variables, win::MF_STRING, static_cast<win::UINT_PTR>(kPopupFirstItem + texts.size()),
                                (c.caption + "...").c_str());
                texts.push_back(std::to_string(listId));
                continue;
            }
            win::HMENU sub = win::CreatePopupMenu();
            for (const std::string& e : c.entries) item(sub, e);
            win::AppendMenu(variables, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(sub), c.caption.c_str());
        }
        win::AppendMenu(menu, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(variables), "Variables");
        win::HMENU constants = win::CreatePopupMenu();
        for (const std::string& e : kConstants.entries) item(constants, e);
        win::AppendMenu(menu, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(constants), kConstants.caption.c_str());
        win::HMENU functions = win::CreatePopupMenu();
        // Function items are counted from kFunctionMenuFirst in group order, the order
        // FunctionNameOf walks, and take no place in `texts`.
        int functionId = cmd::kFunctionMenuFirst;
        for (const FunctionGroup& group : kFunctionGroups) {
            win::HMENU sub = win::CreatePopupMenu();
            for (const char* name : group.names)
                win::AppendMenu(sub, win::MF_STRING, static_cast<win::UINT_PTR>(functionId++), name);
            win::AppendMenu(functions, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(sub), group.caption);
        }
        win::AppendMenu(menu, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(functions), "&Functions");
        win::HMENU operators = win::CreatePopupMenu();
        for (const ExpressionSymbolEntry& e : ExpressionOperatorEntries()) {
            // The menu shows the operator text as given, "&&" and all; `texts` keeps the form the
            // expression takes.
            win::AppendMenu(operators, win::MF_STRING | (e.newColumn ? win::MF_MENUBARBREAK : 0u),
                            static_cast<win::UINT_PTR>(kPopupFirstItem + texts.size()), e.text.c_str());
            texts.push_back(OperatorText(e.text));
        }
        win::AppendMenu(menu, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(operators), "&Operators");
    } else {
        // A range column gets one flat menu of choices.
        for (const std::string& r : RangeChoices(column, row)) item(menu, r);
    }
    win::RECT r{};
    win::GetWindowRect(edit, &r);
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; a dismissed menu returns
    // 0, which matches none of the checks below.
    const int chosen = static_cast<int>(
        win::TrackPopupMenu(menu, win::TPM_RETURNCMD, r.left, r.bottom, 0, owner, nullptr));
    win::DestroyMenu(menu);
    if (chosen == kLimitsExpand) return 2;
    // Function ids lie below kPopupFirstItem, so this range tells a function from a text item.
    if (column <= 2 && chosen >= cmd::kFunctionMenuFirst && chosen < kPopupFirstItem) {
        const std::string wrapped = WrapInFunction(FunctionNameOf(chosen), win::GetWindowText(edit), row);
        if (wrapped.empty()) return 0;
        win::SetWindowText(edit, wrapped.c_str());
        return 1;
    }
    const int index = chosen - kPopupFirstItem;
    if (index < 0 || index >= static_cast<int>(texts.size())) return 0;
    std::string text = texts[static_cast<std::size_t>(index)];
    // For a list entry the list dialog opens; the picked entry's text up to its first blank is
    // what goes in.
    if (column <= 2 && !text.empty() && text[0] == '-') {
        ListSelectDesc pick;
        pick.items = lists[static_cast<std::size_t>(-std::stoi(text) - 1)];
        if (RunListSelectDialog(pick) != win::IDOK || pick.selection.empty()) return 0;
        text = pick.items[static_cast<std::size_t>(pick.selection.front())];
        text = text.substr(0, text.find(' '));
    }
    // Expressions get the text at the caret, replacing the selection with undo allowed; a range
    // column's whole text is replaced.
    if (column <= 2)
        win::SendMessage(edit, win::EM_REPLACESEL, 1, reinterpret_cast<win::LPARAM>(text.c_str()));
    else
        win::SetWindowText(edit, text.c_str());
    return 1;
}

void ShowRowPopup(win::HWND dialog, int id)
{
    const int line = (id - kLimitsRowBase) / 100, column = (id - kLimitsRowBase) % 100;
    win::HWND edit = win::GetDlgItem(dialog, id);
    // The group and format columns have no popup.
    if (!edit || column == 0 || column == 5) return;
    // The row is absolute (scroll + line), so that RangeChoices skips this row's own range.
    const int result = TrackTextPopup(dialog, edit, column, State().scroll + line, true);
    // Expand goes through the command handler, which expands the focused edit; the right press has
    // already focused it.
    if (result == 2) win::SendMessage(dialog, win::WM_COMMAND, kLimitsExpand, 0);
    else if (result == 1) StoreRowEdit(line, column);
}

// Zero while there is no help bar, so the rows then reach the bottom of the dialog.
int BarHeight() { return State().bar.window ? State().bar.lines * HelpBarLineHeight() : 0; }

// The help bar takes the bottom of the dialog; the row scroll bar ends above it.
void CreateHelpBar(win::HWND dialog)
{
    LimitsDialogState& s = State();
    // Nothing happens when the Help Bar option is off or the bar could not be made.
    if (!HelpBarOption() || !CreateStatusBar(dialog, s.bar)) return;
    win::RECT client{};
    win::GetClientRect(dialog, &client);
    PositionStatusBar(s.bar, client.right, client.bottom);
    if (win::HWND scroll = win::GetDlgItem(dialog, kLimitsScrollBar)) {
        win::RECT r{};
        win::GetWindowRect(scroll, &r);
        win::POINT topLeft{r.left, r.top};
        win::ScreenToClient(dialog, &topLeft);
        // Example: a scroll bar at top 40 and 300 high in a client 320 high with a 20-pixel bar is
        // cut to min(300, 320 - 20 - 40) = 260.
        const int height = std::min<int>(r.bottom - r.top, client.bottom - BarHeight() - topLeft.y);
        win::MoveWindow(scroll, topLeft.x, topLeft.y, r.right - r.left, std::max(height, 0), win::TRUE);
    }
}

// The help text of what the pointer is over: a row edit by its column, a strip button (or the
// place after the strip, kept for Monte Carlo), a field edit (whose ids have no text), Help, Add,
// Delete, or any other control by its own id.
int LimitsHelpId(win::HWND dialog, win::HWND over)
{
    const LimitsDialogState& s = State();
    // With the pointer on the dialog's own surface, the strip column is worked out from x:
    // stripLeft 100 and x 131 give button 2; the place just after the last button gives the Monte
    // Carlo help.
    if (over == dialog) {
        win::POINT point{};
        win::GetCursorPos(&point);
        win::ScreenToClient(dialog, &point);
        if (s.rowPitch <= 0 || point.y < s.rowTop || point.y >= s.rowTop + s.lines * s.rowPitch) return 0;
        const int button = (point.x - s.stripLeft) / kStripButtonWidth;
        // Division truncates toward zero, so x 95 with stripLeft 100 would give button 0; the test
        // on x keeps points left of the strip out.
        if (point.x < s.stripLeft || button > StripButtons()) return 0;
        return button == StripButtons() ? kHelpMonteCarloButton : kHelpStripFirst + button;
    }
    const int id = win::GetDlgCtrlID(over);
    // A row edit's help goes by its column alone, whatever its line.
    if (id >= kLimitsRowBase && id < kLimitsRowBase + 100 * kLimitsMaxLines) return kHelpRowColumnFirst + (id - kLimitsRowBase) % 100;
    // Field help ids step by 10 per analysis kind.
    if (id >= kLimitsFieldBase && id < kLimitsFieldBase + 7) return kHelpFieldFirst + 10 * s.kind + (id - kLimitsFieldBase);
    // Id 9 is the Help button, which OnCommand also handles.
    if (id == 9) return kHelpHelpButton;
    if (id == kLimitsAdd) return kHelpAddButton;
    if (id == kLimitsDelete) return kHelpDeleteButton;
    // Any other control is its own help id, a strip button's kHelpStripFirst + b among them.
    return id;
}

win::RECT StripButtonRect(int line, int button);

// Each line's strip buttons are controls carrying the ids of their help texts (X, Y, colour,
// numeric output, user file), line after line, so that the first line's come first by id.
void CreateStripButtons(win::HWND dialog)
{
    // Every line gets its own buttons, but all with ids kHelpStripFirst + b, so a button's line is
    // known only from its position (StripButtonLine).
    const LimitsDialogState& s = State();
    for (int line = 0; line < s.lines; ++line)
        for (int b = 0; b < StripButtons(); ++b) {
            const win::RECT r = StripButtonRect(line, b);
            win::CreateWindowEx(0, "BUTTON", "", win::WS_CHILD | win::WS_VISIBLE | win::BS_OWNERDRAW, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, dialog,
                                reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(kHelpStripFirst + b)), nullptr, nullptr);
        }
}

// The line of a strip button control, from where it stands.
int StripButtonLine(win::HWND dialog, win::HWND button)
{
    const LimitsDialogState& s = State();
    win::RECT r{};
    win::GetWindowRect(button, &r);
    win::POINT topLeft{r.left, r.top};
    win::ScreenToClient(dialog, &topLeft);
    // Example: rowTop 60, pitch 21 and a button top at 102 give line (102 - 60) / 21 = 2; above
    // the rows, or before the layout is made, -1.
    if (s.rowPitch <= 0 || topLeft.y < s.rowTop) return -1;
    return (topLeft.y - s.rowTop) / s.rowPitch;
}

void CreateRowControls(win::HWND dialog)
{
    LimitsDialogState& s = State();
    win::RECT client{};
    win::GetClientRect(dialog, &client);
    win::RECT caption{};
    // A dialog without the first caption gets no row edits and keeps zero lines.
    win::HWND first = win::GetDlgItem(dialog, kCaptionFirst);
    if (!first) return;
    win::GetWindowRect(first, &caption);
    win::POINT topLeft{caption.left, caption.bottom};
    win::ScreenToClient(dialog, &topLeft);
    const win::HFONT font = reinterpret_cast<win::HFONT>(win::SendMessage(dialog, win::WM_GETFONT, 0, 0));
    // Edits are 6 pixels taller than the caption, and lines are one pixel apart.
    const int editHeight = caption.bottom - caption.top + 6;
    s.rowPitch = editHeight + 1;
    s.rowTop = topLeft.y + 2;
    // The strip ends 3 pixels left of the first column.
    s.stripLeft = topLeft.x - StripButtons() * kStripButtonWidth - 3;
    // The help bar's height counts here, so it must exist first, as AnalysisLimitsDlgProc ensures.
    const int bottom = client.bottom - BarHeight();
    // Example: a caption 14 pixels high gives edits of 20 and a pitch of 21; rowTop 60 and bottom
    // 300 give (300 - 60 - 4) / 21 = 11 lines, kept between 1 and kLimitsMaxLines.
    s.lines = std::clamp((bottom - s.rowTop - 4) / std::max(s.rowPitch, 1), 1, kLimitsMaxLines);
    for (int c = 0; c < kLimitsColumns; ++c) {
        win::HWND captionWindow = win::GetDlgItem(dialog, kCaptionFirst + c);
        win::RECT r{};
        win::GetWindowRect(captionWindow, &r);
        win::POINT left{r.left, r.top};
        win::ScreenToClient(dialog, &left);
        const int width = r.right - r.left;
        win::DWORD style = win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_TABSTOP;
        // Every column but the group scrolls long text sideways.
        if (c > 0) style |= win::ES_AUTOHSCROLL;
        for (int line = 0; line < s.lines; ++line) {
            win::HWND edit = win::CreateWindowEx(0, "EDIT", "", style, left.x, s.rowTop + line * s.rowPitch, width,
                                                 editHeight, dialog, reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(RowEditId(line, c))),
                                                 nullptr, nullptr);
            // An edit that could not be made is skipped; later lookups of its id find nothing and
            // pass it by.
            if (!edit) continue;
            win::SendMessage(edit, win::WM_SETFONT, reinterpret_cast<win::WPARAM>(font), 0);
            const auto previous = reinterpret_cast<win::WNDPROC>(
                win::SetWindowLongPtr(edit, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&RowEditProc)));
            // Only the first procedure replaced is kept for all edits.
            if (!OriginalEditProc()) OriginalEditProc() = previous;
            // The group holds one character and the format column five.
            if (c == 0) win::SendMessage(edit, win::EM_LIMITTEXT, 1, 0);
            if (c == 5) win::SendMessage(edit, win::EM_LIMITTEXT, 5, 0);
        }
    }
    CreateStripButtons(dialog);
}

win::RECT StripButtonRect(int line, int button)
{
    const LimitsDialogState& s = State();
    const int top = s.rowTop + line * s.rowPitch;
    const int left = s.stripLeft + button * kStripButtonWidth;
    // Buttons are 14 pixels wide and one pixel shorter than the pitch, so FillRect, which leaves
    // the right and bottom edge out, leaves a pixel between neighbours.
    return win::RECT{left, top, left + kStripButtonWidth - 1, top + s.rowPitch - 1};
}

// One strip button: pressed while its flag is set; the colour button shows the row's colour.
void DrawStripButton(win::HDC dc, win::RECT rect, const LimitsRow& row, int b)
{
    // The colour button (2) has no pressed state.
    const bool pressed = (b == 0 && (row.options & kLimitsLinearX)) || (b == 1 && (row.options & kLimitsLinearY)) ||
                         (b == 3 && (row.options & kLimitsOutput)) || (b == 4 && (row.options & kLimitsUser));
    win::SetBkMode(dc, win::TRANSPARENT);
    // The colour button shows the row's palette colour; the others are dark grey when pressed,
    // light grey otherwise.
    win::HBRUSH brush = win::CreateSolidBrush(b == 2 ? PaletteColor(row.color, true)
                                                     : (pressed ? win::RGB(160, 160, 160) : win::RGB(224, 224, 224)));
    win::FillRect(dc, &rect, brush);
    win::DeleteObject(brush);
    // The null brush keeps the border from painting over the fill.
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    win::SelectObject(dc, oldBrush);
    // A label is lower case when off and upper case when pressed; the colour button has none.
    static constexpr const char* kOff[] = {"x", "y", "", "n", "u"};
    static constexpr const char* kOn[] = {"X", "Y", "", "N", "U"};
    const char* label = pressed ? kOn[b] : kOff[b];
    if (*label) win::DrawText(dc, label, -1, &rect, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE);
}

void DrawStripItem(const win::DRAWITEMSTRUCT& item)
{
    LimitsDialogState& s = State();
    std::vector<LimitsRow>* rows = Rows();
    // The line comes from the control's position and the button from its id.
    const int line = StripButtonLine(s.dialog, item.hwndItem);
    const int r = s.scroll + line;
    // A line without a row draws nothing.
    if (!rows || line < 0 || r >= static_cast<int>(rows->size())) return;
    // Labels use the dialog's font; the old font goes back into the DC after.
    win::HGDIOBJ oldFont = win::SelectObject(item.hDC, reinterpret_cast<win::HGDIOBJ>(win::SendMessage(s.dialog, win::WM_GETFONT, 0, 0)));
    DrawStripButton(item.hDC, item.rcItem, (*rows)[static_cast<std::size_t>(r)], static_cast<int>(item.CtlID) - kHelpStripFirst);
    win::SelectObject(item.hDC, oldFont);
}

// A strip button toggles its flag; the colour button opens the colour popup.
void ToggleStripButton(int line, int button)
{
    LimitsDialogState& s = State();
    std::vector<LimitsRow>* rows = Rows();
    const int r = s.scroll + line;
    // A press between buttons gives -1 and lands here, doing nothing.
    if (!rows || line < 0 || button < 0 || button >= StripButtons() || r >= static_cast<int>(rows->size())) return;
    LimitsRow& row = (*rows)[static_cast<std::size_t>(r)];
    // The flag of each button by number; entry 2 belongs to the colour button and is not used.
    static constexpr std::uint16_t kBits[] = {kLimitsLinearX, kLimitsLinearY, 0, kLimitsOutput, kLimitsUser};
    if (button == 2) {
        // The swatch offers the palette at the pointer; leaving the popup keeps the colour.
        win::HMENU menu = CreateColorPopupMenu(kColorPopupFirst);
        win::POINT at{};
        win::GetCursorPos(&at);
        const int chosen = static_cast<int>(win::TrackPopupMenu(menu, win::TPM_RETURNCMD, at.x, at.y, 0, s.dialog, nullptr));
        win::DestroyMenu(menu);
        // A dismissed popup returns 0, out of range, and the colour stays.
        if (chosen < kColorPopupFirst || chosen >= kColorPopupFirst + kColorPopupEntries) return;
        row.color = static_cast<std::uint16_t>(chosen - kColorPopupFirst);
    } else {
        // Every other button flips its flag, pressing or releasing it.
        row.options ^= kBits[button];
    }
    MarkModified();
    // The strip is repainted to show the new state.
    win::InvalidateRect(s.dialog, nullptr, 1);
}

// A press on the dialog's own surface is matched against each strip button's rectangle on the line
// under it.
void OnStripClick(win::POINT point)
{
    LimitsDialogState& s = State();
    if (s.rowPitch <= 0 || point.y < s.rowTop) return;
    const int line = (point.y - s.rowTop) / s.rowPitch;
    if (line >= s.lines) return;
    ToggleStripButton(line, LimitsStripButtonAt(s.dialog, line, point));
}

// The row of the focused row edit, or of the first visible line.
int FocusedRow()
{
    // focusedLine is a screen line, so after scrolling it names whatever row now shows there; -1,
    // before any edit had the focus, gives the first row shown.
    const LimitsDialogState& s = State();
    return s.scroll + std::max(s.focusedLine, 0);
}

// Rows were added or deleted (moved reads a row's old index and gives its new one, -1 when it
// went): the curves of the plot, and the plot's record of the row behind each curve of the last
// run, keep their rows, so that the next run puts the plot's objects back on their curves. A
// circuit not run since it was opened takes the curves its rows made before the change.
void FollowRowsWithCurves(const std::vector<int>& oldCurveRows, const std::function<int(int)>& moved)
{
    LimitsDialogState& s = State();
    // Without a plot nothing is renumbered.
    PlotRecord* plot = s.circuit ? s.circuit->plot.get() : nullptr;
    if (!plot) return;
    for (auto& curve : plot->curves)
        if (curve && curve->rowIndex >= 0) curve->rowIndex = moved(curve->rowIndex);
    // When the plot's record of rows is for another kind, it is first seeded from the rows as they
    // were before the change, then renumbered.
    if (plot->curveRowsKind != s.kind) {
        plot->curveRows.assign(oldCurveRows.begin(), oldCurveRows.end());
        plot->curveRowsKind = s.kind;
    }
    for (auto& row : plot->curveRows)
        if (row >= 0) row = moved(row);
}

void AddRow()
{
    LimitsDialogState& s = State();
    std::vector<LimitsRow>* rows = Rows();
    if (!rows) return;
    // Example: with 5 rows and the focus on row 2 the new row goes in at 3; an empty table gives
    // before -1 and index 0.
    const int before = std::min(FocusedRow(), static_cast<int>(rows->size()) - 1);
    const int index = before + 1;
    LimitsRow row;
    if (before >= 0) {
        const LimitsRow& previous = (*rows)[static_cast<std::size_t>(before)];
        // The new row repeats the row above except its Y expression, colour, width, pattern and
        // other flags; of the flags only output and the linear axes carry over.
        row.options = previous.options & (kLimitsOutput | kLimitsLinearX | kLimitsLinearY);
        row.plotGroup = previous.plotGroup;
        row.xExpression = previous.xExpression;
        row.xRange = previous.xRange;
        row.yRange = previous.yRange;
        row.yValueFormat = previous.yValueFormat;
    } else {
        // The first line of an empty table is plotted, on the axes a new circuit's lines have.
        row.plotGroup = '1';
        // X is linear too except in an AC analysis.
        row.options = kLimitsLinearY;
        if (s.kind != kAnalysisAc) row.options |= kLimitsLinearX;
    }
    // Colour cycles through ten default waveform attributes and pattern through eight: index 12
    // gives attribute 18 and pattern 4.
    row.color = PreferenceSettings().defaultAttributes[static_cast<std::size_t>(kWaveformColorFirst + index % 10)].color;
    row.lineWidth = 1;
    row.linePattern = index % 8;
    // Empty ranges become Auto.
    if (row.xRange.empty()) row.xRange = "Auto";
    if (row.yRange.empty()) row.yRange = "Auto";
    FillDefaultRowFormats(row);
    // The curve rows are taken before the insert, since renumbering needs the old numbers.
    const std::vector<int> oldCurveRows = CurveRowsOfLimits(*rows, s.kind);
    try {
        // A failed insert changes nothing and marks nothing.
        rows->insert(rows->begin() + index, std::move(row));
    } catch (const std::bad_alloc&) {
        return;
    }
    // Rows at or after the new one move down one.
    FollowRowsWithCurves(oldCurveRows, [index](int r) { return r >= index ? r + 1 : r; });
    // Scrolls so the new row is the last line shown: 8 lines, scroll 0 and index 9 give scroll 2.
    if (index >= s.scroll + s.lines) s.scroll = index - s.lines + 1;
    FillRowControls();
    // The focus goes to the new row's group edit.
    win::SetFocus(win::GetDlgItem(s.dialog, RowEditId(index - s.scroll, 0)));
    MarkModified();
}

void DeleteRow()
{
    LimitsDialogState& s = State();
    std::vector<LimitsRow>* rows = Rows();
    // At least one row always stays.
    if (!rows || rows->size() <= 1) return;
    const int index = std::min(FocusedRow(), static_cast<int>(rows->size()) - 1);
    const std::vector<int> oldCurveRows = CurveRowsOfLimits(*rows, s.kind);
    rows->erase(rows->begin() + index);
    // Curves on the deleted row get -1, later rows move up: with index 2, row 2 becomes -1 and row
    // 5 becomes 4.
    FollowRowsWithCurves(oldCurveRows, [index](int r) { return r == index ? -1 : r > index ? r - 1 : r; });
    // The scroll is held back so that the view does not run past the new end.
    s.scroll = std::clamp(s.scroll, 0, std::max(0, static_cast<int>(rows->size()) - s.lines));
    FillRowControls();
    MarkModified();
}

// The expand editor's edit offers the popup of the row text that it expands.
struct ExpandedText {
    // Column of the row text being expanded.
    int column = 0;
    // Absolute row index (scroll + line), not a screen line.
    int row = 0;
};
ExpandedText& Expanded()
{
    static ExpandedText text;
    return text;
}

// Subclass of the expand prompt's edit: a right press opens the expression or range popup for the
// stored column and row, without the Expand item.
win::LRESULT ExpandEditProc(win::HWND edit, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    if (msg == win::WM_RBUTTONDOWN) {
        win::SetFocus(edit);
        TrackTextPopup(win::GetParent(edit), edit, Expanded().column, Expanded().row, false);
        return 0;
    }
    // Other messages go to the procedure saved from the dialog's edits.
    return win::CallWindowProc(OriginalEditProc(), edit, msg, wParam, lParam);
}

void ExpandFocusedText()
{
    LimitsDialogState& s = State();
    win::HWND focus = win::GetFocus();
    const int id = focus ? win::GetDlgCtrlID(focus) : 0;
    // Only fields and row edits are expanded; any other control, or no focus, does nothing.
    if (!focus || id < kLimitsFieldBase) return;
    PromptDialogDesc desc;
    desc.templateId = kExpandTemplate;
    desc.caption = "Expand";
    desc.owner = s.circuit;
    desc.text = win::GetWindowText(focus);
    // The column means something only for row edits, as checked next.
    const int column = (id - kLimitsRowBase) % 100;
    // Only expression and range columns get the popup in the expand editor.
    if (id >= kLimitsRowBase && column >= 1 && column <= 4) {
        Expanded() = {column, s.scroll + (id - kLimitsRowBase) / 100};
        desc.onInit = [](win::HWND dialog) {
            win::HWND edit = win::GetDlgItem(dialog, kPromptFirstField);
            if (!edit || !OriginalEditProc()) return;
            // The prompt edit's own procedure is not saved: ExpandEditProc passes messages to the
            // one saved from the dialog's edits, and without that nothing is subclassed.
            win::SetWindowLongPtr(edit, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&ExpandEditProc));
        };
    }
    // Anything but 1 leaves the edit and the limits as they were.
    if (RunPromptDialog(desc) != 1) return;
    // The text goes back into the focused edit and is stored as if it had lost the focus.
    win::SetWindowText(focus, desc.text.c_str());
    if (id >= kLimitsRowBase) StoreRowEdit((id - kLimitsRowBase) / 100, (id - kLimitsRowBase) % 100);
    else StoreField(id - kLimitsFieldBase);
}

void SetOptionBits(std::uint32_t mask, int shift, std::uint32_t value)
{
    std::int32_t* word = OptionsWord();
    if (!word) return;
    std::uint32_t w = static_cast<std::uint32_t>(*word);
    // Example: mask 0xC00, shift 10 and value 2 set bit 11 and clear bit 10, other bits kept;
    // value bits falling outside the mask are dropped.
    w = (w & ~mask) | ((value << shift) & mask);
    *word = static_cast<std::int32_t>(w);
}

void InitOptionControls(win::HWND dialog)
{
    const std::int32_t* word = OptionsWord();
    const std::uint32_t w = word ? static_cast<std::uint32_t>(*word) : 0;
    const struct {
        int id;
        std::vector<const char*> texts;
        int shift;
    } combos[] = {{kLimitsRunOptions, {"Normal", "Save", "Retrieve"}, 8},
                  {kLimitsStateVariables, {"Zero", "Read", "Leave"}, 10},
                  {kLimitsFrequencyStep, {"Auto", "Fixed Linear", "Fixed Log"}, 12}};
    // Each combo shows the two-bit field at its shift: w = 0x1240 gives Retrieve, Zero and Fixed
    // Linear, and checks the operating point box.
    for (const auto& c : combos) {
        win::HWND combo = win::GetDlgItem(dialog, c.id);
        if (!combo) continue;
        for (const char* t : c.texts) win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(t));
        win::SendMessage(combo, win::CB_SETCURSEL, (w >> c.shift) & 3, 0);
    }
    // The three check boxes are single bits of the same word.
    win::CheckDlgButton(dialog, kLimitsOperatingPoint, (w & 0x40) ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, kLimitsOperatingPointOnly, (w & 0x80) ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, kLimitsAutoScale, (w & 0x8000) ? win::BST_CHECKED : win::BST_UNCHECKED);
}

void OnCommand(win::HWND dialog, int id, int code, win::HWND control)
{
    LimitsDialogState& s = State();
    // The dialog's accelerators (notification 1): the arrows and the two combos' mnemonics. Their
    // ids lie among the row edits' numbers.
    if (code == 1) {
        switch (id) {
        case cmd::kArrowUp:
        case cmd::kArrowDown: MoveFocusByArrowKey(dialog, id == cmd::kArrowUp ? -1 : 1); return;
        case cmd::kFocusRunOptions: win::SetFocus(win::GetDlgItem(dialog, kLimitsRunOptions)); return;
        case cmd::kFocusStateVariables: win::SetFocus(win::GetDlgItem(dialog, kLimitsStateVariables)); return;
        default: break;
        }
    }
    // Row edits: the line and column come from the id.
    if (id >= kLimitsRowBase && id < kLimitsRowBase + 100 * kLimitsMaxLines) {
        const int line = (id - kLimitsRowBase) / 100, column = (id - kLimitsRowBase) % 100;
        // The line is kept for AddRow and DeleteRow.
        if (code == win::EN_SETFOCUS) s.focusedLine = line;
        if (code == kRowPopupNotification) ShowRowPopup(dialog, id);
        // Losing the focus is the main way typed row text reaches the document.
        if (code == win::EN_KILLFOCUS) StoreRowEdit(line, column);
        return;
    }
    if (id >= kLimitsFieldBase && id < kLimitsFieldBase + 7) {
        if (code == win::EN_KILLFOCUS) StoreField(id - kLimitsFieldBase);
        return;
    }
    if (id >= kHelpStripFirst && id < kHelpStripFirst + StripButtons()) {
        // The button's line comes from its position, as its id is shared by every line.
        if (code == win::BN_CLICKED && control) ToggleStripButton(StripButtonLine(dialog, control), id - kHelpStripFirst);
        return;
    }
    switch (id) {
    case kLimitsRun:
        // A run is asked of the frame, and not while one is going.
        if (!RunControl().running) win::PostMessage(AppFrameWindow(), win::WM_COMMAND, cmd::kRun, 0);
        return;
    case kLimitsAdd: AddRow(); return;
    case kLimitsDelete: DeleteRow(); return;
    case kLimitsExpand: ExpandFocusedText(); return;
    case kLimitsStepping: win::PostMessage(AppFrameWindow(), win::WM_COMMAND, cmd::kStepping, 0); return;
    case 9: ShowDialogHelp(kLimitsTemplateBase + s.kind); return;
    // Cancel closes through WM_CLOSE, which ends in CloseAnalysisLimitsDialog.
    case win::IDCANCEL: win::PostMessage(dialog, win::WM_CLOSE, 0, 0); return;
    case kLimitsRunOptions:
    case kLimitsStateVariables:
    case kLimitsFrequencyStep:
        if (code == win::CBN_SELCHANGE) {
            // The same shifts InitOptionControls reads.
            const int shift = id == kLimitsRunOptions ? 8 : id == kLimitsStateVariables ? 10 : 12;
            const int sel = static_cast<int>(win::SendDlgItemMessage(dialog, id, win::CB_GETCURSEL, 0, 0));
            // No selection (-1) leaves the bits alone.
            if (sel >= 0) SetOptionBits(3u << shift, shift, static_cast<std::uint32_t>(sel));
            // Only state-variable and operating point changes flag opSettingsChanged; run options,
            // frequency step and autoscale do not.
            if (id == kLimitsStateVariables) RunControl().opSettingsChanged = 1;
            MarkModified();
        }
        return;
    case kLimitsOperatingPoint:
    case kLimitsOperatingPointOnly:
    case kLimitsAutoScale: {
        const std::uint32_t bit = id == kLimitsOperatingPoint ? 0x40 : id == kLimitsOperatingPointOnly ? 0x80 : 0x8000;
        const bool on = win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
        SetOptionBits(bit, 0, on ? bit : 0);
        if (id != kLimitsAutoScale) RunControl().opSettingsChanged = 1;
        MarkModified();
        return;
    }
    default: return;
    }
}

void OnScroll(int code, int position)
{
    LimitsDialogState& s = State();
    std::vector<LimitsRow>* rows = Rows();
    if (!rows) return;
    const int maxScroll = std::max(0, static_cast<int>(rows->size()) - s.lines);
    // An unchanged scroll does nothing, not even a refill.
    const int next = RowScrollTarget(code, position, s.scroll, maxScroll);
    if (next == s.scroll) return;
    // Edits keep their text until they lose the focus; store the focused one before it shows
    // another row.
    if (win::HWND focus = win::GetFocus(); focus && win::GetParent(focus) == s.dialog) {
        const int id = win::GetDlgCtrlID(focus);
        if (id >= kLimitsRowBase) StoreRowEdit((id - kLimitsRowBase) / 100, (id - kLimitsRowBase) % 100);
    }
    s.scroll = next;
    FillRowControls();
}

// Up and down arrows: among the fields to the previous or next field, wrapping round; among the
// rows to the same column of the row above or below, scrolling the rows when it is not shown.
void MoveFocusByArrow(win::HWND dialog, int id, int direction)
{
    LimitsDialogState& s = State();
    if (!dialog || dialog != s.dialog) return;
    // Example with 6 fields: up from field 0 goes to 5, down from field 5 goes to 0.
    if (id >= kLimitsFieldBase && id < kLimitsFieldBase + kFieldCounts[s.kind]) {
        const int count = kFieldCounts[s.kind];
        const int next = (id - kLimitsFieldBase + direction + count) % count;
        win::SetFocus(win::GetDlgItem(dialog, kLimitsFieldBase + next));
        return;
    }
    std::vector<LimitsRow>* rows = Rows();
    // Past the first or last row the focus stays put.
    if (!rows || id < kLimitsRowBase) return;
    const int line = (id - kLimitsRowBase) / 100, column = (id - kLimitsRowBase) % 100;
    const int target = s.scroll + line + direction;
    if (target < 0 || target >= static_cast<int>(rows->size())) return;
    // Stored before any scroll, while the line still shows this row.
    StoreRowEdit(line, column);
    if (target < s.scroll || target >= s.scroll + s.lines) {
        s.scroll = std::clamp(target < s.scroll ? target : target - s.lines + 1, 0,
                              std::max(0, static_cast<int>(rows->size()) - s.lines));
        FillRowControls();
    }
    win::SetFocus(win::GetDlgItem(dialog, RowEditId(target - s.scroll, column)));
}

// The arrows come to the dialog as commands; an edit moves the focus with them, any other
// control (a combo's list) gets its key back.
void MoveFocusByArrowKey(win::HWND dialog, int direction)
{
    win::HWND focus = win::GetFocus();
    if (!focus || win::GetParent(focus) != dialog) return;
    const int id = win::GetDlgCtrlID(focus);
    // Fields and row edits move; any other control gets the key sent back, so a combo's list still
    // moves.
    if ((id >= kLimitsFieldBase && id < kLimitsFieldBase + kFieldCounts[State().kind]) ||
        (id >= kLimitsRowBase && id < kLimitsRowBase + 100 * kLimitsMaxLines))
        MoveFocusByArrow(dialog, id, direction);
    else
        win::SendMessage(focus, win::WM_KEYDOWN, direction < 0 ? win::VK_UP : win::VK_DOWN, 0);
}

// Where the user left the dialog last (screen coordinates of its top left), kept for the session.
struct KeptPlace {
    win::HWND frame = nullptr;  // the frame it was kept in
    win::POINT topLeft{};
};
KeptPlace& LastPlace()
{
    static KeptPlace place;
    return place;
}

// Where the dialog was put without the user's say; a dialog closed there keeps no place, so that
// the next one is laid out with the analysis window again.
struct GivenPlace {
    // Whether the last placement came from FirstPlace rather than a kept place.
    bool laidOut = false;
    win::POINT topLeft{};
};
GivenPlace& FirstPlaceGiven()
{
    static GivenPlace place;
    return place;
}

constexpr int kLeastPlotHeight = 200;  // client pixels the analysis window keeps above the dialog

// The first place, in the document area's own coordinates: along its bottom edge, with the
// analysis window shortened to end where the dialog begins, so that neither the plot nor its
// cursor read-out is covered. A maximised analysis window, or one that would keep too little of
// its height, leaves the dialog the top right, and a maximised one lays its graphs out below it.
win::POINT FirstPlace(win::HWND documents, int width, int height)
{
    win::RECT area{};
    win::GetClientRect(documents, &area);
    // The top a dialog needs to sit on the area's bottom edge; 0 when the dialog is taller than
    // the area.
    const int below = std::max<int>(0, area.bottom - height);
    const win::POINT topRight{std::max<int>(0, area.right - width), 0};
    WindowRecord* analysis = RunControl().analysisWindow;
    // Without a live analysis window the dialog takes the top left corner.
    if (!analysis || !IsLiveWindowRecord(analysis) || !analysis->window || !win::IsWindow(analysis->window))
        return win::POINT{0, 0};  // no plot to keep clear of
    if (win::IsZoomed(analysis->window) || win::IsIconic(analysis->window)) return topRight;
    const win::HWND plot = analysis->window;
    win::RECT outer{};
    win::GetWindowRect(plot, &outer);
    // The analysis window's rectangle in the document area's coordinates; a RECT converts as two
    // points.
    win::MapWindowPoints(nullptr, documents, reinterpret_cast<win::POINT*>(&outer), 2);
    win::RECT inner{};
    win::GetClientRect(plot, &inner);
    // Height of borders and caption, so that kLeastPlotHeight counts client pixels.
    const int frameHeight = (outer.bottom - outer.top) - (inner.bottom - inner.top);
    // A window already ending above the dialog's place is left as it is.
    if (outer.bottom <= below) return win::POINT{0, below};
    int top = outer.top;
    // Example: area bottom 700, dialog 250 high: below 450. Window top 20, frame 30: 450 - 20 - 30
    // = 400, so the window ends at 450. Top 300 leaves 120, so it moves to top 0 with 420. Area
    // 400 leaves 120 even at 0: top right.
    if (below - top - frameHeight < kLeastPlotHeight) top = 0;
    if (below - top - frameHeight < kLeastPlotHeight) return topRight;
    // Placing the dialog resizes the analysis window as a side effect.
    win::MoveWindow(plot, outer.left, top, outer.right - outer.left, below - top, win::TRUE);
    return win::POINT{0, below};
}

// The dialog opens where the user left it last, else at its first place; moved left and up as far
// as it must to end inside the frame's client area.
void PlaceOverDocuments(win::HWND dialog)
{
    win::HWND documents = Frame().mdiClient;
    win::HWND frame = Frame().frame;
    if (!documents || !frame) return;
    win::RECT frameArea{};
    win::GetClientRect(frame, &frameArea);
    win::POINT frameOrigin{0, 0};
    win::ClientToScreen(frame, &frameOrigin);
    win::OffsetRect(&frameArea, frameOrigin.x, frameOrigin.y);
    win::RECT r{};
    win::GetWindowRect(dialog, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    // A kept place applies only within the frame window it was kept in.
    const bool kept = LastPlace().frame == frame;
    win::POINT origin = kept ? LastPlace().topLeft : FirstPlace(documents, width, height);
    // FirstPlace answers in the document area's coordinates, a kept place is already on the
    // screen.
    if (!kept) win::ClientToScreen(documents, &origin);
    // Example: frame area 0 to 1000 and width 400 turn x 800 into 600 and x -50 into 0; a dialog
    // wider than the area keeps its left edge at the area's.
    const int left = std::max<int>(frameArea.left, std::min<int>(origin.x, frameArea.right - width));
    const int top = std::max<int>(frameArea.top, std::min<int>(origin.y, frameArea.bottom - height));
    win::SetWindowPos(dialog, nullptr, left, top, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    // Kept so that closing can tell whether the user moved the dialog.
    FirstPlaceGiven() = GivenPlace{!kept, win::POINT{left, top}};
}

// The text of the focused field or row edit, stored as if it had lost the focus.
void StoreFocusedText()
{
    LimitsDialogState& s = State();
    win::HWND focus = s.dialog ? win::GetFocus() : nullptr;
    // The circuit may be gone already when the dialog closes at the program's end.
    if (!focus || win::GetParent(focus) != s.dialog || !IsLiveWindowRecord(s.circuit)) return;
    // Only what was typed: an edit left as it was filled must not overwrite limits that were
    // set elsewhere since.
    if (!win::SendMessage(focus, win::EM_GETMODIFY, 0, 0)) return;
    // The flag is cleared, so a second call stores nothing more.
    win::SendMessage(focus, win::EM_SETMODIFY, 0, 0);
    const int id = win::GetDlgCtrlID(focus);
    if (id >= kLimitsRowBase && id < kLimitsRowBase + 100 * kLimitsMaxLines)
        StoreRowEdit((id - kLimitsRowBase) / 100, (id - kLimitsRowBase) % 100);
    else if (id >= kLimitsFieldBase && id < kLimitsFieldBase + kFieldCounts[s.kind])
        StoreField(id - kLimitsFieldBase);
}

win::INT_PTR AnalysisLimitsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    LimitsDialogState& s = State();
    switch (msg) {
    case win::WM_INITDIALOG: {
        // Set here as well, since WM_INITDIALOG arrives inside CreateDialogParam before its return
        // value is stored.
        s.dialog = dialog;
        s.record = NewWindowRecord(dialog, kWindowLimitsDialog);
        Frame().limitsDialog = dialog;
        PlaceOverDocuments(dialog);
        // Fields show the document's texts for this kind.
        for (int i = 0; i < kFieldCounts[s.kind]; ++i)
            if (const std::string* text = FieldText(i)) win::SetDlgItemText(dialog, kLimitsFieldBase + i, text->c_str());
        InitOptionControls(dialog);
        // The help bar comes before the row edits, which count their lines in the height left
        // above it.
        CreateHelpBar(dialog);
        CreateRowControls(dialog);
        // The field edits take the arrow keys the way the row edits do.
        for (int i = 0; i < kFieldCounts[s.kind]; ++i)
            if (win::HWND field = win::GetDlgItem(dialog, kLimitsFieldBase + i)) {
                // Field edits share the row edits' subclass; the first procedure saved serves them
                // all.
                const auto previous = reinterpret_cast<win::WNDPROC>(
                    win::SetWindowLongPtr(field, win::GWLP_WNDPROC, reinterpret_cast<win::LONG_PTR>(&RowEditProc)));
                if (!OriginalEditProc()) OriginalEditProc() = previous;
            }
        // Rows are shown only once their edits exist.
        FillRowControls();
        RelayoutClearOfLimits();
        return win::TRUE;
    }
    // After a move or resize the layout is done again.
    case win::WM_EXITSIZEMOVE: RelayoutClearOfLimits(); return win::FALSE;
    case win::WM_COMMAND:
        // Low word id, high word notification, lParam the control.
        OnCommand(dialog, win::LOWORD(wParam), win::HIWORD(wParam), reinterpret_cast<win::HWND>(lParam));
        return win::TRUE;
    // The thumb position comes signed from the high word.
    case win::WM_VSCROLL: OnScroll(win::LOWORD(wParam), static_cast<short>(win::HIWORD(wParam))); return win::TRUE;
    case win::WM_LBUTTONDOWN:
        // Client coordinates, taken as signed.
        OnStripClick(win::POINT{static_cast<short>(win::LOWORD(lParam)), static_cast<short>(win::HIWORD(lParam))});
        return win::TRUE;
    // The colour popup's owner-drawn items are measured and drawn by the colour table code first.
    case win::WM_MEASUREITEM: return OnColorItemMessage(msg, lParam) ? win::TRUE : win::FALSE;
    case win::WM_DRAWITEM: {
        if (OnColorItemMessage(msg, lParam)) return win::TRUE;
        const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        // Strip items are matched by the ids of up to five buttons; DrawStripItem finds the row
        // from the position.
        if (item && static_cast<int>(item->CtlID) >= kHelpStripFirst && static_cast<int>(item->CtlID) < kHelpStripFirst + 5) {
            DrawStripItem(*item);
            return win::TRUE;
        }
        return win::FALSE;
    }
    case win::WM_ACTIVATE:
        // A non-zero low word is activation; the dialog becomes the frame's modeless dialog.
        if (win::LOWORD(wParam) != 0) Frame().modelessDialog = dialog;
        return win::FALSE;
    case win::WM_SETCURSOR:
        // FALSE lets the cursor be set as usual.
        if (s.bar.window) ShowHelpBarMessage(&s.bar, LimitsHelpId(dialog, reinterpret_cast<win::HWND>(wParam)));
        return win::FALSE;
    case win::WM_CLOSE: CloseAnalysisLimitsDialog(); return win::TRUE;
    default: return win::FALSE;
    }
}

// The circuit of the running analysis, else the current record.
WindowRecord* LimitsCircuitWindow() { return RunControl().circuitWindow ? RunControl().circuitWindow : CurrentRecord(); }

}  // namespace

int OpenAnalysisLimitsDialog()
{
    LimitsDialogState& s = State();
    // No dialog opens while the probe flag is set.
    if (RunControl().probeFlag) return 0;
    // A second open brings the existing dialog forward instead.
    if (s.dialog) {
        win::SetActiveWindow(s.dialog);
        return 0;
    }
    const int kind = Analysis().analysisKind;
    WindowRecord* circuit = LimitsCircuitWindow();
    // Only kinds 0 to 2, a circuit with a document and no batch flags; the result is 0 in every
    // case.
    if (kind < 0 || kind > 2 || !circuit || !circuit->document || BatchRun().flags != 0) return 0;
    // Default rows are filled in before the dialog reads the rows.
    FillDefaultLimitsRows(circuit, false, false, false);
    // The rows' refresh hook is pointed at this dialog's RefreshLimitsRowControls.
    LimitsRowsRefresh() = RefreshLimitsRowControls;
    // State is reset and circuit and kind are set before creation, as WM_INITDIALOG reads them
    // inside CreateDialogParam.
    s = LimitsDialogState{};
    s.circuit = circuit;
    s.kind = kind;
    // One template per analysis kind, from kLimitsTemplateBase.
    s.dialog = win::CreateDialogParam(win::GetModuleHandle(nullptr), kLimitsTemplateBase + kind, AppFrameWindow(),
                                      AnalysisLimitsDlgProc, 0);
    return 0;
}

void ShowAnalysisLimitsDialog()
{
    if (State().dialog) win::ShowWindow(State().dialog, win::SW_SHOW);
}

win::HWND AnalysisLimitsDialog() { return State().dialog; }

void CloseAnalysisLimitsDialog()
{
    LimitsDialogState& s = State();
    if (!s.dialog) return;
    // What was typed into the focused edit is kept, as when the focus leaves it.
    StoreFocusedText();
    win::HWND dialog = s.dialog;
    // Cleared before destroying, so that kill-focus handlers during the destruction find no
    // controls and store nothing.
    s.dialog = nullptr;
    if (Frame().modelessDialog == dialog) Frame().modelessDialog = nullptr;
    if (Frame().limitsDialog == dialog) Frame().limitsDialog = nullptr;
    if (win::IsWindow(dialog) && !win::IsIconic(dialog)) {
        win::RECT r{};
        win::GetWindowRect(dialog, &r);
        const GivenPlace& given = FirstPlaceGiven();
        // A dialog still where it was first laid out keeps no place, so the next one is laid out
        // again; otherwise its top left is kept with the frame.
        if (given.laidOut && given.topLeft.x == r.left && given.topLeft.y == r.top)
            LastPlace() = KeptPlace{};
        else
            LastPlace() = KeptPlace{Frame().frame, win::POINT{r.left, r.top}};
    }
    // The help bar is detached before the dialog window goes.
    DetachHelpBar(s.bar);
    if (win::IsWindow(dialog)) win::DestroyWindow(dialog);
    RelayoutClearOfLimits();
    // The record may already be gone with every other (the program's records freed at its end).
    if (s.record && IsLiveWindowRecord(s.record)) FreeWindowRecord(s.record);
    // The reset leaves no dialog handle, which tells every caller none is open.
    s = LimitsDialogState{};
}

void RefreshLimitsRowControls() { FillRowControls(); }

void StoreFocusedLimitsText() { StoreFocusedText(); }

void FocusLimitsControl(int what, int index)
{
    LimitsDialogState& s = State();
    if (!s.dialog) return;
    // What 1 focuses field `index`; what 2 focuses row `index`'s X expression edit, scrolling it
    // into view.
    if (what == 1) {
        win::SetFocus(win::GetDlgItem(s.dialog, kLimitsFieldBase + index));
        return;
    }
    std::vector<LimitsRow>* rows = Rows();
    if (what != 2 || !rows || index < 0 || index >= static_cast<int>(rows->size())) return;
    if (index < s.scroll || index >= s.scroll + s.lines) {
        s.scroll = std::clamp(index, 0, std::max(0, static_cast<int>(rows->size()) - s.lines));
        FillRowControls();
    }
    win::SetFocus(win::GetDlgItem(s.dialog, RowEditId(index - s.scroll, 1)));
}

int RowScrollTarget(int code, int thumb, int current, int maxScroll)
{
    int next = current;
    switch (code) {
    case win::SB_LINEUP: --next; break;
    case win::SB_LINEDOWN: ++next; break;
    // A page moves 7 rows, however many lines are shown.
    case win::SB_PAGEUP: next -= 7; break;
    case win::SB_PAGEDOWN: next += 7; break;
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK: next = thumb; break;
    default: break;
    }
    // Example: current 3, page down and maxScroll 6 give 10, held to 6; a negative maxScroll
    // counts as 0.
    return std::clamp(next, 0, std::max(maxScroll, 0));
}

// Returns -1 when the point is on no button of the line.
int LimitsStripButtonAt(win::HWND, int line, win::POINT point)
{
    for (int b = 0; b < StripButtons(); ++b) {
        const win::RECT r = StripButtonRect(line, b);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return b;
    }
    return -1;
}

void SetRowRangeText(int curveIndex, int axis, const std::string& text)
{
    WindowRecord* circuit = LimitsCircuitWindow();
    const int kind = Analysis().analysisKind;
    // The rows of the present analysis kind, which need not be the dialog's.
    if (!circuit || !circuit->document || !circuit->plot || kind < 0 || kind > 2) return;
    const PlotRecord& plot = *circuit->plot;
    if (curveIndex < 0 || curveIndex >= static_cast<int>(plot.curves.size()) || !plot.curves[static_cast<std::size_t>(curveIndex)]) return;
    // The curve's own row is the one whose range changes.
    const int row = plot.curves[static_cast<std::size_t>(curveIndex)]->rowIndex;
    auto& rows = circuit->document->limitsRows[static_cast<std::size_t>(kind)];
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    std::string& target = axis == 0 ? rows[static_cast<std::size_t>(row)].xRange : rows[static_cast<std::size_t>(row)].yRange;
    if (target == text) return;
    target = text;
    // The circuit is redrawn, and the dialog refilled only when it shows this circuit.
    SetRedrawFlags(circuit);
    if (State().dialog && State().circuit == circuit) FillRowControls();
}

void WriteCurveRangeToRow(int curveIndex, int axis)
{
    WindowRecord* circuit = LimitsCircuitWindow();
    if (!circuit || !circuit->plot) return;
    const PlotRecord& plot = *circuit->plot;
    if (curveIndex < 0 || curveIndex >= static_cast<int>(plot.curves.size())) return;
    const CurveRecord& curve = *plot.curves[static_cast<std::size_t>(curveIndex)];
    const std::size_t a = static_cast<std::size_t>(axis);
    // Example: high 10 with low 0 gives "10"; high 5 with low -5 gives "5,-5".
    const std::string text = curve.axisLow[a] == 0.0 ? StrPrintf("%g", curve.axisHigh[a])
                                                     : StrPrintf("%g,%g", curve.axisHigh[a], curve.axisLow[a]);
    SetRowRangeText(curveIndex, axis, text);
}

}  // namespace kq5
