#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analog/run_control.h"
#include "core/batch_heap.h"
#include "ui/window_record.h"
#include "private_tmp.h"
#include "results/curve_record.h"
#include "results/run_state.h"
#include "results/waveform_store.h"

namespace kq5 {
namespace {

class WaveformStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.Make("kq5-store"));
        ResetRunControlForTests();
    }
    void TearDown() override
    {
        SetWaveformMemoryProbeForTests({});
        tmp_.Remove();
    }

    static CurveRecord& AddCurve(PlotRecord& plot, char xLetter = 0)
    {
        plot.curves.push_back(std::make_unique<CurveRecord>());
        plot.builtCurveCount = plot.curveCount = static_cast<int>(plot.curves.size());
        plot.curves.back()->xLetter[0] = xLetter;
        return *plot.curves.back();
    }

    // A store that only prints one digital state against time, rewound for a run.
    static CurveRecord& AddPrintedDigitalState(PlotRecord& plot)
    {
        CurveRecord& state = AddCurve(plot, 'T');
        state.digital = 1;
        state.printAxis[1].print = true;
        EXPECT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 0, 1, true), 0);
        RewindWaveformStore(plot);
        return state;
    }

    // Stores n points of a curve: X = first + i, Y = 10 (first + i) + tag.
    static void StorePoints(PlotRecord& plot, CurveRecord& curve, int first, int n, double tag)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(AdvanceCurvePoint(plot.store, curve), 1);
            const std::int32_t p = curve.lastPointIndex;
            SetWaveformValue(plot.store, curve.storeSlots[0], p, first + i);
            SetWaveformValue(plot.store, curve.storeSlots[1], p, 10.0 * (first + i) + tag);
        }
    }

    std::size_t FilesInDir() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp_.Dir()), {}));
    }

    testing::PrivateTmp tmp_;
};

TEST_F(WaveformStoreTest, SweepVariableSharesSlotZeroOnlyInItsOwnAnalysis)
{
    PlotRecord plot;
    CurveRecord& time = AddCurve(plot, 'T');
    CurveRecord& other = AddCurve(plot);
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 0, 1), 0);
    EXPECT_EQ(time.storeSlots[0], 0);
    EXPECT_EQ(time.storeSlots[1], 1);
    EXPECT_EQ(other.storeSlots[0], 2);
    EXPECT_EQ(other.storeSlots[1], 3);
    EXPECT_EQ(plot.store.slotCount, 4);

    // The same expression in a DC analysis is a variable of its own; a digital curve never shares.
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 2, 1), 0);
    EXPECT_EQ(time.storeSlots[0], 1);
    time.digital = 1;
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 0, 1), 0);
    EXPECT_EQ(time.storeSlots[0], 1);

    // A performance window gives every curve six slots.
    ASSERT_EQ(CreateWaveformStore(plot, kWindowPerformance, 0, 1), 0);
    EXPECT_EQ(plot.store.slotCount, 13);
    EXPECT_EQ(plot.store.fileName, kPerformanceStoreFileName);
}

