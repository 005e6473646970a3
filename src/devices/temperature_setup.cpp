/*
 * Prepares every model and device for a run at one temperature. SetCircuitTemperature sets the
 * thermal voltage and restores each evaluated model's parameters from its pristine copy, so
 * repeated calls at different temperatures never build on values changed by an earlier call. It
 * then prepares opamps and derives MOSFET process parameters for NMOS and PMOS models. After that
 * it clamps, scales, derives and converts the parameters of diode, BJT, JFET, GaAsFET and MOSFET
 * models in a fixed order, and finally fills MOSFET instance defaults. The order is needed because
 * later stages read slots earlier ones fill, such as the flat-band voltage held in VBI until the
 * MOSFET units are converted.
 */
#include "devices/temperature_setup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>

#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "core/error_context.h"
#include "core/device_lists.h"
#include "core/linked_list.h"
#include "core/message_reporter.h"
#include "netlist/fet_devices.h"
#include "devices/model_temperature.h"
#include "devices/model_slot.h"
#include "generated/model_positions.h"
#include "netlist/opamp_device.h"
#include "document/component_attributes.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"

namespace kq5 {

namespace {

// The model types of each family that SetCircuitTemperature passes to the per-type preparation
// steps.
constexpr int kBjtModelTypes[] = {kModelNpn, kModelPnp, kModelLpnp};
constexpr int kJfetModelTypes[] = {kModelNjf, kModelPjf};
constexpr int kMosModelTypes[] = {kModelNmos, kModelPmos};

constexpr double kIntrinsicDensity = 1.45e16;
constexpr double kOxidePermittivity = 3.45314379969e-11;
constexpr double kTwoSiliconPermittivityQ = 3.319559208050496e-29;
constexpr double kTwoSiliconPermittivity = 2.071886279814e-10;

// A parameter slot holds a sentinel when the netlist did not give it; Given is true for any other
// value.
bool Given(float v) { return !IsParamNotGiven(v); }

template <class F>
void EachModel(int type, F&& f)
{
    // An out-of-range model type visits nothing.
    if (type < 0 || type >= kModelTypeCount) return;
    for (EvaluatedModel& m : ListRecords<EvaluatedModel>(Models().evaluated[static_cast<std::size_t>(type)])) f(m);
}

// The exponent is clamped to ±150 so the result neither overflows nor underflows to zero.
double ClampedExpLocal(double x) { return std::exp(std::clamp(x, -150.0, 150.0)); }

// The square root of PHI as the MOSFET models take it: never of a negative value.
double GuardedSqrt(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

void LimitDiodeModels()
{
    EachModel(kModelDiode, [](EvaluatedModel& m) {
        NudgeOffOne(Slot(m, diode_param::kM));
        // EG and AF are kept at least 0.1, and FC at most 0.95 before DiodeDepletionCoefficients
        // reads it.
        Slot(m, diode_param::kEg) = std::max(Slot(m, diode_param::kEg), 0.1f);
        Slot(m, diode_param::kAf) = std::max(Slot(m, diode_param::kAf), 0.1f);
        Slot(m, diode_param::kFc) = std::min(Slot(m, diode_param::kFc), 0.95f);
    });
}

void LimitGasfetModels()
{
    EachModel(kModelGasfet, [](EvaluatedModel& m) {
        Slot(m, gaasfet_param::kAf) = std::max(Slot(m, gaasfet_param::kAf), 0.1f);
        Slot(m, gaasfet_param::kFc) = std::min(Slot(m, gaasfet_param::kFc), 0.95f);
    });
}

// The knee line continues the charge the load grades with M below the knee.
void GasfetConductances()
{
    EachModel(kModelGasfet, [](EvaluatedModel& m) {
        // RD, RS and RG are converted in place; because the parameters were restored from pristine
        // values first, each call converts the given resistances, not an earlier result.
        for (int index : {gaasfet_param::kRd, gaasfet_param::kRs, gaasfet_param::kRg}) ResistanceToConductance(index, m.params);
        DepletionCapCoefficients(m.params, gaasfet_param::kFc, gaasfet_param::kDepCapB, gaasfet_param::kDepCapC, gaasfet_param::kDepCapD,
                                 Slot(m, gaasfet_param::kFc), Slot(m, gaasfet_param::kVbi), Slot(m, gaasfet_param::kM));
    });
}

void DiodeDepletionCoefficients()
{
    EachModel(kModelDiode, [](EvaluatedModel& m) {
        DepletionCapCoefficients(m.params, diode_param::kFc, diode_param::kDepCapB, diode_param::kDepCapC, diode_param::kDepCapD,
                                 Slot(m, diode_param::kFc), Slot(m, diode_param::kVj), Slot(m, diode_param::kM));
    });
}

// The MOSFET models of every level hold LEVEL at the same position.
static_assert(mosp::kLevel == b12p::kLevel && mosp::kLevel == b3p::kLevel);

// The model's LEVEL wins when the parameter array reaches it and it was given, rounded to the
// nearest integer (2.6 gives 3); otherwise the instance's own level is used.
int ModelLevel(const MosfetDevice& device)
{
    if (device.model && device.model->params.size() > static_cast<std::size_t>(mosp::kLevel) &&
        Given(device.model->Param(mosp::kLevel)))
        return static_cast<int>(std::lround(device.model->Param(mosp::kLevel)));
    return device.level;
}

void MosfetInstanceDefaults()
{
    const GlobalOptionValues& o = GlobalOptions().values;
    for (MosfetDevice& d : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList))) {
        // Dimensions start from their nominal values on every call, so defaults applied at one
        // temperature do not stick to the instance.
        d.w = d.wNominal;
        d.ad = d.adNominal;
        d.as = d.asNominal;
        d.pd = d.pdNominal;
        d.ps = d.psNominal;
        const int level = ModelLevel(d);
        // Levels above 3 keep the nominal values here; PrepareMosLevel4/5/8Instances run after
        // this in SetCircuitTemperature.
        if (level > 3) continue;
        const double modelL = d.model ? Slot(*d.model, mosp::kL) : 0.0;
        const double modelW = d.model ? Slot(*d.model, mosp::kW) : 0.0;
        // An L or W not given is zeroed first, so only a value from the netlist competes with the
        // model's and the option's value in FirstNonZero3.
        if (!d.lGiven) d.l = 0.0;
        d.l = FirstNonZero3(d.l, modelL, o.defl);
        if (!d.wGiven) d.w = 0.0;
        d.w = FirstNonZero3(d.w, modelW, o.defw);
        if (d.ad == 0.0) d.ad = o.defad;
        if (d.as == 0.0) d.as = o.defas;
        // A negative NRD or NRS is replaced by 1.
        if (d.nrd < 0.0) d.nrd = 1.0;
        if (d.nrs < 0.0) d.nrs = 1.0;
    }
}

}  // namespace

