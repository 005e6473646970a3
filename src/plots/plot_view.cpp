/*
 * Draws an analysis window's plot and changes its view. RedrawPlotWindow lays the plot out and
 * then draws in a fixed order: the axes clipped to the drawing rectangle, the stored curves under
 * the caller's own clip, then objects, the title line and the cursor marks clipped again.
 * BeginPlotWindowRun prepares the window and its plot at the start of a run. Every drawing uses
 * either a DC the caller gives (a printer or a metafile, for example) or one that WindowDC takes
 * from the window and releases on scope exit. Zooming and panning change the axis ranges of every
 * curve in one plot group and then redraw. A batch run whose plots are not drawn on an unseen
 * screen skips both the layout and the drawing.
 */
#include "plots/plot_view.h"

#include <algorithm>
#include <cmath>

#include "core/analysis_state.h"
#include "analog/ac_run.h"
#include "analog/batch_run.h"
#include "analog/run_control.h"
#include "ui/color_table.h"
#include "ui/limits_cover.h"
#include "ui/window_record.h"
#include "core/timers.h"
#include "ui/program_settings.h"
#include "document/file_names.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/paint.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "platform/window.h"
#include "analog/analysis_run_services.h"
#include "plots/analysis_window.h"
#include "plots/curve_ranges.h"
#include "plots/plot_axes.h"
#include "plots/plot_cursors.h"
#include "plots/plot_draw.h"
#include "plots/plot_layout.h"
#include "plots/plot_object_moves.h"
#include "plots/plot_setup.h"
#include "plots/plot_window_services.h"
#include "results/plot_view_settings.h"

namespace kq5 {

namespace {

// Side of the square surface assumed for a metafile DC, which has no device size of its own; it is
// used only when the plot has no page.
constexpr int kMetafileExtent = 1200;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// A plot with a page draws into pageRect; a page of zero or negative width counts as none.
bool HasPage(const PlotRecord& plot) { return plot.pageRect.right > plot.pageRect.left; }

// A DC taken from the window for one drawing, released when it ends.
struct WindowDC {
    // own is true only when the DC was taken here, so a DC given by the caller is never released.
    // With neither a given DC nor a window handle, dc stays null, and every caller checks for
    // that.
    win::HWND hwnd = nullptr;
    win::HDC dc = nullptr;
    bool own = false;
    WindowDC(WindowRecord* window, win::HDC given) : dc(given)
    {
        if (!dc && window && window->window) {
            hwnd = window->window;
            dc = win::GetDC(hwnd);
            own = true;
        }
    }
    ~WindowDC()
    {
        if (own) win::ReleaseDC(hwnd, dc);
    }
    // Copying is deleted so that one DC cannot be released twice.
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
};

// A currentCurve out of range is clamped: with 3 curves, a currentCurve of 7 reads curve 2. -1
// means there are no curves.
int CurrentGroup(const PlotRecord& plot)
{
    if (plot.curveCount == 0) return -1;
    return plot.curves[U(std::clamp(plot.currentCurve, 0, plot.curveCount - 1))]->plotGroup;
}

// inner and outer are fractions of the shown span taken off the low and high ends; negative values
// widen the range. Example: 0 to 100 zoomed in with 0.25 gives 25 to 75; zooming out with -0.5 of
// that span of 50 gives 0 to 100 again.
void ZoomGroup(WindowRecord* window, double inner, double outer)
{
    if (!window || !window->plot || window->plot->curveCount == 0) return;
    PlotRecord& plot = *window->plot;
    SaveCurveRanges(window);
    const int group = CurrentGroup(plot);
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[U(i)];
        if (c.plotGroup != group) continue;
        // A digital curve zooms only its X axis.
        for (int axis = 0; axis < (c.digital ? 1 : 2); ++axis) {
            const std::size_t a = U(axis);
            double low = c.axisLow[a], high = c.axisHigh[a];
            if (!c.linear[a] && low > 0.0 && high > 0.0) {
                // A logarithmic axis zooms in decades about the middle of what it shows: its values
                // stay above zero, and zooming out once takes back zooming in once.
                const double from = std::log10(low), to = std::log10(high), decades = to - from;
                // Example: 1 to 1e4 spans 4 decades, and 0.25 of them off each end leaves 10 to
                // 1000.
                low = std::pow(10.0, from + decades * inner);
                high = std::pow(10.0, to - decades * outer);
            } else {
                const double span = high - low;
                low += span * inner;
                high -= span * outer;
            }
            // When SetCurveAxisRange refuses the range, the rest of this curve's axes stay as they
            // are, but the other curves of the group still zoom.
            if (!SetCurveAxisRange(c, axis, low, high)) break;
            ChooseAxisLabelScale(c, axis);
        }
    }
    if (window->window) RedrawPlotWindow(window, nullptr, -1);
}

}  // namespace

