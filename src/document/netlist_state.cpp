/*
 * Clears the netlist reader's shared state, freeing the scope table before the reset.
 */
#include "document/netlist_state.h"

namespace kq5 {

void ResetNetlistStateForTests()
{
    FreeScopeTable();
    Netlist() = NetlistState{};
}

}  // namespace kq5
