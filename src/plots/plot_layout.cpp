/*
 * Lays out a plot window and draws its grids, scales and captions. LayoutPlotWindow measures the
 * selected font, finds the widest Y scale column per group (MeasureYScaleMargin), gives each curve
 * its plot rectangle, label rectangle and caption position, and maps its axes. It repeats with a
 * font one step smaller while any group has less than one text line per division. AxisTickLabels
 * and GridLinePositions read the textLineHeight, averageCharWidth, plotRect, axisLength,
 * columnWidth and scaleColumn that layout stores, so layout must run before DrawPlotAxes. Colour
 * helpers turn palette indices into COLORREFs, fall back to black on white when colour is off, and
 * flip the low four bits of an index that would match its background.
 */
#include "plots/plot_layout.h"

#include <algorithm>
#include <cmath>

#include "ui/color_table.h"
#include "ui/edit_mode.h"
#include "ui/window_record.h"
#include "core/engineering_numbers.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_mapping.h"
#include "platform/gdi_objects.h"
#include "platform/print.h"
#include "platform/text.h"
#include "plots/analysis_window.h"
#include "plots/plot_axes.h"
#include "plots/plot_draw.h"
#include "plots/plot_view.h"
#include "results/plot_view_settings.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Colour index that PickDrawColor returns for every drawing when UseColorOnDC is false.
constexpr int kInk = 15;
// LayoutPlotWindow stops shrinking the plot font once the absolute height is no longer above this.
constexpr int kMinimumFontSize = 2;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The caller keeps i within [0, curveCount); the pointer at that slot is dereferenced without a
// test.
CurveRecord& LayoutCurveAt(PlotRecord& plot, int i) { return *plot.curves[U(i)]; }

int TextWidth(win::HDC dc, const std::string& text) { return win::GetTextExtent(dc, text).cx; }

// Any index is first clamped into the colour table, so -3 reads row 0 and a too-large index reads
// the last row. Indices in the palette range come from PaletteColor; the rest come from the
// table's stored colour.
win::COLORREF ColorOf(int index)
{
    index = std::clamp(index, 0, kColorRows - 1);
    if (index >= kFirstPaletteColor && index < kPaletteColors) return PaletteColor(index, true);
    return ColorTable().rows[U(index)].color;
}


// An empty curve name falls back to the text of its Y expression.
std::string CaptionText(const CurveRecord& c) { return c.name.empty() ? c.yExpressionText : c.name; }

// A pen or brush made for one drawing and deleted with it.
struct GdiSelection {
    win::HDC dc;
    win::HGDIOBJ made;
    win::HGDIOBJ old;
    GdiSelection(win::HDC d, win::HGDIOBJ object) : dc(d), made(object), old(win::SelectObject(d, object)) {}
    ~GdiSelection()
    {
        win::SelectObject(dc, old);
        win::DeleteObject(made);
    }
    GdiSelection(const GdiSelection&) = delete;
    GdiSelection& operator=(const GdiSelection&) = delete;
};

// Positions on or outside the rectangle's edges are skipped, because the border is drawn
// elsewhere. Lines start one pixel inside the top or left edge. In ruler mode only two ticks are
// drawn, each a twentieth of the shorter side long: in a 400 by 200 rectangle each tick is 10
// pixels, one from each opposite edge.
void DrawGridLine(win::HDC dc, const win::RECT& r, int axis, int at, bool ruler)
{
    if (axis == kWaveformX) {
        if (at <= r.left || at >= r.right) return;
        if (!ruler) {
            win::MoveToEx(dc, at, r.top + 1, nullptr);
            win::LineTo(dc, at, r.bottom);
            return;
        }
        const int t = std::min(r.right - r.left, r.bottom - r.top) / 20;
        win::MoveToEx(dc, at, r.top + 1, nullptr);
        win::LineTo(dc, at, r.top + t);
        win::MoveToEx(dc, at, r.bottom - t, nullptr);
        win::LineTo(dc, at, r.bottom);
        return;
    }
    if (at <= r.top || at >= r.bottom) return;
    if (!ruler) {
        win::MoveToEx(dc, r.left + 1, at, nullptr);
        win::LineTo(dc, r.right, at);
        return;
    }
    const int t = std::min(r.right - r.left, r.bottom - r.top) / 20;
    win::MoveToEx(dc, r.left + 1, at, nullptr);
    win::LineTo(dc, r.left + t, at);
    win::MoveToEx(dc, r.right - t, at, nullptr);
    win::LineTo(dc, r.right, at);
}

