#pragma once
// Positions in the LEVEL 4 (BSIM1) and LEVEL 5 (BSIM2) MOSFET parameter tables, generated from
// the model type table: b12p the head of 47 positions both tables share (the generator checks
// that they do), b1p and b2p the rest of each. A size-dependent parameter P is followed by its
// length and width sensitivities at P + 1 and P + 2; MUZ, VDD and the BSIM2 parameters from VDD
// on have none.
#include "generated/model_positions.h"
