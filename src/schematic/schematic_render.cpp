/*
 * Draws one page of a schematic into a device context: the screen, a printer or a metafile.
 * RenderSchematicPane builds a DrawContext through InitDrawContext, limits its update rectangle to
 * the pane's clip box and passes it to DrawSchematicView. DrawSchematicView picks the pass, sets
 * the mapping and clip with SetShapeMapping, and works out the visible rectangle in drawing units.
 * It then draws the layers in a fixed order and undoes the mapping. All steps share one static
 * RenderState, which holds the pass, the colour overrides and lazily made pens and brushes; these
 * are freed at the end of every draw. Print-scale helpers and redraws of node values outside a
 * paint use the same machinery.
 */
#include "schematic/schematic_render.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/analysis_state.h"
#include "ui/color_table.h"
#include "ui/font_select.h"
#include "ui/preference_values.h"
#include "document/print_job.h"
#include "ui/program_settings.h"
#include "document/title_block.h"
#include "ui/window_record.h"
#include "core/digital_logic_tables.h"
#include "document/node_table.h"
#include "core/digital_node_states.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/selection.h"
#include "document/component_types.h"
#include "document/connection_points.h"
#include "document/connectivity.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_mapping.h"
#include "platform/gdi_objects.h"
#include "platform/gdi_raster.h"
#include "platform/paint.h"
#include "platform/print.h"
#include "platform/system.h"
#include "platform/text.h"
#include "document/component_definition.h"
#include "document/editor_services.h"
#include "schematic/graphic_objects.h"
#include "schematic/node_labels.h"
#include "document/pane_seams.h"
#include "schematic/shape_draw.h"

