/*
 * Creates, draws and tears down the document windows (schematic, plain schematic, text circuit,
 * model library) and converts between pane pixels and grid coordinates. NewDocumentWindow picks
 * the window class and makes an MDI child or a hidden circuit window, then finds its record with
 * GetWindowRecord; CreateDocumentRecord fills a record's document with its text area, plot record,
 * default limits rows for each analysis kind, first page and pane scroll bars. RedrawWindowParts
 * sends circuit windows to pane-by-pane drawing, framed by a draw range and draw pass flags, and
 * plot windows to invalidation. Redraws of a single element set the shared draw mode and draw
 * range first and put the normal mode back afterwards. GoToElementLocation loads or raises a
 * window, then selects and scrolls to an item or grid text, or moves to a line or range in the
 * text area.
 */
#include "document/document_windows.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/analysis_state.h"
#include "ui/edit_mode.h"
#include "document/record_font.h"
#include "document/preferences.h"
#include "ui/program_settings.h"
#include "document/text_area.h"
#include "document/text_editor.h"
#include "ui/wait_cursor.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/connectivity.h"
#include "document/document_services.h"
#include "document/file_names.h"
#include "document/schematic_item.h"
#include "document/selection.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_objects.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/window.h"
#include "results/curve_record.h"
#include "document/default_limits_rows.h"
#include "results/plot_view_settings.h"
#include "document/page_array.h"
#include "document/pane_scroll_bars.h"
#include "document/pane_seams.h"
#include "ui/color_table.h"
#include "document/document_window_create.h"
#include "document/schematic_drawing.h"
#include "ui/frame_state.h"
#include "platform/mdi.h"
#include "platform/message.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Message id that AskSaveChanges passes to ReportMessage, with the title's file name filling the
// %s.
constexpr int kMsgSaveChanges = 13556;  // "Save changes in '%s'?"
// Edit bits of the text area: multi-line, scrolls down as text is typed, keeps its selection.
constexpr win::DWORD kTextAreaEditStyle = 0x0144;
// The tab area of each pane is this many scroll-bar widths wide.
constexpr int kTabAreaScrollBars = 20;

// Plot objects are hidden for one repaint by this analysis kind word.
constexpr std::int16_t kHiddenObjectKind = -5;

// Kinds that get the circuit-window flag and default limits rows in CreateDocumentRecord, and
// whose redraws go through RedrawCircuitWindow.
bool IsCircuitKind(int kind)
{
    return kind == kWindowSchematic || kind == kWindowTextCircuit || kind == kWindowPlainSchematic;
}

// Kinds whose redraw only invalidates the window and lets its own paint draw it
// (RedrawPlotWindow).
bool IsPlotWindowKind(int kind)
{
    return kind == kWindowAnalysis || kind == kWindowMonteCarlo || kind == kWindow3D || kind == kWindowPerformance;
}

// Halves away from zero, as the pixel grid expects of both signs.
int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

// The pane's scroll origin in draw units, taken from the page the pane shows; a pane or page out
// of range gives (0,0), so the conversions then treat the pane as unscrolled.
win::POINT PaneOrigin(const CircuitDocument& document, int pane)
{
    if (pane < 0 || pane >= kPaneCount) return {};
    const int page = PanePage(document, pane);
    if (page < 0 || static_cast<std::size_t>(page) >= document.pages.size()) return {};
    const PageRecord& record = document.pages[static_cast<std::size_t>(page)];
    return {record.originX[static_cast<std::size_t>(pane)], record.originY[static_cast<std::size_t>(pane)]};
}

// The draw mode is shared drawing state: every caller here that sets another mode puts it back to
// kDrawModeNormal after its redraw.
void SetDrawMode(int mode) { SchematicDrawing().drawMode = mode; }