void RebuildModelsFromPristine()
{
    for (int type = 0; type < kModelTypeCount; ++type)
        EachModel(type, [](EvaluatedModel& m) {
            // When the pristine copy no longer matches the working array in size, EnsureRunLayer
            // rebuilds the array instead of a plain copy.
            if (m.pristine.size() != m.params.size()) m.EnsureRunLayer();
            else std::copy(m.pristine.begin(), m.pristine.end(), m.params.begin());
        });
}

// kT/q at the given Celsius temperature; 27 °C gives about 0.0259 V.
double ThermalVoltage(double celsius) { return (celsius + 273.15) * kBoltzmann / kElectronCharge; }

void PrepareDiodeBreakdown()
{
    const GlobalOptionValues& o = GlobalOptions().values;
    EachModel(kModelDiode, [&](EvaluatedModel& m) {
        // Only level-1 diodes with a nonzero BV are adjusted.
        if (Slot(m, diode_param::kLevel) != 1.0f || Slot(m, diode_param::kBv) == 0.0f) return;
        float& measured = Slot(m, diode_param::kTMeasured);
        // A missing measurement temperature is filled with TNOM and kept in the model, so later
        // stages see the same value.
        if (!Given(measured)) measured = static_cast<float>(o.tnom);
        const double vtn = ThermalVoltage(measured);
        const double is = Slot(m, diode_param::kIs);
        const double ibv = Slot(m, diode_param::kIbv);
        const double bv = Slot(m, diode_param::kBv);
        // When IS * BV / Vt already exceeds IBV, BV is left as given.
        if (is * bv / vtn > ibv) return;
        double d = ibv - o.gmin * bv;
        if (d <= 0.0 || is <= 0.0) return;
        const double tolerance = o.reltol * ibv + o.abstol;
        // The iteration looks for the voltage x where IS·exp((BV − x)/Vt) + GMIN·x equals IBV,
        // starting from the value that ignores GMIN, and the result replaces BV.
        double x = bv - vtn * std::log(d / is);
        // At most 26 rounds; it stops early once the residual is within RELTOL·IBV + ABSTOL, or
        // when IBV − GMIN·x is no longer positive and the log would fail.
        for (int k = 0; k < 26; ++k) {
            d = ibv - o.gmin * x;
            if (d <= 0.0) break;
            x = bv - vtn * std::log(d / is);
            if (std::fabs(is * ClampedExpLocal((bv - x) / vtn) + o.gmin * x - ibv) <= tolerance) break;
        }
        Slot(m, diode_param::kBv) = static_cast<float>(x);
    });
}

