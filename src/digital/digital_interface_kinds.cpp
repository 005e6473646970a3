#include "digital/digital_interface_kinds.h"

#include "analog/device_family.h"
#include "digital/digital_interfaces.h"

namespace kq5 {

void RegisterDigitalInterfaceKinds()
{
    RegisterDeviceFamily({
        .name = "digital-to-analog interface",
        .kind = kSlotDigitalToAnalog,
        .load = LoadDtoAInterfaces,
    });
    RegisterDeviceFamily({
        .name = "analog-to-digital node",
        .kind = kSlotAdcNodes,
        .load = CheckAtoDCrossings,
    });
}

}  // namespace kq5
