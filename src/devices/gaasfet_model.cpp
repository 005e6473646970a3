/*
 * Brings every GASFET model to the run's temperature and fills in each GaAsFET's per-run thermal
 * values, then supplies the three drain-current laws and the smoothed gate charge.
 * PrepareGaasfetModelsAtTemp rewrites IS and the series resistances in the model slots in place,
 * so it comes before any load. Its device pass reads the already scaled IS. The current evaluators
 * read voltages and parameters from a GaasfetWorkArea and write id, gm and gds back into it.
 * GaasfetGateCharge reads vdelta and vmax from the same area.
 */
#include "devices/gaasfet_model.h"

#include <algorithm>
#include <cmath>

#include "devices/temperature_setup.h"
#include "core/device_lists.h"
#include "core/linked_list.h"
#include "core/device_record_fields.h"
#include "core/format.h"
#include "netlist/fet_devices.h"
#include "devices/junction_temperature.h"
#include "devices/model_slot.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "analog/run_control.h"

namespace kq5 {

namespace {

using namespace gaasfet_param;

// A model holding fewer values than kModelSlotCount is skipped by both passes of the temperature
// preparation.
bool GaasfetModelUsable(const EvaluatedModel& m) { return m.params.size() >= static_cast<std::size_t>(kModelSlotCount); }

// The argument is clamped to ±150, so the exponential neither overflows nor falls to zero, and e1
// + e2 in the level 1 law stays positive.
double GaasfetClampedExp(double x) { return std::exp(std::clamp(x, -150.0, 150.0)); }

}  // namespace

int PrepareGaasfetModelsAtTemp(double celsius)
{
    const double gmax = Devices().gmax;
    for (EvaluatedModel& m : ListRecords<EvaluatedModel>(Models().evaluated[kModelGasfet])) {
        if (!GaasfetModelUsable(m)) continue;
        const double tm = ModelDeviceTemperature(m, kTMeasured, celsius);
        const JunctionTemperature t = FetGateAtTemperature(m, Slot(m, kTMeasured), tm,
                                                           {kCgd, kCgs, kVbi, kM, kFc, kDepCapC, kDepCapD, kBeta,
                                                            kBetatce, kVto, kVtotc});
        // The built-in voltage falls as the device warms; the smoothed gate charge of the levels
        // above 1 has no value once VMAX reaches it, so such a run stops with the model's own
        // message rather than stepping on a charge that is not a number.
        if (static_cast<int>(Slot(m, kLevel)) != 1 && CheckGasfetModel(nullptr, m) != 0) {
            ModelReportTarget target;
            target.window = RunControl().circuitWindow;
            target.text = StrPrintf("%s: VBI %.4g V at %g degrees", m.name.c_str(), Slot(m, kVbi), tm);
            // The first check, with no target, only tests. This call reports through the circuit
            // window, and its code ends the whole pass: later models and all devices are left as
            // they were.
            return CheckGasfetModel(&target, m);
        }
        // IS is scaled in place by the factor built from the junction ratio and the model's EG, N
        // and XTI, then stored back as a float.
        Slot(m, kIs) = static_cast<float>(Slot(m, kIs) *
                                          SaturationCurrentTempFactor(t.ratio, Slot(m, kEg), Slot(m, kN), t.vt, Slot(m, kXti)));
        // Each resistance gets the linear factor 1 + TR*1·dT; TRD1 0.01 at dT 10 gives 1.1.
        DivideConductanceByFactor(Slot(m, kRd), 1.0 + Slot(m, kTrd1) * t.dT, gmax);
        DivideConductanceByFactor(Slot(m, kRs), 1.0 + Slot(m, kTrs1) * t.dT, gmax);
        DivideConductanceByFactor(Slot(m, kRg), 1.0 + Slot(m, kTrg1) * t.dT, gmax);
    }
    // This runs after the model pass because vcrit is taken from the IS that pass has just scaled.
    for (GaasfetDevice& g : ListRecords<GaasfetDevice>(DeviceList(kGaasfetDeviceList))) {
        if (!g.model || !GaasfetModelUsable(*g.model)) continue;
        EvaluatedModel& m = *g.model;
        g.values.celsius = ModelDeviceTemperature(m, kTMeasured, celsius);
        g.values.vt = ThermalVoltage(g.values.celsius);
        g.values.vcrit = CriticalJunctionVoltage(g.values.vt, Slot(m, kIs));
    }
    return 0;
}

// tanh(alpha·vds) is built from two clamped exponentials, and s is its sech. For negative vds the
// drain and source swap roles: vgd sets the overdrive, and the current comes out negative.
void GaasfetLevel1Current(GaasfetWorkArea& w)
{
    w.id = w.gm = w.gds = 0.0;
    const bool normal = w.vds >= 0.0;
    const double vgt = (normal ? w.vgs : w.vgd) - w.vto;
    // At or below threshold the channel is off, and the outputs stay at the zeros written above.
    if (vgt <= 0.0) return;
    const double a = (normal ? 1.0 : -1.0) * w.alpha * w.vds;
    const double e1 = GaasfetClampedExp(a), e2 = GaasfetClampedExp(-a);
    const double t = (e1 - e2) / (e1 + e2), s = 2.0 / (e1 + e2);
    // In reverse, 1 − lambda·vds equals 1 + lambda·|vds|, so channel-length modulation grows with
    // the voltage's magnitude in both directions.
    const double betap = w.beta * (normal ? 1.0 + w.lambda * w.vds : 1.0 - w.lambda * w.vds);
    const double i = betap * vgt * vgt;
    if (normal) {
        w.id = i * t;
        w.gm = 2.0 * t * betap * vgt;
        w.gds = s * s * i * w.alpha + t * w.lambda * w.beta * vgt * vgt;
    } else {
        w.id = -i * t;
        w.gm = -2.0 * t * betap * vgt;
        // Reverse current depends on vgd = vgs − vds. Its vds derivative at fixed vgs therefore
        // loses the vgd derivative, which is held in gm.
        w.gds = s * s * i * w.alpha + t * w.lambda * w.beta * vgt * vgt - w.gm;
    }
}

// Below vds = 3/alpha the current is scaled by 1 − (1 − alpha·vds/3)³; for example, alpha 3 and
// vds 0.5 give 0.875. At or beyond that point the factor is 1, and 1 + b·vgst divides the square
// law.
void GaasfetLevel2Current(GaasfetWorkArea& w)
{
    w.id = w.gm = w.gds = 0.0;
    const double k = w.alpha * w.vds / 3.0;
    if (w.vds >= 0.0) {
        const double vgst = w.vgs - w.vto;
        if (vgst <= 0.0) return;
        const double d = 1.0 + w.b * vgst;
        const double betap = w.beta * (1.0 + w.lambda * w.vds);
        const double i0 = betap * vgst * vgst / d, g0 = betap * vgst * (d + 1.0) / (d * d);
        // The cubic reaches 1 with zero slope at vds = 3/alpha, so id and gds meet the saturated
        // branch without a jump.
        if (w.vds < 3.0 / w.alpha) {
            const double u = 1.0 - k, f = 1.0 - u * u * u;
            w.id = i0 * f;
            w.gm = g0 * f;
            w.gds = (w.alpha * u * u * (1.0 + w.lambda * w.vds) + w.lambda * f) * w.beta * vgst * vgst / d;
        } else {
            w.id = i0;
            w.gm = g0;
            w.gds = w.lambda * w.beta * vgst * vgst / d;
        }
        return;
    }
    const double vgdt = w.vgd - w.vto;
    if (vgdt <= 0.0) return;
    const double d = 1.0 + w.b * vgdt;
    const double betan = w.beta * (1.0 - w.lambda * w.vds);
    const double g0 = -betan * vgdt * (d + 1.0) / (d * d);
    if (-w.vds < 3.0 / w.alpha) {
        // Here vds is negative, so k is too; u = 1 + k mirrors the forward 1 − k.
        const double u = 1.0 + k, f = 1.0 - u * u * u;
        w.gm = f * g0;
        w.id = -betan * vgdt * vgdt * f / d;
        w.gds = (w.alpha * u * u * (1.0 - w.lambda * w.vds) + w.lambda * f) * w.beta * vgdt * vgdt / d - w.gm;
    } else {
        w.gm = g0;
        w.id = -betan * vgdt * vgdt / d;
        w.gds = w.lambda * w.beta * vgdt * vgdt / d - w.gm;
    }
}

void GaasfetLevel3Current(GaasfetWorkArea& w)
{
    w.id = w.gm = w.gds = 0.0;
    const double k = w.alpha * w.vds / 3.0;
    const bool normal = w.vds >= 0.0;
    // The threshold moves with drain voltage by gamma·vds, lowered forward and mirrored in
    // reverse.
    const double vgt = normal ? w.vgs - (w.vto - w.gamma * w.vds) : w.vgd - (w.vto + w.gamma * w.vds);
    if (vgt <= 0.0) return;
    double f = 1.0, fp = 0.0;
    if ((normal ? w.vds : -w.vds) < 3.0 / w.alpha) {
        const double u = normal ? 1.0 - k : 1.0 + k;
        f = 1.0 - u * u * u;
        fp = w.alpha * u * u;
    }
    const double power = w.beta * std::pow(vgt, w.q);
    const double i = f * power;
    // At vds = 0 in the cubic region, f is 0 and fp/f cannot be formed. The vds derivative is then
    // power·fp, since i is 0.
    const double didvds = f == 0.0 ? i * w.gamma * w.q / vgt + power * fp : (fp / f + w.gamma * w.q / vgt) * i;
    const double didvg = w.q * i / vgt;
    if (normal) {
        // The current is divided by 1 + delta·vds·i; delta 0.2, vds 2 and i 0.01 give 1.004.
        const double d = 1.0 + w.delta * w.vds * i;
        w.id = i / d;
        w.gm = didvg / d - i * w.delta * w.vds * didvg / (d * d);
        w.gds = didvds / d - (w.delta * i / (d * d)) * (w.vds * didvds + i);
    } else {
        const double d = 1.0 - w.delta * w.vds * i;
        w.id = -i / d;
        w.gm = -(didvg / d + w.delta * i * w.vds * didvg / (d * d));
        w.gds = didvds / d - (-w.vds * didvds + i) * w.delta * i / (d * d) - w.gm;
    }
}

double GaasfetGateCharge(const GaasfetWorkArea& w, double va, double vb, double vbi, double delta, double vto,
                         double cgs0, double cgd0, double& c1, double& c2)
{
    // ve1 and ve2 are the larger and smaller of va and vb, smoothed over width delta. With delta
    // 0.2, va 0.1 and vb −0.1, r is 0.283, and they come out ±0.141.
    const double r = std::sqrt((va - vb) * (va - vb) + delta * delta);
    const double ve1 = (va + vb + r) / 2.0, ve2 = (va + vb - r) / 2.0;
    const double wv = std::sqrt((ve1 - vto) * (ve1 - vto) + w.vdelta * w.vdelta);
    const double vn = (vto + ve1 + wv) / 2.0;
    double v = vn, extra = 0.0;
    if (vn >= w.vmax) {
        v = w.vmax;
        // Past vmax the depletion charge goes on linearly, with slope 1/sqrt(1 − vmax/vbi), the
        // root term's own slope at vmax. This keeps Q and its derivative continuous, and it needs
        // vmax below vbi.
        extra = (vn - w.vmax) / std::sqrt(1.0 - w.vmax / vbi);
    }
    const double root = std::sqrt(1.0 - v / vbi);
    const double q = cgs0 * (2.0 * vbi * (1.0 - root) + extra) + cgd0 * ve2;
    const double k1 = (ve1 - vto) / wv, k2 = (va - vb) / r;
    const double p = cgs0 * ((1.0 + k1) / 2.0) / root;
    // Chain rule: ∂Q/∂ve1 is p, ∂ve1/∂va is (1 + k2)/2 and ∂ve2/∂va is (1 − k2)/2. c2 takes the
    // mirrored halves for vb.
    c1 = p * (1.0 + k2) / 2.0 + cgd0 * (1.0 - k2) / 2.0;
    c2 = p * (1.0 - k2) / 2.0 + cgd0 * (1.0 + k2) / 2.0;
    return q;
}

}  // namespace kq5
