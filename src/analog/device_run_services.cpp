/*
 * Holds the program's one set of device run services, each member starting null.
 */
#include "analog/device_run_services.h"

namespace kq5 {

// constinit makes it initialized before any dynamic initializer, so an installer running at
// start-up finds it ready.
constinit DeviceRunServices detail::deviceRunServices;

}  // namespace kq5
