/*
 * Decides the enabled state of each main tool bar button from a ToolButtonSituation snapshot,
 * stores it in the shared ToolButtonRows table and repaints changed buttons on slot 0's window.
 * ComputeToolButtonStates drives this: for each row it combines IsToolButtonShown's availability,
 * ToolButtonStateFor's rules and EditStateFor's edit states, then hands the result to
 * SetToolButtonState. The same file lays out slot 0's buttons or a palette's list inside the ten
 * DockedBars slots, and ComputeBarRect sizes each bar by its dock position by calling
 * LayoutToolButtons. Palettes are hidden and restored around runs and demos by mark.
 * BindComponentToolButtons clears the onSchematic and onAnalysis flags of unmatched component
 * rows, and IsToolButtonShown then reads those flags.
 */
#include "ui/tool_buttons.h"

#include <algorithm>

#include "ui/component_buttons.h"
#include "ui/font_select.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "platform/gdi_objects.h"
#include "platform/paint.h"
#include "platform/text.h"
#include "platform/win_styles.h"
#include "platform/window.h"
#include "generated/commands.h"

namespace kq5 {

void InvalidateDlgItem(win::HWND bar, int commandId)
{
    if (!bar) return;
    win::HWND button = win::GetDlgItem(bar, commandId);
    if (button) win::InvalidateRect(button, nullptr, win::TRUE);
}

namespace {

// Both schematic kinds count as schematics; whether analysis is open is checked separately by the
// callers.
bool IsSchematicKind(int kind) { return kind == kWindowSchematic || kind == kWindowPlainSchematic; }
bool IsTextKind(int kind) { return kind == kWindowTextCircuit; }

// The command's own rule; true when it disables the button.
bool OwnRuleDisables(std::uint32_t command, const ToolButtonSituation& s)
{
    // A paused run counts as active, so Run stays disabled and Stop and Pause stay enabled while
    // paused.
    const bool runActive = s.running || s.paused;
    // With an analysis open, a text circuit window that is not the current document's window can
    // still be saved and reverted.
    const bool textNotCurrent = IsTextKind(s.kind) && !s.isCurrentDocument;
    switch (command) {
    // Enabled only on a schematic outside analysis with at least two pages, e.g. pageCount 2
    // enables it and pageCount 1 disables it, so the last page cannot be deleted.
    case cmd::kDeletePage: return !(IsSchematicKind(s.kind) && !s.analysisOpen && s.pageCount > 1);
    case cmd::kRevert: return s.untitled || (s.analysisOpen && !textNotCurrent);
    case cmd::kSave:
    case cmd::kSaveAs: return s.analysisOpen && !textNotCurrent;
    // Always disabled in a model library window, and during an active run in any window except a
    // schematic.
    case cmd::kPrint: return s.kind == kWindowModelLibrary || (runActive && !IsSchematicKind(s.kind));
    case cmd::kPrintPreview: return !s.canPrint || runActive;
    case cmd::kRun: return runActive;
    // A paused run is stopped as a running one is (Esc does it too).
    case cmd::kStop: return !runActive;
    case cmd::kPause: return !runActive;
    default: break;
    }
    // These commands are disabled while a run is active with an analysis open; otherwise they
    // break out to the third switch, so their own count rules still apply.
    switch (command) {
    case cmd::kStepping: case cmd::kNumericOutput: case cmd::kAnalysisCharacteristics: case cmd::kMcOptions: case cmd::kMcAddHistogram: case cmd::kMcDeleteHistograms:
    case cmd::kAddPerformanceWindow: case cmd::kDeletePerformanceWindow: case cmd::kAdd3DWindow: case cmd::kDelete3DWindow:
        if (s.analysisOpen && runActive) return true;
        break;
    default: break;
    }
    switch (command) {
    // At most ten histograms: with histogramCount 9 and Monte Carlo data the button is enabled,
    // and with 10 it is disabled.
    case cmd::kMcAddHistogram: return !(s.histogramCount < 10 && s.monteCarloData);
    case cmd::kMcChangeHistogram: return s.kind != kWindowMonteCarlo;
    case cmd::kMcDeleteHistograms: return s.histogramCount < 1;
    case cmd::kAddPerformanceWindow: return !(s.performanceWindows < 10 && (s.steppedData || s.monteCarloData));
    case cmd::kChangePerformanceWindow: return s.kind != kWindowPerformance;
    case cmd::kDeletePerformanceWindow: return s.performanceWindows < 1;
    // Needs room below ten 3D windows, a plot with curves and at least one stepped case.
    case cmd::kAdd3DWindow: return !(s.threeDWindows < 10 && s.plotHasCurves && s.steppedCases >= 1);
    case cmd::kChange3DWindow: return s.kind != kWindow3D;
    case cmd::kDelete3DWindow: return s.threeDWindows < 1;
    case cmd::kAnalysisCharacteristics: return !((s.kind == kWindowAnalysis || s.kind == kWindowPerformance) && s.plotHasCurves);
    // Disabled only in a schematic with analysis open and no voltages; in any other window this
    // rule leaves the button alone.
    case cmd::kViewNodeVoltages: return IsSchematicKind(s.kind) && s.analysisOpen && !s.nodeVoltagesAvailable;
    case cmd::kShowAllPaths: return !s.digitalPathData;
    // A netlist's limits are edited as a drawn circuit's are (what changes is written back into
    // its analysis lines), so Limits stays for it; a netlist has no drawing to animate.
    case cmd::kLimits: return s.analysisOpen && s.analysisState != 0;
    // Animate options are also disabled when the current document is a text circuit, even with
    // analysis state 0.
    case cmd::kAnimateOptions: return s.analysisOpen && (s.analysisState != 0 || s.currentDocumentIsText);
    default: return false;
    }
}

// Whether one of the row's window bits fits the active window.
bool WindowBitsMatch(std::uint32_t flags, const ToolButtonSituation& s)
{
    // Any single matching bit is enough; schematic bits are split by whether an analysis is open,
    // and analysis plot bits by whether the plot has curves.
    if ((flags & kToolInSchematic) && IsSchematicKind(s.kind) && !s.analysisOpen) return true;
    if ((flags & kToolInSchematicAnalysis) && IsSchematicKind(s.kind) && s.analysisOpen) return true;
    if ((flags & kToolInTextNetlist) && IsTextKind(s.kind)) return true;
    if ((flags & kToolInModelLibrary) && s.kind == kWindowModelLibrary) return true;
    if ((flags & kToolInEmptyPlot) && s.kind == kWindowAnalysis && !s.plotHasCurves) return true;
    if ((flags & kToolInPlotWithCurves) && s.kind == kWindowAnalysis && s.plotHasCurves) return true;
    if ((flags & kToolInMonteCarlo) && s.kind == kWindowMonteCarlo) return true;
    if ((flags & kToolIn3D) && s.kind == kWindow3D) return true;
    if ((flags & kToolInPerformance) && s.kind == kWindowPerformance) return true;
    return false;
}

// The edit buttons follow the window's own edit state.
int EditStateFor(std::uint32_t command, const ToolButtonSituation& s)
{
    // Windows other than schematic or text impose no edit restriction here, so their edit buttons
    // depend only on ToolButtonStateFor.
    if (!IsSchematicKind(s.kind) && !IsTextKind(s.kind)) return 0;
    switch (command) {
    // Undo, Cut, Clear and Paste are also disabled while an analysis is open; Copy and Select All
    // ignore it.
    case cmd::kUndo: return (!s.canUndo || s.analysisOpen) ? 1 : 0;
    case cmd::kCut:
    case cmd::kClear: return (!s.hasSelection || s.analysisOpen) ? 1 : 0;
    case cmd::kCopy: return s.hasSelection ? 0 : 1;
    case cmd::kPaste: return (!s.clipboardFull || s.analysisOpen) ? 1 : 0;
    case cmd::kSelectAll: return s.hasItems ? 0 : 1;
    default: return 0;
    }
}

}  // namespace

// The checks run in order and the first that disables wins: an unknown command, then busy, then no
// active child. With no child, only rows flagged kToolWithoutChild are enabled and the command's
// own rules are never consulted. After that come the own rule, the need for curves and the window
// bits, and kToolInAnyWindow skips the window bits.
int ToolButtonStateFor(std::uint32_t command, const ToolButtonSituation& s)
{
    int index = FindToolButton(command);
    if (index < 0) return 1;
    const std::uint32_t flags = ToolButtonRows()[static_cast<std::size_t>(index)].flags;
    if (s.busy && !(flags & kToolChangesWhileBusy)) return 1;
    if (!s.childActive) return (flags & kToolWithoutChild) ? 0 : 1;
    if (OwnRuleDisables(command, s)) return 1;
    if ((flags & kToolNeedsCurves) && !s.plotHasCurves) return 1;
    if (!(flags & kToolInAnyWindow) && !WindowBitsMatch(flags, s)) return 1;
    return 0;
}

bool IsToolButtonShown(int slot, int row, const ToolButtonSituation& s, bool* disabled)
{
    // The out-flag is cleared first, so an out-of-range row or slot reports shown false and
    // disabled false.
    if (disabled) *disabled = false;
    if (row < 0 || row >= kToolButtonRowCount || slot < 0 || slot >= kToolSlotCount) return false;
    const ToolButtonRow& r = ToolButtonRows()[static_cast<std::size_t>(row)];
    // The list row appears only on palette slots (slot above 0) that have entries; slot 0 never
    // shows it.
    if (row == kToolListRow) return slot > 0 && !DockedBars()[static_cast<std::size_t>(slot)].entries.empty();
    // Every other row lives only on slot 0 and never when it is menu-only.
    if (slot != 0 || (r.flags & kToolMenuOnly)) return false;
    bool available;
    bool chosen;
    // Availability comes from the row's bar flags, and "chosen" from the per-bar onSchematic or
    // onAnalysis choice; the bar in force depends on whether an analysis is open.
    if (!s.analysisOpen) {
        available = (r.flags & kToolOnSchematicBar) != 0;
        chosen = r.onSchematic != 0;
    } else {
        available = (r.flags & kToolOnAnalysisBar) && !((r.flags & kToolHiddenByAnalysisState) && s.analysisState != 0);
        chosen = r.onAnalysis != 0;
    }
    // Only an unavailable row is flagged disabled; an available row that is merely not chosen is
    // hidden but not flagged.
    if (!available && disabled) *disabled = true;
    return available && chosen;
}

bool SetToolButtonState(std::uint32_t command, int state, bool busy)
{
    int index = FindToolButton(command);
    if (index < 0) return false;
    ToolButtonRow& row = ToolButtonRows()[static_cast<std::size_t>(index)];
    // An unchanged state returns false without a repaint, so callers can use the result to collect
    // real changes.
    if (row.state == state) return false;
    if (busy && !(row.flags & kToolChangesWhileBusy)) return false;
    row.state = static_cast<std::int16_t>(state);
    // Only slot 0's window is repainted, and nothing happens while it has no window.
    InvalidateDlgItem(DockedBars()[0].window, static_cast<int>(command));
    return true;
}

std::vector<std::uint32_t> ComputeToolButtonStates(const ToolButtonSituation& s)
{
    std::vector<std::uint32_t> changed;
    for (int i = 0; i < kToolButtonRowCount; ++i) {
        const ToolButtonRow& row = ToolButtonRows()[static_cast<std::size_t>(i)];
        // The list row has no command state and is skipped.
        if (i == kToolListRow) continue;
        bool unavailable = false;
        // The shown result is ignored here; only the unavailable flag feeds the state, so hidden
        // but available buttons still get correct states.
        IsToolButtonShown(0, i, s, &unavailable);
        // Any of the three sources being nonzero makes the state 1 (disabled).
        int state = (unavailable || ToolButtonStateFor(row.command, s) || EditStateFor(row.command, s)) ? 1 : 0;
        // Rows locked while busy keep their old state and are not reported as changed.
        if (SetToolButtonState(row.command, state, s.busy)) changed.push_back(row.command);
    }
    return changed;
}

std::array<DockedBar, kToolSlotCount>& DockedBars()
{
    // Function-local static shared by every function here: slot 0 is the main bar, and the higher
    // slots are palettes holding entry lists.
    static std::array<DockedBar, kToolSlotCount> bars;
    return bars;
}

void ResetDockedBarsForTests() { DockedBars() = {}; }

namespace {

// The palette's list is measured in the font its list box shows: the widest entry and the line.
win::SIZE PaletteListSize(const std::vector<std::string>& entries)
{
    // The text is measured on the screen DC with the system font selected, and the old font is
    // restored before the DC is released.
    win::HDC dc = win::GetDC(nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, win::GetStockObject(win::SYSTEM_FONT));
    win::TEXTMETRIC tm;
    win::GetTextMetrics(dc, &tm);
    win::LONG widest = 0;
    for (const std::string& entry : entries) widest = std::max(widest, win::GetTextExtent(dc, entry).cx);
    win::SelectObject(dc, old);
    win::ReleaseDC(nullptr, dc);
    // Widest entry plus 8 by lines plus 2, e.g. three entries at a 16-pixel line give a height of
    // 50; an empty list gives 8 by 2.
    return win::SIZE{widest + 8, static_cast<win::LONG>(entries.size()) * tm.tmHeight + 2};
}

}  // namespace

int ToolCaptionHeight() { return std::max(kToolCloseBoxSize, SystemFontHeight()); }

ToolLayout LayoutToolButtons(int slot, int barWidth, const ToolButtonSituation& s, int screenHeight)
{
    ToolLayout layout;
    const DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
    // Floating bars reserve the caption row plus one pixel above the buttons; docked bars start
    // one pixel down.
    const int top = bar.pos == kBarFloating ? ToolCaptionHeight() + 1 : 1;
    if (slot > 0) {
        const win::SIZE list = PaletteListSize(bar.entries);
        int width = list.cx;
        const int height = list.cy;
        // A list taller than half the screen is widened by 16 pixels, e.g. screenHeight 768 and a
        // list height of 400 exceed 384; the height is then clamped to the screen.
        if (height > screenHeight / 2) width += 16;
        layout.buttons.push_back({kPaletteListControl, win::RECT{1, top, 1 + width, top + height}});
        layout.width = width + 2;
        layout.height = std::min(top + height, screenHeight);
        return layout;
    }
    int x = 1;
    int y = top;
    int lineHeight = 0;
    // Only rows before the list row are laid out. Neighbouring cells overlap by one pixel because
    // the step is kToolCellWidth - 1, and a cluster end adds 3 pixels. A line wraps only after its
    // first cell, so a bar narrower than one cell still gets one button per line.
    for (int i = 0; i < kToolListRow; ++i) {
        if (!IsToolButtonShown(slot, i, s)) continue;
        const ToolButtonRow& row = ToolButtonRows()[static_cast<std::size_t>(i)];
        if (x > 1 && x + kToolCellWidth > barWidth) {
            x = 1;
            y += kToolCellHeight - 1;
        }
        layout.buttons.push_back({row.command, win::RECT{x, y, x + kToolCellWidth, y + kToolCellHeight}});
        layout.width = std::max(layout.width, x + kToolCellWidth);
        lineHeight = kToolCellHeight;
        x += kToolCellWidth - 1;
        if (row.flags & kToolClusterEnd) x += 3;
    }
    // When no button is shown, lineHeight stays 0 and the height is just top.
    layout.height = std::min(y + lineHeight, screenHeight);
    return layout;
}

win::RECT ComputeBarRect(int slot, int clientWidth, int clientHeight, int statusHeight,
                         const ToolButtonSituation& s, int screenWidth, int screenHeight)
{
    DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
    const int cw = kToolCellWidth;
    int x = 0, y = 0, width = 0, height = 0;
    // Only slot 0 can dock; palettes always take the floating branch.
    switch (slot == 0 ? bar.pos : kBarFloating) {
    case kBarLeft:
    case kBarRight: {
        const int room = clientHeight - statusHeight;
        // Tries 1 to 20 columns and stops at the first whose layout fits above the status area,
        // e.g. with a 24-pixel cell one column gives width 31 and an inner width of 25. When none
        // fits, 20 columns are kept.
        for (int n = 1; n <= 20; ++n) {
            width = (cw - 1) * n + 8;
            height = LayoutToolButtons(slot, width - 6, s, screenHeight).height + 1;
            if (height <= room) break;
        }
        // Positions of -1 and clientWidth - width + 1 push the bar's outer pixel just past the
        // client edge.
        x = bar.pos == kBarLeft ? -1 : clientWidth - width + 1;
        y = -1;
        break;
    }
    case kBarTop:
    case kBarBottom: {
        ToolLayout layout = LayoutToolButtons(slot, clientWidth - 6, s, screenHeight);
        // The width follows the laid-out buttons but is capped at the screen width plus 1 before 2
        // is added.
        width = std::min(layout.width + 7, screenWidth + 1) + 2;
        height = layout.height + 1;
        x = -1;
        y = bar.pos == kBarTop ? -1 : clientHeight - height - 1;
        break;
    }
    default: {
        // Floating layouts wrap at six columns; slot 0 always takes the six-column width, while a
        // palette takes its list's width. The stored position is never allowed below -1.
        ToolLayout layout = LayoutToolButtons(slot, (cw - 1) * 6 + 2, s, screenHeight);
        width = slot == 0 ? (cw - 1) * 6 + 8 : layout.width;
        height = layout.height + 1;
        x = std::max(bar.x, -1);
        y = std::max(bar.y, -1);
        break;
    }
    }
    return win::RECT{x, y, x + width, y + height};
}

int DockClassAt(int slot, win::POINT p, const win::RECT& client)
{
    // Palettes never dock. Sides are tested before top and bottom, so a point in a corner docks
    // the bar at the side.
    if (slot != 0) return kBarFloating;
    if (p.x > client.right - kToolCellWidth) return kBarRight;
    if (p.x < client.left + kToolCellWidth) return kBarLeft;
    if (p.y < client.top + kToolCellHeight) return kBarTop;
    if (p.y > client.bottom - kToolCellHeight) return kBarBottom;
    return kBarFloating;
}

void HideVisibleBars(int mark)
{
    // Slot 0 is never hidden. Only bars visible now get the mark, so RestoreHiddenBars with the
    // same mark shows just the bars this call hid, and the two marks stay independent.
    for (int slot = 1; slot < kToolSlotCount; ++slot) {
        DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
        if (!bar.visible) continue;
        bar.visible = 0;
        bar.hiddenBy[static_cast<std::size_t>(mark)] = 1;
        if (bar.window) win::ShowWindow(bar.window, win::SW_HIDE);
    }
}

void RestoreHiddenBars(int mark)
{
    for (int slot = 1; slot < kToolSlotCount; ++slot) {
        DockedBar& bar = DockedBars()[static_cast<std::size_t>(slot)];
        if (!bar.hiddenBy[static_cast<std::size_t>(mark)]) continue;
        bar.hiddenBy[static_cast<std::size_t>(mark)] = 0;
        bar.visible = 1;
        if (bar.window) win::ShowWindow(bar.window, win::SW_SHOW);
    }
}

}  // namespace kq5

