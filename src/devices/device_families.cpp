/*
 * Registers with the analog engine every semiconductor family, along with the table, formula,
 * sample-and-hold, Laplace, line and ammeter families, in one call.
 */
#include "devices/device_families.h"

#include "devices/ammeter.h"
#include "devices/formula_source_load.h"
#include "devices/ideal_line_load.h"
#include "devices/laplace_source_load.h"
#include "devices/sample_hold_load.h"
#include "devices/table_source_load.h"

namespace kq5 {

// The engine walks the families in the orders their rows give, not in this call order.
void RegisterSemiconductorFamilies()
{
    RegisterDiodeFamily();
    RegisterBjtFamily();
    RegisterJfetFamily();
    RegisterGaasfetFamily();
    RegisterMosfetFamily();
    RegisterMosLevel45Family();
    RegisterMosLevel8Family();
    RegisterTableSourceFamily();
    RegisterFormulaSourceFamily();
    RegisterSampleHoldFamily();
    RegisterLaplaceSourceFamilies();
    RegisterLineFamilies();
    RegisterAmmeterFamily();
}

}  // namespace kq5
