// The event engine against hand-worked cases: strengths, delays by transition and selection,
// resolution of several drivers, the inertial rule, flip-flops, and exact roll-back.
#include "digital_test_support.h"

namespace kq5::testing {
namespace {
namespace digital_engine {

using SE = StimulusEvent;

// DriveStrength maps a drive resistance onto a strength scale whose ends are the second and third
// arguments. Here 2 ohm gives the top strength 61, and 20 kOhm or more gives 0. 50 and 100 ohm
// both land on 34, so the scale moves in steps rather than continuously.
TEST(DigitalStrength, DriveResistancesGiveTheHandWorkedStrengths)
{
    EXPECT_EQ(DriveStrength(2.0, 2.0, 20e3), 61);
    EXPECT_EQ(DriveStrength(50.0, 2.0, 20e3), 34);
    EXPECT_EQ(DriveStrength(100.0, 2.0, 20e3), 34);
    EXPECT_EQ(DriveStrength(1e3, 2.0, 20e3), 13);
    EXPECT_EQ(DriveStrength(20e3, 2.0, 20e3), 0);
    EXPECT_EQ(DriveStrength(1e6, 2.0, 20e3), 0);
    EXPECT_EQ(DriveStrength(0.5, 2.0, 20e3), 61);  // clamped to DIGDRVF
}

TEST(DigitalTables, FixedTablesFollowTheStateLetters)
{
    DigitalDeviceTables d;
    // With 1e-3 as the second argument the convergence factor comes out as 1/20, the value the
    // step-size check in the mixed runs also expects.
    FillDigitalFixedTables(d, 1e-3);
    EXPECT_EQ(d.stateCharIndex['0'], 0);
    EXPECT_EQ(d.stateCharIndex['F'], 2);
    EXPECT_EQ(d.stateCharIndex['Z'], 5);  // a band named Z is a state, not an error
    EXPECT_EQ(d.stateCharIndex['?'], 6);
    // A letter that names no state maps to 255 rather than to an index.
    EXPECT_EQ(d.stateCharIndex['Q'], 255);
    // bitMask[i] holds the single bit 1 << i, checked here at bit 30 near the top of the word.
    EXPECT_EQ(d.bitMask[30], 1u << 30);
    EXPECT_DOUBLE_EQ(d.convergenceFactor, 1.0 / 20.0);
    // J=K=1 toggles, X stays X; J=X with Q=1 and K=0 stays 1 either way.
    EXPECT_EQ(d.jkNextState[9 * 1 + 3 * 1 + 0], 1);
    EXPECT_EQ(d.jkNextState[9 * 1 + 3 * 1 + 2], 2);
    // With J unknown and K = 0, J = 0 would hold Q and J = 1 would set it. From Q = 1 both give 1,
    // so the entry is 1; from Q = 0 they disagree, so the next entry is X.
    EXPECT_EQ(d.jkNextState[9 * 2 + 3 * 0 + 1], 1);
    EXPECT_EQ(d.jkNextState[9 * 2 + 3 * 0 + 0], 2);
    // invertingOutput flags the device kinds whose output is the complement, such as NAND against
    // AND.
    EXPECT_EQ(d.invertingOutput[kComponentNand], 1);
    EXPECT_EQ(d.invertingOutput[kComponentAnd], 0);
}

TEST(DigitalTables, AndOrSizeWordsAreNoReaders)
{
    DigitalCircuit c;
    // The trailer words carry sizes of the AND-OR structure rather than node names.
    const int aoi = c.Add(76, kClassGate, {"a", "b", "c", "d"}, {"y"}, GateDelays(1, 1));
    c.Spec(aoi).trailer = {2, 2};
    ASSERT_EQ(c.Build(), 0);
    const DigitalDeviceTables& d = DigitalSimulator();
    // The pin words of device 1 are read as the slice between its pinStart entry and the next
    // device's. They list input nodes 1 to 4, then the two trailer words, then output node 5 and a
    // last word. The trailer words equal node 2's number by value only.
    const std::vector<std::int32_t> pins(d.pinList.begin() + d.pinStart[1], d.pinList.begin() + d.pinStart[2]);
    EXPECT_EQ(pins, (std::vector<std::int32_t>{1, 2, 3, 4, 2, 2, 5, 1}));
    // Node 2 ("b") is read once by the gate; the size words add no reader to it.
    EXPECT_EQ(d.readerStart[3] - d.readerStart[2], 1);
    EXPECT_EQ(d.readers[static_cast<std::size_t>(d.readerStart[2])], 1);
}

TEST(DigitalTables, AndOrSizeAboveTheNodeCountIsNoFailure)
{
    DigitalCircuit c;
    const int ao = c.Add(kComponentAo, kClassGate, {"a", "b", "c"}, {"y"}, GateDelays(1, 1));
    // Three inputs per gate times one gate. Build must accept these as sizes and not reject them
    // as node references.
    c.Spec(ao).trailer = {3, 1};  // inputs per gate, gates
    ASSERT_EQ(c.Build(), 0);
}

TEST(DigitalEval, TruthTableCornersThroughZeroDelayGates)
{
    DigitalCircuit c;
    // Each stimulus row is {time, signal index, state}; here "zero" is held at 0 and "one" at 1
    // from time 0.
    c.Stim({"zero", "one"}, {{0, 0, kState0}, {0, 1, kState1}});
    c.Gate(kComponentAnd, {"zero", "undriven"}, "and0x");
    c.Gate(kComponentAnd, {"one", "undriven"}, "and1x");
    c.Gate(kComponentOr, {"one", "floating"}, "or1z");
    c.Gate(kComponentOr, {"zero", "floating"}, "or0z");
    c.Gate(kComponentBuf, {"floating"}, "bufz");
    c.Gate(kComponentNxor, {"one", "one"}, "nxor11");
    // With its enable on "zero" the tristate buffer is released, so its output must read Z. The 18
    // delay words are all zero.
    c.Add(kComponentBuf3, kClassTristate, {"one", "zero"}, {"tri"}, std::vector<std::int32_t>(18, 0));
    ASSERT_EQ(c.Build(), 0);
    // "floating" has no driver at all: strength 0 reads as Z.
    DigitalSimulator().current[static_cast<std::size_t>(c.Node("floating"))] = 0;
    ASSERT_EQ(c.Run(100), 0);
    EXPECT_EQ(c.Letter("and0x"), '0');
    EXPECT_EQ(c.Letter("and1x"), 'X');
    EXPECT_EQ(c.Letter("or1z"), '1');
    // A 0 does not dominate OR and a Z input reads as unknown, so OR of 0 with Z gives X. By
    // contrast, 1 dominates OR and 0 dominates AND.
    EXPECT_EQ(c.Letter("or0z"), 'X');
    EXPECT_EQ(c.Letter("bufz"), 'X');
    EXPECT_EQ(c.Letter("nxor11"), '1');
    EXPECT_EQ(c.Letter("tri"), 'Z');
}

TEST(DigitalEval, UnknownCodeReadsAsXOnEitherSide)
{
    EXPECT_EQ(LogicAnd(kStateUnknown, kState1), kStateX);
    EXPECT_EQ(LogicAnd(kState1, kStateUnknown), kStateX);
    // This checks only that the unknown code acts the same on either side of a controlling 0,
    // whatever the result is.
    EXPECT_EQ(LogicAnd(kStateUnknown, kState0), LogicAnd(kState0, kStateUnknown));
}

TEST(DigitalSchedule, TypicalDelaysByTransition)
{
    DigitalCircuit c;
    c.Stim({"a"}, {{0, 0, kState0}, {100, 0, kState1}, {200, 0, kState0}});
    // The delays are rise min/typ/max 5, 10, 15 and fall 6, 12, 18; selection 2 takes the typical
    // ones.
    c.Add(kComponentBuf, kClassGate, {"a"}, {"y"}, GateDelays(5, 10, 15, 6, 12, 18), 2);
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(c.Run(1000), 0);
    // X to 0 uses the fall delay, giving 0 + 12. The rise at 100 gives 110, and the fall at 200
    // gives 212.
    EXPECT_EQ(c.Trace("y"), "0:X 12:0 110:1 212:0");
}

TEST(DigitalSchedule, MinimumAndMaximumSelections)
{
    for (int selection : {1, 3}) {
        DigitalCircuit c;
        c.Stim({"a"}, {{0, 0, kState0}, {100, 0, kState1}, {200, 0, kState0}});
        c.Add(kComponentBuf, kClassGate, {"a"}, {"y"}, GateDelays(5, 10, 15, 6, 12, 18), selection);
        ASSERT_EQ(c.Build(), 0);
        ASSERT_EQ(c.Run(1000), 0);
        // The minimum selection gives 6, 100 + 5 and 200 + 6. The maximum gives 18, 100 + 15 and
        // 200 + 18.
        EXPECT_EQ(c.Trace("y"), selection == 1 ? "0:X 6:0 105:1 206:0" : "0:X 18:0 115:1 218:0");
    }
}

TEST(DigitalSchedule, WorstCaseGivesEdgesFromMinimumToMaximum)
{
    DigitalCircuit c;
    c.Stim({"a"}, {{0, 0, kState0}, {100, 0, kState1}, {200, 0, kState0}});
    c.Add(kComponentBuf, kClassGate, {"a"}, {"y"}, GateDelays(5, 10, 15, 6, 12, 18), 4);
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(c.Run(1000), 0);
    // From X the settled level comes only at the maximum; from a level the edge state holds
    // between the minimum and the maximum.
    EXPECT_EQ(c.Trace("y"), "0:X 18:0 105:R 115:1 206:F 218:0");
}

TEST(DigitalSchedule, RepeatedEvaluationAddsNoEvent)
{
    DigitalCircuit c;
    c.Stim({"a", "b"}, {{0, 0, kState1}, {0, 1, kState1}, {50, 1, kState0}, {60, 1, kState1}});
    // With a held at 1, the OR's output is 1 whatever b does, so b's changes re-evaluate the gate
    // without changing its result.
    c.Gate(kComponentOr, {"a", "b"}, "y", 100);
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(c.Run(0), 0);
    // Run(0) handles time 0 only, leaving the single event that sets y, due at 100.
    ASSERT_EQ(NodeEventsOf(c.Node("y"), 2).size(), 1u);
    ASSERT_EQ(c.Run(60), 0);
    EXPECT_EQ(NodeEventsOf(c.Node("y"), 2).size(), 1u);  // b's pulse leaves y's 1 as it was
}

TEST(DigitalResolve, StrengthsAndOverdrive)
{
    struct Case {
        double drv1, drv2, overdrive;
        char expected;
    } cases[] = {
        {50, 50, 3, 'X'},    // equal strengths that disagree
        {50, 2, 3, '1'},     // 61 against 34: the stronger wins
        {50, 1e3, 3, '0'},   // 34 against 13
        {50, 1e3, 25, 'X'},  // within DIGOVRDRV of each other
    };
    for (const Case& k : cases) {
        DigitalCircuit c;
        c.Stim({"a", "b"}, {{0, 0, kState0}, {0, 1, kState1}});
        const int d1 = c.Gate(kComponentBuf, {"a"}, "y", 1);
        const int d2 = c.Gate(kComponentBuf, {"b"}, "y", 1);
        c.Spec(d1).drvh = c.Spec(d1).drvl = k.drv1;
        c.Spec(d2).drvh = c.Spec(d2).drvl = k.drv2;
        DigitalBuildOptions options;
        options.overdrive = k.overdrive;
        ASSERT_EQ(c.Build(options), 0);
        ASSERT_EQ(c.Run(100), 0);
        EXPECT_EQ(c.Letter("y"), k.expected) << k.drv1 << " " << k.drv2 << " " << k.overdrive;
        // The resolved strength is the larger of the two, even where the level comes out X.
        EXPECT_EQ(StrengthOf(c.State("y")), std::max(DriveStrength(k.drv1, 2, 20e3), DriveStrength(k.drv2, 2, 20e3)));
    }
}

TEST(DigitalResolve, TristateBusWithPullup)
{
    DigitalCircuit c;
    c.Stim({"d1", "e1", "d2", "e2"}, {{0, 0, kState0}, {0, 1, kState0}, {0, 2, kState1}, {0, 3, kState0},
                                      {10, 1, kState1}, {20, 1, kState0}, {30, 3, kState1}, {40, 3, kState0}});
    // These tristate buffers switch in 1 tick. The first is enabled by e1 from 10 to 20, and the
    // second by e2 from 30 to 40.
    c.Add(kComponentBuf3, kClassTristate, {"d1", "e1"}, {"bus"}, std::vector<std::int32_t>(18, 1));
    c.Add(kComponentBuf3, kClassTristate, {"d2", "e2"}, {"bus"}, std::vector<std::int32_t>(18, 1));
    const int pull = c.Add(kComponentPullup, kClassNone, {}, {"bus"});
    c.Spec(pull).drvh = c.Spec(pull).drvl = 1e3;
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(c.Run(100), 0);
    // Disabled drivers give way to the weak pull-up; an enabled one overrides it. Until the
    // drivers first release the bus their unknown outputs outweigh the pull-up.
    EXPECT_EQ(c.Trace("bus"), "0:X 1:1 11:0 21:1");
    // After the last release only the 1 kOhm pull-up drives the bus, so its strength is
    // DriveStrength(1e3) = 13.
    EXPECT_EQ(StrengthOf(c.State("bus")), 13);
}

TEST(DigitalInertial, PulseShorterThanTheDelayIsRemoved)
{
    for (bool inertial : {true, false}) {
        DigitalCircuit c;
        // The pulse from 100 to 105 lasts 5 ticks, half the buffer's delay of 10.
        c.Stim({"a"}, {{0, 0, kState0}, {100, 0, kState1}, {105, 0, kState0}, {200, 0, kState1}, {300, 0, kState0}});
        c.Gate(kComponentBuf, {"a"}, "y", 10);
        ASSERT_EQ(c.Build({}, inertial), 0);
        ASSERT_EQ(c.Run(1000), 0);
        // Without the inertial rule the pulse passes shifted by 10, to 110 and 115.
        EXPECT_EQ(c.Trace("y"), inertial ? "0:X 10:0 210:1 310:0" : "0:X 10:0 110:1 115:0 210:1 310:0");
    }
}

TEST(DigitalStepping, ZeroDelayOscillationFailsWith14190)
{
    DigitalCircuit c;
    c.Stim({"en"}, {{0, 0, kState0}, {10, 0, kState1}});
    // The NAND reads its own output with no delay. While en is 0 the output is a stable 1; once en
    // is 1, every pass inverts the output again.
    c.Gate(kComponentNand, {"en", "y"}, "y", 0);
    DigitalBuildOptions options;
    // itl1 is lowered to 20 so the oscillation is given up after few passes.
    options.itl1 = 20;
    ASSERT_EQ(c.Build(options), 0);
    EXPECT_EQ(c.Run(5), 0);
    EXPECT_EQ(c.Letter("y"), '1');
    EXPECT_EQ(c.Run(100), kMsgDigitalNoConvergence);
}

TEST(DigitalStepping, OperatingPointPresetAndClear)
{
    DigitalCircuit c;
    // A pull-down and a pull-up give constant 0 and 1 nodes for the preset and clear pins.
    c.Add(kComponentPulldn, kClassNone, {}, {"lo"});
    c.Add(kComponentPullup, kClassNone, {}, {"hi"});
    c.Add(kComponentDff, kClassEdgeFlipFlop, {"lo", "hi", "clk", "d"}, {"qb", "q"}, std::vector<std::int32_t>(30, 1));
    c.Add(kComponentDff, kClassEdgeFlipFlop, {"hi", "lo", "clk", "d"}, {"qb2", "q2"}, std::vector<std::int32_t>(30, 1));
    c.Gate(kComponentInv, {"q"}, "nq", 1);
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(SolveDigitalOperatingPoint(), 0);
    // With the first pin low Q is 1, and with the second pin low Q is 0. The operating point
    // carries the first flip-flop's Q through the inverter to nq.
    EXPECT_EQ(c.Letter("q"), '1');
    EXPECT_EQ(c.Letter("qb"), '0');
    EXPECT_EQ(c.Letter("q2"), '0');
    EXPECT_EQ(c.Letter("qb2"), '1');
    EXPECT_EQ(c.Letter("nq"), '0');
}

// Returns 30 delay words, zero except words 9 to 14, which these tests use as the clock-to-Q
// delays.
std::vector<std::int32_t> FlipFlopDelays(int clockToQ)
{
    std::vector<std::int32_t> delays(30, 0);
    for (int i : {9, 10, 11, 12, 13, 14}) delays[static_cast<std::size_t>(i)] = clockToQ;
    return delays;
}

TEST(DigitalFlipFlop, DffTakesDataBeforeTheRisingEdge)
{
    DigitalCircuit c;
    c.Add(kComponentPullup, kClassNone, {}, {"hi"});
    c.Stim({"clk", "d"}, {{0, 0, kState0}, {0, 1, kState0}, {5, 1, kState1}, {10, 0, kState1}, {20, 0, kState0},
                          {30, 0, kState1}, {30, 1, kState0}, {40, 0, kState0}, {50, 0, kState1}});
    c.Add(kComponentDff, kClassEdgeFlipFlop, {"hi", "hi", "clk", "d"}, {"qb", "q"}, FlipFlopDelays(3));
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(c.Run(100), 0);
    // At 30 data changes with the edge: the flip-flop takes the level before the change.
    EXPECT_EQ(c.Trace("q"), "0:X 13:1 53:0");
    EXPECT_EQ(c.Letter("qb"), '1');
}

TEST(DigitalFlipFlop, JkToggleOnFallingEdges)
{
    DigitalCircuit c;
    c.Add(kComponentPullup, kClassNone, {}, {"hi"});
    c.Stim({"clr", "clk"}, {{0, 0, kState0}, {0, 1, kState1}, {5, 0, kState1}, {10, 1, kState0}, {20, 1, kState1},
                            {30, 1, kState0}, {40, 1, kState1}, {50, 1, kState0}});
    // J, K and the preset are held high. clr is low at 0 and high from 5, and the clear acts with
    // zero delay.
    c.Add(kComponentJkff, kClassEdgeFlipFlop, {"hi", "clr", "clk", "hi", "hi"}, {"qb", "q"}, FlipFlopDelays(2));
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(c.Run(100), 0);
    // Each fall of clk at 10, 30 and 50 toggles Q after 2 ticks; the rises at 20 and 40 do
    // nothing.
    EXPECT_EQ(c.Trace("q"), "0:0 12:1 32:0 52:1");
}

TEST(DigitalFlipFlop, LatchIsTransparentWhileTheGateIsHigh)
{
    DigitalCircuit c;
    c.Add(kComponentPullup, kClassNone, {}, {"hi"});
    c.Stim({"g", "d"}, {{0, 0, kState1}, {0, 1, kState0}, {10, 1, kState1}, {20, 0, kState0}, {30, 1, kState0}});
    std::vector<std::int32_t> delays(33, 0);
    // Words 9 to 14 are used as the gate-to-Q delays and words 15 to 20 as the data-to-Q delays,
    // within a list of 33 words.
    for (int i = 9; i < 15; ++i) delays[static_cast<std::size_t>(i)] = 2;   // gate to Q
    for (int i = 15; i < 21; ++i) delays[static_cast<std::size_t>(i)] = 4;  // data to Q
    c.Add(kComponentDltch, kClassGatedFlipFlop, {"hi", "hi", "g", "d"}, {"qb", "q"}, delays);
    ASSERT_EQ(c.Build(), 0);
    ASSERT_EQ(c.Run(100), 0);
    // Open at 0 with data 0 (gate to Q), then data to Q; closed from 20 on.
    EXPECT_EQ(c.Trace("q"), "0:X 2:0 14:1");
}

// Every tick is first processed and rejected, then processed again and accepted: after each
// rejection the queue and the arrays are exactly as before, and the run ends as a run
// without rejections does.

// The node and output arrays of the simulator.
struct DigitalArrays {
    // This is a full copy of the node and output state, so a later == compares values at the
    // moment of the snapshot.
    std::vector<std::uint16_t> current, previous, scheduled, outputCurrent, outputScheduled;
    std::vector<std::uint32_t> outputTime;
    std::vector<std::uint8_t> low, high;
    bool operator==(const DigitalArrays&) const = default;
};
DigitalArrays Arrays()
{
    // Returning the vectors by value copies them, so later processing cannot change the snapshot.
    const DigitalDeviceTables& d = DigitalSimulator();
    return {d.current, d.previous, d.scheduled, d.outputCurrent, d.outputScheduled, d.outputTime, d.lowStrength,
            d.highStrength};
}

void BuildBusyCircuit(DigitalCircuit& c, int selection)
{
    c.Add(kComponentPullup, kClassNone, {}, {"hi"});
    c.Stim({"a", "b", "clk", "e"},
           {{0, 0, kState0}, {0, 1, kState1}, {0, 2, kState0}, {0, 3, kState1}, {10, 0, kState1}, {12, 0, kState0},
            {20, 2, kState1}, {25, 1, kState0}, {30, 0, kState1}, {40, 2, kState0}, {41, 3, kState0},
            {50, 2, kState1}, {55, 1, kState1}, {60, 3, kState1}, {70, 0, kState0}});
    // The gate delays follow the selection; the flip-flop and the tristate drivers use fixed
    // delays.
    c.Add(kComponentAnd, kClassGate, {"a", "b"}, {"ab"}, GateDelays(3, 4, 5, 3, 4, 6), selection);
    c.Add(kComponentXor, kClassGate, {"ab", "b"}, {"x"}, GateDelays(2, 3, 4, 2, 3, 4), selection);
    c.Add(kComponentNor, kClassGate, {"x", "a"}, {"n"}, GateDelays(0, 0), selection);
    c.Add(kComponentDff, kClassEdgeFlipFlop, {"hi", "hi", "clk", "n"}, {"qb", "q"}, FlipFlopDelays(2));
    c.Add(kComponentBuf3, kClassTristate, {"q", "e"}, {"bus"}, std::vector<std::int32_t>(18, 1));
    // A second tristate device drives the same bus from x, so the bus passes between the two
    // drivers.
    c.Add(79, kClassTristate, {"x", "~e"}, {"bus"}, std::vector<std::int32_t>(18, 2));
}

TEST(DigitalRollBack, RejectedStepsLeaveQueueAndArraysExactlyAsBefore)
{
    // The check runs with the typical delays and with the worst-case ones, which add R and F
    // events.
    for (int selection : {2, 4}) {
        DigitalCircuit reference;
        BuildBusyCircuit(reference, selection);
        ASSERT_EQ(reference.Build(), 0);
        // The reference ran in its own tables: keep its traces, then build the checked one.
        ASSERT_EQ(reference.Run(200), 0);
        if (selection == 2) {
            // Hand-checked: the 2-tick pulse of a is swallowed by the AND's delay of 4; the bus
            // hands over from one tristate driver to the other through Z.
            EXPECT_EQ(reference.Trace("ab"), "0:X 4:0 59:1 74:0");
            EXPECT_EQ(reference.Trace("x"), "0:X 7:1 28:0 58:1 62:0 77:1");
            EXPECT_EQ(reference.Trace("bus"), "0:X 23:0 42:Z 43:1 60:0");
        }
        // The traces are taken before c is built, because c's Build refills the same simulator
        // tables.
        auto traces = reference.Traces();
        DigitalCircuit c;
        BuildBusyCircuit(c, selection);
        ASSERT_EQ(c.Build(), 0);
        int rejected = 0;
        for (;;) {
            // The loop ends when no node event is left in the queue.
            TimeBreakpointRecord* head = FirstNodeEvent();
            if (!head) break;
            const std::uint32_t at = head->time;
            const std::vector<QueuedEvent> queue = QueueRows();
            const DigitalArrays arrays = Arrays();
            // The tick is processed once and then undone. Its log is cleared before comparing, so
            // that comparison sees the state the roll-back left.
            ASSERT_EQ(ProcessDigitalEventsAt(at), 0);
            RollBackDigitalStep();
            ResetDigitalChangeLog();
            ASSERT_EQ(QueueRows(), queue) << "queue after rejecting tick " << at << " selection " << selection;
            ASSERT_TRUE(Arrays() == arrays) << "arrays after rejecting tick " << at << " selection " << selection;
            ++rejected;
            // The same tick is processed again and kept. Resetting the log then starts the next
            // tick with an empty log.
            ASSERT_EQ(ProcessDigitalEventsAt(at), 0);
            ResetDigitalChangeLog();
            // The node letters at this tick are recorded so that c.Trace can be compared with the
            // reference.
            c.Record(at);
        }
        // More than ten rejected ticks show that the comparison covered the busy part of the run.
        EXPECT_GT(rejected, 10);
        for (const auto& [node, trace] : traces) {
            std::string text;
            // The text is rebuilt in Trace's "t:letter" form, separated by spaces.
            for (const auto& [t, letter] : trace) text += (text.empty() ? "" : " ") + std::to_string(t) + ":" + letter;
            EXPECT_EQ(c.Trace(node), text) << node << " selection " << selection;
        }
    }
}

TEST(DigitalRollBack, EmptyLogRollsBackNothing)
{
    DigitalCircuit c;
    c.Stim({"a"}, {{5, 0, kState1}});
    c.Gate(kComponentBuf, {"a"}, "y", 1);
    // After Build no tick has been processed yet, so the log is empty and the roll-back must leave
    // everything untouched.
    ASSERT_EQ(c.Build(), 0);
    const auto queue = QueueRows();
    const DigitalArrays arrays = Arrays();
    RollBackDigitalStep();
    EXPECT_EQ(QueueRows(), queue);
    EXPECT_TRUE(Arrays() == arrays);
}

TEST(DigitalQueue, EventsKeepTheirTickAndOrder)
{
    DigitalCircuit c;
    ResetDeviceListsForTests();
    ASSERT_EQ(AddTimeBreakpoint(100), 0);
    // The event stays at 95; it is not moved onto the breakpoint queued at 100.
    ASSERT_EQ(QueueNodeEvent(95, 1, 2, 7, 3, 0x1F8), 0);   // never moved onto the breakpoint
    ASSERT_EQ(QueueNodeEvent(105, 1, 2, 8, 3, 0x1F8), 0);
    ASSERT_EQ(QueueNodeEvent(95, 1, 2, 9, 4, 0x1FB), 0);   // same tick: after the first
    // This event repeats the first event's fourth and fifth words at the same tick. It replaces
    // that entry in place, so only its last word changes (to 0x1FB) and no row is added.
    ASSERT_EQ(QueueNodeEvent(95, 1, 2, 7, 3, 0x1FB), 0);   // same node and device: takes over
    std::vector<std::pair<std::uint32_t, int>> rows;
    std::vector<const TimeBreakpointRecord*> events;
    QueuedNodeEvents(events);
    for (const TimeBreakpointRecord* r : events) rows.emplace_back(r->time, r->word1);
    // Rows come out ordered by time, and by arrival within one tick.
    EXPECT_EQ(rows, (std::vector<std::pair<std::uint32_t, int>>{{95, 7}, {95, 9}, {105, 8}}));
    // Node events are not counted in this list; the single entry is the breakpoint at 100.
    EXPECT_EQ(DeviceList(kTimeBreakpointList).count, 1);
    EXPECT_EQ(NodeEventsOf(7, 3).front()->word3, 0x1FB);
    // Plain breakpoints merge with plain ones only.
    ASSERT_EQ(AddTimeBreakpoint(103), 0);
    // The breakpoint at 103 merges with the one at 100. The breakpoint at 112 becomes a second
    // entry, and the node events stay at 3.
    EXPECT_EQ(DeviceList(kTimeBreakpointList).count, 1);
    ASSERT_EQ(AddTimeBreakpoint(112), 0);
    EXPECT_EQ(NodeEventCount(), 3u);
    EXPECT_EQ(DeviceList(kTimeBreakpointList).count, 2);
}

}  // namespace digital_engine
}  // namespace
}  // namespace kq5::testing

