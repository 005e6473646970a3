#include "analog/device_family.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kq5 {

namespace {

constexpr std::size_t kFamilyRowsRoom = 96;

std::vector<DeviceFamily>& Rows()
{
    // Room for every family the program has, taken at once: growing row by row copied the
    // rows over and over at each start.
    static std::vector<DeviceFamily> rows = [] {
        std::vector<DeviceFamily> made;
        made.reserve(kFamilyRowsRoom);
        return made;
    }();
    return rows;
}

std::size_t& Registrations()
{
    static std::size_t count = 0;
    return count;
}

// One of the orders the engine walks the families in: the family's place in it (-1: it takes
// none) and the room the order has (places from `first` to `room` - 1).
struct FamilyOrder {
    const char* name;
    int (*place)(const DeviceFamily& family);
    int first;
    int room;
};

constexpr int kNoRoomLimit = 1 << 30;

constexpr FamilyOrder kOrders[] = {
    {"load", [](const DeviceFamily& f) { return f.loadOrder; }, 0, kLoadOrderCapacity},
    {"AC", [](const DeviceFamily& f) { return f.acOrder; }, 0, kAcStamperCount},
    {"AC current", [](const DeviceFamily& f) { return f.acCurrentOrder; }, 0, kAcStamperCount},
    {"noise", [](const DeviceFamily& f) { return f.noiseOrder; }, 0, kNoiseBuilderCount},
    {"row", [](const DeviceFamily& f) { return f.rowsEach || f.rowsOf ? f.rowOrder : -1; }, 1, kNoRoomLimit},
    {"run data", [](const DeviceFamily& f) { return f.runDataOrder; }, 0, kNoRoomLimit},
    {"state", [](const DeviceFamily& f) { return f.statesPerRecord > 0 ? f.stateOrder : -1; }, 0, kNoRoomLimit},
    {"breakpoint", [](const DeviceFamily& f) { return f.scheduleBreakpoints ? f.breakpointOrder : -1; }, 0,
     kNoRoomLimit},
    {"loop", [](const DeviceFamily& f) { return f.terminalPairs.loopElements ? f.terminalPairs.loopOrder : -1; }, 0,
     kNoRoomLimit},
};

// A row that cannot be registered is a fault of the program, not of a circuit: it would
// change results or the layout of the run data file without a word, so the program stops.
[[noreturn]] void StopOnFamilyOrder(const char* message)
{
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// Stops the program when the family takes a place outside an order's room or one another
// family (of another name) holds.
void CheckFamilyPlaces(const DeviceFamily& family)
{
    char message[256];
    for (const FamilyOrder& order : kOrders) {
        const int place = order.place(family);
        if (place < 0) continue;
        if (place < order.first || place >= order.room) {
            std::snprintf(message, sizeof message, "kq5: the %s family takes place %d of the %s order, which has room for %d to %d",
                          family.name, place, order.name, order.first, order.room - 1);
            StopOnFamilyOrder(message);
        }
        for (const DeviceFamily& row : Rows()) {
            if (order.place(row) != place || std::strcmp(row.name, family.name) == 0) continue;
            std::snprintf(message, sizeof message, "kq5: the %s and %s families both take place %d of the %s order",
                          row.name, family.name, place, order.name);
            StopOnFamilyOrder(message);
        }
    }
}

}  // namespace

void RegisterDeviceFamily(const DeviceFamily& family)
{
    CheckFamilyPlaces(family);
    if (family.loadOrder >= 0) {
        RegisterDeviceKindHandlers(family.loadOrder, family.setup, family.load);
        SetDeviceKindList(family.loadOrder, family.list, family.loadWhen);
        RegisterSolveConvergenceTest(family.loadOrder, family.solveTest);
    }
    if (family.acOrder >= 0) RegisterAcStamper(family.acOrder, family.acStamper, family.acCurrentOrder);
    if (family.noiseOrder >= 0) RegisterNoiseBuilder(family.noiseOrder, family.noise);
    if (family.terminalPairs.loopElements || family.terminalPairs.dcPaths) RegisterDeviceTerminalPairs(family.terminalPairs);
    ++Registrations();
    // Registration runs again for every test that sets the program up: a row comes once.
    for (DeviceFamily& row : Rows()) {
        if (std::strcmp(row.name, family.name) == 0) {
            row = family;
            return;
        }
    }
    Rows().push_back(family);
}

const std::vector<DeviceFamily>& DeviceFamilies() { return Rows(); }

std::size_t DeviceFamilyRegistrations() { return Registrations(); }

}  // namespace kq5
