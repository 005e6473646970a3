// Drawn circuits exported with File > Translate > KQ5 Schematic to SPICE Text File in the three
// dialects, each export run by ngspice, whose operating point must be the one this program's own
// transient run of the drawing prints: subcircuits reached through the text area's .INC and
// through a part's FILE, table sources, macros on a ground named by a text, a circuit with no
// analysis set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drawing_files.h"
#include "journey.h"

namespace kq5::journey {
namespace {
namespace spice_export_journey {

using namespace drawing;

struct Dialect {
    const char* key;  // the dialog's radio button
    const char* tag;  // in the file name
    bool pspice;
};
constexpr Dialect kDialects[] = {{"alt+2", "2G", false}, {"alt+p", "PS", true}, {"alt+3", "S3", false}};

// The schematic's place of a grid point in the maximised frame at its first scale.
constexpr int ScreenX(int gridX) { return gridX * 8 + 4; }
constexpr int ScreenY(int gridY) { return gridY * 8 + 106; }

// A component as the program saves it: with the attributes of its type that it was not given,
// empty.
std::string Part(const std::string& name, int x, int y, Attributes attributes)
{
    std::vector<std::string> keys;
    if (name == "Resistor") keys = {"FREQ", "MODEL"};
    if (name == "Subckt") keys = {"FILE", "PARAMS:", "TEXT:"};
    for (const std::string& key : keys)
        if (std::none_of(attributes.begin(), attributes.end(), [&](const auto& given) { return given.first == key; }))
            attributes.emplace_back(key, "");
    return Component(name, x, y, attributes);
}

// The node a part's line puts first after its name in an export, or with "PART:n" its n-th node
// ("" when there is none).
std::string FirstNodeOf(const std::string& netlist, const std::string& part)
{
    const std::size_t colon = part.find(':');
    const int nth = colon == std::string::npos ? 1 : std::stoi(part.substr(colon + 1));
    std::smatch m;
    const std::regex line("\n" + part.substr(0, colon) + "(?: \\S+){" + std::to_string(nth - 1) + "} (\\S+) ",
                          std::regex::icase);
    return std::regex_search(netlist, m, line) ? m[1].str() : std::string();
}

// ngspice's operating point of an export at the nodes; the values in order, or none with what
// ngspice said in error.
std::vector<double> NgspiceValues(const std::filesystem::path& dir, const std::string& netlist,
                                  const std::vector<std::string>& nodes, bool pspice, std::string& error)
{
    std::filesystem::create_directories(dir);
    if (pspice) std::ofstream(dir / ".spiceinit") << "set ngbehavior=ps\n";
    std::string control = ".control\nop\n";
    for (const std::string& node : nodes) control += "print v(" + node + ")\n";
    const std::size_t end = netlist.rfind(".END");
    std::ofstream(dir / "circuit.cir") << netlist.substr(0, end) << control << ".endc\n.end\n";
    error = CommandOutput("cd '" + dir.string() + "' && timeout 60 ngspice -b circuit.cir 2>&1");
    std::vector<double> values;
    for (const std::string& node : nodes) {
        std::smatch m;
        const std::regex printed("\nv\\(" + node + "\\) = ([-+0-9.eE]+)", std::regex::icase);
        if (!std::regex_search(error, m, printed)) return {};
        values.push_back(std::stod(m[1].str()));
    }
    return values;
}

class SpiceExportJourney : public ::testing::Test {
protected:
    SpiceExportJourney()
        : journey_{std::string("spice_export_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()}
    {
    }

    void SetUp() override
    {
        ASSERT_EQ(std::system("command -v ngspice > /dev/null 2>&1"), 0)
            << "ngspice is not installed (Debian package ngspice; bash tools/setup.sh installs it)";
    }

    // File > Translate > KQ5 Schematic to SPICE Text File of the active drawing, the dialect and
    // any further keys given in the ToSpice dialog, under the name typed in the save dialog; the
    // netlist's window it opens is closed again. The file's text, empty when none was written.
    std::string Export(const Dialect& dialect, const std::string& name, const std::string& keys = {})
    {
        journey_.Key("alt+f");
        journey_.Key("t");
        journey_.Key("s");
        journey_.Settle();
        journey_.Key(dialect.key);
        if (!keys.empty()) journey_.Key(keys);
        journey_.Settle();
        journey_.Capture(std::string("spice_export_dialog_") + dialect.tag);
        journey_.Key("Return");
        journey_.Settle();
        journey_.Type(name);
        journey_.Key("Return");
        const std::filesystem::path path = journey_.Root() / name;
        const bool written = journey_.WaitUntil([&] { return ReadAll(path).find(".END") != std::string::npos; }, 30);
        journey_.Settle();
        journey_.Capture(std::string("spice_export_written_") + dialect.tag);
        // The netlist's window, or a message about the export.
        journey_.Key(written ? "ctrl+F4" : "Return");
        journey_.Settle();
        std::string text = written ? ReadAll(path) : std::string();
        std::erase(text, '\r');
        return text;
    }

    // Transient Analysis and Run: the values of the printed row at 1 ms (none when the run printed
    // no such row).
    std::vector<double> RunTransient(const std::string& circuit)
    {
        journey_.Key("alt+1");
        journey_.Settle();
        journey_.Key("F2");
        const std::filesystem::path output = journey_.Root() / (circuit + ".TNO");
        std::vector<double> row;
        journey_.WaitUntil([&] { return !(row = RowAt(ReadAll(output), 1.0)).empty(); }, 60);
        journey_.Settle();
        journey_.Capture("spice_export_run_" + circuit);
        return row;
    }

    // Exports the open drawing `circuit` in every dialect and runs it; each export runs in
    // ngspice to the operating point the drawing's run prints, read at the first nodes of the
    // load resistors (named in the print order). Returns the exports.
    // ngspice reads no "$G_" name as a global net, as PSpice does: the PSpice dialect's export of a
    // drawing with global nets is left out with withPspice false.
    std::vector<std::string> CheckExportsRunAlike(const std::string& circuit, const std::vector<std::string>& loads,
                                                  bool with2G = true, double relative = 2e-4, bool withPspice = true)
    {
        std::vector<std::string> exports;
        for (const Dialect& dialect : kDialects) {
            exports.push_back(Export(dialect, circuit + dialect.tag + ".CKT"));
            EXPECT_FALSE(exports.back().empty()) << dialect.tag << ": nothing written\n" << journey_.Output();
        }
        const std::vector<double> ours = RunTransient(circuit);
        EXPECT_EQ(ours.size(), loads.size()) << ReadAll(journey_.Root() / (circuit + ".TNO"));
        for (std::size_t d = with2G ? 0 : 1; d < exports.size(); ++d) {
            const Dialect& dialect = kDialects[d];
            if (dialect.pspice && !withPspice) continue;
            std::vector<std::string> nodes;
            for (const std::string& load : loads) nodes.push_back(FirstNodeOf(exports[d], load));
            std::string said;
            const std::vector<double> theirs =
                NgspiceValues(journey_.Root() / (std::string("ng") + dialect.tag), exports[d], nodes, dialect.pspice, said);
            EXPECT_EQ(theirs.size(), loads.size()) << dialect.tag << " ngspice:\n" << said << "\n" << exports[d];
            for (std::size_t i = 0; i < theirs.size() && i < ours.size(); ++i) {
                EXPECT_NEAR(theirs[i], ours[i], relative * std::fabs(ours[i]) + 1e-9)
                    << dialect.tag << " at " << loads[i] << "\n" << exports[d];
                std::printf("[spice-export] %s %s %s: ngspice %.6g, this program %.6g\n", circuit.c_str(), dialect.tag,
                            loads[i].c_str(), theirs[i], ours[i]);
            }
        }
        return exports;
    }

    // The open drawing `circuit` has two definitions of one name, a divider of 1k over 1k that X1
    // calls and one of 3k over 1k that X2 calls, each loaded by 10k (RL1, RL2): its run and its
    // exports give each call its own, and the exports say that the second is written by
    // another name.
    void CheckTwoDefinitionsOfOneName(const std::string& circuit)
    {
        for (const std::string& text : CheckExportsRunAlike(circuit, {"RL1", "RL2"}))
            EXPECT_TRUE(std::regex_search(text, std::regex("is written as", std::regex::icase))) << text;
        const std::vector<double> ours = RowAt(ReadAll(journey_.Root() / (circuit + ".TNO")), 1.0);
        ASSERT_EQ(ours.size(), 2u);
        EXPECT_NEAR(ours[0], 10.0 * (10.0 / 11.0) / (1.0 + 10.0 / 11.0), 1e-3);
        EXPECT_NEAR(ours[1], 10.0 * (10.0 / 11.0) / (3.0 + 10.0 / 11.0), 1e-3);
    }

    Journey journey_;
};

// A 10 V battery (at 10,10 to 10,16, minus grounded) into the first pins of two three-pin
// subcircuit parts X1 (20,10) and X2 (20,20), their second pins grounded; their outputs (26,11)
// and (26,21) loaded by RL1 and RL2 of 10k to ground and printed.
std::string TwoSubcircuitParts(const Attributes& x1, const Attributes& x2, const std::string& textArea)
{
    Attributes first{{"PART", "X1"}}, second{{"PART", "X2"}};
    first.insert(first.end(), x1.begin(), x1.end());
    second.insert(second.end(), x2.begin(), x2.end());
    return Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "10"}}) + Component("Ground", 10, 16) +
           Part("Subckt", 20, 10, first) + Part("Subckt", 20, 20, second) + Component("Ground", 20, 12) +
           Component("Ground", 20, 22) + Wire(10, 10, 20, 10) + Wire(14, 10, 14, 20) + Wire(14, 20, 20, 20) +
           Part("Resistor", 26, 11, {{"PART", "RL1"}, {"VALUE", "10k"}}) + Component("Ground", 32, 11) +
           Part("Resistor", 26, 21, {{"PART", "RL2"}, {"VALUE", "10k"}}) + Component("Ground", 32, 21) +
           Text("OUT1", 26, 11) + Text("OUT2", 26, 21) + TextArea(textArea) + TransientLimits({"v(OUT1)", "v(OUT2)"});
}

// The text area includes divx.inc, whose DIVX both parts name (X2 with RA=3k). The export
// wrote, after "*** From file" and the drawing's name, the drawing's own bytes at the offsets
// the definition has in divx.inc: ngspice found no DIVX.
TEST_F(SpiceExportJourney, ASubcircuitOfAnIncludedFileIsWrittenFromThatFile)
{
    WriteAll(journey_.Root() / "divx.inc",
             "* a divider with its upper resistor a parameter\n\n.SUBCKT DIVX 1 2 3 PARAMS: RA=1k\nR1 1 3 {RA}\n"
             "R2 3 2 1k\n.ENDS DIVX\n");
    WriteAll(journey_.Root() / "INCDIV.CIR",
             TwoSubcircuitParts({{"NAME", "DIVX"}}, {{"NAME", "DIVX"}, {"PARAMS:", "RA=3k"}}, ".INC divx.inc\n"));
    ASSERT_TRUE(journey_.Start({"INCDIV.CIR"})) << journey_.Output();
    journey_.Settle();
    for (std::string text : CheckExportsRunAlike("INCDIV", {"RL1", "RL2"})) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::size_t from = text.find("*** FROM FILE ");
        EXPECT_EQ(text.find("DIVX.INC\n.SUBCKT DIVX 1 2 3 PARAMS: RA=1K\n", from), text.find('\n', from) - 8) << text;
    }
}

// A part's FILE holds a definition whose body names a net GND: local to the body, as this
// program reads it (6.667 V unloaded), where ngspice took GND for the ground (5 V).
TEST_F(SpiceExportJourney, ANetCalledGndInAFilesSubcircuitStaysANet)
{
    WriteAll(journey_.Root() / "gbody.lib",
             ".SUBCKT GB 1 2 3\nR1 1 3 1k\nR2 3 GND 1k\nR3 GND 2 1k\n.ENDS GB\n"
             ".SUBCKT GBX 1 2 3\nXIN 1 2 3 GB\nRX GND 3 1MEG\n.ENDS\n");
    WriteAll(journey_.Root() / "GNDBODY.CIR",
             TwoSubcircuitParts({{"NAME", "GB"}, {"FILE", "gbody.lib"}}, {{"NAME", "GBX"}, {"FILE", "gbody.lib"}}, ""));
    ASSERT_TRUE(journey_.Start({"GNDBODY.CIR"})) << journey_.Output();
    journey_.Settle();
    for (const std::string& text : CheckExportsRunAlike("GNDBODY", {"RL1", "RL2"}))
        EXPECT_EQ(std::regex_search(text, std::regex(R"(\sGND\s)", std::regex::icase)), false) << text;
}

// A table source E1 (10,10), its controlling pins across a 2 V battery, its output (14,10) loaded
// by 1k: 2.5 V. The Spice3 export wrote "* Error: NTVofV E1 not supported by SPICE" in its place.
TEST_F(SpiceExportJourney, ATableSourceIsWrittenForSpice3)
{
    WriteAll(journey_.Root() / "TABLE.CIR",
             Header() + Component("Battery", 4, 10, {{"PART", "V1"}, {"VALUE", "2"}}) + Component("Ground", 4, 16) +
                 Wire(4, 10, 10, 10) + Wire(4, 16, 10, 16) +
                 Component("Table VofV", 10, 10, {{"PART", "E1"}, {"TABLE", "(0,0) (1,2) (3,3)"}}) +
                 Component("Ground", 14, 16) + Part("Resistor", 14, 10, {{"PART", "RL1"}, {"VALUE", "1k"}}) +
                 Component("Ground", 20, 10) + Text("OUT", 14, 10) + TextArea("") + TransientLimits({"v(OUT)"}));
    ASSERT_TRUE(journey_.Start({"TABLE.CIR"})) << journey_.Output();
    journey_.Settle();
    // SPICE 2G has no table source: its export says so in the part's place.
    const std::vector<std::string> exports = CheckExportsRunAlike("TABLE", {"RL1"}, false);
    ASSERT_EQ(exports.size(), 3u);
    EXPECT_NE(exports[2].find("E1 OUT 0 TABLE {V("), std::string::npos) << exports[2];
    EXPECT_EQ(exports[2].find("not supported"), std::string::npos) << exports[2];
    EXPECT_NE(exports[0].find("* ERROR: NTVOFV E1 NOT SUPPORTED BY SPICE"), std::string::npos) << exports[0];
}

// MAC4: R1 1k from IN to OUT, R2 3k from OUT to a Ground symbol. A 6 V battery whose minus pin
// carries the grid text 0 (no Ground symbol) drives X1, whose output OUT1 is printed: 4.5 V. The
// export grounded the macro's nets that had the numbers of the top level's nets: .SUBCKT MAC4 IN
// 2, R1 IN 0 1K, R2 0 0 3K, the call X1 1 0 MAC4; ngspice found 0 V.
TEST_F(SpiceExportJourney, AMacroKeepsItsNetsWhenTheTopNamesItsGroundByAText)
{
    WriteAll(journey_.Root() / "MAC4.CIR",
             Header() + Part("Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", "1K"}}) +
                 Part("Resistor", 16, 10, {{"PART", "R2"}, {"VALUE", "3K"}}) + Component("Ground", 22, 10) +
                 Text("IN", 10, 10) + Text("OUT", 16, 10) + TextArea(""));
    WriteAll(journey_.Root() / "TEXTGND.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "6"}}) + Text("0", 10, 16) +
                 Component("Macro", 10, 10, {{"PART", "X1"}, {"VALUE", "MAC4"}}) + Text("OUT1", 16, 10) +
                 TextArea("") + TransientLimits({"v(OUT1)"}));
    ASSERT_TRUE(journey_.Start({"TEXTGND.CIR"})) << journey_.Output();
    journey_.Settle();
    const std::vector<std::string> exports = CheckExportsRunAlike("TEXTGND", {"X1:2"});
    ASSERT_EQ(exports.size(), 3u);
    const std::vector<double> ours = RowAt(ReadAll(journey_.Root() / "TEXTGND.TNO"), 1.0);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_NEAR(ours[0], 4.5, 1e-3);
    for (const std::string& text : {exports[1], exports[2]}) {
        EXPECT_NE(text.find("\n.SUBCKT MAC4 IN OUT\nR1 IN OUT 1K\nR2 OUT 0 3K\n"), std::string::npos) << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nX1 [1-9]\S* OUT1 MAC4\n)"))) << text;
    }
}

