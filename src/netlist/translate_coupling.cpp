// Magnetic coupling (the Transformer part and the K part with its post-pass), user-file
// sources, sample-and-hold elements and the digital display elements.
#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <string>
#include <vector>

#include "netlist/numeric_helpers.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/expr_evaluator.h"
#include "core/expr_symbols.h"
#include "netlist/inductor_device.h"
#include "netlist/resistor_device.h"
#include "netlist/standalone_element_devices.h"
#include "document/component_attributes.h"
#include "netlist/build_errors.h"
#include "netlist/circuit_build.h"
#include "document/component_types.h"
#include "netlist/defines.h"
#include "netlist/spice_sources.h"
#include "core/part_instance.h"
#include "netlist/translate_common.h"
#include "netlist/translate_components.h"

namespace kq5 {

namespace {

constexpr int kMsgInductorTwice = 10801;
constexpr int kMsgInductorNotFound = 10802;
constexpr int kMsgInductorRepeated = 10803;
constexpr int kMsgTooManyInductors = 10804;
constexpr int kMsgMissingK = 10806;
constexpr int kMsgOneInductor = 10808;
constexpr int kMsgCrossLinked = 10809;
constexpr int kMsgAlreadyCoupled = 10810;
constexpr int kMsgNoInductorNames = 10811;
constexpr int kMsgKRange = 10836;
constexpr int kMsgCouplingsCannotCoexist = 10987;

// As in the controlled sources: the message is skipped when the evaluator already reported, the
// build is flagged, and 15055 is returned.
int ReportValueError(SchematicItem* component, int error, const std::string& text)
{
    if (error != kMsgAlreadyReported) ReportComponentMessage(component, error, text, std::string());
    FlagCircuitBuildError();
    return kMsgAlreadyReported;
}

// Value and nominal are set alike. The result is null when the append failed; the callers then
// return 15055.
InductorDevice* AppendFixedInductor(SchematicItem* component, double value, std::int32_t a, std::int32_t b)
{
    auto* l = AppendDevice<InductorDevice>(kInductorDeviceList, kKindInductor);
    if (!l) return nullptr;
    l->nodeA = a;
    l->nodeB = b;
    l->value = l->nominal = value;
    l->component = component;
    return l;
}

// The inductor records of the parts of that name among the Inductor parts of the scope.
std::vector<InductorDevice*> FindInductorsByName(const std::string& name, int scope)
{
    // The scan goes through every registered part instance, keeping Inductor parts of the same
    // scope whose name matches without regard to case. Records with no device are skipped, and the
    // caller judges a result of zero or several.
    std::vector<InductorDevice*> found;
    for (PartInstanceRecord& part : ListRecords<PartInstanceRecord>(DeviceList(kPartInstanceList))) {
        if (part.typeCode != kComponentInductor || !part.component || part.component->scope != scope) continue;
        if (!EqualsNoCase(GetPartNameText(part.component, false), name)) continue;
        if (part.device) found.push_back(static_cast<InductorDevice*>(part.device));
    }
    return found;
}

std::string PartName(const SchematicItem* component) { return GetPartNameText(component, true); }

// All K requests are gathered before any is resolved. A K's joins field is then a position in
// requests_, and HeldByAnother can look across every request.
class CouplingResolver {
public:
    int Run()
    {
        // Requests are resolved in list order, and the first failure stops the pass.
        for (CoreRequest& k : ListRecords<CoreRequest>(DeviceList(kCoreRequestList))) requests_.push_back(&k);
        for (std::size_t index = 0; index < requests_.size(); ++index)
            if (int rc = Resolve(index)) return rc;
        return 0;
    }

private:
    int Resolve(std::size_t index)
    {
        CoreRequest& k = *requests_[index];
        SchematicItem* component = k.component;
        std::string names = ExpandAttributeDefines(component, kAttrInductors);
        if (CircuitBuildFailed()) return kMsgAlreadyReported;
        // The tokenizer keeps one scan at a time: split first, look up afterwards.
        std::vector<std::string> words;
        for (char* word = NextToken(names.data(), kTokenBlankComma); word; word = NextToken(nullptr, kTokenBlankComma))
            words.emplace_back(word);
        std::vector<std::string> inductorNames;
        for (const std::string& name : words) {
            // Each name must match exactly one inductor in the K's scope, appear once in this K,
            // and fit within kMaxCoupledInductors; the check comes before the push, so the count
            // never exceeds the limit.
            const std::vector<InductorDevice*> found = FindInductorsByName(name, component->scope);
            if (found.empty()) return ReportComponentMessage(component, kMsgInductorNotFound, name);
            if (found.size() > 1) return ReportComponentMessage(component, kMsgInductorTwice, name);
            if (std::find(k.inductors.begin(), k.inductors.end(), found[0]) != k.inductors.end())
                return ReportComponentMessage(component, kMsgInductorRepeated, name);
            if (k.inductors.size() >= static_cast<std::size_t>(kMaxCoupledInductors))
                return ReportComponentMessage(component, kMsgTooManyInductors);
            k.inductors.push_back(found[0]);
            inductorNames.push_back(name);
        }
        k.count = static_cast<std::int32_t>(k.inductors.size());

        // An inductor that an earlier K already holds brings this K into that K's group.
        k.groupModel = k.model;
        for (InductorDevice* l : k.inductors) {
            if (!l->core || l->core == &k) continue;
            CoreRequest* group = l->core;
            if (group->groupModel != k.model)
                return ReportComponentMessage(component, kMsgCrossLinked, PartName(group->component), PartName(component));
            k.joins = static_cast<std::int32_t>(IndexOf(group));
        }

        // An empty list is caught here, after the loops have run over nothing.
        if (k.inductors.empty()) return ReportComponentMessage(component, kMsgNoInductorNames);
        // One winding is allowed only on a modelled core.
        if (k.inductors.size() == 1 && !k.model) return ReportComponentMessage(component, kMsgOneInductor);
        // The group is the joined request if joins is not negative, otherwise this K. Pointing the
        // inductors at it lets later Ks find the group.
        CoreRequest* group = k.joins >= 0 ? requests_[static_cast<std::size_t>(k.joins)] : &k;
        if (k.model)
            for (InductorDevice* l : k.inductors) l->core = group;
        // A single-winding core gets one coupling whose second inductor is null.
        if (k.inductors.size() == 1) return AppendCoupling(k, k.inductors[0], nullptr) ? 0 : kMsgAlreadyReported;

        // Every unordered pair gets a coupling and a resistor: three inductors give three of each.
        // A pair that another K holds in full is refused.
        for (std::size_t i = 0; i < k.inductors.size(); ++i) {
            for (std::size_t j = i + 1; j < k.inductors.size(); ++j) {
                InductorDevice* a = k.inductors[i];
                InductorDevice* b = k.inductors[j];
                if (HeldByAnother(k, a, b))
                    return ReportComponentMessage(component, kMsgAlreadyCoupled, inductorNames[i], inductorNames[j]);
                // The inductorswhich are paired are linked at nodeA by a resistor of value
                // inverseGmin, the same DC link the Transformer part adds.
                if (!AppendResistorDevice(CircuitBuild().inverseGmin, a->nodeA, b->nodeA, 0)) return kMsgAlreadyReported;
                if (!AppendCoupling(k, a, b)) return kMsgAlreadyReported;
            }
        }
        return 0;
    }

