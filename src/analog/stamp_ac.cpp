#include "analog/stamp_ac.h"

#include <algorithm>
#include <new>
#include <utility>

#include "analog/device_family.h"
#include "analog/unloadable_devices.h"
#include "core/device_record_fields.h"
#include "core/device_lists.h"
#include "core/message_reporter.h"

namespace kq5 {

namespace {

constexpr int kMsgStampSequenceChanged = 13579;

struct AcStamperTable {
    std::array<AcStamperFn, kAcStamperCount> stampers{};
    // The places a stamper was registered at are below this: the passes walk no further.
    int used = 0;
    // The AC places of the stampers that store AC currents, in the order they store them (-1:
    // none at that place).
    std::array<int, kAcStamperCount> currentOrder = [] {
        std::array<int, kAcStamperCount> none{};
        none.fill(-1);
        return none;
    }();
};

AcStamperTable& Stampers()
{
    static AcStamperTable table;
    return table;
}

// The row of the family a stamper kind belongs to, if one is registered.
const DeviceFamily* FamilyOfSlot(AcStamperSlot slot)
{
    for (const DeviceFamily& family : DeviceFamilies())
        if (family.acOrder == slot && family.list != kNoFamilyList) return &family;
    return nullptr;
}

// The device list whose records a stamper kind handles, when it holds records (-1 otherwise);
// a kind with records and no stamper cannot be solved.
int ListWithRecords(AcStamperSlot slot)
{
    const DeviceFamily* family = FamilyOfSlot(slot);
    return family && DeviceList(family->list).count > 0 ? family->list : -1;
}

// The records a stamper kind walks, so that a kind left out of a pass can still tell that its
// lists changed since the building pass.
std::size_t SlotRecordCount(AcStamperSlot slot)
{
    const DeviceFamily* family = FamilyOfSlot(slot);
    if (!family) return 0;
    if (family->acRecordCount) return family->acRecordCount();
    return static_cast<std::size_t>(DeviceList(family->list).count);
}

int RunStamper(AcStamperSlot slot, int pass)
{
    AcStamperFn fn = Stampers().stampers[static_cast<std::size_t>(slot)];
    if (fn) return fn(pass);
    const int list = ListWithRecords(slot);
    if (list < 0) return 0;
    // A list shared by several kinds: a stamper of any of them serves its records.
    for (const DeviceFamily& family : DeviceFamilies())
        if (family.list == list && family.acOrder >= 0 && Stampers().stampers[static_cast<std::size_t>(family.acOrder)])
            return 0;
    return ReportUnloadableDevices(list);
}

// What the frequency split knows of the stamp list the building pass made: per call whether
// it adds to an imaginary part and whether it is frequency-free; after the first full pass,
// the kept sums and the calls later passes still make.
struct FrequencySplit {
    static constexpr std::uint8_t kImaginary = 1;
    static constexpr std::uint8_t kFree = 2;
    static constexpr std::uint8_t kPerOmega = 4;  // omega times a frequency-free factor
    std::vector<std::uint8_t> calls;  // one per entry of the stamp list
    // Per stamper kind, whether a pass must call it: it made a frequency-dependent call or
    // added to a right-hand side while building. One that made only frequency-free calls is
    // left out while the split holds.
    std::array<bool, kAcStamperCount> slotNeeded{};
    std::array<bool, kAcStamperCount> slotCalled{};
    std::array<std::size_t, kAcStamperCount> slotRecords{};
    // Per stamper kind, whether it made calls of omega times a frequency-free factor, and the
    // stamp-list size after it in the building pass. A kind whose frequency-dependent calls
    // are all of that form is not called while the split holds: its factors are.
    std::array<bool, kAcStamperCount> slotPerOmega{};
    std::array<std::size_t, kAcStamperCount> slotEnd{};
    int slot = -1;  // the stamper running in the building pass
    const void* list = nullptr;       // the stamp list and matrix these belong to
    const SparseMatrix* matrix = nullptr;
    bool capture = false;  // the next full pass keeps the frequency-free values
    bool active = false;   // passes make only the frequency-dependent calls

