// Pure-digital circuits against Icarus Verilog: the same gates, delays, stimuli and drive
// strengths written as gate-level Verilog; every node's 0/1/X/Z must agree at every event
// time. The test fails (never skips) when iverilog or vvp is missing.
//
// Known differences, kept out of the circuits: an enable at X gives Z here (Verilog: X or a
// weak level); R and F levels (worst-case delays) have no Verilog form and are checked by hand
// in the engine tests; Verilog takes the smaller of rise and fall delay towards X, so gates
// that reach X have equal rise and fall delays. A bus starts from the initial output states
// here (tristate outputs X until their first change) and from z in Icarus: bus circuits are
// compared from the time every driver has changed once.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <unistd.h>

#include "../../analog/program_output_support.h"
#include "../../core/file_test_support.h"
#include "../../digital/digital_test_support.h"
#include "digital/digital_programs.h"

namespace kq5::testing {
namespace {

struct RefGate {
    std::string kind;  // and or xor nand nor xnor not buf bufif1 dff pullup
    std::vector<std::string> inputs;
    std::string output, output2;
    int rise = 1, fall = 1;
    bool weak = false;  // drives with pull strength (here: 1 kOhm)
    int off = -1;       // bufif1: the turn-off delay (-1: the smaller of rise and fall)
    std::string logic{};  // "logic": the output's expression over the inputs' names
};

struct RefCircuit {
    std::vector<RefGate> gates;
    std::map<std::string, std::vector<std::pair<std::uint32_t, int>>> stimuli;  // node: (time, 0/1)
    std::uint32_t end = 1000;
    std::uint32_t compareFrom = 0;  // states are compared from here on
    // The delay selection of the plain gates (1 minimum, 2 typical, 3 maximum): the gates' rise
    // and fall delays sit at the selected place of their triples, other values beside them.
    int selection = 2;
};

// A triple whose selected entry is the delay and whose other entries differ from it, so that a
// wrong selection shows in the event times.
std::array<std::int32_t, 3> Triple(int delay, int selection)
{
    std::array<std::int32_t, 3> triple{};
    for (int j = 0; j < 3; ++j)
        triple[static_cast<std::size_t>(j)] = std::max(0, delay + 4 * (j - (selection - 1)));
    return triple;
}

int Primitive(const std::string& kind)
{
    static const std::map<std::string, int> table = {
        {"and", kComponentAnd}, {"or", kComponentOr},   {"xor", kComponentXor}, {"nand", kComponentNand},
        {"nor", kComponentNor}, {"xnor", kComponentNxor}, {"not", kComponentInv}, {"buf", kComponentBuf},
    };
    return table.at(kind);
}

// Runs the circuit in the engine and returns each node's trace.
std::map<std::string, std::string> RunHere(const RefCircuit& rc)
{
    DigitalCircuit c;
    std::vector<std::string> stimNodes;
    std::vector<StimulusEvent> events;
    for (const auto& [node, changes] : rc.stimuli) {
        for (const auto& [t, v] : changes)
            events.push_back({t, static_cast<std::int16_t>(stimNodes.size()), static_cast<std::uint16_t>(v ? kState1 : kState0)});
        stimNodes.push_back(node);
    }
    c.Stim(stimNodes, events);
    for (const RefGate& g : rc.gates) {
        int device;
        if (g.kind == "pullup") {
            device = c.Add(kComponentPullup, kClassNone, {}, {g.output});
        } else if (g.kind == "bufif1") {
            // As Verilog times a bufif1: to 1 and from Z to 1 by rise, to 0 and from Z to 0 by
            // fall, to Z by the turn-off delay.
            const int off = g.off >= 0 ? g.off : std::min(g.rise, g.fall);
            const int byTransition[6] = {g.rise, g.fall, off, off, g.fall, g.rise};
            std::vector<std::int32_t> delays(18, 0);
            for (int i = 0; i < 18; ++i) delays[static_cast<std::size_t>(i)] = byTransition[i / 3];
            device = c.Add(kComponentBuf3, kClassTristate, g.inputs, {g.output}, delays);
        } else if (g.kind == "jkff") {
            std::vector<std::int32_t> delays(30, 0);
            for (int i = 0; i < 6; ++i) delays[static_cast<std::size_t>(i)] = i < 3 ? g.rise : g.fall;
            for (int i = 9; i < 15; ++i) delays[static_cast<std::size_t>(i)] = i < 12 ? g.rise : g.fall;
            device = c.Add(kComponentJkff, kClassEdgeFlipFlop, g.inputs, {g.output2, g.output}, delays);
        } else if (g.kind == "dff") {
            std::vector<std::int32_t> delays(30, 0);
            for (int i = 0; i < 6; ++i) delays[static_cast<std::size_t>(i)] = i < 3 ? g.rise : g.fall;
            for (int i = 9; i < 15; ++i) delays[static_cast<std::size_t>(i)] = i < 12 ? g.rise : g.fall;
            device = c.Add(kComponentDff, kClassEdgeFlipFlop, g.inputs, {g.output2, g.output}, delays);
        } else if (g.kind == "logic" || g.kind == "pindly") {
            // The program parts compiled as the set-up compiles them, their pins named by nodes.
            ProgramPart part;
            part.pinNames = g.inputs;
            part.pinNames.push_back(g.output);
            part.pinLetters = std::string(g.inputs.size(), 'i') + "o";
            part.pinNodes.assign(part.pinNames.size(), 0);
            part.inputCount = static_cast<int>(g.inputs.size());
            part.outputCount = 1;
            for (char& ch : part.pinNames.back()) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            std::unique_ptr<DigitalDeviceRecord> record;
            if (g.kind == "logic") {
                std::unique_ptr<LogicExpRecord> r;
                EXPECT_EQ(CompileLogicExp(part, "LOGIC: " + g.output + " = {" + g.logic + "}", r), 0);
                record = std::move(r);
                device = c.Gate(kComponentLogicExp, g.inputs, g.output, g.rise, g.fall);
            } else {
                std::unique_ptr<PinDelayRecord> r;
                const std::string rise = std::to_string(g.rise) + "P", fall = std::to_string(g.fall) + "P";
                EXPECT_EQ(CompilePinDelay(part,
                                          "PINDLY: " + g.output + " = {CASE(TRN_LH, DELAY(-1," + rise + ",-1), TRN_HL, DELAY(-1," +
                                              fall + ",-1), DELAY(" + rise + "," + rise + "," + rise + "))}",
                                          r),
                          0);
                record = std::move(r);
                device = c.Add(kComponentPinDly, kClassNone, g.inputs, {g.output});
            }
            auto* program = static_cast<ProgramRecord*>(record.get());
            program->device = device;
            c.Spec(device).record = std::move(record);
        } else {
            const std::array<std::int32_t, 3> rise = Triple(g.rise, rc.selection), fall = Triple(g.fall, rc.selection);
            device = c.Add(Primitive(g.kind), kClassGate, g.inputs, {g.output},
                           GateDelays(rise[0], rise[1], rise[2], fall[0], fall[1], fall[2]), rc.selection);
        }
        if (g.weak) c.Spec(device).drvh = c.Spec(device).drvl = 1e3;
    }
    DigitalBuildOptions options;
    options.initialState = 2;
    EXPECT_EQ(c.Build(options), 0);
    // The program parts read their pins' nodes; their delays are in ticks of the time unit.
    for (int dev = 1; dev <= DigitalSimulator().deviceCount; ++dev)
        if (auto* program = dynamic_cast<ProgramRecord*>(DigitalSimulator().record[static_cast<std::size_t>(dev)].get())) {
            program->pinNodes.clear();
            for (int i = 0; i < DeviceInputCount(DigitalSimulator(), dev); ++i)
                program->pinNodes.push_back(DeviceInput(DigitalSimulator(), dev, i));
            program->pinNodes.push_back(DeviceOutputNode(DigitalSimulator(), dev, 1));
            DigitalSimulator().programDevices.push_back(dev);
        }
    ResetProgramChecks();
    EXPECT_EQ(c.Run(rc.end), 0);
    std::map<std::string, std::string> traces;
    for (const std::string& node : c.NodeNames()) {
        std::string text;
        char last = 'X';
        for (const auto& [t, letter] : c.Traces().at(node)) {
            char l = letter == 'R' ? '1' : letter == 'F' ? '0' : letter;
            if (l == last) continue;
            text += (text.empty() ? "" : " ") + std::to_string(t) + ":" + l;
            last = l;
        }
        traces[node] = text;
    }
    return traces;
}

// A JK flip-flop taking its falling clock edge, preset and clear active low.
constexpr const char* kJkFlipFlopVerilog =
    "module jkff_ref(output reg q, output qb, input pre, input clr, input clk, input j, input k);\n"
    "  parameter RISE = 1, FALL = 1;\n"
    "  reg next; assign qb = ~q;\n"
    "  always @(negedge clk or negedge pre or negedge clr)\n"
    "    if (!pre && !clr) q <= 1'bx;\n"
    "    else if (!pre) q <= #(RISE) 1'b1;\n"
    "    else if (!clr) q <= #(FALL) 1'b0;\n"
    "    else begin\n"
    "      case ({j, k}) 2'b00: next = q; 2'b01: next = 0; 2'b10: next = 1; 2'b11: next = ~q;\n"
    "        default: next = 1'bx; endcase\n"
    "      if (next) q <= #(RISE) next; else q <= #(FALL) next;\n"
    "    end\n"
    "endmodule\n";

std::string VerilogOf(const RefCircuit& rc, const std::vector<std::string>& nodes)
{
    std::ostringstream v;
    v << "`timescale 1ns/1ns\n";
    v << "module dff_ref(output reg q, output qb, input pre, input clr, input clk, input d);\n"
         "  parameter RISE = 1, FALL = 1;\n"
         "  reg next; assign qb = ~q;\n"
         "  always @(posedge clk or negedge pre or negedge clr)\n"
         "    if (!pre && !clr) q <= 1'bx;\n"
         "    else if (!pre) q <= #(RISE) 1'b1;\n"
         "    else if (!clr) q <= #(FALL) 1'b0;\n"
         "    else begin next = d; if (next) q <= #(RISE) next; else q <= #(FALL) next; end\n"
         "endmodule\n";
    v << kJkFlipFlopVerilog;
    v << "module top;\n";
    for (const std::string& n : nodes) {
        if (rc.stimuli.count(n)) v << "  reg " << n << ";\n";
        else v << "  wire " << n << ";\n";
    }
    int k = 0;
    for (const RefGate& g : rc.gates) {
        ++k;
        if (g.kind == "pullup") {
            v << "  pullup (" << g.output << ");\n";
            continue;
        }
        if (g.kind == "dff" || g.kind == "jkff") {
            v << "  " << g.kind << "_ref #(" << g.rise << ", " << g.fall << ") inst_" << k << "(" << g.output << ", " << g.output2;
            for (const std::string& in : g.inputs) v << ", " << in;
            v << ");\n";
            continue;
        }
        if (g.kind == "logic" || g.kind == "pindly") {
            v << "  assign #(" << g.rise << ", " << g.fall << ") " << g.output << " = "
              << (g.kind == "logic" ? g.logic : g.inputs[0]) << ";\n";
            continue;
        }
        v << "  " << g.kind << (g.weak ? " (pull0, pull1)" : "") << " #(" << g.rise << ", " << g.fall
          << (g.off >= 0 ? ", " + std::to_string(g.off) : std::string()) << ") inst_" << k
          << "(" << g.output;
        for (const std::string& in : g.inputs) v << ", " << in;
        v << ");\n";
    }
    v << "  initial begin\n";
    std::map<std::uint32_t, std::vector<std::pair<std::string, int>>> timeline;
    for (const auto& [node, changes] : rc.stimuli)
        for (const auto& [t, value] : changes) timeline[t].emplace_back(node, value);
    std::uint32_t now = 0;
    for (const auto& [t, changes] : timeline) {
        if (t > now) v << "    #" << (t - now) << ";\n";
        now = t;
        for (const auto& [node, value] : changes) v << "    " << node << " = " << value << ";\n";
    }
    v << "    #" << (rc.end + 1 - now) << " $finish;\n  end\n";
    for (const std::string& n : nodes)
        v << "  always @(" << n << ") $display(\"%0t " << n << " %b\", $time, " << n << ");\n";
    v << "endmodule\n";
    return v.str();
}

// Runs a Verilog text whose module prints "<time> <node> <value>" at each change of the nodes
// and returns each node's trace.
std::map<std::string, std::string> RunVerilog(const std::string& verilog, const std::vector<std::string>& nodes,
                                              const std::string& name)
{
    // One directory per process: two test runs side by side must not read each other's output.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kq5_digital_ref_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream out(dir / "top.v");
        out << verilog;
    }
    const std::string command = "cd '" + dir.string() + "' && iverilog -o top.vvp top.v 2> compile.txt && vvp -n top.vvp > out.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "iverilog/vvp failed (is the iverilog package installed?) in " << dir;
    // Last value of each node per time, then the changes.
    std::map<std::string, std::map<std::uint32_t, char>> last;
    std::ifstream in(dir / "out.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::uint32_t t;
        std::string node, value;
        if (!(words >> t >> node >> value)) continue;
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        last[node][t] = c;
    }
    std::map<std::string, std::string> traces;
    for (const std::string& n : nodes) {
        std::string text;
        char previous = 'X';
        for (const auto& [t, c] : last[n]) {
            if (c == previous) continue;
            text += (text.empty() ? "" : " ") + std::to_string(t) + ":" + c;
            previous = c;
        }
        traces[n] = text;
    }
    // The directory stays only for a look at what failed.
    std::error_code ignored;
    if (status == 0) std::filesystem::remove_all(dir, ignored);
    return traces;
}

// A trace from a time on: the state then, and the changes after it.
std::string From(const std::string& trace, std::uint32_t from)
{
    if (from == 0) return trace;
    std::istringstream words(trace);
    std::string item, text;
    char state = 'X';
    while (words >> item) {
        const std::uint32_t t = static_cast<std::uint32_t>(std::stoul(item));
        const char c = item.back();
        if (t <= from) {
            state = c;
            continue;
        }
        if (text.empty()) text = std::to_string(from) + ":" + state;
        text += " " + item;
    }
    return text.empty() ? std::to_string(from) + ":" + state : text;
}

void Compare(const RefCircuit& rc, const std::string& name)
{
    std::vector<std::string> nodes;
    {
        const auto here = RunHere(rc);
        for (const auto& [n, t] : here) nodes.push_back(n);
        const auto there = RunVerilog(VerilogOf(rc, nodes), nodes, name);
        for (const std::string& n : nodes) EXPECT_EQ(From(here.at(n), rc.compareFrom), From(there.at(n), rc.compareFrom))
                << name << " node " << n;
    }
}

std::vector<std::pair<std::uint32_t, int>> Bits(const std::vector<int>& values, int bit, std::uint32_t period)
{
    std::vector<std::pair<std::uint32_t, int>> changes;
    for (std::size_t i = 0; i < values.size(); ++i) changes.emplace_back(static_cast<std::uint32_t>(i) * period, (values[i] >> bit) & 1);
    return changes;
}

// Forty random pairs of 4-bit operands, one every 50 ticks, and no carry in.
void AdderInputs(RefCircuit& rc, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> a, b;
    for (int i = 0; i < 40; ++i) {
        a.push_back(static_cast<int>(random() % 16));
        b.push_back(static_cast<int>(random() % 16));
    }
    for (int bit = 0; bit < 4; ++bit) {
        rc.stimuli["a" + std::to_string(bit)] = Bits(a, bit, 50);
        rc.stimuli["b" + std::to_string(bit)] = Bits(b, bit, 50);
    }
    rc.stimuli["c0"] = {{0, 0}};
}

// At each delay selection, the gates' other delays set apart from the selected ones.
TEST(DigitalIverilogReference, FourBitRippleAdder)
{
    for (int selection : {1, 2, 3}) {
        RefCircuit rc;
        AdderInputs(rc, 7);
        rc.selection = selection;
        for (int bit = 0; bit < 4; ++bit) {
            const std::string i = std::to_string(bit), n = std::to_string(bit + 1);
            rc.gates.push_back({"xor", {"a" + i, "b" + i}, "p" + i, "", 3, 3});
            rc.gates.push_back({"and", {"a" + i, "b" + i}, "g" + i, "", 2, 2});
            rc.gates.push_back({"xor", {"p" + i, "c" + i}, "s" + i, "", 3, 3});
            rc.gates.push_back({"and", {"p" + i, "c" + i}, "t" + i, "", 2, 2});
            rc.gates.push_back({"or", {"g" + i, "t" + i}, "c" + n, "", 2, 2});
        }
        rc.end = 2100;
        Compare(rc, "adder_" + std::to_string(selection));
    }
}

TEST(DigitalIverilogReference, AdderAsLogicExpressionsWithPinDelays)
{
    // The ripple adder once more, each bit's sum and carry one LOGICEXP each, every sum bit
    // passed through a PINDLY of unequal rise and fall delays.
    RefCircuit rc;
    AdderInputs(rc, 11);
    for (int bit = 0; bit < 4; ++bit) {
        const std::string i = std::to_string(bit), n = std::to_string(bit + 1);
        const std::string ai = "a" + i, bi = "b" + i, ci = "c" + i;
        RefGate sum{"logic", {ai, bi, ci}, "s" + i, "", 3, 3};
        sum.logic = ai + " ^ " + bi + " ^ " + ci;
        RefGate carry{"logic", {ai, bi, ci}, "c" + n, "", 4, 4};
        carry.logic = "(" + ai + " & " + bi + ") | (" + ci + " & (" + ai + " ^ " + bi + "))";
        rc.gates.push_back(sum);
        rc.gates.push_back(carry);
        rc.gates.push_back({"pindly", {"s" + i}, "q" + i, "", 2, 5});
    }
    rc.end = 2100;
    Compare(rc, "adder_programs");
}

TEST(DigitalIverilogReference, DecoderWithUnequalDelays)
{
    RefCircuit rc;
    rc.stimuli["x0"] = Bits({0, 1, 2, 3, 0, 3, 1, 2}, 0, 40);
    rc.stimuli["x1"] = Bits({0, 1, 2, 3, 0, 3, 1, 2}, 1, 40);
    rc.gates.push_back({"not", {"x0"}, "n0", "", 2, 2});
    rc.gates.push_back({"not", {"x1"}, "n1", "", 2, 2});
    rc.gates.push_back({"and", {"n0", "n1"}, "y0", "", 3, 5});
    rc.gates.push_back({"and", {"x0", "n1"}, "y1", "", 3, 5});
    rc.gates.push_back({"and", {"n0", "x1"}, "y2", "", 3, 5});
    rc.gates.push_back({"and", {"x0", "x1"}, "y3", "", 3, 5});
    rc.end = 400;
    Compare(rc, "decoder");
}

TEST(DigitalIverilogReference, PulsesShorterThanTheDelay)
{
    RefCircuit rc;
    rc.stimuli["a"] = {{0, 0}, {10, 1}, {12, 0}, {30, 1}, {40, 0}, {50, 1}, {53, 0}, {54, 1}, {80, 0}};
    rc.gates.push_back({"buf", {"a"}, "y", "", 5, 5});
    rc.gates.push_back({"not", {"a"}, "z", "", 4, 4});
    rc.gates.push_back({"buf", {"y"}, "w", "", 8, 8});
    rc.end = 200;
    Compare(rc, "pulses");
}

TEST(DigitalIverilogReference, TristateBusPullupAndStrengths)
{
    RefCircuit rc;
    rc.stimuli["d1"] = {{0, 0}, {50, 1}, {120, 0}};
    rc.stimuli["e1"] = {{0, 0}, {20, 1}, {70, 0}, {130, 1}, {170, 0}};
    rc.stimuli["d2"] = {{0, 1}, {90, 0}};
    rc.stimuli["e2"] = {{0, 0}, {40, 1}, {100, 0}, {150, 1}, {190, 0}};
    rc.gates.push_back({"bufif1", {"d1", "e1"}, "bus", "", 2, 2});
    rc.gates.push_back({"bufif1", {"d2", "e2"}, "bus", "", 3, 3});
    rc.gates.push_back({"pullup", {}, "bus", "", 0, 0, true});
    // Unequal strengths: the strong driver wins; equal ones that disagree give X.
    rc.stimuli["s"] = {{0, 0}, {30, 1}, {60, 0}};
    rc.stimuli["w"] = {{0, 1}, {45, 0}, {75, 1}};
    rc.gates.push_back({"buf", {"s"}, "mixed", "", 1, 1});
    rc.gates.push_back({"buf", {"w"}, "mixed", "", 1, 1, true});
    rc.gates.push_back({"buf", {"s"}, "tie", "", 1, 1});
    rc.gates.push_back({"buf", {"w"}, "tie", "", 1, 1});
    rc.end = 250;
    rc.compareFrom = 10;
    Compare(rc, "bus");
}

TEST(DigitalIverilogReference, TristateReleasedWhileADataChangeIsOnItsWay)
{
    RefCircuit rc;
    // Disabled (turn-off 1) two ticks after its data fell (fall 5): the bus is released at 13
    // and the pull-up holds it at 1; the falling data never reaches it.
    rc.stimuli["d1"] = {{0, 1}, {10, 0}, {60, 1}, {80, 0}};
    rc.stimuli["e1"] = {{0, 1}, {12, 0}, {70, 1}, {83, 0}};
    RefGate first{"bufif1", {"d1", "e1"}, "bus1", "", 5, 5};
    first.off = 1;
    rc.gates.push_back(first);
    rc.gates.push_back({"pullup", {}, "bus1", "", 0, 0, true});
    // Driving 0, disabled at 40 (turn-off 3): its data changing at 41 does not hold the bus past 43.
    rc.stimuli["d2"] = {{0, 0}, {41, 1}, {45, 0}, {90, 1}};
    rc.stimuli["e2"] = {{0, 1}, {40, 0}, {60, 1}, {92, 0}, {93, 1}};
    RefGate second{"bufif1", {"d2", "e2"}, "bus2", "", 5, 4};
    second.off = 3;
    rc.gates.push_back(second);
    rc.gates.push_back({"pullup", {}, "bus2", "", 0, 0, true});
    rc.end = 150;
    rc.compareFrom = 6;
    Compare(rc, "bus_release");
}

TEST(DigitalIverilogReference, RandomTristateBusesWithPullups)
{
    // Three drivers of unequal delays on a pulled-up bus, data and enables changing at random;
    // the enables take turns so that no two drivers fight.
    for (unsigned seed : {3u, 17u, 29u, 41u}) {
        std::mt19937 random(seed);
        RefCircuit rc;
        for (int k = 0; k < 3; ++k) {
            const std::string i = std::to_string(k);
            std::vector<std::pair<std::uint32_t, int>> data{{0, 0}};
            for (std::uint32_t t = 3; t < 600; t += 1 + random() % 9) data.emplace_back(t, static_cast<int>(random() % 2));
            rc.stimuli["d" + i] = data;
            RefGate g{"bufif1", {"d" + i, "e" + i}, "bus", "", static_cast<int>(2 + random() % 6),
                      static_cast<int>(2 + random() % 6)};
            g.off = static_cast<int>(1 + random() % 5);
            rc.gates.push_back(g);
        }
        std::map<std::string, std::vector<std::pair<std::uint32_t, int>>> enables;
        for (int k = 0; k < 3; ++k) enables["e" + std::to_string(k)] = {{0, 0}};
        for (std::uint32_t t = 20; t < 600; t += 20) {
            const int k = static_cast<int>(random() % 4);  // 3: nobody drives
            const std::uint32_t on = t + 1 + random() % 5, off = t + 8 + random() % 5;
            if (k == 3) continue;
            enables["e" + std::to_string(k)].emplace_back(on, 1);
            enables["e" + std::to_string(k)].emplace_back(off, 0);
        }
        for (auto& [name, changes] : enables) rc.stimuli[name] = changes;
        rc.gates.push_back({"pullup", {}, "bus", "", 0, 0, true});
        rc.end = 700;
        rc.compareFrom = 8;
        Compare(rc, "bus_random_" + std::to_string(seed));
    }
}

TEST(DigitalIverilogReference, ShiftRegisterAndSynchronousCounter)
{
    RefCircuit rc;
    std::vector<std::pair<std::uint32_t, int>> clock;
    for (int i = 0; i < 40; ++i) clock.emplace_back(static_cast<std::uint32_t>(i) * 10 + 5, i % 2 == 0 ? 1 : 0);
    clock.insert(clock.begin(), {0, 0});
    rc.stimuli["clk"] = clock;
    rc.stimuli["din"] = {{0, 1}, {32, 0}, {52, 1}, {72, 0}, {132, 1}};
    rc.stimuli["clr"] = {{0, 0}, {8, 1}};
    rc.stimuli["hi"] = {{0, 1}};
    // Shift register: four DFFs.
    std::string in = "din";
    for (int i = 0; i < 4; ++i) {
        const std::string q = "sr" + std::to_string(i);
        rc.gates.push_back({"dff", {"hi", "clr", "clk", in}, q, q + "b", 2, 2});
        in = q;
    }
    // Synchronous 3-bit counter: q0 toggles, q1 ^= q0, q2 ^= q0 & q1.
    rc.gates.push_back({"dff", {"hi", "clr", "clk", "q0b"}, "q0", "q0b", 2, 2});
    rc.gates.push_back({"xor", {"q0", "q1"}, "d1", "", 1, 1});
    rc.gates.push_back({"dff", {"hi", "clr", "clk", "d1"}, "q1", "q1b", 2, 2});
    rc.gates.push_back({"and", {"q0", "q1"}, "c1", "", 1, 1});
    rc.gates.push_back({"xor", {"c1", "q2"}, "d2", "", 1, 1});
    rc.gates.push_back({"dff", {"hi", "clr", "clk", "d2"}, "q2", "q2b", 2, 2});
    rc.end = 420;
    Compare(rc, "counter");
}

TEST(DigitalIverilogReference, RippleCounterOfJkFlipFlopsWithPresetAndClear)
{
    RefCircuit rc;
    std::vector<std::pair<std::uint32_t, int>> clock{{0, 1}};
    for (int i = 0; i < 60; ++i) clock.emplace_back(static_cast<std::uint32_t>(i) * 10 + 10, i % 2 == 0 ? 0 : 1);
    rc.stimuli["clk"] = clock;
    rc.stimuli["hi"] = {{0, 1}};
    // Cleared at the start, preset in the middle of the run.
    rc.stimuli["clr"] = {{0, 0}, {5, 1}};
    rc.stimuli["pre"] = {{0, 1}, {303, 0}, {306, 1}};
    std::string clockOf = "clk";
    for (int i = 0; i < 4; ++i) {
        const std::string q = "q" + std::to_string(i);
        rc.gates.push_back({"jkff", {"pre", "clr", clockOf, "hi", "hi"}, q, q + "b", 3, 3});
        clockOf = q;
    }
    rc.end = 640;
    Compare(rc, "ripple");
}

// ---------------------------------------------------------------------------------------------
// Netlists run by the kq5 program as a user's batch job, their printed D() columns against the
// same circuit in Verilog (or a hand trace): every change at its time in picoseconds. The circuits
// change only at times their print step lands on, so a row at a change shows it.

class BatchIverilogTest : public test::ScratchDirTest {
protected:
    void SetUp() override
    {
        test::ScratchDirTest::SetUp();
        ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    }

