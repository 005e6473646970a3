#include "analog/device_family.h"

namespace kq5 {

namespace {

std::vector<DeviceFamily>& Rows()
{
    static std::vector<DeviceFamily> rows;
    return rows;
}

}  // namespace

void RegisterDeviceFamily(const DeviceFamily& family)
{
    if (family.kind != kSlotCount) {
        RegisterDeviceKindHandlers(family.kind, family.setup, family.load);
        SetDeviceKindList(family.kind, family.list, family.loadWhen);
    }
    if (family.acKind != kAcStamperCount) RegisterAcStamper(family.acKind, family.acStamper);
    if (family.noiseKind != kNoiseBuilderCount && family.noise) RegisterNoiseBuilder(family.noiseKind, family.noise);
    if (family.terminalPairs.loopElements || family.terminalPairs.dcPaths) RegisterDeviceTerminalPairs(family.terminalPairs);
    // Registration runs again for every test that sets the program up: a row comes once.
    for (DeviceFamily& row : Rows()) {
        if (row.kind == family.kind && row.acKind == family.acKind && row.noiseKind == family.noiseKind &&
            row.list == family.list) {
            row = family;
            return;
        }
    }
    Rows().push_back(family);
}

const std::vector<DeviceFamily>& DeviceFamilies() { return Rows(); }

}  // namespace kq5
