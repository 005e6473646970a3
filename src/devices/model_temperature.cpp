/*
 * Readies evaluated models and values for a run. Pulse-source edge times are nudged apart and
 * checked. The temperature pass sets the run's kelvin and conductance ceiling, then prepares each
 * device family in turn, stopping at the first family that returns a nonzero code. The remaining
 * helpers rewrite single parameter slots in place: reciprocals, a clamp off one, and
 * depletion-capacitance coefficients. Each helper does nothing when a position lies outside the
 * span.
 */
#include "devices/model_temperature.h"

#include <algorithm>
#include <cmath>

#include "devices/linear_stamps.h"
#include "analog/run_control.h"
#include "core/device_lists.h"
#include "devices/bjt_model.h"
#include "devices/bsim12_model.h"
#include "devices/bsim3_model.h"
#include "core/device_record_fields.h"
#include "devices/diode_model.h"
#include "devices/gaasfet_model.h"
#include "devices/jfet_model.h"
#include "devices/mosfet_model.h"
#include "netlist/opamp_device.h"
#include "netlist/source_device.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "generated/model_positions.h"

namespace kq5 {

namespace {

constexpr double kKelvinAtZeroCelsius = 273.15;
constexpr double kNoConductanceLimit = 9.999999999999999e+49;

// A negative or too-large position is out of range, so the callers write nothing.
bool InRange(int index, std::span<float> params) { return index >= 0 && static_cast<std::size_t>(index) < params.size(); }

}  // namespace

int DefaultPulseEdgeTimes()
{
    for (PulseSourceDevice& pulse : ListRecords<PulseSourceDevice>(DeviceList(kPulseSourceDeviceList))) {
        EvaluatedModel* model = pulse.model;
        if (!model || model->params.size() <= static_cast<std::size_t>(pul_param::kP5)) continue;
        std::vector<float>& p = model->params;
        // dt is a thousandth of P5. When P2 equals P1, P2 moves up by dt unless that would pass
        // P3. When P3 equals P4, P3 moves down by dt unless it would fall below P2. Example:
        // P1=P2=0, P3=P4=1e-6, P5=1e-6 gives dt=1e-9, so P2 becomes 1e-9 and P3 becomes 1e-6-1e-9.
        const float dt = p[pul_param::kP5] * 0.001f;
        if (p[pul_param::kP1] == p[pul_param::kP2] && p[pul_param::kP2] + dt <= p[pul_param::kP3]) p[pul_param::kP2] = p[pul_param::kP2] + dt;
        if (p[pul_param::kP3] == p[pul_param::kP4] && p[pul_param::kP3] - dt >= p[pul_param::kP2]) p[pul_param::kP3] = p[pul_param::kP3] - dt;
        ModelReportTarget target;
        target.window = RunControl().circuitWindow;
        target.text = model->name;
        // The first failing check's code is returned at once, leaving later pulse sources
        // unchanged.
        if (int rc = CheckPulseTimes(&target, *model)) return rc;
    }
    return 0;
}

int PrepareModelsAtTemperature(double celsius)
{
    DevicesState& devices = Devices();
    devices.runKelvin = celsius + kKelvinAtZeroCelsius;
    const double rmin = GlobalOptions().values.rmin;
    // An RMIN of 1e-3 gives a gmax of 1000. An RMIN of zero or below leaves gmax at the very large
    // value.
    devices.gmax = rmin > 0.0 ? 1.0 / rmin : kNoConductanceLimit;
    PrepareLinearElementsAtTemperature(celsius);
    PrepareDiodeModelsAtTemp(celsius);
    for (int type : {kModelNpn, kModelPnp, kModelLpnp}) PrepareBjtModelsAtTemp(type, celsius);
    PrepareBjtInstancesAtTemp();
    for (int type : {kModelNjf, kModelPjf}) PrepareJfetModelsAtTemp(type, celsius);
    // From the GaAsFET family on, a nonzero code ends the chain and the later families stay
    // unprepared.
    if (int rc = PrepareGaasfetModelsAtTemp(celsius)) return rc;
    PrepareMosInstanceGeometry();
    if (int rc = PrepareMosLevel123AtTemperature(celsius)) return rc;
    if (int rc = PrepareMosLevel4AtTemperature(celsius)) return rc;
    if (int rc = PrepareMosLevel5AtTemperature(celsius)) return rc;
    return PrepareMosLevel8AtTemperature(celsius);
}

void ResistanceToConductance(int index, std::span<float> params)
{
    if (!InRange(index, params)) return;
    float& r = params[static_cast<std::size_t>(index)];
    // Zero stays zero. Any other value takes the reciprocal of at least 1e-6, so 50 gives 0.02 and
    // a negative resistance gives 1e6.
    if (r != 0.0f) r = static_cast<float>(1.0 / std::max(static_cast<double>(r), 1e-6));
}

void InvertIfNonZero(int index, std::span<float> params)
{
    if (!InRange(index, params)) return;
    float& x = params[static_cast<std::size_t>(index)];
    if (x != 0.0f) x = static_cast<float>(1.0 / static_cast<double>(x));
}

void NudgeOffOne(float& value)
{
    // The bounds are exclusive: 1.0005 becomes 0.999, while 1.001 and 0.999 are left as they are.
    if (value > 0.999f && value < 1.001f) value = 0.999f;
}

// Writes the knee voltage FC·VJ and three coefficients into slots knee, b, c and d, or writes
// nothing if any slot is out of range. Example: FC=0.5, M=0.5, VJ=1 give knee 0.5, b ≈ 0.707 and c
// ≈ 1.414; with f1 ≈ 0.586, d ≈ 0.055.
void DepletionCapCoefficients(std::span<float> params, int knee, int b, int c, int d, double fc, double vj, double m)
{
    if (!InRange(knee, params) || !InRange(b, params) || !InRange(c, params) || !InRange(d, params)) return;
    const double v = std::max(vj, 1e-50);
    const double d1 = m == 1.0 ? 1e-50 : std::max(1.0 - m, 1e-50);
    const double r = std::pow(1.0 - fc, -(1.0 + m));
    const double kneeVoltage = fc * v;
    const double slotB = (1.0 - fc * (1.0 + m)) * r;
    const double slotC = m * r / v;
    // 1 - (1 - FC)^d1 through expm1: with a grading of 1 (d1 = 1e-50) the plain power rounds
    // to 1 and the charge would vanish; expm1 gives its limit -VJ ln(1 - FC).
    const double f1 = -v * std::expm1(d1 * std::log(1.0 - fc)) / d1;
    params[static_cast<std::size_t>(knee)] = static_cast<float>(kneeVoltage);
    params[static_cast<std::size_t>(b)] = static_cast<float>(slotB);
    params[static_cast<std::size_t>(c)] = static_cast<float>(slotC);
    // The charge coefficient is made from the coefficients as the loads will read them.
    const double storedB = params[static_cast<std::size_t>(b)];
    const double storedC = params[static_cast<std::size_t>(c)];
    params[static_cast<std::size_t>(d)] =
        static_cast<float>(f1 - kneeVoltage * storedB - 0.5 * storedC * kneeVoltage * kneeVoltage);
}

// Returns the first argument that is not zero, or c when all are zero: (0, 3, 5) gives 3 and (0,
// 0, 0) gives 0.
double FirstNonZero3(double a, double b, double c) { return a != 0.0 ? a : b != 0.0 ? b : c; }

double FirstNonZero2(double a, double b) { return a != 0.0 ? a : b; }

}  // namespace kq5
