// Drawn circuits of every kind of model a drawn part carries, exported in the three dialects as
// the window's ToSpice command exports them and run back through the batch: each export reads
// back to the drawing's answer, keeps the model's values it can carry and says in a comment what
// it cannot; ngspice runs the Spice3 export of the standard SPICE models as the batch runs the
// drawing.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../analog/program_output_support.h"
#include "../netlist/spice_export_test_support.h"
#include "core/engineering_numbers.h"
#include "drawn_circuit_support.h"
#include "netlist/spice_export.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

struct ModelCase {
    ModelCase(const char* n, std::string m, std::string r, std::string t, std::vector<std::string> p)
        : name(n), models(std::move(m)), range(std::move(r)), temperature(std::move(t)), printed(std::move(p)) {}
    const char* name;
    Drawing drawing;
    std::string models;    // the text area
    std::string range;     // the transient's time range
    std::string temperature;
    std::vector<std::string> printed;
    // Dialects whose export the batch is to run to the drawing's answer.
    std::vector<SpiceDialect> sameAnswer = {kSpiceDialect2G, kSpiceDialectPspice, kSpiceDialectSpice3};
    // Texts each dialect's export must hold (a kept value, a comment on what it cannot carry).
    std::map<SpiceDialect, std::vector<std::string>> holds;
    bool ngspice = true;  // the Spice3 export is standard SPICE
    bool everyExportRuns = true;
};

// The rows of the first value table of a numeric output file, each a list of cells.
std::vector<std::vector<std::string>> TableCells(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (!inTable) {
            inTable = test::IsUnitsLine(line);
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> cells;
        for (std::string word; words >> word;) cells.push_back(word);
        if (cells.empty()) break;
        rows.push_back(cells);
    }
    return rows;
}

// The units line's scale factor of each column.
std::vector<double> ColumnFactors(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!test::IsUnitsLine(line)) continue;
        std::vector<double> factors;
        std::istringstream units(line);
        for (std::string unit; units >> unit;) factors.push_back(test::UnitFactor(unit));
        return factors;
    }
    return {};
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    std::erase(text, '\r');
    return text;
}

// The batch's numeric output of an export against the drawing's: the same rows, each number
// within the printed precision, each digital state the same.
void ExpectSameTable(const std::string& drawn, const std::string& exported, const std::string& what)
{
    const std::vector<std::vector<std::string>> a = TableCells(drawn), b = TableCells(exported);
    const std::vector<double> fa = ColumnFactors(drawn), fb = ColumnFactors(exported);
    ASSERT_FALSE(a.empty()) << drawn;
    ASSERT_EQ(a.size(), b.size()) << what << "\n" << exported;
    std::vector<double> span(fa.size(), 0.0);
    for (const auto& row : a)
        for (std::size_t c = 0; c < row.size() && c < fa.size(); ++c)
            span[c] = std::max(span[c], std::abs(ParseNumber(row[c]) * fa[c]));
    for (std::size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].size(), b[r].size()) << what << " row " << r << "\n" << exported;
        for (std::size_t c = 0; c < a[r].size(); ++c) {
            const double x = ParseNumber(a[r][c]);
            if (ParseError() || c >= fa.size() || c >= fb.size()) {
                EXPECT_EQ(a[r][c], b[r][c]) << what << " row " << r << " column " << c;
                continue;
            }
            const double y = ParseNumber(b[r][c]) * fb[c];
            EXPECT_NEAR(y, x * fa[c], 2e-3 * span[c] + 1e-12) << what << " row " << r << " column " << c << "\n"
                                                               << exported;
        }
    }
}

