/*
 * Checks this program's simulation results against ngspice running the same netlist.
 * ParseReferenceCircuit turns an annotated netlist into a ReferenceCircuit, which holds one text
 * for us, one for ngspice, the analysis kind, the quantity names and the tolerances. RunNgspice
 * writes ngspice's text and a generated control block to a temporary directory, runs it in batch
 * mode, and reads back either the printed operating-point lines or a wrdata table.
 * ReferenceTest::RunOurs builds the same circuit in-process, compiles each quantity as an
 * expression and records one curve per quantity through the plotPoint hook while the analysis
 * runs. Compare splits both results into monotonic sweeps and reports the worst relative error,
 * divided by max(|reference|, floor); ComparePrinted does the same against the table printed by
 * the built program.
 */
#include "reference_support.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "../analog/program_output_support.h"
#include "../analog/run_test_support.h"
#include "analog/ac_run.h"
#include "analog/analog_state.h"
#include "analog/breakpoints.h"
#include "analog/dc_sweep_run.h"
#include "devices/linear_stamps.h"
#include "analog/noise.h"
#include "analog/numeric_output.h"
#include "analog/operating_point.h"
#include "analog/run_control.h"
#include "devices/temperature_setup.h"
#include "analog/transient_run.h"
#include "analog/transient_run_services.h"
#include "core/expr_compiler.h"
#include "core/expr_evaluator.h"
#include "core/expr_symbols.h"
#include "devices/model_temperature.h"
#include "analog/stamp_ac.h"
#include "document/node_table.h"
#include "results/plot_view_settings.h"

