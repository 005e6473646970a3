// The commands of the Monte Carlo windows: Add Histogram (17157), Change Histogram (17163, the
// dialog 17159) and Delete Histograms (17181).
#include <algorithm>
#include <string>
#include <vector>

#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "analyses/histogram.h"
#include "analyses/monte_carlo.h"
#include "analyses/monte_carlo_models.h"
#include "analyses/performance_functions.h"
#include "results/run_state.h"
#include "ui/color_dialog.h"
#include "ui/color_table.h"
#include "ui/help_bar.h"
#include "ui/settings_font.h"
#include "ui/window_record_utils.h"
#include "ui/dialog_services.h"
#include "ui/window_record.h"
#include "core/engineering_numbers.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "results/curve_record.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// The dialog's template, which also serves as its help topic when the Help button is pressed.
constexpr int kFunctionTemplate = 17159;
constexpr int kEditTitle = 271;
constexpr int kCheckAuto = 272;
constexpr int kEditFormat = 274;
constexpr int kButtonTest = 203;
constexpr int kButtonColorPane = 200;
constexpr int kButtonPlotPane = 201;
constexpr int kButtonFont = 22;
constexpr int kObjectsGroup = 275;
constexpr int kColorGroup = 277;
constexpr int kObjectsList = 278;
constexpr int kWhatToPlotGroup = 520;
constexpr int kComboFunction = 524;
constexpr int kComboCurve = 525;
constexpr int kEditBoolean = 526;
// The three argument edits use the ids kFirstArgument to kFirstArgument + 2, and their labels use
// kFirstArgumentLabel to kFirstArgumentLabel + 2; the loops below add 0..2 to these, so the ids
// must stay consecutive.
constexpr int kFirstArgument = 527;
constexpr int kFirstArgumentLabel = 531;
constexpr int kComboTemperature = 500;
constexpr int kTemperatureLabel = 530;
// The string resource that gives a new window its first title.
constexpr int kMsgNew = 17498;
// Titles read from the dialog are cut to this many characters.
constexpr std::size_t kTitleLength = 159;
// Add Histogram does nothing once the current analysis kind's list holds this many windows.
constexpr int kMaxHistograms = 10;

// The state of one run of the dialog. It lives on RunFunctionDialog's stack, is passed as the
// dialog parameter and is fetched by DialogData on each message. Only the record is edited in
// place; the other fields are either the snapshot used by Cancel or working copies.
struct FunctionDialog {
    MonteCarloWindowRecord* record = nullptr;
    // True for Add Histogram; only a change sets its own caption.
    bool add = false;
    // The record as the dialog found it, for Cancel.
    FunctionRecord function;
    std::string title;
    std::int32_t autoTitle = 1;
    std::string format;
    std::string lowText, highText;
    std::int32_t runBlock = 0;
    // The values' extremes when the dialog opened. Apply compares them with the recomputed ones to
    // decide whether the user's Low and High texts survive.
    double smallest = 0.0, largest = 0.0;
    FontSpec font;
    // This order is the one LookOf and SetLook use, which differs from the order of the dialog's
    // colours below.
    std::array<std::uint8_t, 5> look{};  // grid, background, fore, shadow, window background

    // The dialog's working copies: the Font button and the colour pane change these, Test and
    // OK hand them to the record.
    FontSpec chosenFont;
    // Six palette indices, in the order of ObjectNames: text, grid, bar (fore), bar shadow, graph
    // background, window background.
    std::vector<int> colors;
    ColorPaletteGroup palette;
    HelpBar bar;
};

// The objects of the colour pane, in the order of the dialog's colours.
const std::vector<std::string>& ObjectNames()
{
    // This order must match the colours array built in FillDialog, because the palette pairs name
    // i with colour i.
    static const std::vector<std::string> names = {"Text Color",       "Grid Color",
                                                   "Bar Color",        "Bar Shadow Color",
                                                   "Graph Background Color", "Window Background Color"};
    return names;
}

