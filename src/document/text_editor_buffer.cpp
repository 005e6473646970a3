// The editor's text buffer: line model, growth, the insertion and deletion primitives with their
// run history, and Undo.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "document/text_editor.h"
#include "ui/window_record.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "platform/paint.h"
#include "ui/window_record_utils.h"

namespace kq5 {

namespace {

std::int32_t Size(const std::string& text) { return static_cast<std::int32_t>(text.size()); }

// Counts the line feeds in an inserted or removed stretch; NoteChange passes the count on so that
// the top of the view can be moved without counting lines from the start of the text.
std::int32_t LineFeeds(std::string_view text) { return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n')); }

// A change above the top of the view moves the offset at which the top line starts. The top line
// keeps its number: from where the old top line now starts, the offset steps over the lines
// that came or went, so that no edit has to count the lines from the start of the text.
void KeepTopLine(TxtEditRecord& r, std::int32_t position, std::int32_t bytes, std::int32_t lineFeeds)
{
    // An edit at or after the top line's start leaves that start where it was.
    if (position >= r.topOffset) return;
    const bool agreed = r.checkedTopLine == r.topLine && r.checkedTopOffset == r.topOffset;
    // For a removal, position - bytes is where the removed stretch ended. With topOffset 100,
    // taking 10 bytes at 95 gives 105 > 100, so the top line's own start went with the edit.
    if (!agreed || (bytes < 0 && position - bytes > r.topOffset)) {
        r.checkedTopLine = -1;  // the edit took the top line's start with it: counted again
        return;
    }
    const std::string& text = EditorText(r);
    std::int32_t offset = r.topOffset + bytes;
    for (std::int32_t k = lineFeeds; k > 0; --k) {
        // No line lies above the start of the text to step back to.
        if (offset <= 0) {
            r.checkedTopLine = -1;
            return;
        }
        offset = EditorLineStart(r, offset - 1);
    }
    for (std::int32_t k = lineFeeds; k < 0; ++k) {
        const std::size_t feed = text.find('\n', static_cast<std::size_t>(offset));
        // Fewer line feeds remain than lines were removed.
        if (feed == std::string::npos) {
            r.checkedTopLine = -1;
            return;
        }
        offset = static_cast<std::int32_t>(feed + 1);
    }
    r.topOffset = offset;
    // checkedTopLine is left alone: it already equals topLine, as the agreed test above required.
    r.checkedTopOffset = offset;
}

// Every change of the text goes through here: the editor and the owner learn of it. The change
// at the position added (or, negative, removed) bytes holding lineFeeds line feeds.
void NoteChange(TxtEditRecord& r, std::int32_t position, std::int32_t bytes, std::int32_t lineFeeds)
{
    // Callers change the text first and then call this, so KeepTopLine reads the new text.
    KeepTopLine(r, position, bytes, lineFeeds);
    r.flags |= kEditorChanged;
    // Keeping the known length current stops SyncEditorWithText from taking the editor's own edit
    // for a replacement and clearing its history.
    r.knownLength = EditorText(r).size();
    if (r.owner != nullptr) {
        if (r.owner->document) {
            // The document's textLineCount is set back to 0 on every change of the text.
            r.owner->document->textLineCount = 0;
            MarkModified(r.owner);
        } else {
            r.owner->modified = 1;
        }
    }
}

bool IsInsertion(int kind) { return kind == kUndoTypedChar || kind == kUndoInsertedText; }

void RecordUndo(TxtEditRecord& r, int kind, char character, std::string_view text)
{
    TextEditorState& state = TextEditors();
    // UndoEditorRun sets this while it replays entries, so the replay itself records nothing.
    if (state.undoSuspended) return;
    const std::int32_t caret = EditorCaret(r);
    // A run continues only while the caret stands where the last recorded edit left it. A deletion
    // after any insertion also starts a new run, so one run never holds an insertion before a
    // deletion.
    if (r.undoAllocated && r.undoPosition != 0) {
        bool drop = caret != r.expectedCaret;
        if (!drop && (kind == kUndoDeletedChar || kind == kUndoDeletedText)) {
            drop = std::any_of(r.undo.begin(), r.undo.end(), [](const TxtEditUndoEntry& e) { return IsInsertion(e.kind); });
        }
        if (drop) ClearEditorUndo(r);
    }
    // The history is allocated on the first recorded edit after it was cleared.
    if (!r.undoAllocated) {
        try {
            r.undo.reserve(static_cast<std::size_t>(kEditorUndoCapacity));
        } catch (const std::bad_alloc&) {
            // The edit stands but leaves no history.
            return;  // the edit stands, unrecorded
        }
        r.undoAllocated = true;
        r.undoCapacity = kEditorUndoCapacity;
        r.undoPosition = 0;
        r.undoSpare = 0;
    }
    // When the history is one short of full, the oldest 1024 entries go. Example: 4095 entries
    // become 3071, and the position drops by the same amount.
    if (r.undoPosition == r.undoCapacity - 1) {
        r.undo.erase(r.undo.begin(), r.undo.begin() + kEditorUndoTrim);
        r.undoPosition -= kEditorUndoTrim;
        r.undoSpare = std::max(0, r.undoSpare - kEditorUndoTrim);
    }
    // After an undo the position is 0, so this drops the undone run before the new entry is added.
    r.undo.resize(static_cast<std::size_t>(r.undoPosition));  // drops what was undone
    // The owner hears of the first entry of a history; later ones change nothing it shows.
    if (r.owner != nullptr && (r.owner->undoKind != kUndoKindTextEdit || r.undoPosition == 0)) SetUndoKind(r.owner, kUndoKindTextEdit);
    TxtEditUndoEntry entry;
    entry.kind = kind;
    entry.position = caret;
    entry.character = character;
    try {
        // If the copy fails, the history would be incomplete, so it is cleared whole.
        entry.text.assign(text);
        r.undo.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        ClearEditorUndo(r);
        return;
    }
    r.undoPosition = static_cast<std::int32_t>(r.undo.size());
    r.undoSpare = r.undoPosition;
    // The caret a continuing edit must find: past a typed character or inserted text, and unmoved
    // after a deletion or replacement.
    switch (kind) {
    case kUndoTypedChar: r.expectedCaret = caret + 1; break;
    case kUndoInsertedText: r.expectedCaret = caret + static_cast<std::int32_t>(text.size()); break;
    default: r.expectedCaret = caret; break;
    }
}

}  // namespace

TextEditorState& TextEditors()
{
    // A single function-local instance holds the state shared by all editors.
    static TextEditorState state;
    return state;
}

void ResetTextEditorsForTests() { TextEditors() = TextEditorState{}; }

// An editor with an owner works on the owner's text, so file readers and writers see the same
// bytes.
std::string& EditorText(TxtEditRecord& r) { return r.owner != nullptr ? r.owner->textArea : r.ownText; }

std::int32_t EditorLength(TxtEditRecord& r) { return Size(EditorText(r)); }

std::int32_t EditorCaret(TxtEditRecord& r)
{
    const std::size_t caret = r.owner != nullptr ? r.owner->textAreaCaret : r.ownCaret;
    // The stored caret may lie past a text that was replaced with a shorter one; it is clamped on
    // each read.
    return static_cast<std::int32_t>(std::min(caret, EditorText(r).size()));
}

void SetEditorCaret(TxtEditRecord& r, std::int32_t caret)
{
    caret = std::clamp(caret, 0, EditorLength(r));
    (r.owner != nullptr ? r.owner->textAreaCaret : r.ownCaret) = static_cast<std::size_t>(caret);
}

void SyncEditorWithText(TxtEditRecord& r)
{
    const std::string& text = EditorText(r);
    // Only a change of length is seen here, so a replacement of the same length keeps the history.
    if (text.size() != r.knownLength) {
        // Replaced behind the editor's back: its history no longer fits the text.
        ClearEditorUndo(r);
        r.selectionShown = false;
        r.knownLength = text.size();
        r.checkedTopLine = -1;
    }
    const std::int32_t length = Size(text);
    SetEditorCaret(r, EditorCaret(r));
    r.anchor = std::clamp(r.anchor, 0, length);
    // The capacity accounting always keeps two bytes spare beyond the text.
    if (r.capacity < length + 2) r.capacity = length + 2;
    // The top of the view always starts a line. Finding it counts the lines from the start of
    // the text, too slow to do for every character of an edit deep in a long text.
    const bool topAgrees = r.checkedTopLine == r.topLine && r.checkedTopOffset == r.topOffset && r.topOffset <= length &&
                           (r.topOffset == 0 || text[static_cast<std::size_t>(r.topOffset - 1)] == '\n');
    if (!topAgrees) {
        const std::int32_t top = EditorLineOffset(r, r.topLine);
        // A top line past the last line moves to the last line. EditorLineIndex(length) counts
        // every line feed, which gives that line's index.
        if (top < 0) {
            r.topLine = std::max(0, EditorLineIndex(r, length));
            r.topOffset = EditorLineStart(r, length);
        } else {
            r.topOffset = top;
        }
    }
    r.checkedTopLine = r.topLine;
    r.checkedTopOffset = r.topOffset;
}

bool GrowEditorBuffer(TxtEditRecord& r, std::int32_t n)
{
    const std::int32_t length = EditorLength(r);
    // Room left after the text and its two spare bytes.
    const std::int32_t room = r.capacity - (length + 2);
    // Growth happens when n reaches the room. Example: capacity 4098 and length 4000 give a room
    // of 96, so n = 96 grows.
    if (n < room) return true;
    // Growth is at least one step. Example: capacity 100, length 50, n 200 gives a room of 48, so
    // wanted = 100 + max(152, 4096) = 4196.
    const std::int64_t wanted = static_cast<std::int64_t>(r.capacity) + std::max<std::int64_t>(n - room, kEditorGrowthStep);
    const std::int32_t limit = TextEditors().capacityLimit;
    bool grown = wanted < 0x7FFFFFF0 && (limit == 0 || wanted <= limit);
    if (grown) {
        try {
            // The string is reserved first; the capacity is raised only when that succeeds, so a
            // failure changes nothing.
            EditorText(r).reserve(static_cast<std::size_t>(wanted) + 2);
        } catch (const std::bad_alloc&) {
            grown = false;
        } catch (const std::length_error&) {
            grown = false;
        }
    }
    if (!grown) {
        ReportMessage("WE", FrameRecord(), kMsgInsufficientMemory);
        return false;
    }
    r.capacity = static_cast<std::int32_t>(wanted);
    RefreshEditorView(r);
    return true;
}

bool NormalizeEditorText(TxtEditRecord& r)
{
    std::string& text = EditorText(r);
    bool replaced = false;
    // Only the line ends are looked at: a long text is searched for them, not walked. A CR made
    // a blank is one no LF follows, so the LFs' test after it finds the text as it was.
    for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1)) {
        // A CR at the very end or before any byte other than LF is a lone CR.
        if (i + 1 >= text.size() || text[i + 1] != '\n') {
            text[i] = ' ';
            replaced = true;
        }
    }
    for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
        // An LF at the start or after any byte other than CR is a lone LF.
        if (i == 0 || text[i - 1] != '\r') {
            text[i] = ' ';
            replaced = true;
        }
    }
    if (replaced) {
        r.checkedTopLine = -1;  // a line feed that became a blank ends no line
        // Repaints the whole client, as the blanks may sit anywhere in the text.
        if (r.window) win::InvalidateRect(r.window, nullptr, 1);
    }
    return replaced;
}