// Draws the panes of a schematic window that show schematic items.
void DrawSchematicPanes(WindowRecord* record, win::HDC dc, std::uint32_t flags)
{
    // Reached only from RedrawCircuitWindow, which RedrawWindowParts calls only after checking
    // that the record has a document.
    CircuitDocument& document = *record->document;
    for (int pane = 0; pane < kPaneCount; ++pane) {
        // textAreaPane may carry flag bits besides the pane number (see the kTextAreaHidden test
        // in GoToElementLocation); while one is set, no pane index equals it and every pane is
        // drawn.
        if (pane == document.textAreaPane) continue;
        win::RECT rect{};
        GetPaneRect(record, pane, rect);
        // Panes with zero width or height are neither erased nor drawn.
        if (rect.right <= rect.left || rect.bottom <= rect.top) continue;
        if (flags & kRedrawErase) {
            // The same colour the pane's WM_PAINT erases with: the index may name a system colour row,
            // which the palette alone does not know.
            win::HBRUSH brush = win::CreateSolidBrush(ColorIndexRgb(document.backgroundColor));
            win::FillRect(dc, &rect, brush);
            win::DeleteObject(brush);
        }
        // The highlight flag is read while the shapes are drawn; it is cleared after each pane so
        // that later draws are not highlighted.
        SchematicDrawing().highlight = (flags & kRedrawHighlight) != 0;
        if (flags & kRedrawSchematic) DrawDocumentShapes(DrawContext{dc, record, pane, rect});
        SchematicDrawing().highlight = false;
    }
}

void RedrawCircuitWindow(WindowRecord* record, std::uint32_t flags)
{
    CircuitDocument& document = *record->document;
    const bool schematic = IsSchematicKind(record->kind);
    // A device context is taken only when one of the bits in the 0x0428 mask is set; otherwise dc
    // stays null, the pane drawing below is skipped and nothing needs releasing.
    win::HDC dc = (flags & 0x0428) ? win::GetDC(record->window) : nullptr;
    if (flags & kRedrawFull) {
        const SchematicDrawState& draw = SchematicDrawing();
        // With a border or title shown, a normal draw with no second draw state, a range reset
        // asked for and a changed page extent (flagged by CheckPageExtent), the extent flag is
        // consumed and the draw becomes an erase with both draw pass bits removed.
        if ((document.viewOptions & (kViewBorder | kViewTitle)) && draw.drawMode == kDrawModeNormal &&
            draw.secondDrawState == 0 && (flags & kRedrawResetRange) && document.extentChanged) {
            document.extentChanged = 0;
            flags = (flags & ~(kRedrawPassA | kRedrawPassB)) | kRedrawErase;
        }
        // Outside an analysis, a stale netlist of a schematic is rebuilt before drawing, and a
        // range reset is forced so the whole item and text lists are drawn.
        if (schematic && Analysis().analysisKind == kAnalysisNone && document.connectivityStale) {
            RebuildNetlistIfNeeded(record, true);
            flags |= kRedrawResetRange;
        }
    }
    // The order is needed: the range is set (whole lists, or emptied) before the panes draw, pass
    // flags are set only around the drawing, and kRedrawResetRangeAfter widens the range back to
    // the whole lists once a partial draw is done.
    if (flags & kRedrawResetRange) ResetDrawRange(record);
    if (flags & kRedrawEmptyRange) document.drawRange = DrawRange{};
    if (flags & (kRedrawPassA | kRedrawPassB)) SetDrawPassFlags(static_cast<int>(flags & (kRedrawPassA | kRedrawPassB)));
    // Drawing needs a schematic kind and a device context; a text-circuit window gets only the
    // range and pass handling.
    if (schematic && (flags & (kRedrawSchematic | kRedrawErase)) && dc) DrawSchematicPanes(record, dc, flags);
    if (flags & kRedrawResetRangeAfter) ResetDrawRange(record);
    if (flags & (kRedrawPassA | kRedrawPassB)) SetDrawPassFlags(0);
    if (dc) win::ReleaseDC(record->window, dc);
}

void RedrawPlotWindow(WindowRecord* record, std::uint32_t flags)
{
    if (flags & (kRedrawPassA | kRedrawPassB)) SetDrawPassFlags(static_cast<int>(flags & (kRedrawPassA | kRedrawPassB)));
    // An erase invalidates with background erase under a wait cursor and leaves the painting to
    // the message loop; otherwise the window is invalidated without erase and painted at once by
    // UpdateWindow.
    if (flags & kRedrawErase) {
        BeginWaitCursor(record->window);
        win::InvalidateRect(record->window, nullptr, 1);
        EndWaitCursor();
    } else {
        // The plot draws itself when it paints: the whole window, or only its objects.
        win::InvalidateRect(record->window, nullptr, 0);
        win::UpdateWindow(record->window);
    }
    if (flags & (kRedrawPassA | kRedrawPassB)) SetDrawPassFlags(0);
}

