#include "app/command_routing.h"

#include "analyses/dsp_dialog.h"
#include "analog/analysis_start.h"
#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "analyses/graph3d_window.h"
#include "analyses/monte_carlo.h"
#include "analyses/performance_window.h"
#include "analyses/stepping.h"
#include "ui/edit_mode.h"
#include "schematic/find_replace.h"
#include "ui/frame_state.h"
#include "ui/color_dialog.h"
#include "app/font_command.h"
#include "app/frame_window.h"
#include "app/global_settings.h"
#include "app/info_dialogs.h"
#include "document/preferences.h"
#include "app/print_preview.h"
#include "app/printing.h"
#include "document/title_block.h"
#include "ui/help_bar.h"
#include "app/tool_bar_dialog.h"
#include "ui/tool_buttons.h"
#include "app/message_loop.h"
#include "document/file_dialogs.h"
#include "ui/help_topics.h"
#include "ui/usage_file.h"
#include "document/document_services.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/document_windows.h"
#include "netlist/circuit_build.h"
#include "netlist/library_translate.h"
#include "netlist/model_statements.h"
#include "netlist/spice_dot_commands.h"
#include "netlist/spice_export.h"
#include "document/component_library.h"
#include "schematic/edit_commands.h"
#include "document/editor_services.h"
#include "platform/mdi.h"
#include "platform/message.h"
#include "app/demo_player.h"
#include "platform/window.h"
#include "plots/curve_ranges.h"
#include "plots/limits_dialog.h"
#include "plots/numeric_output_window.h"
#include "plots/plot_characteristics.h"
#include "plots/plot_click_services.h"
#include "plots/plot_object_geometry.h"
#include "plots/plot_view_commands.h"
#include "plots/probe_mode.h"
#include "plots/state_variables_editor.h"
#include "netlist/model_library_window.h"
#include "schematic/circuit_window.h"
#include "digital/digital_path_window.h"
#include "schematic/component_editor.h"
#include "schematic/component_library_use.h"
#include "document/page_array.h"
#include "schematic/page_keys.h"
#include "document/pane_seams.h"
#include "schematic/shape_editor.h"
#include "schematic/zoom.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

bool InRange(int id, int first, int last) { return id >= first && id <= last; }

bool AnalysisOpen() { return Analysis().analysisKind != kAnalysisNone; }

// Context of one command.
struct CommandContext {
    WindowRecord* active = nullptr;
    int kind = -1;
    WindowRecord* topCircuit = nullptr;
};

void OpenByKind(const std::string& name, int kind)
{
    if (name.empty() || kind < 0) return;
    OpenFileOfKind(name, kind);
}

void OpenRecentFile(int index)
{
    const std::string name = DocumentServices().recentFiles[static_cast<std::size_t>(index)];
    if (name.empty()) return;
    OpenByKind(name, DetectFileKind(name, 1));
}

void OpenFileCommand(const CommandContext& context)
{
    // Every kind the program opens, then all files; the chosen file opens by its own kind.
    std::string path;
    const std::string filter = LoadResString(kMainFilesFilter) + LoadResString(kAllFilesFilter);
    const int kind = FileDialogByKind(context.active, path, 1, filter, 0);
    OpenByKind(path, kind);
}

void SaveCommand(const CommandContext& context, bool askName)
{
    WindowRecord* record = context.active;
    // A model library window has no circuit document but is saved all the same.
    if (record == nullptr || (!record->document && record->kind != kWindowModelLibrary)) return;
    if (askName || record->untitled) SaveWindowAs(record, 0);
    else WriteCircuitFile(record, {}, 0);
    RefreshToolButtonStates();
}

void ToggleViewOption(const CommandContext& context, int id)
{
    if (context.kind != kWindowSchematic || !context.active->document) return;
    context.active->document->viewOptions ^= ViewOptionBit(id);
    // The cross-hair is drawn over the panes as the pointer moves; the drawing itself is unchanged.
    if (id != cmd::kViewCrossHair)
        RedrawWindowParts(context.active, kRedrawFull | kRedrawErase | kRedrawSchematic | kRedrawResetRange);
    // The option's tool button shows it on or off.
    InvalidateDlgItem(DockedBars()[0].window, id);
}