namespace kq5::reference {

namespace {

// Temperature at which RunOurs sets up the circuit and prepares the models before every run.
constexpr double kNominalTemperature = 27.0;
// Passed to InitExpressionRecord as the allowed kinds for each compiled quantity.
constexpr std::uint32_t kCurveKinds = 0x7C840;  // what a plot curve may hold

std::string Upper(std::string text)
{
    // The cast through unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text)
{
    // The same unsigned char cast as in Upper, for std::tolower.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits on whitespace, so a blank line gives an empty vector.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so it gives false rather than reading past
    // its end.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The control block that makes ngspice write the compared quantities.
std::string ControlBlock(const ReferenceCircuit& c, const std::string& dataFile)
{
    // Every analysis shares this header: the data file gets a first line of names and a single
    // scale in column 0, which is the layout RunNgspice reads back.
    std::string block = ".control\nset wr_singlescale\nset wr_vecnames\noption numdgt=14\nrun\n";
    switch (c.analysis) {
    // The operating point goes to the log as "name = value" lines, which RunNgspice matches with
    // regexes instead of reading a data file.
    case ReferenceAnalysis::kOp: block += "print all\n"; break;
    case ReferenceAnalysis::kNoise:
        // Noise is written from the noise1 plot, and ngQuantities are ignored here; the second
        // column is added only when parsing kept INOISE as a second quantity.
        block += "setplot noise1\nwrdata " + dataFile + " onoise_spectrum";
        if (c.quantities.size() > 1) block += " inoise_spectrum";
        block += "\n";
        break;
    case ReferenceAnalysis::kAc:
        // Adding j(0) makes a real vector (a magnitude, a phase) complex, whose imag() is 0.
        block += "wrdata " + dataFile;
        // Each AC quantity gives two columns, real then imaginary; for two quantities a row is
        // scale, re1, im1, re2, im2, which is five numbers.
        for (const std::string& q : c.ngQuantities)
            block += " real(" + Lower(q) + "+j(0)) imag(" + Lower(q) + "+j(0))";
        block += "\n";
        break;
    default:
        // Transient and DC write one real column per quantity.
        block += "wrdata " + dataFile;
        for (const std::string& q : c.ngQuantities) block += " " + Lower(q);
        block += "\n";
        break;
    }
    // ParseReferenceCircuit leaves the netlist's bare .END out of ngText, so this .end is the only
    // one and it follows the control block.
    return block + ".endc\n.end\n";
}

std::uint32_t ContextOf(ReferenceAnalysis analysis)
{
    // The context each quantity expression is compiled in; noise shares AC's because its points
    // are AC frequencies.
    switch (analysis) {
    case ReferenceAnalysis::kAc:
    case ReferenceAnalysis::kNoise: return kContextAc | kContextLimitsDialog;
    case ReferenceAnalysis::kDc: return kContextDc | kContextLimitsDialog;
    default: return kContextTransient | kContextLimitsDialog;
    }
}

int AnalysisKindOf(ReferenceAnalysis analysis)
{
    // The analysis the netlist is built for; an operating point is built as DC.
    switch (analysis) {
    case ReferenceAnalysis::kAc:
    case ReferenceAnalysis::kNoise: return kAnalysisAc;
    case ReferenceAnalysis::kOp:
    case ReferenceAnalysis::kDc: return kAnalysisDc;
    default: return kAnalysisTransient;
    }
}

// The AC run of the netlist's limits with the sweep kind its .AC line chose, as the Run command
// does it once the plot has found the noise curves.
int RunAcAnalysis(bool noise)
{
    // Each later step runs only while rc is still zero, except that the temperature range and run
    // sizes are read whatever ReadAcSweepLimits returned.
    int rc = BeginAnalysisRun();
    if (rc == 0) {
        AcRunState& a = AcRun();
        a.sweepKind = FrequencyStepKind();
        rc = ReadAcSweepLimits();
        ReadTemperatureRange(kLimitATemp);
        PlanRunSizes(1);
        // The noise flag is stored as 0 or 1 on the shared AC run state, which AcRunCase reads
        // during the run.
        a.noise = noise ? 1 : 0;
        if (rc == 0) rc = PrepareAcSweep();
        if (rc == 0) {
            int out1 = 0, out2 = 0;
            // The two output counters ResetRunState fills are not used here.
            ResetRunState(out1, out2);
            rc = RunTemperatureAndCases(nullptr, {AcRunCase, a.points, false, false});
        }
    }
    // A failure reported during the run replaces any code returned by the steps, and
    // FinishAnalysisRun is reached on every path, so the run is closed even when BeginAnalysisRun
    // failed.
    if (RunControl().failureReported) rc = 15055;
    return FinishAnalysisRun(nullptr, rc);
}

}  // namespace

// The shell's command -v exits zero only when ngspice can be found on the PATH; its output is
// discarded.
bool NgspiceInstalled() { return std::system("command -v ngspice > /dev/null 2>&1") == 0; }

ReferenceCircuit LoadReferenceCircuit(const std::string& name)
{
    // A missing file records a nonfatal failure and parses empty text, which leaves ourText empty;
    // Compare's first assertion stops on that.
    std::ifstream in(std::string(KQ5_TEST_DATA_DIR) + "/circuits/" + name + ".cir");
    EXPECT_TRUE(in.good()) << "no netlist " << name;
    std::ostringstream text;
    text << in.rdbuf();
    return ParseReferenceCircuit(name, text.str());
}

ReferenceCircuit ParseReferenceCircuit(const std::string& name, const std::string& text)
{
    // Each line is sent by its prefix: "*@" directives set up the comparison, "*NG " lines go only
    // to ngspice, "*KQ5 " lines go only to us, and any other line goes to both.
    ReferenceCircuit c;
    c.name = name;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Strips the CR of CRLF files so prefixes and .END still match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (StartsWith(line, "*@")) {
            const std::vector<std::string> w = Words(line.substr(2));
            if (w.empty()) continue;
            const std::string key = Lower(w[0]);
            if (key == "floor" && w.size() > 1) {
                // floor is the smallest magnitude a relative error is divided by, so values near
                // zero are judged against it.
                c.floor = std::stod(w[1]);
            } else if (key == "rel" && w.size() > 1) {
                c.relative = std::stod(w[1]);
            } else if (key == "at" && w.size() > 1 && Lower(w[1]) == "ours") {
                // "at ours" makes Compare interpolate ngspice at our points instead of the other
                // way round.
                c.atOurPoints = true;
            } else if (key == "temps") {
                // Each listed temperature becomes a separate ngspice run in
                // RunNgspiceAtTemperatures.
                for (std::size_t i = 1; i < w.size(); ++i) c.temperatures.push_back(std::stod(w[i]));
            } else {
                // Any other key names the analysis. A key that matches none of these leaves the
                // analysis unchanged but still replaces the quantities.
                static const std::pair<const char*, ReferenceAnalysis> kKinds[] = {
                    {"op", ReferenceAnalysis::kOp},   {"tran", ReferenceAnalysis::kTran},
                    {"ac", ReferenceAnalysis::kAc},   {"dc", ReferenceAnalysis::kDc},
                    {"noise", ReferenceAnalysis::kNoise}};
                for (const auto& [word, kind] : kKinds)
                    if (key == word) c.analysis = kind;
                c.quantities.assign(w.begin() + 1, w.end());
                c.ngQuantities = c.quantities;
                // "ours=theirs" splits into our expression and ngspice's vector; "V(OUT)=v(3)"
                // gives quantity V(OUT) and ngQuantity v(3), while a word without '=' is used as
                // is by both.
                for (std::size_t q = 0; q < c.quantities.size(); ++q) {
                    const std::size_t split = c.quantities[q].find('=');
                    if (split == std::string::npos) continue;
                    c.ngQuantities[q] = c.quantities[q].substr(split + 1);
                    c.quantities[q].resize(split);
                }
                // Noise: the output noise, and the input noise when the line names INOISE.
                if (c.analysis == ReferenceAnalysis::kNoise) {
                    const bool input = !c.quantities.empty() && Upper(c.quantities[0]) == "INOISE";
                    // Whatever other words followed, noise keeps only these fixed names, matching
                    // the columns ControlBlock writes.
                    c.quantities = {"ONOISE"};
                    if (input) c.quantities.push_back("INOISE");
                }
            }
            // The directive line stays in our text, where its leading '*' makes it a comment.
            c.ourText += line + "\n";
            continue;
        }
        if (StartsWith(line, "*NG ")) {
            c.ngText += line.substr(4) + "\n";
            continue;
        }
        if (StartsWith(line, "*KQ5 ")) {
            c.ourText += line.substr(5) + "\n";
            continue;
        }
        c.ourText += line + "\n";
        const std::vector<std::string> words = Words(line);
        // Only a single-word .END is dropped, and only from ngspice's text, so ControlBlock can
        // append the control section before its own .end.
        if (words.size() == 1 && Upper(words[0]) == ".END") continue;  // ".ENDS" closes a subcircuit
        c.ngText += line + "\n";
    }
    return c;
}

NgspiceResult RunNgspice(const ReferenceCircuit& circuit)
{
    NgspiceResult result;
    // Without ngspice the result stays unavailable and nothing is written.
    if (!NgspiceInstalled()) return result;
    result.available = true;
    // The directory name holds the process id and the circuit name, so concurrent test processes
    // and circuits write to separate directories.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kq5_ng_" + std::to_string(::getpid()) + "_" + circuit.name);
    std::filesystem::create_directories(dir);
    const std::string data = (dir / "data.txt").string();
    const std::string netlist = (dir / "circuit.cir").string();
    {
        std::ofstream out(netlist);
        out << circuit.ngText << ControlBlock(circuit, data);
    }
    // Batch mode from inside the directory, with stderr merged, so the log holds every message and
    // serves as the error text when nothing is read.
    const std::string command = "cd " + dir.string() + " && ngspice -b circuit.cir 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string log;
    if (pipe) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) log += buffer;
        ::pclose(pipe);
    }
    if (circuit.analysis == ReferenceAnalysis::kOp) {
        // Node voltages print as "v(2) = ..."; when no node is a number they print as "out = ..."
        // (branch currents carry a '#'). The second form also names ngspice's own internal
        // nodes, so it is read only when the first is absent.
        static const std::regex kLine(R"(^v\(([^)]+)\)\s*=\s*(\S+))");
        // Anchored at both ends, so a named line with anything after its value is not taken.
        static const std::regex kNamedLine(R"(^([A-Za-z_][\w.]*)\s*=\s*(\S+)\s*$)");
        std::vector<std::pair<std::string, double>> named;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, kLine))
                result.operatingPoint.emplace_back(m[1].str(), std::stod(m[2].str()));
            else if (std::regex_search(line, m, kNamedLine))
                named.emplace_back(m[1].str(), std::stod(m[2].str()));
        }
        // Named values are used only when no v(...) line matched at all.
        if (result.operatingPoint.empty()) result.operatingPoint = named;
        if (result.operatingPoint.empty()) result.error = log;
    } else {
        std::ifstream in(data);
        std::string line;
        std::getline(in, line);  // the names
        const bool complexValues = circuit.analysis == ReferenceAnalysis::kAc;
        // The column count follows quantities rather than ngQuantities, which for noise is the one
        // or two spectra that ControlBlock wrote.
        const std::size_t n = circuit.quantities.size();
        result.values.assign(n, {});
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::vector<double> v;
            for (double d; row >> d;) v.push_back(d);
            // Rows without enough numbers are skipped, such as blank or text lines; with two AC
            // quantities a row needs 5 numbers.
            if (v.size() < 1 + n * (complexValues ? 2 : 1)) continue;
            result.scale.push_back(v[0]);
            for (std::size_t q = 0; q < n; ++q)
                result.values[q].push_back(complexValues ? std::complex<double>(v[1 + 2 * q], v[2 + 2 * q])
                                                         : std::complex<double>(v[1 + q], 0.0));
        }
        // An empty scale means ngspice wrote no usable row, so the log is returned as the error.
        if (result.scale.empty()) result.error = log;
    }
    std::filesystem::remove_all(dir);
    return result;
}

