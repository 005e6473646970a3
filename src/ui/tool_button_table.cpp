/*
 * Holds the tool bar's button table and the default choice of the buttons each bar shows. The 149
 * rows are built once by MakeRows into a static reached only through Rows(), and ToolButtonRows
 * hands out a mutable span so that other code fills the per-row fields after flags in place.
 * FindToolButton searches the rows by command, and ToolCommandOf uses it to turn a component
 * button's id into its component's command. ApplyDefaultToolButtonChoice derives each row's shown
 * pair from its flag bits, then hides unnamed component buttons and the kDefaultHidden names.
 */
#include "ui/tool_button_table.h"

#include <algorithm>
#include <string_view>

#include "ui/component_buttons.h"
#include "core/char_classes.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

using R = ToolButtonRow;

// The n-th component button, 0 to 19.
constexpr std::uint32_t ComponentButton(int n) { return static_cast<std::uint32_t>(cmd::kComponentButtonFirst + n); }

// Table order matters: the bar lays its buttons out in it, and the last row is the palettes' list.
std::array<ToolButtonRow, kToolButtonRowCount> MakeRows()
{
    // TOFRONT, TOBACK and ANIMATE have a picture of their own, numbered as their command.
    return {{
        // File
        R{"OPENFILE", cmd::kOpen, 1010, 0, 0xA001, kGroupFile},
        R{"SAVEFILE", cmd::kSave, 1010, 1, 0xD3, kGroupFile},
        R{"SAVEAS", cmd::kSaveAs, 0, 0, 0x1000D3, kGroupFile},
        R{"REVERT", cmd::kRevert, 1010, 2, 0xD1, kGroupFile},
        R{"FILEDEL", cmd::kDeleteFile, 1010, 3, 0xA007, kGroupFile},
        R{"PPREVIEW", cmd::kPrintPreview, 1019, 1, 0x2003, kGroupFile},
        R{"PRINT", cmd::kPrint, 1019, 0, 0x2003, kGroupFile},
        R{"PRTSETUP", cmd::kPrintSetup, 1019, 2, 0xA007, kGroupFile},
        R{"LBR2LIB", cmd::kLibraryToSpice, 1017, 6, 0x81, kGroupFile},
        R{"LIB2LBR", cmd::kSpiceToLibrary, 1017, 4, 0x41, kGroupFile},
        R{"CIR2CKT", cmd::kSchematicToSpice, 1017, 7, 0x15, kGroupFile},
        R{"CIRVER1", cmd::kSchematicToVersion1, 0, 0, 0x100011, kGroupFile},
        // Shape-editor pictures: never on a bar.
        R{"POLYCLOS", cmd::kShapeClosedPolygon, 1009, 0, 0, kGroupFile},
        R{"POLYOPEN", cmd::kShapeOpenPolygon, 1009, 1, 0, kGroupFile},
        R{"PAN", cmd::kShapePan, 1009, 2, 0, kGroupFile},
        R{"SELNEXT", cmd::kShapeNextObject, 1009, 3, 0, kGroupFile},
        R{"DIP", cmd::kShapeBlock, 1009, 4, 0, kGroupFile},
        R{"TRANS", cmd::kShapeTransparent, 1009, 5, 0, kGroupFile},
        R{"SOLID", cmd::kShapeSolid, 1009, 6, 0, kGroupFile},
        R{"SEVEN", cmd::kShapeSevenSegment, 1009, 7, 0, kGroupFile},
        R{"LED", cmd::kShapeLed, 1009, 8, 0, kGroupFile},
        R{"SWITCH", cmd::kShapeSwitch, 1009, 10, 0, kGroupFile},
        // Edit
        R{"FINDCOMP", cmd::kFindComponent, 1017, 5, 0x15, kGroupEdit},
        R{"COLOR", cmd::kColor, 1016, 1, 0x2003, kGroupEdit},
        R{"FONT", cmd::kFont, 1016, 2, 0x2007, kGroupEdit},
        R{"ATTDISP", cmd::kAttributes, 1016, 8, 0x15, kGroupEdit},
        R{"TOFRONT", cmd::kBringToFront, cmd::kBringToFront, 0, 0x11, kGroupEdit},
        R{"TOBACK", cmd::kSendToBack, cmd::kSendToBack, 0, 0x15, kGroupEdit},
        R{"UNDO", cmd::kUndo, 1000, 0, 0x2003, kGroupEdit},
        R{"CUT", cmd::kCut, 1000, 1, 0x2003, kGroupEdit},
        R{"COPY", cmd::kCopy, 1000, 2, 0x2003, kGroupEdit},
        R{"PASTE", cmd::kPaste, 1000, 3, 0x2003, kGroupEdit},
        R{"CLEAR", cmd::kClear, 1000, 4, 0x2003, kGroupEdit},
        R{"SELECTAL", cmd::kSelectAll, 1000, 5, 0x80457, kGroupEdit},  // text windows too: their text is selected
        R{"PAGEADD", cmd::kAddPage, 1017, 2, 0x20011, kGroupEdit},
        R{"PAGEDEL", cmd::kDeletePage, 1017, 3, 0x20015, kGroupEdit},
        R{"FIND", cmd::kFind, 1016, 5, 0x2001, kGroupEdit},
        R{"REPEAT", cmd::kRepeatLastFind, 1017, 1, 0x2005, kGroupEdit},
        R{"MODEL", cmd::kAddModelStatements, 1016, 3, 0x55, kGroupEdit},
        // Box
        R{"STEP", cmd::kStepBox, 1002, 0, 0x11, kGroupBox},
        R{"MIRROR", cmd::kMirrorBox, 1002, 1, 0x11, kGroupBox},
        R{"ROTATE", cmd::kRotate, 1002, 2, 0x11, kGroupBox},
        R{"FLIPY", cmd::kFlipY, 1002, 3, 0x11, kGroupBox},
        R{"FILPX", cmd::kFlipX, 1002, 4, 0x15, kGroupBox},
        // Component buttons: user pictures 0 to 19
        R{"TCOMP01", ComponentButton(0), 0, 0, 0x11, kGroupComponent},
        R{"TCOMP02", ComponentButton(1), 1, 0, 0x11, kGroupComponent},
        R{"TCOMP03", ComponentButton(2), 2, 0, 0x11, kGroupComponent},
        R{"TCOMP04", ComponentButton(3), 3, 0, 0x11, kGroupComponent},
        R{"TCOMP05", ComponentButton(4), 4, 0, 0x11, kGroupComponent},
        R{"TCOMP06", ComponentButton(5), 5, 0, 0x11, kGroupComponent},
        R{"TCOMP07", ComponentButton(6), 6, 0, 0x11, kGroupComponent},
        R{"TCOMP08", ComponentButton(7), 7, 0, 0x11, kGroupComponent},
        R{"TCOMP09", ComponentButton(8), 8, 0, 0x11, kGroupComponent},
        R{"TCOMP10", ComponentButton(9), 9, 0, 0x11, kGroupComponent},
        R{"TCOMP11", ComponentButton(10), 10, 0, 0x11, kGroupComponent},
        R{"TCOMP12", ComponentButton(11), 11, 0, 0x11, kGroupComponent},
        R{"TCOMP13", ComponentButton(12), 12, 0, 0x11, kGroupComponent},
        R{"TCOMP14", ComponentButton(13), 13, 0, 0x11, kGroupComponent},
        R{"TCOMP15", ComponentButton(14), 14, 0, 0x11, kGroupComponent},
        R{"TCOMP16", ComponentButton(15), 15, 0, 0x11, kGroupComponent},
        R{"TCOMP17", ComponentButton(16), 16, 0, 0x11, kGroupComponent},
        R{"TCOMP18", ComponentButton(17), 17, 0, 0x11, kGroupComponent},
        R{"TCOMP19", ComponentButton(18), 18, 0, 0x11, kGroupComponent},
        R{"TCOMP20", ComponentButton(19), 19, 0, 0x15, kGroupComponent},
        // Windows
        R{"TILEH", cmd::kTileHorizontal, 1006, 0, 0x22003, kGroupWindows},
        R{"TILEV", cmd::kTileVertical, 1006, 1, 0x22003, kGroupWindows},
        R{"CASCADE", cmd::kCascade, 1006, 2, 0x22003, kGroupWindows},
        R{"MAKEMAX", cmd::kMaximize, 1006, 3, 0x22007, kGroupWindows},
        R{"CALC", cmd::kCalculator, 1016, 0, 0xA007, kGroupWindows},
        R{"TOOLEDIT", cmd::kToolBar, 1017, 8, 0x2007, kGroupWindows},
        // Options
        R{"DIGALL", cmd::kShowAllPaths, 1007, 2, 0x15, kGroupOptions},
        R{"PREF", cmd::kPreferences, 1014, 0, 0x2007, kGroupOptions},
        R{"GS", cmd::kGlobalSettings, 1014, 1, 0x2005, kGroupOptions},
        R{"ZOOMIN", cmd::kZoomIn, 1012, 0, 0xA0473, kGroupOptions},
        R{"ZOOMOUT", cmd::kZoomOut, 1012, 1, 0xA0477, kGroupOptions},
        // Mode
        R{"SELECT", cmd::kModeSelect, 1004, 0, 0x91673, kGroupMode},
        R{"COMP", cmd::kModeComponent, 1004, 1, 0x11, kGroupMode},
        R{"TEXT", cmd::kModeText, 1004, 2, 0x11, kGroupMode},
        R{"WIRE", cmd::kModeWire, 1004, 3, 0x11, kGroupMode},
        R{"WIRED", cmd::kModeWireD, 1004, 4, 0x11, kGroupMode},
        R{"GRAPHIC", cmd::kModeGraphic, 1004, 6, 0x91413, kGroupMode},
        R{"LINE", cmd::kModeLine, 1004, 7, 0x91413, kGroupMode},
        R{"ELLIPSE", cmd::kModeEllipse, 1004, 8, 0x91413, kGroupMode},
        R{"RECT", cmd::kModeRectangle, 1004, 9, 0x91413, kGroupMode},
        R{"DIAM", cmd::kModeDiamond, 1004, 10, 0x91413, kGroupMode},
        R{"ARC", cmd::kModeArc, 1004, 11, 0x91413, kGroupMode},
        R{"PIE", cmd::kModePie, 1004, 12, 0x91413, kGroupMode},
        R{"FLAG", cmd::kModeFlag, 1004, 13, 0x11, kGroupMode},
        R{"META", cmd::kModeMetafile, 1004, 21, 0x11, kGroupMode},
        R{"SCALE", cmd::kModeScale, 1004, 14, 0x80402, kGroupMode},
        R{"CURSOR", cmd::kModeCursor, 1004, 15, 0x90402, kGroupMode},
        R{"MEASUREH", cmd::kModeHorizontalTag, 1004, 16, 0x80402, kGroupMode},
        R{"MEASUREV", cmd::kModeVerticalTag, 1004, 17, 0x80402, kGroupMode},
        R{"TAG", cmd::kModePointTag, 1004, 18, 0x80402, kGroupMode},
        R{"TEXTABS", cmd::kModeTextAbs, 1004, 19, 0x91402, kGroupMode},
        R{"TEXTREL", cmd::kModeTextRel, 1004, 20, 0x80402, kGroupMode},
        R{"INFO", cmd::kModeInfo, 1016, 7, 0x51, kGroupMode},
        R{"HELP", cmd::kModeHelp, 1016, 6, 0x73, kGroupMode},
        R{"DIGTRC", cmd::kModePointToEndPaths, 1007, 0, 0x11, kGroupMode},
        R{"DIGTRC2", cmd::kModePointToPointPaths, 1007, 1, 0x15, kGroupMode},
        // View
        R{"GRIDTEXT", cmd::kViewGridText, 1001, 0, 0x33, kGroupView},
        R{"COMPTEXT", cmd::kViewAttributeText, 1001, 1, 0x33, kGroupView},
        R{"NODE", cmd::kViewNodeNumbers, 1001, 2, 0x33, kGroupView},
        R{"NODEV", cmd::kViewNodeVoltages, 1001, 3, 0x33, kGroupView},
        R{"PIN", cmd::kViewPinConnections, 1001, 4, 0x33, kGroupView},
        R{"COMMAND", cmd::kViewCommandText, 1001, 5, 0x33, kGroupView},
        R{"CROSS", cmd::kViewCrossHair, 1001, 6, 0x33, kGroupView},
        R{"GRID", cmd::kViewGrid, 1001, 7, 0x33, kGroupView},
        R{"BORDER", cmd::kViewBorder, 1001, 8, 0x33, kGroupView},
        R{"TITLE", cmd::kViewTitle, 1001, 9, 0x37, kGroupView},
        // Analysis
        R{"LIMITS", cmd::kLimits, 1015, 1, 0x82706, kGroupAnalysis},
        R{"STEPPING", cmd::kStepping, 1015, 3, 0x2706, kGroupAnalysis},
        R{"AGRAPH", cmd::kAnalysisWindow, 1015, 0, 0x2602, kGroupAnalysis},
        R{"ADETAILS", cmd::kAnalysisCharacteristics, 1018, 9, 0x2606, kGroupAnalysis},
        R{"AOUTPUT", cmd::kNumericOutput, 1008, 2, 0x2606, kGroupAnalysis},
        R{"VID", cmd::kStateVariablesEditor, 1015, 2, 0x2606, kGroupAnalysis},
        R{"MCOP", cmd::kMcOptions, 1015, 4, 0x2702, kGroupAnalysis},
        R{"MCADD", cmd::kMcAddHistogram, 1018, 6, 0x2702, kGroupAnalysis},
        R{"MCCHNG", cmd::kMcChangeHistogram, 1018, 7, 0x2702, kGroupAnalysis},
        R{"MCDEL", cmd::kMcDeleteHistograms, 1018, 8, 0x2706, kGroupAnalysis},
        R{"START", cmd::kRun, 1011, 0, 0x2002, kGroupAnalysis},
        R{"STOP", cmd::kStop, 1011, 1, 0x2002, kGroupAnalysis},
        R{"PAUSE", cmd::kPause, 1011, 2, 0x2106, kGroupAnalysis},
        R{"G3DADD", cmd::kAdd3DWindow, 1018, 3, 0x2102, kGroupAnalysis},
        R{"G3DCHNGE", cmd::kChange3DWindow, 1018, 4, 0x2102, kGroupAnalysis},
        R{"G3DDEL", cmd::kDelete3DWindow, 1018, 5, 0x2106, kGroupAnalysis},
        R{"PERFADD", cmd::kAddPerformanceWindow, 1018, 0, 0x2102, kGroupAnalysis},
        R{"PERFCHNG", cmd::kChangePerformanceWindow, 1018, 1, 0x2102, kGroupAnalysis},
        R{"PERFDEL", cmd::kDeletePerformanceWindow, 1018, 2, 0x2106, kGroupAnalysis},
        // Scope
        R{"DATAPTS", cmd::kDataPoints, 1003, 0, 0x80602, kGroupScope},
        R{"RULER", cmd::kRuler, 1003, 1, 0x80602, kGroupScope},
        R{"TOKENS", cmd::kTokens, 1003, 2, 0x80602, kGroupScope},
        R{"XAXIS", cmd::kHorizontalAxisGrids, 1003, 3, 0x80602, kGroupScope},
        R{"YAXIS", cmd::kVerticalAxisGrids, 1003, 4, 0x80602, kGroupScope},
        R{"MINORLOG", cmd::kMinorLogGrids, 1003, 5, 0x90602, kGroupScope},
        R{"BASELINE", cmd::kBaseLine, 1017, 0, 0x80606, kGroupScope},
        R{"GOTOX", cmd::kGoToX, 1013, 0, 0xD0402, kGroupScope},
        R{"GOTOY", cmd::kGoToY, 1013, 1, 0xD0402, kGroupScope},
        R{"GOTOPERF", cmd::kGoToPerformance, 1013, 2, 0xD0406, kGroupScope},
        R{"ANIMATE", cmd::kAnimateOptions, cmd::kAnimateOptions, 0, 0x2106, kGroupScope},
        // Cursor
        R{"NEXT", cmd::kSearchNext, 1005, 0, 0x90402, kGroupCursor},
        R{"PEAK", cmd::kSearchPeak, 1005, 1, 0x90402, kGroupCursor},
        R{"VALLEY", cmd::kSearchValley, 1005, 2, 0x90402, kGroupCursor},
        R{"HIGH", cmd::kSearchHigh, 1005, 3, 0x90402, kGroupCursor},
        R{"LOW", cmd::kSearchLow, 1005, 4, 0x90402, kGroupCursor},
        R{"INFLECTN", cmd::kSearchInflection, 1005, 5, 0x90402, kGroupCursor},
        R{"GHIGH", cmd::kSearchGlobalHigh, 1005, 6, 0x90402, kGroupCursor},
        R{"GLOW", cmd::kSearchGlobalLow, 1005, 7, 0x90406, kGroupCursor},
        // The palettes' list box
        R{"", kPaletteListControl, 0, 0, 0x11, kGroupFile},
    }};
}