    struct Printed {
        std::map<std::string, std::string> traces;  // node: "t:L t:L ..." at its changes
        long solutions = -1;                        // the run's time points, from the job log
        long rows = 0;
        std::string output;                         // the numeric output, for a failure's message
    };

    // Runs the netlist (a transient job) and reads its table: the column D(N) is node N.
    Printed Batch(const std::string& name, const std::string& netlist)
    {
        Printed p;
        WriteFile(name + ".cir", netlist);
        WriteFile("jobs.txt", name + ".cir /T\n");
        EXPECT_EQ(test::RunProgramOnCommandFile(PathOf(""), "jobs.txt"), 0) << ReadFile("run.log");
        p.output = ReadFile(name + ".TNO");
        std::istringstream lines(p.output);
        std::vector<std::string> nodes;
        std::map<std::string, char> last;
        double factor = 0.0;
        for (std::string line, previous; std::getline(lines, line); previous = line) {
            if (factor == 0.0) {
                if (!test::IsUnitsLine(line)) continue;
                std::istringstream names(previous), units(line);
                std::string word;
                names >> word;  // the time
                while (names >> word) nodes.push_back(word.size() > 3 ? word.substr(2, word.size() - 3) : word);
                units >> word;
                factor = test::UnitFactor(word);
                continue;
            }
            std::istringstream cells(line);
            double t;
            if (!(cells >> t)) continue;
            ++p.rows;
            const long long ps = std::llround(t * factor * 1e12);
            for (const std::string& node : nodes) {
                std::string cell;
                cells >> cell;
                if (cell.empty() || (last.count(node) && last[node] == cell[0])) continue;
                last[node] = cell[0];
                std::string& trace = p.traces[node];
                trace += (trace.empty() ? "" : " ") + std::to_string(ps) + ":" + cell[0];
            }
        }
        std::istringstream log(ReadFile("jobs.DOC"));
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            std::string file, job;
            long iterations = 0, rejected = 0;
            if (words >> file >> job >> iterations >> rejected >> p.solutions && file == name + ".cir") break;
            p.solutions = -1;
        }
        return p;
    }