// Packs the five look colours in the order that SetLook unpacks them.
std::array<std::uint8_t, 5> LookOf(const MonteCarloWindowRecord& record)
{
    return {record.gridColor, record.backgroundColor, record.foreColor, record.shadowColor, record.view.winBackgroundColor};
}

void SetLook(MonteCarloWindowRecord& record, const std::array<std::uint8_t, 5>& look)
{
    record.gridColor = look[0];
    record.backgroundColor = look[1];
    record.foreColor = look[2];
    record.shadowColor = look[3];
    record.view.winBackgroundColor = look[4];
}

// The window and its children show the record's look again.
void RedrawLook(MonteCarloWindowRecord& record)
{
    // A record whose window has not been made (or is gone) just keeps its colours; there is
    // nothing to repaint.
    if (record.windowRecord && record.windowRecord->window)
        win::RedrawWindow(record.windowRecord->window, nullptr, nullptr,
                          win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN);
}


// Each analysis kind has its own list of Monte Carlo windows in the document. The result is null
// when there is no document or when the current kind falls outside 0..kAnalysisKindCount - 1.
LinkedList* CurrentHistogramList()
{
    CircuitDocument* document = MonteCarloDocument();
    const int kind = Analysis().analysisKind;
    if (!document || kind < 0 || kind >= kAnalysisKindCount) return nullptr;
    return &document->monteCarloWindows[static_cast<std::size_t>(kind)];
}

// The plot of the analysis window whose curves the dialog offers; null without an analysis window
// or without a plot.
PlotRecord* HistogramAnalysisPlot()
{
    WindowRecord* window = RunControl().analysisWindow;
    return window && window->plot ? window->plot.get() : nullptr;
}

// Both come out 0 when there are no values.
void Extremes(const MonteCarloWindowRecord& record, double& smallest, double& largest)
{
    smallest = largest = 0.0;
    if (record.values.empty()) return;
    const auto [lo, hi] = std::minmax_element(record.values.begin(), record.values.end());
    smallest = *lo;
    largest = *hi;
}

// The selection index equals the function number, because FillDialog lists the functions in index
// order; the result is -1 when nothing is selected.
int ChosenFunction(win::HWND dialog)
{
    return static_cast<int>(win::SendDlgItemMessage(dialog, kComboFunction, win::CB_GETCURSEL, 0, 0));
}

// The temperature chosen in the dialog; the record's own without a temperature list.
int ChosenTemperature(win::HWND dialog, const MonteCarloWindowRecord& record)
{
    // The combo is only filled when there is more than one temperature, so an empty combo gives -1
    // and the record's own block is used.
    const int chosen = static_cast<int>(win::SendDlgItemMessage(dialog, kComboTemperature, win::CB_GETCURSEL, 0, 0));
    return chosen >= 0 ? chosen : MonteCarloTemperatureBlock(record);
}

// The argument edits of the chosen function, labelled by its labels; the others hidden.
void ShowArguments(win::HWND dialog, int function, bool defaults)
{
    // With no row for the function, all three slots are hidden.
    const PerformanceFunctionRow* row = PerformanceFunctionRowOf(function);
    for (int i = 0; i < 3; ++i) {
        const char* label = row ? row->labels[static_cast<std::size_t>(i)] : nullptr;
        const int show = label ? win::SW_SHOW : win::SW_HIDE;
        win::ShowWindow(win::GetDlgItem(dialog, kFirstArgumentLabel + i), show);
        win::ShowWindow(win::GetDlgItem(dialog, kFirstArgument + i), show);
        if (label) win::SetDlgItemText(dialog, kFirstArgumentLabel + i, label);
        // Default values, written as integers, are only set when the user picks another function;
        // at open the record's own arguments stay.
        if (label && defaults)
            win::SetDlgItemText(dialog, kFirstArgument + i, StrPrintf("%d", row->defaults[static_cast<std::size_t>(i)]).c_str());
    }
}