    std::size_t IndexOf(const CoreRequest* k) const
    {
        // requests_.size() is returned when k is absent. Core pointers are only ever set to
        // members of requests_.
        return static_cast<std::size_t>(std::find(requests_.begin(), requests_.end(), k) - requests_.begin());
    }

    bool HeldByAnother(const CoreRequest& k, const InductorDevice* a, const InductorDevice* b) const
    {
        for (const CoreRequest* other : requests_) {
            if (other == &k) continue;
            const auto& held = other->inductors;
            if (std::find(held.begin(), held.end(), a) != held.end() && std::find(held.begin(), held.end(), b) != held.end())
                return true;
        }
        return false;
    }

    // The coupling points at the K's own expression, so every pair of one K shares its
    // coefficient. No constant value is set here.
    CouplingDevice* AppendCoupling(CoreRequest& k, InductorDevice* a, InductorDevice* b)
    {
        auto* c = AppendDevice<CouplingDevice>(kCouplingDeviceList);
        if (!c) return nullptr;
        c->first = a;
        c->second = b;
        c->expression = &k.coupling;
        c->component = k.component;
        return c;
    }

    std::vector<CoreRequest*> requests_;
};

}  // namespace

int TranslateTransformer(SchematicItem* component)
{
    const std::string& text = CurrentMainText();
    ValueList values{};
    // Three values are parsed strictly: primary inductance, secondary inductance and coupling
    // coefficient.
    if (int rc = ParseValueListStrict(text, 3, values)) return ReportValueError(component, rc, text);
    const double k = values[2];
    // The range is inclusive: 1.0 is accepted and -0.1 is refused.
    if (k < 0.0 || k > 1.0) return ReportComponentMessage(component, kMsgKRange);
    // The primary sits on pins 2 and 3, the secondary on pins 0 and 1.
    InductorDevice* primary = AppendFixedInductor(component, values[0], PinNode(component, 2), PinNode(component, 3));
    if (!primary) return kMsgAlreadyReported;
    InductorDevice* secondary = AppendFixedInductor(component, values[1], PinNode(component, 0), PinNode(component, 1));
    if (!secondary) return kMsgAlreadyReported;
    auto* coupling = AppendDevice<CouplingDevice>(kCouplingDeviceList);
    if (!coupling) return kMsgAlreadyReported;
    coupling->first = primary;
    coupling->second = secondary;
    coupling->value = k;
    coupling->flags = kCouplingTransformer;
    coupling->component = component;
    // Both inductors point back at their shared coupling.
    primary->coupling = secondary->coupling = coupling;
    // The secondary needs a DC path to the primary's side.
    if (!AppendResistorDevice(CircuitBuild().inverseGmin, PinNode(component, 2), PinNode(component, 0), 0))
        return kMsgAlreadyReported;
    // The coupling record stands for the part in the instance list.
    if (RegisterPartInstance(coupling, kComponentTransformer, component)) return kMsgAlreadyReported;
    return 0;
}

int TranslateCoupling(SchematicItem* component)
{
    // Only the request is recorded here. The inductor names are resolved in ResolveCouplings once
    // every Inductor part has been registered, since the lookup walks the part-instance list.
    auto* k = AppendDevice<CoreRequest>(kCoreRequestList);
    if (!k) return kMsgAlreadyReported;
    k->component = component;
    const std::string coupling = ExpandAttributeDefines(component, kAttrCoupling);
    if (CircuitBuildFailed()) return kMsgAlreadyReported;
    // The coupling attribute is required; an empty one is reported.
    if (coupling.empty()) return ReportComponentMessage(component, kMsgMissingK);
    if (int rc = AddValueExpression(coupling, component, k->coupling)) return rc;
    // A model is looked up only when the MODEL attribute has text. A null model returns 15055.
    if (!GetAttributeText(component, kAttrModel).empty() && !(k->model = PartModel(component)))
        return kMsgAlreadyReported;
    // SIZE is optional and is evaluated at once to a number.
    const std::string size = ExpandAttributeDefines(component, kAttrSize);
    if (CircuitBuildFailed()) return kMsgAlreadyReported;
    if (!size.empty()) {
        int error = 0;
        k->size = EvalNumberOrExpression(size, error);
        if (error) return ReportValueError(component, error, size);
    }
    if (RegisterPartInstance(k, kComponentK, component)) return kMsgAlreadyReported;
    return 0;
}

int ResolveCouplings()
{
    try {
        // Allocation failures anywhere in the resolver's vectors and strings end the build as out
        // of memory.
        return CouplingResolver().Run();
    } catch (const std::bad_alloc&) {
        return FlagCircuitBuildOutOfMemory();
    }
}

namespace {

// The coefficient of a coupling known before the run: its constant, or the value of an expression
// that reads nothing of the circuit or the run.
bool KnownCoefficient(const CouplingDevice& c, double& k)
{
    const DeviceExpression* e = c.expression;
    // With no expression, no compiled form, or a lone constant instruction, the stored value is
    // taken.
    if (!e || !e->compiled || (e->compiled->instructions.count == 1 &&
                               ListHead<ExpressionInstruction>(e->compiled->instructions)->opcode == kOpConstant)) {
        k = c.value;
        return true;
    }
    // An expression that reads anything leaves the coefficient unknown, and its set is skipped.
    if (e->compiled->dependencies != 0) return false;
    std::complex<double> value;
    if (EvaluateExpression(*e->compiled, value) != 0) return false;
    k = value.real();
    return true;
}

// Whether the symmetric matrix with unit diagonal and these couplings is positive semi-definite:
// a Cholesky factorisation of it raised by a hair, so that couplings of exactly 1 (an ideal
// transformer, a singular matrix) pass.
bool PositiveSemiDefinite(std::vector<double> a, std::size_t n)
{
    // The lift lets coupling 1 pass: [[1,1],[1,1]] leaves a second pivot of about 2e-9.
    constexpr double kLift = 1e-9;
    for (std::size_t i = 0; i < n; ++i) a[i * n + i] += kLift;
    for (std::size_t j = 0; j < n; ++j) {
        double pivot = a[j * n + j];
        for (std::size_t p = 0; p < j; ++p) pivot -= a[j * n + p] * a[j * n + p];
        // The negated test also refuses a NaN pivot. Example with three inductors all coupled at
        // -0.6: the pivots are 1 and 0.64, a21 = (-0.6 - 0.36) / 0.8 = -1.2, and the last pivot is
        // 1 - 0.36 - 1.44 = -0.8, so the matrix is refused.
        if (!(pivot > 0.0)) return false;
        const double root = std::sqrt(pivot);
        a[j * n + j] = root;
        for (std::size_t i = j + 1; i < n; ++i) {
            double v = a[i * n + j];
            for (std::size_t p = 0; p < j; ++p) v -= a[i * n + p] * a[j * n + p];
            a[i * n + j] = v / root;
        }
    }
    return true;
}

}  // namespace

int CheckCoupledSets()
{
    // The linear couplings between two inductors; a core's windings follow its magnetisation.
    std::vector<CouplingDevice*> couplings;
    // Only couplings with two inductors, neither on a core, are kept; single-winding cores are
    // skipped.
    for (CouplingDevice& c : ListRecords<CouplingDevice>(DeviceList(kCouplingDeviceList)))
        if (c.first && c.second && !c.first->core && !c.second->core) couplings.push_back(&c);
    // Sets of inductors joined by couplings, grown one coupling at a time.
    std::vector<std::vector<InductorDevice*>> sets;
    // The result is sets.size() when the inductor is in no set.
    auto setOf = [&](const InductorDevice* l) {
        for (std::size_t s = 0; s < sets.size(); ++s)
            if (std::find(sets[s].begin(), sets[s].end(), l) != sets[s].end()) return s;
        return sets.size();
    };
    for (CouplingDevice* c : couplings) {
        // Both looked up before either is placed: a coupling of two new inductors starts a set
        // holding both, whatever order the couplings come in.
        const std::size_t none = sets.size();
        const std::size_t a = setOf(c->first), b = setOf(c->second);
        if (a == none && b == none) {
            // A coupling of an inductor with itself starts a set of one.
            sets.push_back({c->first});
            if (c->second != c->first) sets.back().push_back(c->second);
        } else if (a == none) {
            sets[b].push_back(c->first);
        } else if (b == none) {
            sets[a].push_back(c->second);
        } else if (b != a) {
            // Two sets that a coupling bridges are merged and the second is erased. Indices are
            // looked up afresh for each coupling, so the shift after the erase does no harm.
            sets[a].insert(sets[a].end(), sets[b].begin(), sets[b].end());
            sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(b));
        }
    }
    for (const std::vector<InductorDevice*>& set : sets) {
        // Two inductors whose coupling is within 1 in magnitude always store positive energy.
        const std::size_t n = set.size();
        // Sets of one or two are skipped.
        if (n < 3) continue;
        std::vector<double> matrix(n * n, 0.0);
        for (std::size_t i = 0; i < n; ++i) matrix[i * n + i] = 1.0;
        std::vector<SchematicItem*> parts;
        bool known = true;
        // Every kept coupling is scanned for each set, and those with an end outside the set are
        // ignored. Coefficients between the same pair are summed.
        for (CouplingDevice* c : couplings) {
            const std::size_t i = static_cast<std::size_t>(std::find(set.begin(), set.end(), c->first) - set.begin());
            const std::size_t j = static_cast<std::size_t>(std::find(set.begin(), set.end(), c->second) - set.begin());
            if (i == n || j == n) continue;
            double k = 0.0;
            // After the first unknown coefficient the evaluation stops and the set is skipped
            // without a report.
            known = known && KnownCoefficient(*c, k);
            matrix[i * n + j] += k;
            matrix[j * n + i] += k;
            // Each part is listed once, so the report names every K or Transformer part that
            // couples the set.
            if (std::find(parts.begin(), parts.end(), c->component) == parts.end()) parts.push_back(c->component);
        }
        if (!known || PositiveSemiDefinite(matrix, n)) continue;
        std::string names;
        for (const SchematicItem* part : parts) names += (names.empty() ? "" : ", ") + PartName(part);
        // The first refused set ends the check; the report is attached to the first part found.
        return ReportComponentMessage(parts.front(), kMsgCouplingsCannotCoexist, names);
    }
    return 0;
}

