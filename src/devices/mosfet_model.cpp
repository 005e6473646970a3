/*
 * Prepares the LEVEL 1 to 3 MOSFET models and instances for a run. The model passes clamp a few
 * parameters and convert units, rewriting several slots in place: TOX then holds the oxide
 * capacitance per area, FC the knee voltage FC x PB, and LEVEL 3 reuses the UCRIT, UEXP and UTRA
 * slots for its own terms. The instance passes scale geometry by the multiplier and set the series
 * conductances. They then move each device's model values to its own temperature and store them in
 * its temperature block and load values, which the loads read. Negative junction potentials are
 * reported through one deferred warning per model.
 */
#include "devices/mosfet_model.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "analog/ac_run.h"
#include "core/analysis_state.h"
#include "netlist/numeric_helpers.h"
#include "core/device_lists.h"
#include "core/message_reporter.h"
#include "core/device_record_fields.h"
#include "netlist/fet_devices.h"
#include "devices/mosfet_family_loops.h"
#include "devices/mosfet_load.h"
#include "devices/junction_temperature.h"
#include "devices/model_temperature.h"
#include "devices/model_slot.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"

namespace kq5 {

namespace {

constexpr double kMosfetKelvinAtZeroCelsius = 273.15;
constexpr double kReferenceKelvin = 300.15;
constexpr double kBoltzmannOverQ = 8.617086918058125e-05;
constexpr double kBoltzmannJ = 1.3806226e-23;
constexpr double kChargeQ = 1.6021918e-19;
constexpr double kBandGapTerm = 1.3454442398941472e+20;  // 1.1150877 / (2 k 300.15)
constexpr double kRoot2 = 1.414213538169861;
constexpr double kSiliconPermittivity = 1.035943139907e-10;
constexpr double kOxidePermittivity = 3.45314379969e-11;
constexpr double kQTimesSilicon = 1.659779604025248e-29;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kMsgNonPositiveChannel = 14549;
// The smallest junction potential a temperature law may leave.
constexpr double kSmallestPotential = 0.001;

// Calls f on every evaluated model of the given type; a type outside the table does nothing.
template <class F>
void EachModel(int type, F&& f)
{
    if (type < 0 || type >= kModelTypeCount) return;
    for (EvaluatedModel& m : ListRecords<EvaluatedModel>(Models().evaluated[static_cast<std::size_t>(type)])) f(m);
}

// Records one negative-potential warning per model and run (kind 3).
void RecordNegativePotential(int statementIndex, double celsius)
{
    // Looks for an earlier warning of this kind for the same model statement, so that repeated
    // calls keep the list at one entry per model.
    auto& list = Models().deferredWarnings;
    for (const DeferredWarning& w : list)
        if (w.kind == kWarnNegativeJunctionPotential && w.subject == statementIndex) return;
    try {
        DeferredWarning w;
        w.subject = statementIndex;
        w.kind = kWarnNegativeJunctionPotential;
        w.temperature = celsius;
        list.push_back(std::move(w));
    } catch (const std::bad_alloc&) {
        // The warning is only advice; the run goes on without it.
    }
}

}  // namespace

// Only a positive potential passes through; zero or below gives one millivolt. The warning takes
// degrees Celsius, so tk is converted back from kelvin.
double HeldPotential(double pb, int statementIndex, double tk)
{
    if (pb > 0.0) return pb;
    RecordNegativePotential(statementIndex, tk - kMosfetKelvinAtZeroCelsius);
    return kSmallestPotential;
}

double MosPolarity(const MosfetDevice& device)
{
    // A device's own side record decides first; without one, only the PMOS row gives -1, so a
    // device with no model counts as n-type.
    if (device.side) return device.side->polarity;
    return device.model && device.model->row == kModelPmos ? -1.0 : 1.0;
}

int MosChannelLevel(const MosfetDevice& device)
{
    // The float LEVEL is truncated, so 2.9 gives 2; a LEVEL that was not given reads 0 through
    // MosParam.
    if (!device.model) return 1;
    return static_cast<int>(MosParam(*device.model, mosp::kLevel));
}

double SeriesConductance(double g, double gsh, double n)
{
    // A given conductance wins over the sheet value: g 0, gsh 0.5 and n 4 give 0.125; no squares
    // and no conductance give 0.
    if (g > 0.0) return g;
    if (n > 0.0) return gsh / n;
    return 0.0;
}

double SqrtWithParamWarning(double x, double tk, int statementIndex)
{
    // Zero gives 0.001 without a warning; only a negative argument is recorded.
    if (x > 0.0) return std::sqrt(x);
    if (x < 0.0) RecordNegativePotential(statementIndex, tk - kMosfetKelvinAtZeroCelsius);
    return 0.001;
}

JunctionCapsAtTemperature AdjustJunctionCapsForTemperature(const JunctionCapsAtTemperature& nominal, double mj,
                                                           double mjsw, double tref, double tnomk, double tk,
                                                           double pbfact, double pbfact1, double fact1)
{
    // Bottom capacitances follow mj and the sidewall follows mjsw. Each first divides out the
    // factor at tnomk and then multiplies in the factor at tk, both relative to the potentials pbo
    // and pbswo at tref.
    constexpr double a = 0.0004;
    const double fact2 = tk / tref;
    JunctionCapsAtTemperature t = nominal;
    // Back from the measurement temperature to the reference, then forward to tk.
    const double pbo = (nominal.pb - pbfact1) / fact1;
    // gmaold is the relative change of the potential from tref to the measurement temperature;
    // gmanew below is the same from tref to tk.
    const double gmaold = (nominal.pb - pbo) / pbo;
    double capfact = 1.0 / (1.0 + mj * (a * (tnomk - tref) - gmaold));
    t.cbd *= capfact;
    t.cbs *= capfact;
    t.cj *= capfact;
    t.pb = fact2 * pbo + pbfact;
    const double gmanew = (t.pb - pbo) / pbo;
    capfact = 1.0 + mj * (a * (tk - tref) - gmanew);
    t.cbd *= capfact;
    t.cbs *= capfact;
    t.cj *= capfact;
    const double pbswo = (nominal.pbsw - pbfact1) / fact1;
    const double gmaoldsw = (nominal.pbsw - pbswo) / pbswo;
    t.cjsw *= 1.0 / (1.0 + mjsw * (a * (tnomk - tref) - gmaoldsw));
    t.pbsw = fact2 * pbswo + pbfact;
    const double gmanewsw = (t.pbsw - pbswo) / pbswo;
    t.cjsw *= 1.0 + mjsw * (a * (tk - tref) - gmanewsw);
    return t;
}

int CheckPositiveLength(SchematicItem* part, double value)
{
    // Returns the already-reported code, so a caller can pass it up without a second message.
    if (value > 0.0) return 0;
    ReportMessage("NE", part, kMsgNonPositiveChannel, value);
    return kMsgAlreadyReported;
}

void PrepareMosModelsAtTemp(int modelType)
{
    EachModel(modelType, [](EvaluatedModel& m) {
        // AF is floored at 0.1 and FC capped at 0.95, both as floats in the slots.
        Slot(m, mosp::kAf) = std::max(Slot(m, mosp::kAf), 0.1f);
        Slot(m, mosp::kFc) = std::min(Slot(m, mosp::kFc), 0.95f);
        const double nsub = MosParam(m, mosp::kNsub);
        if (nsub > 0.0) {
            const double pb = MosParam(m, mosp::kPb);
            const double cj = pb > 0.0 ? std::sqrt(nsub * kQTimesSilicon * 1e6 / (2.0 * pb)) : 0.0;
            // CJ is derived from NSUB and PB only when neither CBS nor CJ was given, and it needs
            // a positive PB.
            if (MosParam(m, mosp::kCbs) <= 0.0 && MosParam(m, mosp::kCj) <= 0.0) Slot(m, mosp::kCj) = static_cast<float>(cj);
        }
        // Every level but 2 has XQC forced to 1.
        if (MosParam(m, mosp::kLevel) != 2.0) Slot(m, mosp::kXqc) = 1.0f;
    });
}

void ConvertMosModelUnits(int modelType)
{
    EachModel(modelType, [modelType](EvaluatedModel& m) {
        // TYPE comes from the model row, before VBI below reads it.
        Slot(m, mosp::kType) = modelType == kModelPmos ? -1.0f : 1.0f;
        for (int index : {mosp::kRds, mosp::kRg, mosp::kRd, mosp::kRs, mosp::kRb, mosp::kRsh})
            ResistanceToConductance(index, m.params);
        // An NEFF of zero is read as one.
        if (Slot(m, mosp::kNeff) == 0.0f) Slot(m, mosp::kNeff) = 1.0f;
        // NSUB, NSS, NFS and UO are scaled by powers of ten in place, so every later reader,
        // including the LEVEL 3 LAMBDA below, sees the scaled values.
        Slot(m, mosp::kNsub) = static_cast<float>(MosParam(m, mosp::kNsub) * 1e6);
        Slot(m, mosp::kNss) = static_cast<float>(MosParam(m, mosp::kNss) * 1e4);
        Slot(m, mosp::kNfs) = static_cast<float>(MosParam(m, mosp::kNfs) * 1e4);
        const double tox = MosParam(m, mosp::kTox);
        // From here on the TOX slot holds the oxide permittivity over TOX, a capacitance per area.
        // A zero TOX stays zero, and cox then stays zero, which zeroes the LEVEL 3 UEXP and DELTA
        // and skips the UCRIT scaling below.
        if (tox != 0.0) Slot(m, mosp::kTox) = static_cast<float>(kOxidePermittivity / tox);
        const double cox = MosParam(m, mosp::kTox);
        Slot(m, mosp::kUo) = static_cast<float>(MosParam(m, mosp::kUo) * 1e-4);
        const int level = static_cast<int>(MosParam(m, mosp::kLevel));
        // For LEVEL 2 an unset UCRIT defaults to 10000. The else branch then multiplies it by 100,
        // and the line after that multiplies it by the permittivity over cox.
        if (level == 2 && MosParam(m, mosp::kUcrit) == 0.0) Slot(m, mosp::kUcrit) = 10000.0f;
        if (level == 3) {
            // LEVEL 3 reuses the UCRIT, UEXP and UTRA slots for THETA, an ETA term and KAPPA.
            Slot(m, mosp::kUcrit) = static_cast<float>(MosParam(m, mosp::kTheta));
            Slot(m, mosp::kUexp) = cox != 0.0 ? static_cast<float>(MosParam(m, mosp::kEta) * 8.15e-22 / cox) : 0.0f;
            Slot(m, mosp::kUtra) = static_cast<float>(MosParam(m, mosp::kKappa));
            Slot(m, mosp::kDelta) =
                cox != 0.0 ? static_cast<float>(MosParam(m, mosp::kDelta) * 0.25 * kTwoPi * kSiliconPermittivity / cox)
                           : 0.0f;
            const double nsub = MosParam(m, mosp::kNsub);
            // A positive NSUB overwrites LAMBDA with twice the silicon permittivity over q x NSUB,
            // from the scaled NSUB.
            if (nsub > 0.0) Slot(m, mosp::kLambda) = static_cast<float>(2.0 * kSiliconPermittivity / (kChargeQ * nsub));
        } else {
            Slot(m, mosp::kUcrit) = static_cast<float>(MosParam(m, mosp::kUcrit) * 100.0);
        }
        // The FC slot becomes the knee voltage FC x PB, which the per-instance pass divides back
        // by PB.
        Slot(m, mosp::kFc) = static_cast<float>(MosParam(m, mosp::kPb) * MosParam(m, mosp::kFc));
        Slot(m, mosp::kVbi) = static_cast<float>(
            MosParam(m, mosp::kVto) - MosParam(m, mosp::kType) * MosParam(m, mosp::kGamma) *
                                          SqrtWithParamWarning(MosParam(m, mosp::kPhi), 0.0, m.statementIndex));
        if (cox != 0.0 && level != 3)
            Slot(m, mosp::kUcrit) = static_cast<float>(MosParam(m, mosp::kUcrit) * kSiliconPermittivity / cox);
        // An IS not positive becomes 1e-14.
        if (MosParam(m, mosp::kIs) <= 0.0) Slot(m, mosp::kIs) = 1e-14f;
    });
}

void PrepareMosInstanceGeometry()
{
    const double gmax = Devices().gmax;
    for (MosfetDevice& d : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList))) {
        // The multiplier scales width, areas and perimeters in place, and each call multiplies
        // them again. Length is left alone.
        if (d.m != 1.0) {
            d.w *= d.m;
            d.ad *= d.m;
            d.as *= d.m;
            d.pd *= d.m;
            d.ps *= d.m;
        }
        // A device without a model keeps whatever series conductances it had.
        if (!d.model) continue;
        const EvaluatedModel& m = *d.model;
        const bool low = IsMosLevel123(d);
        // The LEVEL 4, 5 and 8 tables share a head: RD, RS, RG, RB, RDS, RSH at 3 to 8.
        const int rd = low ? mosp::kRd : 3, rs = low ? mosp::kRs : 4, rg = low ? mosp::kRg : 5,
                  rb = low ? mosp::kRb : 6, rsh = low ? mosp::kRsh : 8;
        auto limited = [&](int index) {
            const double g = MosParam(m, index);
            // A nonzero conductance at or above gmax is held at gmax; zero stays zero, so
            // SeriesConductance then falls back to the sheet value.
            return g != 0.0 && gmax <= g ? gmax : g;
        };
        const double gsh = MosParam(m, rsh);
        d.values.gd = d.m * SeriesConductance(limited(rd), gsh, d.nrd);
        d.values.gs = d.m * SeriesConductance(limited(rs), gsh, d.nrs);
        d.values.gg = d.m * SeriesConductance(limited(rg), gsh, d.nrg);
        d.values.gb = d.m * SeriesConductance(limited(rb), gsh, d.nrb);
    }
}