    std::vector<double> captured;  // the frequency-free values of the capturing pass
    // Sums made of frequency-free calls only: restored after every clear.
    std::vector<std::pair<double*, double>> kept;
    // Frequency-free calls into sums that frequency-dependent calls add to as well: replayed in
    // building order between those calls.
    struct Replay {
        std::size_t index;
        double* target;
        double value;
    };
    std::vector<Replay> replays;
    std::size_t nextReplay = 0;
    // The frequency-dependent calls in building order.
    struct Varying {
        std::size_t index;
        double* target;
        bool imaginary;
        double factor;  // of omega, for a call of that form
    };
    std::vector<Varying> varying;
    std::size_t nextVarying = 0;
    // What a kind left out of the pass adds at each frequency: its frequency-dependent calls
    // without those that land on ground, packed apart from the others, and per kind the range of
    // them and of its calls among the varying ones.
    struct PerOmega {
        double* target;
        double factor;
        std::size_t index;
    };
    std::vector<PerOmega> perOmega;
    std::array<std::size_t, kAcStamperCount> perOmegaBegin{}, perOmegaEnd{};
    std::array<std::size_t, kAcStamperCount> varyingBegin{}, varyingEnd{};
    // The sums a pass adds to (those of the varying calls and of the replays), each once. While
    // the matrix holds what the last pass left (its load count has not moved since), only these
    // are zeroed: the kept sums are still in place, and nothing else was ever written.
    std::vector<double*> summed;
    std::uint64_t passLoad = 0;
    bool passHeld = false;
    // Names the last clear that put the kept sums back; unique over all splits and matrices.
    std::uint64_t keptEpoch = 0;

