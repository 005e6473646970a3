/*
 * Builds one row of named quantities for each part instance that has both a device record and a
 * schematic component, so that expressions can read the device's values by name. A row holds
 * addresses of the device's double fields, its AC phasors, pin-to-pin voltages, the node fields of
 * measurable terminals, and model parameters. FieldBuilder appends to a single row through chained
 * calls. DescribeDevice adds the quantities of each part type and DescribeTerminals adds the
 * currents an ammeter can take. FillDeviceRecordFields resets the shared Devices() state, installs
 * MakeDeviceRecordRows as the deferred filler, and calls DeviceRecordTable at once when a
 * transmission line is present. ClearDeviceRecordFields drops the rows and the pending flag.
 */
#include "devices/device_record_types.h"

#include <array>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "analog/device_dispatch_tables.h"
#include "core/device_lists.h"
#include "core/device_record_fields.h"
#include "analog/stamp_ac.h"
#include "document/component_types.h"
#include "devices/ammeter.h"
#include "document/schematic_item.h"
#include "netlist/bjt_device.h"
#include "netlist/capacitor_device.h"
#include "netlist/controlled_source_devices.h"
#include "netlist/diode_device.h"
#include "netlist/fet_devices.h"
#include "netlist/inductor_device.h"
#include "netlist/line_switch_devices.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "netlist/opamp_device.h"
#include "core/part_instance.h"
#include "document/scope_names.h"
#include "netlist/resistor_device.h"
#include "netlist/source_device.h"
#include "netlist/standalone_element_devices.h"
#include "netlist/translate_common.h"

namespace kq5 {

namespace {

// Holds a reference to one row and returns itself from every method so that calls chain. The row
// must stay at its address while the builder is in use; MakeDeviceRecordRows makes sure of this by
// reserving the exact count before it adds rows.
struct FieldBuilder {
    DeviceRecordFields& d;