// The component an attribute node stands for: the picked attribute's.
SchematicItem* AttributeComponent(ListNode* node)
{
    // Only the currently picked attribute maps to a component; any other attribute node gives
    // null, and both single-element redraws then draw nothing.
    DocumentState& state = Documents();
    return node == state.pickedAttribute ? state.pickedItem : nullptr;
}

// Linear scan by address, used to confirm that a stored element pointer still belongs to the list
// before it is cast and used.
template <class T>
bool ListHolds(const LinkedList& list, const T* node)
{
    for (const ListNode* n = list.head; n; n = n->next)
        if (n == node) return true;
    return false;
}

// Text-circuit extensions are compared without case; any other extension, or none, counts as a
// schematic, so ".lib" gives kFileKindTextCircuit and ".cir" kFileKindSchematic.
int FileKindOfName(const std::string& name)
{
    const std::string extension = GetFileExtension(name);
    for (const char* text : {".CKT", ".LIB", ".STM"})
        if (EqualsNoCase(extension, text)) return kFileKindTextCircuit;
    return kFileKindSchematic;
}

}  // namespace

bool IsSchematicKind(int kind) { return kind == kWindowSchematic || kind == kWindowPlainSchematic; }

std::string MakeUntitledName(int kind)
{
    const char* format = nullptr;
    switch (kind) {
    case kWindowSchematic: format = "circuit%i.cir"; break;
    case kWindowTextCircuit: format = "circuit%i.ckt"; break;
    case kWindowModelLibrary: format = "lib%i.lbr"; break;
    default: return std::string();
    }
    int& counter = DocumentServices().untitledCounters[static_cast<std::size_t>(kind - 1)];
    std::string name = StrPrintf(format, ++counter);
    GetUpperFullPath(name, kLocateWorkingTmp);
    return name;
}

// A function-local static, so the seam exists on first use; when its registerClasses hook is set,
// that hook replaces the class lookup in DocumentWindowClassReady.
DocumentWindowClassSeam& DocumentWindowClasses()
{
    static DocumentWindowClassSeam seam;
    return seam;
}

namespace {

// With the hook set, its answer decides; otherwise GetClassInfo with a null instance must already
// find the class, or no window is created.
bool DocumentWindowClassReady(const char* className)
{
    if (DocumentWindowClasses().registerClasses) return DocumentWindowClasses().registerClasses();
    win::WNDCLASS existing;
    return win::GetClassInfo(nullptr, className, &existing) != 0;
}

}  // namespace

// The kind reaches the window's creation through a pointer to the local createKind, which is valid
// only while the synchronous WM_MDICREATE or CreateWindowEx call runs. Under a frame, the MDI
// client creates the child at the default position and size, and the result is the new child or
// null.
win::HWND CreateMdiChild(const char* className, const std::string& title, int kind)
{
    if (!DocumentWindowClassReady(className)) return nullptr;
    int createKind = kind;
    if (win::HWND client = Frame().mdiClient) {
        win::MDICREATESTRUCT create;
        create.szClass = className;
        create.szTitle = title.c_str();
        create.x = create.y = create.cx = create.cy = win::CW_USEDEFAULT;
        create.style = win::WS_CLIPCHILDREN;
        create.lParam = reinterpret_cast<win::LPARAM>(&createKind);
        return reinterpret_cast<win::HWND>(win::SendMessage(client, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&create)));
    }
    // Without a frame (batch runs, tests) the document windows stand on their own, hidden until
    // the caller shows them.
    return win::CreateWindowEx(0, className, title.c_str(), win::WS_OVERLAPPEDWINDOW | win::WS_CLIPCHILDREN,
                               win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                               nullptr, nullptr, nullptr, &createKind);
}

// The plain schematic window has zero size and no WS_VISIBLE: under a frame it is a hidden child
// with kHiddenCircuitWindowId, otherwise a top-level window that is never shown here.
win::HWND CreateHiddenCircuitWindow(const std::string& title)
{
    if (!DocumentWindowClassReady(kSchematicClassName)) return nullptr;
    int createKind = kWindowPlainSchematic;
    if (win::HWND frame = Frame().frame) {
        return win::CreateWindowEx(0, kSchematicClassName, title.c_str(), win::WS_CHILD | win::WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                   frame, win::ChildIdMenu(kHiddenCircuitWindowId), nullptr, &createKind);
    }
    return win::CreateWindowEx(0, kSchematicClassName, title.c_str(), win::WS_OVERLAPPEDWINDOW | win::WS_CLIPCHILDREN, 0, 0,
                               0, 0, nullptr, nullptr, nullptr, &createKind);
}