    void Reset() { *this = FrequencySplit(); }
    void MarkCall(bool needed, bool perOmega = false)
    {
        if (slot < 0) return;
        slotCalled[static_cast<std::size_t>(slot)] = true;
        if (perOmega) slotPerOmega[static_cast<std::size_t>(slot)] = true;
        else if (needed) slotNeeded[static_cast<std::size_t>(slot)] = true;
    }
    bool Holds(const AcStampState& s) const
    {
        return s.stamps && list == s.stamps->data() && matrix == s.matrix && calls.size() == s.stamps->size();
    }
    void ReplayBefore(std::size_t index)
    {
        for (; nextReplay < replays.size() && replays[nextReplay].index < index; ++nextReplay)
            *replays[nextReplay].target += replays[nextReplay].value;
    }
};

FrequencySplit gSplit;
std::uint64_t gKeptEpochs = 0;

FrequencySplit& Split() { return gSplit; }

double* PartOf(MatrixElement* element, bool imaginary) { return imaginary ? &element->imag : &element->real; }

bool OnGround(const AcStampState& s, const double* target)
{
    const MatrixElement* ground = &s.matrix->trash;
    return target == &ground->real || target == &ground->imag;
}

// After a capturing full pass: sorts the calls into kept sums, replays and varying calls.
void SplitByFrequency(const AcStampState& s)
{
    FrequencySplit& f = Split();
    f.capture = false;
    const std::vector<MatrixElementRef>& list = *s.stamps;
    try {
        // Per call, what adds to its sum (bit 1: a free call, 2: a varying one): the calls sorted
        // by their sums, rather than a table of the sums with a record for each.
        std::vector<std::pair<double*, std::uint32_t>> byTarget(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            byTarget[i] = {PartOf(list[i].Element(), f.calls[i] & FrequencySplit::kImaginary),
                           static_cast<std::uint32_t>(i)};
        std::sort(byTarget.begin(), byTarget.end());
        std::vector<std::uint8_t> sums(list.size());
        for (std::size_t first = 0, end = 0; first < byTarget.size(); first = end) {
            std::uint8_t kinds = 0;
            for (end = first; end < byTarget.size() && byTarget[end].first == byTarget[first].first; ++end)
                kinds |= (f.calls[byTarget[end].second] & FrequencySplit::kFree) ? 1 : 2;
            for (std::size_t k = first; k < end; ++k) sums[byTarget[k].second] = kinds;
            // The kept sums are restored after every clear: in the order of their addresses.
            if (kinds == 1) f.kept.emplace_back(byTarget[first].first, *byTarget[first].first);
            else if (!OnGround(s, byTarget[first].first)) f.summed.push_back(byTarget[first].first);
        }
        // What lands in row or column 0 is never read: later passes leave it out, so that the
        // ground stamps of every element do not queue up on the one element that takes them.
        const MatrixElement* ground = &s.matrix->trash;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const bool imaginary = f.calls[i] & FrequencySplit::kImaginary;
            const bool grounded = list[i].Element() == ground;
            double* target = grounded ? nullptr : PartOf(list[i].Element(), imaginary);
            if (!(f.calls[i] & FrequencySplit::kFree))
                f.varying.push_back({i, target, imaginary, f.captured[i]});
            else if (!grounded && sums[i] != 1)
                f.replays.push_back({i, target, f.captured[i]});
        }
        std::size_t k = 0;
        for (std::size_t slot = 0; slot < kAcStamperCount; ++slot) {
            f.varyingBegin[slot] = k;
            f.perOmegaBegin[slot] = f.perOmega.size();
            for (; k < f.varying.size() && f.varying[k].index < f.slotEnd[slot]; ++k)
                if (f.slotPerOmega[slot] && f.varying[k].target)
                    f.perOmega.push_back({f.varying[k].target, f.varying[k].factor, f.varying[k].index});
            f.varyingEnd[slot] = k;
            f.perOmegaEnd[slot] = f.perOmega.size();
        }
    } catch (const std::bad_alloc&) {
        f.Reset();  // full passes then, as before
        return;
    }
    f.captured = {};
    f.active = true;
}

// The building pass and full passes: through the stamp list and its cursor.
[[gnu::noinline]] int StampThroughList(int row, int column, double value, bool imaginary,
                                       double perOmega = 0.0, bool scaled = false)
{
    AcStampState& s = AcStamps();
    FrequencySplit& f = Split();
    MatrixElement* element = nullptr;
    if (s.firstPass) {
        if (!s.matrix || !s.stamps) return kMsgInsufficientMemory;
        // The noise system is the transpose of the ordinary one.
        if (s.noiseMode) std::swap(row, column);
        element = MatrixGetElement(s.matrix, row, column);
        if (!element) return kMsgInsufficientMemory;
        try {
            s.stamps->emplace_back(element);
            f.calls.push_back(static_cast<std::uint8_t>((imaginary ? FrequencySplit::kImaginary : 0) |
                                                        (s.frequencyFree ? FrequencySplit::kFree : 0) |
                                                        (scaled ? FrequencySplit::kPerOmega : 0)));
            f.MarkCall(!s.frequencyFree, scaled && !s.frequencyFree);
        } catch (const std::bad_alloc&) {
            return kMsgInsufficientMemory;
        }
        s.cursor = s.stamps->size();
    } else {
        if (!s.stamps || s.cursor >= s.stamps->size()) return kMsgStampSequenceChanged;
        if (f.capture) {
            if (s.frequencyFree) f.captured[s.cursor] = value;
            else if (scaled) f.captured[s.cursor] = perOmega;
        }
        element = (*s.stamps)[s.cursor++].Element();
    }
    (imaginary ? element->imag : element->real) += value;
    return 0;
}

int StampComplexPart(int row, int column, double value, bool imaginary)
{
    FrequencySplit& f = Split();
    if (!f.active) return StampThroughList(row, column, value, imaginary);
    // Only the frequency-dependent calls: the others are kept from the capturing pass.
    if (AcStamps().frequencyFree) return 0;
    if (f.nextVarying >= f.varying.size()) return kMsgStampSequenceChanged;
    const FrequencySplit::Varying& v = f.varying[f.nextVarying++];
    if (v.imaginary != imaginary) return kMsgStampSequenceChanged;
    f.ReplayBefore(v.index);
    if (v.target) *v.target += value;
    return 0;
}

// The frequency-dependent calls of a kind left out of the pass (all omega times a kept
// factor, or the kind would be called): added in building order, the kept values replayed
// between them. Those that land on ground are left out: the replays before them are made
// before the next call that lands anywhere, in the same order. False when the kinds before
// did not make the calls they made while building.
bool ApplyPerOmegaCalls(std::size_t slot, double omega)
{
    FrequencySplit& f = Split();
    if (f.nextVarying != f.varyingBegin[slot]) return false;
    const FrequencySplit::PerOmega* call = f.perOmega.data();
    for (std::size_t k = f.perOmegaBegin[slot], end = f.perOmegaEnd[slot]; k < end; ++k) {
        f.ReplayBefore(call[k].index);
        *call[k].target += omega * call[k].factor;
    }
    f.nextVarying = f.varyingEnd[slot];
    return true;
}

}  // namespace

AcStampState& AcStamps()
{
    static AcStampState state;
    return state;
}

void ResetAcStampStateForTests()
{
    AcStamps() = AcStampState();
    Split().Reset();
    Devices().acCurrents.clear();
    Devices().acQuantities.clear();
    Stampers() = AcStamperTable();
}

void RegisterAcStamper(AcStamperSlot slot, AcStamperFn stamper, int currentOrder)
{
    if (slot < 0 || slot >= kAcStamperCount) return;
    AcStamperTable& table = Stampers();
    table.stampers[static_cast<std::size_t>(slot)] = stamper;
    table.used = std::max(table.used, slot + 1);
    for (int& place : table.currentOrder)
        if (place == slot) place = -1;
    if (currentOrder >= 0 && currentOrder < kAcStamperCount) table.currentOrder[static_cast<std::size_t>(currentOrder)] = slot;
}

bool AcFrequencyFreeStampsKept()
{
    const AcStampState& s = AcStamps();
    return !s.firstPass && Split().active;
}

std::uint64_t AcKeptSumsEpoch()
{
    const AcStampState& s = AcStamps();
    const FrequencySplit& f = Split();
    if (s.firstPass || !f.active || !f.passHeld || !s.matrix || s.matrix->loadCount != f.passLoad) return 0;
    return f.keptEpoch;
}

std::span<double* const> AcSummedTargets() { return Split().summed; }

bool AcPassFollowsFromOmega()
{
    const AcStampState& s = AcStamps();
    const FrequencySplit& f = Split();
    if (s.firstPass || !f.active || !f.Holds(s)) return false;
    for (int slot = 0; slot < Stampers().used; ++slot) {
        const auto k = static_cast<std::size_t>(slot);
        const bool leftOut = f.slotCalled[k] && !f.slotNeeded[k];
        if (leftOut) continue;
        const DeviceFamily* family = FamilyOfSlot(static_cast<AcStamperSlot>(slot));
        if (!(family && family->acConstantExcitation) && SlotRecordCount(static_cast<AcStamperSlot>(slot)) > 0)
            return false;
    }
    return true;
}

int StampComplexReal(int row, int column, double value) { return StampComplexPart(row, column, value, false); }
int StampComplexImag(int row, int column, double value) { return StampComplexPart(row, column, value, true); }

int StampComplexImagPerOmega(int row, int column, double factor)
{
    const double value = AcStamps().omega * factor;
    if (Split().active) return StampComplexPart(row, column, value, true);
    return StampThroughList(row, column, value, true, factor, true);
}

int StampAcCapacitance(int a, int b, double capacitance)
{
    if (int rc = StampComplexImagPerOmega(a, a, capacitance)) return rc;
    if (int rc = StampComplexImagPerOmega(b, b, capacitance)) return rc;
    if (int rc = StampComplexImagPerOmega(a, b, -capacitance)) return rc;
    return StampComplexImagPerOmega(b, a, -capacitance);
}

int StampAcConductance(int a, int b, double g)
{
    if (int rc = StampComplexReal(a, a, g)) return rc;
    if (int rc = StampComplexReal(b, b, g)) return rc;
    if (int rc = StampComplexReal(a, b, -g)) return rc;
    return StampComplexReal(b, a, -g);
}

int StampAcSusceptance(int a, int b, double susceptance)
{
    if (int rc = StampComplexImag(a, a, susceptance)) return rc;
    if (int rc = StampComplexImag(b, b, susceptance)) return rc;
    if (int rc = StampComplexImag(a, b, -susceptance)) return rc;
    return StampComplexImag(b, a, -susceptance);
}

int StampAcBranchIncidence(int r, int p, int n)
{
    if (int rc = StampComplexReal(r, p, 1.0)) return rc;
    if (int rc = StampComplexReal(r, n, -1.0)) return rc;
    if (int rc = StampComplexReal(p, r, 1.0)) return rc;
    return StampComplexReal(n, r, -1.0);
}

int StampTransconductance(int cp, int cn, int op, int on, double g)
{
    if (int rc = StampComplexReal(op, cp, g)) return rc;
    if (int rc = StampComplexReal(op, cn, -g)) return rc;
    if (int rc = StampComplexReal(on, cp, -g)) return rc;
    return StampComplexReal(on, cn, g);
}

int StampAcTransadmittance(int cp, int cn, int op, int on, double re, double im)
{
    if (int rc = StampTransconductance(cp, cn, op, on, re)) return rc;
    if (int rc = StampComplexImag(op, cp, im)) return rc;
    if (int rc = StampComplexImag(op, cn, -im)) return rc;
    if (int rc = StampComplexImag(on, cp, -im)) return rc;
    return StampComplexImag(on, cn, im);
}

int StampAcControlledSource(bool sense, int outputIncidence, int kind, int firstBranch,
                            int outputBranch, int cp, int cn, int op, int on, double re, double im)
{
    auto both = [](int row, int column, double r, double i) {
        if (int rc = StampComplexReal(row, column, r)) return rc;
        return StampComplexImag(row, column, i);
    };
    switch (kind) {
    case 0:
        return StampAcTransadmittance(cp, cn, op, on, re, im);
    case 1:
        if (sense)
            if (int rc = StampAcBranchIncidence(firstBranch, cp, cn)) return rc;
        if (int rc = both(op, firstBranch, re, im)) return rc;
        return both(on, firstBranch, -re, -im);
    case 2: {
        const int r = sense ? firstBranch : outputBranch;
        if (int rc = both(r, cp, -re, -im)) return rc;
        if (int rc = both(r, cn, re, im)) return rc;
        return outputIncidence == 1 ? StampAcBranchIncidence(r, op, on) : 0;
    }
    case 3:
        if (sense)
            if (int rc = StampAcBranchIncidence(firstBranch, cp, cn)) return rc;
        if (outputIncidence == 1)
            if (int rc = StampAcBranchIncidence(outputBranch, op, on)) return rc;
        return both(outputBranch, firstBranch, -re, -im);
    default:
        return 0;
    }
}

void AddAcRhs(int row, double re, double im)
{
    AcStampState& s = AcStamps();
    if (s.firstPass) Split().MarkCall(true);
    const std::size_t i = 2 * static_cast<std::size_t>(row);
    if (row <= 0 || i + 1 >= s.rhs.size()) return;
    s.rhs[i] += re;
    s.rhs[i + 1] += im;
}

void AddNoiseInputExcitation(int row, double value)
{
    AcStampState& s = AcStamps();
    if (s.firstPass) Split().MarkCall(true);
    const std::size_t i = 2 * static_cast<std::size_t>(row);
    if (row <= 0 || i + 1 >= s.savedExcitation.size()) return;
    s.savedExcitation[i] += value;
}

int AddAcVoltageExcitation(int r, int p, int n, double re, double im)
{
    AddAcRhs(r, re, im);
    return StampAcBranchIncidence(r, p, n);
}

Complex AcSolution(int unknown)
{
    const AcStampState& s = AcStamps();
    const std::size_t i = 2 * static_cast<std::size_t>(unknown);
    if (unknown <= 0 || i + 1 >= s.solution.size()) return {};
    return {s.solution[i], s.solution[i + 1]};
}

Complex AcScaledVoltageDifference(double g, int a, int b) { return g * (AcSolution(a) - AcSolution(b)); }

Complex AcSusceptanceCurrent(double b, int a, int c)
{
    const Complex d = AcSolution(a) - AcSolution(c);
    return {-b * d.imag(), b * d.real()};
}

Complex AcScaledNodeVoltage(double g, int a) { return g * AcSolution(a); }

int LoadCircuitAc()
{
    AcStampState& s = AcStamps();
    FrequencySplit& f = Split();
    s.cursor = 0;
    s.frequencyFree = 0;
    std::fill(s.rhs.begin(), s.rhs.end(), 0.0);
    if (s.noiseMode) std::fill(s.savedExcitation.begin(), s.savedExcitation.end(), 0.0);
    if (s.firstPass) {
        f.Reset();
    } else if (!f.Holds(s)) {
        f.Reset();  // a list this split was not made for: full passes
    } else if (!f.active && !f.capture) {
        // The first full pass after the building one keeps the frequency-free values.
        try {
            f.captured.assign(s.stamps->size(), 0.0);
            f.capture = true;
        } catch (const std::bad_alloc&) {
            f.Reset();
        }
    }
    if (!s.firstPass && s.matrix) {
        if (f.active && f.passHeld && s.matrix->loadCount == f.passLoad) {
            for (double* target : f.summed) *target = 0.0;
            MatrixReloadInPlace(s.matrix);
        } else {
            MatrixClear(s.matrix);
            f.keptEpoch = 0;
            if (f.active) {
                for (const auto& [target, value] : f.kept) *target = value;
                f.keptEpoch = ++gKeptEpochs;
            }
        }
    }
    f.passHeld = false;
    if (f.active) f.nextReplay = f.nextVarying = 0;
    for (int slot = 0; slot < Stampers().used; ++slot) {
        const auto k = static_cast<std::size_t>(slot);
        if (f.active && f.slotCalled[k] && !f.slotNeeded[k]) {
            // Left out: its stamps are kept, unless its devices are no longer those they were
            // made from.
            if (SlotRecordCount(static_cast<AcStamperSlot>(slot)) != f.slotRecords[k]) return kMsgStampSequenceChanged;
            if (f.slotPerOmega[k] && !ApplyPerOmegaCalls(k, s.omega)) return kMsgStampSequenceChanged;
            continue;
        }
        // A kind that had no devices and made no call while building has nothing to add, as
        // long as its list stays empty (a kind may still walk other lists to find that out).
        if (f.active && !f.slotCalled[k] && f.slotRecords[k] == 0 &&
            SlotRecordCount(static_cast<AcStamperSlot>(slot)) == 0)
            continue;
        if (s.firstPass) f.slotRecords[k] = SlotRecordCount(static_cast<AcStamperSlot>(slot));
        f.slot = s.firstPass ? slot : -1;
        if (int rc = RunStamper(static_cast<AcStamperSlot>(slot), kAcStampPass)) {
            s.frequencyFree = 0;
            if (f.capture || s.firstPass) f.Reset();
            return rc;
        }
        if (s.firstPass && s.stamps) f.slotEnd[k] = s.stamps->size();
    }
    f.slot = -1;
    s.frequencyFree = 0;
    if (f.active) {
        f.ReplayBefore(f.calls.size());
        if (f.nextVarying != f.varying.size()) return kMsgStampSequenceChanged;
        if (s.matrix) {
            f.passHeld = true;
            f.passLoad = s.matrix->loadCount;
        }
    } else if (!s.firstPass && s.stamps && s.cursor != s.stamps->size()) {
        // A later pass must have walked the whole list the building pass made.
        if (f.capture) f.Reset();
        return kMsgStampSequenceChanged;
    }
    if (s.firstPass && s.stamps && s.matrix && f.calls.size() == s.stamps->size()) {
        f.list = s.stamps->data();
        f.matrix = s.matrix;
    } else if (f.capture) {
        SplitByFrequency(s);
    }
    if (s.noiseMode) {
        std::fill(s.rhs.begin(), s.rhs.end(), 0.0);
        AddAcRhs(s.noiseOutputNodes[0], -1.0, 0.0);
        AddAcRhs(s.noiseOutputNodes[1], 1.0, 0.0);
    }
    return 0;
}

int ComputeAcDeviceCurrents()
{
    if (AcStamps().noiseMode) return 0;
    const AcStamperTable& table = Stampers();
    for (int slot : table.currentOrder) {
        if (slot < 0) continue;
        AcStamperFn fn = table.stampers[static_cast<std::size_t>(slot)];
        if (!fn) continue;
        if (int rc = fn(kAcCurrentPass)) return rc;
    }
    return 0;
}

}  // namespace kq5