int TranslateUserSource(SchematicItem* component)
{
    auto* u = AppendDevice<UserSourceDevice>(kUserSourceDeviceList, kKindUserFileSource);
    if (!u) return kMsgAlreadyReported;
    u->nodePlus = PinNode(component, 0);
    u->nodeMinus = PinNode(component, 1);
    try {
        // The file as the user spelled it, unless a symbol gave the name.
        const std::string& written = GetAttributeText(component, kAttrFile);
        u->fileName = FoldsTo(written, CurrentMainText()) ? written : CurrentMainText();
        // The expression is copied as written, without define expansion.
        u->expression = GetAttributeText(component, kAttrExpression);
    } catch (const std::bad_alloc&) {
        return FlagCircuitBuildOutOfMemory();
    }
    if (RegisterPartInstance(u, kComponentUserSource, component)) return kMsgAlreadyReported;
    return 0;
}

int TranslateSampleHold(SchematicItem* component)
{
    auto* s = AppendDevice<SampleHoldDevice>(kSampleHoldDeviceList);
    if (!s) return kMsgAlreadyReported;
    s->input = PinNode(component, 0);
    s->output = PinNode(component, 1);
    s->component = component;
    // The sampled value is kept as an expression, while the period is evaluated to a number right
    // away.
    if (int rc = AddValueExpression(CurrentMainText(), component, s->sampled)) return rc;
    const std::string period = ExpandAttributeDefines(component, kAttrPeriod);
    if (CircuitBuildFailed()) return kMsgAlreadyReported;
    int error = 0;
    s->period = EvalNumberOrExpression(period, error);
    if (error) return ReportValueError(component, error, period);
    if (RegisterPartInstance(s, kComponentSampleAndHold, component)) return kMsgAlreadyReported;
    return 0;
}

int TranslateDisplayElement(SchematicItem* component, int typeCode)
{
    // Display elements get a device record but are not registered as part instances.
    if (typeCode == kComponentDigitalLed) {
        auto* led = AppendDevice<DigitalLedDevice>(kDigitalLedDeviceList);
        if (!led) return kMsgAlreadyReported;
        led->node = PinNode(component, 0);
        led->component = component;
        return 0;
    }
    auto* display = AppendDevice<SevenSegmentDevice>(kSevenSegmentDeviceList);
    if (!display) return kMsgAlreadyReported;
    // Pins 0 to 6 map to segments 0 to 6 in order. Every type code other than the LED takes this
    // branch.
    for (int pin = 0; pin < 7; ++pin) display->segments[static_cast<std::size_t>(pin)] = PinNode(component, pin);
    display->component = component;
    return 0;
}

}  // namespace kq5