// Kinds other than the four document kinds give null. The plain-schematic kind gets a hidden
// window and the others MDI children. A window that comes back without a record is destroyed, so
// no window is left without one, and every new record is marked untitled, even when a name was
// given.
WindowRecord* NewDocumentWindow(int kind, std::string_view name)
{
    const char* className = nullptr;
    switch (kind) {
    case kWindowSchematic:
    case kWindowPlainSchematic: className = kSchematicClassName; break;
    case kWindowTextCircuit: className = kTextCircuitClassName; break;
    case kWindowModelLibrary: className = kModelLibraryClassName; break;
    default: return nullptr;
    }
    std::string title = name.empty() ? MakeUntitledName(kind) : std::string(name);
    win::HWND window = kind == kWindowPlainSchematic ? CreateHiddenCircuitWindow(title) : CreateMdiChild(className, title, kind);
    if (window == nullptr) return nullptr;
    WindowRecord* record = GetWindowRecord(window);
    if (record == nullptr) {
        win::DestroyWindow(window);
        return nullptr;
    }
    SetRecordTitle(record, title);
    record->untitled = true;
    return record;
}

// With a null window the document is still built, but the text area, edit mode, zoom, printer
// scale, page, default attributes, text font, mark rectangle and scroll bars are skipped. Each
// failure frees the half-built record and returns null.
WindowRecord* CreateDocumentRecord(win::HWND window, int kind)
{
    if (kind == kWindowModelLibrary) {
        // The library window keeps its library list in its own record; the document parts here
        // do not apply to it.
        WindowRecord* record = NewWindowRecord(window, kind);
        if (record) record->flags |= kRecordDocument;
        return record;
    }
    WindowRecord* record = NewWindowRecord(window, kind, true);
    if (record == nullptr) return nullptr;
    record->flags |= kRecordDocument;
    if (IsCircuitKind(kind)) record->flags |= kRecordCircuitWindow;
    CircuitDocument& document = *record->document;
    try {
        // A failed plot-record allocation is reported as insufficient memory before the record is
        // freed.
        record->plot = std::make_shared<PlotRecord>();
    } catch (const std::bad_alloc&) {
        ReportMessage("E", kMsgInsufficientMemory);
        FreeWindowRecord(record);
        return nullptr;
    }
    if (window != nullptr) {
        RegisterTextAreaClass();
        // Only a text circuit gets a visible text area with scroll bars; in the other kinds the
        // area is created without WS_VISIBLE.
        win::DWORD style = win::WS_CHILD | kTextAreaEditStyle;
        if (kind == kWindowTextCircuit) style |= win::WS_VISIBLE | win::WS_HSCROLL | win::WS_VSCROLL;
        win::HWND area = win::CreateWindowEx(0, kTextAreaClassName, "", style, 0, 0, 0, 0, window,
                                             win::ChildIdMenu(kTextAreaControlId), nullptr, nullptr);
        if (area == nullptr) {
            FreeWindowRecord(record);
            return nullptr;
        }
        document.textAreaWindow = area;
    }
    // For each analysis kind the default rows are made, then the first two rows (only the first in
    // DC) go into plot group '1', every row gets a linear Y axis and, except in AC, a linear X
    // axis. FillDefaultLimitsRows later fills only rows whose plotGroup is a digit or that carry
    // output or user options.
    if (IsCircuitKind(kind)) {
        for (int analysisKind = 0; analysisKind < kAnalysisKindCount; ++analysisKind) {
            if (CreateDefaultLimitsRows(record, analysisKind) != 0) {
                ReportMessage("E", kMsgInsufficientMemory);
                FreeDocumentRecord(record);
                return nullptr;
            }
            std::vector<LimitsRow>& rows = document.limitsRows[static_cast<std::size_t>(analysisKind)];
            const std::size_t grouped = analysisKind == kAnalysisDc ? 1 : 2;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (i < grouped) rows[i].plotGroup = '1';
                rows[i].options = kLimitsLinearY;
                if (analysisKind != kAnalysisAc) rows[i].options |= kLimitsLinearX;
            }
            document.monteCarloWord[static_cast<std::size_t>(analysisKind)] = 1;
        }
        // All limits texts start empty, so the first FillDefaultLimitsRows call without
        // keepExpressions loads every field from the string table.
        ClearAnalysisLimitsTexts(document);
    }
    document.textAreaPane = kDefaultTextAreaPane;
    document.viewOptions = kDefaultViewOptions;
    document.attributeFont = Settings().defaultAttributeFont;
    if (window != nullptr) {
        if (kind == kWindowSchematic) SetEditMode(record, cmd::kModeComponent);
        document.zoomFactor = 1.0;
        document.printerScale = 1.0;
        // The first page is named "Page 1" only when ResizePageArray returns 0; otherwise creation
        // goes on with the page unnamed.
        if (IsSchematicKind(kind) && ResizePageArray(record, 1) == 0) document.pages[0].name = "Page 1";
        CopyDefaultCircuitAttributes(document);
        // The text area is a fixed-pitch editor: it draws in the document's text font from the start.
        if (document.textAreaWindow) SetRecordTextFont(record, document.numOutFont);
        record->markRect = win::RECT{-1, -1, -1, -1};
    }
    // The record starts unmodified and with stale connectivity, so the first schematic redraw
    // outside an analysis rebuilds the netlist.
    record->modified = 0;
    document.connectivityStale = 1;
    PlotViewOf(record->plot);
    if (IsSchematicKind(kind)) {
        // Each pane's tab area is 20 vertical scroll-bar widths: with a 17-pixel scroll bar that
        // is 340 pixels.
        document.paneTabWidth.fill(kTabAreaScrollBars * win::GetSystemMetrics(win::SM_CXVSCROLL));
        if (window != nullptr) UpdatePaneScrollBars(record);
    }
    return record;
}