namespace kq5::testing {
namespace {
namespace digital_engine {

TEST(DigitalTables, MoreThan32767NodesAndDevices)
{
    // Numbers past the 16-bit range: a chain of 40,000 buffers carries an edge to its end.
    DigitalCircuit c;
    c.Stim({"n0"}, {{0, 0, kState0}, {10, 0, kState1}});
    // Each buffer has a delay of 1, so an edge at n0 reaches n40000 after 40,000 ticks. The node
    // and device numbers pass 32767.
    for (int i = 0; i < 40000; ++i) c.Gate(kComponentBuf, {"n" + std::to_string(i)}, "n" + std::to_string(i + 1), 1);
    ASSERT_EQ(c.Build(), 0);
    auto runTo = [](std::uint32_t end) {
        while (TimeBreakpointRecord* head = FirstNodeEvent()) {
            // Processing stops before the first event past end, leaving later events queued for
            // the next call.
            if (head->time > end) break;
            ASSERT_EQ(ProcessDigitalEventsAt(head->time), 0);
            ResetDigitalChangeLog();
        }
    };
    runTo(39999);
    EXPECT_EQ(c.Letter("n40000"), 'X');
    runTo(40000);
    // n0's initial 0 reaches the end at 40000. Its rise at 10 reaches it at 40010, so it is still
    // 0 at 40009.
    EXPECT_EQ(c.Letter("n40000"), '0');
    runTo(40009);
    EXPECT_EQ(c.Letter("n40000"), '0');
    runTo(40010);
    EXPECT_EQ(c.Letter("n40000"), '1');
}

}  // namespace digital_engine
}  // namespace
}  // namespace kq5::testing