namespace kq5 {

namespace {

// The colour index of every item in the XOR pass. Wires and parts do not select a pen for it, so
// they draw with the pen that SelectWindowDrawTools selected for this same index.
constexpr int kXorColor = 15;

// The state of the draw under way, read by every helper here through Render(). Its fields hold
// only between the start of a DrawSchematicView (or DrawPaneLabelsNow) and FreeRenderTools.
struct RenderState {
    // Chosen from the drawing mode at the start of each DrawSchematicView. DrawPaneLabelsNow sets
    // it for its own draw and puts the old value back afterwards.
    int pass = kPassNormal;
    // While on, RenderColorIndex maps every colour index to overrideColor. PrinterColorOverride
    // turns it on for two-colour printers.
    bool overrideOn = false;
    int overrideColor = 0;
    // Replaced on each SelectWindowDrawTools by the document's selection-font colour. That colour
    // is flipped when it matches the background.
    int selectColor = 9;
    int defaultColor = 15;  // the pass's own pen and brush: what single-element redraws erase with
    double zoom = 1.0;
    // The part of the page to draw, in drawing (logical) units, with a 2-unit margin. ForEachItem,
    // the dots and the grid texts cull against it.
    win::RECT visible{};
    // Indexed by colour index and created on first use by RenderPen and RenderBrush. A null entry
    // means not yet made.
    std::array<win::HPEN, kColorRows> pens{};
    std::array<win::HBRUSH, kColorRows> brushes{};
    // The objects that the DC held before SelectWindowDrawTools. The closing call with a null
    // record selects them back.
    win::HGDIOBJ savedPen = nullptr;
    win::HGDIOBJ savedBrush = nullptr;
    int savedRop = 0;
};

RenderState& Render()
{
    // A function-local static: one instance is shared by every call in the process.
    static RenderState state;
    return state;
}

// A bit of the operational options. It decides whether printing fills in the background colour.
bool PrintsBackground() { return (Settings().operationalOptions & kOptionPrintBackground) != 0; }

// Landscape sheets lose a sliver at their far edge on some printers: keep off it.
// The part of a printer's pixels that the renderer draws on: all of them, but 98 % across and
// down while the print orientation is landscape.
int UsablePrinterPixels(int full)
{
    // Example: a landscape sheet 4800 pixels across gives 4704 usable pixels; any other
    // orientation keeps all 4800.
    return TitleBlockFields().orientation != 2 ? full : static_cast<int>(full * 0.98);
}

// A raster display keeps its full size for the GetDeviceCaps index `which`; any other device gets
// the printer trim of UsablePrinterPixels.
int UsableResolution(win::HDC dc, int which)
{
    const int full = win::GetDeviceCaps(dc, which);
    return win::GetDeviceCaps(dc, win::TECHNOLOGY) == win::DT_RASDISPLAY ? full : UsablePrinterPixels(full);
}

// Edges are inclusive: rectangles that only touch count as meeting (a.right 10 and b.left 10 is
// true).
bool Intersects(const win::RECT& a, const win::RECT& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool AnalysisOpen() { return Analysis().analysisKind != kAnalysisNone; }

// The selection byte as the filters see it.
int EffectiveSelection(int selection)
{
    // Order matters here: ignoreSelection wins outright, then an open analysis clears bit 0.
    // Selected items therefore draw as unselected while results are shown.
    const SchematicDrawState& draw = SchematicDrawing();
    if (draw.ignoreSelection) return 0;
    if (AnalysisOpen()) selection &= ~1;
    return selection;
}

// Example: filterMask 0 with filterWanted 0 passes everything; mask 1 with wanted 1 passes only
// items whose effective bit 0 is set.
bool PassesFilter(int selection)
{
    const SchematicDrawState& draw = SchematicDrawing();
    return (EffectiveSelection(selection) & draw.filterMask) == draw.filterWanted;
}

// True when the draw range runs from the first item of the document's list to its last, or when
// there is no document. Grid dots and the clearing of label boxes only happen then.
bool WholeRange(const DrawContext& context)
{
    const CircuitDocument* document = context.record ? context.record->document.get() : nullptr;
    return document == nullptr || (context.firstItem == ListHead<SchematicItem>(document->itemList) &&
                                   context.lastItem == static_cast<SchematicItem*>(document->itemList.tail));
}

// An item is visible when its shape or one of its texts is: a text beside a part may be all
// that a repaint has to draw again, as when a menu closes over it.
bool ItemVisible(const SchematicItem& item)
{
    // The item's own bounds are tried first; the attribute texts are checked only when the shape
    // is off the visible area.
    if (Intersects(GetItemBounds(item), Render().visible)) return true;
    for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(item.attributes)) {
        const win::RECT text = attribute.DisplayRect();
        // A text with no width has no display rectangle stored yet (see DrawAttributeTexts), so it
        // is not taken as proof of visibility.
        if (text.right > text.left && Intersects(text, Render().visible)) return true;
    }
    return false;
}

// Items of the draw range that lie on the page, of the kind, visible and passing the filter.
template <class Fn>
void ForEachItem(const DrawContext& context, std::uint16_t kind, Fn fn)
{
    // The walk includes lastItem. If lastItem is never met, it runs on to the end of the list.
    if (context.firstItem == nullptr) return;
    for (SchematicItem* item = context.firstItem; item; item = ListNext(item)) {
        if (item->page == context.page && item->hidden == 0 && item->itemKind == kind && PassesFilter(item->selection) &&
            ItemVisible(*item))
            fn(*item);
        if (item == context.lastItem) break;
    }
}

// Selects the pen and the brush of one colour index; the objects replaced are not kept, so callers
// rely on SelectWindowDrawTools' saved ones to restore the DC.
void SelectTools(win::HDC dc, int colorIndex)
{
    win::SelectObject(dc, RenderPen(colorIndex));
    win::SelectObject(dc, RenderBrush(colorIndex));
}

// The selection colour wins over a pending highlight, which wins over the item's own colour. The
// latter two pass through RenderColorIndex, so a two-colour printer override applies to them.
int ItemColor(const SchematicItem& item, int own)
{
    if (EffectiveSelection(item.selection) & 1) return Render().selectColor;
    // A highlighted item (a digital path) shows the colour it was given with the highlight.
    if (item.selection & kSelectPending) return RenderColorIndex(item.color);
    return RenderColorIndex(own);
}

// The handles of a selected text stand beside it, left and right, within its height: a square
// is 6 units wide and reaches 2 units before its spot and 4 after it, so spots 4 units left of
// the box and 2 units right of it keep the squares off every letter.
constexpr int kTextHandleLeft = 4;
constexpr int kTextHandleRight = 2;
constexpr int kTextHandleReach = 6;
constexpr std::uint32_t kTextHandleMask = 0x07 | 0xE0;  // the left and right columns

// A text in its box. A single-element redraw covers the box (with the handles of a selected
// text) in the pass's background instead; otherwise a selected text shows its handles beside it.
void DrawTextBox(win::HDC dc, const win::RECT& box, const std::string& text, bool selected)
{
    // Normalised so that the handle and cover arithmetic below works whichever corner order the
    // box came in. The text itself is still drawn at box.left and box.top.
    const win::RECT r{std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
                      std::max(box.top, box.bottom)};
    // Worked example: a selected box from x 100 to 160 is covered from 94 to 166. That is the left
    // handle spot 96 minus its 2-unit reach, and the right spot 162 plus its 4-unit reach.
    if (Render().pass == kPassSingle) {
        // The parts drawn before chose their own colours: take the pass's back.
        win::HGDIOBJ oldPen = win::SelectObject(dc, RenderPen(Render().defaultColor));
        win::HGDIOBJ oldBrush = win::SelectObject(dc, RenderBrush(Render().defaultColor));
        if (selected) win::Rectangle(dc, r.left - kTextHandleReach, r.top, r.right + kTextHandleReach, r.bottom);
        else win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
        win::SelectObject(dc, oldBrush);
        win::SelectObject(dc, oldPen);
        return;
    }
    if (selected) {
        // Squares at the top, middle and bottom when the text is tall enough, else one pair.
        int top = r.top + 2;
        // Example: a box from y 10 to 14 gives top 12 and bottom 10. Since bottom is less than
        // top, both become 10 + 2 - 1 = 11, a single middle pair.
        int bottom = r.bottom - 4;
        if (bottom < top) top = bottom = r.top + (r.bottom - r.top) / 2 - 1;
        DrawObjectHandles(dc, r.left - kTextHandleLeft, top, r.right + kTextHandleRight, bottom, 2, kTextHandleMask);
    }
    DrawTextLines(dc, box.left, box.top, text);
}

void DrawAttributeTexts(const DrawContext& context, SchematicItem& item)
{
    // Without the attribute-text view flag, no attribute text of any kind is drawn.
    if ((context.displayFlags & kViewAttributeText) == 0) return;
    win::HDC dc = context.dc;
    // Only parts are placed again. The flag is cleared after placing, so the layout runs once per
    // change and not on every paint.
    if (item.attributesChanged && item.IsComponent()) {
        PlaceAttributeTexts(context.record, &item);
        item.attributesChanged = 0;
    }
    const DocumentState& picked = Documents();
    for (ComponentAttribute& attribute : ListRecords<ComponentAttribute>(item.attributes)) {
        if ((attribute.display & (kAttrShowName | kAttrShowValue)) == 0) continue;
        // The text picked to be moved shows its own selection, not its part's.
        const int selection = picked.pickedItem == &item && picked.pickedAttribute == &attribute
                                  ? SchematicEditor().attributeSelection
                                  : item.selection;
        // The selected state comes from whichever selection byte was picked above, after the same
        // filtering as the items.
        const bool selected = (EffectiveSelection(selection) & 1) != 0;
        std::string text;
        // The attribute's font must be in the DC before measuring, or the rectangle would be sized
        // for the wrong font.
        win::HGDIOBJ previous = SelectFontSpec(dc, attribute.font);
        const win::RECT r = MeasureAttributeText(dc, item, attribute, &text);
        // The display rectangle is stored only for non-empty text. ItemVisible then tests the last
        // measured rectangle, even for a paint that skips this item.
        if (!text.empty()) {
            attribute.SetDisplayRect(r);
            win::SetTextColor(dc, ColorIndexRgb(selected ? Render().selectColor : RenderColorIndex(attribute.font.color)));
            DrawTextBox(dc, r, text, selected);
        }
        RestoreFont(dc, previous);
    }
}

}  // namespace

// Gives -1 for a wire without the digital style, and otherwise the colour of the state of the node
// named by its label.
int WireDigitalColor(const CircuitDocument& document, const SchematicItem& wire)
{
    if ((wire.style & kStyleWireDigital) == 0) return -1;
    return NodeDigitalColor(document, wire.wireLabel);
}

int NodeDigitalColor(const CircuitDocument& document, int label)
{
    // Returns -1 for labels of zero or less, or when the document is not the circuit of the open
    // analysis. Every later lookup that fails also returns -1, so callers keep their own colour.
    if (label <= 0 || !IsOpenAnalysisCircuit(document)) return -1;
    const std::vector<SchematicNodeRow>& table = document.schematicNodeTable;
    const SchematicNodeRow* row = nullptr;
    // A label on an analog node reads the digital side of its interface.
    if (static_cast<std::size_t>(label) < table.size() && table[static_cast<std::size_t>(label)].kind == kNodeDigital)
        row = &table[static_cast<std::size_t>(label)];
    // The row at the label's index is used only when it is digital. Otherwise the first digital
    // row carrying the same label is searched for. Example: label 5 whose row 5 is analog takes
    // the first digital row labelled 5.
    for (std::size_t i = 0; row == nullptr && i < table.size(); ++i)
        if (table[i].label == label && table[i].kind == kNodeDigital) row = &table[i];
    if (row == nullptr || row->nodeNumber <= 0) return -1;
    const std::vector<std::uint16_t>& states = DigitalSimulator().current;
    // The schematic node number is mapped to the simulator's numbering. A negative result or one
    // past the current state vector means no colour.
    const std::int32_t node = SimulatorDigitalNode(row->nodeNumber);
    if (node < 0 || static_cast<std::size_t>(node) >= states.size()) return -1;
    int index = DigitalStateIndexOf(states[static_cast<std::size_t>(node)]);
    // States past Z are folded into X, so the colour lookup stays within the state colours that
    // follow kDigitalStateColorFirst.
    if (index > kStateZ) index = kStateX;
    return PreferenceSettings().defaultAttributes[static_cast<std::size_t>(kDigitalStateColorFirst + index)].color;
}

namespace {

void DrawGraphicItems(const DrawContext& context)
{
    // A GraphicObject is filled in afresh for each item from its rectangle in drawing units, its
    // style, colours and filtered selection. DrawShapeObject draws it.
    ForEachItem(context, kItemGraphicObject, [&](SchematicItem& item) {
        GraphicObject object;
        object.owner = context.record;
        const win::RECT r = ItemRectToDrawUnits(item);
        object.x1 = r.left;
        object.y1 = r.top;
        object.x2 = r.right;
        object.y2 = r.bottom;
        object.style = item.style;
        object.lineColor = item.color;
        // A plain line takes its line colour as fill too; other kinds use the item's own fill
        // colour.
        object.fillColor = (item.style & kStyleKindMask) == kObjectLine ? item.color : item.fillColor;
        object.selection = static_cast<std::uint32_t>(EffectiveSelection(item.selection));
        // The object text is set only from a non-empty attribute 4.
        if (const std::string& name = GetAttributeText(&item, 4); !name.empty()) object.text = name;
        DrawShapeObject(context.dc, object);
        DrawAttributeTexts(context, item);
    });
}

void DrawWireItems(const DrawContext& context)
{
    const CircuitDocument* document = context.record ? context.record->document.get() : nullptr;
    // The document's wire-font colour is the colour of every wire that is neither selected,
    // highlighted nor showing a digital state.
    const int wireColor = document ? document->wireFont.color : 0;
    const bool showStates = document != nullptr && AnalysisOpen();
    // Starts at -1 so that the first wire drawn always selects a pen. After that, a pen is
    // selected only when the colour changes from the wire before.
    int current = -1;
    ForEachItem(context, kItemWire, [&](SchematicItem& item) {
        int own = wireColor;
        // A selected wire keeps the selection colour. Other wires take their node's state colour
        // while an analysis is open, when one is found.
        if (showStates && (EffectiveSelection(item.selection) & 1) == 0) {
            if (const int state = WireDigitalColor(*document, item); state >= 0) own = state;
        }
        const int color = Render().pass == kPassXor ? kXorColor : ItemColor(item, own);
        if (color != current && Render().pass != kPassXor) {
            win::SelectObject(context.dc, RenderPen(color));
            current = color;
        }
        // Wire ends are stored in grid units and scaled to drawing units here.
        win::MoveToEx(context.dc, item.x1 * kDrawUnitsPerGrid, item.y1 * kDrawUnitsPerGrid, nullptr);
        win::LineTo(context.dc, item.x2 * kDrawUnitsPerGrid, item.y2 * kDrawUnitsPerGrid);
    });
}

// A dot in the wires' colour where three or more ends meet, from the last numbering of the
// nodes: none while that is out of date, rather than one where a wire no longer is.
void DrawConnectionDots(const DrawContext& context)
{
    const CircuitDocument* document = context.record ? context.record->document.get() : nullptr;
    // No dots in the XOR or single-element passes, or while a filter draws a subset. There are
    // also none while connectivity is stale, as the comment above says.
    if (!document || document->connectivityStale || Render().pass != kPassNormal || SchematicDrawing().filterMask != 0)
        return;
    constexpr int kDotRadius = 3;
    // The tools are selected lazily, on the first dot that is actually drawn, so a page without
    // visible junctions changes nothing in the DC.
    bool selected = false;
    for (const ConnectionDot& dot : document->connectionDots) {
        if (dot.flag != kDotJunction || dot.page != context.page) continue;
        const int x = KeyX(dot.key) * kDrawUnitsPerGrid;
        const int y = KeyY(dot.key) * kDrawUnitsPerGrid;
        // Seven units square around the point. The +1 on right and bottom is there because Ellipse
        // stops short of those edges.
        const win::RECT box{x - kDotRadius, y - kDotRadius, x + kDotRadius + 1, y + kDotRadius + 1};
        if (!Intersects(box, Render().visible)) continue;
        if (!selected) SelectTools(context.dc, RenderColorIndex(document->wireFont.color));
        selected = true;
        win::Ellipse(context.dc, box.left, box.top, box.right, box.bottom);
    }
}

// Turns a pin offset by a quarter turn (orientation & 3) times, mapping (dx, dy) to (-dy, dx) each
// time, then mirrors y when bit 4 is set. Example: (2, 0) gives (0, 2) at orientation 1 and (0,
// -2) at orientation 5.
win::POINT TurnPin(int dx, int dy, int orientation)
{
    for (int i = 0; i < (orientation & 3); ++i) {
        const int t = dx;
        dx = -dy;
        dy = t;
    }
    if (orientation & 4) dy = -dy;
    return {dx, dy};
}

void DrawPinTexts(const DrawContext& context, const SchematicItem& item, int color)
{
    // Pin texts are drawn only for parts with the show-pin-text style and a definition.
    if ((item.style & kStyleShowPinText) == 0 || item.definition == nullptr) return;
    const CircuitDocument* document = context.record ? context.record->document.get() : nullptr;
    FontSpec font = document ? document->pinFont : FontSpec{};
    const int orientation = SafeOrientation(item.orientation);
    // Orientations 1 and 7 turn the pin font one way, and 3 and 5 the other. The remaining
    // orientations keep it level.
    if (orientation == 1 || orientation == 7) font.style |= kFontTurned270;
    if (orientation == 3 || orientation == 5) font.style |= kFontTurned90;
    win::HDC dc = context.dc;
    win::HGDIOBJ previous = SelectFontSpec(dc, font);
    win::SetTextColor(dc, ColorIndexRgb(color));
    for (const DefinitionPin& pin : item.definition->pins) {
        const win::POINT offset = TurnPin(pin.dx, pin.dy, orientation);
        const int px = (item.x1 + offset.x) * kDrawUnitsPerGrid;
        const int py = (item.y1 + offset.y) * kDrawUnitsPerGrid;
        // A 3-by-3 square marks each pin position. The pin's name, if it has one, starts just
        // right of and below it.
        win::Rectangle(dc, px - 1, py - 1, px + 2, py + 2);
        if (!pin.name.empty()) DrawTextLines(dc, px + 2, py + 1, pin.name);
    }
    RestoreFont(dc, previous);
}

void DrawComponentItems(const DrawContext& context)
{
    const CircuitDocument* document = context.record ? context.record->document.get() : nullptr;
    const int componentColor = document ? document->componentFont.color : 0;
    win::HDC dc = context.dc;
    int current = -1;
    // The label of missing shapes: its font stays selected and is measured once per paint.
    win::HGDIOBJ labelFont = nullptr;
    // Filled in on the first missing shape of this call and reused for the rest.
    win::SIZE labelSize{};
    static constexpr char kShapeNotFound[] = "Shape not Found";
    ForEachItem(context, kItemComponent, [&](SchematicItem& item) {
        const int color = Render().pass == kPassXor ? kXorColor : ItemColor(item, componentColor);
        if (color != current && Render().pass != kPassXor) {
            SelectTools(dc, color);
            current = color;
        }
        const int x = item.x1 * kDrawUnitsPerGrid;
        const int y = item.y1 * kDrawUnitsPerGrid;
        const int shape = item.definition ? item.definition->shapeIndex : 0;
        // The switch and LED settings are set just before DrawShapeByIndex and reset right after
        // it. Without the reset, the next part's shape would inherit this part's switch position
        // and LED colour.
        SetSwitchSymbolsClosed(item.switchOn != 0);
        // A digital LED lights in the colour of its node's state while a run is shown.
        const int lit = document && AnalysisOpen() && item.definition && item.definition->type == kComponentDigitalLed &&
                                !item.pinNodes.empty()
                            ? NodeDigitalColor(*document, item.pinNodes[0])
                            : -1;
        // An LED is lit only while an analysis is open and its first pin node has a digital state
        // colour. A value of -1 asks for no state colour.
        SetLedStateColor(lit >= 0 ? static_cast<long>(ColorIndexRgb(lit)) : -1);
        const int drawn = DrawShapeByIndex(dc, shape, x, y, SafeOrientation(item.orientation), kShapeDrawFlags);
        SetLedStateColor(-1);
        SetSwitchSymbolsClosed(false);
        // A zero result from DrawShapeByIndex means no shape was drawn. The part then shows a
        // hollow frame with "Shape not Found" above its origin, in the part's colour.
        if (drawn == 0) {
            if (labelFont == nullptr) {
                labelFont = SelectFontSpec(dc, FontSpec{});
                labelSize = MeasureTextBlock(dc, kShapeNotFound);
            }
            win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
            win::Rectangle(dc, x - 2, y - labelSize.cy - 2, x + labelSize.cx + 3, y + 3);
            win::SelectObject(dc, oldBrush);
            win::SetTextColor(dc, ColorIndexRgb(color));
            win::TextOut(dc, x, y - labelSize.cy, kShapeNotFound, static_cast<int>(sizeof(kShapeNotFound) - 1));
        }
        // Pin texts use the part's colour, including the XOR colour in that pass.
        DrawPinTexts(context, item, color);
        DrawAttributeTexts(context, item);
    });
    if (labelFont != nullptr) RestoreFont(dc, labelFont);
}

void DrawGridTexts(const DrawContext& context)
{
    // Grid texts need their view flag and a non-null first text in the draw range.
    if ((context.displayFlags & kViewGridText) == 0 || context.firstText == nullptr) return;
    win::HDC dc = context.dc;
    for (GridText* text = context.firstText; text; text = ListNext(text)) {
        // A text starting with '.' is a command text. It is drawn only when the command-text view
        // flag is also on.
        const bool command = !text->text.empty() && text->text[0] == '.';
        if (text->page == context.page && !text->text.empty() && (!command || (context.displayFlags & kViewCommandText)) &&
            PassesFilter(text->selection)) {
            const bool selected = (EffectiveSelection(text->selection) & 1) != 0;
            // In the XOR pass every text takes the XOR colour; otherwise selection wins over the
            // text's own font colour.
            const int color = Render().pass == kPassXor ? kXorColor
                              : selected                 ? Render().selectColor
                                                         : RenderColorIndex(text->font.color);
            win::HGDIOBJ previous = SelectFontSpec(dc, text->font);
            win::RECT r = GridTextDrawRect(dc, *text);
            // Plain texts get 2 extra units below for the visibility test and the box. Flag texts
            // keep their measured rectangle, and their frame adds its own margin.
            if (!text->IsFlag()) r.bottom += 2;
            if (Intersects(r, Render().visible)) {
                win::SetTextColor(dc, ColorIndexRgb(color));
                DrawTextBox(dc, r, text->text, selected);
                if (text->IsFlag()) {
                    // The dotted 3-unit pen is used in the normal pass only; other passes frame
                    // the flag with the pen already in the DC. The dotted pen is deleted once the
                    // old pen is back in.
                    win::HPEN dotted = Render().pass == kPassNormal
                                           ? win::CreatePen(win::PS_DOT, 3, ColorIndexRgb(color))
                                           : nullptr;
                    win::HGDIOBJ oldPen = dotted ? win::SelectObject(dc, dotted) : nullptr;
                    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
                    win::Rectangle(dc, r.left - 3, r.top - 3, r.right + 4, r.bottom + 4);
                    win::SelectObject(dc, oldBrush);
                    if (dotted) {
                        win::SelectObject(dc, oldPen);
                        win::DeleteObject(dotted);
                    }
                }
            }
            RestoreFont(dc, previous);
        }
        if (text == context.lastText) break;
    }
}

void DrawGridDots(const DrawContext& context, const CircuitDocument* document)
{
    const SchematicDrawState& draw = SchematicDrawing();
    // A filter that draws only selected objects draws no grid.
    if (draw.filterMask == 1 && draw.filterWanted == 1) return;
    if (!WholeRange(context) || (context.displayFlags & kViewGrid) == 0 || Render().pass != kPassNormal) return;
    // Above a zoom of 2 the dots would crowd together, so none are drawn.
    if (context.zoom > 2.0) return;
    const win::COLORREF background = ColorIndexRgb(document ? document->backgroundColor : 15);
    // Each channel of the background becomes 255 when under 128, else 0. Example: a background of
    // (0, 0, 128) gives dots of (255, 255, 0).
    auto flip = [](int channel) { return channel < 128 ? 255 : 0; };
    const win::COLORREF dot =
        win::RGB(flip(background & 0xFF), flip((background >> 8) & 0xFF), flip((background >> 16) & 0xFF));
    const win::RECT& v = Render().visible;
    // The first multiple of 8 at or after the visible edge; example: v.left 13 gives 20 / 8 * 8 =
    // 16.
    const int left = (v.left + 7) / 8 * 8;
    const int top = (v.top + 7) / 8 * 8;
    for (int y = top; y <= v.bottom; y += 8)
        for (int x = left; x <= v.right; x += 8) win::SetPixelV(context.dc, x, y, dot);
}

void DrawMarkRect(const DrawContext& context)
{
    const WindowRecord* record = context.record;
    const SchematicDrawState& draw = SchematicDrawing();
    // The marking rectangle is hidden while an analysis is open and whenever selections are
    // ignored or the mark is turned off.
    if (AnalysisOpen() || record == nullptr || !record->document || draw.ignoreSelection || draw.noMarkRect) return;
    // A markRect.left of -1 means no mark. It is also skipped when the filter's bit 0 rules out
    // the selected layer being drawn.
    if (record->markRect.left == -1 || (draw.filterMask & 1) != draw.filterWanted) return;
    const win::RECT& m = record->markRect;
    win::HPEN pen = win::CreatePen(win::PS_DOT, 1, ColorIndexRgb(Render().selectColor));
    win::HGDIOBJ oldPen = win::SelectObject(context.dc, pen);
    win::HGDIOBJ oldBrush = win::SelectObject(context.dc, win::GetStockObject(win::NULL_BRUSH));
    // The mark is kept in grid units. The +1 on right and bottom is there because Rectangle leaves
    // out its far edges.
    win::Rectangle(context.dc, m.left * kDrawUnitsPerGrid, m.top * kDrawUnitsPerGrid, m.right * kDrawUnitsPerGrid + 1,
                   m.bottom * kDrawUnitsPerGrid + 1);
    win::SelectObject(context.dc, oldBrush);
    win::SelectObject(context.dc, oldPen);
    win::DeleteObject(pen);
}

}  // namespace

// The usable part of the printer's printable area (its paper and orientation) at the screen's
// resolution, times the printer scale.
win::SIZE PrintedSheetSize(double printerScale)
{
    // Converts the usable printable pixels to 96-per-inch drawing units and multiplies by the
    // scale. Example: 4800 usable pixels at 600 dpi and scale 2 give 4800 * 96 / 600 * 2 = 1536
    // units.
    const win::PrinterPage page = win::PrinterPageFor(PrinterDevMode());
    const int dpi = win::kPrinterDpi;
    const double scale = printerScale > 0.0 ? printerScale : 1.0;
    // Whole units; a scale made to fit a page exactly must not lose its last unit to rounding.
    int width = static_cast<int>(UsablePrinterPixels(page.printableWidth) * 96.0 / dpi * scale + 1e-6);
    int height = static_cast<int>(UsablePrinterPixels(page.printableHeight) * 96.0 / dpi * scale + 1e-6);
    // Each side is at least 64 units, so later divisions by the sheet size never see zero.
    return {std::max(width, 64), std::max(height, 64)};
}

double FitPrintScale(WindowRecord* record)
{
    if (record == nullptr || !record->document) return 1.0;
    const win::PrinterPage sheet = win::PrinterPageFor(PrinterDevMode());
    // kx times a drawing width gives the scale at which that width just fills the usable sheet
    // width; ky does the same for height.
    const double kx = static_cast<double>(win::kPrinterDpi) / 96 / std::max(UsablePrinterPixels(sheet.printableWidth), 1);
    const double ky = static_cast<double>(win::kPrinterDpi) / 96 / std::max(UsablePrinterPixels(sheet.printableHeight), 1);
    double scale = 0.0;
    for (std::size_t page = 0; page < record->document->pages.size(); ++page) {
        win::RECT grid{}, draw{};
        GetContentBounds(nullptr, record, grid, &draw, kBoundsDocument, static_cast<int>(page));
        // The largest ratio over all pages and both axes wins, so every page fits. Example: usable
        // width 4800 pixels at 600 dpi with draw.right 1535 gives 1536 * 600 / 96 / 4800 = 2.0,
        // and PrintedSheetSize(2.0) is then exactly 1536 wide.
        scale = std::max({scale, (draw.right + 1) * kx, (draw.bottom + 1) * ky});
    }
    // A document with no pages, or no extent, prints at 1.
    return scale > 0.0 ? scale : 1.0;
}

double EffectivePrintScale(WindowRecord* record)
{
    if (record == nullptr || !record->document) return 1.0;
    // A positive stored scale is used as it is, a negative one asks for FitPrintScale, and zero
    // prints at 1.
    const double stored = record->document->printerScale;
    // No scale at all would print nothing: it prints at full size.
    return stored > 0.0 ? stored : stored < 0.0 ? FitPrintScale(record) : 1.0;
}

namespace {

// Builds a font from the spec with a height in logical units. A width of 0 lets GDI pick the width
// that matches the height.
win::HFONT TitleFont(const FontSpec& spec, int height)
{
    win::LOGFONT lf;
    FillLogFont(spec, lf);
    lf.lfHeight = height;
    lf.lfWidth = 0;
    return win::CreateFontIndirect(&lf);
}

int LineHeight(win::HDC dc)
{
    win::TEXTMETRIC tm;
    win::GetTextMetrics(dc, &tm);
    // The height of one line, external leading included, for the font now selected.
    return tm.tmHeight + tm.tmExternalLeading;
}

void DrawTitleBlock(const DrawContext& context, const FontSpec& font, const win::RECT& sheet, int sheetNumber,
                    int sheetCount)
{
    win::HDC dc = context.dc;
    // The large text is 2.5 % of the sheet height. Example: a 1000-unit sheet gives 25 units, and
    // the small font 12. Below 1 unit nothing is drawn at all.
    const int largeHeight = static_cast<int>((sheet.bottom - sheet.top) * 0.025);
    if (largeHeight < 1) return;
    win::HFONT large = TitleFont(font, largeHeight);
    // A large height of 1 leaves no small font, and fields 1 to 4 are then not drawn.
    win::HFONT small = largeHeight / 2 >= 1 ? TitleFont(font, largeHeight / 2) : nullptr;
    std::array<std::string, 5> texts;
    win::HGDIOBJ old = win::SelectObject(dc, large);
    int width = 0;
    for (int i = 0; i < 5; ++i) {
        // The five fields come from TitleBlockFieldText and lose trailing spaces, so padding does
        // not widen the block.
        texts[static_cast<std::size_t>(i)] = TitleBlockFieldText(context.record, i, context.page, sheetNumber, sheetCount);
        while (!texts[static_cast<std::size_t>(i)].empty() && texts[static_cast<std::size_t>(i)].back() == ' ')
            texts[static_cast<std::size_t>(i)].pop_back();
        const int w = win::GetTextExtent(dc, texts[static_cast<std::size_t>(i)]).cx;
        // All widths are measured in the large font. Fields 1 to 4 are drawn in the half-height
        // font, so half their width is what counts.
        width = std::max(width, i == 0 ? w : w / 2);
    }
    // Six wide letters of margin are added to the widest field.
    const int large6 = win::GetTextExtent(dc, "WWWWWW").cx;
    const int sheetWidth = sheet.right - sheet.left;
    // The block is at least a quarter and at most the whole of the sheet's width.
    width = std::clamp(width + large6, sheetWidth / 4, sheetWidth);
    const int largeLine = LineHeight(dc);
    int smallLine = 0;
    if (small) {
        win::SelectObject(dc, small);
        smallLine = LineHeight(dc);
    }
    // One unit u is as tall as a large line or two small lines. The block is 3u tall: u for field
    // 0 and 2u split into four half-u rows.
    const int u = std::max(largeLine, 2 * smallLine);
    // The block sits in the sheet's bottom-right corner.
    const win::RECT block{sheet.right - width, sheet.bottom - 3 * u, sheet.right, sheet.bottom};
    // The block is opaque: whatever lies under it is covered by the pass's background.
    win::HGDIOBJ sheetBrush = win::SelectObject(dc, RenderBrush(Render().defaultColor));
    // Drawn with the current pen and the pass's background brush.
    win::Rectangle(dc, block.left, block.top, block.right, block.bottom);
    win::SelectObject(dc, sheetBrush);
    // Rules at 1.5u, 2u and 2.5u below the top divide the lower 2u into the four half-u rows for
    // fields 1 to 4.
    for (double rule : {1.5, 2.0, 2.5}) {
        const int y = block.top + static_cast<int>(rule * u);
        win::MoveToEx(dc, block.left, y, nullptr);
        win::LineTo(dc, block.right, y);
    }
    // With TA_CENTER, each TextOut x is the block's centre, so every field is centred across it;
    // the old alignment is put back afterwards.
    const int cx = (block.left + block.right) / 2;
    const win::UINT align = win::SetTextAlign(dc, win::TA_CENTER);
    win::SelectObject(dc, large);
    win::TextOut(dc, cx, block.top + (u - largeLine) / 2, texts[0].c_str(), static_cast<int>(texts[0].size()));
    if (small) {
        win::SelectObject(dc, small);
        for (int i = 1; i < 5; ++i) {
            // Field i sits in half-row i - 1 below the first unit, centred vertically in it.
            const int top = block.top + u + (i - 1) * u / 2 + (u / 2 - smallLine) / 2;
            win::TextOut(dc, cx, top, texts[static_cast<std::size_t>(i)].c_str(),
                         static_cast<int>(texts[static_cast<std::size_t>(i)].size()));
        }
    }
    win::SetTextAlign(dc, align);
    win::SelectObject(dc, old);
    win::DeleteObject(large);
    if (small) win::DeleteObject(small);
}

// Outlines of the printed sheets that the page covers, with the title block in the last one
// (or in every one without "One Title").
void DrawSheetBorders(const DrawContext& context)
{
    if ((context.displayFlags & (kViewBorder | kViewTitle)) == 0 || context.record == nullptr ||
        !context.record->document)
        return;
    const CircuitDocument& document = *context.record->document;
    if (context.page < 0 || static_cast<std::size_t>(context.page) >= document.pages.size()) return;
    const win::RECT& extent = document.pages[static_cast<std::size_t>(context.page)].extent;
    // The sheets the page prints on: with a fitted scale, the ones of the scale that fits.
    const win::SIZE sheet = PrintedSheetSize(EffectivePrintScale(context.record));
    // Whole sheets needed to reach the page's right edge. Example: extent.right 1000 with sheets
    // 768 wide gives (1000 + 768) / 768 = 2 across; a negative extent counts as 0, giving 1.
    const int across = std::max<int>(1, (std::max<int>(extent.right, 0) + sheet.cx) / sheet.cx);
    const int down = std::max<int>(1, (std::max<int>(extent.bottom, 0) + sheet.cy) / sheet.cy);
    win::HDC dc = context.dc;
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::HGDIOBJ oldPen = win::SelectObject(dc, RenderPen(RenderColorIndex(document.drawingColor)));
    // Sheets are numbered row by row from 1. The last, bottom-right sheet carries number count.
    const int count = across * down;
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            const win::RECT r{column * sheet.cx, row * sheet.cy, (column + 1) * sheet.cx, (row + 1) * sheet.cy};
            if (context.displayFlags & kViewBorder) win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
            const int number = row * across + column + 1;
            // With "One Title" set, only the last sheet gets a title block.
            if ((context.displayFlags & kViewTitle) && (number == count || !TitleBlockFields().oneTitle)) {
                win::SetTextColor(dc, ColorIndexRgb(RenderColorIndex(document.titleBlockFont.color)));
                DrawTitleBlock(context, document.titleBlockFont, r, number, count);
            }
        }
    }
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
}

}  // namespace

