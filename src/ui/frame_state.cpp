/*
 * Keeps the one program-wide FrameState and FrameServiceTable as function-local statics. It maps
 * an accelerator-table id to its slot by its position in kAcceleratorTableIds, and forwards the
 * tool-button refresh to the frame's service when one is set.
 */
#include "ui/frame_state.h"

namespace kq5 {

namespace {
FrameState& FrameStateNow()
{
    static FrameState state;
    return state;
}
}  // namespace

FrameState& Frame() { return FrameStateNow(); }

void ResetFrameStateForTests() { FrameStateNow() = FrameState{}; }

win::HACCEL AcceleratorTable(int id)
{
    for (std::size_t i = 0; i < kAcceleratorTableIds.size(); ++i) {
        if (kAcceleratorTableIds[i] == id) return FrameStateNow().accelerators[i];
    }
    return nullptr;
}

FrameServiceTable& FrameServices()
{
    static FrameServiceTable services;
    return services;
}

void RefreshToolButtonStates()
{
    if (const auto& refresh = FrameServices().refreshToolButtonStates) refresh();
}

}  // namespace kq5
