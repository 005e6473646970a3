/*
 * Carries out the Edit menu for schematic windows, plot-object windows and their text areas: undo,
 * cut, copy, paste, clear, select all, bitmap and picture copies, text transfer and reordering.
 * Each command is first offered to a focused text control, then to a window holding plot objects,
 * and only then applied to the circuit's item and grid-text lists, mostly through TransferItems
 * with a mode and a selection mask. The window's undoKind records the last edit, and EditUndo
 * switches it to the paired kind, so a second Undo redoes. A box edit must call BeginBoxEdit
 * before changing anything: it snapshots both lists into the undo lists, and AbandonBoxEdit rolls
 * them back. A single file-level saved cut origin links each paste to its undo, and
 * RouteEditCommand dispatches command ids and then refreshes the tool buttons.
 */
#include "schematic/edit_commands.h"
#include "document/pane_seams.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "core/analysis_state.h"
#include "document/record_font.h"
#include "ui/frame_state.h"
#include "ui/status_text.h"
#include "document/text_area.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/document_services.h"
#include "document/document_windows.h"
#include "document/item_transfer.h"
#include "document/page_array.h"
#include "document/selection.h"
#include "plots/curve_ranges.h"
#include "results/curve_record.h"
#include "results/plot_object.h"
#include "plots/plot_object_moves.h"
#include "platform/bitmap.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/paint.h"
#include "platform/gdi_dc.h"
#include "platform/global_memory.h"
#include "platform/gdi_mapping.h"
#include "platform/message.h"
#include "platform/metafile.h"
#include "platform/win_messages.h"
#include "platform/window.h"
#include "schematic/attribute_dialog.h"
#include "schematic/box_operations.h"
#include "document/component_definition.h"
#include "schematic/rename_components.h"
#include "document/editor_services.h"
#include "schematic/sheet_bounds.h"
#include "schematic/window_pictures.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Reported, and returned by EditPaste, when the pasted region would reach past the sheet's far
// edge.
constexpr int kMsgPasteOutside = 13557;

// While an analysis runs, circuit edits are put aside; the commands below check this before they
// touch the lists.
bool AnalysisActive() { return Analysis().analysisKind != kAnalysisNone; }

// A null record gives false, so callers may pass null; only schematic windows that have a document
// count as circuits.
bool IsCircuit(const WindowRecord* record) { return record && record->document && record->kind == kWindowSchematic; }

// A window whose edits act on its plot objects (analysis and performance windows).
bool HoldsPlotObjects(const WindowRecord* record)
{
    // A circuit window is excluded even when it carries a plot, so the plot-object branches never
    // take over circuit edits.
    return record && !IsCircuit(record) && record->plot && (record->flags & kRecordHoldsPlotObjects);
}

// Repaints only the objects layer of the window, not its whole drawing.
void RedrawObjects(WindowRecord* record) { RedrawWindowParts(record, kRedrawObjectsOnly); }

// The text control that takes the command instead of the drawing: the focused text area of the
// window or the focused client of a text window.
win::HWND FocusedTextControl(WindowRecord* record)
{
    // Focus is read at the moment of the call; a null result means the command acts on the drawing
    // instead.
    const win::HWND focus = win::GetFocus();
    if (!focus || !record) return nullptr;
    if (record->document && focus == record->document->textAreaWindow) return focus;
    // In a text-circuit window, whatever window has the focus is taken, without comparing it to
    // the document's text area.
    if (record->kind == kWindowTextCircuit) return focus;
    return nullptr;
}

// True means the message went to a text control: the command is handled, and the caller must leave
// the drawing alone.
bool SendToFocusedText(WindowRecord* record, win::UINT message)
{
    const win::HWND control = FocusedTextControl(record);
    if (!control) return false;
    win::SendMessage(control, message, 0, 0);
    return true;
}

void RedrawAfterEdit(WindowRecord* record) { RepaintAfterEdit(record); }

// Swapping rather than copying lets one call serve both undo and redo: after two calls both
// rectangles are back where they started.
void SwapMarkRects(WindowRecord* record)
{
    std::swap(record->markRect, EditStateOf(record).savedMarkRect);
}

// Drops the new mark from every item and text, so that after the next transfer only the nodes it
// brings carry kSelectNew.
void ClearNewMarks(CircuitDocument& document)
{
    for (SchematicItem& item : ListRecords<SchematicItem>(document.itemList))
        item.selection = static_cast<std::uint8_t>(item.selection & ~kSelectNew);
    for (GridText& text : ListRecords<GridText>(document.gridTextList))
        text.selection = static_cast<std::uint8_t>(text.selection & ~kSelectNew);
}

// The nodes just put into the document become the selection.
void SelectNewNodes(CircuitDocument& document)
{
    for (SchematicItem& item : ListRecords<SchematicItem>(document.itemList))
        if (item.selection & kSelectNew) item.selection = kSelected | kSelectNew;
    for (GridText& text : ListRecords<GridText>(document.gridTextList))
        if (text.selection & kSelectNew) text.selection = kSelected | kSelectNew;
}

// This is the common tail of every list change: mark the document modified, mark its netlist
// stale, then repaint.
void AfterListChange(WindowRecord* record)
{
    MarkModified(record);
    MarkNetlistStale(record);
    RedrawAfterEdit(record);
}

