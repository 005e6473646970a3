/*
 * Keeps a schematic's page list in step with the items and grid texts that store a page number,
 * and with each pane's page index and first tab. A page here is a zero-based index into
 * document.pages; its tab is page + 1, and tab 0 is the text area. Inserting a page moves later
 * items and pane indexes up by one. Deleting removes the page's contents after confirmation and
 * moves later pages down, and AfterPageDelete then clamps the panes and repaints once per batch.
 * DeletePages takes the Undo snapshot of pages and pane state before the first deletion.
 */
#include "document/page_array.h"

#include <algorithm>
#include <vector>

#include "core/analysis_state.h"
#include "ui/dialog_services.h"
#include "ui/frame_state.h"
#include "ui/prompt_dialog.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "core/char_classes.h"
#include "core/format.h"
#include "core/memory.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/connectivity.h"
#include "document/editor_services.h"
#include "document/selection.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "document/page_tabs.h"
#include "document/pane_scroll_bars.h"
#include "document/pane_seams.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Both schematic kinds pass here; AddPage further requires kWindowSchematic.
bool IsSchematicRecord(const WindowRecord* record)
{
    return record != nullptr && record->document != nullptr &&
           (record->kind == kWindowSchematic || record->kind == kWindowPlainSchematic);
}

bool AnalysisActive() { return Analysis().analysisKind != kAnalysisNone; }

// Scans both lists linearly and stops at the first item or grid text found on the page.
bool PageHasElements(const CircuitDocument& document, int page)
{
    for (const SchematicItem* item = ListHead<SchematicItem>(document.itemList); item; item = ListNext(item))
        if (item->page == page) return true;
    for (const GridText* text = ListHead<GridText>(document.gridTextList); text; text = ListNext(text))
        if (text->page == page) return true;
    return false;
}

// Removes every node of type T on the page; the value ListRemove returns is taken as the next node
// to visit, so the walk carries on past the removed one.
template <class T>
void RemoveOnPage(LinkedList& list, int page)
{
    for (ListNode* node = list.head; node;) {
        if (static_cast<T*>(node)->page == page) node = ListRemove(list, node);
        else node = node->next;
    }
}

// Moves every item and grid text on page `from` or later by delta pages.
void ShiftPages(CircuitDocument& document, int from, int delta)
{
    for (SchematicItem* item = ListHead<SchematicItem>(document.itemList); item; item = ListNext(item))
        if (item->page >= from) item->page = static_cast<std::int16_t>(item->page + delta);
    for (GridText* text = ListHead<GridText>(document.gridTextList); text; text = ListNext(text))
        if (text->page >= from) text->page = static_cast<std::int16_t>(text->page + delta);
}

// Deleting pages is undone with the lists of the drawing, so the undoable edit also keeps the
// pages and what the panes showed: Undo exchanges them with the present ones as it exchanges the
// lists. False when the edit cannot be opened (nothing is deleted then).
bool KeepPagesForUndo(WindowRecord* record)
{
    // With no box-edit hook, the undo kind is set to 0 and deletion goes ahead without a snapshot.
    const auto& begin = EditorHooks().beginBoxEdit;
    if (!begin) {
        SetUndoKind(record, 0);
        return true;
    }
    if (begin(record) != 0) return false;
    const CircuitDocument& document = *record->document;
    // The lambda holds copies of the page array, pane pages and first tabs taken before anything
    // is deleted; being mutable, each call swaps them with the live ones, so a second call
    // restores what the first replaced.
    EditStateOf(record).swapOtherTexts = [record, pages = document.pages, panePage = document.panePage,
                                          firstTab = document.paneFirstTab]() mutable {
        // When Undo runs, the record may no longer qualify; nothing is swapped then.
        if (!IsSchematicRecord(record)) return;
        CircuitDocument& shown = *record->document;
        std::swap(shown.pages, pages);
        std::swap(shown.panePage, panePage);
        std::swap(shown.paneFirstTab, firstTab);
        UpdatePaneScrollBars(record);
        for (int pane = 0; pane < kPaneCount; ++pane) RepaintTabBar(record, pane);
    };
    return true;
}

}  // namespace

int ResizePageArray(WindowRecord* record, int n)
{
    // A null record or document counts as success with nothing done; counts outside
    // 0..kMaxPageCount are reported like a failed reallocation.
    if (record == nullptr || !record->document) return 0;
    if (n < 0 || n > kMaxPageCount) return kMsgInsufficientMemory;
    if (!ReallocKeepOnFailure(record->document->pages, static_cast<std::size_t>(n))) return kMsgInsufficientMemory;
    return 0;
}

