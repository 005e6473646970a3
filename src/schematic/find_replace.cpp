/*
 * Provides find and replace for the text of a circuit window, and find for its schematic. One
 * shared FindReplaceState carries the sought word, the replacement, the window being searched and,
 * for schematics, the saved list positions from which a repeated search goes on. Text searches
 * start at the caret and wrap once to the top. A match is selected through the text editor when
 * the window has one, and otherwise only the raw caret moves; Replace All rewrites the changed
 * stretch in one edit. Schematic searches walk the item list or the grid-text list round from the
 * saved position, or look a node up by number, and jump to the hit. The remaining functions read a
 * statement, a grid text or a component's attributes and open the model or library text it points
 * to, or its help topic.
 */
#include "schematic/find_replace.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>

#include "ui/dialog_services.h"
#include "ui/frame_state.h"
#include "ui/help_topics.h"
#include "document/text_editor.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "core/text_edit.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/document_windows.h"
#include "document/grid_text.h"
#include "document/schematic_item.h"
#include "document/selection.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "document/component_types.h"
#include "netlist/model_library_lookup.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "netlist/spice_dot_commands.h"
#include "document/component_definition.h"
#include "schematic/schematic_view.h"
#include "generated/commands.h"

namespace kq5 {

FindReplaceState& FindReplace()
{
    // One function-local instance, so the words typed in any dialog here are offered again by the
    // next one.
    static FindReplaceState state;
    return state;
}

void ResetFindReplaceForTests() { FindReplace() = FindReplaceState{}; }

namespace {

win::HWND OwnerWindow(const WindowRecord* record)
{
    // Dialogs are owned by the record's own window when it has one, and by the main frame
    // otherwise.
    if (record != nullptr && record->window != nullptr) return record->window;
    return Frame().frame;
}

win::HWND TextWindowOf(const WindowRecord* record)
{
    return record != nullptr && record->document ? record->document->textAreaWindow : nullptr;
}

std::string Cut(std::string text)
{
    // Every stored search or replacement word passes through here, so none is longer than
    // kSearchTextMax, whatever the dialog returned.
    if (text.size() > kSearchTextMax) text.resize(kSearchTextMax);
    return text;
}

// --- text search -------------------------------------------------------------------------------

void SelectMatch(WindowRecord* record, std::size_t position, std::size_t length)
{
    // With an editor the whole match is selected. Without one only the caret moves, to the match's
    // end clamped to the text, which is where the next search from the caret begins.
    if (win::HWND editor = TextWindowOf(record); GetTxtEditRecord(editor) != nullptr) {
        SetEditorSelection(editor, static_cast<std::int32_t>(position), static_cast<std::int32_t>(position + length));
    } else {
        record->textAreaCaret = std::min(position + length, record->textArea.size());
    }
}

win::INT_PTR FindTextDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    FindReplaceState& state = FindReplace();
    switch (message) {
    case win::WM_INITDIALOG:
        PlaceDialog(dialog, false, nullptr);
        win::SetDlgItemText(dialog, kFindWhatField, state.findWhat.c_str());
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case win::IDOK:
            // OK keeps the word and ends the dialog with 1, which FindTextInWindow takes as the
            // go-ahead; Cancel ends it with 2.
            state.findWhat = Cut(win::GetDlgItemText(dialog, kFindWhatField));
            CloseDialog(dialog, 1);
            return 1;
        case win::IDCANCEL: CloseDialog(dialog, 2); return 1;
        case kDialogHelpButton: ShowDialogHelp(kFindTextTemplate); return 1;
        default: break;
        }
        break;
    default: break;
    }
    return 0;
}

void EnableReplaceButtons(win::HWND dialog)
{
    // Find Next and Replace are usable only while the find field holds text; Replace All is left
    // as the dialog template sets it.
    const bool any = !win::GetDlgItemText(dialog, kFindWhatField).empty();
    win::EnableWindow(win::GetDlgItem(dialog, kFindNextButton), any);
    win::EnableWindow(win::GetDlgItem(dialog, kReplaceButton), any);
}

