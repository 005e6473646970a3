#include "schematic/node_labels.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/font_select.h"
#include "ui/window_record.h"
#include "analog/run_control.h"
#include "core/analysis_state.h"
#include "document/circuit_document.h"
#include "document/connection_points.h"
#include "document/connectivity.h"
#include "document/node_table.h"
#include "document/selection.h"
#include "platform/gdi_clip.h"
#include "platform/gdi_dc.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_mapping.h"
#include "platform/gdi_objects.h"
#include "platform/paint.h"
#include "platform/text.h"
#include "document/component_definition.h"
#include "schematic/schematic_render.h"
#include "schematic/schematic_view.h"

namespace kq5 {

namespace {

// Space between a connection point and its label, and between a label's text and its box, in
// logical units: an erased label (its box grown by 2) leaves a wire through the point alone.
constexpr int kLabelOffset = 5;
constexpr int kLabelMargin = 2;
constexpr int kRoundCorner = 6;

// A wire knows its node only after a circuit build, and the connectivity rebuild of every edit
// forgets it again: a junction of wires alone would get no label. Wires joined end to end carry
// the label of whatever pin or named label their chain reaches.
void LabelWireOnlyPoints(const CircuitDocument& document, std::unordered_map<std::uint64_t, std::int32_t>& labels)
{
    std::unordered_map<std::uint64_t, std::uint64_t> parent;
    const auto root = [&](std::uint64_t key) {
        auto at = parent.try_emplace(key, key).first;
        while (at->second != at->first) {
            auto up = parent.find(at->second);
            at->second = up->second;  // halve the path
            at = up;
        }
        return at->first;
    };
    std::vector<std::uint64_t> ends;
    for (const SchematicItem& item : ListRecords<SchematicItem>(document.itemList)) {
        if (item.hidden != 0 || item.itemKind != kItemWire) continue;
        const std::uint64_t a = PagedPointKey(ConnectionKey(item.x1, item.y1), item.page);
        const std::uint64_t b = PagedPointKey(ConnectionKey(item.x2, item.y2), item.page);
        const std::uint64_t ra = root(a), rb = root(b);
        if (ra != rb) parent[ra] = rb;
        ends.push_back(a);
        ends.push_back(b);
    }
    if (ends.empty()) return;
    std::unordered_map<std::uint64_t, std::int32_t> netLabels;
    for (const auto& [key, label] : labels)
        if (parent.count(key) != 0) netLabels.emplace(root(key), label);
    for (const std::uint64_t key : ends) {
        const auto found = netLabels.find(root(key));
        if (found != netLabels.end()) labels.emplace(key, found->second);
    }
}

// The node label of every point where a pin, a wire end or a named node label lies.
std::unordered_map<std::uint64_t, std::int32_t> PointLabels(const CircuitDocument& document)
{
    std::unordered_map<std::uint64_t, std::int32_t> labels;
    const auto note = [&](std::int32_t x, std::int32_t y, std::int16_t page, std::int32_t label) {
        if (label > 0) labels.emplace(PagedPointKey(ConnectionKey(x, y), page), label);
    };
    for (const SchematicItem& item : ListRecords<SchematicItem>(document.itemList)) {
        if (item.hidden != 0) continue;
        if (item.IsComponent()) {
            if (item.definition == nullptr) continue;
            const int pins = std::min<int>(item.PinCount(), static_cast<int>(item.definition->pins.size()));
            for (int pin = 0; pin < pins; ++pin) {
                const win::POINT at = GetPinPosition(&item, pin);
                note(at.x, at.y, item.page, item.pinNodes[static_cast<std::size_t>(pin)]);
            }
        } else if (item.itemKind == kItemWire) {
            note(item.x1, item.y1, item.page, item.wireLabel);
            note(item.x2, item.y2, item.page, item.wireLabel);
        }
    }
    for (const GridText& text : ListRecords<GridText>(document.gridTextList))
        if (IsNodeLabel(text)) note(text.x, text.y, text.page, text.number);
    LabelWireOnlyPoints(document, labels);
    return labels;
}

struct LabelColors {
    int number;
    int value;
    int background;
};

LabelColors ColorsOf(const CircuitDocument& document)
{
    return {RenderColorIndex(document.nodeNumberFont.color), RenderColorIndex(document.nodeVoltageFont.color),
            RenderColorIndex(document.backgroundColor)};
}

// Whether a box would cover the text of one placed before; frames may touch.
bool OverlapsAny(const win::RECT& box, const std::vector<win::RECT>& placed)
{
    return std::any_of(placed.begin(), placed.end(), [&](const win::RECT& other) {
        return box.left < other.right - kLabelMargin && other.left + kLabelMargin < box.right &&
               box.top < other.bottom - kLabelMargin && other.top + kLabelMargin < box.bottom;
    });
}

// Draws one label up and to the right of its point; returns its box in logical units. A box that
// would cover one drawn before it (the values of nodes a few grid points apart) goes up a box
// at a time, at most a few, so that both values stay readable and near their points. The text
// starts at textLeft when that is further right (after the name of a net at the point).
// A label whose box would cover one of its own node's (two points of one node close together)
// is not drawn: that node's value already stands there. Its box is then empty.
win::RECT DrawOneLabel(win::HDC dc, const NodeLabel& label, const LabelColors& colors, bool numbered,
                       const std::vector<win::RECT>& placed, const std::vector<win::RECT>& sameNode, int textLeft)
{
    constexpr int kMostLifts = 3;
    const win::SIZE size = win::GetTextExtent(dc, label.text);
    const int left = std::max(label.x * kDrawUnitsPerGrid + kLabelOffset, textLeft);
    int bottom = label.y * kDrawUnitsPerGrid - kLabelOffset;
    const auto boxAt = [&](int b) {
        return win::RECT{left - kLabelMargin, b - size.cy - kLabelMargin, left + size.cx + kLabelMargin, b + kLabelMargin};
    };
    if (OverlapsAny(boxAt(bottom), sameNode)) return win::RECT{};
    for (int lift = 0; lift <= kMostLifts; ++lift) {
        const int b = bottom - lift * (size.cy + 2 * kLabelMargin + 1);
        if (!OverlapsAny(boxAt(b), placed)) {
            bottom = b;
            break;
        }
    }
    const win::RECT box = boxAt(bottom);
    win::HGDIOBJ oldPen = win::SelectObject(dc, RenderPen(colors.number));
    win::HGDIOBJ oldBrush = win::SelectObject(dc, RenderBrush(colors.background));
    if (label.boxed)
        win::Rectangle(dc, box.left, box.top, box.right, box.bottom);
    else
        win::RoundRect(dc, box.left, box.top, box.right, box.bottom, kRoundCorner, kRoundCorner);
    win::SelectObject(dc, oldBrush);
    win::SelectObject(dc, oldPen);
    // The number in its colour, the value (from the colon on) in the value colour.
    const std::size_t colon = numbered ? label.text.find(':') : 0;
    const std::string head = label.text.substr(0, std::min(colon, label.text.size()));
    const int top = bottom - size.cy;
    if (!head.empty()) {
        win::SetTextColor(dc, ColorIndexRgb(colors.number));
        win::TextOut(dc, left, top, head.c_str(), static_cast<int>(head.size()));
    }
    if (head.size() < label.text.size()) {
        const std::string tail = label.text.substr(head.size());
        win::SetTextColor(dc, ColorIndexRgb(colors.value));
        win::TextOut(dc, left + win::GetTextExtent(dc, head).cx, top, tail.c_str(), static_cast<int>(tail.size()));
    }
    return box;
}

// An erased label's box grown by 2: what its outline may have coloured at any zoom.
win::RECT Grown(win::RECT box)
{
    win::InflateRect(&box, 2, 2);
    return box;
}

// The boxes kept for the context's pane when it is drawn on the screen; null for prints, copies
// and a context without a pane.
std::vector<NodeLabelBox>* ShownBoxes(const DrawContext& context)
{
    if (context.record == nullptr || !context.record->document || context.technology != win::DT_RASDISPLAY ||
        context.pane < 0 || context.pane >= kPaneCount)
        return nullptr;
    return &context.record->document->nodeLabelBoxes[static_cast<std::size_t>(context.pane)];
}

// Whether the draw reaches every pixel of the box: a paint is clipped to the part of the window
// that was uncovered or invalidated.
bool DrawReachesWhole(win::HDC dc, const win::RECT& box)
{
    const win::RECT grown = Grown(box);
    const int saved = win::SaveDC(dc);
    win::IntersectClipRect(dc, grown.left, grown.top, grown.right, grown.bottom);
    win::RECT reached{};
    const int kind = win::GetClipBox(dc, &reached);
    win::RestoreDC(dc, saved);
    return kind == win::SIMPLEREGION && reached.left <= box.left && reached.top <= box.top && reached.right >= box.right &&
           reached.bottom >= box.bottom;
}

// The boxes that were on the screen before this draw and that it did not write again as they
// were. One the draw did not reach at all still stands whole and stays listed; one the draw
// cleared whole is gone; one it reached in part (the rest of a longer value beside a shorter one,
// "1|219u", or half of an old value under a new one) is repainted whole with the background, so
// that no piece of an older value outlives the draw.
void SettleOlderBoxes(const DrawContext& context, const std::vector<NodeLabelBox>& before, std::vector<NodeLabelBox>& shown,
                      bool cleared)
{
    const std::size_t drawn = shown.size();
    for (const NodeLabelBox& old : before) {
        const auto end = shown.begin() + static_cast<std::ptrdiff_t>(drawn);
        if (std::find(shown.begin(), end, old) != end) continue;
        win::RECT grown = Grown(old.box);
        if (!win::RectVisible(context.dc, &grown)) {
            shown.push_back(old);
            continue;
        }
        if ((cleared && DrawReachesWhole(context.dc, old.box)) || context.record->window == nullptr) continue;
        win::POINT corners[2] = {{grown.left, grown.top}, {grown.right, grown.bottom}};
        win::LPtoDP(context.dc, corners, 2);
        const win::RECT device{std::min(corners[0].x, corners[1].x) - 1, std::min(corners[0].y, corners[1].y) - 1,
                               std::max(corners[0].x, corners[1].x) + 1, std::max(corners[0].y, corners[1].y) + 1};
        win::InvalidateRect(context.record->window, &device, win::TRUE);
    }
}

// Draws the labels of the context's pane that its display flags show, one per point, and lists
// their boxes in shown when it is given.
void DrawPaneLabels(const DrawContext& context, CircuitDocument& document, std::vector<NodeLabelBox>* shown)
{
    win::HDC dc = context.dc;
    const LabelColors colors = ColorsOf(document);
    const bool numbered = (context.displayFlags & kViewNodeNumbers) != 0;
    // The list is only filled while numbers or values are shown: one label per point.
    std::set<std::pair<std::int32_t, std::int32_t>> labelled;
    std::vector<win::RECT> placed;
    // The node of each point, so that two points of one node close together show its value once.
    const std::unordered_map<std::uint64_t, std::int32_t> points = PointLabels(document);
    std::map<std::int32_t, std::vector<win::RECT>> byNode;
    // A net's name stands up and to the right of its point, where the value's box goes: the box
    // follows the name on its line, or the name would be hidden under its own value.
    std::map<std::pair<std::int32_t, std::int32_t>, int> nameEnds;
    if (context.displayFlags & kViewGridText) {
        for (const GridText& text : ListRecords<GridText>(document.gridTextList)) {
            if (text.page != context.page || !IsNodeLabel(text)) continue;
            win::HGDIOBJ font = SelectFontSpec(dc, text.font);
            const int end = GridTextDrawRect(dc, text).right + kLabelMargin + 1;
            RestoreFont(dc, font);
            int& known = nameEnds[{text.x, text.y}];
            known = std::max(known, end);
        }
    }
    win::HGDIOBJ previous = SelectFontSpec(dc, document.nodeNumberFont);
    const int oldMode = win::SetBkMode(dc, win::TRANSPARENT);
    for (const NodeLabel& label : document.nodeLabels) {
        if (label.page != context.page || !NodeLabelKindShown(label.kind, context.displayFlags)) continue;
        if (!labelled.insert({label.x, label.y}).second) continue;
        const auto name = nameEnds.find({label.x, label.y});
        const auto point = points.find(PagedPointKey(ConnectionKey(label.x, label.y), label.page));
        std::vector<win::RECT>& sameNode = byNode[point != points.end() ? point->second : -1 - static_cast<int>(placed.size())];
        const win::RECT box =
            DrawOneLabel(dc, label, colors, numbered, placed, sameNode, name != nameEnds.end() ? name->second : 0);
        if (box.right <= box.left) continue;
        placed.push_back(box);
        sameNode.push_back(box);
        if (shown) shown->push_back({box, label.text});
    }
    win::SetBkMode(dc, oldMode);
    RestoreFont(dc, previous);
}

}  // namespace

bool IsOpenAnalysisCircuit(const CircuitDocument& document)
{
    const WindowRecord* circuit = RunControl().circuitWindow;
    return Analysis().analysisKind != kAnalysisNone && circuit && circuit->document.get() == &document;
}

void BuildNodeLabels(CircuitDocument& document)
{
    document.nodeLabels.clear();
    unsigned flags = document.viewOptions & (kViewNodeNumbers | kViewNodeVoltages);
    // The open analysis shows its own values once a run has reached some; before that (a run
    // refused at its build or its limits) those of the last run that did, if any.
    if (IsOpenAnalysisCircuit(document) && RunControl().valuesReached)
        flags |= kNodeLabelLive;
    else if (!document.resultsAvailable)
        flags &= ~kNodeLabelValue;  // no run of its own: it has no values to show
    if ((flags & (kNodeLabelNumber | kNodeLabelValue)) == 0) return;
    const std::unordered_map<std::uint64_t, std::int32_t> labels = PointLabels(document);
    const std::vector<SchematicNodeRow>& table = document.schematicNodeTable;
    for (const ConnectionDot& dot : document.connectionDots) {
        const auto found = labels.find(PagedPointKey(dot.key, dot.page));
        if (found == labels.end() || static_cast<std::size_t>(found->second) >= table.size()) continue;
        const SchematicNodeRow& row = table[static_cast<std::size_t>(found->second)];
        if (row.nodeNumber <= 0) continue;
        NodeLabel label;
        label.x = KeyX(dot.key);
        label.y = KeyY(dot.key);
        label.page = dot.page;
        label.kind = dot.flag;
        label.boxed = dot.flag == kDotNodeLabel;
        label.text = FormatNodeLabel(row, flags);
        document.nodeLabels.push_back(std::move(label));
    }
}

bool NodeLabelKindShown(std::uint16_t kind, std::uint32_t displayFlags)
{
    switch (kind) {
    case kDotJunction: return true;
    case kDotNodeLabel: return (displayFlags & kViewGridText) != 0;
    case 0: return (displayFlags & kViewPinConnections) != 0;
    default: return false;
    }
}

void DrawNodeLabelBoxes(const DrawContext& context, bool oldBoxesCleared)
{
    if (context.record == nullptr || !context.record->document) return;
    CircuitDocument& document = *context.record->document;
    // Only a pane on the screen keeps its boxes for a later erase; prints and copies do not.
    std::vector<NodeLabelBox>* shown = ShownBoxes(context);
    std::vector<NodeLabelBox> before;
    if (shown) before.swap(*shown);
    BuildNodeLabels(document);
    if (!document.nodeLabels.empty()) DrawPaneLabels(context, document, shown);
    if (shown) SettleOlderBoxes(context, before, *shown, oldBoxesCleared);
}

void ClearNodeLabelBoxes(const DrawContext& context)
{
    if (context.record == nullptr || !context.record->document || context.pane < 0 || context.pane >= kPaneCount) return;
    const std::vector<NodeLabelBox>* shown = &context.record->document->nodeLabelBoxes[static_cast<std::size_t>(context.pane)];
    const win::HBRUSH background = RenderBrush(ColorsOf(*context.record->document).background);
    for (const NodeLabelBox& label : *shown) {
        const win::RECT r = Grown(label.box);
        win::FillRect(context.dc, &r, background);
    }
}

void EraseNodeLabelBoxes(const DrawContext& context)
{
    if (context.record == nullptr || !context.record->document || context.pane < 0 || context.pane >= kPaneCount) return;
    ClearNodeLabelBoxes(context);
    context.record->document->nodeLabelBoxes[static_cast<std::size_t>(context.pane)].clear();
}

void DrawNodeLabels(const DrawContext& context, bool oldBoxesCleared)
{
    if (context.record == nullptr || !context.record->document) return;
    if (RenderPass() == kPassSingle) {
        if (context.pane < 0 || context.pane >= kPaneCount) return;
        EraseNodeLabelBoxes(context);
        if (SchematicDrawing().nodeLabelToggle) return;
    } else if (RenderPass() != kPassNormal) {
        return;
    }
    DrawNodeLabelBoxes(context, oldBoxesCleared);
}

}  // namespace kq5