void FreePageArray(WindowRecord* record)
{
    if (record == nullptr || !record->document) return;
    FreeAndNull(record->document->pages);
}

int PageCount(const WindowRecord* record)
{
    // Yields 0 for a null record or document, so callers can use it as a bound without their own
    // check.
    return record && record->document ? static_cast<int>(record->document->pages.size()) : 0;
}

std::string GetTabLabel(const WindowRecord* record, int tab)
{
    // Tab 0 is the text tab even when there is no document; tab t > 0 maps to pages[t - 1].
    if (tab == 0) return kTextTabLabel;
    if (tab < 1 || tab > PageCount(record)) return std::string();
    return record->document->pages[static_cast<std::size_t>(tab - 1)].name;
}

int FindPageByName(const WindowRecord* record, std::string_view name)
{
    // Gives 1 on any match, never the page's index; "Text" always counts as taken, so no page can
    // share the text tab's label.
    if (EqualsNoCase(name, kTextTabLabel)) return 1;
    if (record == nullptr || !record->document) return 0;
    for (const PageRecord& page : record->document->pages)
        if (EqualsNoCase(page.name, name)) return 1;
    return 0;
}

std::string UnusedPageName(const WindowRecord* record, int number)
{
    // Tries number, number + 1, and so on until no page (nor "Text") has the name; with pages
    // "Page 3" and "Page 4", number 3 gives "Page 5".
    std::string name = StrPrintf("Page %d", number);
    while (FindPageByName(record, name)) name = StrPrintf("Page %d", ++number);
    return name;
}

int AddPage(WindowRecord* record, int index)
{
    // Plain schematics and open analyses refuse the insertion but still refresh the toolbar
    // states.
    if (!IsSchematicRecord(record) || record->kind != kWindowSchematic || AnalysisActive()) {
        RefreshToolButtonStates();
        return 0;
    }
    CircuitDocument& document = *record->document;
    const int count = PageCount(record);
    // index is a position in pages: 0 inserts before the first page, count appends after the last.
    index = std::clamp(index, 0, count);
    if (count + 1 > kMaxPageCount) {
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return kMsgInsufficientMemory;
    }
    try {
        document.pages.insert(document.pages.begin() + index, PageRecord{});
    } catch (const std::bad_alloc&) {
        ReportMessage("WE", record, kMsgInsufficientMemory);
        return kMsgInsufficientMemory;
    }
    // Items on the old page index and later move up; with count 3 and index 1, items of pages 1
    // and 2 go to 2 and 3, and the new page 1 starts empty.
    if (index < count) ShiftPages(document, index, 1);
    // What the last edit kept for Undo lies on the pages as they were.
    SetUndoKind(record, 0);
    // Panes showing moved pages keep showing the same pages.
    for (std::int32_t& shown : document.panePage)
        if (shown >= index && index < count) ++shown;
    // Named after the new page count, so the example above gives "Page 4" unless that name is
    // already in use.
    document.pages[static_cast<std::size_t>(index)].name =
        UnusedPageName(record, static_cast<int>(document.pages.size()));

    // The new page goes into the first visible pane; if that pane held the text area, the text
    // area is hidden and the controls laid out again, then tab index + 1 is scrolled into view.
    const int pane = FindVisiblePane(record);
    if (pane >= 0) {
        document.currentPane = pane;
        const bool heldText = TextPaneOf(record) == pane;
        if (heldText) document.textAreaPane |= kTextAreaHidden;
        document.panePage[static_cast<std::size_t>(pane)] = index;
        if (heldText) LayoutPaneControls(record, true);
        UpdatePaneScrollRange(record, pane);
        ScrollTabsToPage(record, index + 1);
    }
    record->modified = 1;
    if (record->window) win::InvalidateRect(record->window, nullptr, 1);
    RefreshToolButtonStates();
    return 0;
}