void FreeDocumentRecord(WindowRecord*& record)
{
    if (record == nullptr) return;
    // The text-area handle is saved before the record is freed, and the window is destroyed
    // afterwards only if it still exists.
    win::HWND area = nullptr;
    if (CircuitDocument* document = record->document.get()) {
        area = document->textAreaWindow;
        // A pending cut from this document is forgotten, so the clipboard service keeps no pointer
        // to the freed document.
        if (DocumentServices().clipboardCutFrom == document) DocumentServices().clipboardCutFrom = nullptr;
        if (record->flags & kRecordSharesLists) {
            // The lists belong to the window whose circuit this one shows; forget them unfreed.
            for (LinkedList* list : {&document->itemList, &document->gridTextList}) {
                list->head = list->tail = nullptr;
                list->count = 0;
            }
        }
    }
    FreeWindowRecord(record);
    if (area != nullptr && win::IsWindow(area)) win::DestroyWindow(area);
}

// Null or dead records only clear the pointer. A live, hidden window is destroyed, and if its
// destruction left the record alive, the record is freed here; a visible window stays open and
// only the caller's pointer is cleared. A record with no window is freed directly.
void FreeHiddenCircuit(WindowRecord*& record)
{
    if (record == nullptr || !IsLiveWindowRecord(record)) {
        record = nullptr;
        return;
    }
    const win::HWND window = record->window;
    if (window != nullptr && win::IsWindow(window)) {
        if (!win::IsWindowVisible(window)) {
            // Its destruction frees the record.
            win::DestroyWindow(window);
            if (IsLiveWindowRecord(record)) FreeDocumentRecord(record);
        }
        record = nullptr;
        return;
    }
    FreeDocumentRecord(record);
}

// Batch runs and null records answer No without asking. Yes saves untitled records through
// SaveWindowAs, which must return 1, and titled ones through WriteCircuitFile, which must return
// 0; Cancel or any button other than Yes and No gives kSaveAnswerCancel.
int AskSaveChanges(WindowRecord* record)
{
    if (Settings().batchRun || record == nullptr) return kSaveAnswerNo;
    if (record->window) win::BringWindowToTop(record->window);
    const std::string name = StripDirectory(GetRecordTitle(record));
    const int button = ReportMessage("WES", record, kMsgSaveChanges, win::MB_YESNOCANCEL | win::MB_ICONQUESTION,
                                     name.c_str());
    if (button == win::IDNO) return kSaveAnswerNo;
    if (button != win::IDYES) return kSaveAnswerCancel;
    // Closing is allowed only when the changes are on disk: any failure keeps the window open.
    if (record->untitled) return SaveWindowAs(record, 0) == 1 ? kSaveAnswerSavedAs : kSaveAnswerCancel;
    return WriteCircuitFile(record, std::string(), 0) == 0 ? kSaveAnswerYes : kSaveAnswerCancel;
}