// The macro with its ground a text 0 too and its parts drawn from the ground up, called twice on
// a top level whose ground is a text 0 on the battery and on both loads: X1's output OUT1 loaded
// by RL1 3k and by X2, whose output OUT2 RL2 2k loads (2.829 V and 1.543 V). The load and the
// second call were grounded with the macro's nets.
TEST_F(SpiceExportJourney, ALoadAndASecondCallOfAMacroKeepTheirNetsOnATextGround)
{
    WriteAll(journey_.Root() / "MAC5.CIR",
             Header() + Text("0", 10, 10) + Part("Resistor", 10, 10, {{"PART", "R2"}, {"VALUE", "3K"}}) +
                 Part("Resistor", 16, 10, {{"PART", "R1"}, {"VALUE", "1K"}}) + Text("OUT", 16, 10) +
                 Text("IN", 22, 10) + TextArea(""));
    WriteAll(journey_.Root() / "TWOCALLS.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "6"}}) + Text("0", 10, 16) +
                 Component("Macro", 10, 10, {{"PART", "X1"}, {"VALUE", "MAC5"}}) +
                 Part("Resistor", 16, 10, {{"PART", "RL1"}, {"VALUE", "3K"}}) + Text("0", 22, 10) +
                 Wire(16, 10, 16, 20) + Component("Macro", 16, 20, {{"PART", "X2"}, {"VALUE", "MAC5"}}) +
                 Part("Resistor", 22, 20, {{"PART", "RL2"}, {"VALUE", "2K"}}) + Text("0", 28, 20) +
                 Text("OUT1", 16, 10) + Text("OUT2", 22, 20) + TextArea("") + TransientLimits({"v(OUT1)", "v(OUT2)"}));
    ASSERT_TRUE(journey_.Start({"TWOCALLS.CIR"})) << journey_.Output();
    journey_.Settle();
    CheckExportsRunAlike("TWOCALLS", {"RL1", "RL2"});
}

