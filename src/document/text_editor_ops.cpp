// The editor's public operations: on the editor window and on its owner record.
#include <algorithm>
#include <new>

#include "document/text_area.h"
#include "document/text_editor.h"
#include "document/text_editor_internal.h"
#include "ui/window_record.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace kq5 {

namespace {

// Public editor operations that callers reach by window handle or by owner record. Most of them
// look up the editor record and bring it in step with the owner's text through SyncEditorWithText,
// then read or change the caret, anchor, selection, scroll position or text. A selection is a
// caret plus an anchor, and the anchor counts only while selectionShown is set, so readers put the
// two ends in order themselves. Changes that alter what is shown finish through RefreshEditorView
// or by invalidating the window. Without an editor record, reads return a neutral value and
// changes do nothing, except for the owner-only statement selection.
TxtEditRecord* Synced(win::HWND window)
{
    TxtEditRecord* r = GetTxtEditRecord(window);
    if (r != nullptr) SyncEditorWithText(*r);
    return r;
}

}  // namespace

std::int32_t TxtEditLineOffset(win::HWND window, std::int32_t line)
{
    TxtEditRecord* r = Synced(window);
    return r ? EditorLineOffset(*r, line) : -1;
}

std::int32_t GetEditorLineCount(win::HWND window)
{
    TxtEditRecord* r = Synced(window);
    // The line count is the index of the line holding the end of the text plus one, so a window
    // without an editor reports one line.
    return r ? EditorLineIndex(*r, EditorLength(*r)) + 1 : 1;
}

std::int32_t EditorLineOfPos(win::HWND window, std::int32_t position)
{
    TxtEditRecord* r = Synced(window);
    if (r == nullptr) return 0;
    if (position < 0) {
        // Callers mean the caret's line; the line of the selection start is what they get.
        GetEditorSelection(window, &position, nullptr);
    }
    return EditorLineIndex(*r, position);
}

std::int32_t GetEditorLineLength(win::HWND window, std::int32_t position)
{
    TxtEditRecord* r = Synced(window);
    // Positions outside 0 up to the length give 0, so the end of the text itself has length 0.
    if (r == nullptr || position < 0 || position >= EditorLength(*r)) return 0;
    // The length is measured from the position, not from the line start: position 3 on a line
    // ending at 10 gives 7.
    return EditorLineEnd(*r, position) - position;
}

std::int32_t GetEditorLineText(win::HWND window, std::int32_t line, std::string& buffer, std::int32_t maximum)
{
    // The buffer is emptied first, so every failing path leaves it empty.
    buffer.clear();
    TxtEditRecord* r = Synced(window);
    if (r == nullptr || maximum <= 0) return 0;
    const std::int32_t start = EditorLineOffset(*r, line);
    if (start < 0) return 0;
    // At most maximum bytes are copied from the line's start.
    const std::int32_t count = std::min(EditorLineEnd(*r, start) - start, maximum);
    buffer.assign(EditorText(*r), static_cast<std::size_t>(start), static_cast<std::size_t>(count));
    return count;
}

void GetEditorSelection(win::HWND window, std::int32_t* start, std::int32_t* end)
{
    TxtEditRecord* r = Synced(window);
    std::int32_t from = 0;
    std::int32_t to = 0;
    if (r != nullptr) {
        const std::int32_t caret = EditorCaret(*r);
        // Without a shown selection both ends are the caret, so callers see an empty range at the
        // caret.
        from = r->selectionShown ? std::min(caret, r->anchor) : caret;
        to = r->selectionShown ? std::max(caret, r->anchor) : caret;
    }
    if (start) *start = from;
    if (end) *end = to;
}

void SetEditorSelection(win::HWND window, std::int32_t start, std::int32_t end)
{
    TxtEditRecord* r = Synced(window);
    if (r == nullptr) return;
    const std::int32_t length = EditorLength(*r);
    // An end of -1 selects the whole text, with the anchor at the end and the caret at the start,
    // and the view goes back to the first line and column.
    if (end == -1) {
        // Redraw is off while the caret and scroll change, so the steps in between are not
        // painted; it is turned back on and the whole window invalidated afterwards.
        if (r->window) win::SendMessage(r->window, win::WM_SETREDRAW, 0, 0);
        r->anchor = length;
        r->selectionShown = true;
        SetEditorCaret(*r, 0);
        ScrollEditorLines(*r, -r->topLine);
        r->horizontalScroll = 0;
        if (r->window) {
            win::SendMessage(r->window, win::WM_SETREDRAW, 1, 0);
            win::InvalidateRect(r->window, nullptr, 1);
        }
        RefreshEditorView(*r);
        return;
    }
    // Start is clamped into the text, and selectionShown stays cleared during both caret moves
    // until caret and anchor are final.
    start = std::clamp(start, 0, length);
    r->selectionShown = false;
    SetEditorCaret(*r, start);
    r->anchor = start;
    // The caret lands the distance between start and end past the anchor, capped at the length,
    // and the subtraction is done in 64 bits so it cannot overflow: start 3 and end 8 give anchor
    // 3 and caret 8.
    const std::int64_t steps = std::abs(static_cast<std::int64_t>(end) - start);
    SetEditorCaret(*r, static_cast<std::int32_t>(std::min<std::int64_t>(start + steps, length)));
    // ShowEditorCaret scrolls the caret end of the new selection into view.
    ShowEditorCaret(*r);
    r->selectionShown = true;
    if (r->window) win::InvalidateRect(r->window, nullptr, 1);
}

void ScrollEditorToLine(win::HWND window, std::int32_t line)
{
    TxtEditRecord* r = Synced(window);
    if (r == nullptr) return;
    // A negative line means the first line; lines past the end are clamped by ScrollEditorLines.
    line = std::max(line, 0);
    if (line != r->topLine) ScrollEditorLines(*r, line - r->topLine);
}

