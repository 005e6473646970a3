/*
 * Counts how often commands are used, in a process-wide UsageState whose rows start as a copy of
 * kCommandUseTable with zero counts, next to the circuit statistics. CountCommandUse folds ids of
 * a numbered family, and component menu ids below the component definition count, onto one id,
 * then increments the first row with that id. CommandUseCount and CommandUseCountOfKey read the
 * counts back by id or by case-blind key. componentDefinitionCount in the statistics must be set
 * before component menu ids can fold; until then they match no row.
 */
#include "ui/usage_file.h"

#include "ui/program_settings.h"
#include "core/char_classes.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Rows are searched in this order and the first match wins. Ids of the numbered families are
// their first ids. Rows whose command is not known carry 0 and are never counted.
constexpr std::array<CommandUseRow, kCommandUseRowCount> kCommandUseTable = {{
    {kUsageProgramStart, "KQ5", 0}, {cmd::kNew, "New", 0}, {cmd::kOpen, "Openfile", 0}, {cmd::kSave, "Savefile", 0},
    {cmd::kSaveAs, "Saveas", 0}, {cmd::kLibraryToSpice, "Lbr2Lib", 0}, {cmd::kSpiceToLibrary, "Lib2Lbr", 0},
    {cmd::kSchematicToVersion1, "SaveVersion1", 0}, {cmd::kSchematicToSpice, "Cir2Ckt", 0},
    {cmd::kRevert, "Revert", 0}, {cmd::kDeleteFile, "DeleteFile", 0}, {cmd::kPrintPreview, "PrintPreview", 0},
    {cmd::kPrint, "Print", 0}, {cmd::kPrintSetup, "PrintSetup", 0}, {cmd::kRecentFileFirst, "LastLoaded", 0},
    {cmd::kUndo, "Undo", 0}, {cmd::kCut, "Cut", 0}, {cmd::kCopy, "Copy", 0}, {cmd::kPaste, "Paste", 0},
    {cmd::kClear, "Clear", 0}, {cmd::kSelectAll, "SelectAll", 0}, {cmd::kCopyVisibleBmp, "CopyMDI", 0},
    {cmd::kCopySelectBoxBmp, "CopyMDISelect", 0}, {cmd::kCopyWindowToWmfFile, "CopyMDItoPictureFile", 0},
    {cmd::kCopyWindowWmf, "CopyWMFtoClipBoard", 0}, {cmd::kAddPage, "AddPage", 0},
    {cmd::kDeletePage, "DeletePage", 0}, {cmd::kAddModelStatements, "Model", 0}, {cmd::kStepBox, "Step", 0},
    {cmd::kMirrorBox, "Mirror", 0}, {cmd::kRotate, "Rotate", 0}, {cmd::kFlipX, "FlipX", 0}, {cmd::kFlipY, "FlipY", 0},
    {cmd::kAttributes, "AttDisplay", 0}, {cmd::kCharacteristics, "Details", 0},
    {cmd::kFrontCharacteristics, "CircuitDetails", 0}, {cmd::kColor, "Color", 0}, {cmd::kFont, "Font", 0},
    {cmd::kBringToFront, "Tofront", 0}, {cmd::kSendToBack, "Toback", 0}, {cmd::kFind, "Find", 0},
    {cmd::kRepeatLastFind, "Repeat", 0}, {cmd::kFindAgain, "F3", 0}, {cmd::kReplace, "Replace", 0},
    {cmd::kComponentMenuFirst, "Components", 0}, {cmd::kFindComponent, "FindComponent", 0},
    {cmd::kRecentComponentFirst, "LastComp", 0}, {cmd::kCascade, "Cascade", 0}, {cmd::kTileVertical, "TileV", 0},
    {cmd::kTileHorizontal, "TileH", 0}, {cmd::kArrangeIcons, "ArrangeIcon", 0}, {cmd::kMaximize, "MakeMax", 0},
    {cmd::kZoomIn, "ZoomIn", 0}, {cmd::kZoomOut, "ZoomOut", 0}, {cmd::kToggleDrawingText, "Toggletext", 0},
    {cmd::kSplitHorizontal, "SplitCirTextH", 0}, {cmd::kSplitVertical, "SplitCirTextV", 0},
    {cmd::kShowFullWindow, "NormalCir", 0}, {cmd::kComponentEditor, "ComponentEditor", 0},
    {cmd::kModelProgram, "Model", 0}, {cmd::kShapeEditor, "ShapeEditor", 0}, {cmd::kCalculator, "Calculator", 0},
    {cmd::kToolBar, "Tooledit", 0}, {cmd::kToolsWindow, "Tools", 0}, {cmd::kHelpBar, "Stbar", 0},
    {cmd::kModeSelect, "Select", 0}, {cmd::kModeComponent, "Component", 0}, {cmd::kModeText, "Text", 0},
    {cmd::kModeWire, "Wire", 0}, {cmd::kModeWireD, "WireD", 0}, {cmd::kModeLine, "Line", 0},
    {cmd::kModeRectangle, "Rectangle", 0}, {cmd::kModeDiamond, "Diam", 0}, {cmd::kModeEllipse, "Ellipse", 0},
    {cmd::kModeArc, "Arc", 0}, {cmd::kModePie, "Pie", 0}, {cmd::kModeFlag, "Flag", 0}, {cmd::kModeScale, "Scale", 0},
    {cmd::kModeCursor, "Cursor", 0}, {cmd::kModeTextAbs, "TextAbs", 0}, {cmd::kModeTextRel, "TextRel", 0},
    {cmd::kModePointTag, "Tag", 0}, {cmd::kModeHorizontalTag, "MeasureH", 0}, {cmd::kModeVerticalTag, "MeasureV", 0},
    {cmd::kModeHelp, "Help", 0}, {cmd::kModeInfo, "Info", 0}, {cmd::kModePointToEndPaths, "Digtrace", 0},
    {cmd::kModePointToPointPaths, "Digtrace2", 0}, {cmd::kModeGraphic, "Graphic", 0},
    {cmd::kModeMetafile, "Picture", 0}, {cmd::kViewAttributeText, "Comptext", 0}, {cmd::kViewGridText, "Text", 0},
    {cmd::kViewCommandText, "Command", 0}, {cmd::kViewNodeNumbers, "Node", 0}, {cmd::kViewNodeVoltages, "Nodev", 0},
    {cmd::kViewPinConnections, "Pin", 0}, {cmd::kViewGrid, "Grid", 0}, {cmd::kViewCrossHair, "Cross", 0},
    {cmd::kViewBorder, "Border", 0}, {cmd::kViewTitle, "Title", 0}, {cmd::kShowAllPaths, "Digalllist", 0},
    {cmd::kRenameComponents, "RenameComponents", 0}, {cmd::kRenameDefines, "RenameDefines", 0},
    {cmd::kPreferences, "Preferences", 0}, {cmd::kGlobalSettings, "GlobalSettings", 0},
    {cmd::kUserDefinitions, "USERDEF", 0}, {cmd::kTitleBlock, "TitleBlock", 0}, {cmd::kPalette1, "Tools1", 0},
    {cmd::kPalette2, "Tools2", 0}, {cmd::kPalette3, "Tools3", 0}, {cmd::kPalette4, "Tools4", 0},
    {cmd::kPalette5, "Tools5", 0}, {cmd::kPalette6, "Tools6", 0}, {cmd::kPalette7, "Tools7", 0},
    {cmd::kPalette7, "Tools7", 0}, {cmd::kPalette8, "Tools8", 0}, {cmd::kTransientAnalysis, "Transient", 0},
    {cmd::kAcAnalysis, "AC", 0}, {cmd::kDcAnalysis, "DC", 0}, {cmd::kProbeTransient, "TransientProbe", 0},
    {cmd::kProbeAc, "ACProbe", 0}, {cmd::kProbeDc, "DCProbe", 0}, {cmd::kHelpContents, "HelpContents", 0},
    {cmd::kHelpSearch, "HelpSearch", 0}, {cmd::kProductSupport, "HelpSupport", 0}, {cmd::kAbout, "About", 0},
    {cmd::kDemoGeneral, "Demo", 0}, {cmd::kRun, "Run", 0}, {cmd::kPause, "Pause", 0}, {cmd::kStop, "Stop", 0},
    {cmd::kLimits, "Limits", 0}, {cmd::kStepping, "Stepping", 0}, {cmd::kAnalysisWindow, "Analysisgraph", 0},
    {cmd::kAnalysisCharacteristics, "AnalysisDetail", 0}, {cmd::kGraph3DWindowEntryFirst, "Graph3D", 0},
    {cmd::kAdd3DWindow, "Graph3DAdd", 0}, {cmd::kChange3DWindow, "Graph3DChange", 0},
    {cmd::kDelete3DWindow, "Graph3DDel", 0}, {cmd::kPerformanceWindowEntryFirst, "Performance", 0},
    {cmd::kAddPerformanceWindow, "PerformanceAdd", 0}, {cmd::kChangePerformanceWindow, "PerformanceChange", 0},
    {cmd::kDeletePerformanceWindow, "PerformanceDel", 0}, {cmd::kNumericOutput, "Analysisoutput", 0},
    {cmd::kStateVariablesEditor, "StateVar", 0}, {cmd::kDspParameters, "DSP", 0},
    {cmd::kReduceDataPoints, "ReduceDataPoints", 0}, {cmd::kExitProbe, "ExitAnalysis", 0},
    {cmd::kMcOptions, "MCOptions", 0}, {cmd::kMonteCarloFunctionFirst, "MC", 0}, {cmd::kMcAddHistogram, "MCAdd", 0},
    {cmd::kMcChangeHistogram, "MCChange", 0}, {cmd::kMcDeleteHistograms, "MCDel", 0},
    {cmd::kMcStatistics, "MCOutput", 0}, {cmd::kDeleteAllObjects, "RemoveAllText", 0},
    {cmd::kAutoScale, "AutoScale", 0}, {cmd::kCtrlHome, "Home", 0}, {cmd::kDataPoints, "DataPoints", 0},
    {cmd::kRuler, "Ruler", 0}, {cmd::kTokens, "Tokens", 0}, {cmd::kHorizontalAxisGrids, "XAxis", 0},
    {cmd::kVerticalAxisGrids, "YAxis", 0}, {cmd::kMinorLogGrids, "MinorLog", 0}, {cmd::kBaseLine, "BaseLine", 0},
    {cmd::kSearchNext, "Next", 0}, {cmd::kSearchPeak, "Peak", 0}, {cmd::kSearchValley, "Valley", 0},
    {cmd::kSearchHigh, "High", 0}, {cmd::kSearchLow, "Low", 0}, {cmd::kSearchInflection, "Inflection", 0},
    {0, "SingleStep", 0}, {cmd::kGoToX, "GotoX", 0}, {cmd::kGoToY, "GotoY", 0}, {cmd::kTagLeft, "AddLeft", 0},
    {cmd::kTagRight, "AddRight", 0}, {cmd::kTagHorizontal, "AddDeltah", 0}, {cmd::kTagVertical, "AddDeltav", 0},
    {cmd::kAlignCursors, "AlignCursors", 0}, {cmd::kSameYScales, "SameYScales", 0},
    {cmd::kProbeNewRun, "ProbeNewRun", 0}, {cmd::kProbeRemove, "ProbeRemove", 0},
    {cmd::kProbeDeleteAll, "ProbeRemoveAll", 0}, {cmd::kProbeSeparate, "ProbeSeparateAD", 0},
    {cmd::kProbeOneTrace, "ProbeOneTrace", 0}, {cmd::kProbeManyTraces, "ProbeManyTraces", 0},
    {cmd::kProbeSaveAll, "ProbeSaveAll", 0}, {cmd::kProbeSaveVI, "ProbeSaveVI", 0},
    {cmd::kGoToPerformance, "GotoPerformance", 0}, {cmd::kStatistics, "Statistics", 0}, {kUsageHelpWindow, "More", 0},
    {kUsageStepping, "DoStepping", 0}, {kUsageMonteCarlo, "DoMonteCarlo", 0}, {kUsageStatusBarAtStart, "HasSTBAR", 0},
}};

