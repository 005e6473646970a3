/*
 * Keeps the one program-wide DocumentState and the calls that create documents, append items and
 * grid texts, and report edits. SetCurrentDocument sets the record and document together, and a
 * document's destructor nulls any of these pointers that lead into it. MarkModified is the path
 * after an edit: it flags the window, connectivity and all three runs stale and, only while no
 * analysis is open, withdraws results and node voltages.
 */
#include "document/circuit_document.h"

#include <new>

#include "core/analysis_state.h"
#include "ui/program_settings.h"
#include "ui/tool_buttons.h"
#include "ui/window_record.h"
#include "document/document_windows.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

DocumentState& State()
{
    // Built on first use, so callers from other files' static initialisers find it ready.
    static DocumentState state;
    return state;
}

}  // namespace

CircuitDocument::CircuitDocument() = default;
CircuitDocument::~CircuitDocument()
{
    // Program-wide pointers into a freed document would dangle.
    DocumentState& state = State();
    if (state.currentDocument == this) {
        state.currentDocument = nullptr;
        state.currentRecord = nullptr;
    }
    // Items are matched by address; pickedAttribute goes with its component, so both are cleared
    // together.
    for (const SchematicItem& item : ListRecords<SchematicItem>(itemList)) {
        if (&item == state.pickedItem) {
            state.pickedItem = nullptr;
            state.pickedAttribute = nullptr;
        }
    }
}

void CircuitDocumentDeleter::operator()(CircuitDocument* document) const noexcept { delete document; }

CircuitDocumentPtr NewCircuitDocument() { return CircuitDocumentPtr(new CircuitDocument()); }

void SetCircuitDocumentName(CircuitDocument& document, const std::string& name) { document.name = name; }

int PanePage(const CircuitDocument& document, int pane)
{
    // Example: pane -1 with currentPane 2 gives panePage[2]; pane 4 or a negative currentPane
    // gives page 0.
    if (pane < 0) pane = document.currentPane;
    if (pane < 0 || pane >= kPaneCount) return 0;
    return document.panePage[static_cast<std::size_t>(pane)];
}

SchematicItem* NewSchematicItem(WindowRecord* record)
{
    if (!record || !record->document) return nullptr;
    CircuitDocument& document = *record->document;
    SchematicItem* item = ListAppendAs<SchematicItem>(document.itemList, kKindSchematicItem);
    if (!item) return nullptr;
    item->page = static_cast<std::int16_t>(PanePage(document));
    item->color = document.circuitObjectFont.color;
    return item;
}

GridText* NewGridText(WindowRecord* record)
{
    if (!record || !record->document) return nullptr;
    CircuitDocument& document = *record->document;
    GridText* text = ListAppendAs<GridText>(document.gridTextList, kKindGridText);
    if (!text) return nullptr;
    text->font = document.gridTextFont;
    text->number = -1;
    text->page = static_cast<std::int16_t>(PanePage(document));
    return text;
}

void MarkModified(WindowRecord* record)
{
    if (!record || !record->document) return;
    CircuitDocument& document = *record->document;
    record->modified = 1;
    record->changed = 1;
    document.connectivityStale = 1;
    // Run data saved before this change no longer belongs to the circuit, also when the change
    // is made while its analysis is open.
    document.runStale.fill(1);
    // While an analysis is open its results stay shown; only the run flags above record the
    // change.
    if (Analysis().analysisKind != kAnalysisNone) return;
    if (document.resultsAvailable) {
        document.resultsAvailable = 0;
        // The toolbar button that shows node voltages is repainted to match the withdrawn results.
        InvalidateDlgItem(Settings().toolBar, cmd::kViewNodeVoltages);
    }
    if (document.viewOptions & kViewNodeVoltages) {
        document.viewOptions &= ~kViewNodeVoltages;
        RedrawWindowParts(record, kRedrawNodeVoltages);
    }
}

void SetRedrawFlags(WindowRecord* record)
{
    if (!record) return;
    record->modified = 1;
    record->changed = 1;
}

DocumentState& Documents() { return State(); }

// Assigning a fresh state drops every pointer without touching the documents they point to.
void ResetDocumentStateForTests() { State() = DocumentState{}; }

void SetCurrentDocument(WindowRecord* record)
{
    DocumentState& state = State();
    // A record without a document clears both, so the two pointers never disagree.
    if (record && record->document) {
        state.currentRecord = record;
        state.currentDocument = record->document.get();
    } else {
        state.currentRecord = nullptr;
        state.currentDocument = nullptr;
    }
}

WindowRecord* CurrentRecord() { return State().currentRecord; }
CircuitDocument* CurrentDocument() { return State().currentDocument; }

}  // namespace kq5
