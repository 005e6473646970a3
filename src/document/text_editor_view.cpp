// The editor's view: fonts and cell geometry, scroll bars, caret placement, scrolling and
// painting with comment colours and the selection highlight.
#include <algorithm>
#include <string_view>

#include "ui/color_table.h"
#include "ui/frame_state.h"
#include "document/text_editor.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "platform/screen.h"
#include "platform/control_scrollbar.h"
#include "platform/cursor.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/paint.h"
#include "platform/text.h"
#include "platform/window.h"

namespace kq5 {

namespace {

// Draws the editor and keeps its view state in step: cell size from the font's metrics, rows and
// columns from the client area, scroll bars from the text length and widest line, and the top
// line, horizontal scroll and caret position. Scrolling changes topLine and topOffset together, so
// painting and selection inversion can walk lines from topOffset by their line feeds. Painting
// lays out each visible row into a padded string of cells, draws it in text and comment colours,
// then inverts the selected cells on top. In a schematic with a document, the scroll bars are the
// pane's controls rather than the editor window's own.
constexpr int kHorizontalBarFirstId = 12351;
constexpr int kVerticalBarFirstId = 12355;

// The scroll bar that shows one direction: the editor's own, or in a schematic the pane's
// scroll-bar control (none while the text area is hidden).
bool EditorBar(TxtEditRecord& r, bool vertical, win::HWND& window, int& bar)
{
    // By default the editor window's own bar is used; a schematic with a document switches to a
    // control whose id is the direction's base plus the pane number from the low four bits.
    window = r.window;
    bar = vertical ? win::SB_VERT : win::SB_HORZ;
    if (r.owner != nullptr && r.owner->kind == kWindowSchematic && r.owner->document) {
        const std::int32_t pane = r.owner->document->textAreaPane;
        if (pane & kTextAreaHidden) return false;
        window = win::GetDlgItem(r.owner->window, (vertical ? kVerticalBarFirstId : kHorizontalBarFirstId) + (pane & 0x0F));
        bar = win::SB_CTL;
    }
    return window != nullptr;
}

// Byte-offset ranges do not fit a 16-bit bar; they are divided down.
std::int32_t Divisor(std::int32_t range) { return range / 32767 + 1; }

// Only the low six bits pick a colour-table row, and a row without a brush falls back to the
// default palette colour.
win::COLORREF IndexColor(int index)
{
    index &= 63;
    const ColorRow& row = ColorTable().rows[static_cast<std::size_t>(index)];
    return row.brush != nullptr ? row.color : DefaultPaletteColor(index);
}

}  // namespace

void SetEditorScrollBars(TxtEditRecord& r, bool afterGrowth)
{
    win::HWND window = nullptr;
    int bar = 0;
    const std::int32_t length = EditorLength(r);
    // The vertical range is in bytes less the row count, and after growth the capacity stands in
    // for the length. A range of 100000 gives divisor 4 and a bar of 0 to 25000, and topOffset is
    // divided the same way.
    std::int32_t range = std::max(1, (afterGrowth ? r.capacity : length) - r.rows);
    r.scrollDivisor = Divisor(range);
    if (EditorBar(r, true, window, bar)) {
        win::SetScrollRange(window, bar, 0, range / r.scrollDivisor, 0);
        win::SetScrollPos(window, bar, r.topOffset / r.scrollDivisor, 1);
    }
    if (EditorBar(r, false, window, bar)) {
        // The horizontal range is how far the widest line overhangs the view, at least one, with
        // its own divisor.
        const std::int32_t hRange = std::max(1, r.widestLine - r.columns);
        const std::int32_t divisor = Divisor(hRange);
        win::SetScrollRange(window, bar, 0, hRange / divisor, 0);
        win::SetScrollPos(window, bar, r.horizontalScroll / divisor, 1);
    }
}

// Measures the widest line (the caps of the horizontal range).
void MeasureWidestLine(TxtEditRecord& r)
{
    const std::string& text = EditorText(r);
    std::int32_t widest = 0;
    // Tab stops fall every tabWidth columns, and the width is at least one so the division cannot
    // be by zero.
    const std::int32_t tab = std::max<std::int32_t>(1, r.tabWidth);
    // Line by line: a line without a tab is as wide as it is long.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        std::int32_t column = 0;
        if (line.find('\t') == std::string_view::npos) {
            column = static_cast<std::int32_t>(std::min<std::size_t>(line.size(), 0x7FFFFFFF));
        } else {
            // A tab moves to the next multiple of the tab width: with width 8, column 3 goes to 8
            // and column 8 goes to 16.
            for (char c : line) column = c == '\t' ? (column / tab + 1) * tab : column + 1;
        }
        widest = std::max(widest, column);
        start = end + 1;
    }
    // The stored width only grows here, and it is capped at kEditorWidestLineCap.
    r.widestLine = std::min(std::max(r.widestLine, widest), kEditorWidestLineCap);
}