// MACG: R1 1k from IN to OUT, R2 3k from OUT to a Ground symbol and R3 1k from OUT to the global
// net $G_REF. A 10 V battery on a text 0 drives X1, whose output OUT is 5.455 V with RL1 1k from
// $G_REF to a text 0. Select All, Copy, Edit > Add Page, Paste, and Paste again on that page: the
// copies' texts 0 read 1 and 2 and their $G_REF $G_REF1 and $G_REF2, so that the copies' loads
// reached neither the ground nor the macros' $G_REF.
TEST_F(SpiceExportJourney, PastedCopiesKeepTheirGroundAndGlobalNames)
{
    WriteAll(journey_.Root() / "MACG.CIR",
             Header() + Part("Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", "1K"}}) +
                 Part("Resistor", 16, 10, {{"PART", "R2"}, {"VALUE", "3K"}}) + Component("Ground", 22, 10) +
                 Part("Resistor", 16, 16, {{"PART", "R3"}, {"VALUE", "1K"}}) + Text("IN", 10, 10) +
                 Text("OUT", 16, 10) + Text("OUT", 16, 16) + Text("$G_REF", 22, 16) + TextArea(""));
    WriteAll(journey_.Root() / "PASTEG.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "10"}}) + Text("0", 10, 16) +
                 Component("Macro", 10, 10, {{"PART", "X1"}, {"VALUE", "MACG"}}) + Text("OUT", 16, 10) +
                 Part("Resistor", 16, 20, {{"PART", "RL1"}, {"VALUE", "1K"}}) + Text("$G_REF", 16, 20) +
                 Text("0", 22, 20) + TextArea("") + TransientLimits({"v(OUT)", "v(OUT1)", "v(OUT2)"}));
    ASSERT_TRUE(journey_.Start({"PASTEG.CIR"})) << journey_.Output();
    journey_.Settle();
    journey_.Key("ctrl+a");
    journey_.Key("ctrl+c");
    journey_.Press("alt+e Up Up");
    journey_.Press("Return");  // Add Page
    journey_.Click(200, 200);
    journey_.Press("ctrl+v");
    journey_.Click(600, 400);
    journey_.Press("ctrl+v");
    journey_.Capture("spice_export_pasted_copies");
    ASSERT_TRUE(journey_.Save(journey_.Root() / "PASTEG.CIR"));
    const std::string saved = ReadAll(journey_.Root() / "PASTEG.CIR");
    EXPECT_EQ(std::regex_search(saved, std::regex(R"(Text=(1|2|\$G_REF\d)\r?\n)")), false) << saved;
    CheckExportsRunAlike("PASTEG", {"X1:2", "X2:2", "X3:2"}, true, 2e-4, false);
    const std::vector<double> ours = RowAt(ReadAll(journey_.Root() / "PASTEG.TNO"), 1.0);
    ASSERT_EQ(ours.size(), 3u) << ReadAll(journey_.Root() / "PASTEG.TNO");
    for (double v : ours) EXPECT_NEAR(v, 60.0 / 11.0, 1e-3);
}

