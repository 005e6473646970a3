#pragma once
// What the run loops ask of the digital simulator: its start, its events at a point, the
// interfaces after an accepted point, the rejected point and the warning count of the analysis.
// The digital simulator fills the members when it is installed (InstallDigitalSimulator); a run
// only calls them when the built circuit has digital devices, which that installation makes.
#include <cstdint>

namespace kq5 {

inline constexpr int kMsgDigitalNoConvergence = 14190;

// Plain functions (the simulator's own, never a capture): the state is then constant-initialized
// and reached without a guard, and the time loop calls two of them at every point.
struct DigitalRunServicesState {
    // The digital parts from their first states and stimulus values at tmin; 0 or a message id.
    int (*startRun)(double tmin) = nullptr;
    // The D-to-A outputs at the time and the digital events due at the tick; 0, a message id,
    // or kMsgDigitalNoConvergence.
    int (*processEvents)(double time, std::uint32_t tick) = nullptr;
    // The interfaces follow the accepted point, then its logs are closed; 0 or a message id.
    int (*acceptPoint)(double time, bool operatingPoint, std::uint32_t tick) = nullptr;
    // Whether acceptPoint changed digital states (an AtoD read a new level at the point).
    bool (*acceptChangedStates)() = nullptr;
    // The rejected point: its warnings dropped and the flip-flop histories put back.
    void (*rejectPoint)() = nullptr;
    void (*resetChangeLog)() = nullptr;
    // After a case: the warnings of what held the digital parts through it.
    void (*endCase)() = nullptr;
    // After the analysis: the count of warning blocks its cases wrote.
    void (*showWarningCount)(int count) = nullptr;
};

namespace detail {
extern DigitalRunServicesState digitalRunServices;
}
inline DigitalRunServicesState& DigitalRunServices() { return detail::digitalRunServices; }

// Starts the digital parts of the run (startRun); 0 when there are none to start.
int StartDigitalParts(double tmin);

}  // namespace kq5