bool ReplaceEditorText(TxtEditRecord& r, std::string_view text, bool fileLineEnds)
{
    std::string converted;
    if (fileLineEnds) {
        try {
            // A file without a single LF but with CRs was written with the CR alone ending each
            // line (old Macintosh files, some vendors' model libraries).
            const bool carriageReturnsOnly = text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos;
            // Reserves a sixteenth more for the CRs or LFs that are added.
            converted.reserve(text.size() + text.size() / 16);
            // The text between line ends goes across whole.
            const char end = carriageReturnsOnly ? '\r' : '\n';
            std::size_t from = 0;
            for (std::size_t i = text.find(end); i != std::string_view::npos; i = text.find(end, i + 1)) {
                converted.append(text, from, i - from);
                // A CR is added only before an LF that lacks one, so CR LF pairs are copied
                // unchanged. Example: "a\nb\r\nc" becomes "a\r\nb\r\nc".
                if (end == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
                converted += text[i];
                // In CR-only mode each CR gets an LF. Example: "a\rb\r" becomes "a\r\nb\r\n".
                if (end == '\r') converted += '\n';
                from = i + 1;
            }
            converted.append(text, from, std::string_view::npos);
        } catch (const std::bad_alloc&) {
            ReportMessage("WE", FrameRecord(), kMsgInsufficientMemory);
            return false;
        }
        // The view now refers to converted, which lives until the function returns.
        text = converted;
    }
    // Syncing first clears a history that no longer fits a text replaced behind the editor's back.
    SyncEditorWithText(r);
    // The growth step sees an empty text, as the new text replaces everything.
    std::string& current = EditorText(r);
    const std::int32_t room = r.capacity - 2;
    // Example: capacity 4098 leaves a room of 4096. A 5000-byte text needs 5007, so wanted = 4098
    // + max(911, 4096) = 8194.
    const std::int64_t needed = static_cast<std::int64_t>(text.size()) + 7;
    if (needed >= room) {
        const std::int64_t wanted = static_cast<std::int64_t>(r.capacity) + std::max<std::int64_t>(needed - room, kEditorGrowthStep);
        const std::int32_t limit = TextEditors().capacityLimit;
        if (wanted >= 0x7FFFFFF0 || (limit != 0 && wanted > limit)) {
            ReportMessage("WE", FrameRecord(), kMsgInsufficientMemory);
            return false;
        }
        r.capacity = static_cast<std::int32_t>(wanted);
    }
    // The new text is built in a separate string and swapped in, so a failed allocation leaves the
    // old text in place.
    try {
        std::string fresh;
        fresh.reserve(static_cast<std::size_t>(r.capacity) + 2);
        fresh.assign(text);
        current.swap(fresh);
    } catch (const std::bad_alloc&) {
        ReportMessage("WE", FrameRecord(), kMsgInsufficientMemory);
        return false;
    }
    r.topLine = 0;
    r.topOffset = 0;
    r.horizontalScroll = 0;
    r.anchor = 0;
    r.selectionShown = false;
    r.widestLine = 0;
    SetEditorCaret(r, 0);
    r.knownLength = current.size();
    if (r.owner && r.owner->document) r.owner->document->textLineCount = 0;
    // With an owner, the owner's ClearTextAreaUndo clears the history; without one, it is cleared
    // here.
    if (r.owner != nullptr) ClearTextAreaUndo(r.owner);
    else ClearEditorUndo(r);
    // Without fileLineEnds, lone CRs and LFs may remain, and they become blanks here.
    NormalizeEditorText(r);
    r.flags &= static_cast<std::uint8_t>(~kEditorNotLaidOut);
    RefreshEditorView(r);
    return true;
}

bool InsertEditorText(TxtEditRecord& r, std::string_view text)
{
    SyncEditorWithText(r);
    if (!GrowEditorBuffer(r, EditorLength(r) + static_cast<std::int32_t>(text.size()))) return false;
    const std::int32_t caret = EditorCaret(r);
    // Recorded before the insert, because RecordUndo compares the caret with the expected caret
    // and stores it as the entry's position.
    RecordUndo(r, kUndoInsertedText, 0, text);
    EditorText(r).insert(static_cast<std::size_t>(caret), text);
    SetEditorCaret(r, caret + static_cast<std::int32_t>(text.size()));
    NoteChange(r, caret, static_cast<std::int32_t>(text.size()), LineFeeds(text));
    // Inserting between a CR and its LF splits the pair. Example: "x" at that point leaves
    // "\rx\n", and both line-end bytes become blanks.
    NormalizeEditorText(r);
    return true;
}

void DeleteEditorSelection(TxtEditRecord& r)
{
    SyncEditorWithText(r);
    // Does nothing unless a selection is shown; an empty selection is only hidden.
    if (!r.selectionShown) return;
    const std::int32_t caret = EditorCaret(r);
    const std::int32_t start = std::min(caret, r.anchor);
    const std::int32_t end = std::max(caret, r.anchor);
    r.selectionShown = false;
    if (start == end) return;
    // Caret and anchor are collapsed to the start before recording, so the entry's position is
    // where the text is put back on undo.
    SetEditorCaret(r, start);
    r.anchor = start;
    std::string& text = EditorText(r);
    const std::string_view taken = std::string_view(text).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    RecordUndo(r, kUndoDeletedText, 0, taken);
    // Counted before the erase, as the view taken points into the text being erased.
    const std::int32_t takenFeeds = LineFeeds(taken);
    text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    NoteChange(r, start, start - end, -takenFeeds);
    // The removal can join a CR to a byte other than LF, or an LF to a byte other than CR; the
    // lone bytes become blanks.
    NormalizeEditorText(r);
}

bool InsertEditorChar(TxtEditRecord& r, char c)
{
    SyncEditorWithText(r);
    if (!GrowEditorBuffer(r, 1)) return false;
    const std::int32_t caret = EditorCaret(r);
    RecordUndo(r, kUndoTypedChar, c, {});
    EditorText(r).insert(static_cast<std::size_t>(caret), 1, c);
    SetEditorCaret(r, caret + 1);
    NoteChange(r, caret, 1, c == '\n' ? 1 : 0);
    return true;
}

char DeleteEditorCharAtCaret(TxtEditRecord& r)
{
    SyncEditorWithText(r);
    const std::int32_t caret = EditorCaret(r);
    std::string& text = EditorText(r);
    // At the end of the text nothing is removed or recorded, and 0 is returned.
    if (caret >= Size(text)) return 0;
    const char c = text[static_cast<std::size_t>(caret)];
    RecordUndo(r, kUndoDeletedChar, c, {});
    text.erase(static_cast<std::size_t>(caret), 1);
    NoteChange(r, caret, -1, c == '\n' ? -1 : 0);
    return c;
}

char DeleteEditorAtCaret(TxtEditRecord& r)
{
    const char c = DeleteEditorCharAtCaret(r);
    // The caret does not move on a deletion, so the byte now at the caret is the LF that followed
    // the CR. The pair leaves two undo entries.
    if (c == '\r' && EditorCaret(r) < EditorLength(r) && EditorText(r)[static_cast<std::size_t>(EditorCaret(r))] == '\n')
        DeleteEditorCharAtCaret(r);
    return c;
}

char ReplaceEditorCharAtCaret(TxtEditRecord& r, char c)
{
    SyncEditorWithText(r);
    const std::int32_t caret = EditorCaret(r);
    std::string& text = EditorText(r);
    if (caret >= Size(text)) return 0;
    const char old = text[static_cast<std::size_t>(caret)];
    RecordUndo(r, kUndoReplacedChar, old, {});
    text[static_cast<std::size_t>(caret)] = c;
    // Example: an LF replaced by another byte counts as one line feed removed.
    NoteChange(r, caret, 0, (c == '\n' ? 1 : 0) - (old == '\n' ? 1 : 0));
    return old;
}

void ClearEditorUndo(TxtEditRecord& r)
{
    // Swapping with an empty vector frees the entries' memory, not just their count.
    std::vector<TxtEditUndoEntry>().swap(r.undo);
    r.undoAllocated = false;
    r.undoPosition = 0;
    r.undoCapacity = 0;
    r.undoSpare = 0;
    // The next recorded edit then starts from the caret as it stands now.
    r.expectedCaret = EditorCaret(r);
}

namespace {

void SelectAndDelete(TxtEditRecord& r, std::int32_t start, std::int32_t count)
{
    // Selects from start to start + count with the caret at the end, so DeleteEditorSelection
    // removes exactly that stretch.
    SetEditorCaret(r, start + count);
    r.anchor = start;
    r.selectionShown = true;
    DeleteEditorSelection(r);
}

void ApplyEntry(TxtEditRecord& r, TxtEditUndoEntry& entry, bool undo)
{
    // The selection is hidden, so the primitives below do not act on a selection left from
    // earlier.
    r.selectionShown = false;
    SetEditorCaret(r, entry.position);
    switch (entry.kind) {
    // Each entry is one byte: a CR is taken back alone, its LF has an entry of its own.
    case kUndoTypedChar:
        if (undo) DeleteEditorCharAtCaret(r);
        else InsertEditorChar(r, entry.character);
        break;
    case kUndoInsertedText:
        if (undo) SelectAndDelete(r, entry.position, static_cast<std::int32_t>(entry.text.size()));
        else InsertEditorText(r, entry.text);
        break;
    case kUndoDeletedChar:
        if (undo) InsertEditorChar(r, entry.character);
        else DeleteEditorCharAtCaret(r);
        break;
    case kUndoDeletedText:
        if (undo) InsertEditorText(r, entry.text);
        else SelectAndDelete(r, entry.position, static_cast<std::int32_t>(entry.text.size()));
        break;
    case kUndoReplacedChar:
        // The entry keeps the byte it overwrote, so each later undo or redo swaps the two bytes
        // back.
        entry.character = ReplaceEditorCharAtCaret(r, entry.character);
        break;
    default: break;
    }
}

}  // namespace

bool UndoEditorRun(TxtEditRecord& r)
{
    SyncEditorWithText(r);
    const std::int32_t count = static_cast<std::int32_t>(r.undo.size());
    // True only for an empty history, as the position never goes below 0. Otherwise a position
    // past 0 undoes the whole run, and a position of 0 redoes it.
    if (r.undoPosition <= 0 && r.undoPosition >= count) return false;
    TextEditorState& state = TextEditors();
    state.undoSuspended = true;
    if (r.undoPosition > 0) {
        // Undo walks the run backwards, so each entry finds the text as it was just after that
        // edit.
        for (std::int32_t i = r.undoPosition - 1; i >= 0; --i) ApplyEntry(r, r.undo[static_cast<std::size_t>(i)], true);
        r.undoPosition = 0;
    } else {
        for (std::int32_t i = r.undoPosition; i < count; ++i) ApplyEntry(r, r.undo[static_cast<std::size_t>(i)], false);
        r.undoPosition = count;
    }
    state.undoSuspended = false;
    // A redo leaves the caret at the end of the run, where typing continues it.
    r.expectedCaret = EditorCaret(r);
    // Replayed insertions and deletions can leave lone line-end bytes, which become blanks here.
    NormalizeEditorText(r);
    RefreshEditorView(r);
    ShowEditorCaret(r);
    return true;
}

// --- line model --------------------------------------------------------------------------------

std::int32_t EditorLineStart(TxtEditRecord& r, std::int32_t position)
{
    const std::string& text = EditorText(r);
    position = std::clamp(position, 0, Size(text));
    if (position == 0) return 0;
    // The search begins at position - 1, so a position just after an LF is itself a line start.
    // Example: in "ab\r\ncd", position 4 finds the LF at 3 and gives 4.
    const std::size_t feed = text.rfind('\n', static_cast<std::size_t>(position - 1));
    return feed == std::string::npos ? 0 : static_cast<std::int32_t>(feed + 1);
}

std::int32_t EditorLineEnd(TxtEditRecord& r, std::int32_t position)
{
    const std::string& text = EditorText(r);
    position = std::clamp(position, 0, Size(text));
    // Stops at the CR of a line break, or at a lone LF.
    const std::size_t end = text.find_first_of("\r\n", static_cast<std::size_t>(position));
    return end == std::string::npos ? Size(text) : static_cast<std::int32_t>(end);
}

std::int32_t EditorLineIndex(TxtEditRecord& r, std::int32_t position)
{
    const std::string& text = EditorText(r);
    position = std::clamp(position, 0, Size(text));
    // Lines are numbered by the line feeds that come before the position.
    return static_cast<std::int32_t>(std::count(text.begin(), text.begin() + position, '\n'));
}

std::int32_t EditorLineOffset(TxtEditRecord& r, std::int32_t line)
{
    if (line < 0) return -1;
    const std::string& text = EditorText(r);
    std::size_t offset = 0;
    // Walks from the start of the text, so the cost grows with the line number; SyncEditorWithText
    // calls this only when its check of the top line fails.
    for (std::int32_t i = 0; i < line; ++i) {
        const std::size_t feed = text.find('\n', offset);
        if (feed == std::string::npos) return -1;
        offset = feed + 1;
    }
    return static_cast<std::int32_t>(offset);
}

std::int32_t EditorDisplayColumn(TxtEditRecord& r, std::int32_t position)
{
    const std::string& text = EditorText(r);
    // The floor of 1 keeps a tab width of 0 from dividing by zero.
    const std::int32_t tab = std::max<std::int32_t>(1, r.tabWidth);
    std::int32_t column = 0;
    for (std::int32_t i = EditorLineStart(r, position); i < position && i < Size(text); ++i) {
        // A tab moves to the next multiple of the tab width. Example: with width 3, column 4
        // becomes (4/3+1)*3 = 6.
        column = text[static_cast<std::size_t>(i)] == '\t' ? (column / tab + 1) * tab : column + 1;
    }
    return column;
}

std::int32_t EditorOffsetAtColumn(TxtEditRecord& r, std::int32_t lineStart, std::int32_t column)
{
    const std::string& text = EditorText(r);
    const std::int32_t tab = std::max<std::int32_t>(1, r.tabWidth);
    const std::int32_t end = EditorLineEnd(r, lineStart);
    std::int32_t at = 0;
    std::int32_t i = lineStart;
    while (i < end) {
        const std::int32_t next = text[static_cast<std::size_t>(i)] == '\t' ? (at / tab + 1) * tab : at + 1;
        // Stops before the character whose end would pass the column, so a column inside a tab
        // gives the tab's offset. Example: in "\tab" with width 3, column 2 gives the tab, and
        // column 3 gives the 'a'.
        if (next > column) break;
        at = next;
        ++i;
    }
    return i;
}

}  // namespace kq5
