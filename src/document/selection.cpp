/*
 * Tracks and changes which schematic items, grid texts and plot objects of a window are selected,
 * and measures the area a document's contents cover. Selection lives in each record's selection
 * byte. A window's mask picks the lists involved, and plot objects count only when their analysis
 * kind equals CurrentObjectKind(). ClearSelection erases the marks by redrawing before it clears
 * the bytes, and SetAllItemsSelected also clears the picked item and attribute. GetContentBounds
 * unites item, attribute and grid-text rectangles in draw units, then converts the union to grid
 * cells.
 */
#include "document/selection.h"

#include <algorithm>
#include <utility>

#include "core/analysis_state.h"
#include "ui/font_select.h"
#include "ui/window_record.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/document_services.h"
#include "document/document_windows.h"
#include "document/grid_text.h"
#include "document/schematic_item.h"
#include "platform/paint.h"
#include "results/curve_record.h"
#include "results/plot_object.h"
#include "document/editor_services.h"
#include "document/schematic_drawing.h"

namespace kq5 {

namespace {

// An inverted rectangle, so the first ExtendRect against it yields exactly the added rectangle.
// For example, adding {10,20,50,60} to {30000,30000,-30000,-30000} gives left and right 10 and top
// and bottom 20, then right 50 and bottom 60.
constexpr std::int32_t kEmptyLow = 30000;
constexpr std::int32_t kEmptyHigh = -30000;
constexpr std::uint32_t kRedrawSelectAll = 0x0218;
constexpr std::uint32_t kRedrawDeselectAll = 0x0018;

LinkedList* PlotObjects(WindowRecord* record)
{
    return record && record->plot ? &record->plot->objects : nullptr;
}

// A rectangle of zero width or zero height counts as empty too.
bool IsEmptyRect(const win::RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

win::RECT Normalised(win::RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Output devices whose fonts run wider get a margin of 6 % on the right of every text.
void WidenForDevice(win::RECT& r, std::uint32_t flags)
{
    // For example, a text 200 units wide grows to 212.
    if (flags & kBoundsWideFonts) r.right += (r.right - r.left) * 6 / 100;
}

// found records whether anything was added, since the union rectangle alone does not show that.
struct BoundsUnion {
    win::RECT rect{kEmptyLow, kEmptyLow, kEmptyHigh, kEmptyHigh};
    bool found = false;
    void Add(const win::RECT& r)
    {
        ExtendRect(rect, r);
        found = true;
    }
};

// Adds an item's bounds and, for components, the rectangle of each shown attribute. Attribute
// rectangles are recomputed only while the item's attributesChanged flag is set, then the flag is
// cleared, so later calls reuse the stored rectangles.
void AddItemBounds(win::HDC dc, SchematicItem& item, std::uint32_t flags, BoundsUnion& bounds)
{
    bounds.Add(GetItemBounds(item));
    if (!item.IsComponent()) return;
    for (ComponentAttribute& attribute : ListRecords<ComponentAttribute>(item.attributes)) {
        if (item.attributesChanged) {
            // Attributes showing neither name nor value get an empty rectangle, which the check
            // below skips.
            attribute.SetDisplayRect((attribute.display & (kAttrShowName | kAttrShowValue))
                                         ? MeasureAttributeText(dc, item, attribute)
                                         : win::RECT{});
        }
        win::RECT r = attribute.DisplayRect();
        if (IsEmptyRect(r)) continue;
        WidenForDevice(r, flags);
        bounds.Add(r);
    }
    item.attributesChanged = 0;
}

}  // namespace

std::uint32_t WindowSelectionMask(const WindowRecord* record)
{
    return record && IsSchematicKind(record->kind) ? kSchematicMask : kMaskPlotObjects;
}

// Returns false when the selected bit already matches. Otherwise it writes the whole byte as 1 or
// 0, replacing any other bits, and returns true.
bool SetSelectedByte(std::uint8_t& selection, int select)
{
    if ((selection & kSelected) == (select ? kSelected : 0)) return false;
    selection = static_cast<std::uint8_t>(select ? 1 : 0);
    return true;
}

// Selecting is limited to the pane's current page, while deselecting reaches every page. Returns
// whether any record changed.
bool SetAllItemsSelected(WindowRecord* record, std::uint32_t mask, int select)
{
    Documents().pickedItem = nullptr;
    Documents().pickedAttribute = nullptr;
    if (!record) return false;
    bool changed = false;
    if (CircuitDocument* document = record->document.get()) {
        const int page = PanePage(*document);
        if (mask & kMaskItems) {
            for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList)) {
                if (select && item.page != page) continue;
                changed |= SetSelectedByte(item.selection, select);
            }
        }
        if (mask & kMaskGridTexts) {
            for (GridText& text : ListRecords<GridText>(document->gridTextList)) {
                if (select && text.page != page) continue;
                changed |= SetSelectedByte(text.selection, select);
            }
        }
    }
    if (LinkedList* objects = (mask & kMaskPlotObjects) ? PlotObjects(record) : nullptr) {
        for (PlotObject& object : ListRecords<PlotObject>(*objects)) {
            // Plot objects of other analysis kinds keep their state.
            if (object.analysisKind == CurrentObjectKind()) changed |= SetSelectedByte(object.selection, select);
        }
    }
    return changed;
}

void SelectAllItems(WindowRecord* record, int select)
{
    // Selecting always redraws. Deselecting redraws only when ClearSelection reports that
    // something was selected.
    if (select) {
        SetAllItemsSelected(record, WindowSelectionMask(record), 1);
        SchematicDrawing().drawMode = kDrawModeNormal;
        RedrawWindowParts(record, kRedrawSelectAll);
    } else if (ClearSelection(record)) {
        RedrawWindowParts(record, kRedrawDeselectAll);
    }
}

bool ClearSelection(WindowRecord* record)
{
    if (!record) return false;
    const std::uint32_t mask = WindowSelectionMask(record);
    if (IsSchematicKind(record->kind) && record->document) {
        for (SchematicItem& item : ListRecords<SchematicItem>(record->document->itemList)) {
            // Pending items are promoted to selected so they are counted below and their marks are
            // erased with the rest.
            if (item.selection & kSelectPending) item.selection = kSelected;
        }
    }
    // Nothing to erase: there is no mark rectangle and no selected record.
    if (IsMarkRectUnset(record) && CountSelectedItems(record, mask) == 0) return false;
    // Drawing the chosen nodes alone erases their selection marks.
    SchematicDrawing().drawMode = kDrawModeChosenNodes;
    RedrawWindowParts(record, kRedrawClearSelection);
    SchematicDrawing().drawMode = kDrawModeNormal;
    // The redraw above runs while the selection bytes are still set. After it, the mark rectangle
    // is reset to -1 on every side and only then are the bytes cleared.
    SetMarkRect(record, -1, -1, -1, -1);
    SetAllItemsSelected(record, mask, 0);
    return true;
}

// Counts the selected records of one list. When last is given, it is left at the final selected
// node in list order. Plot objects must also match the current object kind.
int CountSelectedInList(int listKind, const LinkedList& list, ListNode** last)
{
    int count = 0;
    for (ListNode& node : ListRecords(list)) {
        bool selected = false;
        if (listKind == kKindSchematicItem) {
            selected = static_cast<SchematicItem&>(node).selection & kSelected;
        } else if (listKind == kKindGridText) {
            selected = static_cast<GridText&>(node).selection & kSelected;
        } else if (listKind == 4) {
            const auto& object = static_cast<PlotObject&>(node);
            selected = (object.selection & kSelected) && object.analysisKind == CurrentObjectKind();
        }
        if (!selected) continue;
        ++count;
        if (last) *last = &node;
    }
    return count;
}

// last ends at the final selected node of the last list in the mask that has one. A picked
// attribute adds one to the count but never sets last.
int CountSelectedItems(WindowRecord* record, std::uint32_t mask, ListNode** last)
{
    if (!record) return 0;
    int count = 0;
    if (CircuitDocument* document = record->document.get()) {
        if (mask & kMaskItems) count += CountSelectedInList(kKindSchematicItem, document->itemList, last);
        if (mask & kMaskGridTexts) count += CountSelectedInList(kKindGridText, document->gridTextList, last);
    }
    if (LinkedList* objects = (mask & kMaskPlotObjects) ? PlotObjects(record) : nullptr)
        count += CountSelectedInList(4, *objects, last);
    if ((mask & kMaskPickedAttribute) && Documents().pickedAttribute) ++count;
    return count;
}

ListNode* RemoveItemFromOwnerList(LinkedList& list, ListNode* node)
{
    if (!node) return nullptr;
    // Nodes of any other kind are not removed, and null is returned.
    if (node->kind != kKindSchematicItem && node->kind != kKindGridText && node->kind != kKindPlotObject)
        return nullptr;
    return ListRemove(list, node);
}

bool GetContentBounds(win::HDC dc, WindowRecord* record, win::RECT& gridUnits, win::RECT* drawUnits,
                      std::uint32_t flags, int page)
{
    BoundsUnion bounds;
    if (record && record->document && IsSchematicKind(record->kind)) {
        CircuitDocument& document = *record->document;
        // The clipboard lists are used only when the clipboard flag comes without the document
        // flag.
        const bool fromClipboard = (flags & kBoundsClipboard) && !(flags & kBoundsDocument);
        LinkedList& items = fromClipboard ? DocumentServices().clipboardItems : document.itemList;
        LinkedList& texts = fromClipboard ? DocumentServices().clipboardGridTexts : document.gridTextList;
        const bool selectedOnly = flags & kBoundsSelectedOnly;
        // When no DC is given, the window's DC is borrowed for measuring and released at the end.
        win::HDC measure = dc ? dc : win::GetDC(record->window);
        const double zoom = document.zoomFactor;
        // Unless the current zoom is asked for, measuring is done at zoom 1, and the saved factor
        // is restored afterwards.
        if (!(flags & kBoundsCurrentZoom)) document.zoomFactor = 1.0;
        for (SchematicItem& item : ListRecords<SchematicItem>(items)) {
            if (item.page != page || (selectedOnly && !(item.selection & kSelected))) continue;
            AddItemBounds(measure, item, flags, bounds);
        }
        for (const GridText& text : ListRecords<GridText>(texts)) {
            if (text.page != page || (selectedOnly && !(text.selection & kSelected))) continue;
            win::RECT r = GridTextBounds(measure, text);
            WidenForDevice(r, flags);
            bounds.Add(r);
        }
        document.zoomFactor = zoom;
        if (!dc) win::ReleaseDC(record->window, measure);
    }
    // Nothing on the page, or not a schematic window: both outputs are zeroed and false is
    // returned.
    if (!bounds.found) {
        gridUnits = win::RECT{};
        if (drawUnits) *drawUnits = win::RECT{};
        return false;
    }
    if (drawUnits) *drawUnits = bounds.rect;
    const win::RECT& r = bounds.rect;
    // Division truncates, so right and bottom get one extra cell to cover a partly used one. A
    // right edge 2.5 cells' worth of draw units across becomes 3.
    gridUnits = win::RECT{r.left / kDrawUnitsPerGrid, r.top / kDrawUnitsPerGrid, r.right / kDrawUnitsPerGrid + 1,
                          r.bottom / kDrawUnitsPerGrid + 1};
    return true;
}

void ExtendRange(std::int32_t& low, std::int32_t& high, std::int32_t value)
{
    low = std::min(low, value);
    high = std::max(high, value);
}

// Both corners of other are taken as points, so other need not be normalised.
void ExtendRect(win::RECT& rect, const win::RECT& other)
{
    std::int32_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    ExtendRange(left, right, other.left);
    ExtendRange(top, bottom, other.top);
    ExtendRange(left, right, other.right);
    ExtendRange(top, bottom, other.bottom);
    rect = win::RECT{left, top, right, bottom};
}

win::RECT GridTextDrawRect(win::HDC dc, const GridText& text)
{
    const win::SIZE size = MeasureTextBlock(dc, text.text);
    // The grid position anchors the lower-left corner, and the text block rises above it by its
    // measured height.
    const win::LONG left = text.x * kDrawUnitsPerGrid;
    const win::LONG bottom = text.y * kDrawUnitsPerGrid;
    return win::RECT{left, bottom - size.cy, left + size.cx, bottom};
}

win::RECT GridTextBounds(win::HDC dc, const GridText& text)
{
    win::HGDIOBJ previous = SelectFontSpec(dc, text.font);
    // The text's own font is selected while measuring, and the previous font is restored
    // afterwards.
    win::RECT r = Normalised(GridTextDrawRect(dc, text));
    RestoreFont(dc, previous);
    // Flag texts get a margin of 6 units on the left and top and 7 on the right and bottom.
    if (text.IsFlag()) r = win::RECT{r.left - 6, r.top - 6, r.right + 7, r.bottom + 7};
    return r;
}

// The rectangle sits at the component's x1,y1 cell plus the attribute's offset in draw units.
// Empty display text gives an empty rectangle. The displayed text is handed back through text when
// that pointer is given.
win::RECT MeasureAttributeText(win::HDC dc, const SchematicItem& component, const ComponentAttribute& attribute,
                               std::string* text)
{
    std::string shown = BuildAttributeDisplayText(&attribute, attribute.display);
    win::RECT r{};
    if (!shown.empty()) {
        win::HGDIOBJ previous = SelectFontSpec(dc, attribute.font);
        const win::SIZE size = MeasureTextBlock(dc, shown);
        RestoreFont(dc, previous);
        const win::LONG left = component.x1 * kDrawUnitsPerGrid + attribute.textOffsetX;
        const win::LONG top = component.y1 * kDrawUnitsPerGrid + attribute.textOffsetY;
        r = win::RECT{left, top, left + size.cx, top + size.cy};
    }
    if (text) *text = std::move(shown);
    return r;
}

}  // namespace kq5
