/*
 * Brings the evaluated bipolar models of one kind, and then each transistor, to the values the
 * load reads. The model passes edit the float parameter slots in place: defaults and clamps,
 * leakage currents given as multiples of IS, reciprocals and conductances with the
 * depletion-capacitance coefficients, and the run-temperature adjustment. That adjustment divides
 * RE and RC as conductances, and the instance pass reads IKF as a reciprocal, so both depend on
 * the derivation pass having run. The instance pass caches area- and temperature-scaled values on
 * each BjtDevice.
 */
#include "devices/bjt_model.h"

#include <algorithm>
#include <cmath>

#include "devices/temperature_setup.h"
#include "core/device_lists.h"
#include "core/linked_list.h"
#include "netlist/bjt_device.h"
#include "core/device_record_fields.h"
#include "devices/junction_temperature.h"
#include "devices/model_temperature.h"
#include "devices/model_slot.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"

namespace kq5 {

namespace {

using namespace bjt_param;

constexpr double kDegreesPerRadian = 57.29577951308232;

// Any other model type makes every pass here a no-op.
bool IsBjtType(int type) { return type == kModelNpn || type == kModelPnp || type == kModelLpnp; }

// Models with fewer parameters than the bipolar slot layout are skipped by every pass.
bool Usable(const EvaluatedModel& m) { return m.params.size() >= static_cast<std::size_t>(kModelSlotCount); }

template <class F>
void EachBjtModel(int type, F&& f)
{
    if (!IsBjtType(type)) return;
    // Models are edited in place in the shared evaluated-model list of that type.
    for (EvaluatedModel& m : ListRecords<EvaluatedModel>(Models().evaluated[static_cast<std::size_t>(type)]))
        if (Usable(m)) f(m);
}

}  // namespace

void PrepareBjtModelLimits(int modelType)
{
    const double tnom = GlobalOptions().values.tnom;
    EachBjtModel(modelType, [tnom](EvaluatedModel& m) {
        // An unset measurement temperature takes the global TNOM.
        if (IsParamNotGiven(Slot(m, kTMeasured))) Slot(m, kTMeasured) = static_cast<float>(tnom);
        NudgeOffOne(Slot(m, kMje));
        NudgeOffOne(Slot(m, kMjc));
        Slot(m, kXcjc) = std::min(Slot(m, kXcjc), 1.0f);
        NudgeOffOne(Slot(m, kMjs));
        Slot(m, kEg) = std::max(Slot(m, kEg), 0.1f);
        Slot(m, kAf) = std::max(Slot(m, kAf), 0.1f);
        Slot(m, kFc) = std::min(Slot(m, kFc), 0.95f);
        // An RBM of zero takes RB, and RBM never exceeds RB: RB 100 with RBM 0 gives 100, and RBM
        // 150 is cut to 100.
        if (Slot(m, kRbm) == 0.0f) Slot(m, kRbm) = Slot(m, kRb);
        if (Slot(m, kRbm) > Slot(m, kRb)) Slot(m, kRbm) = Slot(m, kRb);
    });
}

void ScaleBjtLeakageCurrents(int modelType)
{
    EachBjtModel(modelType, [](EvaluatedModel& m) {
        // Values of at least 1 are read as multiples of IS, so IS 1e-16 with ISE 2 gives 2e-16;
        // values below 1 stay as currents.
        if (Slot(m, kIse) >= 1.0f) Slot(m, kIse) = Slot(m, kIs) * Slot(m, kIse);
        if (Slot(m, kIsc) >= 1.0f) Slot(m, kIsc) = Slot(m, kIs) * Slot(m, kIsc);
    });
}

void DeriveBjtModelParams(int modelType)
{
    EachBjtModel(modelType, [](EvaluatedModel& m) {
        // The reciprocals are taken only for non-zero values, and the instance pass relies on the
        // IKF and IKR slots holding 1/IKF and 1/IKR.
        for (int index : {kVaf, kVar, kIkf, kIkr}) InvertIfNonZero(index, m.params);
        ResistanceToConductance(kRe, m.params);
        ResistanceToConductance(kRc, m.params);
        // A non-zero VTF becomes 1/(1.44 VTF): a VTF of 2 is stored as about 0.347.
        if (float& vtf = Slot(m, kVtf); vtf != 0.0f) vtf = static_cast<float>((1.0 / vtf) / 1.44);
        float& ptf = Slot(m, kPtf);
        // PTF is multiplied by TF and turned from degrees to radians, or cleared when TF is zero:
        // PTF 30 with TF 1e-10 gives about 5.24e-11.
        ptf = Slot(m, kTf) != 0.0f ? static_cast<float>(ptf * Slot(m, kTf) / kDegreesPerRadian) : 0.0f;
        // Both junctions use this one FC value, read before the emitter call that is handed the
        // kFc position.
        const double fc = Slot(m, kFc);
        DepletionCapCoefficients(m.params, kFc, kEmitterDepCapB, kEmitterDepCapC, kEmitterDepCapD, fc,
                                 Slot(m, kVje), Slot(m, kMje));
        DepletionCapCoefficients(m.params, kCollectorKnee, kCollectorDepCapB, kCollectorDepCapC, kCollectorDepCapD, fc,
                                 Slot(m, kVjc), Slot(m, kMjc));
    });
}

void PrepareBjtModelsAtTemp(int modelType, double celsius)
{
    const GlobalOptionValues& o = GlobalOptions().values;
    const double gmax = Devices().gmax;
    EachBjtModel(modelType, [&](EvaluatedModel& m) {
        const double tm = ModelDeviceTemperature(m, kTMeasured, celsius);
        // VJE is saved so the knee terms can be rescaled by the new-to-old ratio; a zero VJE skips
        // the rescale and the division by zero.
        const double vjeBefore = Slot(m, kVje);
        const JunctionTemperature t = JunctionTempAdjust(Slot(m, kTMeasured), tm, kCje, kVje, Slot(m, kMje), m);
        const double eg = Slot(m, kEg), xti = Slot(m, kXti);
        auto scale = [&](int index, double factor) { Slot(m, index) = static_cast<float>(Slot(m, index) * factor); };
        scale(kIs, SaturationCurrentTempFactor(t.ratio, eg, 1.0, t.vt, xti));
        // The beta factor is ratio to the power XTB: ratio 1.1 and XTB 2 raise BF and BR by 1.21.
        const double b = std::pow(t.ratio, static_cast<double>(Slot(m, kXtb)));
        scale(kBf, b);
        scale(kBr, b);
        // The leakage currents fall by the beta factor as the betas rise by it, so that the
        // low-current gain keeps its shape over temperature.
        scale(kIse, SaturationCurrentTempFactor(t.ratio, eg, Slot(m, kNe), t.vt, xti) / b);
        scale(kIsc, SaturationCurrentTempFactor(t.ratio, eg, Slot(m, kNc), t.vt, xti) / b);
        scale(kIss, SaturationCurrentTempFactor(t.ratio, eg, Slot(m, kNs), t.vt, xti));
        if (vjeBefore != 0.0)
            RescaleDepletionKnee(m.params, kFc, kEmitterDepCapC, kEmitterDepCapD, Slot(m, kVje) / vjeBefore);
        const double vjcBefore = Slot(m, kVjc);
        JunctionTempAdjust(Slot(m, kTMeasured), tm, kCjc, kVjc, Slot(m, kMjc), m);
        if (vjcBefore != 0.0)
            RescaleDepletionKnee(m.params, kCollectorKnee, kCollectorDepCapC, kCollectorDepCapD, Slot(m, kVjc) / vjcBefore);
        // RB and RBM are multiplied by their polynomials in dT, while RE and RC, already
        // conductances, are divided by theirs.
        scale(kRb, TemperaturePolynomial(Slot(m, kTrb1), Slot(m, kTrb2), t.dT));
        scale(kRbm, TemperaturePolynomial(Slot(m, kTrm1), Slot(m, kTrm2), t.dT));
        DivideConductanceByFactor(Slot(m, kRe), TemperaturePolynomial(Slot(m, kTre1), Slot(m, kTre2), t.dT), gmax);
        DivideConductanceByFactor(Slot(m, kRc), TemperaturePolynomial(Slot(m, kTrc1), Slot(m, kTrc2), t.dT), gmax);
        // A non-zero RB or RBM at or below RMIN is raised to RMIN, and zero stays zero.
        for (int index : {kRb, kRbm})
            if (float& r = Slot(m, index); r != 0.0f && r <= o.rmin) r = static_cast<float>(o.rmin);
    });
}

void PrepareBjtInstancesAtTemp()
{
    // Transistors without a usable model are skipped and keep their old cached values.
    const double celsius = Devices().runKelvin - 273.15;
    for (BjtDevice& q : ListRecords<BjtDevice>(DeviceList(kBjtDeviceList))) {
        if (!q.model || !Usable(*q.model)) continue;
        EvaluatedModel& m = *q.model;
        q.celsius = ModelDeviceTemperature(m, kTMeasured, celsius);
        const double vt = ThermalVoltage(q.celsius);
        const double a = q.area;
        q.vtNf = Slot(m, kNf) * vt;
        q.vtNr = Slot(m, kNr) * vt;
        // With NF 1 and vt 0.0259, vtNf is 0.0259 and the knee sits at -0.1295 V.
        q.vbeReverseKnee = -5.0 * q.vtNf;
        q.vbcReverseKnee = -5.0 * q.vtNr;
        q.vtNs = Slot(m, kNs) * vt;
        q.vsubReverseKnee = -5.0 * q.vtNs;
        // The critical voltages of the junctions as they are, their area included.
        q.vcritSubstrate = CriticalJunctionVoltage(q.vtNs, static_cast<float>(Slot(m, kIss) * a));
        // The emitter and collector values share IS times area and differ only in NF versus NR.
        q.vcritEmitter = CriticalJunctionVoltage(q.vtNf, static_cast<float>(Slot(m, kIs) * a));
        q.vcritCollector = CriticalJunctionVoltage(q.vtNr, static_cast<float>(Slot(m, kIs) * a));
        q.issArea = Slot(m, kIss) * a;
        q.irbArea = Slot(m, kIrb) * a;
        q.vtNe = Slot(m, kNe) * vt;
        q.vtNc = Slot(m, kNc) * vt;
        q.isArea = Slot(m, kIs) * a;
        q.iseArea = Slot(m, kIse) * a;
        q.iscArea = Slot(m, kIsc) * a;
        // The IKF and IKR slots hold 1/IKF and 1/IKR.
        q.invIkfArea = Slot(m, kIkf) / a;
        // Dividing a reciprocal by area raises the knee current: IKF 10 mA with area 2 gives a
        // slot of 100, stored as 50, which is 20 mA.
        q.invIkrArea = Slot(m, kIkr) / a;
        // The RC and RE slots hold conductances by now, so area multiplies them.
        q.collectorConductance = Slot(m, kRc) * a;
        q.emitterConductance = Slot(m, kRe) * a;
    }
}

}  // namespace kq5
