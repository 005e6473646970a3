#pragma once
// The analog side of the digital interfaces in the load order of the analog engine.

namespace kq5 {

// Declares the digital-to-analog outputs and the analog-to-digital input nodes as device kinds.
void RegisterDigitalInterfaceKinds();

}  // namespace kq5