// Undo of a paste, a placement, a cut or a clear acts on the page that edit was made on: the
// current pane turns to it, so that what Undo takes away or brings back is seen, and a paste made
// on another page is taken back rather than nothing.
void ShowPageOfSelection(WindowRecord* record)
{
    CircuitDocument& document = *record->document;
    // -1 means no selected node was found; the pane then stays on its current page.
    int page = -1;
    for (const SchematicItem& item : ListRecords<SchematicItem>(document.itemList))
        if ((item.selection & kSelected) && !item.hidden) {
            page = item.page;
            break;
        }
    // Texts are consulted only when no selected, visible item was found.
    if (page < 0)
        for (const GridText& text : ListRecords<GridText>(document.gridTextList))
            if (text.selection & kSelected) {
                page = text.page;
                break;
            }
    if (page >= 0 && page != PanePage(document)) ShowPageInPane(record, document.currentPane, page);
}

// Whether a paste keeps the node labels of what it brings (the clipboard's items were cut from
// the circuit and are not in it) is the clipboard's cut origin. Taking back a paste, or redoing a
// cut, gives the origin back as it was before, unless the clipboard has been filled since.
struct CutOriginBeforePaste {
    // The window whose paste or undo saved the origin; a restore asked for by any other window is
    // ignored.
    const WindowRecord* record = nullptr;
    // Clipboard generation at the time of saving; a different generation means the clipboard was
    // refilled, and the saved origin no longer describes it.
    std::uint64_t generation = 0;
    // Compared only by address against a document; it is never dereferenced here.
    const void* cutFrom = nullptr;
};
// One saved origin serves the whole program, so a later save from any window replaces it.
CutOriginBeforePaste savedCutOrigin;

void SaveCutOrigin(const WindowRecord* record)
{
    savedCutOrigin = {record, ClipboardGeneration(), DocumentServices().clipboardCutFrom};
}

void RestoreCutOrigin(const WindowRecord* record)
{
    // Example: the origin is saved at generation 5; if filling the clipboard in between has moved
    // it to 6, the undo leaves clipboardCutFrom as that fill set it.
    if (savedCutOrigin.record == record && savedCutOrigin.generation == ClipboardGeneration())
        DocumentServices().clipboardCutFrom = savedCutOrigin.cutFrom;
}

void SetTextAreaText(WindowRecord* record, const std::string& text)
{
    // Returning early when nothing has changed avoids setting the control's text, and so resetting
    // it, for no change.
    if (record->textArea == text) return;
    record->textArea = text;
    if (record->document && record->document->textAreaWindow)
        win::SetWindowText(record->document->textAreaWindow, text.c_str());
}

// Exchanges the document's lists (and the text area) with the undo lists.
void SwapWithUndoLists(WindowRecord* record)
{
    CircuitDocument& document = *record->document;
    // During an analysis, a window with a plot swaps its plot objects instead; the circuit lists
    // and the text stay as they are.
    if (AnalysisActive() && record->plot) {
        std::swap(record->plot->objects, record->plot->undoObjects);
    } else {
        std::swap(document.itemList, document.undoItemList);
        std::swap(document.gridTextList, document.undoGridTextList);
        WindowEditState& state = EditStateOf(record);
        // The current text is copied before SetTextAreaText overwrites it, which makes this a
        // three-step exchange with the saved text.
        std::string current = record->textArea;
        SetTextAreaText(record, state.savedText);
        state.savedText = std::move(current);
        // swapOtherTexts is an optional hook that an edit sets to exchange texts kept elsewhere;
        // BeginBoxEdit resets it to empty.
        if (state.swapOtherTexts) state.swapOtherTexts();
        // The picked attribute may belong to an item that has just left the drawing.
        Documents().pickedItem = nullptr;
        Documents().pickedAttribute = nullptr;
    }
    ResetDrawRange(record);
    SwapMarkRects(record);
    // The swapped-in lists may still carry selection bits from before, so every item's selection
    // in the window's mask is set to 0.
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    AfterListChange(record);
}

}  // namespace

// In a text-circuit window, the edit control's selection collapses to its start; in other windows,
// the picked item and attribute are dropped.
void ClearCircuitSelection(WindowRecord* record, bool redraw)
{
    if (!record) return;
    if (record->kind == kWindowTextCircuit) {
        if (record->document && record->document->textAreaWindow)
            win::SendMessage(record->document->textAreaWindow, win::EM_SETSEL, 0, 0);
    } else {
        Documents().pickedAttribute = nullptr;
        Documents().pickedItem = nullptr;
    }
    // Any pending undo is forgotten here. BeginBoxEdit depends on this order: it calls this first
    // and sets its own kind only afterwards.
    SetUndoKind(record, 0);
    // Without a redraw, the pending highlight bits are left on the nodes.
    if (!redraw || !record->document) return;
    // The highlight goes; what is selected stays selected.
    bool changed = false;
    for (SchematicItem& item : ListRecords<SchematicItem>(record->document->itemList)) {
        changed |= (item.selection & kSelectPending) != 0;
        item.selection = static_cast<std::uint8_t>(item.selection & ~kSelectPending);
    }
    for (GridText& text : ListRecords<GridText>(record->document->gridTextList)) {
        changed |= (text.selection & kSelectPending) != 0;
        text.selection = static_cast<std::uint8_t>(text.selection & ~kSelectPending);
    }
    // The window is repainted only when at least one pending mark was actually dropped.
    if (changed) RedrawWindowParts(record, kRedrawClearSelection);
}

// Lifts the selected nodes out of the document into the undo lists and returns how many moved;
// zero means nothing was selected, and then no repaint happens.
int SaveUndoItems(WindowRecord* record, bool redraw)
{
    if (!record) return 0;
    const int count = TransferItems(record, 0, 0, 0, kTransferLiftToUndo, kSelected);
    if (redraw && count) RedrawAfterEdit(record);
    return count;
}