void ReplaceEditorSelection(win::HWND window, std::string_view text)
{
    TxtEditRecord* r = Synced(window);
    // A read-only editor ignores the replacement and keeps its selection.
    if (r == nullptr || (r->flags & kEditorReadOnly)) return;
    DeleteEditorSelection(*r);
    const std::int32_t at = EditorCaret(*r);
    // When the insert reports true the caret is put back where the text went in; either way the
    // anchor then collapses onto the caret.
    if (InsertEditorText(*r, text)) SetEditorCaret(*r, at);
    r->anchor = EditorCaret(*r);
    r->selectionShown = false;
    RefreshEditorView(*r);
}

void SetEditorReadOnly(win::HWND window, bool readOnly)
{
    if (TxtEditRecord* r = GetTxtEditRecord(window)) {
        // Only the read-only bit changes, other flags are kept, and no sync is done.
        if (readOnly) r->flags |= kEditorReadOnly;
        else r->flags &= static_cast<std::uint8_t>(~kEditorReadOnly);
    }
}

bool EditorCanUndo(win::HWND window)
{
    TxtEditRecord* r = Synced(window);
    return r != nullptr && (r->undoPosition >= 1 || r->undoPosition < static_cast<std::int32_t>(r->undo.size()));
}

void EditorRefreshStub(win::HWND) {}

void SetEditorText(win::HWND window, std::string_view text)
{
    // The contents are replaced without a sync first.
    if (TxtEditRecord* r = GetTxtEditRecord(window)) ReplaceEditorText(*r, text, false);
}

int LoadEditorFromStream(WindowRecord* owner, std::FILE* stream, long count)
{
    // Null arguments and a negative count are reported as end of file.
    if (owner == nullptr || stream == nullptr || count < 0) return kMsgEndOfFile;
    std::string text;
    // The buffer is sized to count bytes before reading, and a size the allocator refuses becomes
    // an insufficient-memory code instead of an exception.
    try {
        text.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    } catch (const std::length_error&) {
        return kMsgInsufficientMemory;
    }
    // A short read, even by one byte, counts as end of file and stores nothing.
    if (std::fread(text.data(), 1, text.size(), stream) != text.size()) return kMsgEndOfFile;
    // The text goes to the owner's text area, not straight to the editor, and that call's result
    // code is returned.
    return SetTextAreaText(owner, text);
}

std::string CopyEditorSelectionText(const WindowRecord* owner)
{
    TxtEditRecord* r = OwnerTxtEditRecord(owner);
    if (r == nullptr) return {};
    SyncEditorWithText(*r);
    const std::int32_t caret = EditorCaret(*r);
    // No shown selection, or an empty one, copies nothing.
    if (!r->selectionShown || caret == r->anchor) return {};
    const std::int32_t start = std::min(caret, r->anchor);
    return EditorText(*r).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(std::max(caret, r->anchor) - start));
}

void ClearTextAreaUndo(WindowRecord* owner)
{
    // A second view of a circuit shares the first one's text area and must not drop its history.
    if (owner == nullptr || (owner->flags & kRecordSharesLists)) return;
    if (TxtEditRecord* r = OwnerTxtEditRecord(owner)) ClearEditorUndo(*r);
}

void SelectEditorStatementAtLine(WindowRecord* owner, std::int32_t line)
{
    TxtEditRecord* r = OwnerTxtEditRecord(owner);
    if (r == nullptr) {
        if (owner == nullptr) return;
        // No window: the caret alone marks the line.
        std::size_t caret = 0;
        for (std::int32_t i = 0; i < line && caret != std::string::npos; ++i) {
            caret = owner->textArea.find('\n', caret);
            if (caret != std::string::npos) ++caret;
        }
        owner->textAreaCaret = std::min(caret, owner->textArea.size());
        return;
    }
    SyncEditorWithText(*r);
    // last is the index of the final line, and the requested line is clamped into 0 through last.
    const std::int32_t last = EditorLineIndex(*r, EditorLength(*r));
    line = std::clamp(line, 0, last);
    // A statement begins at the first line of its "+" continuations and runs through the last.
    // The lines are walked from the statement's line by their line feeds: a statement of many
    // thousand lines is one pass over its text, not a count from the top for each of them.
    const std::string& text = EditorText(*r);
    const auto isContinuation = [&text](std::size_t at) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        return at < text.size() && text[at] == '+';
    };
    const std::size_t lineStart = static_cast<std::size_t>(std::max(EditorLineOffset(*r, line), 0));
    std::int32_t first = line;
    std::size_t firstStart = lineStart;
    while (first > 0 && firstStart > 0 && isContinuation(firstStart)) {
        const std::size_t feed = firstStart >= 2 ? text.rfind('\n', firstStart - 2) : std::string::npos;
        firstStart = feed == std::string::npos ? 0 : feed + 1;
        --first;
    }
    std::int32_t lastLine = line;
    std::size_t lastStart = lineStart;
    // The walk goes forward while the next line is a continuation, and never past the last line.
    while (lastLine < last) {
        const std::size_t feed = text.find('\n', lastStart);
        if (feed == std::string::npos || !isContinuation(feed + 1)) break;
        lastStart = feed + 1;
        ++lastLine;
    }
    const std::int32_t start = static_cast<std::int32_t>(firstStart);
    const std::int32_t end = EditorLineEnd(*r, static_cast<std::int32_t>(lastStart));
    // The view is scrolled so the statement's first line sits about half a screen below the top,
    // then the statement is selected from its first byte to the end of its last line.
    ScrollEditorToLine(r->window, std::max(0, first - r->rows / 2));
    SetEditorSelection(r->window, start, end);
}

}  // namespace kq5