NgspiceResult RunNgspiceAtTemperatures(const ReferenceCircuit& circuit)
{
    // Without a temps directive there is a single run at ngspice's default temperature.
    if (circuit.temperatures.empty()) return RunNgspice(circuit);
    NgspiceResult joined;
    for (const double t : circuit.temperatures) {
        ReferenceCircuit one = circuit;
        // Each run appends a .temp line; the scales are concatenated, so a series of temperatures
        // becomes consecutive sweeps that SplitSweeps separates where the scale turns back.
        one.ngText += ".temp " + std::to_string(t) + "\n";
        NgspiceResult r = RunNgspice(one);
        joined.available = r.available;
        joined.error += r.error;
        // Stops at the first run that is unavailable or failed, keeping the error text collected
        // so far.
        if (!r.available || !r.error.empty()) break;
        joined.scale.insert(joined.scale.end(), r.scale.begin(), r.scale.end());
        joined.values.resize(r.values.size());
        for (std::size_t q = 0; q < r.values.size(); ++q)
            joined.values[q].insert(joined.values[q].end(), r.values[q].begin(), r.values[q].end());
    }
    return joined;
}

std::vector<OurCurve> SplitSweeps(const OurCurve& curve)
{
    std::vector<OurCurve> sweeps;
    double direction = 0.0;
    for (std::size_t i = 0; i < curve.x.size(); ++i) {
        // Example: x = 0,1,2,0,1 sets direction +1 at 1; at the second 0, (0-2)*1 < 0 starts a new
        // segment, giving [0,1,2] and [0,1].
        const bool restart = sweeps.empty() || (direction != 0.0 && (curve.x[i] - curve.x[i - 1]) * direction < 0.0);
        if (restart) {
            sweeps.emplace_back();
            direction = 0.0;
        } else if (direction == 0.0) {
            direction = curve.x[i] > curve.x[i - 1] ? 1.0 : -1.0;
        }
        sweeps.back().x.push_back(curve.x[i]);
        sweeps.back().y.push_back(curve.y[i]);
    }
    // A falling sweep is compared as a rising one.
    for (OurCurve& sweep : sweeps) {
        // Reversing makes every segment ascend, which InterpolateCurve's lower_bound needs.
        if (sweep.x.size() > 1 && sweep.x.back() < sweep.x.front()) {
            std::reverse(sweep.x.begin(), sweep.x.end());
            std::reverse(sweep.y.begin(), sweep.y.end());
        }
    }
    return sweeps;
}