// Every access goes through here, so the table is built on first use and does not depend on the
// order in which statics of different files start.
std::array<ToolButtonRow, kToolButtonRowCount>& Rows()
{
    // Built once, on the first call; ResetToolButtonRowsForTests assigns a fresh MakeRows result
    // over it, which is why the array is not const.
    static std::array<ToolButtonRow, kToolButtonRowCount> rows = MakeRows();
    return rows;
}

// Matched against row names by exact, case-sensitive comparison in ApplyDefaultToolButtonChoice; a
// name with no row matches nothing and has no effect. Its 30 entries are the count given in the
// header.
constexpr const char* kDefaultHidden[] = {
    "PRTSETUP", "DIGTRC",  "DIGALL",  "DIGTRC2", "ADETAILS", "REPEAT",   "MCADD",   "MCCHNG",
    "MCDEL",    "G3DADD",  "G3DCHNGE", "G3DDEL", "PERFADD",  "PERFCHNG", "PERFDEL", "LINE",
    "ELLIPSE",  "RECT",    "DIAM",    "ARC",     "PIE",      "PAGEADD",  "PAGEDEL", "TOOLEDIT",
    "LBR2LIB",  "LIB2LBR", "CIR2CKT", "FILEDEL", "SELECTAL", "MINORLOG",
};

}  // namespace