win::INT_PTR ReplaceDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    FindReplaceState& state = FindReplace();
    // The dialog acts on the window that ReplaceInTextWindow stored before running it;
    // SearchTextFromCaret also stores its own argument here.
    WindowRecord* record = state.searched;
    switch (message) {
    case win::WM_INITDIALOG:
        PlaceDialog(dialog, false, nullptr);
        win::SetDlgItemText(dialog, kFindWhatField, state.findWhat.c_str());
        win::SetDlgItemText(dialog, kReplaceWithField, state.replaceWith.c_str());
        EnableReplaceButtons(dialog);
        (void)lParam;
        return 1;
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        if (id == kFindWhatField && win::HIWORD(wParam) == win::EN_CHANGE) {
            EnableReplaceButtons(dialog);
            return 1;
        }
        if (id == kFindNextButton || id == kReplaceButton || id == kReplaceAllButton) {
            // Both fields are read on every button press, so the state always holds what is on
            // screen.
            state.findWhat = Cut(win::GetDlgItemText(dialog, kFindWhatField));
            state.replaceWith = Cut(win::GetDlgItemText(dialog, kReplaceWithField));
            // An empty find word, or a record that IsLiveWindowRecord rejects, makes the button do
            // nothing.
            if (state.findWhat.empty() || !IsLiveWindowRecord(record)) return 1;
            bool wrapped = false;
            if (id == kReplaceAllButton) ReplaceAllInText(record);
            else SearchTextFromCaret(record, wrapped, true, id == kReplaceButton);
            return 1;
        }
        if (id == kReplaceCloseButton || id == win::IDCANCEL) {
            // Closing keeps both fields too, so the next opening shows them.
            state.findWhat = Cut(win::GetDlgItemText(dialog, kFindWhatField));
            state.replaceWith = Cut(win::GetDlgItemText(dialog, kReplaceWithField));
            CloseDialog(dialog, id);
            return 1;
        }
        if (id == kDialogHelpButton) {
            ShowDialogHelp(kReplaceTemplate);
            return 1;
        }
        break;
    }
    default: break;
    }
    return 0;
}

bool TextHasFocus(const WindowRecord* record)
{
    win::HWND editor = TextWindowOf(record);
    return editor != nullptr && win::GetFocus() == editor;
}

}  // namespace

std::int32_t SearchTextFromCaret(WindowRecord* record, bool& wrapped, bool report, bool replace)
{
    FindReplaceState& state = FindReplace();
    // Returns the match's start in textArea, or kSearchNotFound. wrapped is only ever set to true
    // here, so the caller must clear it first.
    if (record == nullptr || state.findWhat.empty()) return kSearchNotFound;
    state.searched = record;
    win::HWND editor = TextWindowOf(record);
    const bool hasEditor = GetTxtEditRecord(editor) != nullptr;
    // The caret is clamped, so a caret past a shortened text starts the search at the end and
    // makes it wrap.
    std::size_t from = std::min(record->textAreaCaret, record->textArea.size());
    if (replace && hasEditor) {
        std::int32_t start = 0;
        std::int32_t end = 0;
        GetEditorSelection(editor, &start, &end);
        // The editor's selection offsets are used to index record->textArea, so both are taken to
        // hold the same text.
        const std::string_view selected = std::string_view(record->textArea).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        // Only a selection exactly as long as findWhat and matching from its first character
        // counts; a selection that merely contains the word is left alone.
        if (end > start && selected.size() == state.findWhat.size() && FindText(selected, state.findWhat) == 0) {
            ReplaceEditorSelection(editor, state.replaceWith);
            // The search goes on after the inserted text, never inside it: a replacement that
            // holds the sought text would otherwise be found again without end.
            from = static_cast<std::size_t>(start) + state.replaceWith.size();
            if (TxtEditRecord* r = GetTxtEditRecord(editor)) SetEditorCaret(*r, static_cast<std::int32_t>(from));
        }
    }
    const std::string& text = record->textArea;
    // Example: with text "abcabc", findWhat "bc" and from 2, the tail "cabc" gives 2, so found is
    // 4. From 5, the tail "c" gives nothing and the search wraps to find 1.
    std::size_t found = FindText(std::string_view(text).substr(std::min(from, text.size())), state.findWhat);
    if (found != std::string::npos) {
        found += from;
    } else {
        // wrapped is set before the second search, so it is also true when that search fails.
        wrapped = true;
        found = FindText(text, state.findWhat);
    }
    if (found == std::string::npos) {
        // report lets silent callers get kSearchNotFound without a message box.
        if (report) ShowNoItemsFound(record);
        return kSearchNotFound;
    }
    SelectMatch(record, found, state.findWhat.size());
    return static_cast<std::int32_t>(found);
}

