// The bias of an AC analysis in a user's hands: a common-emitter stage drawn in a new circuit and
// saved as it was, run, its Operating Point unticked and ticked again, then its emitter resistor
// stepped. Each run's gain is read from the numeric output and held against ngspice's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../analog/program_output_support.h"
#include "journey.h"
#include "limits_place.h"

namespace kq5::journey {
namespace {
namespace bias_journey {

namespace fs = std::filesystem;

// Places on the program's screen, read from its captures (the frame maximised, as it starts).
// The AC Analysis Limits dialog, as it stood at the top left: its Operating Point box and
// Stepping button (where it stands now is read from the screen).
constexpr int kOperatingPointX = 500, kOperatingPointY = 200;
constexpr int kSteppingX = 358, kSteppingY = 231;
// The Stepping dialog in the middle of the screen: Step It "Yes" of the first parameter.
constexpr int kStepItYesX = 510, kStepItYesY = 429;

// ngspice's mid-band gain |v(C)| (at 100 kHz) of the stage with RE = 500, 1250 and 2000 ohms;
// at 500 ohms the transistor is close to saturation.
constexpr double kGain500 = 47.122, kGain1250 = 193.665, kGain2000 = 125.607;

// A cell of a value table in plain units (a column without a unit, such as a magnitude, as
// printed).
double Cell(const test::ValueTable& table, const std::vector<double>& row, std::size_t column)
{
    return row[column] * (column < table.units.size() ? test::UnitFactor(table.units[column]) : 1.0);
}

// Runs the open analysis (F2) with its old output removed: the value tables once the last
// one ends at 1 MHz.
std::vector<test::ValueTable> RunAc(Journey& journey, std::size_t tables, std::string& output)
{
    const fs::path file = journey.Root() / "amp.ANO";
    fs::remove(file);
    journey.Key("F2");
    journey.WaitUntil(
        [&] {
            const std::vector<test::ValueTable> t = test::ValueTables(ReadAll(file));
            return t.size() == tables && !t.back().rows.empty() &&
                   std::abs(Cell(t.back(), t.back().rows.back(), 0) - 1e6) < 1.0;
        },
        20);
    journey.Settle();
    output = ReadAll(file);
    return test::ValueTables(output);
}

// The gain of the table above 10 kHz, every row, within 1 % of ngspice's mid-band gain.
void ExpectMidBandGain(const test::ValueTable& table, double gain, const std::string& output)
{
    int rows = 0;
    for (const std::vector<double>& row : table.rows) {
        const double f = Cell(table, row, 0);
        if (f < 10e3) continue;
        ++rows;
        EXPECT_NEAR(Cell(table, row, 1), gain, 0.01 * gain) << "at " << f << " Hz\n" << output;
    }
    EXPECT_GT(rows, 3) << output;
}

TEST(BiasJourney, TheAmplifiersGainFollowsItsBiasThroughRunsAndSteps)
{
    Journey journey("bias_amplifier");
    fs::copy_file(fs::path(KQ5_SOURCE_DIR) / "tests/circuits/ce_amplifier.cir", journey.Root() / "amp.cir");
    ASSERT_TRUE(journey.Start({"amp.cir"})) << journey.Output();
    journey.Key("alt+2");
    journey.Settle();
    std::string output;

    // The circuit as a new one saves it: the bias is computed and reported.
    std::vector<test::ValueTable> t = RunAc(journey, 1, output);
    ASSERT_EQ(t.size(), 1u) << output;
    ExpectMidBandGain(t[0], kGain2000, output);
    EXPECT_NE(output.find("DC Operating Point"), std::string::npos) << output;

    // Operating Point off: the stage runs about the zero state, which no report shows as a bias.
    const LimitsPlace limits = FindLimitsDialog(journey);
    ASSERT_TRUE(limits.found) << "no Limits dialog";
    journey.Tap(limits.X(kOperatingPointX), limits.Y(kOperatingPointY));
    journey.Capture("bias_operating_point_off");
    t = RunAc(journey, 1, output);
    ASSERT_EQ(t.size(), 1u) << output;
    for (const std::vector<double>& row : t[0].rows)
        EXPECT_LT(Cell(t[0], row, 1), 1.0) << "at " << row[0] << "\n" << output;
    EXPECT_EQ(output.find("DC Operating Point"), std::string::npos) << output;

    // On again: the bias is back.
    journey.Tap(limits.X(kOperatingPointX), limits.Y(kOperatingPointY));
    t = RunAc(journey, 1, output);
    ASSERT_EQ(t.size(), 1u) << output;
    ExpectMidBandGain(t[0], kGain2000, output);

    // RE stepped over 500, 1250 and 2000 after that plain run: every case its own bias.
    journey.Tap(limits.X(kSteppingX), limits.Y(kSteppingY));
    journey.Tap(kStepItYesX, kStepItYesY);
    journey.Capture("bias_stepping_dialog");
    journey.Press("Return");
    t = RunAc(journey, 3, output);
    journey.Capture("bias_stepped_run");
    ASSERT_EQ(t.size(), 3u) << output;
    ExpectMidBandGain(t[0], kGain500, output);
    ExpectMidBandGain(t[1], kGain1250, output);
    ExpectMidBandGain(t[2], kGain2000, output);
    journey.Key("F3");
    journey.Settle();
}

}  // namespace bias_journey
}  // namespace
}  // namespace kq5::journey