// A batch run that draws nothing keeps every point of what it prints and of a curve checked for
// differences after the run, and only the last points of the others: enough to place the run's
// first point at its start time.
TEST_F(WaveformStoreTest, APrintedOnlyStoreKeepsEveryPointOfWhatIsReadAfterTheRun)
{
    PlotRecord plot;
    CurveRecord& printed = AddCurve(plot, 'T');
    printed.printAxis[1].print = true;
    CurveRecord& checked = AddCurve(plot, 'T');
    checked.flags |= kCurveUsesDifference;
    CurveRecord& unread = AddCurve(plot, 'T');
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 0, 1, true), 0);
    EXPECT_EQ(plot.store.resident.size(), 3u * kWaveformPagePoints);  // the time, the printed and the checked
    RewindWaveformStore(plot);
    const int n = 3 * kWaveformPagePoints + 5;
    auto store = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            for (CurveRecord* c : {&printed, &checked, &unread}) {
                ASSERT_EQ(AdvanceCurvePoint(plot.store, *c), 1);
                StoreCurvePoint(plot.store, *c, i, i, 10.0 * i + (c == &unread ? 1.0 : 0.0), i);
            }
    };
    store(0, 3);
    // The run's first point moved to the start, as InterpolateRunStartPoint does.
    WaveformStoreReplace(unread, 0, -5.0);
    EXPECT_EQ(GetWaveformValue(plot.store, unread.storeSlots[1], 0), -5.0);
    EXPECT_EQ(GetWaveformValue(plot.store, unread.storeSlots[1], 2), 21.0);
    store(3, n);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(GetWaveformValue(plot.store, 0, i), i);
        ASSERT_EQ(GetWaveformValue(plot.store, printed.storeSlots[1], i), 10.0 * i);
        ASSERT_EQ(GetWaveformValue(plot.store, checked.storeSlots[1], i), 10.0 * i);
    }
    for (int i = n - kRecentSlotPoints; i < n; ++i)
        EXPECT_EQ(GetWaveformValue(plot.store, unread.storeSlots[1], i), 10.0 * i + 1.0);
    EXPECT_EQ(GetWaveformValue(plot.store, unread.storeSlots[1], 0), 0.0);
    EXPECT_EQ(unread.lastPointIndex, n - 1);

    // Without the mark every curve keeps every point.
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 0, 1), 0);
    EXPECT_EQ(plot.store.resident.size(), 4u * kWaveformPagePoints);
}

// A batch run that only prints digital states keeps no page column: its times are kept as
// the changes of their steps, and every time reads back bit for bit as stored, moved on, set
// again or skipped over, in any order.
TEST_F(WaveformStoreTest, APrintedDigitalRunReadsBackEveryTimeAsStored)
{
    PlotRecord plot;
    CurveRecord& state = AddPrintedDigitalState(plot);
    EXPECT_TRUE(plot.store.resident.empty());
    std::vector<double> times;
    double t = 0.0;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(AdvanceCurvePoint(plot.store, state), 1);
        // Steps of an event run: mostly alike, summed as the run sums them, across many binades.
        t += i % 97 == 0 ? 3.7e-9 * (i + 1) : 1e-9;
        StoreCurvePoint(plot.store, state, i, t, (i / 3) % 2, t);
        times.push_back(t);
        if (i % 50 == 49) {
            // A point that repeats the last moves on.
            t += 5e-10;
            MoveLastSweepValue(plot.store, i, t);
            times.back() = t;
        }
    }
    // The run's first point set again, and a point written past the last.
    SetWaveformValue(plot.store, 0, 70, -2.5e-9);
    times[70] = -2.5e-9;
    SetWaveformValue(plot.store, 0, 3003, 1.0);
    times.insert(times.end(), {0.0, 0.0, 0.0, 1.0});
    auto same = [&](int i) {
        const double v = GetWaveformValue(plot.store, 0, i);
        return std::memcmp(&v, &times[static_cast<std::size_t>(i)], sizeof v) == 0;
    };
    const int n = static_cast<int>(times.size());
    for (int i = 0; i < n; ++i) ASSERT_TRUE(same(i)) << i;
    for (int i = n - 1; i >= 0; --i) ASSERT_TRUE(same(i)) << i;
    for (int i = 0, k = 0; i < n; ++i, k = (k + 1237) % n) ASSERT_TRUE(same(k)) << k;
    EXPECT_EQ(GetWaveformValue(plot.store, state.storeSlots[0], 1500), times[1500]);
    EXPECT_EQ(GetWaveformValue(plot.store, 0, n), 0.0);
    EXPECT_EQ(GetWaveformValue(plot.store, 0, -1), 0.0);
}