// Brings the undo lists back into the document; the picked pointers are dropped because they may
// refer to nodes that have just moved.
void RestoreUndoItems(WindowRecord* record)
{
    if (!record) return;
    TransferItems(record, 0, 0, 0, kTransferUndoBack, kSelected);
    Documents().pickedAttribute = nullptr;
    Documents().pickedItem = nullptr;
}

// The saved rectangle is what SwapMarkRects exchanges at the next Undo.
void SaveMarkRect(WindowRecord* record)
{
    if (record) EditStateOf(record).savedMarkRect = record->markRect;
}

namespace {
int boxEditsOpened = 0;  // counts the box edits opened, so a failed edit knows whether it opened one
}  // namespace

// Turns an out-of-memory exception in the edit into a report, returning its message id. Example:
// the counter is 3 before the edit; the edit calls BeginBoxEdit, which makes it 4, and then
// throws, so 4 differs from 3 and the box edit is rolled back. If the throw came before
// BeginBoxEdit, the counter is still 3 and an earlier edit's undo lists are left intact.
int RunBoxEdit(WindowRecord* record, const std::function<int()>& edit)
{
    const int opened = boxEditsOpened;
    try {
        return edit();
    } catch (const std::bad_alloc&) {
        if (boxEditsOpened != opened) AbandonBoxEdit(record);
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return kMsgInsufficientMemory;
    }
}

// Must run before a box edit changes anything. Returns 0 on success, or kMsgInsufficientMemory
// once the undo lists have been emptied again.
int BeginBoxEdit(WindowRecord* record)
{
    if (!record) return 0;
    // Clearing without a redraw also resets the undo kind, so no older undo survives a failure
    // below.
    ClearCircuitSelection(record, false);
    // Copies every item and text (mask 0xFF) into the undo lists as a snapshot of the whole
    // drawing.
    TransferItems(record, 0, 0, 0, kTransferSnapshotToUndo, 0xFF);
    if (record->document) {
        CircuitDocument& document = *record->document;
        // A snapshot cut short by a lack of memory (reported by the transfer) would lose the
        // items it misses at the next Undo: there is then nothing to undo, and no edit.
        if (document.undoItemList.count != document.itemList.count ||
            document.undoGridTextList.count != document.gridTextList.count) {
            ListClear(document.undoItemList);
            ListClear(document.undoGridTextList);
            return kMsgInsufficientMemory;
        }
    }
    // Copying the text can throw; the snapshot is then dropped, and the report is given here.
    try {
        WindowEditState& state = EditStateOf(record);
        state.savedText = record->textArea;
        state.savedMarkRect = record->markRect;
        state.swapOtherTexts = nullptr;
    } catch (const std::bad_alloc&) {
        if (record->document) {
            ListClear(record->document->undoItemList);
            ListClear(record->document->undoGridTextList);
        }
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return kMsgInsufficientMemory;
    }
    // Counted only on success; RunBoxEdit reads the counter to learn whether an edit was opened.
    ++boxEditsOpened;
    SetUndoKind(record, kUndoBoxEdit);
    return 0;
}

// Puts the snapshot back as the document and empties the edited lists. It has no effect unless the
// pending undo is a box edit, so it may be called after a failed or replaced edit.
void AbandonBoxEdit(WindowRecord* record)
{
    if (!record || !record->document || record->undoKind != kUndoBoxEdit) return;
    CircuitDocument& document = *record->document;
    std::swap(document.itemList, document.undoItemList);
    std::swap(document.gridTextList, document.undoGridTextList);
    ListClear(document.undoItemList);
    ListClear(document.undoGridTextList);
    Documents().pickedItem = nullptr;
    Documents().pickedAttribute = nullptr;
    WindowEditState& state = EditStateOf(record);
    SetTextAreaText(record, state.savedText);
    // The hook swaps the other texts back and is then removed, so that no later Undo calls it
    // again.
    if (state.swapOtherTexts) state.swapOtherTexts();
    state.swapOtherTexts = nullptr;
    record->markRect = state.savedMarkRect;
    ResetDrawRange(record);
    // The undo lists are now empty, so nothing is left to undo.
    SetUndoKind(record, 0);
    MarkNetlistStale(record);
    RedrawAfterEdit(record);
}

// Call before changing the font: it saves the current font and makes a font change the pending
// undo.
void SaveWindowFontForUndo(WindowRecord* record)
{
    if (!record || !record->document) return;
    EditStateOf(record).savedFont = record->document->numOutFont;
    SetUndoKind(record, kUndoFont);
}