void RefreshEditorView(TxtEditRecord& r)
{
    // The width is measured first because the horizontal bar's range depends on it.
    MeasureWidestLine(r);
    SetEditorScrollBars(r, false);
    if (r.window) win::InvalidateRect(r.window, nullptr, 1);
    RefreshToolButtonStates();
}

void RefreshEditorScrollBars(WindowRecord* owner)
{
    if (TxtEditRecord* r = OwnerTxtEditRecord(owner)) {
        SyncEditorWithText(*r);
        SetEditorScrollBars(*r, false);
    }
}

void MeasureEditorFont(TxtEditRecord& r)
{
    // A screen that nobody sees (a batch job) shows no text: the nominal cell size will do, and
    // no font is loaded for it.
    if (win::ScreenUnseen()) return;
    // The frame window's device context is used when there is a frame, else the editor's.
    win::HWND measured = AppFrameWindow() ? AppFrameWindow() : r.window;
    win::HDC dc = win::GetDC(measured);
    if (dc == nullptr) return;
    // The editor's font, or the system font if it has none, is selected, and the old object is
    // restored afterwards.
    win::HGDIOBJ old = win::SelectObject(dc, r.font ? r.font : win::GetStockObject(win::SYSTEM_FONT));
    win::TEXTMETRIC tm{};
    if (win::GetTextMetrics(dc, &tm)) {
        // Both sizes stay at least 1 because ComputeEditorGeometry divides by them; if the metrics
        // call fails, the previous sizes are kept.
        r.lineHeight = std::max<std::int32_t>(1, tm.tmHeight + tm.tmExternalLeading);
        r.charWidth = std::max<std::int32_t>(1, tm.tmAveCharWidth);
    }
    win::SelectObject(dc, old);
    win::ReleaseDC(measured, dc);
}

// Rows and columns from the client size; true when either changed.
bool ComputeEditorGeometry(TxtEditRecord& r)
{
    win::RECT client{};
    // Without a window the client rectangle stays empty, and the geometry falls to one row and one
    // column.
    if (r.window) win::GetClientRect(r.window, &client);
    const std::int32_t rows = std::max<std::int32_t>(1, (client.bottom - client.top) / r.lineHeight);
    const std::int32_t columns = std::max<std::int32_t>(1, (client.right - client.left) / r.charWidth);
    if (rows == r.rows && columns == r.columns) return false;
    r.rows = rows;
    r.columns = columns;
    // A change of rows or columns resets the mouse cell.
    r.mouseCell = win::POINT{0, 0};
    if (r.window) win::InvalidateRect(r.window, nullptr, 1);
    RefreshToolButtonStates();
    return true;
}

void ScrollEditorLines(TxtEditRecord& r, std::int32_t lines)
{
    SyncEditorWithText(r);
    const std::int32_t last = EditorLineIndex(r, EditorLength(r));
    // The top line is clamped to 0 through last, and topOffset follows it so rows can be walked
    // from its byte offset.
    const std::int32_t top = std::clamp(r.topLine + lines, 0, last);
    if (top == r.topLine) return;
    r.topLine = top;
    r.topOffset = EditorLineOffset(r, top);
    SetEditorScrollBars(r, false);
    if (r.window) win::InvalidateRect(r.window, nullptr, 1);
}

void ScrollEditorColumns(TxtEditRecord& r, std::int32_t columns)
{
    const std::int32_t most = std::max(0, r.widestLine - r.columns);
    // The upper bound is the larger of the overhang and the current scroll, so a view already past
    // the overhang is not pulled back, and a step right there does nothing.
    const std::int32_t scroll = std::clamp(r.horizontalScroll + columns, 0, std::max(most, r.horizontalScroll));
    if (scroll == r.horizontalScroll) return;
    r.horizontalScroll = std::max(0, scroll);
    SetEditorScrollBars(r, false);
    if (r.window) win::InvalidateRect(r.window, nullptr, 1);
}

win::POINT EditorCaretCell(TxtEditRecord& r)
{
    const std::int32_t caret = EditorCaret(r);
    return win::POINT{EditorDisplayColumn(r, caret) - r.horizontalScroll, EditorLineIndex(r, caret) - r.topLine};
}

