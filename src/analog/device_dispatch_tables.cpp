/*
 * Builds and answers the per-device tables of the Newton engine. NumberDeviceRows sizes each
 * list's entry table from the list's record count, numbers extra rows by rowOrder and state slots
 * by stateOrder, then calls each family's linkEntries so it can copy the numbering into its own
 * entries. DeviceRow, BranchOfDevice and DeviceStateSlot read those tables and answer 0 for
 * anything absent. SolverEntryTable owns one list's entries through the make and destroy functions
 * of its SolverEntryType.
 */
#include "analog/device_dispatch_tables.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "analog/analog_state.h"
#include "analog/device_family.h"
#include "core/analysis_state.h"

namespace kq5 {

namespace {

// The families that declare an order, in that order (registration order among equals).
std::vector<const DeviceFamily*> FamiliesInOrder(int DeviceFamily::*order)
{
    // Only places above 0 count, so a family whose order is 0 is left out of that walk.
    std::vector<const DeviceFamily*> ordered;
    for (const DeviceFamily& f : DeviceFamilies())
        if (f.*order > 0 && f.list != kNoFamilyList) ordered.push_back(&f);
    // stable_sort keeps registration order among families that share a place.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [order](const DeviceFamily* a, const DeviceFamily* b) { return a->*order < b->*order; });
    return ordered;
}

// Gives every record of the numbered families its extra rows after the nodes; the last row.
int NumberExtraRows(DeviceSolverTables& t, int nodeCount)
{
    // Swapping with an empty vector also frees the capacity, so a list whose family no longer
    // numbers rows keeps no table.
    for (std::vector<std::int32_t>& rows : t.rows) std::vector<std::int32_t>().swap(rows);
    t.branchOfDevice.clear();
    int next = nodeCount;
    for (const DeviceFamily* f : FamiliesInOrder(&DeviceFamily::rowOrder)) {
        std::vector<std::int32_t>& rows = t.rows[DeviceListIndex(f->list)];
        rows.assign(static_cast<std::size_t>(DeviceList(f->list).count), 0);
        std::size_t position = 0;
        for (ListNode& record : ListRecords<ListNode>(DeviceList(f->list))) {
            const int count = f->rowsOf ? f->rowsOf(record) : f->rowsEach;
            // With nodeCount 10, a record taking 2 rows gets first 11 and moves next to 12, so the
            // following record starts at 13; a count of 0 records 0.
            const std::int32_t first = count > 0 ? next + 1 : 0;
            rows[position++] = first;
            next += count;
            if (f->branchCurrents && first > 0) t.branchOfDevice[&record] = first;
            // A valid ownCurrentRow overrides the branch row stored just above with first + own.
            const int own = f->ownCurrentRow && first > 0 ? f->ownCurrentRow(record) : -1;
            if (own >= 0 && own < count) t.branchOfDevice[&record] = first + own;
        }
    }
    return next;
}

void AssignStateSlots(DeviceSolverTables& t)
{
    std::int32_t state = 0;
    for (const DeviceFamily* f : FamiliesInOrder(&DeviceFamily::stateOrder)) {
        std::vector<std::int32_t>& slots = t.stateSlots[DeviceListIndex(f->list)];
        slots.assign(static_cast<std::size_t>(DeviceList(f->list).count), 0);
        for (std::int32_t& slot : slots) {
            // Slots are four times the running state count: with 2 states per record, the records
            // get 0, 8, 16.
            slot = 4 * state;
            state += f->statesPerRecord;
        }
    }
}

}  // namespace

SolverEntryTable& SolverEntryTable::operator=(SolverEntryTable&& other) noexcept
{
    if (this != &other) {
        // The target's own entries are freed with its own type before it takes the other's; the
        // other is left without entries, so its destructor frees nothing.
        if (entries_) type_->destroy(entries_);
        entries_ = other.entries_;
        type_ = other.type_;
        other.entries_ = nullptr;
    }
    return *this;
}

SolverEntryTable::~SolverEntryTable()
{
    if (entries_) type_->destroy(entries_);
}

void SolverEntryTable::Make(const SolverEntryType* type)
{
    entries_ = type->make();
    type_ = type;
}

void SolverEntryTable::Size(const SolverEntryType* type, std::size_t count)
{
    // The first Size makes the table of the type given; later calls for the same list must name
    // that same type.
    if (!entries_) Make(type);
    assert(type_ == type && "two families keep different entries for one list");
    type_->size(entries_, count);
}

std::int32_t DeviceRow(int list, std::size_t position)
{
    const std::vector<std::int32_t>& rows = AnalogSolver().devices.rows[DeviceListIndex(list)];
    // A position past the table's end, including any list that has no row table, gives 0.
    return position < rows.size() ? rows[position] : 0;
}

std::int32_t BranchOfDevice(const ListNode* device)
{
    const auto& map = AnalogSolver().devices.branchOfDevice;
    const auto found = device ? map.find(device) : map.end();
    return found == map.end() ? 0 : found->second;
}

std::int32_t DeviceStateSlot(int list, std::size_t position)
{
    const std::vector<std::int32_t>& slots = AnalogSolver().devices.stateSlots[DeviceListIndex(list)];
    return position < slots.size() ? slots[position] : 0;
}

int NumberDeviceRows(int nodeCount)
{
    DeviceSolverTables& t = AnalogSolver().devices;
    // On bad_alloc this call does not set sized or equationCount, and the tables may be left
    // partly sized.
    try {
        for (const DeviceFamily& f : DeviceFamilies())
            if (f.entries && f.list != kNoFamilyList)
                t.entries[DeviceListIndex(f.list)].Size(f.entries, static_cast<std::size_t>(DeviceList(f.list).count));
        // Only the families that number rows keep a table of them. The others (resistors,
        // capacitors, semiconductors: nearly every record of a large circuit) keep none, and
        // DeviceRow answers 0 for them.
        const int last = NumberExtraRows(t, nodeCount);
        AssignStateSlots(t);
        for (const DeviceFamily& f : DeviceFamilies())
            if (f.linkEntries) f.linkEntries();
        t.sized = true;
        Analysis().equationCount = last;
        return last;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// Assigning a fresh struct frees every entry table through the move assignment.
void ClearDeviceSolverTables() { AnalogSolver().devices = DeviceSolverTables{}; }

}  // namespace kq5
