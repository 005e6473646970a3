// The BSIM2 evaluation (MOSFET LEVEL 5): threshold with the body and barrier terms, the mobility
// polynomial in the drain voltage with its tanh transition, vertical-field degradation and
// velocity saturation, the subthreshold current joined to strong inversion by a cubic in the
// gate drive, the drain-current enhancement, the charge model (40/60 partition), and the
// diagnostic outputs that the partition flag selects.
#include <algorithm>
#include <cmath>

#include "netlist/numeric_helpers.h"
#include "devices/bsim12_eval.h"
#include "netlist/bsim12_values.h"
#include "devices/bsim3_eval.h"

namespace kq5 {

namespace {

// A value with no slopes: wherever a clamp takes hold, its constant replaces the quantity, so
// nothing downstream sees a derivative through it.
Dual3 Bsim2Constant(double v) { return Dual3(v); }

// e^x with the program's exponential clamp; the slope vanishes where the clamp holds.
Dual3 ClampedExpD(const Dual3& x)
{
    const double e = ClampedExp(x.v);
    // Inside the band (-150, 150) the slope of e^x is e^x itself; outside it Chain scales the
    // slopes of x by zero, matching the flat clamp.
    return Chain(x, e, x.v > -150.0 && x.v < 150.0 ? e : 0.0);
}

// Past the bound the result is the bound with all three slopes zero; e.g. Max(x, 0.2) with x.v =
// 0.1 gives 0.2 and no slopes.
Dual3 Max(const Dual3& x, double floor) { return x.v < floor ? Bsim2Constant(floor) : x; }
Dual3 Min(const Dual3& x, double ceiling) { return x.v > ceiling ? Bsim2Constant(ceiling) : x; }

// Vertical-field degradation and velocity saturation at gate drive vg: the saturation voltage.
struct Saturation {
    // uvert is floored at 0.2. kk = (1 + vc + sqrt(1 + 2 vc)) / 2, so vc = 0 gives kk = 1 and
    // vdsat = vg / aa, and vc = 4 gives sqrt(9) = 3, kk = 4 and vdsat = vg / (2 aa).
    Dual3 uvert, vc, kk, vdsat;
};
// Called with vgeff for the current and with vgst for the charges, so the two can see different
// saturation voltages.
Saturation SaturationAt(const Dual3& vg, const Dual3& ua, const Dual3& ub, const Dual3& u1s,
                        const Dual3& aa)
{
    Saturation s;
    s.uvert = Max(1.0 + vg * (ua + vg * ub), 0.2);
    s.vc = u1s * vg / (aa * s.uvert);
    s.kk = 0.5 * (1.0 + s.vc + Sqrt(1.0 + 2.0 * s.vc));
    s.vdsat = vg / (aa * Sqrt(s.kk));
    return s;
}

}  // namespace

Bsim12Result EvaluateBsim2(const Bsim12Size& p, double vdsIn, double vbsIn, double vgsIn, bool charges)
{
    // 1. The bias bounds; the slopes are those at the bound.
    vbsIn = std::max(vbsIn, p.vbb2);
    vgsIn = std::min(vgsIn, p.vgg2);
    vdsIn = std::min(vdsIn, p.vdd2);
    // The cast truncates toward zero: an xpart of 0.4 gives 0 and -5.7 gives -5. The flag gates
    // the charges and picks the diagnostic output at the end.
    const int flag = static_cast<int>(p.xpart);
    // Each voltage has a unit slope in its own component (g, d, b), so every value built from them
    // carries its derivatives by vgs, vds and vbs.
    const Dual3 vgs(vgsIn, 1.0, 0.0, 0.0), vds(vdsIn, 0.0, 1.0, 0.0), vbs(vbsIn, 0.0, 0.0, 1.0);
    const double vtm = p.vtm;

    // 2. and 3. Body term and threshold.
    Dual3 phisb, t1s;
    // Under forward bias phi - vbs would reach zero at vbs = phi; the rational form stays positive
    // instead, e.g. phi = 0.7 and vbs = 0.7 give phisb = 0.35.
    if (vbsIn <= 0.0) {
        phisb = p.phi - vbs;
        t1s = Sqrt(phisb);
    } else {
        phisb = p.phi * p.phi / (p.phi + vbs);
        t1s = p.phis3 / (p.phi + 0.5 * vbs);
    }
    const Dual3 eta = p.eta0 + p.etab * vbs;
    const Dual3 ua = p.ua0 + p.uaB * vbs, ub = p.ub0 + p.ubB * vbs, u1s = p.u10 + p.u1B * vbs;
    const Dual3 vth = p.vfb + p.phi + p.k1 * t1s - p.k2 * phisb - eta * vds;
    const Dual3 vgst = vgs - vth;
    const Dual3 gg = 1.0 - 1.0 / (1.744 + 0.8364 * phisb);
    // With phisb = 0.7 the denominator is 1.744 + 0.585 = 2.329, so gg is about 0.571.
    const Dual3 aa = 1.0 + 0.5 * gg * p.k1 / t1s;

    // 4. The effective gate drive: strong inversion, subthreshold, and the cubic between.
    Dual3 vgeff, exp0, n;
    Dual3 exp1;
    // n0 = 0 turns the subthreshold model off entirely, whatever the gate drive.
    const bool strong = vgst.v >= p.vghigh || p.n0 == 0.0;
    if (strong) {
        vgeff = vgst;
    } else {
        const Dual3 vof = p.vof0 + p.vofB * vbs + p.vofD * vds;
        n = p.n0 + p.nb / t1s + p.nd * vds;
        const Dual3 tmp = 0.5 / (n * vtm);
        // The exponent is floored at -30, so above vds = 30 vtm exp1 is a constant with no slope.
        // tmp1 keeps the square root below off zero at vds = 0, where exp1 is 1.
        exp1 = ClampedExpD(Max(-vds / vtm, -30.0));
        const Dual3 tmp1 = Max(1.0 - exp1, 1e-18);
        if (vgst.v <= p.vglow) {
            exp0 = ClampedExpD(0.5 * vof + Max(vgst * tmp, -30.0));
            vgeff = Sqrt(2.0 * aa * tmp1) * vtm * exp0;
        } else {
            // The cubic through (VGLOW, the subthreshold drive) and (VGHIGH, VGHIGH) with the
            // slopes of both sides.
            exp0 = ClampedExpD(0.5 * vof + Max(p.vglow * tmp, -30.0));
            const Dual3 con3 = Sqrt(2.0 * aa * (1.0 - exp1)) * vtm * exp0;
            const Dual3 con4 = con3 * tmp;
            const double h = p.vghigh - p.vglow;
            // t runs from 0 at VGLOW to 1 at VGHIGH. At t = 0 vgeff is con3 with slope con4 per
            // volt, and con4 = con3 * tmp is the slope of the exponential drive. At t = 1 vgeff is
            // VGHIGH with slope 1 per volt, because (t3 - t2) h has slope h per unit t.
            const Dual3 t = (vgst - p.vglow) / h;
            const Dual3 t2 = t * t, t3 = t2 * t;
            vgeff = (2.0 * t3 - 3.0 * t2 + 1.0) * con3 + (t3 - 2.0 * t2 + t) * h * con4 +
                    (-2.0 * t3 + 3.0 * t2) * p.vghigh + (t3 - t2) * h;
        }
    }

    Bsim12Result r;
    Dual3 ids;
    double vdsatOut = 0.0;
    if (vgeff.v > 0.0) {
        const Saturation sat = SaturationAt(vgeff, ua, ub, u1s, aa);
        // The floor keeps vdsat nonzero because it divides vds in the tanh argument and in t4.
        const Dual3 vdsat = Max(sat.vdsat, 1e-18);
        vdsatOut = vdsat.v;
        // 5. Mobility: the drain-voltage polynomial with its tanh transition.
        const Dual3 beta0 = p.beta0 + p.beta0B * vbs;
        const Dual3 betas = p.betas0 + p.betasB * vbs;
        const Dual3 beta2 = p.mu20 + p.mu2B * vbs + p.mu2G * vgs;
        const Dual3 beta3 = p.beta30 + p.beta3B * vbs + p.beta3G * vgs;
        const Dual3 beta4 = p.beta40 + p.beta4B * vbs + p.beta4G * vgs;
        // beta1 is chosen so that at vds = VDD with the tanh saturated, beta0 + beta1 + VDD (beta3
        // - VDD beta4) equals betas.
        const Dual3 beta1 = betas - (beta0 + p.vdd * (beta3 - p.vdd * beta4));
        // At 30 the tanh is already 1 in double precision; the cap also removes its slope there.
        const Dual3 arg = Min(vds * beta2 / vdsat, 30.0);
        const double th = std::tanh(arg.v);
        const Dual3 tanhArg = Chain(arg, th, 1.0 - th * th);
        const Dual3 beta = beta0 + beta1 * tanhArg + vds * (beta3 - beta4 * vds);
        // 6. The drain-current enhancement beyond saturation.
        auto enhancement = [&]() {
            const Dual3 ai = p.ai0 + p.aiB * vbs, bi = p.bi0 + p.biB * vbs;
            // Only called where vds > vdsat, so the denominator is positive. The cap at 30 leaves
            // exp(-30) of ai near vdsat, so the factor starts near 1.
            const Dual3 t5 = Min(bi / (vds - vdsat), 30.0);
            return 1.0 + ai * ClampedExpD(-t5);
        };
        // Above VGLOW, or in strong inversion, the current uses the linear and saturation formulas
        // on vgeff; below VGLOW the exponential form is used.
        if (vgst.v > p.vglow || strong) {
            if (vdsIn <= vdsat.v) {
                // t4 is -1 at vds = 0 and 0 at vdsat, so the lateral term goes from u1s (1 - u1D)
                // at zero drain voltage to the full u1s at saturation.
                const Dual3 t4 = vds / vdsat - 1.0;
                const Dual3 u1 = u1s * (1.0 - p.u1D * t4 * t4);
                const Dual3 utot = Max(sat.uvert + u1 * vds, 0.5);
                ids = beta / utot * (vgeff - 0.5 * aa * vds) * vds;
            } else {
                ids = beta / sat.uvert * 0.5 * vgeff * vgeff / (aa * sat.kk);
                if (p.ai0 != 0.0) ids = ids * enhancement();
            }
        } else {
            // exp0 squared gives exp(vof + vgst / (n vtm)), so the current is beta vtm^2 times
            // that exponential times (1 - e^(-vds/vtm)).
            ids = beta * vtm * vtm * exp0 * exp0 * (1.0 - exp1);
            if (vdsIn > vdsat.v && p.ai0 != 0.0) ids = ids * enhancement();
        }
    }
    r.cdrain = ids.v;
    r.gm = ids.g;
    // The floor keeps 1 / gds finite for the -4 diagnostic.
    r.gds = std::max(ids.d, 1e-20);  // 7.
    r.gmbs = ids.b;

    // 8. Charges (always the 40/60 partition).
    const bool chargesWanted = flag < 2 && (charges || flag <= -5);
    if (chargesWanted) {
        const double coxWL = p.coxWL;
        // Under forward bias the charges use phi - phisb in place of vbs: with phi = 0.7 and vbs =
        // 0.7 that is 0.35.
        const Dual3 vbseff = vbsIn < 0.0 ? vbs : p.phi - phisb;
        const Dual3 arg1 = vgs - vbseff - p.vfb;
        const Dual3 arg2 = arg1 - vgst;
        const Dual3 qbulkTerm = coxWL / 3.0 * arg2;
        Dual3 qg, qb, qd;
        // The three regions are accumulation (arg1 ≤ 0), depletion (vgst ≤ 0) and inversion.
        if (arg1.v <= 0.0) {
            qg = coxWL * arg1;
            qb = -qg;
        } else if (vgst.v <= 0.0) {
            const Dual3 t2 = arg1 / arg2;
            qg = coxWL * arg1 * (1.0 - t2 * (1.0 - t2 / 3.0));
            qb = -qg;
        } else {
            const Dual3 vdsat = Max(SaturationAt(vgst, ua, ub, u1s, aa).vdsat, 1e-18);
            const double twoThirds = 2.0 * coxWL / 3.0;
            qb = -qbulkTerm;
            if (vdsIn >= vdsat.v) {
                qg = twoThirds * vgst + qbulkTerm;
                // The drain takes 40% of the channel charge -(2/3) coxWL vgst, which leaves 60% to
                // the source.
                qd = -0.4 * twoThirds * vgst;
            } else {
                // vgdt falls from vgst at vds = 0 to 0 at vdsat. There t0 = 1 and t1 = 0, so qg
                // matches the saturated branch, and qd = -(coxWL/3)(0.8 vgst) equals -0.4 (2/3)
                // coxWL vgst.
                const Dual3 vgdt = vgst * (1.0 - vds / vdsat);
                const Dual3 t0 = vgst / (vgst + vgdt), t1 = vgdt / (vgst + vgdt);
                const Dual3 t5 = t0 * t1;
                qg = twoThirds * (vgst + vgdt - vgdt * t0) + qbulkTerm;
                qd = -(coxWL / 3.0) * (0.2 * vgdt + 0.8 * vgst + vgdt * t1 + 0.2 * t5 * (vgdt - vgst));
            }
        }
        r.qgate = qg.v, r.qbulk = qb.v, r.qdrain = qd.v;
        // The source column is the negative sum of the other three, since shifting every terminal
        // together leaves each charge unchanged.
        r.cggb = qg.g, r.cgdb = qg.d, r.cgsb = -(qg.g + qg.d + qg.b);
        r.cbgb = qb.g, r.cbdb = qb.d, r.cbsb = -(qb.g + qb.d + qb.b);
        r.cdgb = qd.g, r.cddb = qd.d, r.cdsb = -(qd.g + qd.d + qd.b);
    }

    // 9. The drain-current output the partition flag selects.
    constexpr double kPico = 1e-12;
    // Flags -2 to -5 report slopes. Flags -6 to -24 report charges in pC and capacitances in pF,
    // where a negated sum gives the missing terminal; e.g. -(cggb + cgdb + cgsb) equals the slope
    // of qg by vbs.
    switch (flag) {
    case -2: r.cdrain = r.gm; break;
    case -3: r.cdrain = r.gds; break;
    case -4: r.cdrain = 1.0 / r.gds; break;
    case -5: r.cdrain = r.gmbs; break;
    case -6: r.cdrain = r.qgate / kPico; break;
    case -7: r.cdrain = r.qbulk / kPico; break;
    case -8: r.cdrain = r.qdrain / kPico; break;
    case -9: r.cdrain = -(r.qgate + r.qbulk + r.qdrain) / kPico; break;
    case -10: r.cdrain = r.cggb / kPico; break;
    case -11: r.cdrain = r.cgdb / kPico; break;
    case -12: r.cdrain = r.cgsb / kPico; break;
    case -13: r.cdrain = -(r.cggb + r.cgdb + r.cgsb) / kPico; break;
    case -14: r.cdrain = r.cbgb / kPico; break;
    case -15: r.cdrain = r.cbdb / kPico; break;
    case -16: r.cdrain = r.cbsb / kPico; break;
    case -17: r.cdrain = -(r.cbgb + r.cbdb + r.cbsb) / kPico; break;
    case -18: r.cdrain = r.cdgb / kPico; break;
    case -19: r.cdrain = r.cddb / kPico; break;
    case -20: r.cdrain = r.cdsb / kPico; break;
    case -21: r.cdrain = -(r.cdgb + r.cddb + r.cdsb) / kPico; break;
    // From here on are the source-charge capacitances, since qs = -(qg + qb + qd).
    case -22: r.cdrain = -(r.cggb + r.cdgb + r.cbgb) / kPico; break;
    case -23: r.cdrain = -(r.cgdb + r.cddb + r.cbdb) / kPico; break;
    case -24: r.cdrain = -(r.cgsb + r.cdsb + r.cbsb) / kPico; break;
    // Flags -1, 0 and 1 keep the drain current, floored at 1e-50.
    default: r.cdrain = std::max(r.cdrain, 1e-50); break;
    }
    r.von = vth.v;
    // Stays 0 when the gate drive is not positive.
    r.vdsat = vdsatOut;
    return r;
}

}  // namespace kq5