int PrepareMosLevel123AtTemperature(double t)
{
    // A new generation marks every device's derived values as rebuilt.
    ++MosfetFamilyGeneration();
    for (MosfetDevice& d : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList))) {
        if (!IsMosLevel123(d) || !d.model) continue;
        const EvaluatedModel& m = *d.model;
        const int id = m.statementIndex;
        MosfetTemperatureBlock& b = Level123Block(d).temperature;
        MosfetLoadValues& v = d.values;
        // The model's TYPE slot wins; the device polarity is used only when that slot is zero.
        const double type = MosParam(m, mosp::kType) != 0.0 ? MosParam(m, mosp::kType) : MosPolarity(d);
        const double tdev = ModelDeviceTemperature(*d.model, mosp::kTMeasured, t);
        const double tmeasured = m.Param(mosp::kTMeasured);
        b.tdev = tdev;
        const double tnomk = tmeasured + kMosfetKelvinAtZeroCelsius;
        const double tk = tdev + kMosfetKelvinAtZeroCelsius;
        const double fact1 = tnomk / kReferenceKelvin;
        const double fact2 = tk / kReferenceKelvin;
        const double ratio = tk / tnomk;
        // ratio4 is ratio to the power 1.5: with ratio 1.21 it is 1.21 x 1.1 = 1.331, and KP and
        // UO are divided by it.
        const double ratio4 = ratio * std::sqrt(ratio);
        const double egfet1 = 1.16 - 0.000702 * tnomk * tnomk / (tnomk + 1108.0);
        const double egfet = 1.16 - 0.000702 * tk * tk / (tk + 1108.0);
        const double vtnom = kBoltzmannOverQ * tnomk;
        const double vt = kBoltzmannOverQ * tk;
        const double arg1 = -egfet1 / (2.0 * kBoltzmannJ * tnomk) + kBandGapTerm;
        // pbfact1 and pbfact are the band-gap terms at the measurement temperature and at tk. A
        // potential is carried from tnomk back to the reference and then forward to tk, as the
        // surface potential is on the next lines.
        const double pbfact1 = -2.0 * vtnom * (1.5 * std::log(fact1) + kChargeQ * arg1);
        const double arg = -egfet / (2.0 * kBoltzmannJ * tk) + kBandGapTerm;
        const double pbfact = -2.0 * vt * (1.5 * std::log(fact2) + kChargeQ * arg);

        b.kp = MosParam(m, mosp::kKp) / ratio4;
        b.uo = MosParam(m, mosp::kUo) / ratio4;
        const double phi = MosParam(m, mosp::kPhi);
        const double gamma = MosParam(m, mosp::kGamma);
        b.tphi = fact2 * (phi - pbfact1) / fact1 + pbfact;
        b.tvbi = MosParam(m, mosp::kVto) - type * gamma * SqrtWithParamWarning(phi, tk, id) + 0.5 * (egfet1 - egfet) +
                 type * 0.5 * (b.tphi - phi);
        // The threshold at tk is the built-in voltage plus the body term at the new surface
        // potential.
        v.tvto = b.tvbi + type * gamma * SqrtWithParamWarning(b.tphi, tk, id);
        b.vt = vt;
        v.nvt = std::max(MosParam(m, mosp::kN), 0.1) * vt;
        // One exponential factor scales both IS and JS from tnomk to tk.
        const double f = ClampedExpNarrow(-egfet / vt + egfet1 / vtnom);
        b.is = MosParam(m, mosp::kIs) * f;
        b.js = MosParam(m, mosp::kJs) * f;

        float mj = static_cast<float>(MosParam(m, mosp::kMj)), mjsw = static_cast<float>(MosParam(m, mosp::kMjsw));
        // 1 - mj and 1 - mjsw are divisors below, in pbOverBottom, pbOverSidewall and the f4
        // coefficients.
        NudgeOffOne(mj);
        NudgeOffOne(mjsw);
        b.mj = mj;
        b.mjsw = mjsw;
        JunctionCapsAtTemperature nominal;
        // The given potentials are held positive at tnomk, and the adjusted ones again at tk.
        nominal.pb = HeldPotential(MosParam(m, mosp::kPb), id, tnomk);
        nominal.pbsw = HeldPotential(MosParam(m, mosp::kPbsw), id, tnomk);
        nominal.cbd = MosParam(m, mosp::kCbd);
        nominal.cbs = MosParam(m, mosp::kCbs);
        nominal.cj = MosParam(m, mosp::kCj);
        nominal.cjsw = MosParam(m, mosp::kCjsw);
        const JunctionCapsAtTemperature caps =
            AdjustJunctionCapsForTemperature(nominal, b.mj, b.mjsw, kReferenceKelvin, tnomk, tk, pbfact, pbfact1, fact1);
        b.pb = HeldPotential(caps.pb, id, tk);
        b.pbsw = HeldPotential(caps.pbsw, id, tk);
        b.cbd = caps.cbd;
        b.cbs = caps.cbs;

        // The FC slot holds the nominal knee FC x PB. The coefficients below want FC itself, the
        // knee as a fraction of the junction potential, so that the knee follows PB with
        // temperature; taking the slot as that fraction would put the knee at FC x PB x PB.
        const double pbGiven = MosParam(m, mosp::kPb);
        // Example: PB 0.8 and FC 0.5 leave 0.4 in the slot, so fcv is 0.5; a PB at temperature of
        // 0.7 then puts depcap at 0.35. With no PB given, fcv is 0, and so are the knee and the
        // correction terms.
        const double fcv = pbGiven > 0.0 ? std::min(MosParam(m, mosp::kFc) / pbGiven, 0.95) : 0.0;
        b.depcap = fcv * b.pb;
        b.pbInverse = b.pb != 0.0 ? 1.0 / b.pb : 0.0;
        b.pbOverBottom = b.pb / (1.0 - b.mj);
        b.pbOverSidewall = b.pb / (1.0 - b.mjsw);
        const double js = b.js;
        // Per-area saturation is used only when JS and both areas are nonzero; otherwise IS serves
        // both junctions.
        if (js == 0.0 || d.ad == 0.0 || d.as == 0.0) {
            v.vcrits = v.vcritd = vt * std::log(vt / (kRoot2 * b.is));
        } else {
            v.vcritd = vt * std::log(vt / (kRoot2 * js * d.ad));
            v.vcrits = vt * std::log(vt / (kRoot2 * js * d.as));
        }
        const double a = 1.0 - fcv;
        const double sb = ClampedExp(-b.mj * std::log(a));
        const double ss = ClampedExp(-b.mjsw * std::log(a));
        // The combined bottom and sidewall coefficients of the junction charge and capacitance
        // beyond the knee depcap, one set for each side.
        auto junction = [&](double cb0, double csw0, double& f2, double& f3, double& f4) {
            f2 = cb0 * (1.0 - fcv * (1.0 + b.mj)) * sb / a + csw0 * (1.0 - fcv * (1.0 + b.mjsw)) * ss / a;
            f3 = cb0 * b.mj * sb / a / b.pb + csw0 * b.mjsw * ss / a / b.pb;
            f4 = cb0 * b.pb * (1.0 - a * sb) / (1.0 - b.mj) + csw0 * b.pb * (1.0 - a * ss) / (1.0 - b.mjsw) -
                 0.5 * f3 * b.depcap * b.depcap - b.depcap * f2;
        };
        // A capacitance or saturation current given for the device (not per area) is one of the
        // M parallel devices'; the areas and perimeters already carry all M.
        v.cbd0 = b.cbd != 0.0 ? b.cbd * d.m : caps.cj * d.ad;
        v.cbdsw0 = caps.cjsw * d.pd;
        junction(v.cbd0, v.cbdsw0, b.f2d, b.f3d, b.f4d);
        v.cbs0 = b.cbs != 0.0 ? b.cbs * d.m : caps.cj * d.as;
        v.cbssw0 = caps.cjsw * d.ps;
        junction(v.cbs0, v.cbssw0, b.f2s, b.f3s, b.f4s);
        // The same choice as for the critical voltages: IS x M, or JS by area plus JSSW by
        // perimeter when JSSW is given.
        if (js == 0.0 || d.ad == 0.0 || d.as == 0.0) {
            v.isatd = v.isats = b.is * d.m;
        } else {
            v.isatd = js * d.ad;
            v.isats = js * d.as;
            const double jssw = MosParam(m, mosp::kJssw);
            if (jssw != 0.0) {
                v.isatd += jssw * d.pd;
                v.isats += jssw * d.ps;
            }
        }
        b.isatsOverNvt = v.isats / v.nvt;
        b.isatdOverNvt = v.isatd / v.nvt;
        v.leff = d.l - 2.0 * MosParam(m, mosp::kLd);
        // The width already carries M, so the side diffusion is taken M times as well.
        v.weff = d.w - 2.0 * MosParam(m, mosp::kWd) * d.m;
        for (double size : {v.leff, v.weff})
            if (int rc = CheckPositiveLength(d.component, size)) return rc;
        v.cgsov = MosParam(m, mosp::kCgso) * d.w;
        v.cgdov = MosParam(m, mosp::kCgdo) * d.w;
        v.cgbov = MosParam(m, mosp::kCgbo) * v.leff * d.m;
        // TOX holds the oxide capacitance per area at this point, so oxcap is the gate capacitance
        // of the effective channel.
        b.oxcap = MosParam(m, mosp::kTox) * v.weff * v.leff;
        b.beta = b.kp * v.weff / v.leff;
        b.type = MosPolarity(d);
        b.gamma = gamma;
        b.lambda = MosParam(m, mosp::kLambda);
        b.tt = MosParam(m, mosp::kTt);
        b.rds = MosParam(m, mosp::kRds);
        b.level = MosChannelLevel(d);
        // The junction memos, the LEVEL 1 body memo and the drain steady flag are cleared, because
        // they were built from the old values.
        b.sourceMemo = b.drainMemo = {};
        b.level1Body = {};
        b.drainSteady = false;
        b.nsub = MosParam(m, mosp::kNsub);
        b.nfs = MosParam(m, mosp::kNfs);
        b.xj = MosParam(m, mosp::kXj);
        b.ld = MosParam(m, mosp::kLd);
        b.ucrit = MosParam(m, mosp::kUcrit);
        b.uexp = MosParam(m, mosp::kUexp);
        b.utra = MosParam(m, mosp::kUtra);
        b.vmax = MosParam(m, mosp::kVmax);
        b.neff = MosParam(m, mosp::kNeff);
        b.delta = MosParam(m, mosp::kDelta);
        b.eta = MosParam(m, mosp::kEta);
        b.cox = MosParam(m, mosp::kTox);
        b.xd = MosParam(m, mosp::kXd);
        b.statementIndex = id;
        // A device with no series conductance and no RDS is marked free of series resistance.
        b.seriesFree = v.gd == 0.0 && v.gs == 0.0 && v.gg == 0.0 && v.gb == 0.0 && b.rds == 0.0;
        // A grading of exactly 0.5 takes the square-root form. A sidewall grading equal to the
        // bottom one shares its result.
        b.bottomGrading = b.mj == 0.5 ? MosfetTemperatureBlock::kSquareRoot : MosfetTemperatureBlock::kPower;
        b.sidewallGrading = b.mjsw == b.mj    ? MosfetTemperatureBlock::kSameAsBottom
                            : b.mjsw == 0.5 ? MosfetTemperatureBlock::kSquareRoot
                                            : MosfetTemperatureBlock::kPower;
        PrepareMosLevel3Constants(d);
        Level123Block(d).replay.epoch = 0;  // what the last load added was made with the old values
        if (!KeepsMosOperatingValues()) ResetMosOperatingValues(d);
        // Outside AC the Meyer capacitances and their previous values all start at 1e-12.
        if (Analysis().analysisKind != kAnalysisAc) b.cgs = b.cgsPrev = b.cgd = b.cgdPrev = b.cgb = b.cgbPrev = 1e-12;
    }
    return 0;
}

// Both conditions must hold: an AC analysis, and an AC run that keeps device states.
bool KeepsMosOperatingValues() { return Analysis().analysisKind == kAnalysisAc && AcRun().keepDeviceStates; }

void ResetMosOperatingValues(MosfetDevice& d)
{
    // Normal orientation and cleared operating values, the state that a family's load starts from.
    d.mode = 1.0;
    // What the report shows of the last point: a run's operating point computes no junction
    // capacitances, and shows none rather than those of the last run's final time point.
    d.quantities = {};
    MosfetLoadValues& v = d.values;
    v.capbd = v.capbs = 0.0;
    // von is cleared only for the LEVEL 1 to 3 devices.
    if (IsMosLevel123(d)) v.von = 0.0;
    v.vdsat = 0.0;
    // Both voltage histories are cleared so that the first load starts from zero branch voltages.
    v.vbs2 = v.vgs2 = v.vds2 = 0.0;
    v.vgs1 = v.vbs1 = v.vds1 = 0.0;
}

void ResetAllMosOperatingValues()
{
    for (MosfetDevice& d : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList))) ResetMosOperatingValues(d);
}

}  // namespace kq5