void ShowEditorCaret(TxtEditRecord& r)
{
    SyncEditorWithText(r);
    win::POINT cell = EditorCaretCell(r);
    // Horizontally the caret keeps some room: near the right edge the view jumps so that it lands
    // ten columns from the edge.
    if (cell.x < 0) {
        r.horizontalScroll = std::max(0, r.horizontalScroll + cell.x);
        if (r.window) win::InvalidateRect(r.window, nullptr, 1);
    } else if (cell.x >= r.columns - 5 && r.columns > 10) {
        r.horizontalScroll += cell.x - (r.columns - 10);
        if (r.window) win::InvalidateRect(r.window, nullptr, 1);
    } else if (cell.x >= r.columns) {
        r.horizontalScroll += cell.x - r.columns + 1;
        if (r.window) win::InvalidateRect(r.window, nullptr, 1);
    }
    // Vertically the scroll is the least that brings the caret's line into the rows.
    if (cell.y >= r.rows) ScrollEditorLines(r, cell.y - r.rows + 1);
    else if (cell.y < 0) ScrollEditorLines(r, cell.y);
    // The cell is taken again after scrolling, and the system caret moves only while the editor
    // has focus.
    cell = EditorCaretCell(r);
    if (r.window && win::GetFocus() == r.window) win::SetCaretPos(cell.x * r.charWidth, cell.y * r.lineHeight);
    SetEditorScrollBars(r, false);
}

// --- painting ----------------------------------------------------------------------------------

namespace {

// One screen row as painted; comment means the whole row takes the comment colour.
struct RowLayout {
    std::string cells;  // the visible columns, tabs expanded, padded with blanks
    bool comment = false;
    std::int32_t width = 0;  // displayed width of the line, in columns
};

// Cells cover only the visible columns from horizontalScroll; characters scrolled off either side
// still advance the column, so tabs line up.
RowLayout LayOutRow(TxtEditRecord& r, std::int32_t lineStart)
{
    RowLayout row;
    row.cells.assign(static_cast<std::size_t>(r.columns), ' ');
    const std::string& text = EditorText(r);
    const std::int32_t end = EditorLineEnd(r, lineStart);
    const std::int32_t tab = std::max<std::int32_t>(1, r.tabWidth);
    bool seenNonBlank = false;
    std::int32_t column = 0;
    for (std::int32_t i = lineStart; i < end; ++i) {
        const char c = text[static_cast<std::size_t>(i)];
        if (!seenNonBlank && c != ' ' && c != '\t') {
            seenNonBlank = true;
            // A '*' as the first non-blank character makes the whole line a comment.
            if (c == '*') row.comment = true;
        }
        // A ';' left of the visible columns also marks the row, because painting splits only at a
        // ';' it can see among the cells.
        if (c == ';' && column < r.horizontalScroll) row.comment = true;
        const std::int32_t next = c == '\t' ? (column / tab + 1) * tab : column + 1;
        for (std::int32_t at = column; at < next; ++at) {
            const std::int32_t cell = at - r.horizontalScroll;
            if (cell >= 0 && cell < r.columns) row.cells[static_cast<std::size_t>(cell)] = c == '\t' ? ' ' : c;
        }
        column = next;
    }
    row.width = column;
    return row;
}

void InvertSelectionCells(TxtEditRecord& r, win::HDC dc)
{
    const std::int32_t caret = EditorCaret(r);
    const std::int32_t start = std::min(caret, r.anchor);
    const std::int32_t end = std::max(caret, r.anchor);
    if (start == end) return;
    const std::string& text = EditorText(r);
    std::int32_t lineStart = r.topOffset;
    // Rows are walked from topOffset by line feeds and the walk stops when the rows run out, the
    // text ends, or a line starts past the selection end.
    for (std::int32_t row = 0; row < r.rows && lineStart >= 0 && lineStart <= end; ++row) {
        const std::size_t feed = text.find('\n', static_cast<std::size_t>(lineStart));
        const std::int32_t next = feed == std::string::npos ? -1 : static_cast<std::int32_t>(feed + 1);
        const std::int32_t lineEnd = EditorLineEnd(r, lineStart);
        // Rows of lines wholly before the selection show nothing.
        if (next < 0 || next > start) {
            const std::int32_t width = EditorDisplayColumn(r, lineEnd);
            // On the line holding the selection start the highlight begins at the start's column;
            // later lines begin at column 0.
            std::int32_t from = start > lineStart ? EditorDisplayColumn(r, start) : 0;
            // A selection that runs on past a line end covers one cell for the line break.
            std::int32_t to = end <= lineEnd ? EditorDisplayColumn(r, end) : width + 1;
            // Columns are shifted by the horizontal scroll and clipped to the view before the
            // rectangle is inverted.
            from = std::max(from - r.horizontalScroll, 0);
            to = std::min(to - r.horizontalScroll, r.columns);
            if (to > from) {
                win::RECT cells{from * r.charWidth, row * r.lineHeight, to * r.charWidth, (row + 1) * r.lineHeight};
                win::InvertRect(dc, &cells);
            }
        }
        lineStart = next;
    }
}

}  // namespace