// Places an X label at its tick; an empty rectangle drops it.
win::RECT PlaceXLabel(win::HDC dc, const CurveRecord& c, int tick, const std::string& text, int h, int charWidth)
{
    const win::RECT& r = c.plotRect;
    const int w = TextWidth(dc, text);
    int x = tick;
    // The label is centred on its tick but never starts left of the plot. A tick at or left of the
    // left edge keeps x at the tick.
    if (tick > r.left) x = std::max(tick - w / 2, static_cast<int>(r.left));
    // A label that would touch the right edge is pulled back to end on it. With a plot from 50 to
    // 450, w 40 and tick 440: x is 420, and 460 >= 449, so x becomes 410.
    if (x + w >= r.right - 1) x = r.right - w;
    // This only happens for a label wider than the plot. It is dropped if it would start more than
    // half a character left of the plot.
    if (x + charWidth / 2 < r.left) return win::RECT{};
    return win::RECT{x, r.bottom + 1, x + w, r.bottom + 1 + h};
}

// The column sits scaleColumn column widths left of the plot, and the label is centred vertically
// on the tick.
win::RECT PlaceYLabel(const CurveRecord& c, int tick, int h)
{
    const int x = c.plotRect.left - c.scaleColumn * c.columnWidth;
    return win::RECT{x, tick - h / 2, x + c.columnWidth, tick - h / 2 + h};
}