// Each branch sets the kind that reverses what it just did, so repeated Undo alternates between
// undo and redo. The checks run in this order: font and plot scales whatever the focus, then
// typing or a focused text control, then plot-object windows, then the circuit.
void EditUndo(WindowRecord* record)
{
    if (!record) return;
    // A font change and a change of the plot scales are the window's own, wherever the focus is.
    if (record->undoKind == kUndoFont && record->document) {
        WindowEditState& state = EditStateOf(record);
        // Swapping means a second Undo brings back the newer font.
        std::swap(state.savedFont, record->document->numOutFont);
        ApplyRecordTextFont(record, record->document->numOutFont);
        SetRedrawFlags(record);
        SetUndoKind(record, kUndoFont);
        return;
    }
    if (record->undoKind == kUndoPlotScales && record->plot) {
        UndoCurveRanges(record);
        SetUndoKind(record, kUndoPlotScales);
        return;
    }
    // With kUndoTyping, the || stops SendToFocusedText from running, and WM_UNDO goes to the
    // document's text area even when the focus is elsewhere.
    if (record->undoKind == kUndoTyping || SendToFocusedText(record, win::WM_UNDO)) {
        if (record->undoKind == kUndoTyping && record->document && record->document->textAreaWindow)
            win::SendMessage(record->document->textAreaWindow, win::WM_UNDO, 0, 0);
        return;
    }
    if (HoldsPlotObjects(record)) {
        switch (record->undoKind) {
        // Brings the cleared objects back; the kind then reads PlaceItems, so the next Undo clears
        // them again.
        case kUndoCleared:
            TransferItems(record, 0, 0, 0, kTransferUndoBack, kSelected);
            SetUndoKind(record, kUndoPlaceItems);
            break;
        case kUndoPlaceItems:
            SaveUndoItems(record, false);
            SetUndoKind(record, kUndoCleared);
            break;
        case kUndoBoxEdit:
            std::swap(record->plot->objects, record->plot->undoObjects);
            SetUndoKind(record, kUndoBoxEdit);
            break;
        case kUndoCut:
            // Deselects everything first, so that only the objects brought back for undo end up
            // selected.
            SetAllItemsSelected(record, WindowSelectionMask(record), 0);
            TransferItems(record, 0, 0, 0, kTransferPasteForUndo, 0xFF);
            SetUndoKind(record, kUndoPasted);
            break;
        case kUndoPasted:
            TransferItems(record, 0, 0, 0, kTransferCut, kSelected);
            SetUndoKind(record, kUndoCut);
            break;
        // An unknown kind does nothing and does not repaint.
        default:
            return;
        }
        RedrawObjects(record);
        return;
    }
    // During an analysis, only a box edit may be undone in the circuit.
    if (!record->document || (AnalysisActive() && record->undoKind != kUndoBoxEdit)) return;
    switch (record->undoKind) {
    case kUndoPlaceItems:
        // The page is looked up before the placed items are lifted, because afterwards no selected
        // item is left to find it from.
        ShowPageOfSelection(record);
        SaveUndoItems(record, false);
        SwapMarkRects(record);
        AfterListChange(record);
        SetUndoKind(record, kUndoCleared);
        break;
    case kUndoCleared:
        // Here the page is looked up only after the items are back, because until then they sit in
        // the undo lists.
        RestoreUndoItems(record);
        ShowPageOfSelection(record);
        SwapMarkRects(record);
        AfterListChange(record);
        SetUndoKind(record, kUndoPlaceItems);
        break;
    // What a cut took away, and what a paste brought, are kept in the window's own undo lists:
    // the clipboard is every window's, and may hold something else by the time of the Undo.
    case kUndoCut:
        SetAllItemsSelected(record, WindowSelectionMask(record), 0);
        ClearNewMarks(*record->document);
        // ClearNewMarks has run beforehand, so only nodes that actually returned become the
        // selection; if nothing returned, nothing is selected.
        if (TransferItems(record, 0, 0, 0, kTransferUndoBack, 0xFF) > 0) SelectNewNodes(*record->document);
        ShowPageOfSelection(record);
        // The clipboard's copies of what is back in the drawing are copies now.
        SaveCutOrigin(record);
        // The clipboard's cut-source mark for this document is dropped, and the origin saved just
        // above lets the redo (the Pasted branch) restore it.
        if (DocumentServices().clipboardCutFrom == record->document.get()) DocumentServices().clipboardCutFrom = nullptr;
        SwapMarkRects(record);
        AfterListChange(record);
        SetUndoKind(record, kUndoPasted);
        break;
    case kUndoPasted:
        // This serves both the undo of a real paste and the redo of a cut: the selected nodes lift
        // back out, and the origin saved at that paste or undo is restored.
        ShowPageOfSelection(record);
        SaveUndoItems(record, false);
        RestoreCutOrigin(record);
        SwapMarkRects(record);
        AfterListChange(record);
        SetUndoKind(record, kUndoCut);
        break;
    case kUndoBoxEdit:
        SwapWithUndoLists(record);
        SetUndoKind(record, kUndoBoxEdit);
        break;
    case kUndoTemplate:
        // When no template item can be swapped, there is nothing to undo and the kind is cleared.
        if (!SwapTemplateItem(record)) {
            SetUndoKind(record, 0);
            break;
        }
        // The picked attribute may now belong to the kept copy.
        Documents().pickedItem = nullptr;
        Documents().pickedAttribute = nullptr;
        ResetDrawRange(record);
        AfterListChange(record);
        SetUndoKind(record, kUndoTemplate);
        break;
    default:
        break;
    }
}