// Two-colour devices draw everything in one colour: black, or white when the background is
// printed and would be black itself.
int PrinterColorOverride(win::HDC dc, int& color)
{
    // Returns 0, leaving colour untouched, for screens and for any printer that reports other than
    // two colours.
    if (win::GetDeviceCaps(dc, win::TECHNOLOGY) == win::DT_RASDISPLAY) return 0;
    if (win::GetDeviceCaps(dc, win::NUMCOLORS) != 2) return 0;
    color = PrintsBackground() && ColorIndexRgb(0) == ColorIndexRgb(kPaletteColors) ? 15 : 0;
    return 1;
}

int UsableHorzRes(win::HDC dc) { return UsableResolution(dc, win::HORZRES); }
int UsableVertRes(win::HDC dc) { return UsableResolution(dc, win::VERTRES); }

namespace {

// Opens and closes a draw. With a record it saves the DC's pen and brush and selects the pass's
// own. With a null record it selects the saved ones back and returns to copy mode. Calls must be
// paired, or the saved handles of one draw would be lost by the next.
void SelectWindowDrawTools(win::HDC dc, const WindowRecord* record)
{
    RenderState& state = Render();
    if (record == nullptr) {
        if (state.savedPen) win::SelectObject(dc, state.savedPen);
        if (state.savedBrush) win::SelectObject(dc, state.savedBrush);
        state.savedPen = state.savedBrush = nullptr;
        win::SetROP2(dc, win::R2_COPYPEN);
        return;
    }
    // Transparent background mode, so texts do not paint a box behind their letters.
    win::SetBkMode(dc, win::TRANSPARENT);
    if (record->document) {
        int select = record->document->selectFont.color;
        // When the selection colour would look the same as the background, it is flipped (see
        // ContrastColorIndex).
        ContrastColorIndex(record->document->backgroundColor, select);
        state.selectColor = select;
    }
    // The XOR colour is the fallback default: it is used in the XOR pass, and on a printer that
    // does not print the background or has the two-colour override on.
    int color = kXorColor;
    if (state.pass == kPassXor) {
        win::SetROP2(dc, win::R2_XORPEN);
    } else if (record->document &&
               (win::GetDeviceCaps(dc, win::TECHNOLOGY) == win::DT_RASDISPLAY || (PrintsBackground() && !state.overrideOn))) {
        // Screens, and printers printing the background without the override, erase with the
        // document's background colour.
        color = record->document->backgroundColor;
    }
    // This is what single-element redraws and the opaque title block paint with.
    state.defaultColor = color;
    state.savedPen = win::SelectObject(dc, RenderPen(color));
    state.savedBrush = win::SelectObject(dc, RenderBrush(color));
}

}  // namespace

