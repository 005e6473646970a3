#pragma once
// What the run loops ask of all the device families together, besides what each family's row
// declares (analog/device_family.h: its set-up, load, AC stamps, noise and its hooks at the
// moments of a run): the circuit at a temperature, the source values at the present time, the
// step caps of the waveforms, the constant linear part, the operating-point report. The device
// families install these once, with their record types (RegisterCircuitDeviceRecordTypes); a
// member left empty does nothing (a circuit without device records has nothing for it to do).
#include <functional>
#include <string>

namespace kq5 {

struct DeviceRunServices {
    // The history values of every device record (charges, fluxes, values kept for
    // derivatives), cleared at the start of a run.
    std::function<void()> clearDeviceHistoryFields;
    // The models and every instance at the temperature (degrees Celsius); 0 or a message id.
    std::function<int(double celsius)> setCircuitTemperature;
    // The independent sources' values at the present time or sweep value; 0 or a message id.
    std::function<int()> evaluateSourcesAtTime;
    // The largest first step the time functions of the sources allow (seconds).
    std::function<double()> maxSourceTimeStep;
    // The largest step the element that limits the run's steps most allows (its sine period,
    // its line delay), 1e30 when none does; `element` gets its part name.
    std::function<double(std::string& element)> smallestElementStepCap;
    // Loads what does not change during the time points of a transient run while the
    // integration coefficient stays (the fixed resistors, the linear capacitors' conductances)
    // into the cleared matrix and notes the coefficient; 0 when they were loaded.
    std::function<int()> loadConstantLinearPart;
    // The operating-point report of the numeric output (the semiconductors' and inductors'
    // working values).
    std::function<void()> writeOperatingPointReport;
    // The reported quantities of the devices (terminal currents, charges, capacitances) that
    // the loads of a transient run's time points leave unwritten while nothing reads them,
    // written from what each device's last load left.
    std::function<void()> writeBehindDeviceReports;
};

// The program's device services.
DeviceRunServices& DeviceServices();

}  // namespace kq5