void EditCut(WindowRecord* record)
{
    if (!record) return;
    if (SendToFocusedText(record, win::WM_CUT)) {
        // After a text cut in a circuit window, the clipboard text is also loaded into the
        // grid-text clipboard list, so a paste on the drawing brings the same text.
        if (IsCircuit(record)) PasteTextsFromClipboard(record);
        return;
    }
    if (HoldsPlotObjects(record)) {
        if (TransferItems(record, 0, 0, 0, kTransferCut, kSelected) > 0) {
            SetUndoKind(record, kUndoCut);
            RedrawObjects(record);
        }
        return;
    }
    if (!IsCircuit(record) || AnalysisActive()) return;
    // The texts and the picture go onto the system clipboard before the items leave the drawing,
    // because both are read from the selected nodes.
    CopyTextsToClipboard(record);
    CopyPictureToClipboard(record);
    // The copy kept for Undo is taken before the cut, while the nodes are still selected. Example:
    // 5 nodes cut but only 3 kept gives undo kind 0.
    const int kept = TransferItems(record, 0, 0, 0, kTransferKeepForUndo, kSelected);
    const int cut = TransferItems(record, 0, 0, 0, kTransferCut, kSelected);
    if (cut == 0) {
        // When nothing was cut, the highlight is cleared and whatever Undo held is forgotten.
        ClearCircuitSelection(record, true);
        SetAllItemsSelected(record, WindowSelectionMask(record), 0);
        return;
    }
    // Without a whole copy for Undo (no memory) the cut is not offered to Undo.
    SetUndoKind(record, kept == cut ? kUndoCut : 0);
    SaveMarkRect(record);
    AfterListChange(record);
}

void EditCopy(WindowRecord* record)
{
    if (!record) return;
    if (SendToFocusedText(record, win::WM_COPY)) {
        if (IsCircuit(record)) PasteTextsFromClipboard(record);
        return;
    }
    if (HoldsPlotObjects(record)) {
        // Plot objects are copied only to the program's own lists; nothing is placed on the system
        // clipboard.
        TransferItems(record, 0, 0, 0, kTransferCopy, kSelected);
        return;
    }
    if (!IsCircuit(record) || AnalysisActive()) return;
    CopyTextsToClipboard(record);
    CopyPictureToClipboard(record);
    TransferItems(record, 0, 0, 0, kTransferCopy, kSelected);
    RedrawAfterEdit(record);
}

// Returns 0, or kMsgPasteOutside when the pasted region would leave the sheet.
int EditPaste(WindowRecord* record)
{
    if (!record) return 0;
    if (SendToFocusedText(record, win::WM_PASTE)) return 0;
    if (HoldsPlotObjects(record)) {
        // The copies land with their top-left corner at the window's last click.
        LinkedList& objects = DocumentServices().clipboardObjects;
        if (objects.count == 0) return 0;
        // Starting at LONG_MAX lets the first object set both minima.
        long left = LONG_MAX, top = LONG_MAX;
        for (const PlotObject& object : ListRecords<PlotObject>(objects)) {
            win::RECT r = PlotObjectPixelRect(record, object);
            // Both corners are compared because a rectangle may be stored with its corners
            // swapped. Example: rectangles starting at (50,40) and (30,70) give a top-left of
            // (30,40); a last click at (200,100) moves the copies by (170,60).
            left = std::min<long>(left, std::min(r.left, r.right));
            top = std::min<long>(top, std::min(r.top, r.bottom));
        }
        const win::POINT at = EditStateOf(record).lastPoint;
        SetAllItemsSelected(record, WindowSelectionMask(record), 0);
        if (TransferItems(record, static_cast<int>(at.x - left), static_cast<int>(at.y - top), 0, kTransferPaste, 0xFF) > 0) {
            SetUndoKind(record, kUndoPasted);
            RedrawObjects(record);
        }
        return 0;
    }
    if (!IsCircuit(record) || AnalysisActive()) return 0;
    WindowEditState& state = EditStateOf(record);
    // The last click, clamped to the current pane, is where the extent's top-left lands.
    const win::POINT at = ClampPaneLastPoint(record);
    const DocumentServicesState& clipboard = DocumentServices();
    const SheetExtent extent = ListsExtent(clipboard.clipboardItems, clipboard.clipboardGridTexts);
    if (extent.empty) return 0;
    // The whole pasted region, every point of every item, stays on the sheet.
    if (static_cast<long long>(at.x) + (extent.right - extent.left) > kSheetMax ||
        static_cast<long long>(at.y) + (extent.bottom - extent.top) > kSheetMax) {
        ReportMessage("WE", record, kMsgPasteOutside);
        return kMsgPasteOutside;
    }
    SetAllItemsSelected(record, WindowSelectionMask(record), 0);
    ClearNewMarks(*record->document);
    // Example: extent left 10 and a click at x 40 give dx 30, so the leftmost point lands on the
    // click.
    const int dx = static_cast<int>(at.x - extent.left);
    const int dy = static_cast<int>(at.y - extent.top);
    // Saved before the transfer, so that undoing this paste can restore the origin as it was.
    SaveCutOrigin(record);
    // When nothing was pasted, the selection has been cleared but the undo kind is left as it was.
    if (TransferItems(record, dx, dy, 0, kTransferPaste, 0xFF) == 0) return 0;
    SelectNewNodes(*record->document);
    AfterListChange(record);
    // The paste point is kept in the window's edit state after a successful paste.
    state.pastePoint = at;
    SetUndoKind(record, kUndoPasted);
    SaveMarkRect(record);
    return 0;
}

void EditClear(WindowRecord* record)
{
    if (!record) return;
    if (SendToFocusedText(record, win::WM_CLEAR)) return;
    if (HoldsPlotObjects(record)) {
        // The cleared nodes go to the undo lists rather than being destroyed, which is what lets
        // Undo bring them back.
        if (SaveUndoItems(record, false) > 0) {
            SetUndoKind(record, kUndoCleared);
            RedrawObjects(record);
        }
        return;
    }
    if (!IsCircuit(record) || AnalysisActive()) return;
    if (SaveUndoItems(record, false) == 0) return;
    SetUndoKind(record, kUndoCleared);
    SaveMarkRect(record);
    AfterListChange(record);
}