int RenderPass() { return Render().pass; }

int RenderColorIndex(int index) { return Render().overrideOn ? Render().overrideColor : index; }

int RenderSelectionColor() { return Render().selectColor; }

// Leaves c alone and returns 0 when its colour differs from b's. Otherwise it flips c's low four
// bits and returns 1. Example: c 3 becomes 12.
int ContrastColorIndex(int b, int& c)
{
    if (ColorIndexRgb(c) != ColorIndexRgb(b)) return 0;
    c ^= 15;
    return 1;
}

win::HPEN RenderPen(int colorIndex)
{
    // Out-of-range indices fall back to index 0 rather than reading past the cache.
    if (colorIndex < 0 || colorIndex >= kColorRows) colorIndex = 0;
    win::HPEN& pen = Render().pens[static_cast<std::size_t>(colorIndex)];
    // Made once per index and kept until FreeRenderTools, so repeated selection of one colour
    // costs no new GDI object.
    if (pen == nullptr) pen = win::CreatePen(win::PS_SOLID, 1, ColorIndexRgb(colorIndex));
    return pen;
}

win::HBRUSH RenderBrush(int colorIndex)
{
    if (colorIndex < 0 || colorIndex >= kColorRows) colorIndex = 0;
    win::HBRUSH& brush = Render().brushes[static_cast<std::size_t>(colorIndex)];
    if (brush == nullptr) brush = win::CreateSolidBrush(ColorIndexRgb(colorIndex));
    return brush;
}