void SendToTextControl(const CommandContext& context, int id)
{
    if (context.kind != kWindowSchematic && context.kind != kWindowTextCircuit) return;
    win::HWND text = context.active->document ? context.active->document->textAreaWindow : nullptr;
    if (text != nullptr && win::GetFocus() == text) win::SendMessage(text, win::WM_COMMAND, static_cast<win::WPARAM>(id), 0);
}

void FindCommands(const CommandContext& context, int id)
{
    if ((id == cmd::kFindAgain || id == cmd::kRepeatLastFind) && AnalysisOpen()) {
        // F3 also leaves the analysis.
        if (WindowRecord* plot = RunControl().analysisWindow; plot && plot->window)
            win::PostMessage(plot->window, win::WM_CLOSE, 0, 0);
        return;
    }
    if (id == cmd::kReplace) {
        if (context.kind == kWindowTextCircuit || context.kind == kWindowSchematic) ReplaceInTextWindow(context.active);
        return;
    }
    // The library window finds model names.
    if (context.kind == kWindowModelLibrary) FindModelNameCommand(context.active);
    else FindCommand(context.active, id != cmd::kFind);
}

// The plot window the keys are for: a performance window in front, else the analysis window.
WindowRecord* KeyedPlotWindow(const CommandContext& context)
{
    if (WindowRecord* front = GetFrontPerformanceRecord()) return front;
    return context.kind == kWindowAnalysis ? context.active : nullptr;
}

void EditModeCommand(const CommandContext& context, int id)
{
    if (id == cmd::kModeText && AnalysisOpen()) return;
    if (id == cmd::kModeScale && context.kind == kWindow3D) id = cmd::kModeSelect;
    // A performance window in front takes the mode itself (its cursors, its zoom), not the
    // analysis window behind it.
    WindowRecord* front = GetFrontPerformanceRecord();
    SetEditMode(front ? front : context.active, id);
}

// The Component menu and the palettes: the part becomes the current component and the active
// schematic goes into Component mode to place it.
void ChooseComponentDefinition(const CommandContext& context, int index)
{
    ComponentDefinition* definition = ComponentDefinitionAt(index);
    if (definition == nullptr) return;
    SetChosenComponentDefinition(definition);
    if (context.kind == kWindowSchematic) SetEditMode(context.active, cmd::kModeComponent);
}

void OpenUserDefinitions()
{
    WindowRecord* opened = nullptr;
    LoadCircuitFile(nullptr, Frame().programDirectory + "/" + kDefaultDefinitionsFile, kFileKindTextCircuit,
                    kLoadDefaults, opened);
}

// The model-fitting program gets the active window's file.
void ModelProgramCommand(const CommandContext& context)
{
    OpenFileOfKind(context.active ? GetRecordTitle(context.active) : std::string(), kFileKindModelFile);
}

// Ctrl+G: the text area goes into the pane last clicked, or leaves it when it is there already.
void ToggleDrawingText(const CommandContext& context)
{
    if (context.kind != kWindowSchematic || !context.active->document) return;
    SetTextAreaPane(context.active, context.active->document->currentPane, true);
}

// The flags popup of the pane last clicked, opened at that pane's button.
void FlagsPopupAtPane(const CommandContext& context)
{
    if (context.kind != kWindowSchematic || !context.active->document) return;
    const int pane = FindVisiblePane(context.active);
    if (pane < 0) return;
    const win::RECT button = PaneButtonRect(context.active, pane);
    win::POINT point{button.left, button.top};
    win::ClientToScreen(context.active->window, &point);
    ShowFlagsPopupMenu(context.active, pane, point);
}

// F4 brings the open analysis's window to the front; Exit Probe closes it, which ends the analysis.
void AnalysisWindowCommand(int id)
{
    WindowRecord* plot = RunControl().analysisWindow;
    if (!AnalysisOpen() || plot == nullptr || plot->window == nullptr) return;
    if (id == cmd::kAnalysisWindow) ActivateWindowRecord(plot, false);
    else CloseWindowRecord(plot);
}