// The test is strict, so rectangles that only share an edge do not intersect.
bool Intersect(const win::RECT& a, const win::RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Curves with plotGroup below 1 belong to no group, not even to the "all" request (group -1).
bool CurveInGroup(const CurveRecord& c, int group) { return c.plotGroup >= 1 && (group < 0 || c.plotGroup == group); }

// An empty update rectangle means everything is to be drawn. Otherwise the plot rectangle is
// widened by one on the right and bottom to cover the border that Rectangle draws at +1.
bool CurveMeetsUpdateRect(const PlotRecord& plot, const CurveRecord& c)
{
    const win::RECT& u = plot.updateRect;
    if (u.right <= u.left || u.bottom <= u.top) return true;
    return !(c.plotRect.right + 1 < u.left || u.right <= c.plotRect.left || c.plotRect.bottom + 1 < u.top ||
             u.bottom <= c.plotRect.top);
}

bool IsDisplayDC(win::HDC dc) { return win::GetDeviceCaps(dc, win::TECHNOLOGY) == win::DT_RASDISPLAY; }

bool IsMetafileDC(win::HDC dc) { return win::GetDeviceCaps(dc, win::TECHNOLOGY) == win::DT_METAFILE; }

// Scale from 96 pixels per inch to the device. A metafile gives 1. A printer gives its LOGPIXELSY
// / 96 but at least 1, so 600 gives 6.25. A display gives kPrinterDpi / 96 only when its mapping
// mode is not MM_TEXT.
double PaperScaleOf(win::HDC dc)
{
    constexpr double kScreenPixelsPerInch = 96.0;
    if (IsMetafileDC(dc)) return 1.0;
    if (!IsDisplayDC(dc)) return std::max(1.0, win::GetDeviceCaps(dc, win::LOGPIXELSY) / kScreenPixelsPerInch);
    return win::GetMapMode(dc) != win::MM_TEXT ? win::kPrinterDpi / kScreenPixelsPerInch : 1.0;
}

// A null window is never in Cursor mode.
bool InCursorMode(const WindowRecord* window)
{
    // The search modes of the Cursor Functions menu keep the window in Cursor mode.
    return window && (window->mode == cmd::kModeCursor || (window->mode >= cmd::kSearchNext && window->mode <= cmd::kSearchGlobalLow));
}

PlotViewSettings& PlotView(WindowRecord* window) { return PlotViewOf(window->plot); }

// The option word is picked by analysisKind clamped to 0..2. There are no options (0) without a
// window or plot.
std::uint32_t PlotOptions(const WindowRecord* window)
{
    if (!window || !window->plot) return 0;
    const int kind = std::clamp(window->plot->analysisKind, 0, 2);
    return static_cast<std::uint32_t>(PlotViewOf(window->plot).optionWord[U(kind)]);
}

// Colour is used only on a display or metafile, and only while pageRect is empty. Every other case
// draws black on white.
bool UseColorOnDC(const PlotRecord& plot, win::HDC dc)
{
    if (IsDisplayDC(dc) || IsMetafileDC(dc)) return plot.pageRect.right <= plot.pageRect.left;
    return false;
}

int PickDrawColor(const PlotRecord& plot, win::HDC dc, int index) { return UseColorOnDC(plot, dc) ? index : kInk; }

// With colour off, fills get white and lines or text get black, whatever the index.
win::COLORREF DrawColorRef(const PlotRecord& plot, win::HDC dc, int index, bool fill)
{
    if (!UseColorOnDC(plot, dc)) return fill ? win::RGB(255, 255, 255) : win::RGB(0, 0, 0);
    // Palette entries as plain colours: metafiles and printers have no palette to look them up.
    return ColorOf(index);
}

// A text colour equal to the window background by index is changed in the stored view settings.
// The second test compares the resulting COLORREFs, since different indices can map to the same
// colour; that flip is only for this drawing.
void SetScaleTextColours(WindowRecord* window, win::HDC dc)
{
    PlotRecord& plot = *window->plot;
    PlotViewSettings& view = PlotView(window);
    if (view.textFont.color == view.windowBackground) view.textFont.color ^= 15;
    int text = view.textFont.color;
    if (DrawColorRef(plot, dc, text) == DrawColorRef(plot, dc, view.windowBackground, true)) text ^= 15;
    win::SetTextColor(dc, DrawColorRef(plot, dc, text));
    win::SetBkColor(dc, DrawColorRef(plot, dc, view.windowBackground, true));
}

// Uses the curve's colour when scaleColor is set, otherwise the text font colour. Only the DC is
// changed, never the stored colour.
void SetCurveTextColours(WindowRecord* window, win::HDC dc, const CurveRecord& curve)
{
    PlotRecord& plot = *window->plot;
    PlotViewSettings& view = PlotView(window);
    int text = view.scaleColor ? curve.color : view.textFont.color;
    if (DrawColorRef(plot, dc, text) == DrawColorRef(plot, dc, view.windowBackground, true)) text ^= 15;
    win::SetTextColor(dc, DrawColorRef(plot, dc, text));
    win::SetBkColor(dc, DrawColorRef(plot, dc, view.windowBackground, true));
}

// Unlike the text helpers, this rewrites the curve's stored colour when it matches the graph
// background.
void KeepCurveColourVisible(WindowRecord* window, int curveIndex)
{
    PlotRecord& plot = *window->plot;
    CurveRecord& c = LayoutCurveAt(plot, curveIndex);
    const auto& rows = ColorTable().rows;
    const int background = PlotView(window).graphBackground;
    (void)rows;
    if (ColorOf(c.color) == ColorOf(background)) c.color ^= 15;
}

// Width in "0" characters: the value format's width plus one, so width 6 gives seven zeros. A
// digital Y readout, or a nonzero probe state, takes two characters.
int ReadoutWidth(WindowRecord* window, win::HDC dc, const CurveRecord& curve, int axis)
{
    const int zero = TextWidth(dc, "0");
    const bool digitalY = axis == kWaveformY && curve.groupKind == kGroupDigital;
    if (digitalY || AnalysisProbeState() != 0) return zero * 2;
    const NumberFormat& format = axis == kWaveformY ? curve.valueFormat : curve.secondValueFormat;
    return zero * (format.width + 1);
}

// Each counted curve's width is its widest scale label (or, for a digital curve, caption plus
// readout), plus 3. On a display or metafile this is capped at a quarter of the drawing width. A
// group's margin is its widest such curve times the number of them. With two own-scale curves at
// 40 and 55 and an "X" of 7, both get 62 and the margin is 124. The widest group sets yScaleWidth.
int MeasureYScaleMargin(WindowRecord* window, win::HDC dc)
{
    PlotRecord& plot = *window->plot;
    win::RECT drawing{};
    GetDrawingRect(window, dc, drawing);
    const int quarter = (drawing.right - drawing.left) / 4;
    const bool capped = IsDisplayDC(dc) || IsMetafileDC(dc);
    std::vector<int> width(U(plot.curveCount), 0);
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = LayoutCurveAt(plot, i);
        // The Y span is refreshed here because the measuring AxisTickLabels call below reads
        // axisHigh - axisLow.
        c.axisSpan[kWaveformY] = c.axisHigh[kWaveformY] - c.axisLow[kWaveformY];
        int w = 0;
        if (c.digital) {
            w = c.captionWidths[0] + (InCursorMode(window)
                                          ? TextWidth(dc, "Left") + TextWidth(dc, "Right") + TextWidth(dc, "XXXX")
                                          : ReadoutWidth(window, dc, c, kWaveformY));
        } else if (c.ownScale) {
            for (const TickLabel& label : AxisTickLabels(window, dc, c, kWaveformY, true))
                w = std::max(w, TextWidth(dc, label.text));
        }
        w += 3;
        if (capped) w = std::min(w, std::max(quarter, 0));
        width[U(i)] = w;
    }
    int margin = 0;
    for (int g = 1; g <= plot.groupCount; ++g) {
        int groupWidth = 0;
        int count = 0;
        for (int i = 0; i < plot.curveCount; ++i) {
            CurveRecord& c = LayoutCurveAt(plot, i);
            if (c.plotGroup != g || !(c.ownScale || c.digital)) continue;
            groupWidth = std::max(groupWidth, width[U(i)]);
            // A digital curve resets the count to 1 instead of adding, so a group led by one
            // reserves one column for it.
            count = c.digital ? 1 : count + 1;
        }
        if (count > 1) groupWidth += TextWidth(dc, "X");
        int column = 0;
        for (int i = 0; i < plot.curveCount; ++i) {
            CurveRecord& c = LayoutCurveAt(plot, i);
            if (c.plotGroup != g) continue;
            c.columnWidth = groupWidth;
            if (c.ownScale && !c.digital) ++column;
            // Curves without their own scale share the column of the last own-scale curve before
            // them, or column 1 when there is none yet.
            c.scaleColumn = std::max(column, 1);
        }
        margin = std::max(margin, count * groupWidth);
    }
    plot.yScaleWidth = margin;
    return margin;
}