bool InterpolateCurve(const OurCurve& curve, double x, bool logScale, std::complex<double>& value)
{
    const std::vector<double>& xs = curve.x;
    if (xs.empty()) return false;
    // Points of a log sweep are matched relative to their own frequency: a slack taken from the
    // top of a sweep over decades would swallow the lowest points whole.
    const double span = std::max(std::abs(xs.back() - xs.front()), std::abs(xs.back()));
    // For a log sweep at 10 Hz the slack is 1e-8 Hz; for a linear sweep from 0 to 1e-3 it is 1e-12
    // for every point.
    const double slack = logScale && x > 0.0 ? 1e-9 * x : 1e-9 * span;
    if (x < xs.front() - slack || x > xs.back() + slack) return false;
    auto it = std::lower_bound(xs.begin(), xs.end(), x);
    // Reached only when x is above the last point but within the slack, so the last value is used.
    if (it == xs.end()) {
        value = curve.y.back();
        return true;
    }
    std::size_t j = static_cast<std::size_t>(it - xs.begin());
    // A point within the slack is taken exactly; j == 0 means x sits at or just below the first
    // point.
    if (std::abs(xs[j] - x) <= slack || j == 0) {
        value = curve.y[j];
        return true;
    }
    const std::size_t i = j - 1;
    double a = xs[i], b = xs[j], t = x;
    // Log sweeps interpolate in log x when every value is positive: between 10 and 100, x = 31.62
    // gives w = 0.5.
    if (logScale && a > 0.0 && b > 0.0 && t > 0.0) {
        a = std::log(a);
        b = std::log(b);
        t = std::log(t);
    }
    // Two equal abscissas give the left point's value instead of dividing by zero.
    const double w = b == a ? 0.0 : (t - a) / (b - a);
    value = curve.y[i] + (curve.y[j] - curve.y[i]) * w;
    return true;
}