int ReplaceAllInText(WindowRecord* record)
{
    FindReplaceState& state = FindReplace();
    if (record == nullptr || state.findWhat.empty()) return 0;
    const std::string& text = record->textArea;
    std::string result;
    int count = 0;
    // The replaced stretch of the text: from the first match to the end of the last one.
    std::size_t first = 0, last = 0;
    try {
        std::size_t at = 0;
        while (at <= text.size()) {
            // Each pass searches the rest of the text from at. The gap before the match is copied,
            // then the replacement, and at moves past the match, so replaced text is never
            // searched again.
            const std::size_t found = FindText(std::string_view(text).substr(at), state.findWhat);
            if (found == std::string::npos) break;
            if (count == 0) first = at + found;
            result.append(text, at, found);
            result += state.replaceWith;
            at += found + state.findWhat.size();
            last = at;
            ++count;
        }
        // The tail after the last match is appended, so result is the whole new text, prefix
        // included.
        if (count > 0 && at < text.size()) result.append(text, at, std::string::npos);
    } catch (const std::bad_alloc&) {
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return 0;
    }
    if (count == 0) {
        ShowNoItemsFound(record);
        return 0;
    }
    if (win::HWND editor = TextWindowOf(record); TxtEditRecord* r = GetTxtEditRecord(editor)) {
        // A read-only editor keeps its text, and 0 is returned even though matches were counted.
        if (r->flags & kEditorReadOnly) return 0;
        // The replaced stretch goes out and its new text in through the editor's own edits:
        // they form one run of its history, so one Undo takes every replacement back. Room for
        // the new text is made first, so that a lack of memory leaves the old text as it was.
        const std::string_view stretch = std::string_view(result).substr(first, result.size() - first - (text.size() - last));
        if (!GrowEditorBuffer(*r, static_cast<std::int32_t>(stretch.size()))) return 0;
        SetEditorSelection(editor, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last));
        ReplaceEditorSelection(editor, stretch);
    } else {
        // Without an editor the new text is swapped in whole, and the caret goes back to the
        // start.
        record->textArea.swap(result);
        record->textAreaCaret = 0;
    }
    if (record->document) record->document->textLineCount = 0;
    MarkModified(record);
    return count;
}

void FindTextInWindow(WindowRecord* record, bool ask)
{
    if (record == nullptr) return;
    FindReplaceState& state = FindReplace();
    // The dialog runs when asked or when no word has been sought yet; a non-empty editor selection
    // replaces the word it offers.
    if (ask || state.findWhat.empty()) {
        const std::string selected = CopyEditorSelectionText(record);
        if (!selected.empty()) state.findWhat = Cut(selected);
        // Any result but 1, the dialog's OK, ends without searching.
        if (RunDialog(OwnerWindow(record), kFindTextTemplate, FindTextDlgProc) != 1) return;
    }
    bool wrapped = false;
    SearchTextFromCaret(record, wrapped, true, false);
}

void ReplaceInTextWindow(WindowRecord* record)
{
    if (record == nullptr) return;
    // Stored before the dialog runs, since ReplaceDlgProc reads its target from here.
    FindReplace().searched = record;
    RunDialog(OwnerWindow(record), kReplaceTemplate, ReplaceDlgProc);
}

// --- schematic search --------------------------------------------------------------------------