int PrepareMosModelProcess(int modelType, double celsius)
{
    const double tk = celsius + 273.15;
    // At 27 °C, tk = 300.15 gives eg ≈ 1.116 and w0 ≈ 3.808.
    const double eg = 1.16 - 7.02e-4 * tk * tk / (tk + 1108.0);
    const double w0 = 0.5 * eg + 3.25;
    int result = 0;
    // Every model of the type is processed even after one reports an error; the result keeps
    // kMsgAlreadyReported when any did.
    EachModel(modelType, [&](EvaluatedModel& m) {
        float& nsub = Slot(m, mosp::kNsub);
        // NSUB is scaled by 1e6 into the units of kIntrinsicDensity, with which it is compared
        // below.
        double cnsub = Given(nsub) ? nsub * 1e6 : 0.0;
        float& tox = Slot(m, mosp::kTox);
        // A TOX of zero is treated as not given.
        if (tox == 0.0f) tox = ParamNotGiven;
        float& levelParam = Slot(m, mosp::kLevel);
        if (!Given(levelParam) || levelParam == 0.0f) levelParam = 1.0f;
        const int level = static_cast<int>(std::lround(levelParam));
        bool process = true;
        // Levels above 1 need TOX and get 1e-7 when it is missing; level 1 without TOX skips the
        // process derivation.
        if (!Given(tox) && level > 1) tox = 1e-7f;
        if (Given(tox) && tox <= 0.0f) {
            ReportMessage("WE", RunControl().circuitWindow, kMsgToxNotPositive);
            tox = 1.0f;
            RunControl().modelError = 1;
            result = kMsgAlreadyReported;
        }
        if (!Given(tox) && level == 1) process = false;
        if (process) {
            const double cox = kOxidePermittivity / tox;
            float& kp = Slot(m, mosp::kKp);
            if (!Given(kp)) {
                float& uo = Slot(m, mosp::kUo);
                if (!Given(uo)) uo = 600.0f;
                // With TOX = 1e-7, Cox ≈ 3.45e-4, and UO = 600 gives KP ≈ 2.07e-5.
                kp = static_cast<float>(uo * cox * 1e-4);
            }
            if (Given(nsub)) {
                if (cnsub <= kIntrinsicDensity) {
                    // An NSUB of exactly zero is left quietly; a positive NSUB at or below the
                    // intrinsic density is reported and zeroed.
                    if (nsub != 0.0f) {
                        ReportMessage("WE", RunControl().circuitWindow, kMsgNsubBelowNi);
                        nsub = 0.0f;
                        RunControl().modelError = 1;
                        result = kMsgAlreadyReported;
                    }
                } else {
                    float& phi = Slot(m, mosp::kPhi);
                    if (!Given(phi)) {
                        float& measured = Slot(m, mosp::kTMeasured);
                        if (!Given(measured)) measured = static_cast<float>(GlobalOptions().values.tnom);
                        // PHI is taken at the measurement temperature and never below 0.1.
                        phi = static_cast<float>(std::max(2.0 * ThermalVoltage(measured) * std::log(cnsub / kIntrinsicDensity), 0.1));
                    }
                    float& tpg = Slot(m, mosp::kTpg);
                    double polarity = Slot(m, mosp::kType);
                    // TYPE decides the polarity when set; otherwise PMOS gives −1 and any other
                    // type +1.
                    if (polarity == 0.0) polarity = modelType == kModelPmos ? -1.0 : 1.0;
                    double wg = 3.2;
                    // A TPG of zero keeps the fixed gate work function 3.2; a TPG not given counts
                    // as 1.
                    if (tpg != 0.0f) {
                        if (!Given(tpg)) tpg = 1.0f;
                        wg = w0 - polarity * tpg * 0.5 * eg;
                    }
                    float& gamma = Slot(m, mosp::kGamma);
                    if (!Given(gamma)) gamma = static_cast<float>(std::sqrt(kTwoSiliconPermittivityQ * cnsub) / cox);
                    const double sqrtPhi = GuardedSqrt(phi);
                    float& vto = Slot(m, mosp::kVto);
                    if (!Given(vto)) {
                        float& nss = Slot(m, mosp::kNss);
                        if (!Given(nss)) nss = 0.0f;
                        const double vfb = wg - (w0 + polarity * 0.5 * phi) - nss * 1e4 * kElectronCharge / cox;
                        // The slot of VBI holds the flat-band voltage until the units are converted.
                        Slot(m, mosp::kVbi) = static_cast<float>(vfb);
                        vto = static_cast<float>((gamma * sqrtPhi + phi) * polarity + vfb);
                    } else {
                        // With VTO given, the slot receives the flat-band voltage implied by VTO,
                        // GAMMA and PHI instead.
                        Slot(m, mosp::kVbi) = static_cast<float>(vto - (gamma * sqrtPhi + phi) * polarity);
                    }
                    Slot(m, mosp::kXd) = static_cast<float>(std::sqrt(kTwoSiliconPermittivity / (cnsub * kElectronCharge)));
                }
            }
        }
        if (level == 3) {
            float& kappa = Slot(m, mosp::kKappa);
            // For level 3, a KAPPA or UTRA not given or zero becomes 0.2, and UCRIT, UEXP and
            // LAMBDA are zeroed.
            if (!Given(kappa) || kappa == 0.0f) kappa = 0.2f;
            Slot(m, mosp::kUcrit) = 0.0f;
            Slot(m, mosp::kUexp) = 0.0f;
            Slot(m, mosp::kLambda) = 0.0f;
            float& utra = Slot(m, mosp::kUtra);
            if (!Given(utra) || utra == 0.0f) utra = 0.2f;
        }
        const std::pair<int, float> defaults[] = {{mosp::kGamma, 0.0f}, {mosp::kTox, 0.0f},  {mosp::kKp, 2e-5f},   {mosp::kVto, 0.0f},
                                                  {mosp::kPhi, 0.6f},   {mosp::kUo, 600.0f}, {mosp::kNsub, 0.0f}, {mosp::kTpg, 1.0f}};
        // Any of these eight slots still not given gets a fixed value, so later stages never read
        // the sentinel from them.
        for (const auto& [index, value] : defaults)
            if (!Given(Slot(m, index))) Slot(m, index) = value;
    });
    return result;
}