// ord.lib defines DVO with its pins in the order 3 1 2 and DVP in the order 2 3 1; X1 calls DVO
// and X2 DVP through the Subckt part, whose pins 1, 2 and 3 are bound by name (6.977 V and
// 3.125 V). Every dialect wrote the calls in the part's order, X1 IN 0 OUT1 DVO, so that ngspice
// found 7.692 V.
TEST_F(SpiceExportJourney, ACallIsWrittenInTheOrderOfItsDefinitionsPins)
{
    WriteAll(journey_.Root() / "ord.lib",
             ".SUBCKT DVO 3 1 2\nR1 1 3 1k\nR2 3 2 3k\n.ENDS DVO\n.SUBCKT DVP 2 3 1\nR1 1 3 2k\nR2 3 2 1k\n.ENDS DVP\n");
    WriteAll(journey_.Root() / "PINORD.CIR", TwoSubcircuitParts({{"NAME", "DVO"}, {"FILE", "ord.lib"}},
                                                                {{"NAME", "DVP"}, {"FILE", "ord.lib"}}, ""));
    ASSERT_TRUE(journey_.Start({"PINORD.CIR"})) << journey_.Output();
    journey_.Settle();
    CheckExportsRunAlike("PINORD", {"RL1", "RL2"});
    const std::vector<double> ours = RowAt(ReadAll(journey_.Root() / "PINORD.TNO"), 1.0);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_NEAR(ours[0], 10.0 * 3.0 / 4.3, 1e-3);
    EXPECT_NEAR(ours[1], 10.0 * 1.0 / 3.2, 1e-3);
}