// Pane pixels to grid: scale by zoom, add the pane origin in draw units, divide by
// kDrawUnitsPerGrid and round half away from zero. If kDrawUnitsPerGrid were 10, then with zoom 2
// and origin 100, x 15 gives (100 + 30) / 10 = 13.
void ScreenToWorld(const WindowRecord* record, win::POINT& out, int x, int y, int pane)
{
    if (record == nullptr || !record->document) return;
    const CircuitDocument& document = *record->document;
    const win::POINT origin = PaneOrigin(document, pane);
    const double zoom = document.zoomFactor;
    out.x = RoundHalfAway((origin.x + x * zoom) / kDrawUnitsPerGrid);
    out.y = RoundHalfAway((origin.y + y * zoom) / kDrawUnitsPerGrid);
}

// The inverse of ScreenToWorld: grid times kDrawUnitsPerGrid, minus the origin, divided by zoom (1
// when zoom is 0), and truncated toward zero rather than rounded; with the numbers above, grid 13
// gives (130 - 100) / 2 = 15.
void WorldToScreen(const WindowRecord* record, win::POINT& out, int x, int y, int pane)
{
    if (record == nullptr || !record->document) return;
    const CircuitDocument& document = *record->document;
    const win::POINT origin = PaneOrigin(document, pane);
    const double zoom = document.zoomFactor != 0.0 ? document.zoomFactor : 1.0;
    out.x = static_cast<int>((kDrawUnitsPerGrid * static_cast<double>(x) - origin.x) / zoom);
    out.y = static_cast<int>((kDrawUnitsPerGrid * static_cast<double>(y) - origin.y) / zoom);
}

// Subtracts the pane's top-left corner from a client point, giving pixels relative to the pane.
void ClientToPanePoint(const WindowRecord* record, win::POINT& out, int x, int y, int pane)
{
    win::RECT rect{};
    GetPaneRect(record, pane, rect);
    out.x = x - rect.left;
    out.y = y - rect.top;
}

void RedrawWindowParts(WindowRecord* record, std::uint32_t flags)
{
    // Records without a window are skipped; a circuit kind also needs a document, and kinds that
    // are neither circuit nor plot windows draw nothing.
    if (record == nullptr || record->window == nullptr) return;
    if (IsCircuitKind(record->kind) && record->document) {
        RedrawCircuitWindow(record, flags);
    } else if (IsPlotWindowKind(record->kind)) {
        RedrawPlotWindow(record, flags);
    }
}

void RedrawWindowPartsDefault(WindowRecord* record)
{
    // Normal mode is set first, so the default redraw never runs in the chosen-nodes mode a caller
    // may have used.
    SetDrawMode(kDrawModeNormal);
    RedrawWindowParts(record, kRedrawDefault);
}

void SetDrawRange(WindowRecord* record, SchematicItem* firstItem, SchematicItem* lastItem, GridText* firstText,
                  GridText* lastText)
{
    // Only schematic windows take a partial range; for other kinds the range is left as it was.
    if (record == nullptr || !record->document || !IsSchematicKind(record->kind)) return;
    record->document->drawRange = DrawRange{firstItem, lastItem, firstText, lastText};
}

void ResetDrawRange(WindowRecord* record)
{
    if (record == nullptr || !record->document) return;
    CircuitDocument& document = *record->document;
    // The range runs over the whole item and grid-text lists, head to tail.
    document.drawRange = DrawRange{ListHead<SchematicItem>(document.itemList),
                                   static_cast<SchematicItem*>(document.itemList.tail),
                                   ListHead<GridText>(document.gridTextList),
                                   static_cast<GridText*>(document.gridTextList.tail)};
}