int SetCircuitTemperature(double celsius)
{
    Analysis().variables.vt = ThermalVoltage(celsius);
    RebuildModelsFromPristine();
    for (OpampDevice& opamp : ListRecords<OpampDevice>(DeviceList(kOpampDeviceList)))
        if (int rc = PrepareOpampInstance(opamp, celsius)) {
            SetPendingErrorText(GetAttributeText(opamp.component, kAttrPart));
            return rc;
        }
    int result = PrepareMosModelProcess(kModelNmos, celsius);
    // PMOS models are prepared even when NMOS failed, and the first nonzero result is the one
    // returned.
    if (const int pmos = PrepareMosModelProcess(kModelPmos, celsius); result == 0) result = pmos;
    // A process error stops before any limits or derived values are computed.
    if (result != 0) return result;
    LimitDiodeModels();
    for (int type : kBjtModelTypes) PrepareBjtModelLimits(type);
    for (int type : kJfetModelTypes) PrepareJfetModelLimits(type);
    LimitGasfetModels();
    for (int type : kMosModelTypes) PrepareMosModelsAtTemp(type);
    for (int type : kBjtModelTypes) ScaleBjtLeakageCurrents(type);
    DiodeDepletionCoefficients();
    PrepareDiodeBreakdown();
    for (int type : kBjtModelTypes) DeriveBjtModelParams(type);
    for (int type : kJfetModelTypes) DeriveJfetModelParams(type);
    if (int rc = DefaultPulseEdgeTimes()) return rc;
    GasfetConductances();
    for (int type : kMosModelTypes) ConvertMosModelUnits(type);
    MosfetInstanceDefaults();
    PrepareMosLevel4Instances();
    PrepareMosLevel5Instances();
    PrepareMosLevel8Instances();
    return CheckLossyLineModels();
}

}  // namespace kq5