std::vector<ModelCase> Cases()
{
    std::vector<ModelCase> cases;
    const std::string step = ".MODEL STEP1 PUL (VZERO=0 VONE=1 P1=10U P2=11U P3=1 P4=1.1 P5=2)\n";
    {
        // A value multiplier, a temperature coefficient (the run at 60 degrees) and a tolerance.
        ModelCase c{"resistor", ".MODEL RM RES (R=2 TC1=0.01 DEV=5%)\n", "1m", "60", {"v(A)"}};
        c.drawing.Part("Battery", {"IN", "0"}, "V1", "10").Part("Resistor", {"IN", "A"}, "R1", "1K", {{"MODEL", "RM"}})
            .Part("Resistor", {"A", "0"}, "R2", "1K");
        // SPICE 2G has no resistor models: its line takes the multiplier and the coefficient.
        c.holds[kSpiceDialect2G] = {"* WARNING: .MODEL RM RES (R=2 TC1=0.01 DEV=5%) IS LEFT OUT", " 2000 TC=0.01\n"};
        c.holds[kSpiceDialectPspice] = {".MODEL RM RES (R=2 TC1=0.01 DEV=5%)"};
        c.holds[kSpiceDialectSpice3] = {"* Warning: DEV=5% is left out of model RM", ".MODEL RM R (TC1=0.01)"};
        cases.push_back(c);
    }
    {
        ModelCase c{"capacitor", step + ".MODEL CMOD CAP (C=2 DEV=5%)\n", "3m", "27", {"v(A)"}};
        c.drawing.Part("Pulse Source", {"IN", "0"}, "V1", nullptr, {{"MODEL", "STEP1"}})
            .Part("Resistor", {"IN", "A"}, "R1", "1K").Part("Capacitor", {"A", "0"}, "C1", "0.5U", {{"MODEL", "CMOD"}});
        c.holds[kSpiceDialect2G] = {"* WARNING: .MODEL CMOD CAP (C=2 DEV=5%) IS LEFT OUT", " 1E-06\n"};
        c.holds[kSpiceDialectPspice] = {".MODEL CMOD CAP (C=2 DEV=5%)"};
        c.holds[kSpiceDialectSpice3] = {"* Warning: DEV=5% is left out of model CMOD", ".MODEL CMOD C ()", "C1 A 0 CMOD 1e-06"};
        cases.push_back(c);
    }
    {
        // A voltage coefficient, which Spice3's capacitor model has no place for: the Spice3
        // export left the part out (the node read 65 % off); it keeps the part at its value and
        // says what is left out. At 1 V it changes the capacitance by 0.1 %.
        ModelCase c{"capacitor_vc", step + ".MODEL CVC CAP (C=1.5 VC1=0.001)\n", "3m", "27",
                    {"v(A)"}};
        c.drawing.Part("Pulse Source", {"IN", "0"}, "V1", nullptr, {{"MODEL", "STEP1"}})
            .Part("Resistor", {"IN", "A"}, "R1", "1K").Part("Capacitor", {"A", "0"}, "C1", "0.5U", {{"MODEL", "CVC"}});
        c.holds[kSpiceDialect2G] = {"* WARNING: .MODEL CVC CAP (C=1.5 VC1=0.001) IS LEFT OUT", " 7.5E-07\n"};
        c.holds[kSpiceDialectSpice3] = {"* Warning: VC1=0.001 is left out of model CVC: Spice3 has no such parameter",
                                        "C1 A 0 CVC 7.5e-07\n"};
        cases.push_back(c);
    }
    {
        ModelCase c{"inductor", step + ".MODEL LMOD IND (L=2 LOT=10%)\n", "200u", "27", {"v(A)"}};
        c.drawing.Part("Pulse Source", {"IN", "0"}, "V1", nullptr, {{"MODEL", "STEP1"}})
            .Part("Resistor", {"IN", "A"}, "R1", "20").Part("Inductor", {"A", "0"}, "L1", "0.5M", {{"MODEL", "LMOD"}});
        c.holds[kSpiceDialectSpice3] = {"* Warning: LOT=10% is left out of model LMOD", ".MODEL LMOD L ()"};
        cases.push_back(c);
    }
    {
        ModelCase c{"diode", ".MODEL DX D (IS=1E-14 N=1.5 RS=10 CJO=2P BV=20 DEV/GAUSS=10%)\n", "1m", "27", {"v(A)"}};
        c.drawing.Part("Battery", {"IN", "0"}, "V1", "5").Part("Resistor", {"IN", "A"}, "R1", "1K")
            .Part("Diode", {"A", "0"}, "D1", "2", {{"MODEL", "DX"}});
        c.holds[kSpiceDialectPspice] = {"DEV/GAUSS=10%"};
        c.holds[kSpiceDialectSpice3] = {"D1 A 0 DX AREA=2", "* Warning: DEV/GAUSS=10% is left out of model DX"};
        cases.push_back(c);
    }
    {
        // TRE1 is PSpice's alone.
        ModelCase c{"npn", ".MODEL QN NPN (IS=1E-15 BF=120 VAF=80 RB=50 RE=1 TRE1=1M CJE=2P)\n", "1m", "27",
                    {"v(C)", "v(E)"}};
        c.drawing.Part("Battery", {"VP", "0"}, "V1", "12").Part("Resistor", {"VP", "C"}, "RC", "4.7K")
            .Part("Resistor", {"VP", "B"}, "RB", "1MEG").Part("NPN", {"C", "B", "E"}, "Q1", nullptr, {{"MODEL", "QN"}})
            .Part("Resistor", {"E", "0"}, "RE", "470");
        c.holds[kSpiceDialect2G] = {"* WARNING: TRE1=1M IS LEFT OUT OF MODEL QN: SPICE 2G HAS NO SUCH PARAMETER"};
        cases.push_back(c);
    }
    {
        ModelCase c{"pnp", ".MODEL QP PNP (IS=1E-15 BF=80 VAF=50 DEV=5%)\n", "1m", "27", {"v(C)", "v(E)"}};
        c.drawing.Part("Battery", {"VP", "0"}, "V1", "10").Part("Resistor", {"VP", "E"}, "RE", "1K")
            .Part("Battery", {"B", "0"}, "V2", "5").Part("PNP", {"C", "B", "E"}, "Q1", nullptr, {{"MODEL", "QP"}})
            .Part("Resistor", {"C", "0"}, "RC", "1K");
        cases.push_back(c);
    }
    {
        ModelCase c{"mosfets",
                    ".MODEL NM NMOS (LEVEL=1 VTO=0.7 KP=50U LAMBDA=0.02 GAMMA=0.4 PHI=0.65 NSUB=0 DEV=2%)\n"
                    ".MODEL PM PMOS (LEVEL=3 VTO=-0.8 KP=20U TOX=20N NSUB=1E16 THETA=0.05 VMAX=1E5 L=3U W=30U)\n",
                    "1m", "27", {"v(D)", "v(P)"}};
        c.drawing.Part("Battery", {"VP", "0"}, "V1", "5").Part("Battery", {"G", "0"}, "V2", "2")
            .Part("Resistor", {"VP", "D"}, "RD", "10K").Part("NMOS", {"D", "G", "0", "0"}, "M1", "L=2U W=20U", {{"MODEL", "NM"}})
            .Part("PMOS", {"P", "G", "VP", "VP"}, "M2", nullptr, {{"MODEL", "PM"}})
            .Part("Resistor", {"P", "0"}, "RP", "10K");
        cases.push_back(c);
    }
    {
        // BSIM1: Spice3 names its length and width terms its own way.
        ModelCase c{"bsim1",
                    ".MODEL NB NMOS (LEVEL=4 VFB=-0.79 VFBL=-0.16 VFBW=0.37 PHI=0.8 K1=1.15 K1L=0.0136 K2=0.0616 "
                    "ETA=-0.00114 MUZ=612 DL=-0.567 DW=0.749 U0=0.0537 U1=0.00765 X2MZ=18.7 X2E=-1.28E-4 X3E=7.06E-4 "
                    "X2U0=-0.016 X2U1=-0.00212 MUS=599 X2MS=8.92 X3MS=-7.48 X3U1=-0.00277 TOX=0.03 VDD=5 N0=1 NB=0 ND=0)\n",
                    "1m", "27", {"v(D)"}};
        c.drawing.Part("Battery", {"VP", "0"}, "V1", "5").Part("Battery", {"G", "0"}, "V2", "1.6")
            .Part("Resistor", {"VP", "D"}, "RD", "10K").Part("NMOS", {"D", "G", "0", "0"}, "M1", "L=2U W=10U", {{"MODEL", "NB"}});
        // SPICE 2G has no BSIM: the level is written, its values only as a comment.
        c.sameAnswer = {kSpiceDialectPspice, kSpiceDialectSpice3};
        c.everyExportRuns = false;
        c.holds[kSpiceDialect2G] = {"* WARNING: VFB=-0.79 VFBL=-0.16", "NB: SPICE 2G HAS NO SUCH PARAMETERS"};
        c.holds[kSpiceDialectSpice3] = {"LVFB=-0.16"};
        c.ngspice = false;  // ngspice's BSIM1 differs from this program's
        cases.push_back(c);
    }
    {
        ModelCase c{"jfet", ".MODEL JX NJF (VTO=-2 BETA=1E-3 LAMBDA=0.02 RD=10 RS=10 DEV=5%)\n", "1m", "27", {"v(D)", "v(S)"}};
        c.drawing.Part("Battery", {"VP", "0"}, "V1", "10").Part("Resistor", {"VP", "D"}, "RD", "2K")
            .Part("NJFET", {"D", "0", "S"}, "J1", nullptr, {{"MODEL", "JX"}}).Part("Resistor", {"S", "0"}, "RS", "500");
        cases.push_back(c);
    }
    {
        // Spice3's MESFET of LEVEL 1 is this program's GaAsFET of LEVEL 2; SPICE 2G has none.
        ModelCase c{"gaasfet",
                    ".MODEL GF GASFET (LEVEL=2 VTO=-1.5 ALPHA=2.5 BETA=10M B=0.4 LAMBDA=0.05 RD=5 RS=4 IS=1E-14 "
                    "CGS=0.3P CGD=0.05P VBI=0.8)\n",
                    "1m", "27", {"v(D)"}};
        c.drawing.Part("Battery", {"VP", "0"}, "V1", "5").Part("Battery", {"G", "0"}, "V2", "-0.6")
            .Part("Resistor", {"VP", "D"}, "RD", "200").Part("GaAsFET", {"D", "G", "0"}, "B1", nullptr, {{"MODEL", "GF"}});
        c.sameAnswer = {kSpiceDialectPspice, kSpiceDialectSpice3};
        c.holds[kSpiceDialect2G] = {"* ERROR: GAASFETS ARE NOT SUPPORTED BY SPICE."};
        c.holds[kSpiceDialectSpice3] = {".MODEL GF NMF (LEVEL=1 ", " PB=0.8"};
        cases.push_back(c);
    }
    {
        // A magnetic core: only PSpice has one.
        ModelCase c{"core",
                    ".MODEL STEP2 PUL (VZERO=0 VONE=1 P1=10U P2=11U P3=1 P4=1.1 P5=2)\n"
                    ".MODEL KC CORE (MS=420K A=26 C=1.05 K=18 AREA=1.17 PATH=8.49 GAP=0.01)\n",
                    "200u", "27", {"v(A)", "v(B)"}};
        c.drawing.Part("Pulse Source", {"IN", "0"}, "V1", nullptr, {{"MODEL", "STEP2"}})
            .Part("Resistor", {"IN", "A"}, "R1", "10").Part("Inductor", {"A", "0"}, "L1", "20")
            .Part("Inductor", {"B", "0"}, "L2", "40").Part("Resistor", {"B", "0"}, "R2", "1K")
            .Part("K", {}, "K1", nullptr, {{"INDUCTORS", "L1 L2"}, {"COUPLING", "0.99"}, {"MODEL", "KC"}});
        c.sameAnswer = {kSpiceDialectPspice};
        c.holds[kSpiceDialectSpice3] = {"* Error: K K1 not supported by SPICE"};
        c.ngspice = false;
        cases.push_back(c);
    }
    {
        // Switches: a voltage-controlled one inside its transition, a current-controlled one on.
        ModelCase c{"switches",
                    ".MODEL SV VSWITCH (RON=10 ROFF=1MEG VON=1 VOFF=0 DEV=1%)\n.MODEL SI ISWITCH (RON=5 ROFF=1MEG ION=1M IOFF=0)\n",
                    "1m", "27", {"v(A)", "v(B)"}};
        c.drawing.Part("Battery", {"VP", "0"}, "V1", "5").Part("Battery", {"CT", "0"}, "V2", "0.6")
            .Part("Resistor", {"VP", "A"}, "R1", "1K").Part("S", {"A", "0", "CT", "0"}, "S1", nullptr, {{"MODEL", "SV"}})
            .Part("V", {"VP", "M"}, "V3", "0").Part("Resistor", {"M", "0"}, "R3", "2K")
            .Part("Resistor", {"VP", "B"}, "R4", "1K")
            .Part("W", {"B", "0"}, "W1", nullptr, {{"REF", "V3"}, {"MODEL", "SI"}});
        c.sameAnswer = {kSpiceDialectPspice, kSpiceDialectSpice3};
        c.holds[kSpiceDialect2G] = {"* WARNING: .MODEL SV VSWITCH (RON=10 ROFF=1MEG VON=1 VOFF=0 DEV=1%) IS LEFT",
                                    "* ERROR: S S1 NOT SUPPORTED BY SPICE"};
        c.holds[kSpiceDialectSpice3] = {"* Warning: DEV=1% is left out of model SV"};
        cases.push_back(c);
    }
    {
        // A gate's timing model and the interfaces to its analog neighbours.
        ModelCase c{"digital",
                    step + ".MODEL DG UGATE (TPLHTY=100N TPHLTY=200N)\n", "100u", "27", {"v(OUT)"}};
        c.drawing.Part("Pulse Source", {"IN", "0"}, "V1", nullptr, {{"MODEL", "STEP1"}})
            .Part("Inverter", {"IN", "OUT"}, "U1", nullptr,
                  {{"TIMING MODEL", "DG"}, {"I/O MODEL", "IO_STD"}, {"MNTYMXDLY", "0"}, {"IO_LEVEL", "0"},
                   {"POWER NODE", "$G_DPWR"}, {"GROUND NODE", "$G_DGND"}})
            .Part("Resistor", {"OUT", "0"}, "R1", "10K");
        c.sameAnswer = {kSpiceDialectPspice, kSpiceDialectSpice3};
        c.holds[kSpiceDialectPspice] = {".MODEL DG UGATE (TPLHTY=100N TPHLTY=200N)"};
        c.ngspice = false;
        cases.push_back(c);
    }
    return cases;
}