int DeletePage(WindowRecord* record, int page)
{
    // Only removes the page; the modified flag, connectivity and pane clamping are left to
    // AfterPageDelete, so several deletions share one update.
    if (!IsSchematicRecord(record)) return 0;
    CircuitDocument& document = *record->document;
    const int count = PageCount(record);
    // A schematic always keeps one page to draw on.
    if (page < 0 || page >= count || count <= 1) return 0;
    if (PageHasElements(document, page)) {
        // Yes deletes the page's items and grid texts; No and Cancel both leave the page in place
        // and return 0.
        const int answer = ReportMessage("WES", record, kMsgPageNotEmpty, win::MB_YESNOCANCEL | win::MB_ICONEXCLAMATION,
                                         document.pages[static_cast<std::size_t>(page)].name.c_str());
        if (answer != win::IDYES) return 0;
        RemoveOnPage<SchematicItem>(document.itemList, page);
        RemoveOnPage<GridText>(document.gridTextList, page);
        document.drawRange = DrawRange{};
    }
    // Later items are shifted before the erase, while item page numbers still match the array;
    // panes showing later pages follow them down by one.
    ShiftPages(document, page + 1, -1);
    document.pages.erase(document.pages.begin() + page);
    for (std::int32_t& shown : document.panePage)
        if (shown > page) --shown;
    return 1;
}

void AfterPageDelete(WindowRecord* record)
{
    if (!IsSchematicRecord(record)) return;
    CircuitDocument& document = *record->document;
    MarkModified(record);
    RebuildNetlistIfNeeded(record, false);
    // Panes left pointing past the end move to the new last page; max keeps this at 0 if the array
    // is empty.
    const int last = std::max(PageCount(record) - 1, 0);
    for (std::int32_t& shown : document.panePage)
        if (shown > last) shown = last;
    UpdatePaneScrollBars(record);
    for (int pane = 0; pane < kPaneCount; ++pane) RepaintTabBar(record, pane);
    if (record->window) win::InvalidateRect(record->window, nullptr, 1);
}

void DeletePageCommand(WindowRecord* record)
{
    if (!IsSchematicRecord(record) || AnalysisActive()) return;
    CircuitDocument& document = *record->document;
    ListSelectDesc desc;
    desc.caption = "Delete Page";
    desc.helpId = cmd::kDeletePage;
    desc.several = true;
    // The dialog lists every page in array order, so the positions it returns are page indexes;
    // the current pane's page starts selected.
    for (const PageRecord& page : document.pages) desc.items.push_back(page.name);
    desc.selection = {PanePage(document)};
    // Clears the schematic selection before the dialog opens, as the tab bar's menu commands do.
    SetAllItemsSelected(record, kSchematicMask, 0);
    if (RunListSelectDialog(desc) == win::IDOK) DeletePages(record, desc.selection);
    RefreshToolButtonStates();
}

void DeletePages(WindowRecord* record, std::vector<int> pages)
{
    // The undo snapshot is taken once, before any page goes; if it cannot be opened, nothing is
    // deleted.
    if (!IsSchematicRecord(record) || pages.empty() || !KeepPagesForUndo(record)) return;
    // Descending order keeps earlier deletions from shifting indexes still to come: {1, 3} deletes
    // 3, then 1. unique then drops repeats, which the sort made adjacent.
    std::sort(pages.rbegin(), pages.rend());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    bool deleted = false;
    // DeletePage is called before the || so every page is tried even after one succeeded;
    // AfterPageDelete runs once if any page went.
    for (int page : pages) deleted = DeletePage(record, page) != 0 || deleted;
    if (deleted) AfterPageDelete(record);
}

int RenamePageTo(WindowRecord* record, int page, const std::string& text)
{
    if (!IsSchematicRecord(record) || page < 0 || page >= PageCount(record)) return 0;
    PageRecord& target = record->document->pages[static_cast<std::size_t>(page)];
    // What is kept of a long name must not name another page either.
    const std::string name = text.substr(0, kMaxPageNameLength);
    // Empty or unchanged names are ignored and return 0 without a message.
    if (name.empty() || name == target.name) return 0;
    // A change of case only would find the page itself and be refused, so it is let through; any
    // other match, "Text" included, is reported.
    if (!EqualsNoCase(name, target.name) && FindPageByName(record, name)) {
        ReportMessage("WE", record, kMsgDuplicatePageName);
        return kMsgDuplicatePageName;
    }
    target.name = name;
    SetRedrawFlags(record);
    for (int pane = 0; pane < kPaneCount; ++pane)
        if (IsPaneVisible(record, pane)) RepaintTabBar(record, pane);
    return 0;
}