// Deletes every cached pen and brush and clears the slots, so the next draw makes fresh ones.
// DrawSchematicView first restores the DC's own objects, so none of these is still selected when
// deleted.
void FreeRenderTools()
{
    RenderState& state = Render();
    for (win::HPEN& pen : state.pens) {
        if (pen) win::DeleteObject(pen);
        pen = nullptr;
    }
    for (win::HBRUSH& brush : state.brushes) {
        if (brush) win::DeleteObject(brush);
        brush = nullptr;
    }
}

// Splits the text at each '\r', skipping a '\n' right after it, and steps down one line spacing
// per line. Example: "A\r\nB" draws "A" at y and "B" at y plus one line.
void DrawTextLines(win::HDC dc, int x, int y, const std::string& text)
{
    const int lineHeight = TextLineSpacing(dc);
    std::size_t start = 0;
    // Every line is drawn, empty ones included. The loop ends only when the last line, the one not
    // followed by '\r', has been drawn.
    while (start <= text.size()) {
        std::size_t end = text.find('\r', start);
        if (end == std::string::npos) end = text.size();
        win::TextOut(dc, x, y, text.c_str() + start, static_cast<int>(end - start));
        if (end >= text.size()) break;
        start = end + 1;
        if (start < text.size() && text[start] == '\n') ++start;
        y += lineHeight;
    }
}