// Returns 1 when there is nothing to lay out: no window, plot or curves, or no curve in a group.
// Otherwise it returns 0. Each pass reselects the plot font so its metrics, captions and
// rectangles all use the current size.
int LayoutPlotWindow(WindowRecord* window, win::HDC dc)
{
    if (!window || !window->plot || window->plot->curveCount == 0) return 1;
    PlotRecord& plot = *window->plot;
    const bool cursorMode = InCursorMode(window);
    // Each round that shrinks the font lays the window out again; sizes end at 2.
    for (int attempt = 0; attempt < 32768; ++attempt) {
        if (plot.plotFontHandle) win::SelectObject(dc, plot.plotFontHandle);
        win::TEXTMETRIC tm{};
        win::GetTextMetrics(dc, &tm);
        // Both metrics are kept at least 1 so the divisions by h and averageCharWidth later never
        // see zero.
        plot.averageCharWidth = std::max<int>(1, tm.tmAveCharWidth);
        const int h = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
        plot.textLineHeight = h;
        // When tokens are shown, one average character is reserved before each caption for the
        // token mark.
        const int tokenWidth = (PlotOptions(window) & kPlotTokens) ? plot.averageCharWidth : 0;

        plot.groupCount = 0;
        for (int i = 0; i < plot.curveCount; ++i) {
            CurveRecord& c = LayoutCurveAt(plot, i);
            plot.groupCount = std::max(plot.groupCount, c.plotGroup);
            c.captionWidths[0] = TextWidth(dc, CaptionText(c));
            c.captionWidths[1] = TextWidth(dc, c.xExpressionText);
        }
        if (plot.groupCount == 0) return 1;

        const int margin = MeasureYScaleMargin(window, dc);
        win::RECT drawing{};
        GetDrawingRect(window, dc, drawing);
        // Plot edges: L is right of the scale margin with 4 pixels spare, and T leaves one text
        // line plus h/14 above the first group. R leaves one character at the right but stays at
        // least L+1, and B leaves h/3 at the bottom. With h 14, T is top+15 and B is bottom-4.
        const int L = drawing.left + margin + 4;
        const int T = drawing.top + h + h / 14;
        const int R = std::max<int>(L + 1, drawing.right - plot.averageCharWidth);
        const int usable = R - L;
        const int B = drawing.bottom - h / 3;
        const bool display = IsDisplayDC(dc);

        // Caption rows of each group.
        std::vector<int> groupRows(U(plot.groupCount + 1), 0);
        std::vector<int> captionRow(U(plot.curveCount), 0);
        int totalRows = 0;
        for (int g = 1; g <= plot.groupCount; ++g) {
            // Row r puts a caption r lines below the plot bottom. Normally the analog captions of
            // a group start on row 1 and wrap. In Cursor mode they start on row 2 and each analog
            // curve takes a row of its own.
            int row = cursorMode ? 1 : 0;
            int offset = 0;
            bool started = false;
            for (int i = 0; i < plot.curveCount; ++i) {
                CurveRecord& c = LayoutCurveAt(plot, i);
                if (c.plotGroup != g) continue;
                // Digital captions go into the margin left of the plot. Row -1 keeps them out of
                // the row pass; their vertical position is set to the lane centre later.
                if (c.digital) {
                    c.captionPosition = {L - margin, 0, c.captionWidths[0]};
                    captionRow[U(i)] = -1;
                    continue;
                }
                if (!started || cursorMode) {
                    row = started ? row + 1 : (cursorMode ? 2 : 1);
                    offset = 0;
                    started = true;
                }
                int width = TextWidth(dc, "W") + c.captionWidths[0];
                if (display) width += ReadoutWidth(window, dc, c, kWaveformY);
                // A caption wraps only when it is not the first on its row, so an over-wide one
                // still takes a row alone.
                if (offset + width + tokenWidth > usable && offset != 0) {
                    ++row;
                    offset = 0;
                }
                c.captionPosition = {L + tokenWidth + offset, 0, width};
                captionRow[U(i)] = row;
                offset += width + tokenWidth;
            }
            const int lastRow = started ? row : (cursorMode ? 1 : 0);
            // Each group reserves two lines more than its last caption row.
            groupRows[U(g)] = lastRow + 2;
            totalRows += lastRow + 2;
        }

        const int groups = plot.groupCount;
        // H is the height of every plot rectangle: the space left after caption lines and
        // half-line gaps, shared evenly, minus 2 and rounded up. With B-T 600, six rows, h 14 and
        // two groups: free is 600-(84+7) = 509, and H is ceil(252.5) = 253.
        const double free = B - T - (totalRows * h + (groups - 1) * (h / 2));
        const int H = std::max(0, static_cast<int>(std::ceil(free / groups - 2)));
        // Each group starts below the previous one's rows, plot height, half-line gap and one
        // pixel. groupTop[2] is T + ceil(3*14 + 253 + 7 + 1) = T+303 for three rows.
        std::vector<int> groupTop(U(groups + 2), T);
        for (int g = 2; g <= groups + 1; ++g)
            groupTop[U(g)] = groupTop[U(g - 1)] +
                             static_cast<int>(std::ceil(groupRows[U(g - 1)] * h + H + h / 2.0 + 1));

        const win::RECT oldFirst = plot.curves[0]->plotRect;
        for (int i = 0; i < plot.curveCount; ++i) {
            CurveRecord& c = LayoutCurveAt(plot, i);
            if (c.plotGroup < 1) {
                c.plotRect = win::RECT{};
                continue;
            }
            const int top = groupTop[U(c.plotGroup)];
            c.plotRect = win::RECT{L, top, R, top + H};
            // The label area spans the whole drawing width between group tops. The first group
            // extends it to the drawing top and the last group to the drawing bottom.
            c.labelRect = win::RECT{drawing.left, c.plotGroup == 1 ? drawing.top : top, drawing.right,
                                    c.plotGroup == groups ? drawing.bottom : groupTop[U(c.plotGroup + 1)]};
            if (captionRow[U(i)] >= 0) c.captionPosition[1] = captionRow[U(i)] * h + c.plotRect.bottom + 1;
            c.axisLength = {R - L, H};
            ComputeCurveAxisMapping(plot, c, kWaveformX);
            ComputeCurveAxisMapping(plot, c, kWaveformY);
            // Analog curves span bottom to top, so low values sit at the bottom. Digital curves
            // use their lane bounds.
            c.yPixelSpan = c.digital ? std::array<std::int32_t, 2>{c.laneLow, c.laneHigh}
                                     : std::array<std::int32_t, 2>{c.plotRect.bottom, c.plotRect.top};
            // Centres the caption in its lane: a lane from 100 to 120 with h 14 puts it at 103.
            if (c.digital) c.captionPosition[1] = c.laneLow + ((c.laneHigh - c.laneLow) - h) / 2;
        }
        (void)oldFirst;

        // Groups too low for their divisions take a smaller font, down to size 2.
        bool shrink = false;
        for (int i = 0; i < plot.curveCount && !shrink; ++i) {
            CurveRecord& c = LayoutCurveAt(plot, i);
            // Only the first curve of each group is tested, since all curves of a group share its
            // rectangle.
            if (c.placeInGroup != 0 || c.plotGroup < 1) continue;
            const int divisions = c.groupKind == kGroupDigital ? DigitalLaneCount(plot, c)
                                                               : CountAxisDivisions(plot, c, kWaveformY);
            const int perDivision = (c.plotRect.bottom - c.plotRect.top) / std::max(divisions, 1);
            // Shrinking is only asked for while the absolute font height is still above the
            // minimum, so the loop ends.
            if (perDivision < h && std::abs(plot.plotFont.height) > kMinimumFontSize) shrink = true;
        }
        if (!shrink) return 0;
        // The height moves one step toward zero whatever its sign, so a negative LOGFONT height
        // keeps its meaning. RemakePlotFont makes the handle the next pass selects.
        plot.plotFont.height = static_cast<std::int16_t>(plot.plotFont.height > 0 ? plot.plotFont.height - 1
                                                                                  : plot.plotFont.height + 1);
        RemakePlotFont(window, dc);
    }
    // Reached only after 32768 shrinking passes; the last layout stands.
    return 0;
}