void RenamePage(WindowRecord* record, int tab)
{
    if (!IsSchematicRecord(record) || AnalysisActive()) return;
    // Tab 0 is the text tab and cannot be renamed.
    const int page = tab - 1;
    if (page < 0 || page >= PageCount(record)) return;
    PromptDialogDesc desc;
    ClearPromptDesc(desc);
    desc.templateId = kNamePromptTemplate;
    desc.caption = "Rename Page";
    desc.owner = record;
    desc.text = record->document->pages[static_cast<std::size_t>(page)].name;
    desc.maxLength = kRenamePageInputLength;
    desc.helpId = kCommandRenamePage;
    desc.flags = kPromptUseCaption | kPromptFocusFirst;
    // Only a result of 1 renames; any other result leaves the page as it was.
    if (RunPromptDialog(desc) != 1) return;
    RenamePageTo(record, page, desc.text);
}

void ShowPageInPane(WindowRecord* record, int pane, int page)
{
    if (!IsSchematicRecord(record) || pane < 0 || pane >= kPaneCount) return;
    CircuitDocument& document = *record->document;
    // -1 moves the text area into the pane; the bar of the pane that held it before is repainted
    // too, since its selected tab changes.
    if (page == -1) {
        const int previous = TextPaneOf(record);
        SetTextAreaPane(record, pane, true);
        if (previous >= 0 && previous != pane) RepaintTabBar(record, previous);
        RepaintTabBar(record, pane);
        return;
    }
    bool changed = false;
    // A pane holding the text area gives it up before showing a page, and counts as changed even
    // if its page index already matches.
    if (TextPaneOf(record) == pane) {
        document.textAreaPane |= kTextAreaHidden;
        LayoutPaneControls(record, true);
        changed = true;
    }
    if (document.panePage[static_cast<std::size_t>(pane)] == page && !changed) return;
    // An out-of-range page still hides the text area but keeps the pane's old page index.
    if (page >= 0 && page < PageCount(record)) document.panePage[static_cast<std::size_t>(pane)] = page;
    UpdatePaneScrollRange(record, pane);
    RepaintTabBar(record, pane);
    if (record->window) {
        win::RECT rect{};
        GetPaneRect(record, pane, rect);
        rect.right += PaneScrollBarWidth();  // with its vertical scroll bar
        win::InvalidateRect(record->window, &rect, 1);
    }
}

// Converts both corners of the grid rectangle into client coordinates of each visible drawing pane
// on the page; a pane counts only if it contains both corners, so a partly visible rectangle gives
// false.
bool PageRectInView(const WindowRecord* record, int page, const win::RECT& grid)
{
    if (!IsSchematicRecord(record)) return false;
    const CircuitDocument& document = *record->document;
    const int textPane = TextPaneOf(record);
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (pane == textPane || !IsPaneVisible(record, pane)) continue;
        if (document.panePage[static_cast<std::size_t>(pane)] != page) continue;
        win::RECT rect{};
        GetPaneRect(record, pane, rect);
        const win::POINT a = GridToPaneClient(record, grid.left, grid.top, pane);
        const win::POINT b = GridToPaneClient(record, grid.right, grid.bottom, pane);
        if (a.x >= rect.left && a.y >= rect.top && b.x <= rect.right && b.y <= rect.bottom) return true;
    }
    return false;
}

void ShowPageAtPoint(WindowRecord* record, int page, int x, int y)
{
    if (!IsSchematicRecord(record)) return;
    CircuitDocument& document = *record->document;
    const int textPane = TextPaneOf(record);
    bool shown = false;
    // Every visible drawing pane already on the page is scrolled to the point, and no pane changes
    // page.
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if (pane == textPane || !IsPaneVisible(record, pane)) continue;
        if (document.panePage[static_cast<std::size_t>(pane)] != page) continue;
        shown = true;
        ScrollPaneTo(record, pane, x, y, false);
    }
    if (shown) return;
    // Otherwise a pane is taken over: the text pane if it is visible, else the first visible pane,
    // else currentPane clamped into range.
    int pane = textPane >= 0 && IsPaneVisible(record, textPane) ? textPane : FindVisiblePane(record);
    if (pane < 0) pane = std::clamp(document.currentPane, 0, kPaneCount - 1);
    if (TextPaneOf(record) == pane) {
        document.textAreaPane |= kTextAreaHidden;
        LayoutPaneControls(record, true);
    }
    if (page >= 0 && page < PageCount(record)) document.panePage[static_cast<std::size_t>(pane)] = page;
    document.currentPane = pane;
    UpdatePaneScrollRange(record, pane);
    ScrollPaneTo(record, pane, x, y, true);
    RepaintTabBar(record, pane);
}

}  // namespace kq5