// The span covers all kToolButtonRowCount rows, the palettes' list row last, and writes through it
// change the one shared table.
std::span<ToolButtonRow> ToolButtonRows() { return Rows(); }

void ResetToolButtonRowsForTests()
{
    // Replacing the whole array drops everything written since: shown sets, picture handles,
    // ownsBitmap, states and component commands all return to their member defaults.
    Rows() = MakeRows();
    // Must come after the assignment: MakeRows leaves onSchematic and onAnalysis at 0, so without
    // this every button would be hidden on both bars.
    SetDefaultToolButtonChoice();
}

int FindToolButton(std::uint32_t command)
{
    const auto& rows = Rows();
    // A linear search over all rows; the first row with the command wins, and a command in no row
    // gives -1.
    for (int i = 0; i < kToolButtonRowCount; ++i) {
        if (rows[static_cast<std::size_t>(i)].command == command) return i;
    }
    return -1;
}

// A component row is known by its group alone, so a row moved to another group is no longer
// treated as a component button.
bool IsComponentButtonRow(const ToolButtonRow& row) { return row.group == kGroupComponent; }

std::uint32_t ToolCommandOf(std::uint32_t buttonId)
{
    // The row of ComponentButton(3), for example, sends its componentCommand rather than its own
    // id; until other code sets that field it is still 0 from MakeRows, so 0 comes back. Any other
    // id, found or not, is returned unchanged.
    int index = FindToolButton(buttonId);
    if (index >= 0 && IsComponentButtonRow(Rows()[static_cast<std::size_t>(index)]))
        return Rows()[static_cast<std::size_t>(index)].componentCommand;
    return buttonId;
}