// The time column of a long printed run grows by a point at every accepted time point. In a
// batch process it is never moved to grow (each move faults in fresh pages to copy the old
// ones); a window session, whose stores come and go run after run, keeps a vector's growth.
TEST_F(WaveformStoreTest, ABatchRunsPrintedTimeColumnGrowsInPlace)
{
    // Points of a long digital run; how often the column moved to grow, and its room at the end.
    struct Growth {
        int moves = 0;
        std::size_t capacity = 0;
    };
    static const auto run = [] {
        PlotRecord plot;
        CurveRecord& state = AddPrintedDigitalState(plot);
        const std::vector<std::uint8_t>& column = plot.store.slotValues.at(0).stream;
        Growth growth;
        const std::uint8_t* at = nullptr;
        double t = 0.0;
        for (int i = 0; i < 100000; ++i) {
            EXPECT_EQ(AdvanceCurvePoint(plot.store, state), 1);
            t += i % 3 == 0 ? 5e-9 : 4.5e-8;
            StoreCurvePoint(plot.store, state, i, t, i % 2, t);
            if (!column.empty() && column.data() != at) {
                if (at) ++growth.moves;
                at = column.data();
            }
        }
        growth.capacity = column.capacity();
        return growth;
    };
    // A window session: the vector's own growth, never far ahead of the points.
    const Growth window = run();
    EXPECT_GT(window.moves, 5);
    EXPECT_LT(window.capacity, std::size_t{1} << 20);
    // A batch process, in a child of its own, so that the heap stays the window session's here.
    // The sanitizer builds keep the vector's growth there too.
    const auto batch = [] {
        AllowBatchHeap();
        const Growth g = run();
        if (!BatchHeapAllowed()) return g.moves > 5 ? 0 : 2;
        // A hundred thousand points take about 150 KB: the first 64 KB is grown once.
        return g.moves <= 1 ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(batch()), ::testing::ExitedWithCode(0), "");
}

// A digital state holds over many points: its curve keeps the changes, and its X (the run's
// time) reads slot 0, yet every point reads back what was stored, through pages on disk too.
TEST_F(WaveformStoreTest, DigitalCurvesReadBackEveryPointFromTheirChanges)
{
    SetWaveformMemoryProbeForTests([] { return false; });
    PlotRecord plot;
    CurveRecord& analog = AddCurve(plot, 'T');
    CurveRecord& digital = AddCurve(plot, 'T');
    digital.digital = 1;
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 0, 2), 0);
    EXPECT_EQ(plot.store.slotCount, 4);
    EXPECT_EQ(plot.store.resident.size(), 2u * kWaveformPagePoints);  // time and the analog Y only
    RewindWaveformStore(plot);
    auto state = [](int i) { return static_cast<double>(0x1F8 + 3 * ((i / 700) % 2)); };
    constexpr int kPoints = 5000;
    for (int run = 0; run < 2; ++run) {
        for (int i = run * kPoints; i < (run + 1) * kPoints; ++i) {
            ASSERT_EQ(AdvanceCurvePoint(plot.store, analog), 1);
            ASSERT_EQ(AdvanceCurvePoint(plot.store, digital), 1);
            StoreCurvePoint(plot.store, analog, i, i * 1e-9, 0.5 * i, i * 1e-9);
            StoreCurvePoint(plot.store, digital, i, i * 1e-9, state(i), i * 1e-9);
        }
        EndWaveformRun(plot, false, RunRecord{});
    }
    EXPECT_LT(plot.store.slotValues[static_cast<std::size_t>(digital.storeSlots[1])].stretchCount, 20);
    // A run's first point set again (to the run's start), and one point inside a stretch.
    SetWaveformValue(plot.store, digital.storeSlots[0], kPoints, -1.0);
    SetWaveformValue(plot.store, digital.storeSlots[1], kPoints, 0x1FC);
    SetWaveformValue(plot.store, digital.storeSlots[1], 3, 0x1FC);
    SetWaveformValue(plot.store, digital.storeSlots[1], 4, 0x1FC);
    SetWaveformValue(plot.store, digital.storeSlots[1], 3, state(3));
    for (int i : {0, 3, 4, 5, 699, 700, 701, 1023, 1024, 4999, 5000, 5001, 9999, 2, 7000}) {
        const double y = i == kPoints || i == 4 ? 0x1FC : state(i);
        EXPECT_EQ(GetWaveformValue(plot.store, digital.storeSlots[1], i), y) << i;
        EXPECT_EQ(GetWaveformValue(plot.store, digital.storeSlots[0], i), i == kPoints ? -1.0 : i * 1e-9) << i;
        EXPECT_EQ(GetWaveformValue(plot.store, analog.storeSlots[1], i), 0.5 * i) << i;
    }
    EXPECT_EQ(SlotReadAs(plot.store, digital.storeSlots[0]), digital.storeSlots[0]);
    // Beyond the last stored point nothing is there.
    EXPECT_EQ(GetWaveformValue(plot.store, digital.storeSlots[1], 2 * kPoints), 0.0);

    // A new analysis writes from point 0 again and finds none of the old changes.
    ClearCurveRunMarks(plot);
    RewindWaveformStore(plot);
    EXPECT_EQ(SlotReadAs(plot.store, digital.storeSlots[0]), 0);
    ASSERT_EQ(AdvanceCurvePoint(plot.store, digital), 1);
    StoreCurvePoint(plot.store, digital, 0, 0.0, 0x1FB, 0.0);
    EXPECT_EQ(GetWaveformValue(plot.store, digital.storeSlots[1], 0), 0x1FB);
    EXPECT_EQ(GetWaveformValue(plot.store, digital.storeSlots[1], 1), 0.0);
}