// The plot pane and the colour pane share one dialog. Showing one hides the controls of the other,
// and the pane id is the button that was pressed.
void ShowPane(win::HWND dialog, int pane)
{
    const bool plot = pane == kButtonPlotPane;
    // Ids 520 to 523 form the What to Plot group, and the range that follows covers the function
    // combo, the curve combo and the condition edit.
    ShowDlgItemRange(dialog, kWhatToPlotGroup, kWhatToPlotGroup + 3, plot);
    ShowDlgItemRange(dialog, kComboFunction, kEditBoolean, plot);
    // Only the arguments the chosen function has come back with the plot pane.
    if (plot) ShowArguments(dialog, ChosenFunction(dialog), false);
    else {
        // The colour pane hides every argument edit and label, whatever the function uses.
        ShowDlgItemRange(dialog, kFirstArgument, kFirstArgument + 2, false);
        ShowDlgItemRange(dialog, kFirstArgumentLabel, kFirstArgumentLabel + 2, false);
    }
    for (int id : {kObjectsGroup, kColorGroup, kObjectsList}) win::ShowWindow(win::GetDlgItem(dialog, id), plot ? win::SW_HIDE : win::SW_SHOW);
    ShowDlgItemRange(dialog, kFirstPaletteButton, kFirstPaletteButton + kPaletteButtonCount - 1, !plot);
    win::InvalidateRect(dialog, nullptr, 1);
}

// Reads the fields into a function record; false (after a message) keeps the dialog open.
bool ReadFields(win::HWND dialog, MonteCarloWindowRecord& record)
{
    // A copy is taken, so a bad argument returns false without changing the record's function.
    FunctionRecord f = record.function;
    f.function = ChosenFunction(dialog);
    const int curve = static_cast<int>(win::SendDlgItemMessage(dialog, kComboCurve, win::CB_GETCURSEL, 0, 0));
    const PlotRecord* plot = HistogramAnalysisPlot();
    // An out-of-range or missing curve selection keeps the previous expression.
    if (plot && curve >= 0 && curve < plot->curveCount)
        f.expression = plot->curves[static_cast<std::size_t>(curve)]->yExpressionText;
    // The condition is cut to 49 characters, and an empty condition becomes "1".
    f.boolean = win::GetDlgItemText(dialog, kEditBoolean).substr(0, 49);
    if (f.boolean.empty()) f.boolean = "1";
    // Only the arguments the chosen function uses are read; the rest keep their old values.
    for (int i = 0; i < PerformanceArgumentCount(f.function); ++i) {
        const std::string text = win::GetDlgItemText(dialog, kFirstArgument + i);
        const double value = ParseNumber(text);
        // An empty edit or a parse error beeps, puts the focus on the bad edit and fails the whole
        // read.
        if (ParseError() || text.empty()) {
            win::MessageBeep(0);
            win::SetFocus(win::GetDlgItem(dialog, kFirstArgument + i));
            return false;
        }
        f.args[static_cast<std::size_t>(i)] = value;
    }
    // The function and the other fields are committed only after every argument has parsed.
    record.function = f;
    record.runBlock = ChosenTemperature(dialog, record);
    record.view.autoTitle = win::IsDlgButtonChecked(dialog, kCheckAuto) ? 1 : 0;
    record.view.title = win::GetDlgItemText(dialog, kEditTitle).substr(0, kTitleLength);
    record.format = win::GetDlgItemText(dialog, kEditFormat).substr(0, kMonteCarloFormatLength);
    return true;
}