    // Each node's trace of the printed rows against the rows a Verilog module strobes (its
    // "<time> <node> <value>" lines, times in units of `unitPs` picoseconds) from `from` (ps) on.
    void ExpectRowsAsVerilog(const Printed& ours, const std::string& verilog, const std::vector<std::string>& nodes,
                             long long unitPs, std::uint32_t from, const std::string& label)
    {
        std::vector<std::string> lower;
        for (std::string n : nodes) {
            for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            lower.push_back(n);
        }
        const auto theirs = RunVerilog(verilog, lower, label);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const auto here = ours.traces.find(nodes[i]);
            ASSERT_NE(here, ours.traces.end()) << label << " prints no D(" << nodes[i] << ")\n" << ours.output;
            std::istringstream items(theirs.at(lower[i]));
            std::string scaled;
            for (std::string item; items >> item;) {
                const std::size_t colon = item.find(':');
                scaled += (scaled.empty() ? "" : " ") + std::to_string(std::stoll(item.substr(0, colon)) * unitPs) +
                          item.substr(colon);
            }
            EXPECT_EQ(From(here->second, from), From(scaled, from)) << label << " node " << nodes[i] << "\n" << ours.output;
        }
    }

    // Each node's trace of the run from `from` (ps) on against the Verilog module's.
    void ExpectAsVerilog(const Printed& ours, const std::string& verilog, const std::vector<std::string>& nodes,
                         std::uint32_t from, const std::string& label)
    {
        std::vector<std::string> lower;
        for (std::string n : nodes) {
            for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            lower.push_back(n);
        }
        const auto theirs = RunVerilog(verilog, lower, label);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const auto here = ours.traces.find(nodes[i]);
            ASSERT_NE(here, ours.traces.end()) << label << " prints no D(" << nodes[i] << ")\n" << ours.output;
            EXPECT_EQ(From(here->second, from), From(theirs.at(lower[i]), from)) << label << " node " << nodes[i];
        }
    }
};

