/*
 * Reads the first curve of a plot: FirstPlotCurve takes the given window's plot, or else the run
 * control's circuit window's, CurveValue evaluates one axis's compiled expression at the present
 * point, and CurveYSpan subtracts the curve's Y axis low from its high.
 */
#include "analog/ac_run_curve.h"

#include <complex>

#include "analog/run_control.h"
#include "ui/window_record.h"
#include "core/expr_evaluator.h"
#include "results/curve_record.h"

namespace kq5 {

CurveRecord* FirstPlotCurve(WindowRecord* window)
{
    WindowRecord* w = window && window->plot ? window : RunControl().circuitWindow;
    if (!w || !w->plot || w->plot->curves.empty()) return nullptr;
    return w->plot->curves.front().get();
}

bool CurveValue(CurveRecord& curve, int axis, double& value)
{
    CompiledExpression& e = axis == kWaveformX ? curve.xExpression : curve.yExpression;
    if (e.instructions.count == 0) return false;
    std::complex<double> v;
    if (EvaluateExpression(e, v) != 0) return false;
    // A result with a nonzero imaginary part is reported as its modulus, so 3+4i gives 5, while
    // 3+0i gives 3.
    value = v.imag() == 0.0 ? v.real() : std::abs(v);
    return true;
}

double CurveYSpan(const CurveRecord& curve) { return curve.axisHigh[kWaveformY] - curve.axisLow[kWaveformY]; }

}  // namespace kq5
