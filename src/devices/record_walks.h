#pragma once
// The walks of a family's records that its row hands the engine and the circuit build: the
// values a run data file keeps per point and the charges a replayed point gives back, the node
// pairs the topology checks see, the records its AC stamps and noise cover. Each walks its own
// family's list, in list order.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "analog/device_dispatch_tables.h"
#include "analog/run_data_file.h"
#include "core/device_lists.h"
#include "core/linked_list.h"
#include "netlist/device_terminal_pairs.h"

namespace kq5 {

struct PartInstanceRecord;

// Runs restore(device, charge) for every record of the list, where charge(state, field) gives
// the field that state of the device's block in the replayed point (and leaves it alone,
// answering false, when the state lies outside the table).
template <class T, class F>
void RestoreListCharges(int list, F&& restore)
{
    std::size_t position = 0;
    for (T& device : ListRecords<T>(DeviceList(list))) {
        const std::int32_t slot = DeviceStateSlot(list, position++);
        restore(device, [slot](int state, double& field) { return RestoredCharge(slot, state, field); });
    }
}

// Gives each listed field the next state of the device's block, from the first.
template <class Charge>
void RestoreInOrder(Charge& charge, std::initializer_list<double*> fields)
{
    int state = 0;
    for (double* field : fields) charge(state++, *field);
}

// Walks value(device) over every record of the list.
template <class T, class F>
void EachListRecord(int list, F&& value)
{
    for (T& device : ListRecords<T>(DeviceList(list))) value(device);
}

// The drain, gate and source currents of a JFET or GaAsFET, and with everything kept its
// gate capacitances.
template <class T>
void ThreeTerminalFetRunData(RunDataWalk& w, int list)
{
    EachListRecord<T>(list, [&](T& fet) {
        auto& q = fet.quantities;
        for (double* v : {&q.id, &q.ig, &q.is}) w.Value(*v);
        if (w.everything)
            for (double* v : {&q.cgs, &q.cgd}) w.Value(*v);
    });
}

// The semiconductors.
void DiodeRunData(RunDataWalk& w);
void RestoreDiodeCharges();
void JoinDiodeDcPaths(DcPathGraph& g);
void BjtRunData(RunDataWalk& w);
void RestoreBjtCharges();
void JoinBjtDcPaths(DcPathGraph& g);
void JfetRunData(RunDataWalk& w);
void RestoreJfetCharges();
void JoinJfetDcPaths(DcPathGraph& g);
void GaasfetRunData(RunDataWalk& w);
void RestoreGaasfetCharges();
void JoinGaasfetDcPaths(DcPathGraph& g);
void MosfetRunData(RunDataWalk& w);
void RestoreMosfetCharges();
void JoinMosfetDcPaths(DcPathGraph& g);

// The linear elements, switches and the sample and hold.
void JoinResistorDcPaths(DcPathGraph& g);
void CapacitorRunData(RunDataWalk& w);
void RestoreCapacitorCharges();
void InductorRunData(RunDataWalk& w);
void InductorLoopElements(std::vector<LoopElement>& e);
void JoinInductorDcPaths(DcPathGraph& g);
std::size_t SwitchAcRecordCount();
void JoinSwitchDcPaths(DcPathGraph& g);
void JoinVoltageSwitchDcPaths(DcPathGraph& g);
void JoinCurrentSwitchDcPaths(DcPathGraph& g);
void JoinSampleHoldDcPaths(DcPathGraph& g);

// The lines.
void JoinIdealLineDcPaths(DcPathGraph& g);
void JoinLossyLineDcPaths(DcPathGraph& g);

// The sources. The independent sources' family holds the SPICE sources and the pulse, sine and
// user sources, whose AC stamps and currents are made together.
void IndependentSourceRunData(RunDataWalk& w);
void IndependentSourceLoopElements(std::vector<LoopElement>& e);
void JoinIndependentSourceDcPaths(DcPathGraph& g);
std::size_t IndependentSourceAcRecordCount();
bool IndependentSourceNoiseInput(const PartInstanceRecord& part, int& first, int& second);
void LinearSourceRunData(RunDataWalk& w);
void LinearSourceLoopElements(std::vector<LoopElement>& e);
void JoinLinearSourceDcPaths(DcPathGraph& g);
void JoinPolySourceDcPaths(DcPathGraph& g);
void FormulaSourceRunData(RunDataWalk& w);
void FormulaSourceLoopElements(std::vector<LoopElement>& e);
void JoinFormulaSourceDcPaths(DcPathGraph& g);
void TableSourceRunData(RunDataWalk& w);
void TableSourceLoopElements(std::vector<LoopElement>& e);
void JoinTableSourceDcPaths(DcPathGraph& g);
void LaplaceSourceRunData(RunDataWalk& w);
void LaplaceSourceLoopElements(std::vector<LoopElement>& e);
void JoinLaplaceSourceDcPaths(DcPathGraph& g);
void FreqTableSourceRunData(RunDataWalk& w);
void FreqTableSourceLoopElements(std::vector<LoopElement>& e);
void JoinFreqTableSourceDcPaths(DcPathGraph& g);

}  // namespace kq5