// The Title edit turns read-only while Automatic is checked and is refilled from the current
// fields. The title is built in a throwaway probe record, so the real record does not change until
// Test or OK.
void UpdateAutoTitle(win::HWND dialog, FunctionDialog& state)
{
    const bool automatic = win::IsDlgButtonChecked(dialog, kCheckAuto) != 0;
    win::SendDlgItemMessage(dialog, kEditTitle, win::EM_SETREADONLY, automatic ? 1 : 0, 0);
    if (!automatic) return;
    MonteCarloWindowRecord probe;
    probe.function = state.record->function;
    probe.function.function = ChosenFunction(dialog);
    const int curve = static_cast<int>(win::SendDlgItemMessage(dialog, kComboCurve, win::CB_GETCURSEL, 0, 0));
    if (const PlotRecord* plot = HistogramAnalysisPlot(); plot && curve >= 0 && curve < plot->curveCount)
        probe.function.expression = plot->curves[static_cast<std::size_t>(curve)]->yExpressionText;
    probe.function.boolean = win::GetDlgItemText(dialog, kEditBoolean);
    // The arguments here are parsed without checks, because the title only reflects the edits as
    // they stand.
    for (int i = 0; i < PerformanceArgumentCount(probe.function.function); ++i)
        probe.function.args[static_cast<std::size_t>(i)] = ParseNumber(win::GetDlgItemText(dialog, kFirstArgument + i));
    const std::string temperature =
        MonteCarloTemperatureText(ChosenTemperature(dialog, *state.record), RunControl().analysisWindow);
    win::SetDlgItemText(dialog, kEditTitle, MonteCarloFunctionTitle(probe, temperature).c_str());
}

// Test and OK: the record takes the fields and the window shows the new values. Low and High
// set by the user stay while the data keep their range.
bool Apply(win::HWND dialog, FunctionDialog& state)
{
    // The record changes directly, so Cancel relies on Restore to put the snapshot back.
    MonteCarloWindowRecord& record = *state.record;
    if (!ReadFields(dialog, record)) return false;
    // A palette index is narrowed to the byte that the record keeps.
    auto colour = [&](std::size_t i) { return static_cast<std::uint8_t>(state.colors[i]); };
    record.view.font = state.chosenFont;
    // Colour 0 is the text colour, which is carried by the font.
    record.view.font.color = colour(0);
    // The dialog's order is mapped onto the look order: grid = 1, background = 4, fore = 2, shadow
    // = 3, window background = 5.
    SetLook(record, {colour(1), colour(4), colour(2), colour(3), colour(5)});
    RedrawLook(record);
    // Low and High are copied before the recomputation so they can be put back afterwards.
    const std::string low = record.lowText, high = record.highText;
    ComputeMonteCarloValues(record, RunControl().analysisWindow);
    double smallest = 0.0, largest = 0.0;
    Extremes(record, smallest, largest);
    // For example, the dialog opened with values from 1.2 to 3.4 and Low "1", High "4". A Test
    // that still yields 1.2..3.4 restores "1" and "4" and stops taking the range from the data. If
    // another curve yields 0.5..9, the texts set by the recomputation stay.
    if (smallest == state.smallest && largest == state.largest && !low.empty() && !high.empty()) {
        record.lowText = low;
        record.highText = high;
        record.rangeFromData = false;
    }
    if (record.windowRecord && record.windowRecord->window) win::InvalidateRect(record.windowRecord->window, nullptr, 1);
    // Every Monte Carlo window, hidden ones included, is recomputed and redrawn after this change.
    RecomputeMonteCarloWindows(false);
    return true;
}