// A bus curve takes more values than a digital state: past the first 256 its changes still
// read back each value as stored.
TEST_F(WaveformStoreTest, ABusCurveReadsBackMoreValuesThanAStateHas)
{
    PlotRecord plot;
    CurveRecord& bus = AddCurve(plot, 'T');
    bus.digital = 1;
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 0, 1), 0);
    RewindWaveformStore(plot);
    auto value = [](int i) { return i % 1000 == 7 ? -0.0 : static_cast<double>((i / 3) * 4099 % 65536); };
    constexpr int kPoints = 3000;
    for (int i = 0; i < kPoints; ++i) {
        ASSERT_EQ(AdvanceCurvePoint(plot.store, bus), 1);
        StoreCurvePoint(plot.store, bus, i, i * 1e-9, value(i), i * 1e-9);
    }
    for (int i = 0; i < kPoints; ++i) {
        const double y = GetWaveformValue(plot.store, bus.storeSlots[1], i);
        EXPECT_EQ(y, value(i)) << i;
        EXPECT_EQ(std::signbit(y), std::signbit(value(i))) << i;
    }
}

TEST_F(WaveformStoreTest, PagesThroughTheFileAcrossManyPointsAndRuns)
{
    SetWaveformMemoryProbeForTests([] { return false; });
    PlotRecord plot;
    CurveRecord& a = AddCurve(plot);
    CurveRecord& b = AddCurve(plot);
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 2, 3), 0);
    RewindWaveformStore(plot);
    constexpr int kPoints = 5000;  // five pages a run
    for (int run = 0; run < 3; ++run) {
        StorePoints(plot, a, run * kPoints, kPoints, 1.0);
        StorePoints(plot, b, run * kPoints, kPoints, 2.0);
        RunRecord record;
        record.temperature = 25.0 + run;
        EndWaveformRun(plot, false, record);
    }
    EXPECT_EQ(plot.store.runCount, 3);
    ASSERT_NE(plot.store.file, nullptr);
    EXPECT_GT(plot.store.highestBlockWritten, 10);
    for (int p = 0; p < plot.store.pageCount; ++p) EXPECT_EQ(plot.store.pages[static_cast<std::size_t>(p)].state, kPageOnDisk);

    // Reads in any order find every value again, through the file.
    for (int i : {0, 14999, 1023, 1024, 7000, 3, 12345, 14000, 5000}) {
        EXPECT_EQ(GetWaveformValue(plot.store, a.storeSlots[0], i), i) << i;
        EXPECT_EQ(GetWaveformValue(plot.store, a.storeSlots[1], i), 10.0 * i + 1.0) << i;
        EXPECT_EQ(GetWaveformValue(plot.store, b.storeSlots[1], i), 10.0 * i + 2.0) << i;
    }
    EXPECT_EQ(GetCurveRunValue(plot.store, b.storeSlots[1], b, 7, 2), 10.0 * (2 * kPoints + 7) + 2.0);
    EXPECT_EQ(plot.store.runs[1].temperature, 26.0);
    // Beyond what was stored nothing is read and no page is made.
    const int pages = plot.store.pageCount;
    EXPECT_EQ(GetWaveformValue(plot.store, a.storeSlots[0], 200000), 0.0);
    EXPECT_EQ(plot.store.pageCount, pages);

    // Run bookkeeping.
    EXPECT_EQ(a.runFirstIndex[1], kPoints);
    EXPECT_EQ(a.runLastIndex[2], 3 * kPoints - 1);
    EXPECT_EQ(FindRunOfPoint(plot.store, a, 2 * kPoints + 5), 2);
    EXPECT_EQ(FindRunOfPoint(plot.store, a, 3 * kPoints), -1);
    EXPECT_EQ(FirstPointOfRunAt(plot, 0, kPoints + 9), kPoints);
    EXPECT_EQ(FirstPointOfRunAt(plot, 0, 99999), 2 * kPoints);

    // The file has no name in the folder, and goes with the store.
    ASSERT_NE(plot.store.file, nullptr);
    EXPECT_EQ(FilesInDir(), 0u);
    ResetWaveformStore(plot);
    EXPECT_EQ(plot.store.file, nullptr);
    EXPECT_TRUE(plot.curves.empty());
}