// Fills the given area, or the whole client area when none is given; without a window and without
// an area nothing is filled. The brush is made for each call and deleted afterwards.
void FillWindowBackground(WindowRecord* window, win::HDC dc, const win::RECT* area)
{
    if (!window || !window->plot || !dc) return;
    win::RECT client{};
    if (area) client = *area;
    else if (window->window) win::GetClientRect(window->window, &client);
    else return;
    const PlotRecord& plot = *window->plot;
    const int colour = PickDrawColor(plot, dc, PlotViewOf(window->plot).windowBackground);
    const win::HBRUSH brush = win::CreateSolidBrush(DrawColorRef(plot, dc, colour, true));
    win::FillRect(dc, &client, brush);
    win::DeleteObject(brush);
}

PlotViewHooks& PlotViewDrawHooks()
{
    static PlotViewHooks hooks;
    return hooks;
}

// The order decides the size: the page first, then the fixed metafile extent, then for the screen
// (or no DC) the client area clear of the limits, which is 0 by 0 without a window, and otherwise
// the device's resolution.
void GetDrawingSurfaceSize(win::HDC dc, WindowRecord* window, int& width, int& height)
{
    width = height = 0;
    if (window && window->plot && HasPage(*window->plot)) {
        const win::RECT& r = window->plot->pageRect;
        width = r.right - r.left;
        height = r.bottom - r.top;
        return;
    }
    if (dc && IsMetafileDC(dc)) {
        width = height = kMetafileExtent;
        return;
    }
    if (!dc || IsDisplayDC(dc)) {
        win::RECT client{};
        if (window && window->window) client = ClientClearOfLimits(window->window);
        width = client.right - client.left;
        height = client.bottom - client.top;
        return;
    }
    width = win::GetDeviceCaps(dc, win::HORZRES);
    height = win::GetDeviceCaps(dc, win::VERTRES);
}

// On the screen the rectangle is the client area clear of the limits, whose origin need not be 0;
// every other case starts at 0,0 with the surface size.
void GetDrawingRect(WindowRecord* window, win::HDC dc, win::RECT& rect)
{
    if (window && window->plot && HasPage(*window->plot)) {
        rect = window->plot->pageRect;
        return;
    }
    if ((!dc || IsDisplayDC(dc)) && window && window->window) {
        rect = ClientClearOfLimits(window->window);
        return;
    }
    int width = 0, height = 0;
    GetDrawingSurfaceSize(dc, window, width, height);
    rect = win::RECT{0, 0, width, height};
}

void DrawWindowByType(WindowRecord* window, win::HDC dc)
{
    if (!window || !window->plot || !dc) return;
    // The font is made for the target DC before it is selected, so its measures fit that device.
    RecreatePlotFont(window, dc, true);
    const win::HGDIOBJ oldFont = win::SelectObject(dc, window->plot->plotFontHandle);
    RedrawPlotWindow(window, dc, -1);
    win::SelectObject(dc, oldFont);
    // The window's own font is made again for the screen when the picture went elsewhere.
    if (!IsDisplayDC(dc)) RecreatePlotFont(window, nullptr, true);
}