// Linear axes get n+1 evenly spaced labels, with n half the divisions (at least 1), or 10 while
// measuring. With low 0, high 5, ten divisions and multiplier 1, n is 5 and the labels read 0 to 5
// in steps of 1.
std::vector<TickLabel> AxisTickLabels(WindowRecord* window, win::HDC dc, const CurveRecord& c, int axis,
                                      bool measuring)
{
    PlotRecord& plot = *window->plot;
    const std::size_t a = U(axis);
    const int h = std::max(1, plot.textLineHeight);
    std::vector<TickLabel> labels;
    const auto place = [&](double value, const std::string& text) {
        const int tick = ValueToPixelClamped(c, axis, value);
        return axis == kWaveformX ? PlaceXLabel(dc, c, tick, text, h, plot.averageCharWidth) : PlaceYLabel(c, tick, h);
    };
    if (c.linear[a]) {
        const int divisions = CountAxisDivisions(plot, c, axis);
        const int n = measuring ? 10 : std::max(1, divisions / 2);
        const double m = LabelMultiplier(c, axis);
        const double span = c.axisHigh[a] - c.axisLow[a];
        const int length = c.axisLength[a];
        for (int i = 0; i <= n; ++i) {
            TickLabel label;
            const double value = c.axisLow[a] * m + i * (span * m / n);
            label.text = FormatTickLabel(c, axis, value, std::fabs(span * m / n));
            // Integer division can fall short of the axis length: a length of 403 with n 5 gives
            // steps of 80, so the last label sits at 400.
            const int offset = (length / n) * i;
            if (axis == kWaveformX) {
                label.rect = PlaceXLabel(dc, c, c.plotRect.left + offset, label.text, h, plot.averageCharWidth);
            } else {
                const int x = c.plotRect.left - c.scaleColumn * c.columnWidth;
                // Y labels are counted up from the plot bottom and centred on their tick.
                const int top = c.plotRect.bottom - (offset + h / 2);
                label.rect = win::RECT{x, top, x + c.columnWidth, top + h};
            }
            label.major = true;
            // Measuring wants every text, placed or not (the column widths are not known yet).
            if (measuring || label.rect.right > label.rect.left) labels.push_back(std::move(label));
        }
        return labels;
    }
    const double low = std::min(c.axisLow[a], c.axisHigh[a]);
    const double high = std::max(c.axisLow[a], c.axisHigh[a]);
    const std::string& format = axis == kWaveformX ? c.xScaleFormat : c.yScaleFormat;
    const auto logText = [&](double v) {
        std::string text = FormatExponentForm(format.empty() ? "2" : format, v);
        StripExponentPadding(text);
        const std::size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    };
    bool made = false;
    WalkLogTicks(low, high, [&](double v, bool major) {
        // Ticks below low are skipped, with a relative tolerance of 1e-6. A minor tick is taken
        // only before the first label, so after that only major ticks get labels.
        if (v * 1.000001 < low || !(major || !made)) return;
        made = true;
        TickLabel label{logText(v), place(v, logText(v)), major};
        if (measuring || label.rect.right > label.rect.left) labels.push_back(std::move(label));
    });
    // Overlapping neighbours are thinned in pairs: the second is kept only when it is major and
    // the first is not. Both are consumed, so the next label is not compared with the dropped one.
    if (!measuring) {
        std::vector<TickLabel> drawn;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i + 1 < labels.size() && Intersect(labels[i].rect, labels[i + 1].rect)) {
                drawn.push_back(labels[i + 1].major && !labels[i].major ? labels[i + 1] : labels[i]);
                ++i;
                continue;
            }
            drawn.push_back(labels[i]);
        }
        labels = std::move(drawn);
    }
    // When no label survives, the axis ends are offered instead, and only those that are placed
    // are kept.
    if (labels.empty()) {
        for (double v : {low, high}) {
            TickLabel label{logText(v), place(v, logText(v)), true};
            if (label.rect.right > label.rect.left) labels.push_back(std::move(label));
        }
    }
    return labels;
}

