/*
 * Copies, moves or deletes the selected schematic items, grid texts and plot objects between three
 * list groups: the shared clipboard, a window's document or plot, and its undo lists.
 * TransferItems resolves the source and destination groups from flag bits into a Pass, optionally
 * empties the destination, and runs one pass per list kind. A copy goes into another list, or into
 * the same list with kTransferCopyInPlace. Otherwise the taken nodes are removed or moved where
 * they are. Afterwards it updates the clipboard generation counter and the record of which
 * document the clipboard was cut from, which decides whether pasted labels keep their names.
 */
#include "document/item_transfer.h"

#include "core/analysis_state.h"
#include "ui/window_record.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/document_services.h"
#include "document/document_windows.h"
#include "document/part_numbering.h"
#include "document/component_types.h"
#include "results/curve_record.h"
#include "document/hit_test.h"
#include "document/component_definition.h"
#include "document/item_copies.h"

namespace kq5 {

namespace {

enum class Group { None, Clipboard, Document, Undo };

// A list is null when the record has no document or plot to hold it; the clipboard group always
// has all three.
struct ListGroup {
    Group group = Group::None;
    LinkedList* items = nullptr;
    LinkedList* gridTexts = nullptr;
    LinkedList* objects = nullptr;
};

// The bits are tested in the order clipboard, document, undo, and the first one set wins. With
// none set the group is None and every list null, so that kind of list is skipped.
ListGroup ResolveGroup(WindowRecord* record, std::uint32_t flags, std::uint32_t clipboardBit, std::uint32_t documentBit,
                       std::uint32_t undoBit)
{
    ListGroup g;
    CircuitDocument* document = record->document.get();
    PlotRecord* plot = record->plot.get();
    DocumentServicesState& services = DocumentServices();
    if (flags & clipboardBit) {
        g = {Group::Clipboard, &services.clipboardItems, &services.clipboardGridTexts, &services.clipboardObjects};
    } else if (flags & documentBit) {
        g.group = Group::Document;
        if (document) {
            g.items = &document->itemList;
            g.gridTexts = &document->gridTextList;
        }
        if (plot) g.objects = &plot->objects;
    } else if (flags & undoBit) {
        g.group = Group::Undo;
        if (document) {
            g.items = &document->undoItemList;
            g.gridTexts = &document->undoGridTextList;
        }
        if (plot) g.objects = &plot->undoObjects;
    }
    return g;
}

struct Pass {
    WindowRecord* record;
    ListGroup source;
    ListGroup destination;
    int dx;
    int dy;
    int orientationDelta;
    std::uint32_t flags;
    std::uint8_t mask;
    int page;  // the page of the current pane
    bool movedBack;  // the clipboard's nodes were cut from this document

