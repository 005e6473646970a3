/*
 * Keeps one process-wide Monte Carlo state, reached through MonteCarloRun, and drives an
 * analysis's perturbed runs from it. SetMonteCarloRunCount fixes the run count at analysis start
 * and compiles the Report When condition. BeginMonteCarlo then decides, for each temperature,
 * whether the runs vary anything, and builds the ascending Gaussian population. Before each run,
 * PerturbModels draws the ten group values and varies the toleranced models. After a run,
 * CheckMonteCarloFailure evaluates Report When and has WriteMonteCarloFailure list the varied
 * models, and EndMonteCarloRun puts the nominal values back.
 */
#include "analyses/monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>

#include "analog/analog_state.h"
#include "core/analysis_state.h"
#include "analog/batch_run.h"
#include "analog/run_control.h"
#include "analog/model_layers.h"
#include "analyses/monte_carlo_models.h"
#include "analyses/performance_expression.h"
#include "results/run_state.h"
#include "ui/color_table.h"
#include "ui/usage_file.h"
#include "ui/window_record.h"
#include "core/engineering_numbers.h"
#include "core/expr_compiler.h"
#include "core/expr_evaluator.h"
#include "core/expr_symbols.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "core/device_record_fields.h"
#include "document/circuit_document.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "plots/plot_setup.h"
#include "platform/message.h"
#include "core/random15.h"
#include "generated/commands.h"