// Narrows the draw range to the one element before redrawing: an item, the picked attribute's
// component, or a grid text; a plot object is redrawn with its own mask and no range. Other node
// kinds, and attributes that are not the picked one, draw nothing.
void RedrawListNode(WindowRecord* record, ListNode* node)
{
    if (record == nullptr || node == nullptr) return;
    SetDrawMode(kDrawModeNormal);
    SchematicItem* item = nullptr;
    switch (node->kind) {
    case kKindSchematicItem: item = static_cast<SchematicItem*>(node); break;
    case kKindAttribute: item = AttributeComponent(node); break;
    case kKindGridText: {
        auto* text = static_cast<GridText*>(node);
        SetDrawRange(record, nullptr, nullptr, text, text);
        RedrawWindowParts(record, 0x1408);
        return;
    }
    case kKindPlotObject: RedrawWindowParts(record, 0x1208); return;
    default: return;
    }
    if (item == nullptr) return;
    SetDrawRange(record, item, item, nullptr, nullptr);
    RedrawWindowParts(record, 0x1408);
}

void RedrawNodeAlone(WindowRecord* record, ListNode* node, bool blank)
{
    // Draws the element alone in chosen-nodes mode, then returns to normal mode; a plot object
    // uses a mask without a range, the others a range that holds just the element.
    if (record == nullptr || node == nullptr) return;
    SchematicItem* item = nullptr;
    GridText* text = nullptr;
    PlotObject* object = nullptr;
    switch (node->kind) {
    case kKindSchematicItem: item = static_cast<SchematicItem*>(node); break;
    case kKindAttribute: item = AttributeComponent(node); break;
    case kKindGridText: text = static_cast<GridText*>(node); break;
    case kKindPlotObject: object = static_cast<PlotObject*>(node); break;
    default: return;
    }
    if (!item && !text && !object) return;
    SetDrawMode(kDrawModeChosenNodes);
    if (object) {
        RedrawWindowParts(record, 0x0208);
    } else {
        SetDrawRange(record, item, item, text, text);
        RedrawWindowParts(record, 0x1008);
    }
    SetDrawMode(kDrawModeNormal);
    if (!blank) return;
    // Schematic panes are drawn straight onto the window, so the element's pixels go only when
    // the panes are cleared first: drawn over, a cancelled new part stayed on the screen.
    const std::uint32_t blankFlags = kRedrawSchematic | kRedrawErase;
    // For the blank pass the element's own field is swapped out and restored right after, so the
    // element ends unchanged: an item's kind becomes 0xFFFF, a text's string is emptied, a plot
    // object's kind becomes kHiddenObjectKind and it is drawn without the erase bit.
    if (item) {
        const std::uint16_t kept = item->itemKind;
        item->itemKind = 0xFFFF;
        RedrawWindowParts(record, blankFlags);
        item->itemKind = kept;
    } else if (text) {
        std::string kept = std::move(text->text);
        text->text.clear();
        RedrawWindowParts(record, blankFlags);
        text->text = std::move(kept);
    } else {
        const std::int16_t kept = object->analysisKind;
        object->analysisKind = kHiddenObjectKind;
        RedrawWindowParts(record, kRedrawSchematic);
        object->analysisKind = kept;
    }
}

// Draws once in chosen-nodes mode and once in normal mode with the same flags, leaving the mode at
// normal.
void RedrawTwice(WindowRecord* record, std::uint32_t flags)
{
    SetDrawMode(kDrawModeChosenNodes);
    RedrawWindowParts(record, flags);
    SetDrawMode(kDrawModeNormal);
    RedrawWindowParts(record, flags);
}

