// State variables read in before a run go into the solution the run starts from. The rows come
// from a file, so every index is checked against the circuit that was actually built.
#include "core/analysis_state.h"
#include "document/stored_state_variables.h"
#include "core/digital_logic_tables.h"
#include "core/digital_node_states.h"
#include "document/circuit_document.h"
#include "document/connectivity.h"

namespace kq5 {

namespace {

// A negative index fails before it is cast to unsigned.
bool InRange(std::int64_t index, std::size_t size) { return index >= 0 && static_cast<std::uint64_t>(index) < size; }

}  // namespace

int ApplyStoredStateVariables()
{
    const StoredStateVariables& stored = StoredStates();
    // Nothing is applied unless rows were read and marked for use. The result is the count of rows
    // skipped.
    if (!stored.read || !stored.toBeUsed) return 0;
    std::vector<double>& solution = Analysis().solution.real;
    DigitalSimulatorState& digital = DigitalSimulator();
    const CircuitDocument* document = CurrentDocument();
    int skipped = 0;
    for (const StoredStateVariable& row : stored.rows) {
        switch (row.letter) {
        case 'D': {
            const std::int64_t node = row.node;
            // A D row must fit all three digital state arrays. The same state is written to
            // current, previous and scheduled.
            if (!InRange(node, digital.current.size()) || !InRange(node, digital.previous.size()) ||
                !InRange(node, digital.scheduled.size())) {
                ++skipped;
                break;
            }
            // The stored state is forced to full strength.
            const auto state = static_cast<std::uint16_t>(row.state | kFullStrength);
            digital.current[static_cast<std::size_t>(node)] = state;
            digital.previous[static_cast<std::size_t>(node)] = state;
            digital.scheduled[static_cast<std::size_t>(node)] = state;
            NoteNodeWritten(digital, static_cast<std::size_t>(node));
            break;
        }
        case 'I': {
            // Branch currents sit after the node voltages. For example, 12 nodes and branch 3 give
            // solution[15].
            const std::int64_t index =
                document ? static_cast<std::int64_t>(document->analysisNodeCounts[0]) + row.branch : -1;
            if (!document || row.branch < 0 || !InRange(index, solution.size())) {
                ++skipped;
                break;
            }
            solution[static_cast<std::size_t>(index)] = row.value;
            break;
        }
        case 'V':
            if (!InRange(row.node, solution.size()) || !InRange(row.secondNode, solution.size())) {
                ++skipped;
                break;
            }
            solution[static_cast<std::size_t>(row.node)] = row.value;
            // A V row writes its value at the first node and 0 at the second.
            solution[static_cast<std::size_t>(row.secondNode)] = 0.0;
            break;
        // Rows with other letters are ignored and not counted as skipped.
        default:
            break;
        }
    }
    return skipped;
}

}  // namespace kq5