void EditSelectAll(WindowRecord* record)
{
    if (!record) return;
    if (const win::HWND control = FocusedTextControl(record)) {
        // A range from 0 to -1 selects the whole text of the control.
        win::SendMessage(control, win::EM_SETSEL, 0, -1);
        return;
    }
    // This also forgets any pending undo before everything is selected.
    ClearCircuitSelection(record, false);
    SelectAllItems(record, 1);
    if (HoldsPlotObjects(record)) RedrawObjects(record);
    else RedrawAfterEdit(record);
}

// Copies the window's client area, or only the part under the mark rectangle, to the clipboard as
// a bitmap.
void CopyWindowBitmap(WindowRecord* record, bool selectionOnly)
{
    if (!record || !record->window) return;
    // The menu that gave the command has just closed over the window: its part is painted again
    // before the screen is copied, or the picture would show the menu.
    win::UpdateWindow(record->window);
    win::RECT area{};
    win::GetClientRect(record->window, &area);
    if (selectionOnly) {
        if (!IsCircuit(record) || IsMarkRectUnset(record)) return;
        // The mark rectangle is in grid units; the pane maps them to its pixels, and the pane's
        // corner to the window's.
        win::POINT a{}, b{};
        const int pane = record->document->currentPane;
        WorldToScreen(record, a, record->markRect.left, record->markRect.top, pane);
        WorldToScreen(record, b, record->markRect.right, record->markRect.bottom, pane);
        win::RECT paneRect{};
        GetPaneRect(record, pane, paneRect);
        for (win::POINT* p : {&a, &b}) {
            p->x += paneRect.left;
            p->y += paneRect.top;
        }
        // Intersects the mark with the client area. Example: a client area of 0 to 800 and a mark
        // mapped to 750 to 900 give 750 to 800, a width of 50.
        area.left = std::max(area.left, std::min(a.x, b.x));
        area.top = std::max(area.top, std::min(a.y, b.y));
        area.right = std::min(area.right, std::max(a.x, b.x));
        area.bottom = std::min(area.bottom, std::max(a.y, b.y));
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // An empty mark, or one lying wholly outside the window, copies nothing.
    if (width <= 0 || height <= 0) return;
    win::HDC screen = win::GetDC(record->window);
    win::HDC memory = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, width, height);
    win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, win::SRCCOPY);
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
    win::ReleaseDC(record->window, screen);
    if (!win::OpenClipboard(record->window)) {
        // The bitmap is freed here only when the clipboard cannot be opened; after
        // SetClipboardData the clipboard owns it.
        win::DeleteObject(bitmap);
        return;
    }
    win::EmptyClipboard();
    win::SetClipboardData(win::CF_BITMAP, bitmap);
    win::CloseClipboard();
}

// Each selected text on the pane's page becomes a line break followed by the text, with a "+"
// after each CRLF inside it; SplitClipboardTexts reverses this. Example: "A" and "B\r\nC" give
// "\r\nA\r\nB\r\n+C".
std::string GridTextClipboardText(WindowRecord* record)
{
    std::string out;
    if (!IsCircuit(record)) return out;
    const int page = PanePage(*record->document);
    // Sized exactly first: every text, its separator and one "+" per line break inside it.
    std::size_t size = 0;
    for (const GridText& text : ListRecords<GridText>(record->document->gridTextList)) {
        if (!(text.selection & kSelected) || text.page != page) continue;
        // Example: "A" counts 2+1+0 and "B\r\nC" counts 2+4+1, so 10 characters are reserved,
        // exactly the length of the result.
        size += 2 + text.text.size() + static_cast<std::size_t>(std::count(text.text.begin(), text.text.end(), '\r'));
    }
    out.reserve(size);
    for (const GridText& text : ListRecords<GridText>(record->document->gridTextList)) {
        if (!(text.selection & kSelected) || text.page != page) continue;
        out += "\r\n";
        for (std::size_t i = 0; i < text.text.size(); ++i) {
            out += text.text[i];
            if (text.text[i] == '\n' && i > 0 && text.text[i - 1] == '\r') out += '+';
        }
    }
    return out;
}

// Splits at CRLF or at a lone CR or LF; a line starting with "+" continues the previous text.
// Example: "\r\nA\r\nB\r\n+C" gives {"A", "B\r\nC"}. An empty input gives no texts, while a
// trailing break yields a final empty text.
std::vector<std::string> SplitClipboardTexts(const std::string& text)
{
    std::vector<std::string> texts;
    std::size_t start = 0;
    bool first = true;
    // The <= lets the empty piece after a final break be visited once.
    while (start <= text.size()) {
        // A text area read from a hand-made file ends its lines in LF alone.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::size_t breakLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        const std::string line = text.substr(start, end - start);
        // A "+" line with no text before it is kept as a text of its own, plus sign included.
        if (!line.empty() && line[0] == '+' && !texts.empty()) {
            texts.back() += "\r\n" + line.substr(1);
        } else if (!(first && line.empty())) {
            // The block begins with a line break: its empty first line is no text.
            texts.push_back(line);
        }
        first = false;
        if (end == text.size()) break;
        start = end + breakLength;
    }
    return texts;
}