// Linear grid steps are (length+1)/divisions. With length 399 and ten divisions the step is 40,
// giving lines from left+0 to left+400. No lines are returned when the step is under 2 pixels. Log
// axes give a line at every major tick, and at minor ticks only with the minor-grid option.
std::vector<int> GridLinePositions(WindowRecord* window, const CurveRecord& c, int axis)
{
    PlotRecord& plot = *window->plot;
    const std::size_t a = U(axis);
    std::vector<int> lines;
    const win::RECT& r = c.plotRect;
    if (c.linear[a]) {
        const int divisions = CountAxisDivisions(plot, c, axis);
        const double step = (c.axisLength[a] + 1.0) / divisions;
        if (static_cast<int>(step) <= 1) return lines;
        if (axis == kWaveformX) {
            for (int k = 0; r.left + k * step <= r.right; ++k) lines.push_back(static_cast<int>(r.left + k * step));
        } else {
            for (int k = 0; r.top + k * step <= r.bottom; ++k) lines.push_back(static_cast<int>(r.top + k * step));
        }
        return lines;
    }
    const bool minor = (PlotOptions(window) & kPlotMinorLogGrids) != 0;
    const double low = std::min(c.axisLow[a], c.axisHigh[a]);
    const double high = std::max(c.axisLow[a], c.axisHigh[a]);
    WalkLogTicks(low, high, [&](double v, bool major) {
        if (major || minor) lines.push_back(ValueToPixelClamped(c, axis, v));
    });
    return lines;
}