void PaintEditor(TxtEditRecord& r)
{
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(r.window, &ps);
    if (dc == nullptr) return;
    SyncEditorWithText(r);
    RealizeAppPalette(dc);
    const CircuitDocument* document = r.owner != nullptr ? r.owner->document.get() : nullptr;
    // Without a document, fixed palette indices are used for the background and comments.
    const int background = document ? document->textBackgroundColor : 15;
    const int commentColor = document ? document->textCommentColor : 2;
    int textColor = r.owner != nullptr ? r.owner->font.color : 0;
    // Text that would match the background has its low four bits flipped, and the choice is stored
    // on the owner: 15 becomes 0 and 3 becomes 12.
    if (textColor == background) {
        textColor ^= 15;
        if (r.owner != nullptr) r.owner->font.color = static_cast<std::uint8_t>(textColor);
    }
    win::RECT client{};
    win::GetClientRect(r.window, &client);
    // The whole client area is filled first, and the brush is deleted right away.
    win::HBRUSH brush = win::CreateSolidBrush(IndexColor(background));
    win::FillRect(dc, &client, brush);
    win::DeleteObject(brush);
    win::HGDIOBJ oldFont = win::SelectObject(dc, r.font ? r.font : win::GetStockObject(win::SYSTEM_FONT));
    win::SetBkColor(dc, IndexColor(background));
    // Opaque mode makes TextOut fill each cell's background, padding blanks included.
    win::SetBkMode(dc, win::OPAQUE);
    std::int32_t lineStart = r.topOffset;
    for (std::int32_t row = 0; row < r.rows && lineStart >= 0; ++row) {
        const int y = row * r.lineHeight;
        // Only rows that touch the invalid rectangle are laid out and drawn, but every row still
        // advances lineStart.
        if (y < ps.rcPaint.bottom && y + r.lineHeight > ps.rcPaint.top) {
            const RowLayout layout = LayOutRow(r, lineStart);
            // A comment row is drawn entirely in the comment colour; otherwise text runs up to the
            // first visible ';', and the rest, padding included, takes the comment colour.
            std::size_t split = layout.comment ? 0 : layout.cells.find(';');
            if (split == std::string::npos) split = layout.cells.size();
            if (split > 0) {
                win::SetTextColor(dc, IndexColor(textColor));
                win::TextOut(dc, 0, y, layout.cells.c_str(), static_cast<int>(split));
            }
            if (split < layout.cells.size()) {
                win::SetTextColor(dc, IndexColor(commentColor));
                win::TextOut(dc, static_cast<int>(split) * r.charWidth, y, layout.cells.c_str() + split,
                             static_cast<int>(layout.cells.size() - split));
            }
        }
        const std::string& text = EditorText(r);
        const std::size_t feed = text.find('\n', static_cast<std::size_t>(lineStart));
        lineStart = feed == std::string::npos ? -1 : static_cast<std::int32_t>(feed + 1);
    }
    // The selection is inverted after all text is drawn, so it shows over both colours.
    if (r.selectionShown) InvertSelectionCells(r, dc);
    win::SelectObject(dc, oldFont);
    win::EndPaint(r.window, &ps);
}

// The row laid out for a screen row, for tests and word selection.
std::string EditorRowText(TxtEditRecord& r, std::int32_t row, bool* comment)
{
    SyncEditorWithText(r);
    const std::int32_t lineStart = EditorLineOffset(r, r.topLine + row);
    // Rows past the end of the text come back as blanks with no comment mark.
    if (lineStart < 0) {
        if (comment) *comment = false;
        return std::string(static_cast<std::size_t>(r.columns), ' ');
    }
    RowLayout layout = LayOutRow(r, lineStart);
    if (comment) *comment = layout.comment;
    return layout.cells;
}

}  // namespace kq5