// Only the first selected picture object on the page whose file ends in .WMF, in any case, is put
// on the clipboard as a metafile picture.
void CopyPictureToClipboard(WindowRecord* record)
{
    if (!IsCircuit(record)) return;
    const int page = PanePage(*record->document);
    for (const SchematicItem& item : ListRecords<SchematicItem>(record->document->itemList)) {
        if (!(item.selection & kSelected) || item.page != page || item.itemKind != kItemGraphicObject ||
            item.ObjectKind() != kObjectPicture)
            continue;
        const std::string& file = GetAttributeText(&item, kAttrFile);
        if (file.size() < 4 || !EqualsNoCase(file.substr(file.size() - 4), ".WMF")) continue;
        win::PlaceableInfo info;
        win::HMETAFILE metafile = win::ReadMetaFileFile(file, &info);
        // An unreadable metafile ends the command; later pictures are not tried.
        if (!metafile) return;
        // The picture's size in hundredths of a millimetre, from its placeable header when it
        // has one, else from the object's size on the sheet.
        win::METAFILEPICT picture;
        picture.mm = win::MM_ANISOTROPIC;
        if (info.placeable && info.unitsPerInch) {
            // Example: bounds 1440 units wide at 1440 units per inch give 2540 hundredths of a
            // millimetre, one inch.
            picture.xExt = (info.bounds.right - info.bounds.left) * 2540 / info.unitsPerInch;
            picture.yExt = (info.bounds.bottom - info.bounds.top) * 2540 / info.unitsPerInch;
        } else {
            // Example: an object 10 sheet units wide gives an extent of 2540.
            picture.xExt = std::abs(item.x2 - item.x1) * 254;
            picture.yExt = std::abs(item.y2 - item.y1) * 254;
        }
        picture.hMF = metafile;
        win::HGLOBAL block = win::GlobalAllocCopy(std::as_bytes(std::span(&picture, 1)));
        // On any failure, both the block and the metafile are released; after SetClipboardData the
        // clipboard owns the block.
        if (!block || !win::OpenClipboard(Frame().frame)) {
            if (block) win::GlobalFree(block);
            win::DeleteMetaFile(metafile);
            return;
        }
        win::EmptyClipboard();
        win::SetClipboardData(win::CF_METAFILEPICT, block);
        win::CloseClipboard();
        return;
    }
}

void CopyTextsToClipboard(WindowRecord* record)
{
    const std::string text = GridTextClipboardText(record);
    if (text.empty()) return;
    const bool progress = StatusBarShown();
    // The status line shows 100% once, before the copy itself.
    if (progress) SetStatusText(StrPrintf("copying %d%%.", 100));
    win::HGLOBAL block = win::GlobalAllocText(text);
    if (!block) return;  // no memory: the command ends without a word
    if (!win::OpenClipboard(Frame().frame)) {
        win::GlobalFree(block);
        return;
    }
    win::EmptyClipboard();
    // After this call the clipboard owns the block.
    win::SetClipboardData(win::CF_TEXT, block);
    win::CloseClipboard();
}

// Rebuilds clipboardGridTexts from the system clipboard's text; when there is no text, the list
// ends up empty. If the clipboard cannot be opened, the list is left unchanged.
void PasteTextsFromClipboard(WindowRecord* record)
{
    if (!win::OpenClipboard(Frame().frame)) return;
    std::string text;
    if (win::ClipboardHandle data = win::GetClipboardData(win::CF_TEXT)) text = std::string(win::GlobalText(data));
    win::CloseClipboard();
    LinkedList& list = DocumentServices().clipboardGridTexts;
    ListClear(list);
    const std::vector<std::string> texts = SplitClipboardTexts(text);
    // Without a document, the texts get page 0 and a default font.
    const int page = record && record->document ? PanePage(*record->document) : 0;
    const FontSpec font = record && record->document ? record->document->gridTextFont : FontSpec{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto* node = ListAppendAs<GridText>(list, kKindGridText);
        // A failed append stops the loop, keeping the texts already added.
        if (!node) break;
        node->text = texts[i];
        node->page = static_cast<std::int16_t>(page);
        node->font = font;
        node->x = 1;
        // The texts stack two units apart. Example: three texts get y values 1, 3 and 5, all at x
        // 1.
        node->y = static_cast<std::int32_t>(1 + 2 * i);
        node->selection = kSelected;
        if (StatusBarShown())
            SetStatusText(StrPrintf("copying %d%%.", static_cast<int>((i + 1) * 100 / texts.size())));
    }
}