// Draws text in the default font and a solid colour at the rectangle's top-left, framed when
// asked. Pen, brush and font are put back and the pen deleted before returning.
void DrawTextInBox(win::HDC dc, const std::string& text, const win::RECT& rect, win::COLORREF color, bool framed)
{
    win::HGDIOBJ previous = SelectFontSpec(dc, FontSpec{});
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, color);
    win::HGDIOBJ oldPen = win::SelectObject(dc, pen);
    // The frame stands 2 units outside the rectangle. Right and bottom get 3 because Rectangle
    // leaves out its far edges.
    if (framed) win::Rectangle(dc, rect.left - 2, rect.top - 2, rect.right + 3, rect.bottom + 3);
    win::SetBkMode(dc, win::TRANSPARENT);
    win::SetTextColor(dc, color);
    DrawTextLines(dc, rect.left, rect.top, text);
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
    win::DeleteObject(pen);
    RestoreFont(dc, previous);
}

win::SIZE ZoomExtents(double zoom)
{
    if (zoom == 0.0) zoom = 1.0;
    if (zoom > 1.0) return {static_cast<int>(zoom), 1};
    if (zoom < 1.0) return {1, static_cast<int>(1.0 / zoom)};
    return {1, 1};
}

// Resets the context, then fills in the page shown in the pane, the document's draw range, pane
// rectangle, flags, scroll origin and zoom. Without a record or document, only the DC, the pane
// and the technology are set.
void InitDrawContext(win::HDC dc, DrawContext& context, WindowRecord* record, int pane)
{
    context = DrawContext{};
    context.pane = pane;
    context.dc = dc;
    context.technology = win::GetDeviceCaps(dc, win::TECHNOLOGY);
    if (record == nullptr || !record->document) return;
    CircuitDocument& document = *record->document;
    context.page = PanePage(document, pane);
    context.firstItem = document.drawRange.firstItem;
    context.lastItem = document.drawRange.lastItem;
    context.firstText = document.drawRange.firstGridText;
    context.lastText = document.drawRange.lastGridText;
    GetPaneRect(record, pane, context.paneRect);
    context.window = record->window;
    context.record = record;
    context.displayFlags = document.viewOptions;
    // A metafile, a page out of range or a pane out of range keeps the scroll origin at 0.
    if (context.technology != win::DT_METAFILE && context.page >= 0 &&
        static_cast<std::size_t>(context.page) < document.pages.size() && pane >= 0 && pane < kPaneCount) {
        const PageRecord& page = document.pages[static_cast<std::size_t>(context.page)];
        context.scrollX = page.originX[static_cast<std::size_t>(pane)];
        context.scrollY = page.originY[static_cast<std::size_t>(pane)];
    }
    // Screens use the document zoom, metafiles are drawn at 1, and printers at the stored printer
    // scale. A zero value from any of them becomes 1.
    if (context.technology == win::DT_RASDISPLAY) context.zoom = document.zoomFactor;
    else if (context.technology == win::DT_METAFILE) context.zoom = 1.0;
    else context.zoom = document.printerScale;
    if (context.zoom == 0.0) context.zoom = 1.0;
}