namespace kq5 {

namespace {

// Operand kinds Report When may use (curves and analysis values), as the plots bind them.
constexpr std::uint32_t kReportWhenKinds = 0x840;
constexpr int kMsgCantFindExpression = 13781;

// Everything the runs of one analysis share. populationCount counts the filled entries of
// population, which is allocated larger than the build fills. reportWhen is empty when its
// instruction count is 0, and the readers here test that count.
struct MonteCarloState {
    std::vector<double> population;  // kGaussianPopulationSize entries once built
    int populationCount = 0;
    std::array<double, kMonteCarloGroupCount> groupRandom{};
    CompiledExpression reportWhen;
    std::string reportWhenText;
    bool steppingWarned = false;  // 15004 is shown once per analysis
    bool failedSetup = false;     // Report When did not compile: the runs wait for a mended text
};

// A function-local static, built on first call and shared by every function here, so the
// population and Report When stay in place from one analysis to the next until they are freed.
MonteCarloState& MonteCarloRun()
{
    static MonteCarloState s;
    return s;
}

// Returns 0 when there is no document or the kind is out of range, and 0 reads as Monte Carlo off
// with the Normal distribution.
std::uint32_t CurrentOptionsWord()
{
    const CircuitDocument* document = MonteCarloDocument();
    const int kind = Analysis().analysisKind;
    if (!document || kind < 0 || kind >= kAnalysisKindCount) return 0;
    return document->monteCarlo[static_cast<std::size_t>(kind)].options;
}

bool StatusOn() { return (CurrentOptionsWord() & kMonteCarloOn) != 0; }

// Whether every performance function of the expression measures a curve that the window plots.
bool MeasuresPlottedCurves(const CompiledExpression& expression, const WindowRecord* window)
{
    if (expression.subExpressions.empty()) return true;
    // An expression that has performance functions but no plotted window fails; one with no
    // performance functions has already passed.
    if (!window || !window->plot) return false;
    const PlotRecord& plot = *window->plot;
    return std::all_of(expression.subExpressions.begin(), expression.subExpressions.end(), [&](const auto& measured) {
        return std::any_of(plot.curves.begin(), plot.curves.end(), [&](const auto& curve) {
            // Each measured sub-expression must match the Y expression of at least one non-null
            // curve.
            return curve && SameCompiledExpression(curve->yExpression, *measured);
        });
    });
}

}  // namespace

// -0.0f compares equal to 0.0f, so a negative zero also means no tolerance.
bool IsNoTolerance(float tolerance) { return tolerance == 0.0f || tolerance == -1.0f; }

int CurrentMonteCarloDistribution()
{
    const int code = static_cast<int>(CurrentOptionsWord() & kMonteCarloDistributionMask);
    // An unset code (0) acts as Normal; any other code is returned as it stands.
    return code == 0 ? kDistributionNormal : code;
}

// ---- population and random values ------------------------------------------------------------

int BuildGaussianPopulation()
{
    MonteCarloState& s = MonteCarloRun();
    // The vector only grows here: a larger one from an earlier build is kept, and its entries are
    // overwritten below.
    if (s.population.size() < static_cast<std::size_t>(kGaussianPopulationSize))
        s.population.assign(static_cast<std::size_t>(kGaussianPopulationSize), 0.0);
    int n = 0;
    // x starts one step below 7, so the 101 steps of 0.06 cover 7.00 to 13.00, three standard
    // deviations either side of the offset 10.
    double x = 6.94;
    for (int k = 1; k <= 101; ++k) {
        x += 0.06;
        const double exponent = std::clamp(-0.5 * (x - 10.0) * (x - 10.0), -150.0, 150.0);
        // Each x gets round(120 times the standard normal density at x - 10) copies: at x = 10
        // that is floor(47.87 + 0.5) = 48, and at x = 11 it is floor(29.04 + 0.5) = 29. Because x
        // rises, the entries come out in ascending order.
        const int m = static_cast<int>(std::floor(120.0 * 0.3989422804014326 * std::exp(exponent) + 0.5));
        for (int i = 0; i < m; ++i) {
            // On overflow the entries filled so far are kept and counted, so PerturbValue still
            // draws from the partial table.
            if (n >= kGaussianPopulationFill) {
                s.populationCount = n;
                return kMsgPopulationExceeded;
            }
            s.population[static_cast<std::size_t>(n++)] = x;
        }
    }
    s.populationCount = n;
    return 0;
}

std::span<const double> GaussianPopulation()
{
    const MonteCarloState& s = MonteCarloRun();
    // Covers only the filled entries, so the span is empty before a build or after
    // FreeGaussianPopulation.
    return {s.population.data(), static_cast<std::size_t>(s.populationCount)};
}

std::span<const double> GroupRandomTable() { return MonteCarloRun().groupRandom; }

double PerturbValue(double nominal, double tolerance, int distribution, int group)
{
    const MonteCarloState& s = MonteCarloRun();
    // Parameters of the same group share the run's group value, so they move together. An
    // out-of-range group, such as -1, draws a fresh value on every call.
    const double u = group >= 0 && group < kMonteCarloGroupCount ? s.groupRandom[static_cast<std::size_t>(group)]
                                                                 : Random15Unit();
    // Only the Normal and Linear codes are taken as given; every other code, Worst Case included,
    // defers to the analysis's distribution.
    const int method = distribution == kDistributionNormal || distribution == kDistributionLinear
                           ? distribution
                           : CurrentMonteCarloDistribution();
    switch (method) {
    case kDistributionLinear:
        // A uniform value within nominal plus or minus tolerance: u = 0 gives nominal - tolerance,
        // and u = 0.75 gives nominal + tolerance/2.
        return nominal + (2.0 * u - 1.0) * tolerance;
    case kDistributionWorstCase:
        // Always one of the two bounds, never nominal: u = 0.5 gives nominal + tolerance.
        return u > 0.5 ? nominal - tolerance : nominal + tolerance;
    default: {
        // Without a built population, the normal case leaves the value at nominal.
        if (s.populationCount < 1) return nominal;
        // u reaches 1 exactly; the index stays within the population either way.
        const int j = std::clamp(static_cast<int>(s.populationCount * u), 1, s.populationCount);
        const double z = s.population[static_cast<std::size_t>(j - 1)] - 10.0;
        const double sd = GlobalOptions().values.sd;
        // The tolerance spans sd standard deviations. With sd = 3, a sample at z = 3 gives nominal
        // + tolerance and z = 1 gives a third of that; sd = 0 keeps the value nominal.
        return sd != 0.0 ? nominal + z * tolerance / sd : nominal;
    }
    }
}

// ---- the runs --------------------------------------------------------------------------------

void SetMonteCarloRunCount(WindowRecord* analysisWindow)
{
    AnalysisRunState& run = RunState();
    MonteCarloState& s = MonteCarloRun();
    s.steppingWarned = false;
    // Clears the run's setup failure only when this module set it, so a failure raised elsewhere
    // survives the restart.
    if (s.failedSetup) run.setupFailed = false;
    s.failedSetup = false;
    RestartFixedRandom15();
    FreeReportWhenExpression();
    CircuitDocument* document = MonteCarloDocument();
    const int kind = Analysis().analysisKind;
    if (!document || kind < 0 || kind >= kAnalysisKindCount) return;
    MonteCarloOptions& options = document->monteCarlo[static_cast<std::size_t>(kind)];
    // A probe does one run. Under stepping, the count is left as stepping set it. With Monte Carlo
    // off, the count is one.
    if (RunControl().probeFlag) {
        run.runCount = 1;
    } else if (!run.steppingActive) {
        if (!(options.options & kMonteCarloOn)) {
            run.runCount = 1;
        } else {
            const double wanted = std::trunc(ParseNumber(options.runs));
            if (wanted != 0.0) CountCommandUse(kUsageMonteCarlo);
            // A runs text that parses as NaN counts as one run; any other value is clamped to
            // 1..30000, so "50000" gives 30000 and "0" gives 1.
            const int count = static_cast<int>(std::clamp(std::isnan(wanted) ? 1.0 : wanted, 1.0,
                                                          static_cast<double>(kMaxMonteCarloRuns)));
            // A clamped count is written back to the document. A text such as "2.5" truncates to
            // 2, equals its own truncation and keeps its text.
            if (count != wanted) options.runs = std::to_string(count);
            run.runCount = count;
        }
    }
    // With a single run there is nothing to report on, so no Report When is compiled.
    if (run.runCount <= 1) return;
    std::string text = options.performance;
    FoldRepeatedSigns(text);
    // An empty condition lets the runs go ahead with no failure report.
    if (text.empty()) return;
    ExpressionRequest request;
    // The condition compiles for this analysis kind in performance context and may name only the
    // operand kinds in kReportWhenKinds.
    InitExpressionRecord(text, &s.reportWhen, (1u << kind) | kContextPerformance, kReportWhenKinds, request);
    request.window = analysisWindow;
    int failed = CompileExpression(request);
    // A performance function measures a curve of the analysis window: one of an expression that
    // no curve plots measures nothing, and the report would stay empty whatever the runs do.
    if (failed == 0 && !MeasuresPlottedCurves(s.reportWhen, analysisWindow)) {
        ReportMessage("WE", analysisWindow, kMsgCantFindExpression, text.c_str());
        failed = kMsgAlreadyReported;
    }
    // A failed compile holds the runs back through setupFailed. Outside batch runs, a posted
    // command opens the Options dialog so the text can be mended; the next call here clears the
    // flag.
    if (failed != 0) {
        FreeCompiledExpression(s.reportWhen);
        run.setupFailed = true;
        s.failedSetup = true;
        if (BatchRun().flags == 0)
            win::PostMessage(AppFrameWindow(), win::WM_COMMAND, cmd::kMcOptions, 0);
        return;
    }
    // The unfolded text is kept for the heading of the failure report.
    s.reportWhenText = options.performance;
}

int BeginMonteCarlo()
{
    AnalysisRunState& run = RunState();
    MonteCarloState& s = MonteCarloRun();
    const bool on = StatusOn();
    // Monte Carlo varies nothing while stepping is active, even when there is more than one run.
    run.monteCarloActive = run.runCount > 1 && !run.steppingActive && on;
    // The clash warning needs a runs text of at least 2. It appears once per analysis, because
    // steppingWarned is cleared again only at analysis start.
    if (on && run.steppingActive && !s.steppingWarned) {
        const CircuitDocument* document = MonteCarloDocument();
        const int kind = Analysis().analysisKind;
        if (document && ParseNumber(document->monteCarlo[static_cast<std::size_t>(kind)].runs) >= 2.0) {
            s.steppingWarned = true;
            ReportMessage("WE", RunControl().circuitWindow, kMsgMonteCarloAndStepping);
        }
    }
    if (!run.monteCarloActive) return 0;
    try {
        // The population is rebuilt for every temperature. If allocation fails, there is no
        // population, normal draws stay nominal, and insufficient memory is returned.
        s.population.assign(static_cast<std::size_t>(kGaussianPopulationSize), 0.0);
    } catch (const std::bad_alloc&) {
        s.populationCount = 0;
        return kMsgInsufficientMemory;
    }
    // Any build failure is returned as the population overflow message.
    return BuildGaussianPopulation() != 0 ? kMsgPopulationExceeded : 0;
}

void PerturbModels()
{
    MonteCarloState& s = MonteCarloRun();
    // The group values are drawn before the early return, so every run, nominal ones included,
    // takes ten draws from the random sequence.
    for (double& u : s.groupRandom) u = Random15Unit();
    const AnalysisRunState& run = RunState();
    // The case counter is raised before this call, so run 1 of each temperature stands here with
    // index 1: it keeps the nominal values, and a worst-case analysis shows its nominal curve.
    if (run.runIndex <= 1 || !run.monteCarloActive) return;
    // An AKO model takes its base's value after the base's LOT, wherever the two stand in the
    // list: the models with a base follow the others in the first pass.
    for (int type = 0; type < kModelTypeCount; ++type) {
        const LinkedList& list = Models().evaluated[static_cast<std::size_t>(type)];
        for (EvaluatedModel& model : ListRecords<EvaluatedModel>(list))
            if (!HasAkoBase(model)) PerturbModel(model, 0);
        for (EvaluatedModel& model : ListRecords<EvaluatedModel>(list))
            if (HasAkoBase(model)) PerturbModel(model, 0);
        // Once every model of the type has had pass 0, each model takes pass 1.
        for (EvaluatedModel& model : ListRecords<EvaluatedModel>(list)) PerturbModel(model, 1);
    }
}

void EndMonteCarloRun()
{
    AnalysisRunState& run = RunState();
    if (run.runIndex >= 1 && run.monteCarloActive) {
        // A run the user stopped did not complete, so it is taken off the index before the nominal
        // parameters are restored.
        if (run.stoppedByUser) --run.runIndex;
        RestoreNominalModelParams();
    }
    // Recorded whether or not Monte Carlo was active.
    run.lastRunReached = run.runIndex;
}

void CheckMonteCarloFailure()
{
    MonteCarloState& s = MonteCarloRun();
    if (s.reportWhen.instructions.count == 0) return;
    // Performance functions in the condition (the Options dialog's Functions button puts them
    // there) measure the run just stored in the analysis window.
    WindowRecord* window = RunControl().analysisWindow;
    // Measures the last stored run: a store of 5 runs gives index 4. No window, no plot or an
    // empty store gives 0.
    const int run = window && window->plot ? std::max(window->plot->store.runCount - 1, 0) : 0;
    const PerformanceFunctionHandler measure = MakePerformanceFunctionHandler(window, run);
    EvaluationInputs inputs;
    inputs.performance = &measure;
    std::complex<double> value;
    // An evaluation error writes no report; any nonzero real part counts as a failure.
    if (EvaluateExpression(s.reportWhen, value, inputs) != 0) return;
    if (value.real() != 0.0) WriteMonteCarloFailure();
}

void WriteMonteCarloFailure()
{
    const int unit = Analog().numericOutputUnit;
    bool first = true;
    for (int type = 0; type < kModelTypeCount; ++type) {
        for (EvaluatedModel& model : ListRecords<EvaluatedModel>(Models().evaluated[static_cast<std::size_t>(type)])) {
            // Lists only models that have a tolerance and whose values this run moved from
            // nominal.
            if (!HasTolerance(model) || !DiffersFromNominal(model)) continue;
            std::string text = FormatRunModelStatement(model);
            // A statement with no '=' carries no parameter values, so it is left out.
            if (text.find('=') == std::string::npos) continue;
            // Carriage returns are dropped so the statement stays on one line.
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            // The heading appears once, before the first listed model, and not at all when no
            // model qualifies. Its wording, the "model for:" line and the .MODEL line after it are
            // what ReadFailedCases parses, so the three must change together.
            if (first) UnitPrintf(unit, "%s occured for the following parameters:\n", MonteCarloRun().reportWhenText.c_str());
            first = false;
            WriteUnitText(unit, "model for:");
            for (const std::string& part : PartsUsingModel(model)) UnitPrintf(unit, "%s ", part.c_str());
            WriteUnitText(unit, "\n");
            WriteUnitText(unit, text);
            WriteUnitText(unit, "\n");
        }
    }
}

void FreeGaussianPopulation()
{
    MonteCarloState& s = MonteCarloRun();
    // Swapping with an empty vector releases the storage, which clear would keep. The zero count
    // keeps normal draws at nominal until the next build.
    std::vector<double>().swap(s.population);
    s.populationCount = 0;
}

void FreeReportWhenExpression()
{
    FreeCompiledExpression(MonteCarloRun().reportWhen);
    MonteCarloRun().reportWhenText.clear();
}

bool HasReportWhenExpression() { return MonteCarloRun().reportWhen.instructions.count != 0; }

void ResetMonteCarloForTests()
{
    FreeGaussianPopulation();
    FreeReportWhenExpression();
    MonteCarloRun().groupRandom.fill(0.0);
    MonteCarloRun().steppingWarned = false;
}

}  // namespace kq5