// Moves the selected text one way: from the focused text area onto the drawing, or from the
// selected grid texts on the page into the text area, each as one box edit.
void ToggleTextTransfer(WindowRecord* record)
{
    if (!IsCircuit(record)) return;
    CircuitDocument& document = *record->document;
    const win::HWND area = document.textAreaWindow;
    if (area && win::GetFocus() == area) {
        // Selected text of the text area onto the drawing.
        win::DWORD from = 0, to = 0;
        win::SendMessage(area, win::EM_GETSEL, reinterpret_cast<win::WPARAM>(&from), reinterpret_cast<win::LPARAM>(&to));
        // An empty text selection, or a box edit that could not open, leaves everything as it is.
        if (from == to || BeginBoxEdit(record) != 0) return;
        // The edit control's cut puts the text on the system clipboard, from which the grid-text
        // clipboard list is then rebuilt.
        win::SendMessage(area, win::WM_CUT, 0, 0);
        if (record->window) win::SetFocus(record->window);
        PasteTextsFromClipboard(record);
        // Only the text comes onto the drawing: items copied before wait on the clipboard.
        LinkedList& copied = DocumentServices().clipboardItems;
        LinkedList waiting;
        // Swapping with an empty list hides the copied items from EditPaste; swapping back
        // afterwards returns them untouched.
        std::swap(copied, waiting);
        EditPaste(record);
        std::swap(copied, waiting);
        return;
    }
    const std::string text = GridTextClipboardText(record);
    if (text.empty() || BeginBoxEdit(record) != 0) return;
    // busy is raised for the transfer and lowered again on each exit that follows.
    Frame().busy = true;
    CopyTextsToClipboard(record);
    const int page = PanePage(document);
    for (ListNode* node = document.gridTextList.head; node != nullptr;) {
        auto* grid = static_cast<GridText*>(node);
        // ListRemove's result is taken as the next node, so the walk carries on past each removed
        // text.
        node = (grid->selection & kSelected) && grid->page == page ? ListRemove(document.gridTextList, grid) : node->next;
    }
    if (area) {
        const int length = win::GetWindowTextLength(area);
        // The caret goes to the end of the text, so the paste appends.
        win::SendMessage(area, win::EM_SETSEL, static_cast<win::WPARAM>(length), length);
        win::SendMessage(area, win::WM_PASTE, 0, 0);
        // The texts travel through the clipboard: when they did not arrive, they go back onto
        // the drawing rather than being lost.
        const std::string now = CopyTextAreaText(record).value_or(std::string());
        // Example: a transferred text of 10 characters against an area that now holds 6 fails the
        // check and rolls the whole edit back.
        if (now.size() < text.size() || now.compare(now.size() - text.size(), text.size(), text) != 0) {
            Frame().busy = false;
            AbandonBoxEdit(record);
            return;
        }
    } else {
        // Without a text area window, the text is appended straight to the record's string.
        record->textArea += text;
    }
    if (win::OpenClipboard(Frame().frame)) {
        // The system clipboard is emptied once the texts have arrived in the text area.
        win::EmptyClipboard();
        win::CloseClipboard();
    }
    ListClear(DocumentServices().clipboardGridTexts);
    Frame().busy = false;
    // The paste counted as typing in the text area; Undo gives both places back together.
    SetUndoKind(record, kUndoBoxEdit);
    ResetDrawRange(record);
    AfterListChange(record);
    if (area) win::SetFocus(area);
}

void ReorderSelection(WindowRecord* record, bool toFront)
{
    if (!IsCircuit(record) || AnalysisActive()) return;
    CircuitDocument& document = *record->document;
    const int page = PanePage(document);
    // Drawn last is drawn on top: the selected items go to the end of the list, or to its head.
    std::vector<ListNode*> selected;
    std::vector<ListNode*> others;
    // Items on other pages count as unselected, and each group keeps its own order. Example: A,
    // B*, C, D* becomes A, C, B, D to the front, or B, D, A, C to the back.
    for (ListNode* node = document.itemList.head; node; node = node->next) {
        const auto* item = static_cast<SchematicItem*>(node);
        ((item->selection & kSelected) && item->page == page ? selected : others).push_back(node);
    }
    if (selected.empty()) return;
    std::vector<ListNode*> order = toFront ? others : selected;
    const std::vector<ListNode*>& rest = toFront ? selected : others;
    order.insert(order.end(), rest.begin(), rest.end());
    RelinkList(document.itemList, order);
    // Reordering changes neither the selection nor the pending undo; the draw range is reset, the
    // document marked modified and repainted.
    ResetDrawRange(record);
    MarkModified(record);
    RedrawAfterEdit(record);
}

namespace {

// Returns false for ids outside this set, so the caller can route them elsewhere.
bool RunEditCommand(WindowRecord* record, int id)
{
    switch (id) {
    case cmd::kUndo: EditUndo(record); return true;
    case cmd::kCut: EditCut(record); return true;
    case cmd::kCopy: EditCopy(record); return true;
    case cmd::kPaste: EditPaste(record); return true;
    case cmd::kClear: EditClear(record); return true;
    case cmd::kSelectAll: EditSelectAll(record); return true;
    case cmd::kCopyVisibleBmp: CopyWindowBitmap(record, false); return true;
    case cmd::kCopySelectBoxBmp: CopyWindowBitmap(record, true); return true;
    // Both picture commands go to one handler, which receives the id to tell them apart.
    case cmd::kCopyWindowWmf:
    case cmd::kCopyWindowToWmfFile: CopyWindowPicture(record, id); return true;
    case cmd::kStepBox: StepBoxCommand(record); return true;
    case cmd::kMirrorBox: MirrorBoxCommand(record); return true;
    case cmd::kRotate: RotateSelection(record); return true;
    // FlipX passes 1 and FlipY passes 0.
    case cmd::kFlipX: FlipSelectedItems(record, 1); return true;
    case cmd::kFlipY: FlipSelectedItems(record, 0); return true;
    case cmd::kAttributes: AttributeDisplayCommand(record); return true;
    case cmd::kRenameComponents: RenameComponents(record); return true;
    case cmd::kRenameDefines: RenameDefines(record); return true;
    case cmd::kTextTransfer: ToggleTextTransfer(record); return true;
    case cmd::kBringToFront: ReorderSelection(record, true); return true;
    case cmd::kSendToBack: ReorderSelection(record, false); return true;
    default: return false;
    }
}

}  // namespace

bool RouteEditCommand(WindowRecord* record, int id)
{
    if (!RunEditCommand(record, id)) return false;
    // The selection, the clipboard and what there is to undo decide the Edit commands.
    if (!Frame().busy) RefreshToolButtonStates();
    return true;
}

}  // namespace kq5