void MdiCommand(int id)
{
    win::HWND client = Frame().mdiClient;
    if (client == nullptr) return;
    switch (id) {
    case cmd::kCascade: win::SendMessage(client, win::WM_MDICASCADE, 0, 0); break;
    case cmd::kTileVertical: win::SendMessage(client, win::WM_MDITILE, win::MDITILE_VERTICAL, 0); break;
    case cmd::kTileHorizontal: win::SendMessage(client, win::WM_MDITILE, win::MDITILE_HORIZONTAL, 0); break;
    case cmd::kArrangeIcons: win::SendMessage(client, win::WM_MDIICONARRANGE, 0, 0); break;
    default: break;
    }
}

// Ctrl+Home puts back the scales the run started with and Ctrl+arrows pan the current curve's
// group; the family's other keys have nothing to do in a plot. Only analysis and performance
// windows take them.
int PlotKeyCommand(const CommandContext& context, int id)
{
    WindowRecord* window = KeyedPlotWindow(context);
    if (!window) return 1;
    if (id == cmd::kCtrlHome) RestoreRunStartRanges(window);
    else if (InRange(id, cmd::kCtrlLeft, cmd::kCtrlDown)) PanPlotCommand(window, id);
    return 0;
}

// The router's own table: 0 taken, 1 not known here.
int RouteKnownCommand(int id, const CommandContext& context)
{
    switch (id) {
    case cmd::kEndAnalysis:
        // Posted when an analysis window goes; a new analysis opened since keeps its window.
        if (AnalysisOpen() && !RunControl().analysisWindow) {
            ExitAnalysis();
            // The keyboard went with the analysis window: the circuit window takes it back, so
            // that keys and accelerators reach the editor again.
            WindowRecord* active = GetActiveChildRecord();
            if (active && active->window && !win::GetFocus()) win::SetFocus(active->window);
        }
        return 0;
    case cmd::kStatistics: ShowStatisticsDialog(); return 0;
    case kDspParametersTemplate: DspParameters(Frame().frame); return 0;
    case cmd::kUpperCase: case cmd::kLowerCase: case cmd::kDeleteLine: case cmd::kDeleteToLineEnd:
        SendToTextControl(context, id);
        return 0;
    case cmd::kFind: case cmd::kFindAgain: case cmd::kRepeatLastFind: case cmd::kReplace: FindCommands(context, id); return 0;
    case cmd::kModelProgram: ModelProgramCommand(context); return 0;
    case cmd::kPause: PauseAnalysisRun(); return 0;
    case cmd::kStop: StopAnalysisRun(); return 0;
    case cmd::kAnalysisWindow: case cmd::kExitProbe: AnalysisWindowCommand(id); return 0;
    case cmd::kToggleDrawingText: ToggleDrawingText(context); return 0;
    case cmd::kFlagsPopup: FlagsPopupAtPane(context); return 0;
    case cmd::kContextHelp:
        if (context.kind == kWindowSchematic || context.kind == kWindowTextCircuit) ShowTextWindowContextHelp(context.active);
        return 0;
    case cmd::kToolBar: ToolBarDialog(Frame().frame); return 0;
    case cmd::kRevert:
        if (context.active && context.active->document) RevertToSaved(context.active);
        return 0;
    case cmd::kClose:
    case cmd::kCloseWindow: CloseWindowRecord(context.active); return 0;
    case cmd::kDeleteFile: DeleteFileCommand(); return 0;
    case cmd::kFrontCharacteristics:
        // F10: the characteristics of the window in front, which for a plot window are its
        // plot's (the key shown beside their menu items).
        if (WindowRecord* front = GetFrontPerformanceRecord()) {
            ChangePerformanceWindow(front);
            return 0;
        }
        if (context.kind == kWindowAnalysis) {
            OpenPlotCharacteristics(context.active);
            return 0;
        }
        if (context.kind == kWindow3D) {
            OpenAdd3DPlotDialog(context.active);
            return 0;
        }
        [[fallthrough]];
    case cmd::kCharacteristics: RunCharacteristicsDialog(context.active, Frame().frame); return 0;
    case cmd::kOpen: OpenFileCommand(context); return 0;
    case cmd::kSave: SaveCommand(context, false); return 0;
    case cmd::kSaveAs: SaveCommand(context, true); return 0;
    case cmd::kSchematicToSpice:
        if (context.active && context.active->document) ExportSpiceNetlistCommand(context.active);
        return 0;
    case cmd::kLibraryToSpice: TranslateLibraryToText(context.active); return 0;
    case cmd::kSpiceToLibrary: TranslateTextToLibrary(context.active); return 0;
    case cmd::kSchematicToVersion1:
        if (context.active && context.active->document) SaveWindowAs(context.active, kWriteBanner);
        return 0;
    case cmd::kCascade: case cmd::kTileVertical: case cmd::kTileHorizontal: case cmd::kArrangeIcons: MdiCommand(id); return 0;
    case cmd::kMaximize: FillMdiClient(context.active); return 0;
    case cmd::kComponentEditor: ComponentEditorCommand(Frame().frame); return 0;
    case cmd::kFindComponent: FindComponentCommand(Frame().frame); return 0;
    case cmd::kShapeEditor: OpenShapeEditor(Frame().frame); return 0;
    case cmd::kCalculator: ShowCalculator(Frame().frame); return 0;
    case cmd::kNew: FileNew(); return 0;
    case cmd::kAddPage: AddPage(context.active, PageCount(context.active)); return 0;
    case cmd::kDeletePage: DeletePageCommand(context.active); return 0;
    case cmd::kShowFullWindow: ShowFullWindow(context.active); return 0;
    case cmd::kAddModelStatements:
        if (context.kind == kWindowSchematic || context.kind == kWindowTextCircuit) AddModelStatements(context.active);
        return 0;
    case cmd::kSplitVertical: SplitVertical(context.active, 0.5); return 0;
    case cmd::kSplitHorizontal: SplitHorizontal(context.active, 0.5); return 0;
    case cmd::kZoomIn: case cmd::kZoomOut: ZoomWindow(context.active, id); return 0;
    case cmd::kColor: OnColorCommand(context.active); return 0;
    case cmd::kShowAllPaths: {
        WindowRecord* circuit = context.active && IsSchematicKind(context.active->kind) && context.active->document
                                    ? context.active
                                    : context.topCircuit;
        if (circuit && IsSchematicKind(circuit->kind)) ShowPathWindow(circuit, circuit->mode, nullptr, nullptr);
        return 0;
    }
    case cmd::kFont: FontCommand(); return 0;
    case cmd::kToolsWindow: ToggleToolWindow(0); return 0;
    case cmd::kHelpBar: ToggleStatusBar(FrameHelpBar()); return 0;
    case cmd::kAbout: ShowAboutBox(Frame().frame); return 0;
    case cmd::kGlobalSettings: RunGlobalSettingsDialog(Frame().frame); return 0;
    case cmd::kTitleBlock: RunTitleBlockDialog(Frame().frame); return 0;
    case cmd::kPreferences: RunPreferencesDialog(Frame().frame); return 0;
    case cmd::kUserDefinitions: OpenUserDefinitions(); return 0;
    default: break;
    }
    if (RouteEditCommand(context.active, id)) return 0;
    if (InRange(id, cmd::kRecentComponentFirst, cmd::kRecentComponentLast)) {
        RecentComponentCommand(id);
        return 0;
    }
    if (InRange(id, cmd::kViewOptionFirst, cmd::kViewOptionLast)) {
        ToggleViewOption(context, id);
        return 0;
    }
    if (InRange(id, cmd::kPaletteFirst, cmd::kPaletteLast)) {
        // The Tools window is 0, the palettes 1 to 9.
        ToggleToolWindow(id - cmd::kPaletteFirst + 1);
        return 0;
    }
    if (InRange(id, cmd::kModeFirst, cmd::kModeLast)) {
        EditModeCommand(context, id);
        return 0;
    }
    if (InRange(id, cmd::kHelpTopicFirst, cmd::kHelpTopicLast)) {
        ShowHelpTopic(id, 0);
        return 0;
    }
    if (InRange(id, cmd::kRecentFileFirst, cmd::kRecentFileLast)) {
        OpenRecentFile(id - cmd::kRecentFileFirst);
        return 0;
    }
    if (InRange(id, cmd::kComponentMenuFirst, cmd::kComponentMenuFirst + ComponentDefinitionCount() - 1)) {
        ChooseComponentDefinition(context, id - cmd::kComponentMenuFirst);
        return 0;
    }
    return 1;
}

}  // namespace