// An inclusive id range whose members are all counted under first.
struct Family {
    std::uint32_t first;
    std::uint32_t last;
};
constexpr Family kFamilies[] = {
    {cmd::kRecentComponentFirst, cmd::kRecentComponentLast},
    {cmd::kRecentFileFirst, cmd::kRecentFileLast},
    {cmd::kPerformanceWindowEntryFirst, cmd::kPerformanceWindowEntryLast},
    {cmd::kGraph3DWindowEntryFirst, cmd::kGraph3DWindowEntryLast},
    {cmd::kMonteCarloFunctionFirst, cmd::kMonteCarloFunctionLast},
};

// A negative definition count is treated as 0, so then no component menu id folds.
int NonNegative(int value) { return value < 0 ? 0 : value; }

}  // namespace

UsageState& Usage()
{
    // Built once from the table: every count starts at 0 and the statistics at their defaults.
    static UsageState state{kCommandUseTable, {}};
    return state;
}

// Restores the table's zero counts and clears all statistics, including the path and the component
// definition count.
void ResetUsageForTests() { Usage() = UsageState{kCommandUseTable, {}}; }

void CountCommandUse(std::uint32_t id)
{
    // Nothing is counted while a demo plays or a batch run is in progress.
    if (Settings().demoRunning || Settings().batchRun) return;
    // The first family containing the id wins, e.g. the fourth recent file, kRecentFileFirst + 3,
    // is counted as kRecentFileFirst.
    for (const Family& family : kFamilies) {
        if (id >= family.first && id <= family.last) {
            id = family.first;
            break;
        }
    }
    const int definitions = Usage().statistics.componentDefinitionCount;
    // With a definition count of 5, ids kComponentMenuFirst to kComponentMenuFirst + 4 fold onto
    // it; kComponentMenuFirst + 5 is left as it is.
    if (id >= cmd::kComponentMenuFirst && id < cmd::kComponentMenuFirst + static_cast<std::uint32_t>(NonNegative(definitions)))
        id = cmd::kComponentMenuFirst;
    // Returning on 0 means the table's rows with id 0 can never be counted.
    if (id == 0) return;
    // Only the first row with the id is incremented; an id no row has falls through and is
    // ignored.
    for (CommandUseRow& row : Usage().rows) {
        if (row.id == id) {
            ++row.count;
            return;
        }
    }
}

std::uint32_t CommandUseCount(std::uint32_t id)
{
    // No folding happens here, so a family is read through its first id; an unknown id and a
    // never-used one both give 0.
    for (const CommandUseRow& row : Usage().rows)
        if (row.id == id) return row.count;
    return 0;
}

std::uint32_t CommandUseCountOfKey(std::string_view key, int occurrence)
{
    for (const CommandUseRow& row : Usage().rows)
        if (EqualsNoCase(row.key, key) && --occurrence == 0) return row.count;
    return 0;
}

}  // namespace kq5