namespace {

bool ListContains(const LinkedList& list, const ListNode* node)
{
    // Compares addresses only; it tells whether a saved or passed-in node is still in a list
    // before it is used.
    for (const ListNode* at = list.head; at != nullptr; at = at->next)
        if (at == node) return true;
    return false;
}

bool ItemMatches(const SchematicItem& item, int kind, const std::string& sought)
{
    // Only components that have a definition can match.
    if (!item.IsComponent() || item.definition == nullptr) return false;
    // A component-type search matches part of the definition name. Any other kind checks every
    // attribute value and matches on the first one that holds the word.
    if (kind == kSearchComponentType) return FindText(item.definition->name, sought) != std::string::npos;
    for (const ListNode* node = item.attributes.head; node != nullptr; node = node->next) {
        if (FindText(static_cast<const ComponentAttribute*>(node)->value, sought) != std::string::npos) return true;
    }
    return false;
}

void ShowElement(WindowRecord* record, ListNode* element, int locationKind)
{
    ElementLocation location;
    location.kind = locationKind;
    location.element = element;
    location.record = record;
    GoToElementLocation(location);
}

// Walks a list from the saved position round to it again; the match, or null. The position
// moves past a match and stays put when there is none, so the next search starts there.
template <class Match>
ListNode* WalkList(const LinkedList& list, ListNode*& next, ListNode*& passStart, Match match)
{
    // A saved position that is no longer in the list restarts the walk at the head.
    if (next == nullptr || !ListContains(list, next)) next = list.head;
    if (next == nullptr) return nullptr;
    passStart = next;
    ListNode* at = next;
    // Example: in a list A, B, C where B and C match, with next at A, the first call returns B and
    // leaves next at C. The second returns C and wraps next to A, and the third returns B again.
    do {
        ListNode* following = at->next != nullptr ? at->next : list.head;
        if (match(at)) {
            next = following;
            return at;
        }
        at = following;
    } while (at != passStart);
    return nullptr;
}

win::INT_PTR FindSchematicDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    FindReplaceState& state = FindReplace();
    switch (message) {
    case win::WM_INITDIALOG:
        PlaceDialog(dialog, false, nullptr);
        // The radio buttons from kSearchComponentType to kSearchNodeName form one group, and the
        // saved kind is the one checked.
        win::CheckRadioButton(dialog, kSearchComponentType, kSearchNodeName, state.schematicKind);
        win::SetDlgItemText(dialog, kFindWhatField, state.schematicText.c_str());
        win::EnableWindow(win::GetDlgItem(dialog, win::IDOK), !state.schematicText.empty());
        // The word sought is what the user types first: the last one, selected, gives way to it.
        if (win::HWND field = win::GetDlgItem(dialog, kFindWhatField)) {
            win::SetFocus(field);
            win::SendMessage(field, win::EM_SETSEL, 0, -1);
            // Returning 0 tells the system that focus was set here, so it does not move focus to
            // the default control.
            return 0;
        }
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam)) {
        case kFindWhatField:
            if (win::HIWORD(wParam) == win::EN_CHANGE)
                win::EnableWindow(win::GetDlgItem(dialog, win::IDOK), !win::GetDlgItemText(dialog, kFindWhatField).empty());
            return 1;
        case win::IDOK:
            // Without a word there is nothing to search for: the dialog waits for one.
            if (win::GetDlgItemText(dialog, kFindWhatField).empty()) {
                win::MessageBeep(0);
                win::SetFocus(win::GetDlgItem(dialog, kFindWhatField));
                return 1;
            }
            // The ids in this range are taken as consecutive. The last checked one wins, and with
            // none checked the saved kind stays.
            for (int id = kSearchComponentType; id <= kSearchNodeName; ++id)
                if (win::IsDlgButtonChecked(dialog, id)) state.schematicKind = id;
            state.schematicText = Cut(win::GetDlgItemText(dialog, kFindWhatField));
            CloseDialog(dialog, 1);
            return 1;
        // Ending with 2 makes FindInSchematic return 2.
        case win::IDCANCEL: CloseDialog(dialog, 2); return 1;
        case kDialogHelpButton: ShowDialogHelp(kFindSchematicTemplate); return 1;
        default: break;
        }
        break;
    default: break;
    }
    return 0;
}

bool FindNode(WindowRecord* record, FindReplaceState& state)
{
    CircuitDocument& document = *record->document;
    // The node tables are brought up to date before any lookup by number.
    RebuildNetlistIfNeeded(record, false);
    // A node number typed as digits shows the point that numbered it.
    const std::string& sought = state.schematicText;
    // A cap of 8 digits keeps stoi in range, since 99999999 fits an int. "007" gives 7, while a
    // 9-digit word goes straight to the label search.
    if (!sought.empty() && sought.find_first_not_of("0123456789") == std::string::npos && sought.size() < 9) {
        const int number = std::stoi(sought);
        for (const SchematicNodeRow& row : document.schematicNodeTable) {
            // The first used row with that number wins. This path leaves the saved grid-text
            // position alone, so a repeated search shows the same point.
            if (row.kind != kNodeUnused && row.nodeNumber == number) {
                ShowPageAtPoint(record, row.page, row.x, row.y);
                if (record->window) win::InvalidateRect(record->window, nullptr, 1);
                return true;
            }
        }
    }
    // Otherwise node names are sought as grid texts with a number of 0 or more whose whole text
    // equals the word, ignoring case. This shares its saved position with the grid-text search.
    ListNode* found = WalkList(document.gridTextList, state.nextGridText, state.gridTextPassStart, [&](ListNode* node) {
        const GridText& text = *static_cast<GridText*>(node);
        return text.number >= 0 && EqualsNoCase(text.text, sought);
    });
    if (found == nullptr) return false;
    ShowElement(record, found, kLocationGridText);
    return true;
}

}  // namespace