Disagreement CompareCurve(const OurCurve& ours, const std::vector<double>& scale,
                          const std::vector<std::complex<double>>& theirs, const ReferenceCircuit& circuit,
                          bool swapped)
{
    Disagreement d;
    const bool logScale = circuit.analysis == ReferenceAnalysis::kAc || circuit.analysis == ReferenceAnalysis::kNoise;
    for (std::size_t i = 0; i < scale.size() && i < theirs.size(); ++i) {
        std::complex<double> value;
        // A transient started from initial conditions prints no point at its start (no
        // operating point was computed); ngspice prints the initial state there.
        if (circuit.analysis == ReferenceAnalysis::kTran && !swapped && !ours.x.empty() && scale[i] < ours.x.front())
            continue;
        if (!InterpolateCurve(ours, scale[i], logScale, value)) {
            // A point outside the interpolated curve forces a failing worst value but is not
            // counted in compared.
            d.worst = std::max(d.worst, 1e300);  // ngspice has a point beyond our run
            d.at = scale[i];
            continue;
        }
        ++d.compared;
        const std::complex<double> mine = swapped ? theirs[i] : value;
        const std::complex<double> reference = swapped ? value : theirs[i];
        const double error = std::abs(mine - reference) / std::max(std::abs(reference), circuit.floor);
        // Ties go to the later point, so the reported location is the last of the equally worst.
        if (error >= d.worst) {
            d.worst = error;
            d.at = scale[i];
            d.ours = mine;
            d.theirs = reference;
        }
    }
    return d;
}

int RunProgram(const std::vector<std::pair<std::string, std::string>>& files, const std::string& jobs,
               const std::string& result, std::string& text)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kq5_ref_batch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const auto& [name, content] : files) std::ofstream(dir / name) << content;
    std::ofstream(dir / "jobs.txt") << jobs;
    const int status = test::RunProgramOnCommandFile(dir, "jobs.txt");
    std::ifstream in(dir / result);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return status;
}

