#pragma once
// Node labels: while a schematic shows node numbers or node voltages / states, each connection
// point carries a small box with its node's number and value. The document keeps the labels and,
// per pane, where they were last drawn, so that a redraw after a run can erase the old values and
// show the new ones without repainting the whole pane.
#include <cstdint>

namespace kq5 {

struct CircuitDocument;
struct DrawContext;
struct WindowRecord;

// Whether the document is the circuit of the open analysis, whose solution and digital states
// are its values; another circuit shows only the values its own last run left.
bool IsOpenAnalysisCircuit(const CircuitDocument& document);

// Fills the document's label list from its connection dots and node table: one label per dot
// whose point lies on a node other than ground; empty unless node numbers or voltages are shown.
void BuildNodeLabels(CircuitDocument& document);

// Whether a label of this kind is shown with these display flags: connections always, named
// node labels with Grid Text, single ends with Pin Connections.
bool NodeLabelKindShown(std::uint16_t kind, std::uint32_t displayFlags);

// Draws the labels of the context's pane that its display flags show, one per point, and records
// their boxes as the pane's labels. The boxes recorded before stay recorded while some of them may
// still be on the screen: the draw did not reach them. One the draw reached only in part is
// invalidated whole, so that the next paint clears what is left of an older value. Pass
// oldBoxesCleared when ClearNodeLabelBoxes ran before the rest of the pane was drawn.
void DrawNodeLabelBoxes(const DrawContext& context, bool oldBoxesCleared = false);

// Fills the boxes recorded for the context's pane with the background, as far as the context's
// clip reaches, and keeps them recorded: a repaint of the whole drawing calls it first, so that
// the parts, wires and texts under an older, longer value are drawn again before the new values.
void ClearNodeLabelBoxes(const DrawContext& context);

// Fills the boxes recorded for the context's pane with the background and forgets them.
void EraseNodeLabelBoxes(const DrawContext& context);

// Draws the labels of the context's pane. In the normal pass each is drawn and its rectangle
// recorded; in the single-element pass the recorded rectangles are erased first and the labels
// drawn again unless the node-label toggle is set.
void DrawNodeLabels(const DrawContext& context, bool oldBoxesCleared = false);

}  // namespace kq5