// A pulse as wide as a buffer's delay, and an XOR of the pulse and the buffer's output. In
// Verilog the pulse passes the buffer at any length of run; here it passed at stop times of 20,
// 30 and 100 us and vanished at 19, 60 and 180 us, where the time step of the simulator was not
// a whole fraction of a nanosecond. The rows and the run's time points, less those the print
// step makes, are the same at every length.
TEST_F(BatchIverilogTest, APulseAsWideAsTheDelayPassesWhateverTheStopTime)
{
    const std::string verilog = "`timescale 1ps/1ps\nmodule top;\n  reg a;\n  wire y, z;\n"
                                "  buf #(1000) ub(y, a);\n  xor #(1000) ux(z, a, y);\n"
                                "  initial begin a = 0; #100000 a = 1; #1000 a = 0; #100000 $finish; end\n"
                                "  always @(a) $display(\"%0t a %b\", $time, a);\n"
                                "  always @(y) $display(\"%0t y %b\", $time, y);\n"
                                "  always @(z) $display(\"%0t z %b\", $time, z);\nendmodule\n";
    std::map<std::string, std::string> first;
    long firstEvents = -1;
    for (const char* stop : {"19000", "20000", "60000", "100000", "180000"}) {
        SCOPED_TRACE(stop);
        const Printed p = Batch("pulse", std::string("PULSE\n.MODEL D1 UGATE(TPLHTY=1NS TPHLTY=1NS)\n"
                                                     "US STIM(1,1) $G_DPWR $G_DGND A IO_S\n+ 0NS 0\n+ 100NS 1\n+ 101NS 0\n"
                                                     "UB BUF $G_DPWR $G_DGND A Y D1 IO_S\n"
                                                     "UX XOR $G_DPWR $G_DGND A Y Z D1 IO_S\n.MODEL IO_S UIO()\n"
                                                     ".TRAN 0.5NS ") + stop + "NS\n.PRINT TRAN D(A) D(Y) D(Z)\n.END\n");
        ExpectAsVerilog(p, verilog, {"A", "Y", "Z"}, 5000, std::string("pulse_") + stop);
        EXPECT_EQ(p.traces.at("Y"), "0:0 101000:1 102000:0");
        if (first.empty()) {
            first = p.traces;
            firstEvents = p.solutions - p.rows;
        }
        EXPECT_EQ(p.traces, first);
        EXPECT_EQ(p.solutions - p.rows, firstEvents);
    }
}