// fa.lib and fb.lib each define DW, a divider of 1k over 1k and of 3k over 1k; X1 names fa.lib
// in its FILE and X2 fb.lib (4.762 V and 2.326 V loaded by 10k). Both ran fa.lib's DW, and the
// export wrote it once for both.
TEST_F(SpiceExportJourney, TwoSubcircuitsOfOneNameInTwoFilesEachRunAndAreWrittenAsTheirOwn)
{
    WriteAll(journey_.Root() / "fa.lib", ".SUBCKT DW 1 2 3\nR1 1 3 1k\nR2 3 2 1k\n.ENDS DW\n");
    WriteAll(journey_.Root() / "fb.lib", ".SUBCKT DW 1 2 3\nR1 1 3 3k\nR2 3 2 1k\n.ENDS DW\n");
    WriteAll(journey_.Root() / "TWODW.CIR", TwoSubcircuitParts({{"NAME", "DW"}, {"FILE", "fa.lib"}},
                                                               {{"NAME", "DW"}, {"FILE", "fb.lib"}}, ""));
    ASSERT_TRUE(journey_.Start({"TWODW.CIR"})) << journey_.Output();
    journey_.Settle();
    CheckTwoDefinitionsOfOneName("TWODW");
}

// A 10 V battery drives X1, the macro da/MX (1k over 1k), and X2, the macro db/MX of another
// folder (3k over 1k), each loaded by 10k. The export wrote da's MX once for both calls.
TEST_F(SpiceExportJourney, TwoMacrosOfOneNameInTwoFoldersAreWrittenAsTheirOwn)
{
    for (const auto& [folder, upper] : {std::pair<std::string, std::string>{"da", "1K"}, {"db", "3K"}}) {
        std::filesystem::create_directories(journey_.Root() / folder);
        WriteAll(journey_.Root() / folder / "MX.CIR",
                 Header() + Part("Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", upper}}) +
                     Part("Resistor", 16, 10, {{"PART", "R2"}, {"VALUE", "1K"}}) + Component("Ground", 22, 10) +
                     Text("IN", 10, 10) + Text("OUT", 16, 10) + TextArea(""));
    }
    const std::string root = journey_.Root().string();
    WriteAll(journey_.Root() / "TWOMX.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "10"}}) + Component("Ground", 10, 16) +
                 Text("IN", 10, 10) + Component("Macro", 10, 10, {{"PART", "X1"}, {"VALUE", root + "/da/MX"}}) +
                 Text("OUT1", 16, 10) + Part("Resistor", 16, 10, {{"PART", "RL1"}, {"VALUE", "10K"}}) +
                 Component("Ground", 22, 10) + Text("IN", 10, 30) +
                 Component("Macro", 10, 30, {{"PART", "X2"}, {"VALUE", root + "/db/MX"}}) + Text("OUT2", 16, 30) +
                 Part("Resistor", 16, 30, {{"PART", "RL2"}, {"VALUE", "10K"}}) + Component("Ground", 22, 30) +
                 TextArea("") + TransientLimits({"v(OUT1)", "v(OUT2)"}));
    ASSERT_TRUE(journey_.Start({"TWOMX.CIR"})) << journey_.Output();
    journey_.Settle();
    CheckTwoDefinitionsOfOneName("TWOMX");
}