// First fills each group's plot rectangle with the graph background, bordered in the grid colour;
// the +1 is needed because Rectangle leaves out the right and bottom edges. Then it draws dotted
// grid lines, and last the zero base lines.
void DrawPlotGrids(WindowRecord* window, win::HDC dc, int group)
{
    PlotRecord& plot = *window->plot;
    PlotViewSettings& view = PlotView(window);
    const std::uint32_t options = PlotOptions(window);
    // The grid colour is changed in the stored view settings when it equals the graph background
    // by index.
    if (view.gridColor == view.graphBackground) view.gridColor ^= 15;
    int grid = view.gridColor;
    const int background = PickDrawColor(plot, dc, view.graphBackground);
    if (DrawColorRef(plot, dc, grid) == DrawColorRef(plot, dc, background, true)) grid ^= 15;
    {
        GdiSelection pen(dc, win::CreatePen(win::PS_SOLID, 1, DrawColorRef(plot, dc, grid)));
        GdiSelection brush(dc, win::CreateSolidBrush(DrawColorRef(plot, dc, background, true)));
        for (int i = 0; i < plot.curveCount; ++i) {
            const CurveRecord& c = LayoutCurveAt(plot, i);
            if (c.placeInGroup != 0 || !CurveInGroup(c, group)) continue;
            win::Rectangle(dc, c.plotRect.left, c.plotRect.top, c.plotRect.right + 1, c.plotRect.bottom + 1);
        }
    }
    const bool printer = !IsDisplayDC(dc) && !IsMetafileDC(dc);
    // A transparent background leaves the gaps between the dots of the dotted pen showing the
    // fill.
    const int oldMode = win::SetBkMode(dc, win::TRANSPARENT);
    {
        // Printers draw dotted lines in black whatever the grid colour.
        GdiSelection pen(dc, win::CreatePen(win::PS_DOT, 1, printer ? win::RGB(0, 0, 0) : DrawColorRef(plot, dc, grid)));
        const bool ruler = (options & kPlotRuler) != 0;
        for (int axis = 0; axis < 2; ++axis) {
            const std::uint32_t bit = axis == kWaveformX ? kPlotHorizontalGrids : kPlotVerticalGrids;
            if (!(options & bit)) continue;
            for (int i = 0; i < plot.curveCount; ++i) {
                const CurveRecord& c = LayoutCurveAt(plot, i);
                if (c.placeInGroup != 0 || !CurveInGroup(c, group) || !CurveMeetsUpdateRect(plot, c)) continue;
                // A group led by a digital curve is laid out in lanes: no lines across it.
                if (axis == kWaveformY && c.digital) continue;
                for (int at : GridLinePositions(window, c, axis)) DrawGridLine(dc, c.plotRect, axis, at, ruler);
            }
        }
    }
    if (options & kPlotBaseLine) {
        for (int i = 0; i < plot.curveCount; ++i) {
            const CurveRecord& c = LayoutCurveAt(plot, i);
            if (c.digital || !c.ownScale || !CurveInGroup(c, group) || !CurveMeetsUpdateRect(plot, c)) continue;
            // The base line takes the curve's colour only with scale colours on and Y scales not
            // shared.
            const int colour = view.scaleColor && !view.sameYScales ? c.color : view.textFont.color;
            GdiSelection pen(dc, win::CreatePen(win::PS_SOLID, 1, DrawColorRef(plot, dc, PickDrawColor(plot, dc, colour))));
            const int y = ValueToPixelClamped(c, kWaveformY, 0.0);
            // A zero value off the plot draws no base line.
            if (y < c.plotRect.top || y > c.plotRect.bottom) continue;
            win::MoveToEx(dc, c.plotRect.left, y, nullptr);
            win::LineTo(dc, c.plotRect.right, y);
        }
    }
    // Restores the caller's background mode, since the other settings made above are scoped to
    // their own blocks.
    win::SetBkMode(dc, oldMode);
}