// With kMappingSet it sets up the mapping, plus a saved DC and clip when kMappingClip is also
// given. Called again with only kMappingClip, it restores that saved DC. Without either, it resets
// to MM_TEXT at origin 0. It returns 1 for screens and metafiles and 0 for printers;
// DrawSchematicView reads 0 as "draw the whole usable sheet".
int SetShapeMapping(DrawContext& context, int flags)
{
    win::HDC dc = context.dc;
    const bool metafile = context.technology == win::DT_METAFILE;
    const bool display = context.technology == win::DT_RASDISPLAY;
    const bool origin = display || metafile;
    if (flags & kMappingSet) {
        // SaveDC comes first, so the later RestoreDC(-1) undoes both this clip and the mapping
        // below.
        if (flags & kMappingClip) {
            win::SaveDC(dc);
            if (display) {
                const win::RECT& r = context.paneRect;
                win::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
            } else if (!metafile) {
                // A printed sheet keeps to its usable area (device units, whatever the mapping).
                win::HRGN usable = win::CreateRectRgn(0, 0, UsableHorzRes(dc), UsableVertRes(dc));
                // RGN_AND keeps any clip already set and only trims it to the usable area.
                win::ExtSelectClipRgn(dc, usable, win::RGN_AND);
                win::DeleteObject(usable);
            }
        }
        // A metafile keeps the mapping of whoever plays it; only its window is set.
        if (!metafile) win::SetMapMode(dc, win::MM_ANISOTROPIC);
        // A metafile's window is the page's extent, with the extent's top-left as origin; both
        // extents are at least 1.
        if (metafile && context.record && context.record->document) {
            const CircuitDocument& document = *context.record->document;
            win::RECT extent{};
            if (context.page >= 0 && static_cast<std::size_t>(context.page) < document.pages.size())
                extent = document.pages[static_cast<std::size_t>(context.page)].extent;
            win::SetWindowExtEx(dc, std::max<int>(extent.right - extent.left, 1), std::max<int>(extent.bottom - extent.top, 1), nullptr);
            win::SetWindowOrgEx(dc, extent.left, extent.top, nullptr);
            return 1;
        }
        win::SIZE ext = ZoomExtents(context.zoom);
        // An explicit scale in the context replaces the zoom-derived extents.
        if (context.explicitScale) ext = {context.windowExt, context.viewportExt};
        // The same value is used for x and y, so the scale is equal in both directions even under
        // MM_ANISOTROPIC.
        win::SetWindowExtEx(dc, ext.cx, ext.cx, nullptr);
        win::SetViewportExtEx(dc, ext.cy, ext.cy, nullptr);
        // On screen, drawing point (scrollX, scrollY) lands at the pane's top-left corner.
        if (display) {
            win::SetViewportOrgEx(dc, context.paneRect.left, context.paneRect.top, nullptr);
            win::SetWindowOrgEx(dc, context.scrollX, context.scrollY, nullptr);
        }
        return origin ? 1 : 0;
    }
    if (flags & kMappingClip) {
        // Undoes the SaveDC made by a kMappingSet | kMappingClip call, mapping and clip together.
        win::RestoreDC(dc, -1);
    } else {
        win::SetMapMode(dc, win::MM_TEXT);
        win::SetWindowOrgEx(dc, 0, 0, nullptr);
        win::SetViewportOrgEx(dc, 0, 0, nullptr);
    }
    return origin ? 1 : 0;
}

// Draws one pane's page. Bottom-up order matters: grid dots first, then graphics, wires, parts and
// junction dots over the wires, then texts, the mark, node labels, and last the sheet borders.
// Those end with the opaque title block.
void DrawSchematicView(DrawContext& context)
{
    RenderState& state = Render();
    win::HDC dc = context.dc;
    if (dc == nullptr) return;
    // Chosen-nodes drawing becomes the single-element pass, XOR mode the XOR pass, and anything
    // else the normal pass.
    state.pass = SchematicDrawing().drawMode == kDrawModeChosenNodes ? kPassSingle
                 : SchematicDrawing().drawMode == kDrawModeXor       ? kPassXor
                                                                     : kPassNormal;
    state.zoom = context.zoom;
    state.overrideOn = false;
    win::RECT update = context.updateRect;
    const bool display = context.technology == win::DT_RASDISPLAY;
    // These screen exits come before SetShapeMapping, so there is no saved DC or selected tool to
    // undo.
    if (display && (update.right <= update.left || update.bottom <= update.top)) return;
    if (display && !win::RectVisible(dc, &update)) return;
    // Decided per DC, so a paint that follows a two-colour print does not inherit its override.
    state.overrideOn = PrinterColorOverride(dc, state.overrideColor) != 0;
    if (display) {
        win::RECT pane = context.paneRect;
        if (pane.right <= pane.left || pane.bottom <= pane.top) return;
    }
    // The DC is clipped and mapped from here to the SetShapeMapping(kMappingClip) call at the end.
    const int screen = SetShapeMapping(context, kMappingSet | kMappingClip);
    // A printer draws its whole usable sheet, whatever update rectangle was passed.
    if (!screen) {
        update = {0, 0, UsableHorzRes(dc), UsableVertRes(dc)};
    } else if (context.technology == win::DT_METAFILE) {
        win::RECT extent{};
        if (context.record && context.record->document && context.page >= 0 &&
            static_cast<std::size_t>(context.page) < context.record->document->pages.size())
            extent = context.record->document->pages[static_cast<std::size_t>(context.page)].extent;
        // A metafile covers the page's extent plus a margin.
        update = {0, 0, extent.right + 1200, extent.bottom + 1200};
    } else {
        // On screen, the update rectangle is made relative to the pane's top-left to match the
        // viewport origin.
        update = {update.left - context.paneRect.left, update.top - context.paneRect.top,
                  update.right - context.paneRect.left, update.bottom - context.paneRect.top};
    }
    // Drawing units per device pixel, from the same truncated extents the mapping uses. Example: a
    // zoom of 0.3 gives 1 / 3.
    const double zoom = context.technology == win::DT_METAFILE ? 1.0 : static_cast<double>(ZoomExtents(context.zoom).cx) /
                                                                         ZoomExtents(context.zoom).cy;
    if (update.right > update.left) {
        // Example: scrollX 100, update.left 40 and zoom 2 give a visible left of 100 + 80 - 2 =
        // 178.
        state.visible = {static_cast<int>(context.scrollX + update.left * zoom) - 2,
                         static_cast<int>(context.scrollY + update.top * zoom) - 2,
                         static_cast<int>(context.scrollX + update.right * zoom) + 2,
                         static_cast<int>(context.scrollY + update.bottom * zoom) + 2};
        // A metafile is culled against a rectangle far beyond any page, so every item of the range
        // is recorded.
        if (context.technology == win::DT_METAFILE) state.visible = {-0x40000000, -0x40000000, 0x40000000, 0x40000000};
        const CircuitDocument* document = context.record ? context.record->document.get() : nullptr;
        // Must run before any layer: it sets the selection and default colours that ItemColor,
        // DrawTextBox and the title block read.
        SelectWindowDrawTools(dc, context.record);
        // A repaint of the whole drawing first clears the values it last wrote: a shorter one is
        // then not written over the end of a longer one.
        const bool labelsCleared = state.pass == kPassNormal && document && display && WholeRange(context);
        // Only a normal screen paint of the whole item list clears the label boxes, and only then
        // does DrawNodeLabels receive true.
        if (labelsCleared) ClearNodeLabelBoxes(context);
        // Grid dots are drawn first, so every other layer lies on top of them.
        DrawGridDots(context, document);
        // Without a first item in the draw range, the four item layers are skipped, but texts,
        // mark, labels and borders are still drawn.
        if (context.firstItem != nullptr) {
            DrawGraphicItems(context);
            DrawWireItems(context);
            DrawComponentItems(context);
            // After the wires, so each dot lies on the lines that meet there.
            DrawConnectionDots(context);
        }
        DrawGridTexts(context);
        DrawMarkRect(context);
        if (state.pass == kPassNormal && document) DrawNodeLabels(context, labelsCleared);
        // Last, so the opaque title block covers whatever lies under it.
        DrawSheetBorders(context);
        // Restores the DC's own pen and brush before FreeRenderTools deletes the cached ones.
        SelectWindowDrawTools(dc, nullptr);
    }
    // Undoes the clip and mapping of the kMappingSet | kMappingClip call above.
    SetShapeMapping(context, kMappingClip);
    FreeRenderTools();
}

