/*
 * Builds and loads the matrix entries of the four independent source families. SetupSources
 * reserves, in each record's element stretch, the branch entries a voltage source needs, and
 * LoadSources later stamps each entry's present value, scaled by the solver's sourceFactor, into
 * those reservations, so setup has to run first. Both walk the families in the order sine, pulse,
 * general, user-file and stop at the first nonzero result. General sources that are not voltage
 * sources reserve an empty stretch and load into the right-hand side instead.
 */
#include "devices/source_load.h"

#include "analog/analog_state.h"
#include "analog/device_dispatch.h"
#include "netlist/source_device.h"
#include "netlist/standalone_element_devices.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

// Opens the record's reservation, reserves the branch elements between the two nodes, and closes
// it; a nonzero result from the branch reservation is returned at once.
template <class Stamps>
int ReserveSourceBranch(Stamps& st, int plus, int minus)
{
    BeginDeviceReservations(st.stamps);
    if (int rc = ReserveBranchElements(st.branch, plus, minus)) return rc;
    EndDeviceReservations(st.stamps);
    return 0;
}

template <class Stamps>
void StampVoltageSource(Stamps& st, double value)
{
    // Writes the incidence entries through a cursor over the stretch reserved at setup, with the
    // value already scaled: a value of 5 with sourceFactor 0.5 passes 2.5.
    StampCursor c(st.stamps);
    StampBranchIncidence(c, st.branch, AnalogSolver().sourceFactor * value);
    c.Finish();
}

// Reads the source's branch row of the solution vector as it stands when the load runs.
double BranchCurrent(int branch) { return SolutionVector()[static_cast<std::size_t>(branch)]; }

}  // namespace

int SetupSources()
{
    std::vector<SourceStamps>& sineSources = SineSourceEntries();
    std::vector<SourceStamps>& pulseSources = PulseSourceEntries();
    std::vector<SourceStamps>& sources = SourceEntries();
    std::vector<UserSourceStamps>& userSources = UserSourceEntries();
    if (int rc = ForEachDeviceWithStamps<SineSourceDevice>(kSineSourceDeviceList, sineSources,
                                                 [](SineSourceDevice& s, SourceStamps& st) {
                                                     // The sine part's branch runs from its internal plus
                                                     // node, not from its terminal plus node.
                                                     return ReserveSourceBranch(st, s.internalPlus, s.nodeMinus);
                                                 }))
        return rc;
    if (int rc = ForEachDeviceWithStamps<PulseSourceDevice>(kPulseSourceDeviceList, pulseSources,
                                                  [](PulseSourceDevice& s, SourceStamps& st) {
                                                      return ReserveSourceBranch(st, s.nodePlus, s.nodeMinus);
                                                  }))
        return rc;
    if (int rc = ForEachDeviceWithStamps<IndependentSourceDevice>(kIndependentSourceDeviceList, sources,
                                                        [](IndependentSourceDevice& s, SourceStamps& st) {
                                                            if (s.sourceType != kSourceVoltage) {
                                                                // Current sources take no elements.
                                                                BeginDeviceReservations(st.stamps);
                                                                EndDeviceReservations(st.stamps);
                                                                return 0;
                                                            }
                                                            return ReserveSourceBranch(st, s.nodePlus, s.nodeMinus);
                                                        }))
        return rc;
    return ForEachDeviceWithStamps<UserSourceDevice>(kUserSourceDeviceList, userSources,
                                           [](UserSourceDevice& s, UserSourceStamps& st) {
                                               return ReserveSourceBranch(st, s.nodePlus, s.nodeMinus);
                                           });
}

int LoadSources()
{
    AnalogSolverState& solver = AnalogSolver();
    std::vector<SourceStamps>& sineSources = SineSourceEntries();
    std::vector<SourceStamps>& pulseSources = PulseSourceEntries();
    std::vector<SourceStamps>& sources = SourceEntries();
    std::vector<UserSourceStamps>& userSources = UserSourceEntries();
    // Shared by every family's voltage sources; it always returns 0, so a failure can only come
    // from the walk itself.
    auto voltageSource = [](auto& source, auto& st) {
        StampVoltageSource(st, st.value);
        source.current = BranchCurrent(st.branch);
        return 0;
    };
    int rc = ForEachDeviceWithStamps<SineSourceDevice>(kSineSourceDeviceList, sineSources, voltageSource);
    if (rc == 0) rc = ForEachDeviceWithStamps<PulseSourceDevice>(kPulseSourceDeviceList, pulseSources, voltageSource);
    if (rc == 0)
        rc = ForEachDeviceWithStamps<IndependentSourceDevice>(
            kIndependentSourceDeviceList, sources, [&](IndependentSourceDevice& s, SourceStamps& st) {
                if (s.sourceType == kSourceVoltage) return voltageSource(s, st);
                // A current source has no branch: with value 2 and sourceFactor 0.5 the plus
                // node's right-hand entry drops by 1, the minus node's rises by 1, and the
                // record's current becomes 1.
                const double value = solver.sourceFactor * st.value;
                RhsEntry(s.nodePlus) -= value;
                RhsEntry(s.nodeMinus) += value;
                s.current = value;
                return 0;
            });
    if (rc == 0) rc = ForEachDeviceWithStamps<UserSourceDevice>(kUserSourceDeviceList, userSources, voltageSource);
    return rc;
}

}  // namespace kq5