// On a display without page layout, the strip below the plot and the scale column to its left are
// cleared first, since labels are drawn with DT_NOCLIP over whatever is there. X labels are drawn
// once per group, from its first curve. Y labels are drawn for each own-scale analog curve,
// right-aligned 3 pixels in from their column edge. The curve readouts follow.
void DrawPlotScales(WindowRecord* window, win::HDC dc, int group)
{
    PlotRecord& plot = *window->plot;
    PlotViewSettings& view = PlotView(window);
    if (plot.plotFontHandle) win::SelectObject(dc, plot.plotFontHandle);
    const int h = plot.textLineHeight;
    const bool clear = IsDisplayDC(dc) && plot.pageRect.right <= plot.pageRect.left;
    for (int i = 0; i < plot.curveCount; ++i) {
        CurveRecord& c = LayoutCurveAt(plot, i);
        if (!CurveInGroup(c, group)) continue;
        KeepCurveColourVisible(window, i);
        if (c.placeInGroup == 0 && clear) {
            GdiSelection brush(dc, win::CreateSolidBrush(DrawColorRef(plot, dc, view.windowBackground, true)));
            const win::RECT below{c.plotRect.left, c.plotRect.bottom + 1, c.labelRect.right, c.labelRect.bottom};
            // The column runs from x 0 to the plot's left edge, raised by half a line so labels
            // centred on the top tick are cleared too.
            const win::RECT column{0, c.labelRect.top - h / 2, c.plotRect.left, c.labelRect.bottom - h / 2};
            win::FillRect(dc, &below, static_cast<win::HBRUSH>(brush.made));
            win::FillRect(dc, &column, static_cast<win::HBRUSH>(brush.made));
        }
        const bool curveColours = view.scaleColor && !view.sameYScales;
        constexpr win::UINT kFlags = win::DT_SINGLELINE | win::DT_NOCLIP | win::DT_NOPREFIX;
        if (c.placeInGroup == 0) {
            SetScaleTextColours(window, dc);
            for (TickLabel& label : AxisTickLabels(window, dc, c, kWaveformX, false))
                win::DrawText(dc, label.text, &label.rect, kFlags);
        }
        if (c.ownScale && !c.digital) {
            if (curveColours) SetCurveTextColours(window, dc, c);
            else SetScaleTextColours(window, dc);
            for (TickLabel& label : AxisTickLabels(window, dc, c, kWaveformY, false)) {
                label.rect.right -= 3;
                win::DrawText(dc, label.text, &label.rect, kFlags | win::DT_RIGHT);
            }
        }
    }
    DrawCurveReadouts(window, dc, group);
}

// The grid pass fills the plot rectangles with background, so it runs before the scales and
// readouts.
void DrawPlotAxes(WindowRecord* window, win::HDC dc, int group)
{
    DrawPlotGrids(window, dc, group);
    DrawPlotScales(window, dc, group);
}

}  // namespace kq5