namespace {

// True as soon as one item of the whole document is a wire.
bool HasWires(const CircuitDocument& document)
{
    for (const SchematicItem& item : ListRecords<SchematicItem>(document.itemList))
        if (item.itemKind == kItemWire) return true;
    return false;
}

}  // namespace

void RenderSchematicPane(const DrawContext& pane)
{
    if (pane.dc == nullptr || pane.record == nullptr || !pane.record->document) return;
    // The junction dots come from the numbering of the nodes, kept current while drawing; only
    // wires make junctions.
    if (pane.record->document->connectivityStale && HasWires(*pane.record->document)) RebuildNetlistIfNeeded(pane.record, false);
    // The caller's DrawContext supplies only the DC, record, pane and optionally a pane rectangle.
    // Everything else is built afresh here.
    DrawContext context;
    InitDrawContext(pane.dc, context, pane.record, pane.pane);
    // A non-empty pane rectangle from the caller replaces the one InitDrawContext read.
    if (pane.paneRect.right > pane.paneRect.left) context.paneRect = pane.paneRect;
    win::RECT clip{};
    // A DC with nothing to paint returns before any drawing.
    if (win::GetClipBox(pane.dc, &clip) == win::NULLREGION) return;
    // The update rectangle is the DC's clip box cut down to the pane. A clip box beside the pane
    // yields an empty rectangle, which DrawSchematicView rejects on screen.
    context.updateRect = {std::max(clip.left, context.paneRect.left), std::max(clip.top, context.paneRect.top),
                          std::min(clip.right, context.paneRect.right), std::min(clip.bottom, context.paneRect.bottom)};
    DrawSchematicView(context);
}

namespace {

// The node labels of the record's panes, drawn at once outside a paint: in every pane but the
// current one (which its paint draws), or only the boxes of the current one erased.
void DrawPaneLabelsNow(WindowRecord* record, bool currentOnly)
{
    // Draws through a window DC outside any paint, one pane at a time, each with its own mapping,
    // clip and tool setup. The DC is released and the tools freed at the end.
    if (record == nullptr || record->window == nullptr || !record->document) return;
    RenderState& state = Render();
    const int oldPass = state.pass;
    // The single-element pass makes text covers use the pass's background. The override is
    // cleared, since this DC is always a window's.
    state.pass = kPassSingle;
    state.overrideOn = false;
    win::HDC dc = win::GetDC(record->window);
    // currentOnly true visits only the current pane, and false every other pane. The text pane and
    // hidden panes are skipped either way.
    for (int pane = 0; pane < kPaneCount; ++pane) {
        if ((pane == record->document->currentPane) != currentOnly || pane == TextPaneOf(record) ||
            !IsPaneVisible(record, pane))
            continue;
        DrawContext context;
        InitDrawContext(dc, context, record, pane);
        // A pane without area is skipped before any mapping, so there is nothing to restore for
        // it.
        if (context.paneRect.right <= context.paneRect.left || context.paneRect.bottom <= context.paneRect.top) continue;
        SetShapeMapping(context, kMappingSet | kMappingClip);
        SelectWindowDrawTools(dc, record);
        if (currentOnly)
            EraseNodeLabelBoxes(context);
        else
            DrawNodeLabels(context);
        SelectWindowDrawTools(dc, nullptr);
        SetShapeMapping(context, kMappingClip);
    }
    win::ReleaseDC(record->window, dc);
    FreeRenderTools();
    // The pass is put back because a paint may read it after this call.
    state.pass = oldPass;
}

}  // namespace

// Draws the node labels of every visible drawing pane except the current one, at once.
void RedrawOtherPanes(WindowRecord* record) { DrawPaneLabelsNow(record, false); }

void RedrawNodeValues(WindowRecord* record)
{
    // Nothing happens without a window or a document.
    if (record == nullptr || record->window == nullptr || !record->document) return;
    const CircuitDocument& document = *record->document;
    // Digital wires change colour in every pane: those panes are painted again in full, on a
    // cleared background so that no value is drawn over the end of an older one.
    for (const SchematicItem& item : ListRecords<SchematicItem>(document.itemList)) {
        // One digital wire is enough to invalidate the whole window with erasing, and the labels
        // then come with that paint.
        if (item.itemKind == kItemWire && (item.style & kStyleWireDigital) != 0) {
            win::InvalidateRect(record->window, nullptr, 1);
            return;
        }
    }
    // Without node numbers or voltages shown, there is nothing to redraw.
    if ((document.viewOptions & (kViewNodeNumbers | kViewNodeVoltages)) == 0) return;
    // The paint leaves the background as it is: a shorter value would be drawn over the box of
    // the longer one before it, whose end would still show ("1|.0m").
    DrawPaneLabelsNow(record, true);
    // The current pane is invalidated without erasing, after its boxes were erased above, so its
    // paint draws the new values on clean boxes.
    win::RECT active{};
    GetPaneRect(record, document.currentPane, active);
    if (active.right > active.left && active.bottom > active.top) win::InvalidateRect(record->window, &active, 0);
    // The other panes are drawn at once, since only the current pane gets a paint.
    RedrawOtherPanes(record);
}

// Passes RenderSchematicPane to SetSchematicRenderer. The callback receives a DrawContext carrying
// only the DC, record, pane and optional pane rectangle, as RenderSchematicPane reads them.
void InstallSchematicRenderer() { SetSchematicRenderer(RenderSchematicPane); }

}  // namespace kq5
