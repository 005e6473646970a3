/*
 * Computes the element values of the Boyle op-amp macromodel from an instance's OPA model. The
 * stage resistance comes from gain-bandwidth and compensation capacitance. The input stage is
 * sized one way for TYPE 1 or 2 and another way otherwise, and then supply power, output
 * resistance and limiting voltages follow. Any fault returns its message id with the values partly
 * filled.
 */
#include "netlist/opamp_device.h"

#include <cmath>

#include "core/format.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "generated/model_positions.h"

namespace kq5 {

namespace {

constexpr double kOpampDeviceTwoPi = 6.283185307179586;
constexpr double kOpampDeviceDegreesPerRadian = 57.29577951308232;
constexpr double kBoltzmann = 1.3806226e-23;
constexpr double kCharge = 1.6021918e-19;
constexpr double kDefaultBjtIs = 1e-16;

double P(const EvaluatedModel& model, int index)
{
    // Indices past the model's stored parameters read as 0.
    return index < static_cast<int>(model.params.size()) ? static_cast<double>(model.Param(index)) : 0.0;
}

}  // namespace

int DeriveOpampModel(const OpampDevice& opamp, OpampMacroValues& v, double temperature)
{
    if (!opamp.model) return 15002;  // no evaluated model to derive from
    const EvaluatedModel& m = *opamp.model;
    const double c = P(m, opa_param::kC);
    const double gbw = P(m, opa_param::kGbw);
    // Thermal voltage kT/q. At 27 °C it is about 0.0259 V.
    const double vt = (temperature + 273.15) * kBoltzmann / kCharge;
    v.r2 = 100000.0;
    v.c2 = c;
    // With GBW = 1 MHz and C = 30 pF this gives about 5.3 kΩ.
    v.rc1 = v.rc2 = 1.0 / (kOpampDeviceTwoPi * gbw * c);
    v.ga = 1.0 / v.rc1;
    // Phase margin in degrees. PM = 60 gives tan 30° ≈ 0.577, so c1 ≈ 0.29·C.
    v.c1 = 0.5 * c * std::tan((90.0 - P(m, opa_param::kPm)) / kOpampDeviceDegreesPerRadian);
    v.routac = P(m, opa_param::kRoutac);
    const int type = static_cast<int>(std::lround(P(m, opa_param::kType)));
    const double srp = std::fabs(P(m, opa_param::kSrp));
    const double srn = std::fabs(P(m, opa_param::kSrn));
    const double ioff = std::fabs(P(m, opa_param::kIoff));
    const double ibias = std::fabs(P(m, opa_param::kIbias));

    // Ensures ibias − ioff/2 stays positive, which the beta2 denominator below needs.
    if (ibias <= ioff * 0.5) return 15016;
    if (type == 1 || type == 2) {
        // TYPE 1 takes the collector current from the positive slew rate and the other slew rate
        // sets CE. TYPE 2 swaps them.
        const double ic = 0.5 * (type == 1 ? srp : srn) * c;
        v.ce = 2.0 * ic / (type == 1 ? srn : srp) - c;
        // An exactly zero CE is replaced by a tiny capacitance. A negative one is a fault.
        if (v.ce == 0.0) v.ce = 1e-19;
        if (v.ce < 0.0) return type == 1 ? 15019 : 15020;
        v.beta1 = ic / (ibias + ioff / 2.0);
        v.beta2 = ic / (ibias - ioff / 2.0);
        v.iee = ((v.beta2 + 1.0) / v.beta2 + (v.beta1 + 1.0) / v.beta1) * ic;
        const double x = v.rc1 - vt / ic;
        // RC1 must exceed vt/ic for the emitter resistances to be positive.
        if (x <= 0.0) return type == 1 ? 15017 : 15027;
        const double s = v.beta1 + v.beta2;
        v.re1 = v.re2 = s / (s + 2.0) * x;
        v.re = 200.0 / v.iee;
    } else {
        v.iee = c * srn;
        v.ce = v.iee / srp - c;
        if (v.ce == 0.0) v.ce = 1e-19;
        if (v.ce < 0.0) return 15020;
        v.re = 200.0 / v.iee;
        v.re1 = v.re2 = 1.0;
        v.beta1 = v.beta2 = v.ga * v.ga * 0.5 / v.iee;
    }

    int result = 0;
    const double vee = P(m, opa_param::kVee);
    const double vcc = P(m, opa_param::kVcc);
    const double power = std::fabs(v.iee) * (std::fabs(vee) + std::fabs(vcc));
    const double d = P(m, opa_param::kPd) - power;
    // Too small a PD is not fatal. RP falls back to 1/GMIN, or 1e12 when GMIN is not positive, and
    // the result carries 15050 unless a later fault overrides it.
    if (d <= 0.0) {
        result = 15050;
        v.inputPower = StrPrintf("%g", power);
        const double gmin = GlobalOptions().values.gmin;
        v.rp = gmin > 0.0 ? 1.0 / gmin : 1e12;
    } else {
        v.rp = (vcc - vee) * (vcc - vee) / d;
    }
    const double routdc = P(m, opa_param::kRoutdc);
    // Keeps RO2 = ROUTDC − ROUTAC positive for the GB division.
    if (routdc <= v.routac) return 15018;
    v.gcm = 1.0 / (P(m, opa_param::kCmrr) * v.rc1);
    v.ro2 = routdc - v.routac;
    v.gb = v.rc1 * P(m, opa_param::kA) / v.ro2;
    v.minusGb = -v.gb;
    v.gb2 = v.gb;
    v.vlp = v.vln = P(m, opa_param::kIosc) * 1000.0;
    // VC and VE are set before the supply checks below, so they are filled even when those checks
    // fail.
    v.vc = vcc - P(m, opa_param::kVps);
    v.ve = P(m, opa_param::kVns) - vee;
    if (P(m, opa_param::kVns) < vee) return 15029;
    if (P(m, opa_param::kVps) > vcc) return 15028;
    if (type == 1 || type == 2) {
        double is = kDefaultBjtIs;
        if (const EvaluatedModel* qinn = opamp.inputModels[0]) {
            // The first input model's IS is used when it has one. Otherwise 1e-16 applies.
            const int index = FindModelParamIndex(qinn->row, "IS");
            if (index >= 0 && index < static_cast<int>(qinn->params.size())) is = qinn->Param(index);
        }
        v.isq2 = is * (1.0 + P(m, opa_param::kVoff) / vt);
    }
    return result;
}

}  // namespace kq5
