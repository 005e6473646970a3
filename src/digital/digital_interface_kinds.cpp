/*
 * Registers the digital-to-analog load and the analog-to-digital crossing check as device
 * families, each with its own load order in the analog engine.
 */
#include "digital/digital_interface_kinds.h"

#include "analog/device_family.h"
#include "digital/digital_interfaces.h"
#include "devices/family_order.h"

namespace kq5 {

void RegisterDigitalInterfaceKinds()
{
    RegisterDeviceFamily({
        .name = "digital-to-analog interface",
        .loadOrder = kDigitalToAnalogLoadOrder,
        .load = LoadDtoAInterfaces,
    });
    // The crossing check can shorten a transient step so that it lands near an AtoD band edge.
    RegisterDeviceFamily({
        .name = "analog-to-digital node",
        .loadOrder = kAdcNodeLoadOrder,
        .load = CheckAtoDCrossings,
    });
}

}  // namespace kq5
