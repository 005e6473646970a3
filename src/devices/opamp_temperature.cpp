// The op-amp's elements at the run temperature: the gain stages of LEVEL 1 and 2 and the
// Boyle macromodel of LEVEL 3, derived again from the OPA model before every run.
#include <cmath>

#include "netlist/capacitor_device.h"
#include "devices/model_temperature.h"
#include "netlist/opamp_device.h"
#include "netlist/resistor_device.h"
#include "netlist/source_device.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "netlist/poly_source.h"
#include "generated/model_positions.h"

namespace kq5 {

namespace {

constexpr double kOpampTwoPi = 6.283185307179586;
constexpr double kOpampDegreesPerRadian = 57.29577951308232;
constexpr int kMsgNegativeC2 = 15015;
constexpr int kMsgOpampValuesNotPositive = 15024;

// An index past the evaluated parameters reads 0; the stored float is widened to double.
double P(const EvaluatedModel& m, int index)
{
    return static_cast<std::size_t>(index) < m.params.size() ? static_cast<double>(m.Param(index)) : 0.0;
}

void SetValue(ResistorDevice* r, double value)
{
    // A missing element is skipped. The value and the nominal are set together.
    if (r) r->value = r->nominal = value;
}
void SetValue(CapacitorDevice* c, double value)
{
    if (c) c->value = c->nominal = value;
}
void SetSource(ListNode* node, double value)
{
    // A null node casts to null and is skipped. The DC value and its working copy are both set.
    if (auto* s = static_cast<IndependentSourceDevice*>(node)) s->dcValue = s->dcWorking = value;
}

void SetParam(EvaluatedModel* m, const char* name, double value)
{
    if (!m) return;
    const int index = FindModelParamIndex(m->row, name);
    // A name that is not in the model's row, or whose index lies past its parameters, leaves the
    // model unchanged. The value is stored as a float.
    if (index >= 0 && static_cast<std::size_t>(index) < m->params.size()) m->params[static_cast<std::size_t>(index)] = static_cast<float>(value);
}

// The four temperature parameters of the OPA model into another model.
void CopyTemperatures(const EvaluatedModel& from, EvaluatedModel* to)
{
    if (!to) return;
    for (const char* name : {"T_MEASURED", "T_ABS", "T_REL_GLOBAL", "T_REL_LOCAL"}) {
        const int source = FindModelParamIndex(from.row, name);
        // Only names found in the OPA model are copied; SetParam then skips any the target does
        // not have.
        if (source >= 0) SetParam(to, name, P(from, source));
    }
}

int PrepareOpampLevel3(OpampDevice& opamp, double celsius)
{
    OpampMacroValues v;
    // A nonzero return from the derivation is passed up before any element is changed.
    if (int rc = DeriveOpampModel(opamp, v, celsius)) return rc;
    EvaluatedModel& model = *opamp.model;
    // Sources in the order the macromodel made them: IEE, VS1, VC, VE, VLP, VLN, VS2.
    const double sources[] = {v.iee, 0.0, v.vc, v.ve, std::fabs(v.vlp), std::fabs(v.vln), 0.0};
    // Whichever is shorter, opamp.sources or these seven values, limits the assignment. VLP and
    // VLN are set as magnitudes.
    for (std::size_t i = 0; i < opamp.sources.size() && i < std::size(sources); ++i) SetSource(opamp.sources[i], sources[i]);
    // Controlled sources: F1 (five inputs), the common-mode half sum, H1, GCM, GA.
    auto coefficients = [&](std::size_t i, std::initializer_list<double> values) {
        // A missing slot is skipped. Slots 1 and 2 (half sum and H1) are not set here and keep
        // their coefficients.
        if (i >= opamp.controlledSources.size() || !opamp.controlledSources[i]) return;
        auto* e = static_cast<PolySourceDevice*>(opamp.controlledSources[i]);
        e->coefficients.assign(values);
    };
    // Each list starts with a zero constant term, followed by one coefficient per input.
    coefficients(0, {0.0, v.gb, v.minusGb, v.gb2, v.gb2, v.minusGb});
    coefficients(3, {0.0, v.gcm});
    coefficients(4, {0.0, v.ga});
    SetValue(opamp.capacitors[0], v.c1);
    SetValue(opamp.capacitors[1], v.ce);
    SetValue(opamp.capacitors[2], v.c2);
    const double resistors[] = {v.rc1, v.rc2, v.re1, v.re2, v.re, v.rp, v.r2, v.ro2, v.routac};
    for (std::size_t i = 0; i < std::size(resistors); ++i) SetValue(opamp.resistors[i], resistors[i]);
    // An ungiven T_MEASURED takes the TNOM option before any copying, so the diode and input
    // models get that value too.
    if (IsParamNotGiven(static_cast<float>(P(model, opa_param::kTMeasured))) && static_cast<std::size_t>(opa_param::kTMeasured) < model.params.size())
        model.params[opa_param::kTMeasured] = static_cast<float>(GlobalOptions().values.tnom);
    CopyTemperatures(model, opamp.diodeModel);
    // The type is rounded to the nearest integer. Types other than 1, 2 and 3 leave the input
    // models unchanged.
    const int type = static_cast<int>(std::lround(P(model, opa_param::kType)));
    if (type == 1 || type == 2) {
        SetParam(opamp.inputModels[0], "BF", v.beta1);
        SetParam(opamp.inputModels[1], "BF", v.beta2);
        SetParam(opamp.inputModels[1], "IS", v.isq2);
        CopyTemperatures(model, opamp.inputModels[1]);
    } else if (type == 3) {
        SetParam(opamp.inputModels[0], "BETA", v.beta1);
        SetParam(opamp.inputModels[1], "BETA", v.beta2);
        if (EvaluatedModel* j2 = opamp.inputModels[1]) {
            const int vto = FindModelParamIndex(j2->row, "VTO");
            // The second input model's VTO is moved by VOFF: VTO -2 with VOFF 0.001 becomes
            // -1.999.
            if (vto >= 0) SetParam(j2, "VTO", P(*j2, vto) + P(model, opa_param::kVoff));
        }
        // With IBIAS 1e-12 and IOFF 2e-13 the two IS values are 5.5e-13 and 4.5e-13: they sum to
        // IBIAS and differ by IOFF/2.
        SetParam(opamp.inputModels[0], "IS", (P(model, opa_param::kIoff) * 0.5 + P(model, opa_param::kIbias)) * 0.5);
        SetParam(opamp.inputModels[1], "IS", (P(model, opa_param::kIbias) - P(model, opa_param::kIoff) * 0.5) * 0.5);
        CopyTemperatures(model, opamp.inputModels[0]);
        CopyTemperatures(model, opamp.inputModels[1]);
    }
    return 0;
}

}  // namespace

int PrepareOpampInstance(OpampDevice& opamp, double celsius)
{
    // An instance without a model is left as it is, without an error.
    if (!opamp.model) return 0;
    const EvaluatedModel& m = *opamp.model;
    const int level = static_cast<int>(std::lround(P(m, opa_param::kLevel)));
    // The output resistance is ROUTAC plus ROUTDC.
    const double a = P(m, opa_param::kA), gbw = P(m, opa_param::kGbw), ro = P(m, opa_param::kRoutac) + P(m, opa_param::kRoutdc);
    // Each level divides by these; a zero or negative one would leave infinite elements.
    if (level >= 1 && level <= 3 && (a <= 0.0 || ro <= 0.0 || (level >= 2 && gbw <= 0.0) || (level == 3 && P(m, opa_param::kC) <= 0.0)))
        return kMsgOpampValuesNotPositive;
    if (level == 1) {
        // Example: A 1e5 and ro 100 give a transconductance of 1000.
        opamp.transconductance = a / ro;
        return 0;
    }
    if (level == 2) {
        const double f1 = gbw / a;
        // Since gbw/f1 equals A, atan is nearly π/2 and t is about the cotangent of PM. PM 60°
        // gives about 0.577, and a PM above 90° makes t negative.
        const double t = std::tan(M_PI - std::atan(gbw / f1) - P(m, opa_param::kPm) / kOpampDegreesPerRadian);
        SetValue(opamp.capacitors[0], 1.0 / (kOpampTwoPi * f1 * ro));
        // Example: gbw 1e6, ro 100 and t 0.577 give c2 ≈ 0.577 / 6.283e8 ≈ 9.19e-10.
        const double c2 = t / (kOpampTwoPi * gbw * ro);
        SetValue(opamp.capacitors[1], c2);
        for (std::size_t i = 0; i < 3; ++i) SetValue(opamp.resistors[i], ro);
        // Transconductance times each of the three resistors ro equals the cube root of A: A 1e6
        // gives 100.
        opamp.transconductance = std::pow(a, 0.3333333333333) / ro;
        // A C2 of zero or below is still stored; the nonzero message code is returned along with
        // it.
        return c2 <= 0.0 ? kMsgNegativeC2 : 0;
    }
    if (level == 3) return PrepareOpampLevel3(opamp, celsius);
    return 0;
}

}  // namespace kq5
