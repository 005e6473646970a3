#pragma once
// Parameter positions of the evaluated GASFET model, the GaAsFET's pass at a run's
// temperature, and its drain-current and gate-charge models.
#include "generated/model_positions.h"

namespace kq5 {

// Every GASFET model at its device temperature for a run at `celsius`, and the per-run
// values of its GaAsFETs. 0, or 15055 after reporting a model of the smoothed gate charge
// whose VMAX is not below its VBI at that temperature.
int PrepareGaasfetModelsAtTemp(double celsius);

// What the drain-current evaluators read and write.
struct GaasfetWorkArea {
    double vgs = 0.0, vgd = 0.0, vds = 0.0;
    double vto = 0.0, alpha = 0.0, b = 0.0, lambda = 0.0, gamma = 0.0, delta = 0.0, q = 0.0;
    double beta = 0.0;
    double vdelta = 0.0, vmax = 0.0;
    double id = 0.0, gm = 0.0, gds = 0.0;
};

void GaasfetLevel1Current(GaasfetWorkArea& w);
void GaasfetLevel2Current(GaasfetWorkArea& w);
void GaasfetLevel3Current(GaasfetWorkArea& w);

// The gate charge Q(va, vb) (va gate-source, vb gate-drain) with its two partial derivatives.
double GaasfetGateCharge(const GaasfetWorkArea& w, double va, double vb, double vbi, double delta, double vto,
                         double cgs0, double cgd0, double& c1, double& c2);

}  // namespace kq5