std::string ComparePrinted(const ReferenceCircuit& circuit, const std::string& analysisSwitch)
{
    const NgspiceResult theirs = RunNgspice(circuit);
    EXPECT_TRUE(theirs.error.empty()) << "ngspice failed:\n" << theirs.error;
    EXPECT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    if (!theirs.error.empty() || test::ProgramPath().empty()) return {};
    // The switch chooses the output file: "/T" reads .TNO, any other switch reads .DNO.
    const std::string extension = analysisSwitch == "/T" ? ".TNO" : ".DNO";
    std::string output;
    const int status =
        RunProgram({{"printed.cir", circuit.ourText}}, "printed.cir " + analysisSwitch + "\n", "printed" + extension, output);
    EXPECT_EQ(status, 0) << output;
    const std::vector<test::ValueTable> tables = test::ValueTables(output);
    EXPECT_EQ(tables.size(), 1u) << output;
    if (tables.size() != 1) return output;
    const test::ValueTable& table = tables[0];
    EXPECT_EQ(table.names.size(), circuit.quantities.size() + 1) << output;
    for (std::size_t q = 0; q < circuit.quantities.size() && q + 1 < table.units.size(); ++q) {
        OurCurve printed;
        for (const std::vector<double>& row : table.rows) {
            // Rows whose length differs from the unit row are skipped; values are scaled by the
            // unit factor of their column.
            if (row.size() != table.units.size()) continue;
            printed.x.push_back(row[0] * test::UnitFactor(table.units[0]));
            printed.y.emplace_back(row[q + 1] * test::UnitFactor(table.units[q + 1]), 0.0);
        }
        const Disagreement d =
            CompareCurve(OurCurve{theirs.scale, theirs.values[q]}, printed.x, printed.y, circuit, true);
        // Every printed row must fall inside ngspice's range, since rows outside it are not
        // counted.
        EXPECT_EQ(d.compared, static_cast<int>(table.rows.size())) << circuit.quantities[q] << "\n" << output;
        EXPECT_LE(d.worst, circuit.relative) << circuit.name << " " << circuit.quantities[q] << " at " << d.at
                                             << ": printed " << d.ours << " ngspice " << d.theirs;
        std::printf("[reference] %s %s printed: %d rows, worst relative error %.3g at %g\n", circuit.name.c_str(),
                    circuit.quantities[q].c_str(), d.compared, d.worst, d.at);
    }
    return output;
}