// MA: R1 1k from IN to OUT, R2 3k from OUT to a Ground symbol; vd.inc's subcircuit VD the same.
// Two parts are made in the Component Editor with their pins clicked OUT, then IN: MYMA a Macro
// and MYVD a subckt; saved, MYMA is placed with VALUE MA beside X1, the library's Macro part (IN,
// OUT) calling MA too, and MYVD with NAME VD. A 10 V battery on IN drives the three, each output
// loaded by 10k (6.977 V each). The export wrote one .SUBCKT MA IN OUT and .SUBCKT VD IN OUT with
// the user's calls in their own pin order, X2 OUT2 IN MA and X3 OUT3 IN VD, so that ngspice fed
// the battery into their outputs (9.091 V).
TEST_F(SpiceExportJourney, AMacroCalledThroughPartsOfOtherPinOrdersIsWrittenForEach)
{
    // The Component Editor's Add Component, Name and Definition fields, its Close, and two places
    // in its large preview for the pins.
    constexpr int kAddX = 543, kAddY = 559, kNameX = 620, kNameY = 331, kCloseX = 543, kCloseY = 619;
    constexpr int kDefinitionX = 646, kDefinitionY = 383, kResistorRowX = 364, kResistorRowY = 372;
    constexpr int kFirstPinX = 834, kFirstPinY = 493, kSecondPinX = 834, kSecondPinY = 589;
    // The parts are saved into a library of the journey's own: the journeys beside it read the
    // build's.
    const std::filesystem::path program = journey_.OwnProgramFolder();
    ASSERT_FALSE(program.empty());
    ASSERT_FALSE(ReadAll(program / "comp.kq5").empty());
    WriteAll(journey_.Root() / "MA.CIR",
             Header() + Part("Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", "1K"}}) +
                 Part("Resistor", 16, 10, {{"PART", "R2"}, {"VALUE", "3K"}}) + Component("Ground", 22, 10) +
                 Text("IN", 10, 10) + Text("OUT", 16, 10) + TextArea(""));
    WriteAll(journey_.Root() / "vd.inc", ".SUBCKT VD IN OUT\nR1 IN OUT 1k\nR2 OUT 0 3k\n.ENDS VD\n");
    WriteAll(journey_.Root() / "PINWAYS.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "10"}}) + Component("Ground", 10, 16) +
                 Text("IN", 10, 10) + Component("Macro", 10, 10, {{"PART", "X1"}, {"VALUE", "MA"}}) +
                 Text("OUT1", 16, 10) + Part("Resistor", 16, 10, {{"PART", "RL1"}, {"VALUE", "10K"}}) +
                 Component("Ground", 22, 10) + Text("OUT2", 40, 10) + Text("IN", 46, 10) +
                 Part("Resistor", 40, 20, {{"PART", "RL2"}, {"VALUE", "10K"}}) + Text("OUT2", 40, 20) +
                 Component("Ground", 46, 20) + Text("OUT3", 40, 30) + Text("IN", 46, 30) +
                 Part("Resistor", 40, 40, {{"PART", "RL3"}, {"VALUE", "10K"}}) + Text("OUT3", 40, 40) +
                 Component("Ground", 46, 40) + TextArea(".INC vd.inc\n") +
                 TransientLimits({"v(OUT1)", "v(OUT2)", "v(OUT3)"}));
    ASSERT_TRUE(journey_.Start({"PINWAYS.CIR"})) << journey_.Output();
    journey_.Settle();
    journey_.Key("alt+c Return");
    journey_.Settle();
    // Each a copy of the resistor, which has no pins to click: Macro is the one type whose
    // name begins with M, and subckt the first after it that begins with S.
    for (const auto& [name, definition] : {std::pair{"MYMA", "m"}, {"MYVD", "ms"}}) {
        journey_.Tap(kResistorRowX, kResistorRowY);
        journey_.Tap(kAddX, kAddY);
        journey_.Retype(kNameX, kNameY, name);
        journey_.Tap(kDefinitionX, kDefinitionY);
        journey_.Type(definition);
        journey_.Press("Return");
        journey_.Press("y");  // the pins the copy took from the resistor go
        for (const auto& [x, y, pin] : {std::tuple{kFirstPinX, kFirstPinY, "OUT"}, {kSecondPinX, kSecondPinY, "IN"}}) {
            journey_.Tap(x, y);
            journey_.Type(pin);
            journey_.Press("Return");
        }
        journey_.Capture(std::string("spice_export_user_part_") + name);
    }
    journey_.Tap(kCloseX, kCloseY);
    journey_.Press("y");  // "Save changes?"
    // Component > Analog > Passive, whose last two parts are the ones made; each placed with its
    // pins on a load's net and IN, and VALUE (MYMA) or NAME (MYVD) typed in the attribute dialog
    // that opens on that line.
    for (const auto& [keys, y, called] : {std::tuple{"Up Up", 10, "MA"}, {"Up", 30, "VD"}}) {
        journey_.Key("alt+c");
        journey_.Key("Down Down Right");
        journey_.Key("Right");
        journey_.Key(keys);
        journey_.Press("Return");
        journey_.Tap(ScreenX(40), ScreenY(y));
        journey_.Type(called);
        journey_.Press("Return");
    }
    journey_.Capture("spice_export_user_macro_placed");
    CheckExportsRunAlike("PINWAYS", {"RL1", "RL2", "RL3"});
    const std::vector<double> ours = RowAt(ReadAll(journey_.Root() / "PINWAYS.TNO"), 1.0);
    ASSERT_EQ(ours.size(), 3u);
    for (double v : ours) EXPECT_NEAR(v, 10.0 * (30.0 / 13.0) / (1.0 + 30.0 / 13.0), 1e-3);
}