TEST_F(WaveformStoreTest, MemoryPagesNeverUseTheFileAndDiskPagesStayOnDisk)
{
    PlotRecord plot;
    CurveRecord& a = AddCurve(plot);
    bool plenty = true;
    SetWaveformMemoryProbeForTests([&] { return plenty; });
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 2, 1), 0);
    RewindWaveformStore(plot);
    StorePoints(plot, a, 0, 3 * kWaveformPagePoints, 0.0);
    EXPECT_EQ(plot.store.file, nullptr);
    EXPECT_EQ(FilesInDir(), 0u);

    // Memory runs short: later pages go to disk, and stay there when memory comes back.
    plenty = false;
    StorePoints(plot, a, 3 * kWaveformPagePoints, 3 * kWaveformPagePoints, 0.0);
    plenty = true;
    StorePoints(plot, a, 6 * kWaveformPagePoints, 2 * kWaveformPagePoints, 0.0);
    EXPECT_EQ(plot.store.pages[2].state, kPageInMemory);
    EXPECT_EQ(plot.store.pages[3].state, kPageOnDisk);
    EXPECT_EQ(plot.store.pages[7].state, kPageOnDisk);
    for (int i = 0; i < 8 * kWaveformPagePoints; i += 511) EXPECT_EQ(GetWaveformValue(plot.store, a.storeSlots[1], i), 10.0 * i);
}

TEST_F(WaveformStoreTest, PartialRunAndRewind)
{
    SetWaveformMemoryProbeForTests([] { return false; });
    PlotRecord plot;
    CurveRecord& a = AddCurve(plot);
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 2, 1), 0);
    RewindWaveformStore(plot);
    StorePoints(plot, a, 0, 1500, 0.0);
    // Esc records the partial run without counting it.
    EndWaveformRun(plot, true, RunRecord{});
    EXPECT_EQ(plot.store.runCount, 0);
    EXPECT_EQ(a.runLastIndex[0], 1499);
    EXPECT_EQ(CountRunPoints(plot.store, a), 1499);
    EXPECT_EQ(FindRunOfPoint(plot.store, a, 10), -1);
    EXPECT_EQ(FirstPointOfRunAt(plot, 0, 10), 0);

    // A new case overwrites from point 0; pages past the old ones keep distinct blocks.
    ClearCurveRunMarks(plot);
    RewindWaveformStore(plot);
    StorePoints(plot, a, 100000, 3000, 0.0);
    for (int i : {0, 1499, 1500, 2999}) EXPECT_EQ(GetWaveformValue(plot.store, a.storeSlots[0], i), 100000 + i) << i;
}

