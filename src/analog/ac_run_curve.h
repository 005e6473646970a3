#pragma once
// The first plotted curve, whose value and Y range steer the adaptive DC step.
#include "analog/ac_run.h"

namespace kq5 {

struct CurveRecord;

// The first curve of the analysis window's plot (the circuit's when the window has none);
// null without curves.
CurveRecord* FirstPlotCurve(WindowRecord* window);
// The curve's value of an axis (0 X, 1 Y) at the present point, the magnitude of a complex
// value; false when the curve has no compiled expression for the axis or it fails.
bool CurveValue(CurveRecord& curve, int axis, double& value);
// The curve's Y range (high - low); 0 when it has none.
double CurveYSpan(const CurveRecord& curve);

}  // namespace kq5