// A random network of gates with decimal delays (0.3 ns + 0.7 ns is 1 ns) fed by 4-bit vectors:
// events that coincide in decimal time fall on one tick. Where the tick was a billionth of the
// stop time, they fell on neighbouring ticks at most lengths and the run took five to six
// times the time points; the printed states agree with Icarus at every length.
TEST_F(BatchIverilogTest, CoincidentEventsOfARandomNetworkShareTheirTimePoints)
{
    const char* delays[] = {"0.3", "0.7", "1", "1.1", "0.4", "0.6", "2"};
    const char* kinds[] = {"AND(2)", "OR(2)", "XOR", "NAND(2)", "NOR(2)"};
    const char* verilogKinds[] = {"and", "or", "xor", "nand", "nor"};
    std::mt19937 random(5);
    std::string netlist = "RANDOM NETWORK\n.MODEL IO_S UIO()\nUS STIM(4,4) $G_DPWR $G_DGND I0 I1 I2 I3 IO_S\n";
    std::ostringstream verilog;
    verilog << "`timescale 1ps/1ps\nmodule top;\n  reg i0, i1, i2, i3;\n  initial begin\n";
    for (int k = 0; k < 40; ++k) {
        const unsigned v = random() % 16;
        netlist += "+ " + std::to_string(20 * k) + "NS " + "0123456789ABCDEF"[v] + "\n";
        if (k > 0) verilog << "    #20000;\n";
        verilog << "    i0 = " << ((v >> 3) & 1) << "; i1 = " << ((v >> 2) & 1) << "; i2 = " << ((v >> 1) & 1)
                << "; i3 = " << (v & 1) << ";\n";
    }
    verilog << "    #100000 $finish;\n  end\n";
    for (int m = 0; m < 7; ++m)
        netlist += ".MODEL G" + std::to_string(m) + " UGATE(TPLHTY=" + delays[m] + "NS TPHLTY=" + delays[m] + "NS)\n";
    std::vector<std::string> nodes = {"I0", "I1", "I2", "I3"};
    for (int g = 0; g < 60; ++g) {
        const int kind = static_cast<int>(random() % 5), model = static_cast<int>(random() % 7);
        const std::string a = nodes[random() % nodes.size()], b = nodes[random() % nodes.size()];
        const std::string out = "N" + std::to_string(g);
        netlist += "U" + std::to_string(g) + " " + kinds[kind] + " $G_DPWR $G_DGND " + a + " " + b + " " + out + " G" +
                   std::to_string(model) + " IO_S\n";
        const int ps = static_cast<int>(std::lround(std::stod(delays[model]) * 1000));
        std::string la = a, lb = b, lo = out;
        for (std::string* n : {&la, &lb, &lo})
            for (char& c : *n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        verilog << "  wire " << lo << ";\n  " << verilogKinds[kind] << " #(" << ps << ") u" << g << "(" << lo << ", " << la
                << ", " << lb << ");\n";
        nodes.push_back(out);
    }
    const std::vector<std::string> watched(nodes.end() - 8, nodes.end());
    std::string print = ".PRINT TRAN";
    for (const std::string& n : watched) {
        print += " D(" + n + ")";
        std::string l = n;
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        verilog << "  always @(" << l << ") $display(\"%0t " << l << " %b\", $time, " << l << ");\n";
    }
    verilog << "endmodule\n";
    long firstEvents = -1;
    for (const char* stop : {"1U", "1.9U", "3U", "6.1U"}) {
        SCOPED_TRACE(stop);
        const Printed p = Batch("random", netlist + ".TRAN 0.1NS " + stop + "\n" + print + "\n.END\n");
        ExpectAsVerilog(p, verilog.str(), watched, 200000, std::string("random_") + stop);
        if (firstEvents < 0) firstEvents = p.solutions - p.rows;
        EXPECT_EQ(p.solutions - p.rows, firstEvents);
    }
}

// A synchronous 3-bit counter of the zero-delay JK flip-flops that a JKFF placed from the menu
// gets (J = K = Q0 for the second stage, Q0 Q1 for the third): each flip-flop changes at the
// falling clock edge from the levels its inputs held before it. The second stage's J and K
// change at the edge's own instant; it was evaluated once for them and once for the clock, each
// time as at the edge, and toggled back: 001 000 001 000 where Icarus counts 0 to 7.
TEST_F(BatchIverilogTest, ASynchronousCounterOfZeroDelayJkFlipFlopsCounts)
{
    std::string clock = "U1 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD\n+ 0NS 1\n";
    std::string edges;
    for (int k = 1; k <= 20; ++k) {
        clock += "+ " + std::to_string(10 * k) + "NS " + (k % 2 ? "0" : "1") + "\n";
        edges += "    #10000 clk = " + std::string(k % 2 ? "0" : "1") + ";\n";
    }
    const Printed p = Batch("count", "COUNTER\n.OPTIONS DIGINITSTATE=0\n" + clock +
                                         "U2 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK $D_HI $D_HI Q0 Q0B D0_EFF IO_STD\n"
                                         "U3 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK Q0 Q0 Q1 Q1B D0_EFF IO_STD\n"
                                         "UA AND(2) $G_DPWR $G_DGND Q0 Q1 A01 D0_GATE IO_STD\n"
                                         "U4 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK A01 A01 Q2 Q2B D0_EFF IO_STD\n"
                                         ".TRAN 1NS 230NS\n.PRINT TRAN D(CLK) D(Q0) D(Q1) D(Q2)\n.END\n");
    const std::string verilog = std::string("`timescale 1ps/1ps\n") + kJkFlipFlopVerilog +
                                "module top;\n  reg clk;\n  wire q0, q0b, q1, q1b, q2, q2b, a01;\n  wire hi = 1;\n"
                                "  jkff_ref #(0, 0) u2(q0, q0b, hi, hi, clk, hi, hi);\n"
                                "  jkff_ref #(0, 0) u3(q1, q1b, hi, hi, clk, q0, q0);\n"
                                "  and #(0) ua(a01, q0, q1);\n"
                                "  jkff_ref #(0, 0) u4(q2, q2b, hi, hi, clk, a01, a01);\n"
                                "  initial begin\n    u2.q = 0; u3.q = 0; u4.q = 0; clk = 1;\n" +
                                edges + "    #20000 $finish;\n  end\n"
                                "  always @(q0) $display(\"%0t q0 %b\", $time, q0);\n"
                                "  always @(q1) $display(\"%0t q1 %b\", $time, q1);\n"
                                "  always @(q2) $display(\"%0t q2 %b\", $time, q2);\nendmodule\n";
    ExpectAsVerilog(p, verilog, {"Q0", "Q1", "Q2"}, 1000, "jk_counter");
    EXPECT_EQ(p.traces.at("Q2"), "0:0 70000:1 150000:0");
}

// JK flip-flops of 2 ns whose clear, preset or K changes at the instant of a falling clock
// edge, by hand: the edge is taken once, from the levels before it (K still 1), with clear and
// preset as they are at the edge (released). Each lost the edge: it was taken twice. A clock
// through a buffer of worst-case timing falls by way of F: the flip-flop changes once, to R
// while the clock is at F and to 1 once it is at 0, where it went R and back to 0 at each edge.
TEST_F(BatchIverilogTest, AJkFlipFlopTakesAnEdgeOnceWhateverChangesWithIt)
{
    const Printed p = Batch("edges", "EDGES\n.OPTIONS DIGINITSTATE=0\n"
                                     "U1 STIM(4,1111) $G_DPWR $G_DGND CLK CLR PRE K IO_STD\n"
                                     "+ 0NS 1001\n+ 10NS 0001\n+ 20NS 1001\n+ 30NS 0110\n+ 40NS 1110\n"
                                     "+ 50NS 0110\n+ 60NS 1110\n+ 70NS 0110\n+ 80NS 1110\n"
                                     "U2 JKFF(1) $G_DPWR $G_DGND $D_HI CLR CLK $D_HI $D_HI QC QCB JK2 IO_STD\n"
                                     "U3 JKFF(1) $G_DPWR $G_DGND PRE $D_HI CLK $D_HI $D_HI QP QPB JK2 IO_STD\n"
                                     "U4 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CLK $D_HI K QK QKB JK2 IO_STD\n"
                                     "UB BUF $G_DPWR $G_DGND CLK CW GW IO_STD MNTYMXDLY=4\n"
                                     "U5 JKFF(1) $G_DPWR $G_DGND $D_HI $D_HI CW $D_HI $D_HI QW QWB JK2 IO_STD\n"
                                     ".MODEL JK2 UEFF(TPCLKQLHTY=2NS TPCLKQHLTY=2NS TPPCQLHTY=2NS TPPCQHLTY=2NS)\n"
                                     ".MODEL GW UGATE(TPLHMN=1NS TPLHMX=3NS TPHLMN=1NS TPHLMX=3NS)\n"
                                     ".TRAN 0.5NS 90NS\n.PRINT TRAN D(QC) D(QP) D(QK) D(QW)\n.END\n");
    // Cleared until 30 ns, released with the edge there: 1 at 32, 0 at 52, 1 at 72.
    EXPECT_EQ(p.traces.at("QC"), "0:0 32000:1 52000:0 72000:1") << p.output;
    // Preset until 30 ns: 0 at 32, then on.
    EXPECT_EQ(p.traces.at("QP"), "0:1 32000:0 52000:1 72000:0") << p.output;
    // J = K = 1 at the edges of 10 and 30 ns (K falls at 30): 1 at 12, 0 at 32; then J alone.
    EXPECT_EQ(p.traces.at("QK"), "0:0 12000:1 32000:0 52000:1") << p.output;
    // The buffer's clock is F from 11 to 13 ns (and so on at each falling edge).
    EXPECT_EQ(p.traces.at("QW"), "0:0 13000:R 15000:1 33000:F 35000:0 53000:R 55000:1 73000:F 75000:0") << p.output;
}

// A programmable AND array whose unused row keeps every fuse (true and complement of A and B):
// its term is A·/A·B·/B, always 0. The sum of the two rows is A·/B, 0 at A = B = 1; the unused
// term read A·B there and gave 1.
TEST_F(BatchIverilogTest, AnArrayTermWithBothFusesOfAnInputIsZero)
{
    WriteFile("fuses.jed", "QF8*\nL0 0000 0110*\n");
    const Printed p = Batch("array", "ARRAY\nU1 STIM(2,11) $G_DPWR $G_DGND A B IO_STD\n"
                                     "+ 0NS 00\n+ 10NS 01\n+ 20NS 10\n+ 30NS 11\n+ 40NS 00\n+ 50NS 11\n"
                                     "U2 PLANDC(2,2) $G_DPWR $G_DGND A B P0 P1 PLD IO_STD FILE=fuses.jed\n"
                                     "U3 OR(2) $G_DPWR $G_DGND P0 P1 Y G1 IO_STD\n"
                                     ".MODEL PLD UPLD(TPLHTY=2NS TPHLTY=2NS)\n.MODEL G1 UGATE(TPLHTY=1NS TPHLTY=1NS)\n"
                                     ".TRAN 0.5NS 70NS\n.PRINT TRAN D(P0) D(P1) D(Y)\n.END\n");
    const std::string verilog = "`timescale 1ps/1ps\nmodule top;\n  reg a, b;\n  wire p0, p1, y;\n"
                                "  assign #(2000) p0 = a & ~a & b & ~b;\n  assign #(2000) p1 = a & ~b;\n"
                                "  or #(1000) u3(y, p0, p1);\n"
                                "  initial begin\n    a = 0; b = 0; #10000 b = 1; #10000 a = 1; b = 0;\n"
                                "    #10000 b = 1; #10000 a = 0; b = 0; #10000 a = 1; b = 1; #20000 $finish;\n  end\n"
                                "  always @(p0) $display(\"%0t p0 %b\", $time, p0);\n"
                                "  always @(p1) $display(\"%0t p1 %b\", $time, p1);\n"
                                "  always @(y) $display(\"%0t y %b\", $time, y);\nendmodule\n";
    ExpectAsVerilog(p, verilog, {"P0", "P1", "Y"}, 5000, "array");
    EXPECT_EQ(p.traces.at("Y"), "0:0 23000:1 33000:0") << p.output;
}

// Q follows D by `inside` ps when D changes less than `window` ps after CLK's last rise, by
// `outside` ps otherwise; `stimulus` is the body of the initial block.
std::string ChangedWindowVerilog(long window, long inside, long outside, const std::string& stimulus)
{
    return "`timescale 1ps/1ps\nmodule top;\n  reg clk, d, q;\n  time rose = 0;\n"
           "  always @(posedge clk) rose = $time;\n"
           "  always @(d) if (rose > 0 && $time - rose < " +
           std::to_string(window) + ") q <= #" + std::to_string(inside) + " d; else q <= #" + std::to_string(outside) +
           " d;\n  initial begin" + stimulus + "end\n  always @(q) $display(\"%0t q %b\", $time, q);\nendmodule\n";
}

// A PINDLY delay that depends on a CHANGED_LH window of 3 ns: data 2 ns after a rising clock takes
// the 6 ns branch, later data the 2 ns one. The window was rounded to 0 in delay expressions,
// so the data never met it.
TEST_F(BatchIverilogTest, AChangedWindowInAPinDelayIsATime)
{
    const Printed p = Batch("window", "WINDOW\nU1 STIM(2,11) $G_DPWR $G_DGND CLK D IO_STD\n"
                                      "+ 0NS 00\n+ 10NS 10\n+ 12NS 11\n+ 20NS 01\n+ 30NS 00\n+ 40NS 10\n+ 45NS 11\n"
                                      "U2 PINDLY(1,0,1) $G_DPWR $G_DGND D CLK Q IO_STD\n"
                                      "+ PINDLY: Q = { CASE( CHANGED_LH(CLK,3NS), DELAY(5NS,6NS,7NS), DELAY(1NS,2NS,3NS)) }\n"
                                      ".TRAN 0.5NS 60NS\n.PRINT TRAN D(CLK) D(D) D(Q)\n.END\n");
    const std::string verilog = ChangedWindowVerilog(3000, 6000, 2000,
                                                     "\n    clk = 0; d = 0; #10000 clk = 1; #2000 d = 1; #8000 clk = 0;\n"
                                                     "    #10000 d = 0; #10000 clk = 1; #5000 d = 1; #15000 $finish;\n  ");
    ExpectAsVerilog(p, verilog, {"Q"}, 5000, "window");
    EXPECT_EQ(p.traces.at("Q"), "0:0 18000:1 32000:0 47000:1") << p.output;
}

// A net driven only by a pull-up and a pull-down of one strength is X, as in Icarus, whichever
// line comes first; it read the level of the later one.
TEST_F(BatchIverilogTest, EqualPullsInContentionGiveX)
{
    const std::string verilog = "`timescale 1ps/1ps\nmodule top;\n  wire n, y;\n  pullup(n);\n  pulldown(n);\n"
                                "  buf #(1000) ub(y, n);\n  initial #30000 $finish;\n"
                                "  always @(n) $display(\"%0t n %b\", $time, n);\n"
                                "  always @(y) $display(\"%0t y %b\", $time, y);\nendmodule\n";
    const std::string up = "U1 PULLUP(1) $G_DPWR $G_DGND N IO_P\n", down = "U2 PULLDN(1) $G_DPWR $G_DGND N IO_P\n";
    for (const bool upFirst : {true, false}) {
        SCOPED_TRACE(upFirst ? "pull-up first" : "pull-down first");
        const Printed p = Batch("pulls", "PULLS\n" + (upFirst ? up + down : down + up) +
                                             "UB BUF $G_DPWR $G_DGND N Y G1 IO_STD\n.MODEL IO_P UIO(DRVH=1K DRVL=1K)\n"
                                             ".MODEL G1 UGATE(TPLHTY=1NS TPHLTY=1NS)\n"
                                             ".TRAN 1NS 30NS\n.PRINT TRAN D(N) D(Y)\n.END\n");
        ExpectAsVerilog(p, verilog, {"N", "Y"}, 2000, "pulls");
        EXPECT_EQ(p.traces.at("N"), "0:X") << p.output;
    }
}

// Every driver of a net has its say, in any order of the lines: four tristate buffers with
// outputs 1, 1, 0 and 0 (then 1, 1, 1, 0), three pulls of one strength, and a gate of pull
// strength against two pulls are all x in Icarus. Only the two strongest drivers counted, so
// the net read the level of the first two lines (1 where U1 and U2 came first).
TEST_F(BatchIverilogTest, EveryDriverOfANetCountsWhateverTheOrderOfTheLines)
{
    const std::vector<std::string> buffers = {"U1 BUF3 $G_DPWR $G_DGND $D_HI EN BUS T1 IO_STD\n",
                                              "U2 BUF3 $G_DPWR $G_DGND $D_HI EN BUS T1 IO_STD\n",
                                              "U3 BUF3 $G_DPWR $G_DGND D EN BUS T1 IO_STD\n",
                                              "U4 BUF3 $G_DPWR $G_DGND $D_LO EN BUS T1 IO_STD\n"};
    const std::string busVerilog = "`timescale 1ps/1ps\nmodule top;\n  reg en, d;\n  wire bus;\n"
                                   "  bufif1 #(1000) u1(bus, 1'b1, en);\n  bufif1 #(1000) u2(bus, 1'b1, en);\n"
                                   "  bufif1 #(1000) u3(bus, d, en);\n  bufif1 #(1000) u4(bus, 1'b0, en);\n"
                                   "  initial begin\n    en = 0; d = 0; #10000 en = 1; #10000 d = 1; #10000 $finish;\n  end\n"
                                   "  always @(bus) $display(\"%0t bus %b\", $time, bus);\nendmodule\n";
    for (const std::vector<int>& order : std::vector<std::vector<int>>{{0, 1, 2, 3}, {3, 0, 1, 2}, {2, 3, 1, 0}}) {
        std::string lines;
        for (int k : order) lines += buffers[static_cast<std::size_t>(k)];
        SCOPED_TRACE(lines);
        const Printed p = Batch("bus", "BUS\nUS STIM(2,11) $G_DPWR $G_DGND EN D IO_STD\n+ 0NS 00\n+ 10NS 10\n+ 20NS 11\n" +
                                           lines +
                                           ".MODEL T1 UTGATE(TPLHTY=1NS TPHLTY=1NS TPLZTY=1NS TPHZTY=1NS TPZLTY=1NS TPZHTY=1NS)\n"
                                           ".TRAN 1NS 30NS\n.PRINT TRAN D(BUS)\n.END\n");
        ExpectAsVerilog(p, busVerilog, {"BUS"}, 2000, "bus");
        EXPECT_EQ(p.traces.at("BUS"), "0:Z 11000:X") << p.output;
    }
    // Pulls and a gate of the pulls' strength (1 kOhm each).
    const std::string up = "U1 PULLUP(1) $G_DPWR $G_DGND N IO_P\n", down = "U2 PULLDN(1) $G_DPWR $G_DGND N IO_P\n";
    const std::string up2 = "U3 PULLUP(1) $G_DPWR $G_DGND N IO_P\n", gate = "U4 BUF $G_DPWR $G_DGND $D_HI N G1 IO_P\n";
    const std::string pullsVerilog = "`timescale 1ps/1ps\nmodule top;\n  wire n, y;\n  pullup(n);\n  pullup(n);\n  pulldown(n);\n"
                                     "  buf #(1000) ub(y, n);\n  initial #30000 $finish;\n"
                                     "  always @(n) $display(\"%0t n %b\", $time, n);\n"
                                     "  always @(y) $display(\"%0t y %b\", $time, y);\nendmodule\n";
    const std::string gateVerilog = "`timescale 1ps/1ps\nmodule top;\n  wire n, y;\n  pullup(n);\n  pulldown(n);\n"
                                    "  buf (pull1, pull0) #(1000) u4(n, 1'b1);\n  buf #(1000) ub(y, n);\n  initial #30000 $finish;\n"
                                    "  always @(n) $display(\"%0t n %b\", $time, n);\n"
                                    "  always @(y) $display(\"%0t y %b\", $time, y);\nendmodule\n";
    for (const auto& [lines, verilog] : std::vector<std::pair<std::string, std::string>>{
             {up + up2 + down, pullsVerilog}, {down + up + up2, pullsVerilog}, {gate + up + down, gateVerilog},
             {up + gate + down, gateVerilog}}) {
        SCOPED_TRACE(lines);
        const Printed p = Batch("pulls", "PULLS\n" + lines +
                                             "UB BUF $G_DPWR $G_DGND N Y G1 IO_STD\n.MODEL IO_P UIO(DRVH=1K DRVL=1K)\n"
                                             ".MODEL G1 UGATE(TPLHTY=1NS TPHLTY=1NS)\n"
                                             ".TRAN 1NS 30NS\n.PRINT TRAN D(N) D(Y)\n.END\n");
        ExpectAsVerilog(p, verilog, {"N", "Y"}, 2000, "pulls");
        EXPECT_EQ(p.traces.at("N"), "0:X") << p.output;
    }
}

// Y 10 us and Z 4.5 us behind A, which rises at 100 ns, as delays of a level that starts at 0,
// as the operating point starts them.
constexpr const char* kLongDelaysVerilog = "`timescale 1ps/1ps\nmodule top;\n  reg a, y, z;\n"
                                           "  always @(a) y <= #(10000000) a;\n  always @(a) z <= #(4500000) a;\n"
                                           "  initial begin y = 0; z = 0; a = 0; #100000 a = 1; #4900000 $finish; end\n"
                                           "  always @(y) $display(\"%0t y %b\", $time, y);\n"
                                           "  always @(z) $display(\"%0t z %b\", $time, z);\nendmodule\n";

// Delays of several microseconds in runs of 4.7 and 5 us, where a delay of 2^31 ticks is
// 4.29 us: a 10 us buffer never switches and a 4.5 us one switches at 4.6 us, as in Icarus.
// The 10 us buffer switched at 4.395 us of the 4.7 us run and the 4.5 us one with it.
TEST_F(BatchIverilogTest, DelaysLongerThanTwoToTheThirtyFirstTicksKeepTheirLength)
{
    const std::string verilog = kLongDelaysVerilog;
    for (const char* stop : {"4.7US", "5US"}) {
        SCOPED_TRACE(stop);
        const Printed p = Batch("long", std::string("LONG\nUS STIM(1,1) $G_DPWR $G_DGND A IO_STD\n+ 0NS 0\n+ 100NS 1\n"
                                                    "UL BUF $G_DPWR $G_DGND A Y DL IO_STD\nUM BUF $G_DPWR $G_DGND A Z DM IO_STD\n"
                                                    ".MODEL DL UGATE(TPLHTY=10US TPHLTY=10US)\n"
                                                    ".MODEL DM UGATE(TPLHTY=4.5US TPHLTY=4.5US)\n.TRAN 0.1US ") +
                                            stop + "\n.PRINT TRAN D(A) D(Y) D(Z)\n.END\n");
        ExpectAsVerilog(p, verilog, {"Y", "Z"}, 0, "long");
        EXPECT_EQ(p.traces.at("Y"), "0:0") << p.output;
        EXPECT_EQ(p.traces.at("Z"), "0:0 4600000:1") << p.output;
    }
}

// The same delays written as PINDLY delay expressions, a plain triple and a CASE of the
// transition with a typical delay alone, the outputs' lines in either order. The 10 us output
// switched at 4.4 us of the 4.7 us run, and the 4.5 us one with it.
TEST_F(BatchIverilogTest, PinDelaysLongerThanTwoToTheThirtyFirstTicksKeepTheirLength)
{
    const std::string y = "UL PINDLY(1,0,0) $G_DPWR $G_DGND A Y IO_STD\n+ PINDLY: Y = { DELAY(10US,10US,10US) }\n";
    const std::string z = "UM PINDLY(1,0,0) $G_DPWR $G_DGND A Z IO_STD\n"
                          "+ PINDLY: Z = { CASE(TRN_LH, DELAY(-1,4.5US,-1), DELAY(1NS,1NS,1NS)) }\n";
    for (const char* stop : {"4.7US", "5US"}) {
        for (const std::string& lines : {y + z, z + y}) {
            SCOPED_TRACE(stop + ("\n" + lines));
            const Printed p = Batch("pinlong", "PINLONG\nUS STIM(1,1) $G_DPWR $G_DGND A IO_STD\n+ 0NS 0\n+ 100NS 1\n" + lines +
                                                   ".TRAN 0.1US " + stop + "\n.PRINT TRAN D(A) D(Y) D(Z)\n.END\n");
            ExpectAsVerilog(p, kLongDelaysVerilog, {"Y", "Z"}, 0, "pinlong");
            EXPECT_EQ(p.traces.at("Y"), "0:0") << p.output;
            EXPECT_EQ(p.traces.at("Z"), "0:0 4600000:1") << p.output;
        }
    }
    // A CHANGED_LH window as long: data 4.4 us after the clock's rise lies inside 4.45 us and
    // takes the 60 ns branch. The window was cut to 4.29 us and the data took the 20 ns one.
    const Printed p = Batch("winlong", "WINLONG\nU1 STIM(2,11) $G_DPWR $G_DGND CLK D IO_STD\n+ 0NS 00\n+ 100NS 10\n"
                                       "+ 4500NS 11\nU2 PINDLY(1,0,1) $G_DPWR $G_DGND D CLK Q IO_STD\n"
                                       "+ PINDLY: Q = { CASE(CHANGED_LH(CLK,4.45US), DELAY(50NS,60NS,70NS), "
                                       "DELAY(10NS,20NS,30NS)) }\n.TRAN 10NS 4.7US\n.PRINT TRAN D(CLK) D(D) D(Q)\n.END\n");
    const std::string verilog =
        ChangedWindowVerilog(4450000, 60000, 20000, " clk = 0; d = 0; q = 0; #100000 clk = 1; #4400000 d = 1; #200000 $finish; ");
    ExpectAsVerilog(p, verilog, {"Q"}, 0, "winlong");
    EXPECT_EQ(p.traces.at("Q"), "0:0 4560000:1") << p.output;
}

// A latch and an SR flip-flop whose preset and clear are released together, by hand. While the
// gate is closed, beside a DFF: all three go to X (a gate delay of 3 ns, 23 ns), and the
// latches take their data when the gate opens at 40 ns. The latches kept Q = Qbar = 1, and
// when the gate opened with the data at 1 Qbar stayed 1 as well.
TEST_F(BatchIverilogTest, LatchesReleasedFromPresetAndClearTogetherAreUnknownUnlessOpen)
{
    const Printed p = Batch("latch", "LATCH\n.OPTIONS DIGINITSTATE=0\n"
                                     "U1 STIM(4,1111) $G_DPWR $G_DGND PRE CLR G D IO_STD\n"
                                     "+ 0NS 0010\n+ 10NS 0000\n+ 20NS 1100\n+ 40NS 1111\n+ 50NS 1101\n"
                                     "U2 DLTCH(1) $G_DPWR $G_DGND PRE CLR G D QL QLB GF IO_STD\n"
                                     "U3 SRFF(1) $G_DPWR $G_DGND PRE CLR G D $D_LO QS QSB GF IO_STD\n"
                                     "U4 DFF(1) $G_DPWR $G_DGND PRE CLR G D QD QDB EF IO_STD\n"
                                     ".MODEL GF UGFF(TPPCQLHTY=2NS TPPCQHLTY=2NS TPGQLHTY=3NS TPGQHLTY=3NS "
                                     "TPDQLHTY=3NS TPDQHLTY=3NS)\n"
                                     ".MODEL EF UEFF(TPPCQLHTY=2NS TPPCQHLTY=2NS TPCLKQLHTY=3NS TPCLKQHLTY=3NS)\n"
                                     ".TRAN 1NS 60NS\n.PRINT TRAN D(QL) D(QLB) D(QS) D(QSB) D(QD) D(QDB)\n.END\n");
    for (const char* q : {"QL", "QS"}) EXPECT_EQ(p.traces.at(q), "0:1 23000:X 43000:1") << q << "\n" << p.output;
    for (const char* qb : {"QLB", "QSB"}) EXPECT_EQ(p.traces.at(qb), "0:1 23000:X 43000:0") << qb << "\n" << p.output;
    // The DFF's clock rises with D at 40 ns: it takes D's level from before, 0.
    EXPECT_EQ(p.traces.at("QD"), "0:1 23000:X 43000:0") << p.output;
    EXPECT_EQ(p.traces.at("QDB"), "0:1 23000:X 43000:1") << p.output;

    // Released together while the gate is open, they take the data at once: with data 1 Q stays
    // 1 and Qbar goes to 0 2 ns after the release at 20 ns (the data's delay); with data 0 Q goes
    // to 0. Qbar stayed 1 beside Q = 1 until Q next changed.
    const Printed open = Batch("openlatch", "OPEN LATCH\nUS STIM(2,11) $G_DPWR $G_DGND PC G IO_STD\n"
                                            "+ 0NS 01\n+ 20NS 11\n+ 40NS 10\n"
                                            "UL DLTCH(1) $G_DPWR $G_DGND PC PC G $D_HI Q QB GE IO_STD\n"
                                            "UZ DLTCH(1) $G_DPWR $G_DGND PC PC G $D_LO QZ QZB GE IO_STD\n"
                                            "US SRFF(1) $G_DPWR $G_DGND PC PC G $D_HI $D_LO QS QSB GE IO_STD\n"
                                            ".MODEL GE UGFF(TPGQLHTY=2NS TPGQHLTY=2NS TPDQLHTY=2NS TPDQHLTY=2NS "
                                            "TPPCQLHTY=3NS TPPCQHLTY=3NS)\n.TRAN 1NS 60NS 0 1NS\n"
                                            ".PRINT TRAN D(Q) D(QB) D(QZ) D(QZB) D(QS) D(QSB)\n.END\n");
    for (const char* q : {"Q", "QS"}) EXPECT_EQ(open.traces.at(q), "0:1") << q << "\n" << open.output;
    for (const char* qb : {"QB", "QSB"}) EXPECT_EQ(open.traces.at(qb), "0:1 22000:0") << qb << "\n" << open.output;
    EXPECT_EQ(open.traces.at("QZ"), "0:1 22000:0") << open.output;
    EXPECT_EQ(open.traces.at("QZB"), "0:1") << open.output;
}

// A row shows the states of its own instant, as Verilog's $strobe does: the last change at or
// before its time. A ripple counter of DFFs (4 and 5 ns) on a 1 kHz clock in a 40 ms run, a row
// at each clock edge: a row at a rising edge shows the count before it. It showed the count the
// edge makes, 4 to 8 ns later, within 2e-7 of the run. And a buffer of 1.5 ns behind a pulse
// near the end of a run, rows 1 ns apart: the rows read A B = 00 10 10 11 01 from 19.994 us (in a
// 10 ms run, ten million rows, they read 10 11 01 01 00).
TEST_F(BatchIverilogTest, RowsShowTheStatesOfTheirOwnInstant)
{
    const Printed pulse = Batch("rowpulse", "ROWS\nUS STIM(1,1) $G_DPWR $G_DGND A IO_STD\n+ 0NS 0\n+ 19995NS 1\n"
                                            "+ 19997.5NS 0\nUB BUF $G_DPWR $G_DGND A B D1 IO_STD\n"
                                            ".MODEL D1 UGATE(TPLHTY=1.5NS TPHLTY=1.5NS)\n.TRAN 1NS 20US\n"
                                            ".PRINT TRAN D(A) D(B)\n.END\n");
    ExpectRowsAsVerilog(pulse,
                        "`timescale 1ns/100ps\nmodule top;\n  reg a;\n  wire b;\n  buf #(1.5) ub(b, a);\n"
                        "  initial begin a = 0; #19995 a = 1; #2.5 a = 0; end\n  integer k;\n"
                        "  initial begin\n    for (k = 0; k <= 20000; k = k + 1) begin\n"
                        "      $strobe(\"%0d a %b\", $time, a);\n      $strobe(\"%0d b %b\", $time, b);\n      #1;\n"
                        "    end\n    $finish;\n  end\nendmodule\n",
                        {"A", "B"}, 1000, 5000, "rowpulse");
    EXPECT_EQ(pulse.traces.at("A"), "0:0 19995000:1 19998000:0") << pulse.output;
    EXPECT_EQ(pulse.traces.at("B"), "0:0 19997000:1 19999000:0") << pulse.output;

    std::string netlist = "RIPPLE\n.OPTIONS DIGINITSTATE=0\nUS STIM(1,1) $G_DPWR $G_DGND CLK IO_STD\n+ 0NS 0\n"
                          "+ REPEAT FOREVER\n+ +0.5MS 1\n+ +0.5MS 0\n+ ENDREPEAT\n"
                          ".MODEL DF UEFF(TPCLKQLHTY=4NS TPCLKQHLTY=5NS)\n";
    std::string verilog = "`timescale 1ns/1ns\nmodule top;\n  reg clk, q0, q1, q2, q3, q0b, q1b, q2b, q3b;\n"
                          "  initial begin clk = 0; q0 = 0; q1 = 0; q2 = 0; q3 = 0; q0b = 1; q1b = 1; q2b = 1; q3b = 1; end\n"
                          "  always #500000 clk = ~clk;\n";
    std::string clock = "CLK", print = ".PRINT TRAN D(CLK)";
    for (int k = 0; k < 4; ++k) {
        const std::string q = "Q" + std::to_string(k), l = "q" + std::to_string(k);
        netlist += "U" + std::to_string(k) + " DFF(1) $G_DPWR $G_DGND $D_HI $D_HI " + clock + " " + q + "B " + q + " " + q +
                   "B DF IO_STD\n";
        verilog += "  always @(posedge " + (k == 0 ? std::string("clk") : "q" + std::to_string(k - 1) + "b") + ")\n" +
                   "    if (" + l + ") begin " + l + " <= #5 0; " + l + "b <= #4 1; end\n" +
                   "    else begin " + l + " <= #4 1; " + l + "b <= #5 0; end\n";
        print += " D(" + q + ")";
        clock = q + "B";
    }
    verilog += "  integer k;\n  initial begin\n    for (k = 0; k <= 80; k = k + 1) begin\n"
               "      $strobe(\"%0d clk %b\", $time, clk);\n      $strobe(\"%0d q0 %b\", $time, q0);\n"
               "      $strobe(\"%0d q1 %b\", $time, q1);\n      $strobe(\"%0d q2 %b\", $time, q2);\n"
               "      $strobe(\"%0d q3 %b\", $time, q3);\n      #500000;\n    end\n    $finish;\n  end\nendmodule\n";
    const Printed counter = Batch("ripple", netlist + ".TRAN 0.5MS 40MS\n" + print + "\n.END\n");
    EXPECT_EQ(counter.rows, 81);
    ExpectRowsAsVerilog(counter, verilog, {"CLK", "Q0", "Q1", "Q2", "Q3"}, 1000, 0, "ripple");
    // The first stage toggles at each rising edge (0.5, 1.5, ... ms): its rows change a row later.
    EXPECT_EQ(counter.traces.at("Q0").substr(0, 42), "0:0 1000000000:1 2000000000:0 3000000000:1") << counter.output;
}

// A clock of relative steps repeated for ever keeps its change at the final time: twenty steps
// of 50 ns add up to 1.0000000000000006 us, which the seconds took for past the end of a 1 us run,
// and the last row read C = 1 where Icarus reads 0. The same at other lengths and steps.
TEST_F(BatchIverilogTest, AClockOfRelativeStepsKeepsItsChangeAtTheFinalTime)
{
    struct Case {
        const char* half;
        int halfNs;
        const char* stop;
        int stopNs;
    };
    for (const Case& c : {Case{"50NS", 50, "1US", 1000}, Case{"30NS", 30, "0.9US", 900}, Case{"70NS", 70, "2.1US", 2100},
                          Case{"0.1US", 100, "3US", 3000}}) {
        SCOPED_TRACE(c.stop);
        const int step = c.halfNs / 5;
        const Printed p = Batch("relclock", std::string("RELATIVE CLOCK\nUS STIM(1,1) $G_DPWR $G_DGND C IO_STD\n"
                                                        "+ REPEAT FOREVER\n+ +") +
                                                c.half + " 1\n+ +" + c.half + " 0\n+ ENDREPEAT\n.TRAN " +
                                                std::to_string(step) + "NS " + c.stop + "\n.PRINT TRAN D(C)\n.END\n");
        const std::string verilog =
            "`timescale 1ns/1ns\nmodule top;\n  reg c;\n  initial begin c = 1; forever begin #" + std::to_string(c.halfNs) +
            " c = 1; #" + std::to_string(c.halfNs) + " c = 0; end end\n  integer k;\n  initial begin\n"
            "    for (k = 0; k <= " + std::to_string(c.stopNs / step) + "; k = k + 1) begin\n"
            "      $strobe(\"%0d c %b\", $time, c);\n      #" + std::to_string(step) + ";\n    end\n"
            "    $finish;\n  end\nendmodule\n";
        ExpectRowsAsVerilog(p, verilog, {"C"}, 1000, 0, "relclock");
    }
}

// Array rows of exclusive OR: the parity of every connected term. A PLXOR row with one intact
// fuse (I1) follows I1, one with three is I2 ^ I1 ^ I0, and a PLNXORC row of A and not B is
// the inverse of A ^ ~B. The row of one fuse read X all run, and that of three I2 ^ I1.
TEST_F(BatchIverilogTest, AnExclusiveOrArrayRowIsTheParityOfEveryTerm)
{
    std::string stim = "U1 STIM(3,111) $G_DPWR $G_DGND I2 I1 I0 IO_STD\n";
    std::string steps;
    for (int v = 0; v < 8; ++v) {
        stim += "+ " + std::to_string(10 * v) + "NS " + std::to_string(v >> 2 & 1) + std::to_string(v >> 1 & 1) +
                std::to_string(v & 1) + "\n";
        steps += (v ? "    #10000 " : "    ") + std::string("i2 = ") + std::to_string(v >> 2 & 1) +
                 "; i1 = " + std::to_string(v >> 1 & 1) + "; i0 = " + std::to_string(v & 1) + ";\n";
    }
    const Printed p = Batch("plxor", "PLXOR\n" + stim +
                                         "U2 PLXOR(3,2) $G_DPWR $G_DGND I2 I1 I0 Z1 Z3 PLD IO_STD DATA=B$010111$\n"
                                         "U3 PLNXORC(2,1) $G_DPWR $G_DGND I1 I0 ZC PLD IO_STD DATA=B$1001$\n"
                                         ".MODEL PLD UPLD(TPLHTY=2NS TPHLTY=2NS)\n"
                                         ".TRAN 0.5NS 90NS\n.PRINT TRAN D(Z1) D(Z3) D(ZC)\n.END\n");
    const std::string verilog = "`timescale 1ps/1ps\nmodule top;\n  reg i2, i1, i0;\n  wire z1, z3, zc;\n"
                                "  assign #(2000) z1 = i1;\n  assign #(2000) z3 = i2 ^ i1 ^ i0;\n"
                                "  assign #(2000) zc = ~(i1 ^ ~i0);\n  initial begin\n" +
                                steps + "    #20000 $finish;\n  end\n"
                                "  always @(z1) $display(\"%0t z1 %b\", $time, z1);\n"
                                "  always @(z3) $display(\"%0t z3 %b\", $time, z3);\n"
                                "  always @(zc) $display(\"%0t zc %b\", $time, zc);\nendmodule\n";
    ExpectAsVerilog(p, verilog, {"Z1", "Z3", "ZC"}, 5000, "plxor");
    EXPECT_EQ(p.traces.at("Z1"), "0:0 22000:1 42000:0 62000:1") << p.output;
}

// A PINDLY delay whose typical value is the square root of a constant: SQRT(16E-18) is 4 ns, as
// folded anywhere else; the output followed its input at once.
TEST_F(BatchIverilogTest, APinDelayOfASquareRootIsItsValue)
{
    const Printed p = Batch("sqrtdly", "SQRT DELAY\nUS STIM(1,1) $G_DPWR $G_DGND A IO_STD\n+ 0NS 0\n+ 20NS 1\n+ 50NS 0\n"
                                       "U2 PINDLY(1,0,0) $G_DPWR $G_DGND A Y IO_STD\n"
                                       "+ PINDLY: Y = { DELAY(1N,SQRT(16E-18),5N) }\n"
                                       ".TRAN 0.5NS 80NS\n.PRINT TRAN D(A) D(Y)\n.END\n");
    ExpectAsVerilog(p,
                    "`timescale 1ps/1ps\nmodule top;\n  reg a;\n  wire y;\n  assign #(4000) y = a;\n"
                    "  initial begin a = 0; #20000 a = 1; #30000 a = 0; #30000 $finish; end\n"
                    "  always @(y) $display(\"%0t y %b\", $time, y);\nendmodule\n",
                    {"Y"}, 5000, "sqrtdly");
    EXPECT_EQ(p.traces.at("Y"), "0:0 24000:1 54000:0") << p.output;
}

}  // namespace
}  // namespace kq5::testing