int FindInSchematic(WindowRecord* record, bool repeat)
{
    // Returns 2 when the dialog is dismissed without OK, and 0 otherwise, whether or not anything
    // was found.
    if (record == nullptr || !record->document) return 0;
    FindReplaceState& state = FindReplace();
    CircuitDocument& document = *record->document;
    // A new search, meaning no repeat or no word yet, forgets both saved positions, so the walks
    // start from the list heads.
    if (!repeat || state.schematicText.empty()) {
        state.nextItem = state.itemPassStart = nullptr;
        state.nextGridText = state.gridTextPassStart = nullptr;
        if (RunDialog(OwnerWindow(record), kFindSchematicTemplate, FindSchematicDlgProc) != 1) return 2;
    }
    if (state.schematicText.empty()) return 0;
    bool found = false;
    switch (state.schematicKind) {
    case kSearchComponentType:
    case kSearchAttributeText: {
        ListNode* item = WalkList(document.itemList, state.nextItem, state.itemPassStart, [&](ListNode* node) {
            return ItemMatches(*static_cast<SchematicItem*>(node), state.schematicKind, state.schematicText);
        });
        if (item != nullptr) ShowElement(record, item, kLocationItem);
        found = item != nullptr;
        break;
    }
    case kSearchGridText: {
        ListNode* text = WalkList(document.gridTextList, state.nextGridText, state.gridTextPassStart, [&](ListNode* node) {
            return FindText(static_cast<GridText*>(node)->text, state.schematicText) != std::string::npos;
        });
        if (text != nullptr) ShowElement(record, text, kLocationGridText);
        found = text != nullptr;
        break;
    }
    case kSearchNodeName: found = FindNode(record, state); break;
    default: break;
    }
    if (!found) ShowNoItemsFound(record);
    return 0;
}

void FindCommand(WindowRecord* record, bool repeat)
{
    if (record == nullptr || !record->document) return;
    // A text-circuit window, or any window whose text pane has focus, gets the text search, and a
    // repeat skips its dialog; other window kinds that are not schematics are ignored.
    if (record->kind == kWindowTextCircuit || TextHasFocus(record)) {
        FindTextInWindow(record, !repeat);
    } else if (IsSchematicKind(record->kind)) {
        FindInSchematic(record, repeat);
    }
}

}  // namespace kq5