void FillDialog(win::HWND dialog, FunctionDialog& state)
{
    const MonteCarloWindowRecord& record = *state.record;
    // When adding, the template's own caption stays.
    if (!state.add) win::SetWindowText(dialog, "Change Monte Carlo Function");
    for (int i = 0; i < kPerformanceFunctionCount; ++i)
        win::SendDlgItemMessage(dialog, kComboFunction, win::CB_ADDSTRING, 0,
                                reinterpret_cast<win::LPARAM>(std::string(PerformanceFunctionName(i)).c_str()));
    // A negative function number selects the first function.
    win::SendDlgItemMessage(dialog, kComboFunction, win::CB_SETCURSEL, static_cast<win::WPARAM>(std::max(record.function.function, 0)), 0);
    // When no curve's text equals the stored expression exactly, the first curve is chosen.
    int chosenCurve = 0;
    if (const PlotRecord* plot = HistogramAnalysisPlot()) {
        for (int i = 0; i < plot->curveCount; ++i) {
            const std::string& text = plot->curves[static_cast<std::size_t>(i)]->yExpressionText;
            win::SendDlgItemMessage(dialog, kComboCurve, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(text.c_str()));
            if (text == record.function.expression) chosenCurve = i;
        }
    }
    win::SendDlgItemMessage(dialog, kComboCurve, win::CB_SETCURSEL, static_cast<win::WPARAM>(chosenCurve), 0);
    win::SetDlgItemText(dialog, kEditBoolean, record.function.boolean.empty() ? "1" : record.function.boolean.c_str());
    ShowArguments(dialog, record.function.function, false);
    // All three argument edits get the record's values in %g form, even the ones the function
    // hides.
    for (int i = 0; i < 3; ++i)
        win::SetDlgItemText(dialog, kFirstArgument + i, StrPrintf("%g", record.function.args[static_cast<std::size_t>(i)]).c_str());
    win::SetDlgItemText(dialog, kEditFormat, record.format.c_str());
    // The temperature whose runs are measured, offered only with a temperature list.
    const int temperatures = RunState().temperatureCount;
    for (int b = 0; b < temperatures && temperatures > 1; ++b)
        win::SendDlgItemMessage(dialog, kComboTemperature, win::CB_ADDSTRING, 0,
                                reinterpret_cast<win::LPARAM>(MonteCarloTemperatureText(b, RunControl().analysisWindow).c_str()));
    // The selection is the record's block, which MonteCarloTemperatureBlock keeps within the list
    // of the present analysis.
    if (temperatures > 1)
        win::SendDlgItemMessage(dialog, kComboTemperature, win::CB_SETCURSEL,
                                static_cast<win::WPARAM>(MonteCarloTemperatureBlock(record)), 0);
    for (int id : {kComboTemperature, kTemperatureLabel})
        win::ShowWindow(win::GetDlgItem(dialog, id), temperatures > 1 ? win::SW_SHOW : win::SW_HIDE);
    win::SetDlgItemText(dialog, kEditTitle, record.view.title.c_str());
    win::CheckDlgButton(dialog, kCheckAuto, record.view.autoTitle ? win::BST_CHECKED : win::BST_UNCHECKED);
    // This runs after the checkbox is set, so with Automatic on, the stored title is replaced by
    // the built one.
    UpdateAutoTitle(dialog, state);
    // The dialog's working copies start from the record. The Font button and the palette change
    // only these until Test or OK.
    state.chosenFont = record.view.font;
    state.colors = {record.view.font.color, record.gridColor,       record.foreColor,
                    record.shadowColor,     record.backgroundColor, record.view.winBackgroundColor};
    // The palette edits the colours array in place through the pointer, so the array must not be
    // resized while the dialog is open.
    InitColorPalette(state.palette, dialog, ObjectNames(), kObjectsList, state.colors.data(),
                     static_cast<int>(state.colors.size()), kFirstPaletteButton, 0);
    // The dialog always opens on the plot pane.
    ShowPane(dialog, kButtonPlotPane);
    // While the help bar is on, the dialog has one of its own along its foot.
    if (HelpBarOption() && CreateStatusBar(dialog, state.bar)) {
        ExtendDialogForHelpBar(state.bar);
        win::RECT client{};
        win::GetClientRect(dialog, &client);
        // The bar is placed at the foot of the enlarged client area.
        PositionStatusBar(state.bar, client.right, client.bottom);
    }
}