void ReferenceTest::SetUp()
{
    // Each test starts with the solver and run loop states reset, and with a per-process scratch
    // directory for the netlists RunOurs writes.
    BuildTest::SetUp();
    ResetAnalogSolverStateForTests();
    solver_test::ResetRunLoopStatesForTests();
    scratch_ = (std::filesystem::temp_directory_path() / ("kq5_ref_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(scratch_);
}

void ReferenceTest::TearDown()
{
    // Releases breakpoints, the noise table, stamp sets and the output unit, and resets run state,
    // so the next test does not inherit this one's run.
    ClearTimeBreakpoints();
    FreeNoiseTable();
    FreeAllStampSets();
    CloseNumericOutputUnit();
    ResetAcStampStateForTests();
    ResetRunServicesForTests();
    ResetRunControlForTests();
    ResetAnalogSolverStateForTests();
    BuildTest::TearDown();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(scratch_, ignored);
}

int ReferenceTest::RunOurs(const ReferenceCircuit& circuit, std::vector<OurCurve>& curves)
{
    record_->title = scratch_ + "/" + circuit.name + ".cir";
    // On the disk too, as a user's netlist is: its .SUBCKT definitions are read from there.
    std::ofstream(record_->title, std::ios::binary) << circuit.ourText;
    if (int rc = BuildText(circuit.ourText, AnalysisKindOf(circuit.analysis))) {
        ADD_FAILURE() << "build: " << LastShownText();
        return rc;
    }
    // Run control refers to this window's record during the analysis.
    RunControl().circuitWindow = record_;
    // The analysis lines chose the transient and AC run options (operating point or UIC, the
    // frequency step); the DC options are those the analysis start gives a circuit.
    if (record_->plot) PlotViewOf(record_->plot).optionWord[kAnalysisDc] = kDefaultDcOptions;
    // An operating point returns here after solving, leaving curves empty; CompareOperatingPoint
    // reads the solution vector instead.
    if (int rc = SetCircuitTemperature(kNominalTemperature)) return rc;
    PrepareModelsAtTemperature(kNominalTemperature);
    if (circuit.analysis == ReferenceAnalysis::kOp) return solver_test::RunTestOperatingPoint(kRunKindTransient);

    // One compiled expression and one curve per quantity, indexed alike.
    std::vector<CompiledExpression> expressions(circuit.quantities.size());
    curves.assign(circuit.quantities.size(), {});
    for (std::size_t q = 0; q < expressions.size(); ++q) {
        ExpressionRequest request;
        InitExpressionRecord(circuit.quantities[q], &expressions[q], ContextOf(circuit.analysis), kCurveKinds, request);
        if (int rc = CompileExpression(request)) {
            ADD_FAILURE() << "cannot compile " << circuit.quantities[q] << ": " << LastShownText();
            return rc;
        }
    }
    // Device currents of an AC point come from the stampers' current pass, as the plots ask.
    AcRun().deviceQuantities = false;
    // Turned on when any quantity depends on a current.
    for (const CompiledExpression& e : expressions)
        if (e.dependencies & kDependsCurrent) AcRun().deviceQuantities = true;
    const ReferenceAnalysis analysis = circuit.analysis;
    int failedEvaluations = 0;
    // Called at each output point: x is the time, the AC frequency or the first DC source's value.
    // Only the first failed evaluation is reported, but its value is still appended so every curve
    // stays aligned with x.
    RunServices().plotPoint = [&](WindowRecord*) {
        double x = AnalogSolver().time;
        if (analysis == ReferenceAnalysis::kAc || analysis == ReferenceAnalysis::kNoise) x = AcRun().f;
        if (analysis == ReferenceAnalysis::kDc) x = DcSweep().value1;
        for (std::size_t q = 0; q < expressions.size(); ++q) {
            std::complex<double> value;
            // A value the plot could not show is a failure, however small the error it hides.
            if (const int rc = EvaluateExpression(expressions[q], value); rc != 0 && failedEvaluations++ == 0)
                ADD_FAILURE() << circuit.quantities[q] << " at " << x << ": evaluation failed with " << rc;
            curves[q].x.push_back(x);
            curves[q].y.push_back(value);
        }
    };
    int rc = 0;
    switch (analysis) {
    case ReferenceAnalysis::kTran: rc = TransientAnalysisRun(nullptr); break;
    case ReferenceAnalysis::kDc: rc = RunDcSweep(); break;
    // AC and noise both go through RunAcAnalysis, which differs only in the noise flag.
    default: rc = RunAcAnalysis(analysis == ReferenceAnalysis::kNoise); break;
    }
    // Cleared before the expressions and curves it captures by reference go out of scope, then
    // each expression is freed.
    RunServices().plotPoint = nullptr;
    for (CompiledExpression& e : expressions) FreeCompiledExpression(e);
    if (rc) ADD_FAILURE() << "run: " << rc << " " << LastShownText();
    return rc;
}

void ReferenceTest::CompareOperatingPoint(const ReferenceCircuit& circuit, const NgspiceResult& theirs)
{
    double worst = 0.0;
    std::string worstNode;
    for (const auto& [name, expected] : theirs.operatingPoint) {
        const std::int32_t node = LookupNodeNumber(CircuitNodeTable(), name, 0, kNodeAnalog);
        ASSERT_GT(node, 0) << name;
        const double value = SolutionVector()[static_cast<std::size_t>(node)];
        const double error = std::abs(value - expected) / std::max(std::abs(expected), circuit.floor);
        EXPECT_LE(error, circuit.relative) << circuit.name << " node " << name << ": " << value << " vs " << expected;
        if (error >= worst) {
            worst = error;
            worstNode = name;
        }
    }
    std::printf("[reference] %s op: %zu nodes, worst relative error %.3g at %s\n", circuit.name.c_str(),
                theirs.operatingPoint.size(), worst, worstNode.c_str());
}

// Loads the netlist of that name from the test data directory and compares it.
void ReferenceTest::Compare(const std::string& name) { Compare(LoadReferenceCircuit(name)); }

void ReferenceTest::Compare(const ReferenceCircuit& circuit)
{
    ASSERT_FALSE(circuit.ourText.empty());
    const NgspiceResult theirs = RunNgspiceAtTemperatures(circuit);
    ASSERT_TRUE(theirs.available) << "ngspice is not installed (Debian package ngspice; bash tools/setup.sh installs it)";
    ASSERT_TRUE(theirs.error.empty()) << "ngspice failed:\n" << theirs.error;

    std::vector<OurCurve> curves;
    ASSERT_EQ(RunOurs(circuit, curves), 0);
    if (circuit.analysis == ReferenceAnalysis::kOp) {
        CompareOperatingPoint(circuit, theirs);
        return;
    }
    for (std::size_t q = 0; q < curves.size(); ++q) {
        // The DC sweep adapts its step and need not land on ngspice's values: ngspice runs on
        // a fine grid and is interpolated onto ours. A nested sweep is one segment per value
        // of the second source in both.
        const bool atOurPoints = circuit.analysis == ReferenceAnalysis::kDc || circuit.atOurPoints;
        // Both sides are split into sweeps; ngspice's temperature runs, joined end to end, become
        // separate sweeps here.
        const std::vector<OurCurve> mine = SplitSweeps(curves[q]);
        const std::vector<OurCurve> reference = SplitSweeps(OurCurve{theirs.scale, theirs.values[q]});
        EXPECT_EQ(mine.size(), reference.size()) << circuit.quantities[q] << ": sweeps";
        Disagreement d;
        for (std::size_t k = 0; k < mine.size() && k < reference.size(); ++k) {
            // At our points ngspice's segment is interpolated onto ours (swapped); otherwise ours
            // is interpolated at ngspice's points.
            const Disagreement part = atOurPoints
                                          ? CompareCurve(reference[k], mine[k].x, mine[k].y, circuit, true)
                                          : CompareCurve(mine[k], reference[k].x, reference[k].y, circuit);
            // Our sweep covers ngspice's: from its initial to its final value.
            if (circuit.analysis == ReferenceAnalysis::kDc && !mine[k].x.empty() && !reference[k].x.empty()) {
                // The end points must match to 1e-9 of ngspice's span; a 10 V sweep allows 1e-8 V.
                const double span = std::abs(reference[k].x.back() - reference[k].x.front());
                EXPECT_NEAR(mine[k].x.front(), reference[k].x.front(), span * 1e-9) << circuit.quantities[q] << ": start";
                EXPECT_NEAR(mine[k].x.back(), reference[k].x.back(), span * 1e-9) << circuit.quantities[q] << ": end";
            }
            // The merged result keeps the worst segment's location and values but the total count
            // of compared points.
            d.compared += part.compared;
            if (part.worst >= d.worst) {
                const int compared = d.compared;
                d = part;
                d.compared = compared;
            }
        }
        EXPECT_GT(d.compared, 0) << circuit.quantities[q];
        EXPECT_LE(d.worst, circuit.relative)
            << circuit.name << " " << circuit.quantities[q] << " at " << d.at << ": ours " << d.ours << " ngspice "
            << d.theirs << " (" << curves[q].x.size() << " points of ours, " << theirs.scale.size() << " of ngspice)";
        // Setting KQ5_REFERENCE_DUMP prints the real part of every point we produced.
        if (std::getenv("KQ5_REFERENCE_DUMP"))
            for (std::size_t i = 0; i < curves[q].x.size(); ++i)
                std::printf("  ours %g %g\n", curves[q].x[i], curves[q].y[i].real());
        std::printf("[reference] %s %s: %d points, worst relative error %.3g at %g\n", circuit.name.c_str(),
                    circuit.quantities[q].c_str(), d.compared, d.worst, d.at);
    }
}

}  // namespace kq5::reference