bool PlotsDrawnOnScreen()
{
    const BatchRunState& batch = BatchRun();
    return batch.flags == 0 || batch.printAnalysis || batch.linePrintAnalysis;
}

namespace {

// A batch run on a screen nobody sees draws nothing, and its plot needs no layout (which
// measures the plot font, loading the font configuration) unless the run itself reads the
// plot's geometry: an AC run with the automatic frequency step places its points by their
// distance on the plot. The largest group number in use is all the rest of the run asks of the
// layout; the layout's answer for a plot without groups is kept.
bool SkipUnseenLayout(WindowRecord* window, win::HDC given, int& result)
{
    if (given || !win::ScreenUnseen() || PlotsDrawnOnScreen()) return false;
    PlotRecord& plot = *window->plot;
    if (plot.analysisKind == kAnalysisAc && AcRun().sweepKind == kFrequencyStepAuto) return false;
    // groupCount becomes the largest group number in use: groups 1 and 3 give 3.
    plot.groupCount = 0;
    for (int i = 0; i < plot.curveCount; ++i) plot.groupCount = std::max(plot.groupCount, plot.curves[U(i)]->plotGroup);
    result = plot.groupCount == 0 ? 1 : 0;
    return true;
}

}  // namespace

// curveOfGroup names a curve whose group alone is redrawn; -1 or an index out of range redraws
// every group. Returns 1 when the layout fails, the skipped layout's answer, else 0.
int RedrawPlotWindow(WindowRecord* window, win::HDC given, int curveOfGroup)
{
    if (!window || !window->plot) return 0;
    PlotRecord& plot = *window->plot;
    if (plot.curveCount == 0) return 0;
    WindowDC dc(window, given);
    if (!dc.dc) return 0;
    int group = -1;
    if (curveOfGroup >= 0 && curveOfGroup < plot.curveCount) group = plot.curves[U(curveOfGroup)]->plotGroup;
    if (int skipped = 0; SkipUnseenLayout(window, given, skipped)) return skipped;
    // When the layout moves the first curve's plot rectangle, a partial redraw would leave the old
    // picture in place, so the whole plot is drawn again.
    const win::RECT before = plot.curves[0]->plotRect;
    if (LayoutPlotWindow(window, dc.dc) != 0) return 1;
    if (!given && !PlotsDrawnOnScreen()) return 0;
    const win::RECT after = plot.curves[0]->plotRect;
    if (before.left != after.left || before.top != after.top || before.right != after.right ||
        before.bottom != after.bottom)
        group = -1;
    // The background is cleared only for a full redraw on the screen without a page.
    if (group == -1 && IsDisplayDC(dc.dc) && !HasPage(plot)) FillWindowBackground(window, dc.dc, nullptr);
    const int saved = win::SaveDC(dc.dc);
    win::RECT drawing{};
    GetDrawingRect(window, dc.dc, drawing);
    win::IntersectClipRect(dc.dc, drawing.left, drawing.top, drawing.right, drawing.bottom);
    DrawPlotAxes(window, dc.dc, group);
    // The clip is restored before the curves, so they are drawn under the caller's own clip, not
    // the drawing rectangle.
    win::RestoreDC(dc.dc, saved);
    DrawStoredCurves(window, dc.dc, group);
    const int again = win::SaveDC(dc.dc);
    win::IntersectClipRect(dc.dc, drawing.left, drawing.top, drawing.right, drawing.bottom);
    if (PlotViewDrawHooks().drawObjects) PlotViewDrawHooks().drawObjects(window, dc.dc);
    DrawPlotTitleLine(window, dc.dc);
    DrawCursorMarks(window, dc.dc, group, true);
    win::RestoreDC(dc.dc, again);
    return 0;
}

