#pragma once
// What the run loops ask of all the device families together, besides what each family's row
// declares (analog/device_family.h: its set-up, load, AC stamps, noise and its hooks at the
// moments of a run): the circuit at a temperature, the source values at the present time, the
// step caps of the waveforms, the constant linear part, the operating-point report. The device
// families install these once, with their record types (RegisterCircuitDeviceRecordTypes); a
// member left empty does nothing (a circuit without device records has nothing for it to do).
// The members are plain functions (the families' own, never a capture): the services are then
// constant-initialized and reached without a guard, and the time loop asks for them at every point.
#include <string>

namespace kq5 {

struct DeviceRunServices {
    // The history values of every device record (charges, fluxes, values kept for
    // derivatives), cleared at the start of a run.
    void (*clearDeviceHistoryFields)() = nullptr;
    // The models and every instance at the temperature (degrees Celsius); 0 or a message id.
    int (*setCircuitTemperature)(double celsius) = nullptr;
    // The independent sources' values at the present time or sweep value; 0 or a message id.
    int (*evaluateSourcesAtTime)() = nullptr;
    // The largest first step the time functions of the sources allow (seconds).
    double (*maxSourceTimeStep)() = nullptr;
    // The largest step the element that limits the run's steps most allows (its sine period,
    // its line delay), 1e30 when none does; `element` gets its part name.
    double (*smallestElementStepCap)(std::string& element) = nullptr;
    // What does not change during the time points of a transient run while the integration
    // coefficient stays, in two parts, each 0 when it was loaded: the steady part (the fixed
    // resistors), loaded into the cleared matrix; then the linear capacitors' conductances at
    // the present coefficient, which is noted. `again`: the matrix holds the steady part as
    // the last load of both on the present stamps left it, and only the coefficient changed.
    int (*loadSteadyLinearPart)() = nullptr;
    int (*loadCoefficientLinearPart)(bool again) = nullptr;
    // The operating-point report of the numeric output (the semiconductors' and inductors'
    // working values).
    void (*writeOperatingPointReport)() = nullptr;
    // The reported quantities of the devices (terminal currents, charges, capacitances) that
    // the loads of a transient run's time points leave unwritten while nothing reads them,
    // written from what each device's last load left.
    void (*writeBehindDeviceReports)() = nullptr;
};

namespace detail {
extern DeviceRunServices deviceRunServices;
}
// The program's device services.
inline DeviceRunServices& DeviceServices() { return detail::deviceRunServices; }

}  // namespace kq5