void GoToElementLocation(ElementLocation& location)
{
    // With no record but a file name, LoadCircuitFile receives the local record as its last
    // argument; a live record with a window is raised instead. The steps below run only if the
    // record is then live with a document, and the location is cleared at the end whatever
    // happened.
    BeginWaitCursor(nullptr);
    WindowRecord* record = location.record;
    if (record == nullptr && !location.fileName.empty()) {
        LoadCircuitFile(nullptr, location.fileName, FileKindOfName(location.fileName), kLoadDefaults, record);
    } else if (record != nullptr && IsLiveWindowRecord(record) && record->window) {
        win::BringWindowToTop(record->window);
    }
    if (record != nullptr && IsLiveWindowRecord(record) && record->document) {
        CircuitDocument& document = *record->document;
        SchematicItem* item = nullptr;
        GridText* text = nullptr;
        // The stored element pointer is cast only when its list still holds it, so an element
        // deleted since the location was made is ignored.
        if (location.kind == kLocationItem && ListHolds(document.itemList, location.element))
            item = static_cast<SchematicItem*>(location.element);
        if (location.kind == kLocationGridText && ListHolds(document.gridTextList, location.element))
            text = static_cast<GridText*>(location.element);
        if (item || text) {
            // What the user sees whole stays where it is: only an element out of view brings
            // its place into the middle of a pane.
            const int page = item ? item->page : text->page;
            // A grid text's area is its single point; an item's area is its draw-unit bounds
            // turned into whole grid cells, left and top rounded down, right and bottom up. If
            // kDrawUnitsPerGrid were 10, bounds from 15 to 42 would give cells 1 to 5.
            win::RECT area{text ? text->x : 0, text ? text->y : 0, text ? text->x : 0, text ? text->y : 0};
            if (item) {
                const win::RECT bounds = GetItemBounds(*item);
                const auto grid = [](win::LONG units, bool up) {
                    const double at = static_cast<double>(units) / kDrawUnitsPerGrid;
                    return static_cast<win::LONG>(up ? std::ceil(at) : std::floor(at));
                };
                area = {grid(bounds.left, false), grid(bounds.top, false), grid(bounds.right, true), grid(bounds.bottom, true)};
            }
            if (!PageRectInView(record, page, area))
                ShowPageAtPoint(record, page, item ? item->x1 : text->x, item ? item->y1 : text->y);
            SetAllItemsSelected(record, kSchematicMask, 0);
            // The kSelected bit is toggled, not set, so it ends on only if the SetAllItemsSelected
            // call with 0 just above cleared it.
            std::uint8_t& selection = item ? item->selection : text->selection;
            selection ^= kSelected;
            if (record->window) {
                win::InvalidateRect(record->window, nullptr, 1);
                win::UpdateWindow(record->window);
            }
        } else if (location.kind == kLocationTextLine) {
            if (IsSchematicKind(record->kind)) {
                // The low four bits of textAreaPane are the pane number; kTextAreaHidden marks the
                // text area as hidden.
                const int shown = document.textAreaPane & 0x0F;
                const bool hidden = (document.textAreaPane & kTextAreaHidden) != 0;
                // The drawing gives way to the text in the pane the user works in, as Ctrl+G
                // would: the pane's controls, its tab bar and the editor all follow.
                if (hidden || !IsPaneVisible(record, shown)) {
                    // With a window and a visible pane, ShowPageInPane with page -1 puts the text
                    // in that pane; otherwise only the stored pane number moves, to pane 0 when no
                    // pane is visible.
                    const int pane = FindVisiblePane(record);
                    if (record->window && pane >= 0) {
                        ShowPageInPane(record, pane, -1);
                    } else {
                        document.textAreaPane = pane >= 0 ? pane : 0;
                    }
                }
            }
            if (document.textAreaWindow) win::SetFocus(document.textAreaWindow);
            // A line number selects the editor statement at that line; otherwise the character
            // range is selected in the editor, or, without an editor window, only the stored caret
            // moves to the range start, clamped between 0 and the text length.
            if (location.textLine >= 0) {
                SelectEditorStatementAtLine(record, location.textLine);
            } else if (document.textAreaWindow) {
                SetEditorSelection(document.textAreaWindow, static_cast<std::int32_t>(location.rangeStart),
                                   static_cast<std::int32_t>(location.rangeEnd));
            } else {
                record->textAreaCaret = std::min(static_cast<std::size_t>(std::max(0L, location.rangeStart)), record->textArea.size());
            }
        }
    }
    EndWaitCursor();
    location = ElementLocation{};
}

// Recomputes the page's drawn bounds and stores them in the page extent only when they differ,
// then sets extentChanged, which RedrawCircuitWindow consumes to turn a redraw of a bordered or
// titled schematic into an erase. Pages out of range are ignored.
void CheckPageExtent(WindowRecord* record, int page)
{
    if (record == nullptr || !record->document) return;
    CircuitDocument& document = *record->document;
    if (page < 0 || static_cast<std::size_t>(page) >= document.pages.size()) return;
    win::RECT grid{};
    win::RECT draw{};
    GetContentBounds(nullptr, record, grid, &draw, kBoundsDocument, page);
    win::RECT& extent = document.pages[static_cast<std::size_t>(page)].extent;
    if (draw.left != extent.left || draw.top != extent.top || draw.right != extent.right ||
        draw.bottom != extent.bottom) {
        extent = draw;
        document.extentChanged = 1;
    }
}

}  // namespace kq5