    // kTransferAll takes every node; otherwise a node is taken when its selection shares a bit
    // with mask.
    bool Taken(std::uint8_t selection) const { return (flags & kTransferAll) || (selection & mask); }
    // Between different lists a node is always copied. Within one list it is copied only for
    // copy-in-place, and otherwise moved or removed where it is.
    bool Copying(bool same) const { return !same || (flags & kTransferCopyInPlace); }
    // Arrival in the document from the document or the clipboard renames colliding names.
    bool Renames() const
    {
        return (source.group == Group::Document || source.group == Group::Clipboard) &&
               destination.group == Group::Document && !(flags & kTransferKeepNames);
    }
    // Arrivals in the document from the document or the clipboard go to the current pane's page
    // unless kTransferKeepPages is set. Undo restores keep their own pages.
    bool TakesCurrentPage() const
    {
        return destination.group == Group::Document && source.group != Group::Undo && !(flags & kTransferKeepPages);
    }
};

void ReportOutOfMemory(WindowRecord* record) { ReportMessage("WE", record, kMsgInsufficientMemory); }

// Increased on every transfer into the clipboard, even one that takes nothing.
std::uint64_t clipboardGeneration = 0;

// Frees an item that leaves its list; the picked attribute must not outlive its component.
ListNode* RemoveItem(LinkedList& list, SchematicItem* item)
{
    DocumentState& state = Documents();
    if (state.pickedItem == item) {
        state.pickedItem = nullptr;
        state.pickedAttribute = nullptr;
    }
    // Returns the node after the removed one, which the loops use as their next node.
    return ListRemove(list, item);
}

// A pasted part whose name another component already has takes the next name of its letter.
void RenumberArrivedPart(WindowRecord* record, SchematicItem& copy)
{
    const int type = ItemComponentType(&copy);
    // Only components other than ties, with a known type and a part attribute, are renumbered.
    if (!copy.IsComponent() || type == kComponentTie || type < 0 || !FindAttribute(&copy, kAttrPart)) return;
    if (IsPartNameUsed(record, copy)) {
        const NextPartName next = NextPartNumber(record, type);
        SetAttribute(record, &copy, kAttrPart, next.name);
    } else {
        // A free name is kept, and the highest part number is raised past it so later names do not
        // repeat it.
        UpdatePartNumberMax(record, copy);
    }
}

void MoveItemInPlace(const Pass& pass, SchematicItem& item)
{
    item.x1 += pass.dx;
    item.y1 += pass.dy;
    item.x2 += pass.dx;
    item.y2 += pass.dy;
    if (pass.orientationDelta != 0) {
        // Orientation codes wrap in 0 to 7 whatever the sign of the delta: orientation 1 turned by
        // -3 gives ((-2 % 8) + 8) % 8 = 6.
        item.orientation = static_cast<OrientationCode>(((item.orientation + pass.orientationDelta) % 8 + 8) % 8);
        PlaceAttributeTexts(pass.record, &item);
        item.attributesChanged = 1;
        // The definition is turned along with the item.
        if (item.definition) SetDefinitionOrientation(*item.definition, item.orientation);
    }
    if (pass.dx != 0 || pass.dy != 0) item.attributesChanged = 1;
}

// Items from the document are taken only from the current page unless kTransferAllPages is set.
// Other sources take all pages.
int TransferItemList(const Pass& pass)
{
    LinkedList& source = *pass.source.items;
    LinkedList& destination = *pass.destination.items;
    const bool same = &source == &destination;
    // The tail is taken before any copy is appended, so a copy into the same list can stop at the
    // last original node.
    const ListNode* lastOriginal = source.tail;
    int count = 0;
    for (ListNode* node = source.head; node != nullptr;) {
        auto* item = static_cast<SchematicItem*>(node);
        ListNode* next = node->next;
        const bool last = node == lastOriginal;
        const bool onPage = pass.source.group != Group::Document || (pass.flags & kTransferAllPages) ||
                            item->page == pass.page;
        if (onPage && pass.Taken(item->selection)) {
            ++count;
            if (pass.Copying(same)) {
                auto* copy = ListAppendAs<SchematicItem>(destination, kKindSchematicItem);
                // On failure the half-made copy is dropped and the pass stops, so later nodes stay
                // untouched.
                if (copy == nullptr || CopyComponentItem(*copy, *item) != 0) {
                    if (copy) ListRemove(destination, copy);
                    ReportOutOfMemory(pass.record);
                    break;
                }
                // Copying within one list deselects the original, so only the copy remains
                // selected and marked new.
                if (same) item->selection = 0;
                copy->x1 += pass.dx;
                copy->y1 += pass.dy;
                copy->x2 += pass.dx;
                copy->y2 += pass.dy;
                if (pass.TakesCurrentPage()) copy->page = static_cast<std::int16_t>(pass.page);
                copy->selection |= kSelectNew;
                if (pass.Renames()) RenumberArrivedPart(pass.record, *copy);
                // Copy followed by remove moves the node into the other list.
                if (pass.flags & kTransferRemove) next = RemoveItem(source, item);
            } else if (pass.flags & kTransferRemove) {
                next = RemoveItem(source, item);
            } else {
                // Same list and not copy-in-place: the item is moved by dx and dy where it is, and
                // turned.
                MoveItemInPlace(pass, *item);
            }
        }
        // Copies appended to the list being read are not visited again.
        if ((pass.flags & kTransferCopyInPlace) && last) break;
        node = next;
    }
    return count;
}

// Follows the item pass step by step. Grid texts have no orientation and are removed without
// touching the picked item.
int TransferGridTextList(const Pass& pass)
{
    LinkedList& source = *pass.source.gridTexts;
    LinkedList& destination = *pass.destination.gridTexts;
    const bool same = &source == &destination;
    const ListNode* lastOriginal = source.tail;
    // One name table per pass: every copy of the same flag or label name in one paste gets the
    // same new name, so they stay joined to each other.
    CopiedNodeNames names;
    int count = 0;
    for (ListNode* node = source.head; node != nullptr;) {
        auto* text = static_cast<GridText*>(node);
        ListNode* next = node->next;
        const bool last = node == lastOriginal;
        const bool onPage = pass.source.group != Group::Document || (pass.flags & kTransferAllPages) ||
                            text->page == pass.page;
        if (onPage && pass.Taken(text->selection)) {
            ++count;
            if (pass.Copying(same)) {
                auto* copy = ListAppendAs<GridText>(destination, kKindGridText);
                if (copy == nullptr || CopyItemFields(*copy, *text) != 0) {
                    if (copy) ListRemove(destination, copy);
                    ReportOutOfMemory(pass.record);
                    break;
                }
                if (same) text->selection = 0;
                copy->x += pass.dx;
                copy->y += pass.dy;
                if (pass.TakesCurrentPage()) copy->page = static_cast<std::int16_t>(pass.page);
                copy->selection |= kSelectNew;
                // The first paste after a cut from this document keeps the names, which joins the
                // texts back to their nets.
                if (pass.Renames() && !pass.movedBack && (copy->flags & (kGridTextIsFlag | kGridTextValidLabel)))
                    names.Rename(pass.record, *copy);
                if (pass.flags & kTransferRemove) next = ListRemove(source, node);
            } else if (pass.flags & kTransferRemove) {
                next = ListRemove(source, node);
            } else {
                text->x += pass.dx;
                text->y += pass.dy;
            }
        }
        if ((pass.flags & kTransferCopyInPlace) && last) break;
        node = next;
    }
    return count;
}

// These kinds need a plot to be placed on and are not copied without one.
bool IsDimensionKind(std::uint16_t kind)
{
    return kind == kObjectMeasureV || kind == kObjectTag || kind == kObjectMeasureH;
}

void MoveObjectInPlace(const Pass& pass, PlotObject& object)
{
    // Without the plots an object has no pixels to move by.
    const PlotObjectHooks& plots = PlotObjectCalls();
    if (!plots.pixelRect || !plots.setPointsFromPixels || !plots.setDimensionLineFromPixel || !plots.dimensionLinePixel ||
        !plots.snapToCurves)
        return;
    win::RECT pixels = plots.pixelRect(pass.record, object);
    pixels.left += pass.dx;
    pixels.right += pass.dx;
    pixels.top += pass.dy;
    pixels.bottom += pass.dy;
    plots.setPointsFromPixels(pass.record, object, pixels);
    const std::uint16_t kind = object.style & kStyleKindMask;
    // A horizontal measure's dimension line moves with dy and a vertical one's with dx.
    if (kind == kObjectMeasureH)
        plots.setDimensionLineFromPixel(pass.record, object, plots.dimensionLinePixel(pass.record, object) + pass.dy);
    if (kind == kObjectMeasureV)
        plots.setDimensionLineFromPixel(pass.record, object, plots.dimensionLinePixel(pass.record, object) + pass.dx);
    plots.snapToCurves(pass.record, object, pixels);
}

// Objects are not filtered by page. When copying, objects of another analysis kind are skipped
// unless they come from the clipboard or undo. When moving or removing, only objects of the
// current analysis kind are handled.
int TransferObjectList(const Pass& pass)
{
    LinkedList& source = *pass.source.objects;
    LinkedList& destination = *pass.destination.objects;
    const bool same = &source == &destination;
    const ListNode* lastOriginal = source.tail;
    const int kind = pass.record->kind;
    // The plot under the point (dx, dy) receives copies; there is none when copying to the
    // clipboard, in Monte Carlo and 3D windows, or without the hook.
    const int targetPlot = (pass.destination.group == Group::Clipboard || kind == kWindowMonteCarlo || kind == kWindow3D)
                               ? -1
                               : PlotObjectCalls().findPlotAtPoint ? PlotObjectCalls().findPlotAtPoint(pass.record, pass.dx, pass.dy)
                                                                   : -1;
    const std::int16_t currentKind = CurrentObjectKind();
    const bool anyKind = pass.source.group == Group::Clipboard || pass.source.group == Group::Undo;
    int count = 0;
    for (ListNode* node = source.head; node != nullptr;) {
        auto* object = static_cast<PlotObject*>(node);
        ListNode* next = node->next;
        const bool last = node == lastOriginal;
        if (pass.Taken(object->selection)) {
            ++count;
            if (pass.Copying(same)) {
                // A transfer with no target plot that is not to or from clipboard or undo and not
                // copy-in-place cannot place dimension objects.
                const bool placeless = targetPlot < 0 && !(pass.flags & (kTransferFromUndo | kTransferToClipboard |
                                                                          kTransferToUndo | kTransferCopyInPlace));
                const bool skipped = (placeless && IsDimensionKind(object->style & kStyleKindMask)) ||
                                     (!anyKind && object->analysisKind != currentKind);
                if (!skipped) {
                    auto* copy = ListAppendAs<PlotObject>(destination, kKindPlotObject);
                    if (copy == nullptr) {
                        ReportOutOfMemory(pass.record);
                        break;
                    }
                    const bool keepsPlot =
                        (pass.flags & (kTransferFromUndo | kTransferToUndo | kTransferCopyInPlace)) != 0;
                    // Undo and in-place copies keep the object's own plot; other copies go to the
                    // target plot.
                    const int plot = keepsPlot ? object->w2 : targetPlot;
                    if (PlotObjectCalls().offsetItemRect) {
                        PlotObjectCalls().offsetItemRect(pass.record, *copy, *object, pass.dx, pass.dy, plot);
                    } else {
                        // Without the plots the copy keeps its place.
                        ListNode* link = copy->next;
                        // The whole-struct copy overwrites the list link and node kind, so both
                        // are saved and put back.
                        const std::uint16_t nodeKind = copy->kind;
                        *copy = *object;
                        copy->next = link;
                        copy->kind = nodeKind;
                        copy->w2 = plot;
                    }
                    // Every copy is given the current analysis kind, including one coming from the
                    // clipboard or undo.
                    copy->analysisKind = currentKind;
                    if (same) object->selection = 0;
                    if (pass.flags & kTransferRemove) next = ListRemove(source, node);
                }
            } else if (object->analysisKind == currentKind) {
                // A move or remove within one list leaves objects of another analysis kind where
                // they are.
                if (pass.flags & kTransferRemove)
                    next = ListRemove(source, node);
                else
                    MoveObjectInPlace(pass, *object);
            }
        }
        if ((pass.flags & kTransferCopyInPlace) && last) break;
        node = next;
    }
    return count;
}

}  // namespace

// Returns how many nodes were taken, summed over the lists that ran. A null record gives 0.
// Schematic windows transfer items and grid texts; other windows that hold plot objects transfer
// only those.
int TransferItems(WindowRecord* record, int dx, int dy, int orientationDelta, std::uint32_t flags,
                  std::uint8_t selectionMask)
{
    if (record == nullptr) return 0;
    Pass pass{record,
              ResolveGroup(record, flags, kTransferFromClipboard, kTransferFromDocument, kTransferFromUndo),
              ResolveGroup(record, flags, kTransferToClipboard, kTransferToDocument, kTransferToUndo),
              dx,
              dy,
              orientationDelta,
              flags,
              selectionMask,
              record->document ? PanePage(*record->document) : 0,
              record->document && DocumentServices().clipboardCutFrom == record->document.get()};
    const bool schematic = IsSchematicKind(record->kind) && record->document;
    const bool objects = !schematic && (record->flags & kRecordHoldsPlotObjects);
    // Emptying first makes the transfer replace the destination's contents instead of adding to
    // them.
    if (flags & kTransferEmptyDest) {
        if (schematic) {
            if (pass.destination.items) ListClear(*pass.destination.items);
            if (pass.destination.gridTexts) ListClear(*pass.destination.gridTexts);
        } else if (pass.destination.objects) {
            ListClear(*pass.destination.objects);
        }
    }
    int count = 0;
    if (schematic && pass.source.items && pass.destination.items) count += TransferItemList(pass);
    if (schematic && pass.source.gridTexts && pass.destination.gridTexts) count += TransferGridTextList(pass);
    if (objects && pass.source.objects && pass.destination.objects) count += TransferObjectList(pass);
    if (pass.destination.group == Group::Clipboard) ++clipboardGeneration;
    if (schematic && pass.destination.group == Group::Clipboard) {
        // A cut from the document records it as the clipboard's origin; a copy to the clipboard
        // clears that record.
        const bool cut = (flags & kTransferRemove) && pass.source.group == Group::Document;
        DocumentServices().clipboardCutFrom = cut ? record->document.get() : nullptr;
    }
    // What was cut is back in the drawing after one paste; a further paste is a copy, whose
    // labels must not join it to the first.
    if (schematic && count > 0 && pass.source.group == Group::Clipboard && pass.destination.group == Group::Document)
        DocumentServices().clipboardCutFrom = nullptr;
    // The draw range must not point at nodes that have gone.
    if (schematic && ((flags & kTransferRemove) || (flags & kTransferEmptyDest))) ResetDrawRange(record);
    return count;
}

// Callers can compare two readings to tell whether anything was transferred into the clipboard in
// between.
std::uint64_t ClipboardGeneration() { return clipboardGeneration; }

}  // namespace kq5
