#pragma once
// Positions in the LEVEL 8 (BSIM3) MOSFET parameter table (b3p), generated from the model type
// table. A size-dependent parameter P is followed by its length, width and cross-term variants
// at P + kBinLength, P + kBinWidth and P + kBinCross; the generator checks that every one is.
// The six slots after the parameters are filled by the model preparation.
#include "generated/model_positions.h"
