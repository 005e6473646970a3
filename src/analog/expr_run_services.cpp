#include "analog/expr_run_services.h"

#include <vector>

#include "analog/breakpoints.h"
#include "core/analysis_state.h"
#include "core/expr_evaluator.h"
#include "core/expr_math_errors.h"
#include "document/circuit_document.h"
#include "netlist/circuit_build_expressions.h"
#include "results/curve_record.h"
#include "ui/window_record.h"

namespace kq5 {

namespace {

// Out of line: the points of a plot that keeps no state pass it by.
[[gnu::noinline]] void UpdateCurveStates(PlotRecord& plot, bool runStart)
{
    const std::uint32_t options = plot.phaseContinuation ? kEvalPhaseContinuation : 0;
    int counted = 0;
    for (auto& curve : plot.curves) {
        if (!(curve->flags & kCurveHasState)) continue;
        ++counted;
        UpdateExpressionStates(curve->xExpression, runStart, options);
        UpdateExpressionStates(curve->yExpression, runStart, options);
    }
    if (runStart) plot.stateCurveCount = counted;
}

}  // namespace

void UpdateExpressionStates(PlotRecord& plot, bool runStart)
{
    // Most plots keep no state: their points need not look at every curve.
    if (runStart || plot.stateCurveCount != 0) UpdateCurveStates(plot, runStart);
    // GD measures against the frequency of the point whose phase the cells now hold.
    AnalysisVariables& v = Analysis().variables;
    v.previousFrequency = v.frequency;
}

int AddStepBreakpoints(PlotRecord* plot, double tmax)
{
    std::vector<CompiledExpression*> expressions = DeviceValueExpressions();
    if (plot) {
        for (auto& curve : plot->curves) {
            expressions.push_back(&curve->xExpression);
            expressions.push_back(&curve->yExpression);
        }
    }
    std::vector<double> instants;
    AddExpressionStepInstants(expressions, Breakpoints().origin, tmax, instants);
    // Instants before the start, or past the end, land nowhere.
    for (double t : instants)
        if (t >= Breakpoints().origin && t <= tmax)
            if (int rc = AddTimeBreakpoint(TimeToTick(t))) return rc;
    return 0;
}

void UpdateExpressionStates(WindowRecord* window, bool runStart)
{
    if (window && window->plot) UpdateExpressionStates(*window->plot, runStart);
}

int AddStepBreakpoints(WindowRecord* window, double tmax)
{
    return AddStepBreakpoints(window ? window->plot.get() : nullptr, tmax);
}

int ReportDifferenceErrors(WindowRecord* window)
{
    if (!window || !window->plot) return 0;
    const std::string name = window->document ? window->document->name : GetRecordTitle(window);
    return ReportDifferenceErrors(*window->plot, name);
}

}  // namespace kq5