void ChooseComponentByName(const std::string& name)
{
    ComponentDefinition* definition = FindComponentDefinition(name);
    if (definition == nullptr) return;
    SetChosenComponentDefinition(definition);
    WindowRecord* active = GetActiveChildRecord();
    if (active && active->kind == kWindowSchematic) SetEditMode(active, cmd::kModeComponent);
}

std::string CommandShortName(int commandId)
{
    const std::string text = LoadResString(commandId);
    const std::size_t feed = text.find('\n');
    if (feed != std::string::npos && feed + 1 < text.size()) return text.substr(feed + 1);
    return std::to_string(commandId);
}

void WarnNotAvailable(int commandId) { ReportMessage("E", kMsgNotAvailable, CommandShortName(commandId)); }

int RouteCommand(win::HWND, win::WPARAM wParam, win::LPARAM)
{
    const int id = static_cast<int>(wParam & 0xFFFF);
    CommandContext context;
    context.active = GetActiveChildRecord();
    context.kind = context.active ? context.active->kind : -1;
    context.topCircuit = GetTopCircuitRecord();
    // The commands of a performance window go to the one in front (F10, its menu commands, the
    // Scope and cursor commands); the others to the document window behind it.
    CommandContext performance = context;
    if (WindowRecord* front = GetFrontPerformanceRecord()) {
        performance.active = front;
        performance.kind = kWindowPerformance;
    }

    CountCommandUse(id);
    // The function menu's items are the text window's.
    if (InRange(id, cmd::kFunctionMenuFirst, cmd::kFunctionMenuLast)) return 1;
    // The model library window's keys: its accelerator table turns them into commands.
    if (context.kind == kWindowModelLibrary && InRange(id, cmd::kModelLibraryKeyFirst, cmd::kModelLibraryKeyLast)) {
        ModelEditorKeyCommand(context.active, id);
        return 0;
    }
    if (InRange(id, cmd::kCtrlKeyFirst, cmd::kCtrlKeyLast) && PlotKeyCommand(context, id) == 0) {
        RefreshToolButtonStates();
        return 0;
    }
    if (RoutePlotViewCommand(performance.active, id) == 0) {
        RefreshToolButtonStates();
        return 0;
    }
    if (InRange(id, cmd::kAdd3DWindow, cmd::kGraph3DWindowEntryLast)) return RouteGraph3DCommand(id, context.active);
    // The performance windows' commands, and the plot commands of a performance window.
    if (IsPerformanceCommand(id) ||
        (performance.kind == kWindowPerformance && (id == kCmdAddPerformancePlot || id == kCmdDeletePerformancePlot))) {
        RunPerformanceCommand(performance.active, id);
        RefreshToolButtonStates();
        return 0;
    }
    // Ctrl+Home, Ctrl+End, Ctrl+arrows, Ctrl+PgUp and Ctrl+PgDn of a schematic window.
    if (context.kind == kWindowSchematic && IsPageKeyCommand(id)) {
        PageKeyCommand(context.active, id);
        return 0;
    }
    if (id == cmd::kGoToPerformance) {
        if (performance.kind == kWindowAnalysis || performance.kind == kWindowPerformance)
            OpenGoToPerformanceDialog(performance.active);
        return 0;
    }
    if (id == cmd::kAnalysisCharacteristics && performance.kind == kWindowPerformance) {
        ChangePerformanceWindow(performance.active);
        return 0;
    }
    if (InRange(id, cmd::kDemoFirst, cmd::kDemoLast)) {
        PlayDemo(id - cmd::kDemoFirst);
        return 0;
    }
    if (id == cmd::kDemoMessage) {
        ShowDemoMessage();
        return 0;
    }
    if (id == cmd::kPrintSetup) {
        RunPrintSetup(context.active ? context.active->window : nullptr);
        return 0;
    }
    if (id == cmd::kPrint) {
        PrintWindowRecord(context.active);
        return 0;
    }
    if (id == cmd::kPrintPreview) {
        RunPrintPreview(context.active);
        return 0;
    }
    if (InRange(id, cmd::kProbeMenuFirst, cmd::kProbeMenuLast) && ProbeModeActive() && HandleProbeMenuCommand(id) == 0) return 0;
    // The analysis commands of the circuit in front: Transient, AC and DC and their probe forms
    // start the analysis; Run (F2) runs the open one.
    if (InRange(id, cmd::kAnalysisStartFirst, cmd::kAnalysisStartLast)) {
        WindowRecord* circuit = context.kind == kWindowSchematic || context.kind == kWindowTextCircuit
                                    ? context.active
                                    : context.topCircuit;
        if (circuit == nullptr) return 0;
        RunControl().probeFlag = id >= cmd::kProbeTransient ? 1 : 0;
        RunAnalysisCommand(circuit, id - (id >= cmd::kProbeTransient ? cmd::kProbeTransient : cmd::kTransientAnalysis));
        RefreshToolButtonStates();
        return 0;
    }
    if (id == cmd::kRun) {
        // In probe mode Run (F2) is the probe's New Run, as its menu shows.
        const RunControlState& rc = RunControl();
        if (ProbeModeActive() && rc.probeState != kProbeNone) {
            if (!rc.running && !rc.paused) HandleProbeMenuCommand(cmd::kProbeNewRun);
        } else {
            RunCurrentAnalysis();
        }
        return 0;
    }
    if (id == cmd::kStepping) {
        OpenSteppingDialog();
        return 0;
    }
    // The run's state and output: numeric output, State Variables, point reduction, animation.
    if (id == cmd::kNumericOutput || id == cmd::kStateVariablesEditor || id == cmd::kReduceDataPoints || id == cmd::kAnimateOptions) {
        if (!AnalysisOpen()) return 0;
        if (id == cmd::kNumericOutput) ShowNumericOutputWindow();
        if (id == cmd::kStateVariablesEditor) OpenStateVariablesEditor();
        if (id == cmd::kReduceDataPoints) OpenDataPointReduction();
        if (id == cmd::kAnimateOptions) OpenAnimateOptions();
        return 0;
    }
    if (id == cmd::kDeleteAllObjects) {
        if (context.kind != kWindowAnalysis) return 1;
        DeletePlotObjects(context.active, Analysis().analysisKind);
        return 0;
    }
    // The Characteristics dialog of the active analysis window.
    if (id == cmd::kAnalysisCharacteristics) {
        if (context.kind != kWindowAnalysis) return 1;
        OpenPlotCharacteristics(context.active);
        return 0;
    }
    // Limits only while an analysis is open; without one the command does nothing.
    if (id == cmd::kLimits) {
        if (AnalysisOpen()) OpenAnalysisLimitsDialog();
        return 0;
    }
    if (RouteMonteCarloCommand(id, context.active) == 0) {
        RefreshToolButtonStates();
        return 0;
    }
    if (RouteKnownCommand(id, context) == 0) {
        RefreshToolButtonStates();
        return 0;
    }
    // The component menu: its ids beyond the component list fall through to the probe handler,
    // as do the probe menus' own ids it did not take. Every other id is the frame's (the Windows
    // menu's list of windows among them) and keeps working in probe mode.
    if (ProbeModeActive() && (InRange(id, cmd::kProbeMenuFirst, cmd::kProbeMenuLast) ||
                              InRange(id, cmd::kComponentMenuFirst, cmd::kComponentMenuLast))) {
        WarnNotAvailable(id);
        return 0;
    }
    return 1;
}

}  // namespace kq5