// Returns the group consistency error, 1 when a run failure was already reported, else 0; a failed
// layout also returns 0. The window is shown and brought to the top even when the plot has no
// curves.
int BeginPlotWindowRun(WindowRecord* window, win::HDC given)
{
    if (!window || !window->plot) return 0;
    PlotRecord& plot = *window->plot;
    // The analysis kind is clamped into 0 to 2 before anything reads it from the plot.
    plot.analysisKind = std::clamp<int>(Analysis().analysisKind, 0, 2);
    if (window->window) {
        win::ShowWindow(window->window, win::SW_SHOW);
        win::BringWindowToTop(window->window);
    }
    if (plot.curveCount == 0) return 0;
    WindowDC dc(window, given);
    RecreatePlotFont(window, dc.dc, true);
    // The pending paint region is cleared because this function draws the window itself.
    if (window->window) win::ValidateRect(window->window, nullptr);
    if (!dc.dc) return 0;
    if (int skipped = 0; SkipUnseenLayout(window, given, skipped)) {
        // A skipped layout for a plot without groups ends here, before the consistency check.
        if (skipped != 0) return 0;
    } else if (LayoutPlotWindow(window, dc.dc) != 0) {
        return 0;
    }
    if (const int result = CheckGroupConsistency(window); result != 0) return result;
    if (!given && !PlotsDrawnOnScreen()) return 0;
    FillWindowBackground(window, dc.dc, nullptr);
    if (RunControl().failureReported) return 1;
    DrawCurveToken(window, dc.dc, 0, win::POINT{}, 1);
    const int probe = AnalysisProbeState();
    if (probe != 1 && probe != 3) {
        DrawPlotAxes(window, dc.dc, -1);
        DrawPlotTitleLine(window, dc.dc);
    }
    return 0;
}

// A non-null title from the performance hook wins. Otherwise the circuit window's title without
// its directory is used, or this window's when there is no circuit window, followed by the
// temperature caption.
std::string PlotTitleText(WindowRecord* window)
{
    // A performance window's title line is its plot's name.
    const auto& performanceTitle = PlotWindowServices().performanceTitle;
    if (const std::string* title = performanceTitle ? performanceTitle(window) : nullptr) return *title;
    WindowRecord* circuit = RunControl().circuitWindow;
    std::string title = circuit ? StripDirectory(GetRecordTitle(circuit)) : StripDirectory(window ? window->title : "");
    return title + " " + FormatTemperatureCaption(window, true);
}

void DrawPlotTitleLine(WindowRecord* window, win::HDC dc)
{
    if (!window || !window->plot || window->plot->curveCount == 0) return;
    if (window->kind != kWindowAnalysis && window->kind != kWindowPerformance) return;
    if (!dc && !PlotsDrawnOnScreen()) return;
    const int probe = AnalysisProbeState();
    if (probe == 1 || probe == 3) return;
    PlotRecord& plot = *window->plot;
    const CurveRecord* first = nullptr;
    for (int i = 0; i < plot.curveCount && !first; ++i)
        if (plot.curves[U(i)]->plotGroup == 1) first = plot.curves[U(i)].get();
    // The title line stands in a strip textLineHeight tall just above the plot rectangle of the
    // first curve in group 1; without such a curve nothing is drawn.
    if (!first) return;
    WindowDC own(window, dc);
    if (!own.dc) return;
    if (plot.plotFontHandle) win::SelectObject(own.dc, plot.plotFontHandle);
    SetScaleTextColours(window, own.dc);
    const int h = plot.textLineHeight;
    win::RECT line{first->plotRect.left, first->plotRect.top - h, first->plotRect.right, first->plotRect.top};
    if (IsDisplayDC(own.dc) && !HasPage(plot)) FillWindowBackground(window, own.dc, &line);
    std::string text = PlotTitleText(window);
    // The date and time of the run stand at the right end of the line when the options ask for them.
    const std::string stamp = FormatDateTimeStamp(true);
    const std::string measured = stamp.empty() ? text : text + " " + stamp;
    // When the text and the stamp together are wider than the line, the first "Temperature" is cut
    // to its first 4 letters: "Temperature 27" becomes "Temp 27".
    if (win::GetTextExtent(own.dc, measured).cx > line.right - line.left) {
        const std::size_t at = text.find("Temperature");
        if (at != std::string::npos) text.erase(at + 4, 7);
    }
    // A transparent background lets the right-aligned stamp share the rectangle without erasing
    // the left-aligned text.
    const int oldMode = win::SetBkMode(own.dc, win::TRANSPARENT);
    constexpr unsigned kFlags = win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_NOCLIP;
    win::DrawText(own.dc, text, &line, win::DT_LEFT | kFlags);
    if (!stamp.empty()) win::DrawText(own.dc, stamp, &line, win::DT_RIGHT | kFlags);
    win::SetBkMode(own.dc, oldMode);
}