// These controls send BN_ notifications; the dialog procedure treats only BN_CLICKED from them as
// a command.
bool IsButton(int id)
{
    for (int button : {win::IDOK, win::IDCANCEL, kButtonTest, kButtonFont, kDialogHelpButton, kButtonPlotPane,
                       kButtonColorPane, kCheckAuto})
        if (id == button) return true;
    return false;
}
// The argument range stops before kFirstArgument + 3, which is the temperature label's id.
bool IsEdit(int id) { return id == kEditTitle || id == kEditFormat || id == kEditBoolean || (id >= kFirstArgument && id < kFirstArgument + 3); }
bool IsCombo(int id) { return id == kComboFunction || id == kComboCurve || id == kComboTemperature; }

// The help bar is detached before the dialog closes, whichever button ends it.
void EndFunctionDialog(win::HWND dialog, FunctionDialog& state, int result)
{
    DetachHelpBar(state.bar);
    CloseDialog(dialog, result);
}

// Cancel puts back every field that Test or OK could have changed, then recomputes. The values are
// computed before Low and High are restored so that these texts win. The range is taken from the
// data only when the original Low was empty.
void Restore(FunctionDialog& state)
{
    MonteCarloWindowRecord& record = *state.record;
    record.function = state.function;
    record.view.title = state.title;
    record.view.autoTitle = state.autoTitle;
    record.format = state.format;
    record.runBlock = state.runBlock;
    record.view.font = state.font;
    SetLook(record, state.look);
    RedrawLook(record);
    ComputeMonteCarloValues(record, RunControl().analysisWindow);
    record.lowText = state.lowText;
    record.highText = state.highText;
    record.rangeFromData = state.lowText.empty();
    RecomputeMonteCarloWindows(false);
}