class SpiceExportModels : public testing::SpiceExportTest {};

TEST_F(SpiceExportModels, EveryModelOfADrawnPartReadsBackInEveryDialect)
{
    ASSERT_TRUE(NgspiceInstalled()) << "ngspice is not installed (Debian package ngspice; bash tools/setup.sh installs it)";
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    const SpiceDialect dialects[] = {kSpiceDialect2G, kSpiceDialectPspice, kSpiceDialectSpice3};
    // A folder of its own: the test's scratch folder goes with each fresh start below.
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("kq5_export_models_" + std::to_string(::getpid()));
    for (const ModelCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = base / c.name;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "DRAWN.CIR", std::ios::binary)
            << DrawnFile(c.drawing.Body(), c.models, DrawnTransient(c.range, 11, c.temperature, c.printed));

        // The exports, as the window's command writes them.
        TearDown();
        SetUp();
        ASSERT_EQ(testing::LoadProgramLibraries(), 0);
        std::string jobs = "DRAWN.CIR /T\n";
        std::map<SpiceDialect, std::string> texts;
        for (SpiceDialect dialect : dialects) {
            ASSERT_EQ(testing::ReadSchematicInto(record_, (dir / "DRAWN.CIR").string()), 0) << LastShownText();
            SpiceExport().dialect = dialect;
            SpiceExport().analysisMask = kExportTransient;
            const std::string name = "E" + std::to_string(dialect) + ".CKT";
            ASSERT_EQ(ExportSpiceNetlist(record_, (dir / name).string()), 0) << LastShownText();
            texts[dialect] = ReadFile(dir / name);
            jobs += name + " /T\n";
            const auto holds = c.holds.find(dialect);
            if (holds == c.holds.end()) continue;
            for (const std::string& text : holds->second)
                EXPECT_NE(texts[dialect].find(text), std::string::npos) << dialect << ": " << text << "\n" << texts[dialect];
        }
        ResetShapeLibraryForTests();
        ResetComponentLibraryForTests();

        // The drawing and its exports through the batch.
        std::ofstream(dir / "jobs.txt") << jobs;
        const int status = test::RunProgramOnCommandFile(dir, "jobs.txt");
        const std::string drawn = ReadFile(dir / "DRAWN.TNO");
        for (SpiceDialect dialect : c.sameAnswer) {
            SCOPED_TRACE(dialect);
            const std::string exported = ReadFile(dir / ("E" + std::to_string(dialect) + ".TNO"));
            ExpectSameTable(drawn, exported, texts[dialect]);
        }
        if (c.everyExportRuns) { EXPECT_EQ(status, 0) << ReadFile(dir / "jobs.DOC"); }

        // ngspice runs the Spice3 export as the batch runs the drawing.
        if (!c.ngspice) continue;
        ReferenceCircuit circuit;
        circuit.name = std::string("export_") + c.name;
        circuit.analysis = ReferenceAnalysis::kTran;
        circuit.ngText = texts[kSpiceDialectSpice3].substr(0, texts[kSpiceDialectSpice3].rfind(".END\n"));
        circuit.quantities = circuit.ngQuantities = c.printed;
        // The printed values are read back at their three decimals.
        circuit.relative = 5e-3;
        circuit.floor = 0.1;
        const NgspiceResult theirs = RunNgspice(circuit);
        ASSERT_TRUE(theirs.error.empty()) << theirs.error << "\n" << circuit.ngText;
        const std::vector<std::vector<std::string>> rows = TableCells(drawn);
        const std::vector<double> factors = ColumnFactors(drawn);
        ASSERT_EQ(theirs.values.size(), c.printed.size());
        for (std::size_t q = 0; q < c.printed.size(); ++q) {
            OurCurve reference;
            reference.x = theirs.scale;
            reference.y = theirs.values[q];
            std::vector<double> x;
            std::vector<std::complex<double>> y;
            for (const auto& row : rows) {
                x.push_back(ParseNumber(row[0]) * factors[0]);
                y.emplace_back(ParseNumber(row[q + 1]) * factors[q + 1]);
            }
            const Disagreement d = CompareCurve(reference, x, y, circuit, true);
            EXPECT_GT(d.compared, 0);
            EXPECT_LE(d.worst, circuit.relative) << c.printed[q] << " at " << d.at << ": ours " << d.ours << " ngspice "
                                                 << d.theirs << "\n" << circuit.ngText;
        }
    }
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace kq5::reference