// The span points at the static array, so it stays valid for the life of the program.
std::span<const char* const> DefaultHiddenToolButtons() { return kDefaultHidden; }

// Both members of the chosen pair are rewritten on every row, the palettes' list row included, so
// no earlier choice survives.
void ApplyDefaultToolButtonChoice(bool workingCopies)
{
    for (ToolButtonRow& row : Rows()) {
        // The references pick the pair to write: with workingCopies only the Tool Bar dialog's
        // dlg* pair changes, and the on* pair that the bars show is left as it was.
        std::uint8_t& schematic = workingCopies ? row.dlgSchematic : row.onSchematic;
        std::uint8_t& analysis = workingCopies ? row.dlgAnalysis : row.onAnalysis;
        // The flag bits give the starting choice: OPENFILE's 0xA001 has 0x1 but not 0x2, so it is
        // shown with no analysis open and hidden with one; LIMITS' 0x82706 has 0x2 only, the other
        // way round.
        schematic = (row.flags & kToolOnSchematicBar) ? 1 : 0;
        analysis = (row.flags & kToolOnAnalysisBar) ? 1 : 0;
        // A component row's bitmap field is its picture number 0 to 19, used to ask for the
        // button's component name with the same working-copy flag; an unnamed button is hidden on
        // both bars whatever its flags say.
        if (IsComponentButtonRow(row) && ComponentButtonName(static_cast<int>(row.bitmap), workingCopies).empty())
            schematic = analysis = 0;
        // Applied last, so it overrides the flags: SELECTAL's 0x80457 sets both bar bits, yet the
        // row ends hidden on both.
        for (std::string_view hidden : kDefaultHidden) {
            if (hidden == row.name) schematic = analysis = 0;
        }
    }
}

void SetDefaultToolButtonChoice()
{
    // Runs first, with the same false argument, so that the component names read in
    // ApplyDefaultToolButtonChoice are taken after this reset and not before it.
    ResetComponentButtonPictures(false);
    ApplyDefaultToolButtonChoice(false);
}

}  // namespace kq5