// Every branch checks state, which is null for messages that arrive before the dialog data is
// attached.
win::INT_PTR MonteCarloFunctionDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    FunctionDialog* state = DialogData<FunctionDialog>(dialog, message, lParam);
    switch (message) {
    case win::WM_INITDIALOG:
        PlaceDialog(dialog, false, nullptr);
        if (state) FillDialog(dialog, *state);
        return 1;
    case win::WM_DRAWITEM:
        // Owner-drawn items are the palette's; without state nothing is drawn.
        return state ? DrawColorPaletteItem(state->palette, *reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam)) : 0;
    case win::WM_SETCURSOR:
        // The help bar names the control under the pointer, and (below) the one taking the focus.
        if (state && state->bar.window) ShowDlgControlHelp(&state->bar, win::GetDlgCtrlID(reinterpret_cast<win::HWND>(wParam)));
        // Returning 0 leaves the cursor to the default handling.
        return 0;
    case win::WM_COMMAND: {
        if (!state) return 0;
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        // The buttons tell of focus changes too (for the help bar); only a click is a command.
        if (IsButton(id) && code != win::BN_CLICKED) {
            if (code == win::BN_SETFOCUS && state->bar.window) ShowDlgControlHelp(&state->bar, id);
            // A focus change or any other non-click notification from a button is consumed here.
            return 1;
        }
        // Focus notifications from edits, combos and the object list update the help bar and then
        // fall through, so the same message can still be handled below.
        if (state->bar.window && ((IsEdit(id) && code == win::EN_SETFOCUS) || (IsCombo(id) && code == win::CBN_SETFOCUS) ||
                                  (id == kObjectsList && code == win::LBN_SETFOCUS)))
            ShowDlgControlHelp(&state->bar, id);
        // Palette button clicks are handled before the other commands.
        if (OnColorPaletteClick(state->palette, id)) return 1;
        if (id == kButtonPlotPane || id == kButtonColorPane) {
            ShowPane(dialog, id);
            return 1;
        }
        if (id == kObjectsList) {
            if (code == win::LBN_SELCHANGE) RefreshColorPalette(state->palette);
            return 1;
        }
        if (id == kButtonFont) {
            // Only the working font changes; the record gets it at Test or OK.
            ChooseSettingsFont(dialog, state->chosenFont, 0);
            return 1;
        }
        if (id == kComboFunction && code == win::CBN_SELCHANGE) {
            // A new function gets its default arguments in the edits before the title is rebuilt.
            ShowArguments(dialog, ChosenFunction(dialog), true);
            UpdateAutoTitle(dialog, *state);
            return 1;
        }
        // The automatic title follows curve and temperature picks, any click on Automatic, and
        // leaving the condition or an argument edit, not each keystroke.
        if (((id == kComboCurve || id == kComboTemperature) && code == win::CBN_SELCHANGE) || id == kCheckAuto ||
            ((id == kEditBoolean || (id >= kFirstArgument && id < kFirstArgument + 3)) && code == win::EN_KILLFOCUS)) {
            UpdateAutoTitle(dialog, *state);
            return 1;
        }
        if (id == kButtonTest) {
            // A failed Test leaves the dialog as it is; its result is ignored.
            Apply(dialog, *state);
            return 1;
        }
        if (id == win::IDOK) {
            // OK stays open when the fields do not read. Otherwise the circuit document is marked
            // modified and the dialog returns 1.
            if (!Apply(dialog, *state)) return 1;
            MarkModified(RunControl().circuitWindow);
            EndFunctionDialog(dialog, *state, 1);
            return 1;
        }
        if (id == win::IDCANCEL) {
            // The record is restored to its state when the dialog opened, undoing any Test.
            Restore(*state);
            EndFunctionDialog(dialog, *state, 0);
            return 1;
        }
        if (id == kDialogHelpButton) {
            ShowDialogHelp(kFunctionTemplate);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// The snapshot is taken before the dialog shows. The result is that of the dialog: 1 after OK, 0
// after Cancel.
int RunFunctionDialog(MonteCarloWindowRecord& record, bool add)
{
    FunctionDialog state;
    state.record = &record;
    state.add = add;
    state.function = record.function;
    state.title = record.view.title;
    state.autoTitle = record.view.autoTitle;
    state.format = record.format;
    state.lowText = record.lowText;
    state.highText = record.highText;
    state.runBlock = record.runBlock;
    state.font = record.view.font;
    state.look = LookOf(record);
    // The extremes are captured from the values computed before the dialog opened, which Apply
    // compares against.
    Extremes(record, state.smallest, state.largest);
    return static_cast<int>(RunDialogParam(AppFrameWindow(), kFunctionTemplate, MonteCarloFunctionDlgProc,
                                           reinterpret_cast<win::LPARAM>(&state)));
}

}  // namespace

int NewMonteCarloFunction()
{
    LinkedList* list = CurrentHistogramList();
    // With no list, or with a full one, the command quietly does nothing.
    if (!list) return 0;
    if (list->count >= kMaxHistograms) return 0;
    MonteCarloWindowRecord* record = AppendMonteCarloWindow(*MonteCarloDocument(), Analysis().analysisKind);
    if (!record) {
        ReportMessage("E", kMsgInsufficientMemory);
        // A failed append is reported here and its message number returned.
        return kMsgInsufficientMemory;
    }
    // The defaults of a new function: function 0, condition "1", arguments 1, 1 and 2, format
    // "6.3", and kNewHistogramIntervals intervals.
    record->view.title = LoadResString(kMsgNew);
    record->intervals = kNewHistogramIntervals;
    record->function.function = 0;
    record->function.boolean = "1";
    record->function.args = {1.0, 1.0, 2.0};
    record->format = "6.3";
    TakePlotLook(*record, RunControl().analysisWindow);
    if (const PlotRecord* plot = HistogramAnalysisPlot(); plot && plot->curveCount > 0) {
        // The plot's current curve is kept within its curves; for example, a current of 5 with 3
        // curves picks curve 2.
        const int current = std::clamp(plot->currentCurve, 0, plot->curveCount - 1);
        record->function.expression = plot->curves[static_cast<std::size_t>(current)]->yExpressionText;
    }
    // When the window cannot be made, the record is removed again and the error counts as already
    // reported.
    if (!NewMonteCarloWindow(*record)) {
        ListRemove(*list, record);
        return kMsgAlreadyReported;
    }
    // The values are computed before the dialog, so the window shows them and RunFunctionDialog
    // can record their extremes.
    ComputeMonteCarloValues(*record, RunControl().analysisWindow);
    // Any result other than OK removes the new record, window included.
    if (RunFunctionDialog(*record, true) != 1) {
        // A cancelled addition leaves nothing behind.
        FreeMonteCarloFunction(*record);
        ListRemove(*list, record);
    }
    return 0;
}

// The Monte Carlo menu commands go through here; 0 means handled and 1 passes the command on.
int RouteMonteCarloCommand(int id, WindowRecord* active)
{
    // The commands that depend on an analysis are consumed but do nothing without one.
    const bool analysis = Analysis().analysisKind != kAnalysisNone;
    switch (id) {
    case cmd::kLoadMcFile: OpenMonteCarloCase(); return 0;
    case cmd::kMcOptions: RunMonteCarloOptionsDialog(); return 0;
    case cmd::kMcAddHistogram:
        if (analysis) NewMonteCarloFunction();
        return 0;
    case cmd::kMcChangeHistogram:
        if (MonteCarloRecordOf(active)) ChangeMonteCarloFunction(active);
        return 0;
    case cmd::kFrontCharacteristics:
        // F10, the characteristics of the active window: a histogram's are its function.
        if (!MonteCarloRecordOf(active)) return 1;
        ChangeMonteCarloFunction(active);
        return 0;
    case cmd::kMcDeleteHistograms:
        if (analysis) DeleteMonteCarloWindowsDialog();
        return 0;
    case cmd::kMcStatistics:
        if (MonteCarloWindowRecord* record = MonteCarloRecordOf(active)) WriteMonteCarloStatistics(record);
        return 0;
    default: break;
    }
    // The popup's function entries map to indices from 0 in the current kind's list.
    if (id >= cmd::kMonteCarloFunctionFirst && id <= cmd::kMonteCarloFunctionLast) {
        if (analysis) ShowMonteCarloWindow(id - cmd::kMonteCarloFunctionFirst);
        return 0;
    }
    return 1;
}

// A window that is not a Monte Carlo window gives 1.
int ChangeMonteCarloFunction(WindowRecord* window)
{
    MonteCarloWindowRecord* record = MonteCarloRecordOf(window);
    if (!record) return 1;
    RunFunctionDialog(*record, false);
    return 0;
}

// The indices are sorted from the largest down, so removing one record never shifts the position
// of another still to be removed. For example, {1, 3} removes 3, then 1. An index past the end
// removes nothing.
void DeleteMonteCarloFunctions(std::vector<int> indices)
{
    LinkedList* list = CurrentHistogramList();
    if (!list) return;
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    for (int index : indices) {
        int i = 0;
        // Records are found by walking the list and counting positions.
        for (MonteCarloWindowRecord& record : ListRecords<MonteCarloWindowRecord>(*list)) {
            if (i++ != index) continue;
            FreeMonteCarloFunction(record);
            ListRemove(*list, &record);
            break;
        }
    }
    // The document is marked modified once, after all removals.
    MarkModified(RunControl().circuitWindow);
}

// With no list or an empty one, no dialog opens.
int DeleteMonteCarloWindowsDialog()
{
    LinkedList* list = CurrentHistogramList();
    if (!list || list->count == 0) return 0;
    ListSelectDesc desc;
    desc.caption = "Delete Monte Carlo Window";
    desc.several = true;
    desc.helpId = cmd::kMcDeleteHistograms;
    // Items follow list order, so each selected index is a position in the list that
    // DeleteMonteCarloFunctions can use.
    for (const MonteCarloWindowRecord& record : ListRecords<MonteCarloWindowRecord>(*list)) desc.items.push_back(record.view.title);
    if (RunListSelectDialog(desc) != win::IDOK) return 0;
    DeleteMonteCarloFunctions(desc.selection);
    return 0;
}

}  // namespace kq5
