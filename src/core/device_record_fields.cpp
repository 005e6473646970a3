/*
 * Answers the expression language's questions about the built circuit's devices from one
 * function-local DevicesState. DeviceRecordTable fills the table through the registered callback
 * at its first use after a build marks it pending, and every finder goes through it, matching
 * names case-blind. The AC maps hand out element addresses that compiled expressions keep, and
 * SetDeviceAcQuantity only updates entries that DeviceAcQuantity already made. The unknown lookups
 * defer to function pointers set elsewhere and give 0 while those pointers are unset.
 */
#include "core/device_record_fields.h"

#include <algorithm>


namespace kq5 {

namespace {

DevicesState& DeviceFieldsState()
{
    static DevicesState state;
    return state;
}

// Labels and names compare without regard to ASCII case, as everywhere in the program.
bool SameNameNoCase(std::string_view a, std::string_view b)
{
    // Only a-z are shifted, so "r1" equals "R1", while bytes above 127 and all other characters
    // compare as themselves.
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char x, char y) { return upper(x) == upper(y); });
}

bool InFamilies(const DeviceRecordFields& d, std::uint32_t familyMask)
{
    // kAnyFamily is tested first so that a device whose families are 0, such as a switch, still
    // matches; the bit test alone would reject it.
    return familyMask == kAnyFamily || (d.families & familyMask) != 0;
}

}  // namespace

DevicesState& Devices()
{
    return DeviceFieldsState();
}

void ResetDevicesStateForTests()
{
    // This replaces the whole state, callbacks and AC maps included, so a test must register the
    // callbacks again.
    DeviceFieldsState() = DevicesState();
}

const std::vector<DeviceRecordFields>& DeviceRecordTable()
{
    DevicesState& devices = Devices();
    if (devices.recordFieldsPending) {
        // The flag is cleared before the fill runs, so a fill that reaches DeviceRecordTable again
        // gets the table as it stands instead of recursing.
        devices.recordFieldsPending = false;
        if (devices.fillRecordFields) devices.fillRecordFields();
    }
    return devices.recordFields;
}

const DeviceRecordFields* FindDeviceByLabel(std::string_view label, std::uint32_t familyMask)
{
    for (const DeviceRecordFields& d : DeviceRecordTable())
        if (InFamilies(d, familyMask) && SameNameNoCase(d.label, label)) return &d;
    return nullptr;
}

const DeviceRecordFields* FindDeviceInScope(std::string_view name, std::uint32_t familyMask, int scope)
{
    // At scope 0 or below the name is compared with the whole label.
    if (scope <= 0) return FindDeviceByLabel(name, familyMask);
    for (const DeviceRecordFields& d : DeviceRecordTable())
        if (InFamilies(d, familyMask) && d.scope == scope && d.ownNameStart <= d.label.size() &&
            SameNameNoCase(std::string_view(d.label).substr(d.ownNameStart), name))
            return &d;
    return nullptr;
}

std::vector<const DeviceRecordFields*> FindDevicesBetweenNodes(int nodeA, int nodeB,
                                                              std::uint32_t familyMask)
{
    std::vector<const DeviceRecordFields*> found;
    for (const DeviceRecordFields& d : DeviceRecordTable()) {
        // Unlike InFamilies, kAnyFamily gets no special case here, so a device with no family bits
        // is never found.
        if (!d.twoTerminal || !(d.families & familyMask)) continue;
        if ((d.nodes[0] == nodeA && d.nodes[1] == nodeB) ||
            (d.nodes[0] == nodeB && d.nodes[1] == nodeA))
            found.push_back(&d);
    }
    return found;
}

const double* FindDeviceField(const DeviceRecordFields& device, std::string_view name)
{
    // The family is recorded even when the name is not found.
    Devices().familiesRead |= device.families;
    for (const DeviceField& f : device.fields)
        if (SameNameNoCase(f.name, name)) return f.address;
    return nullptr;
}

const DevicePinVoltage* FindDevicePinVoltage(const DeviceRecordFields& device,
                                             std::string_view pins)
{
    for (const DevicePinVoltage& p : device.pinVoltages)
        if (SameNameNoCase(p.pins, pins)) return &p;
    return nullptr;
}

const DeviceModelParam* FindDeviceModelParam(const DeviceRecordFields& device,
                                             std::string_view name)
{
    for (const DeviceModelParam& p : device.modelParams)
        if (SameNameNoCase(p.name, name)) return &p;
    return nullptr;
}

const std::complex<double>* FindDeviceAcCurrent(const DeviceRecordFields& device)
{
    if (!device.acCurrentRecord) return nullptr;
    // operator[] makes a zero entry on the first ask, and unordered_map keeps element addresses
    // across rehashing, so the pointer held by an expression stays valid.
    return &Devices().acCurrents[device.acCurrentRecord];
}

const std::complex<double>* FindDeviceAcField(const DeviceRecordFields& device, std::string_view name)
{
    for (const DeviceAcField& f : device.acFields)
        if (SameNameNoCase(f.name, name)) return f.address;
    return nullptr;
}

const std::complex<double>* DeviceAcQuantity(const double* value) { return &Devices().acQuantities[value]; }

bool AnyDeviceAcQuantityRead(std::span<const double* const> values)
{
    const auto& quantities = Devices().acQuantities;
    if (quantities.empty()) return false;
    for (const double* value : values)
        if (quantities.count(value)) return true;
    return false;
}

void SetDeviceAcQuantity(const double* value, std::complex<double> phasor)
{
    auto& quantities = Devices().acQuantities;
    // Entries are never created here, so the map grows only through DeviceAcQuantity.
    if (quantities.empty()) return;
    const auto found = quantities.find(value);
    if (found != quantities.end()) found->second = phasor;
}

std::int32_t DeviceBranchUnknown(const DeviceRecordFields& device)
{
    const auto branchOf = Devices().branchUnknownOf;
    // Gives 0 when the table row has no record or no callback is registered.
    return device.record && branchOf ? branchOf(device.record) : 0;
}

std::int32_t DeviceTerminalCurrentUnknown(const DeviceRecordFields& device, std::string_view quantity, bool make)
{
    const auto unknownOf = Devices().terminalCurrentUnknownOf;
    return device.record && unknownOf ? unknownOf(device, quantity, make) : 0;
}

const DeviceTerminal* FindDeviceTerminal(const DeviceRecordFields& device, std::string_view quantity)
{
    for (const DeviceTerminal& t : device.terminals)
        if (SameNameNoCase(t.name, quantity)) return &t;
    return nullptr;
}

void ClearDeviceHistoryFields()
{
    // Zeroes the values in place through the spans; the storage belongs to the device records.
    for (DeviceHistoryFields& h : Devices().history) std::fill(h.values.begin(), h.values.end(), 0.0);
}

}  // namespace kq5