namespace kq5 {

namespace {

// The statement of a line: joined with the "+" continuation lines after it and above it, a
// comment from ";" on dropped.
std::string StatementAtLine(const std::string& text, std::int32_t line)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The loop runs once more after a final newline, which adds an empty last line; a "\r" before
    // each newline is dropped.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string one = text.substr(at, end - at);
        if (!one.empty() && one.back() == '\r') one.pop_back();
        lines.push_back(std::move(one));
        at = end + 1;
    }
    if (lines.empty()) return {};
    // line is clamped to the lines there are: a negative line gives 0, and one past the end gives
    // the last line.
    std::size_t first = std::min<std::size_t>(static_cast<std::size_t>(std::max(line, 0)), lines.size() - 1);
    auto continues = [&](std::size_t i) {
        const std::size_t c = lines[i].find_first_not_of(" \t");
        return c != std::string::npos && lines[i][c] == '+';
    };
    while (first > 0 && continues(first)) --first;
    std::string statement = lines[first];
    for (std::size_t i = first + 1; i < lines.size() && continues(i); ++i) {
        statement += ' ';
        // Each continuation is joined after a space, with everything up to its '+' dropped, so "R1
        // 1 2" and "+ 10k ; load" give "R1 1 2  10k ".
        statement.append(lines[i], lines[i].find('+') + 1);
    }
    const std::size_t comment = statement.find(';');
    if (comment != std::string::npos) statement.resize(comment);
    return statement;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    // Spaces, tabs and commas all separate words, and runs of them give no empty words, so "V1 1,0
    // DC 5" gives V1, 1, 0, DC and 5.
    while ((at = text.find_first_not_of(" \t,", at)) != std::string::npos) {
        const std::size_t end = text.find_first_of(" \t,", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return words;
}

void OpenTextFileAtLine(const std::string& path, std::int32_t line)
{
    WindowRecord* opened = nullptr;
    if (LoadCircuitFile(nullptr, path, kFileKindTextCircuit, kLoadDefaults, opened) != 0 || opened == nullptr) return;
    if (line > 0) SelectEditorStatementAtLine(opened, line);
}

// The line of a position in a library as its lookup read it: the text of the window that holds
// the library, else the file's own bytes (whose line ends the window's text need not keep).
std::int32_t LineOfLibraryPosition(const std::string& path, long position)
{
    std::string bytes;
    const std::string* text = &bytes;
    if (const WindowRecord* window = FindRecordByTitle(path)) {
        text = &window->textArea;
    } else {
        ReadFileText(path, bytes);
    }
    const long clamped = std::clamp<long>(position, 0, static_cast<long>(text->size()));
    return static_cast<std::int32_t>(std::count(text->begin(), text->begin() + clamped, '\n'));
}

void OpenTextFileAt(const std::string& path, long position)
{
    // Position 0 skips the line count.
    const std::int32_t line = position > 0 ? LineOfLibraryPosition(path, position) : 0;
    WindowRecord* opened = nullptr;
    if (LoadCircuitFile(nullptr, path, kFileKindTextCircuit, kLoadDefaults, opened) != 0 || opened == nullptr) return;
    if (line > 0) SelectEditorStatementAtLine(opened, line);
}

// The libraries a lookup searches: the circuit's, or the default library when no build has
// named any yet.
void EnsureLibraries()
{
    // Nothing is registered while the circuit list already holds libraries.
    if (!Libraries().lists[kCircuitLibraryList].empty()) return;
    int index = 0;
    RegisterLibraryFile({}, kCircuitLibraryList, index);
}

std::string Upper(std::string text)
{
    for (char& c : text) c = ToUpperChar(c);
    return text;
}

// Opens the text that holds a model's statement; false when it is not in a text.
bool OpenModelSource(const std::string& name, int type)
{
    if (type < 0 || name.empty()) return false;
    EnsureLibraries();
    // The model is looked up by its upper-cased name.
    const int index = FindOrLoadModel(type, 0, Upper(name));
    const ModelStatement* statement = index >= 0 ? FindModelStatement(index) : nullptr;
    if (statement == nullptr || statement->sourceName.empty()) return false;
    // Only statements read from a text window or a text file have a text to open; any other source
    // gives false.
    if (statement->sourceKind != kModelSourceTextWindow && statement->sourceKind != kModelSourceTextFile) return false;
    OpenTextFileAtLine(statement->sourceName, statement->line);
    return true;
}

// Opens the library text at a subcircuit's definition; false when no library has it.
bool OpenSubcircuitSource(const std::string& name)
{
    EnsureLibraries();
    int error = 0;
    std::string path;
    const int position = FindInLibraries(Upper(name), 0, kLookupSubcircuit, error, &path);
    // A lookup error, a negative position or no path all count as not found.
    if (error != 0 || position < 0 || path.empty()) return false;
    OpenTextFileAt(path, position);
    return true;
}

}  // namespace

void OpenStatementSource(WindowRecord* record, const std::string& statement)
{
    std::vector<std::string> words = Words(statement);
    if (words.empty() || record == nullptr) return;
    const std::string first = words.front();
    // Only the first four characters are compared, ignoring case, so .INCLUDE and .LIBRARY are
    // taken too. The name, with quotes removed, is resolved against the window's title and opened
    // at its top.
    if (EqualsNoCase(first.substr(0, 4), ".INC") || EqualsNoCase(first.substr(0, 4), ".LIB")) {
        if (words.size() < 2) return;
        std::string name = words[1];
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        OpenTextFileAt(ResolveLibraryPath(name, GetRecordTitle(record)), 0);
        return;
    }
    if (ToUpperChar(first.front()) == 'X') {
        // The subcircuit name is the last word before any TEXT: or PARAMS: part.
        const std::string upper = Upper(statement);
        // With neither marker, cut is npos and the whole statement is used; "X1 IN OUT AMP PARAMS:
        // G=2" gives AMP.
        const std::size_t cut = std::min(upper.find(" TEXT:"), upper.find(" PARAMS:"));
        const std::vector<std::string> head = Words(statement.substr(0, cut));
        // At least two words are needed, so a lone instance name opens nothing.
        if (head.size() >= 2) OpenSubcircuitSource(head.back());
        return;
    }
    if (first.front() != '.') return;
    if (EqualsNoCase(first, ".MODEL")) {
        if (words.size() < 2) return;
        std::string akoName;
        std::string typeName;
        std::string name;
        // The text after the six characters of .MODEL is parsed. The type loses any part from '('
        // on, and a name that no model lookup opens is tried as a subcircuit.
        ParseModelNameAko(Upper(statement.substr(statement.find_first_not_of(" \t") + 6)), name, akoName, typeName);
        typeName = typeName.substr(0, typeName.find('('));
        if (!OpenModelSource(name, FindModelType(typeName))) OpenSubcircuitSource(name);
        return;
    }
    // Other dot statements name a model first.
    const std::string name = first.substr(1, first.find('(') == std::string::npos ? std::string::npos : first.find('(') - 1);
    OpenSubcircuitSource(name);
}

void ShowComponentInfo(WindowRecord* record, ListNode* element)
{
    if (record == nullptr || element == nullptr || !record->document) return;
    // Grid text is handled only when its first non-blank character is '.', which marks it as a dot
    // statement.
    if (ListContains(record->document->gridTextList, element)) {
        const std::string& text = static_cast<GridText*>(element)->text;
        if (text.find_first_not_of(" \t") != std::string::npos && text[text.find_first_not_of(" \t")] == '.')
            OpenStatementSource(record, text);
        return;
    }
    // An element found in neither list is ignored, so an element that has left the document does
    // nothing.
    if (!ListContains(record->document->itemList, element)) return;
    const SchematicItem& item = *static_cast<SchematicItem*>(element);
    if (!item.IsComponent()) return;
    // The file that drives a source is the natural first choice; else the model behind the part.
    std::string file = GetAttributeText(&item, kAttrFile);
    file.erase(std::remove(file.begin(), file.end(), '"'), file.end());
    if (file.find_first_not_of(' ') != std::string::npos) {
        const bool userSource = item.definition != nullptr && item.definition->type == kComponentUserSource;
        const std::size_t slash = file.find_last_of("/\\");
        // A user-source component whose file has no '.' after its last slash gets ".USR" added, so
        // "lib/drive" becomes "lib/drive.USR" while "drive.txt" is left alone.
        if (userSource && file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) file += ".USR";
        OpenTextFileAt(ResolveLibraryPath(file, GetRecordTitle(record)), 0);
        return;
    }
    const std::string& model = GetAttributeText(&item, kAttrModel);
    if (model.empty() || item.definition == nullptr) return;
    const ComponentTypeRow* row = FindComponentTypeRow(item.definition->type);
    // With no type row the model type is -1, which makes OpenModelSource fail and sends the name
    // on to the subcircuit lookup.
    if (!OpenModelSource(model, row ? row->modelType : -1)) OpenSubcircuitSource(model);
}

void ShowComponentSyntaxHelp(WindowRecord* record, ListNode* element)
{
    if (record == nullptr || element == nullptr || !record->document) return;
    if (ListContains(record->document->gridTextList, element)) {
        const std::string& text = static_cast<GridText*>(element)->text;
        const std::size_t first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text[first] == '.') ShowDotCommandHelp(record, text);
        return;
    }
    if (!ListContains(record->document->itemList, element)) return;
    const SchematicItem& item = *static_cast<SchematicItem*>(element);
    if (!item.IsComponent() || item.definition == nullptr) return;
    const ComponentTypeRow* row = FindComponentTypeRow(item.definition->type);
    // A type row's help id is used when it is set; otherwise the topic is 6000 plus the component
    // type, so type 12 opens topic 6012.
    ShowHelpTopic(cmd::kHelpContext, row != nullptr && row->helpId != 0 ? static_cast<int>(row->helpId) : 6000 + item.definition->type);
}

void ShowEditorContextHelp(WindowRecord* owner) { ShowTextWindowContextHelp(owner); }

void ShowEditorStatementInfo(WindowRecord* owner, std::int32_t line)
{
    if (owner == nullptr) return;
    // The statement around the given line, with its continuations joined, is what gets opened.
    OpenStatementSource(owner, StatementAtLine(owner->textArea, line));
}

}  // namespace kq5