// A divider drawn and never analysed: Transient and AC asked for in the ToSpice dialog. The
// export wrote .TRAN 0 0 0 and .AC DEC 11 0 0, and ngspice stopped at them; the analyses are
// left out, said so, and ngspice finds 6 V x 3k / 4k.
TEST_F(SpiceExportJourney, AnAnalysisNeverSetUpIsLeftOutOfTheExport)
{
    WriteAll(journey_.Root() / "NOLIMIT.CIR",
             Header() + Component("Battery", 10, 10, {{"PART", "V1"}, {"VALUE", "6"}}) + Component("Ground", 10, 16) +
                 Part("Resistor", 10, 10, {{"PART", "R1"}, {"VALUE", "1K"}}) +
                 Part("Resistor", 16, 10, {{"PART", "RL1"}, {"VALUE", "3K"}}) + Component("Ground", 22, 10) +
                 Text("OUT", 16, 10) + TextArea(""));
    ASSERT_TRUE(journey_.Start({"NOLIMIT.CIR"})) << journey_.Output();
    journey_.Settle();
    for (const Dialect& dialect : kDialects) {
        // AC added to the transient the dialog starts with; the next opening keeps it.
        const std::string text =
            Export(dialect, std::string("NOLIMIT") + dialect.tag + ".CKT", &dialect == &kDialects[0] ? "alt+a" : "");
        ASSERT_FALSE(text.empty()) << dialect.tag << ": nothing written\n" << journey_.Output();
        EXPECT_FALSE(std::regex_search(text, std::regex(R"(\n\.(TRAN|AC) )"))) << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\* \.TRAN left out)", std::regex::icase))) << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\* \.AC left out)", std::regex::icase))) << text;
        std::string said;
        const std::vector<double> theirs = NgspiceValues(journey_.Root() / (std::string("ng") + dialect.tag), text,
                                                         {FirstNodeOf(text, "RL1")}, dialect.pspice, said);
        ASSERT_EQ(theirs.size(), 1u) << dialect.tag << " ngspice:\n" << said << "\n" << text;
        EXPECT_NEAR(theirs[0], 4.5, 1e-6) << text;
    }
}

}  // namespace spice_export_journey
}  // namespace
}  // namespace kq5::journey