TEST_F(WaveformStoreTest, TwoStoresNeverShareATemporaryFile)
{
    SetWaveformMemoryProbeForTests([] { return false; });
    PlotRecord first, second;
    CurveRecord& a = AddCurve(first);
    CurveRecord& b = AddCurve(second);
    ASSERT_EQ(CreateWaveformStore(first, kWindowAnalysis, 2, 1), 0);
    ASSERT_EQ(CreateWaveformStore(second, kWindowAnalysis, 2, 1), 0);
    RewindWaveformStore(first);
    RewindWaveformStore(second);
    StorePoints(first, a, 0, 2500, 1.0);
    StorePoints(second, b, 0, 2500, 2.0);
    ASSERT_TRUE(first.store.file && second.store.file);
    EXPECT_EQ(FilesInDir(), 0u);
    for (int i : {0, 1200, 2400}) {
        EXPECT_EQ(GetWaveformValue(first.store, a.storeSlots[1], i), 10.0 * i + 1.0);
        EXPECT_EQ(GetWaveformValue(second.store, b.storeSlots[1], i), 10.0 * i + 2.0);
    }
}

// The pages file is made new in the temporary folder: a file or a link already there under the
// store's name (a link to a user's file, planted or left over) is never opened, and nothing stays
// in the folder, not even while the store is open, so a program killed meanwhile leaves nothing.
TEST_F(WaveformStoreTest, ThePagesFileNeverOpensAFileThatWasThereAndLeavesNoName)
{
    const std::filesystem::path victim = tmp_.Dir().parent_path() / ("kq5-victim-" + std::to_string(::getpid()));
    { std::ofstream(victim) << "the user's own"; }
    std::filesystem::create_symlink(victim, tmp_.Dir() / "graph.tmp");
    std::filesystem::create_symlink(victim, tmp_.Dir() / "graph2.tmp");
    SetWaveformMemoryProbeForTests([] { return false; });
    PlotRecord plot;
    CurveRecord& a = AddCurve(plot);
    ASSERT_EQ(CreateWaveformStore(plot, kWindowAnalysis, 2, 1), 0);
    RewindWaveformStore(plot);
    StorePoints(plot, a, 0, 2500, 1.0);
    ASSERT_NE(plot.store.file, nullptr);
    for (int i : {0, 1200, 2400}) EXPECT_EQ(GetWaveformValue(plot.store, a.storeSlots[1], i), 10.0 * i + 1.0);
    EXPECT_EQ(FilesInDir(), 2u);
    ResetWaveformStore(plot);
    EXPECT_EQ(FilesInDir(), 2u);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own");
    std::filesystem::remove(victim);
}

TEST_F(WaveformStoreTest, PlannedRunsFollowTemperatureAndSecondSweep)
{
    PlannedRuns plan;
    EXPECT_EQ(PlannedRunCount(plan), 1);
    plan.temperatureCount = TemperatureRunCount(0, 100, 25);
    EXPECT_EQ(PlannedRunCount(plan), 5);
    plan.input2Count = Input2ValueCount(0, 1, 0.5);
    EXPECT_EQ(PlannedRunCount(plan), 15);
    plan.runCount = 2;
    EXPECT_EQ(PlannedRunCount(plan), 30);
    // A product past int (and past the most runs an analysis plans) is refused, not wrapped.
    plan.runCount = 1000000;
    plan.temperatureCount = 5000;
    EXPECT_EQ(PlannedRunCount(plan), 0);
}

TEST_F(WaveformStoreTest, ALoneCurveKeepsItsOwnPoints)
{
    CurveRecord curve;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(WaveformStoreWrite(curve, i * 0.5, kWaveformX), 0);
        ASSERT_EQ(WaveformStoreWrite(curve, -i, kWaveformY), 0);
    }
    curve.runFirstIndex = {0, 1000};
    curve.runLastIndex = {999, 2999};
    EXPECT_EQ(WaveformStoreRead(curve, 1, 5, kWaveformX), 502.5);
    EXPECT_EQ(WaveformStoreRead(curve, 0, 2999), -2999.0);
    EXPECT_EQ(WaveformStoreRead(curve, 1, 5000), 0.0);
    WaveformStoreReplace(curve, 2500, 7.0);
    EXPECT_EQ(WaveformStoreRead(curve, 1, 1500), 7.0);
}

}  // namespace
}  // namespace kq5