    FieldBuilder& Field(const char* name, const double* address)
    {
        // Stores the field's address, not its value, so a read sees whatever the device holds at
        // that moment. The device record must outlive the row.
        d.fields.push_back({name, address});
        return *this;
    }
    FieldBuilder& AcCurrent(const ListNode* record)
    {
        // A row has one AC current record; a second call replaces the first.
        d.acCurrentRecord = record;
        return *this;
    }
    FieldBuilder& AcField(const char* name, const std::complex<double>* phasor)
    {
        d.acFields.push_back({name, phasor});
        return *this;
    }
    // Terminal currents in the order of their AC phasors.
    template <std::size_t N>
    FieldBuilder& AcFields(const std::array<const char*, N>& names, const std::array<std::complex<double>, N>& phasors)
    {
        // Keeps &phasors[i], so the array passed in must be the device's own member and not a
        // temporary; each caller passes a field of the device.
        for (std::size_t i = 0; i < N; ++i) d.acFields.push_back({names[i], &phasors[i]});
        return *this;
    }
    FieldBuilder& TwoTerminal(std::int32_t a, std::int32_t b)
    {
        // Only sets the flag. MakeDeviceRecordRows clears it again unless the part's family
        // carries kFamilyTwoTerminal.
        d.twoTerminal = true;
        d.nodes[0] = a;
        d.nodes[1] = b;
        return *this;
    }
    // Each pin against ground, and every ordered pair of single-letter pins.
    FieldBuilder& Pins(std::initializer_list<std::pair<const char*, std::int32_t>> pins)
    {
        // For the BJT pins B, C, E and S this adds 4 entries against ground and 12 ordered pairs
        // ("BC", "CB", …), each read as the first node minus the second. For the opamp only P and
        // M have one letter, so it adds 5 ground entries plus "PM" and "MP".
        for (const auto& [name, node] : pins) d.pinVoltages.push_back({name, node, 0});
        for (const auto& [a, nodeA] : pins)
            for (const auto& [b, nodeB] : pins)
                if (a != b && a[1] == '\0' && b[1] == '\0')
                    d.pinVoltages.push_back({std::string(a) + b, nodeA, nodeB});
        return *this;
    }
    FieldBuilder& Voltage(const char* name, std::int32_t plus, std::int32_t minus)
    {
        d.pinVoltages.push_back({name, plus, minus});
        return *this;
    }
    // A terminal current by its quantity name: the terminal's node field, then the inner node
    // fields that stand for the same node.
    FieldBuilder& Terminal(const char* name, std::int32_t* node, std::int32_t* inner = nullptr,
                           std::int32_t* third = nullptr)
    {
        // Stores pointers to the node fields rather than their numbers, so the row sees any later
        // renumbering. Unused slots stay null.
        d.terminals.push_back({name, {node, inner, third}});
        return *this;
    }
    FieldBuilder& Model(EvaluatedModel* model)
    {
        // A missing model, or a model whose type row is unknown, adds no parameters. Otherwise
        // names pair with values up to the shorter list: 10 names and 8 values give 8 entries.
        if (!model) return *this;
        const ModelTypeRow* row = FindModelTypeRow(model->row);
        if (!row) return *this;
        const auto params = row->Params();
        for (std::size_t i = 0; i < params.size() && i < model->params.size(); ++i)
            d.modelParams.push_back({params[i].name, &model->params[i], false});
        return *this;
    }
};

// Every FET gets drain, gate and source currents and its gate charges and capacitances. With bulk
// (MOSFET) the bulk current and the bulk charges and capacitances follow; without it (JFET,
// GaAsFET) the drain-source charge and capacitance follow instead.
void AddFetFields(FieldBuilder& f, const FetQuantities& q, bool bulk)
{
    f.Field("ID", &q.id).Field("IG", &q.ig).Field("IS", &q.is);
    f.Field("QGS", &q.qgs).Field("QGD", &q.qgd).Field("CGS", &q.cgs).Field("CGD", &q.cgd);
    if (bulk) {
        f.Field("IB", &q.ib).Field("QGB", &q.qgb).Field("QBD", &q.qbd).Field("QBS", &q.qbs);
        f.Field("CGB", &q.cgb).Field("CBD", &q.cbd).Field("CBS", &q.cbs);
    } else {
        f.Field("QDS", &q.qds).Field("CDS", &q.cds);
    }
}

// The static casts rely on the type code matching the record's real type. A type code with no case
// and no default match adds nothing to the row.
void DescribeDevice(const PartInstanceRecord& part, FieldBuilder& f)
{
    ListNode* device = part.device;
    const SchematicItem* c = part.component;
    switch (part.typeCode) {
    case kComponentResistor: {
        auto* r = static_cast<ResistorDevice*>(device);
        // What the solve uses, where the temperature or a model makes it differ from the value.
        f.TwoTerminal(r->nodeA, r->nodeB).Field("R", r->extras ? &r->extras->resistance : &r->value).Model(r->Model());
        break;
    }
    case kComponentCapacitor: {
        auto* cap = static_cast<CapacitorDevice*>(device);
        f.TwoTerminal(cap->nodeA, cap->nodeB).Field("C", cap->extras ? &cap->extras->capacitance : &cap->value);
        f.Field("Q", &cap->charge);
        f.Field("I", &cap->current).AcCurrent(cap).Model(cap->Model());
        break;
    }
    case kComponentInductor: {
        auto* l = static_cast<InductorDevice*>(device);
        // When a model scales the inductance and no core is attached, the scaled inductance is
        // shown; in every other case the entered value is shown. The DC flux "X" and the AC flux
        // phasor "X" are separate entries.
        const bool scaled = l->model && !l->core;
        f.TwoTerminal(l->nodeA, l->nodeB).Field("L", scaled ? &l->inductance : &l->value).Field("X", &l->flux);
        f.Field("I", &l->current);
        f.AcCurrent(l).AcField("X", &l->acFlux).Field("B", &l->fluxDensity).Field("H", &l->field).Model(l->model);
        break;
    }
    case kComponentDiode: {
        auto* d = static_cast<DiodeDevice*>(device);
        f.TwoTerminal(d->anode, d->cathode).Field("I", &d->current).AcCurrent(d).Field("Q", &d->charge);
        f.Field("C", &d->capacitance).Model(d->model);
        break;
    }
    case kComponentNpn: case kComponentPnp: case kComponentNpn4: case kComponentPnp4: {
        auto* q = static_cast<BjtDevice*>(device);
        f.Field("IB", &q->ib).Field("IC", &q->ic).Field("IE", &q->ie).Field("IS", &q->is);
        // The phasor names follow the order of the device's acCurrents array, which is not the
        // order of the DC fields above.
        f.AcFields<4>({"IB", "IE", "IC", "IS"}, q->acCurrents);
        f.Field("QBE", &q->qbe).Field("QBC", &q->qbc).Field("QCS", &q->qcs);
        f.Field("CBE", &q->cbe).Field("CBC", &q->cbc).Field("CCS", &q->ccs);
        f.Pins({{"B", q->base}, {"C", q->collector}, {"E", q->emitter}, {"S", q->substrate}}).Model(q->model);
        break;
    }
    case kComponentNmos: case kComponentPmos: {
        auto* m = static_cast<MosfetDevice*>(device);
        AddFetFields(f, m->quantities, true);
        f.AcFields<4>({"IG", "ID", "IS", "IB"}, m->acCurrents);
        f.Pins({{"D", m->drain}, {"G", m->gate}, {"S", m->source}, {"B", m->bulk}}).Model(m->model);
        break;
    }
    case kComponentNjfet: case kComponentPjfet: {
        auto* j = static_cast<JfetDevice*>(device);
        AddFetFields(f, j->quantities, false);
        f.AcFields<3>({"ID", "IG", "IS"}, j->values.acCurrents);
        f.Pins({{"D", j->drain}, {"G", j->gate}, {"S", j->source}}).Model(j->model);
        break;
    }
    case kComponentGaAsFet: {
        auto* b = static_cast<GaasfetDevice*>(device);
        AddFetFields(f, b->quantities, false);
        f.AcFields<3>({"ID", "IG", "IS"}, b->values.acCurrents);
        f.Pins({{"D", b->drain}, {"G", b->gate}, {"S", b->source}}).Model(b->model);
        break;
    }
    case kComponentBattery: case kComponentISpice: case kComponentIsource: case kComponentVSpice:
    case kComponentAnalogState: {
        auto* v = static_cast<IndependentSourceDevice*>(device);
        f.TwoTerminal(v->nodePlus, v->nodeMinus).Field("I", &v->current).AcCurrent(v);
        break;
    }
    case kComponentPulseSource: {
        auto* p = static_cast<PulseSourceDevice*>(device);
        f.TwoTerminal(p->nodePlus, p->nodeMinus).Field("I", &p->current).AcCurrent(p).Model(p->model);
        break;
    }
    case kComponentSineSource: {
        auto* s = static_cast<SineSourceDevice*>(device);
        f.TwoTerminal(s->nodePlus, s->nodeMinus).Field("I", &s->current).AcCurrent(s).Model(s->model);
        break;
    }
    case kComponentUserSource: {
        auto* u = static_cast<UserSourceDevice*>(device);
        f.TwoTerminal(u->nodePlus, u->nodeMinus).Field("I", &u->current).AcCurrent(u);
        break;
    }
    case kComponentNFI: case kComponentNFV: {
        // A voltage output's current is its branch's (BindDevice).
        auto* b = static_cast<FormulaSourceDevice*>(device);
        f.TwoTerminal(b->outputPlus, b->outputMinus);
        // Only the current-output form exposes "I" as a field; the voltage-output form has no
        // current entry here.
        if (part.typeCode == kComponentNFI) f.Field("I", &b->current);
        break;
    }
    case kComponentSampleAndHold: {
        auto* s = static_cast<SampleHoldDevice*>(device);
        f.TwoTerminal(s->input, s->output);
        break;
    }
    case kComponentOpamp: {
        auto* o = static_cast<OpampDevice*>(device);
        f.Pins({{"P", o->pins[0]}, {"M", o->pins[1]}, {"EE", o->pins[2]}, {"OUT", o->pins[3]}, {"CC", o->pins[4]}});
        f.Model(o->model);
        break;
    }
    case kComponentTline: {
        // The line's nodes come from the schematic component's pins rather than from the device
        // record. A and B are the port voltages, plus minus minus, and the other four entries are
        // each pin against ground.
        const std::int32_t ap = PinNode(c, 0), am = PinNode(c, 1), bp = PinNode(c, 2), bm = PinNode(c, 3);
        f.Voltage("A", ap, am).Voltage("B", bp, bm).Voltage("AP", ap, 0).Voltage("AM", am, 0);
        f.Voltage("BP", bp, 0).Voltage("BM", bm, 0);
        break;
    }
    default:
        // Voltage- and current-controlled current sources expose their output current; every other
        // type that reaches the default adds nothing.
        if (part.typeCode == kComponentIofV || part.typeCode == kComponentIofI) {
            auto* e = static_cast<LinearSourceDevice*>(device);
            f.Field("I", &e->current).AcCurrent(e);
        }
        break;
    }
}

// The terminals whose currents a formula reads through an ammeter: the current of a
// two-terminal part enters at its first node, a transistor's by each pin, a line's at the
// positive node of each port.
void DescribeTerminals(const PartInstanceRecord& part, FieldBuilder& f)
{
    // Each entry points at the terminal's node field in the device record, and the inner fields at
    // the internal nodes that the terminal's current also passes through.
    ListNode* device = part.device;
    switch (part.typeCode) {
    // A resistor's current as a 0 V source in series measures it, its noise current included.
    case kComponentResistor: f.Terminal("I", &static_cast<ResistorDevice*>(device)->nodeA); break;
    case kComponentCapacitor: f.Terminal("I", &static_cast<CapacitorDevice*>(device)->nodeA); break;
    case kComponentDiode: {
        auto* d = static_cast<DiodeDevice*>(device);
        f.Terminal("I", &d->anode, &d->internalAnode);
        break;
    }
    case kComponentNpn: case kComponentPnp: case kComponentNpn4: case kComponentPnp4: {
        auto* q = static_cast<BjtDevice*>(device);
        f.Terminal("IB", &q->base, &q->internalBase).Terminal("IC", &q->collector, &q->internalCollector);
        f.Terminal("IE", &q->emitter, &q->internalEmitter).Terminal("IS", &q->substrate);
        break;
    }
    case kComponentNmos: case kComponentPmos: {
        auto* m = static_cast<MosfetDevice*>(device);
        f.Terminal("ID", &m->drain, &m->internalDrain).Terminal("IG", &m->gate, &m->internalGate);
        f.Terminal("IS", &m->source, &m->internalSource, &m->extraInternal).Terminal("IB", &m->bulk, &m->internalBulk);
        break;
    }
    case kComponentNjfet: case kComponentPjfet: {
        auto* j = static_cast<JfetDevice*>(device);
        f.Terminal("ID", &j->drain, &j->internalDrain).Terminal("IG", &j->gate);
        f.Terminal("IS", &j->source, &j->internalSource);
        break;
    }
    case kComponentGaAsFet: {
        auto* b = static_cast<GaasfetDevice*>(device);
        f.Terminal("ID", &b->drain, &b->internalDrain).Terminal("IG", &b->gate, &b->internalGate);
        f.Terminal("IS", &b->source, &b->internalSource);
        break;
    }
    case kComponentNFI: f.Terminal("I", &static_cast<FormulaSourceDevice*>(device)->outputPlus); break;
    case kComponentIofV: case kComponentIofI:
        f.Terminal("I", &static_cast<LinearSourceDevice*>(device)->outputPlus);
        break;
    case kComponentLFIofV: case kComponentLFIofV + 1: case kComponentZLFIofV: case kComponentZLFIofV + 1:
        f.Terminal("I", &static_cast<LaplaceSourceDevice*>(device)->outputPlus);
        break;
    case kComponentNTIofV: case kComponentNTIofV + 1:
        f.Terminal("I", &static_cast<TableSourceDevice*>(device)->outputPlus);
        break;
    case kComponentLTIofV: case kComponentLTIofV + 1:
        f.Terminal("I", &static_cast<FreqTableSourceDevice*>(device)->outputPlus);
        break;
    case kComponentS: f.Terminal("I", &static_cast<VoltageSwitchDevice*>(device)->outputPlus); break;
    case kComponentW: f.Terminal("I", &static_cast<CurrentSwitchDevice*>(device)->outputPlus); break;
    case kComponentTline:
        // The record's kind, not the type code, chooses between the ideal and the lossy line
        // record. "I" and "IA" both name port 1.
        if (device->kind == kKindIdealLine) {
            auto* t = static_cast<IdealLineDevice*>(device);
            f.Terminal("I", &t->port1Plus).Terminal("IA", &t->port1Plus).Terminal("IB", &t->port2Plus);
        } else {
            auto* o = static_cast<LossyLineDevice*>(device);
            f.Terminal("I", &o->port1Plus).Terminal("IA", &o->port1Plus).Terminal("IB", &o->port2Plus);
        }
        break;
    default: break;
    }
}

// The rows of the labelled devices, one per device for the whole run: made to measure rather
// than grown by doubling.
void MakeDeviceRecordRows()
{
    // The first pass only counts the rows. With the exact capacity reserved, emplace_back never
    // reallocates, so the reference that FieldBuilder holds and the pointers into earlier rows
    // stay valid.
    DevicesState& devices = Devices();
    devices.recordFields.clear();
    std::size_t rows = 0;
    for (const PartInstanceRecord& part : ListRecords<PartInstanceRecord>(DeviceList(kPartInstanceList)))
        if (part.device && part.component) ++rows;
    devices.recordFields.shrink_to_fit();
    devices.recordFields.reserve(rows);
    for (const PartInstanceRecord& part : ListRecords<PartInstanceRecord>(DeviceList(kPartInstanceList))) {
        if (!part.device || !part.component) continue;
        const ComponentTypeRow* row = FindComponentTypeRow(part.typeCode);
        DeviceRecordFields& d = devices.recordFields.emplace_back();
        d.label = PartInstanceName(part);
        // The scope is recorded only when the part name fits inside the label. ownNameStart is
        // where the part's own name begins: a 9-character label with a 2-character part name gives
        // 7.
        if (part.pathScope > 0 && part.partName.size() <= d.label.size()) {
            d.scope = part.pathScope;
            d.ownNameStart = static_cast<std::uint32_t>(d.label.size() - part.partName.size());
        }
        // A type code with no row gives no family bits, which in turn clears twoTerminal at the
        // end of the loop.
        d.families = row ? row->classBits : 0;
        d.record = part.device;
        FieldBuilder builder{d};
        DescribeDevice(part, builder);
        DescribeTerminals(part, builder);
        // A row counts as two-terminal only if DescribeDevice marked it and the family bits agree.
        d.twoTerminal = d.twoTerminal && (d.families & kFamilyTwoTerminal) != 0;
    }
}

}  // namespace

void FillDeviceRecordFields()
{
    DevicesState& devices = Devices();
    // Clearing and then shrinking frees the rows of the previous build, since their pointers refer
    // to that build's records.
    devices.recordFields.clear();
    devices.recordFields.shrink_to_fit();
    // The AC currents of the devices of an earlier build: every expression that read them was
    // bound to that build's records and is compiled again.
    devices.acCurrents.clear();
    devices.acQuantities.clear();
    // No family has been read yet in this build; expressions compiled later set these bits again.
    devices.familiesRead = 0;
    // The rows are made when an expression first looks a device up; only a line reads its
    // nodes from its component, which a later build step may remove, so a circuit with lines
    // has its rows made now.
    devices.fillRecordFields = MakeDeviceRecordRows;
    // These callbacks let expressions map a device to its branch unknown and a terminal to an
    // ammeter's current unknown.
    devices.branchUnknownOf = BranchOfDevice;
    devices.terminalCurrentUnknownOf = AmmeterCurrentUnknown;
    devices.ammetersAdded = false;
    // Marks the rows as still to be made; ClearDeviceRecordFields resets this flag.
    devices.recordFieldsPending = true;
    // One line is enough to make the rows now, so the loop stops at the first one it finds.
    for (const PartInstanceRecord& part : ListRecords<PartInstanceRecord>(DeviceList(kPartInstanceList)))
        if (part.device && part.component && part.typeCode == kComponentTline) {
            DeviceRecordTable();
            break;
        }
}

void ClearDeviceRecordFields()
{
    // Leaves the AC currents, AC quantities and callbacks as they are; only the rows and the
    // pending flag are reset.
    Devices().recordFields.clear();
    Devices().recordFieldsPending = false;
}

}  // namespace kq5