void SelectPlotCurve(WindowRecord* window, win::HDC dc, int c)
{
    if (!window || !window->plot || c < 0 || c >= window->plot->curveCount) return;
    PlotRecord& plot = *window->plot;
    if (plot.currentCurve == c) return;
    WindowDC own(window, dc);
    const int oldGroup = plot.curves[U(std::clamp(plot.currentCurve, 0, plot.curveCount - 1))]->plotGroup;
    const int newGroup = plot.curves[U(c)]->plotGroup;
    // In align mode the marks are not redrawn when the curve changes.
    const bool cursors = InCursorMode(window) && own.dc && !PlotCursors().align;
    // The marks are XOR: drawn again they vanish, and the current group's boxes follow the curve.
    if (cursors) {
        DrawCursorMarks(window, own.dc, oldGroup, false);
        if (newGroup != oldGroup) DrawCursorMarks(window, own.dc, newGroup, false);
    }
    plot.currentCurve = c;
    if (cursors) {
        DrawCursorMarks(window, own.dc, newGroup, false);
        if (newGroup != oldGroup) DrawCursorMarks(window, own.dc, oldGroup, false);
    }
    // The readouts of every group are redrawn once the current curve has changed.
    if (own.dc) DrawCurveReadouts(window, own.dc, -1);
}

void ZoomInPlotGroup(WindowRecord* window) { ZoomGroup(window, 0.25, 0.25); }

void ZoomOutPlotGroup(WindowRecord* window) { ZoomGroup(window, -0.5, -0.5); }

// The value under x0,y0 is moved to lie under x1,y1 on every axis of the group under the starting
// point. Linear example: a start value of 2 and an end value of 5 shift both limits down by 3.
// Logarithmic example: 10 and 100 give a ratio of 10, so 1 to 1000 becomes 0.1 to 100.
void PanPlotGroup(WindowRecord* window, int x0, int y0, int x1, int y1)
{
    if (!window || !window->plot) return;
    PlotRecord& plot = *window->plot;
    const int found = FindPlotAtPoint(window, x0, y0);
    if (found < 0 || (x0 == x1 && y0 == y1)) return;
    const int group = plot.curves[U(found)]->plotGroup;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = *plot.curves[U(i)];
        if (c.plotGroup != group) continue;
        // A digital curve pans only its X axis; X takes the horizontal pixels and Y the vertical
        // ones.
        for (int axis = 0; axis < (c.digital ? 1 : 2); ++axis) {
            const std::size_t a = U(axis);
            const double from = axis == kWaveformX ? x0 : y0;
            const double to = axis == kWaveformX ? x1 : y1;
            const double va = PixelToValue(c, axis, from);
            const double vb = PixelToValue(c, axis, to);
            if (c.linear[a]) {
                c.axisLow[a] -= vb - va;
                c.axisHigh[a] -= vb - va;
            } else {
                // A logarithmic axis is left alone when either value, or the new low limit, is not
                // above zero.
                if (!(va > 0.0) || !(vb > 0.0)) continue;
                const double ratio = vb / va;
                const double low = c.axisLow[a] / ratio;
                if (!(low > 0.0)) continue;
                c.axisLow[a] = low;
                c.axisHigh[a] /= ratio;
            }
            // The span is stored again so that it matches the moved limits.
            c.axisSpan[a] = c.axisHigh[a] - c.axisLow[a];
        }
    }
    RedrawPlotWindow(window, nullptr, -1);
}

}  // namespace kq5