namespace kq5 {

void BindComponentToolButtons(const std::vector<std::string>& componentNames)
{
    // Each component row is rebound from scratch. An empty name never matches, and the first list
    // position with a case-blind equal name gives kComponentMenuFirst + n.
    for (ToolButtonRow& row : ToolButtonRows()) {
        if (!IsComponentButtonRow(row)) continue;
        const std::string& name = ComponentButtonName(static_cast<int>(row.bitmap));
        row.componentCommand = 0;
        for (std::size_t n = 0; n < componentNames.size() && !name.empty(); ++n) {
            if (EqualsNoCase(componentNames[n], name)) {
                row.componentCommand = static_cast<std::uint32_t>(cmd::kComponentMenuFirst) + static_cast<std::uint32_t>(n);
                break;
            }
        }
        // This only clears both bar flags; nothing here sets them again when a later bind finds
        // the name.
        if (row.componentCommand == 0) row.onSchematic = row.onAnalysis = 0;
    }
}

int FindComponentButton(std::string_view name)
{
    for (const ToolButtonRow& row : ToolButtonRows()) {
        // Only rows currently on the schematic bar match, the first match wins, and the result is
        // the row's own command, not its component command.
        if (IsComponentButtonRow(row) && row.onSchematic && EqualsNoCase(ComponentButtonName(static_cast<int>(row.bitmap)), name))
            return static_cast<int>(row.command);
    }
    return -1;
}

}  // namespace kq5
