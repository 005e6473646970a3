// A first-order sigma-delta modulator against ngspice's digital models (XSPICE): its comparator
// jumps between two time points, and the flip-flop reading it must take every such edge for
// the bit stream to average to the input. The waveforms of a modulator depend on where each
// program's time points fall, so what is compared is what the modulator is for: the mean. This
// program runs the deck as a batch job, the digital parts and their interfaces as a user's run
// builds them.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../analog/program_output_support.h"
#include "reference_support.h"

namespace kq5::reference {
namespace {

// The time average of a curve from `from` to its end, by the trapezoid rule.
double MeanFrom(const std::vector<double>& x, const std::vector<std::complex<double>>& y, double from)
{
    double area = 0.0, start = -1.0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i] <= from) continue;
        const double a = x[i - 1] < from ? from : x[i - 1];
        if (start < 0.0) start = a;
        area += (x[i] - a) * 0.5 * (y[i - 1].real() + y[i].real());
    }
    return start < 0.0 ? 0.0 : area / (x.back() - start);
}

TEST(MixedSignalReference, SigmaDeltaBitStreamAveragesToItsInput)
{
    ASSERT_TRUE(NgspiceInstalled()) << "ngspice is needed for the comparison";
    ASSERT_FALSE(test::ProgramPath().empty()) << "the kq5 program is not built beside the tests";
    const ReferenceCircuit deck = LoadReferenceCircuit("mixed_sigma_delta");
    ASSERT_FALSE(deck.ourText.empty());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kq5_ref_sigma_delta_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* input : {"0.34", "0.7"}) {
        ReferenceCircuit circuit = deck;
        for (std::string* text : {&circuit.ourText, &circuit.ngText}) {
            const std::size_t at = text->find("VIN IN 0 0.34");
            ASSERT_NE(at, std::string::npos);
            text->replace(at, 13, std::string("VIN IN 0 ") + input);
        }
        const NgspiceResult theirs = RunNgspice(circuit);
        ASSERT_TRUE(theirs.error.empty()) << "ngspice failed:\n" << theirs.error;

        std::ofstream(dir / "sd.cir") << circuit.ourText;
        std::ofstream(dir / "jobs.txt") << "sd.cir /T\n";
        ASSERT_EQ(test::RunProgramOnCommandFile(dir, "jobs.txt"), 0) << input;
        std::ifstream in(dir / "sd.TNO");
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        OurCurve printed;
        for (const std::vector<double>& row : test::PlainUnitRows(output)) {
            ASSERT_EQ(row.size(), 2u) << output;
            printed.x.push_back(row[0]);
            printed.y.emplace_back(row[1], 0.0);
        }
        ASSERT_FALSE(printed.x.empty()) << output;
        EXPECT_NEAR(printed.x.back(), 200e-6, 1e-12);
        // After the first 20 clock periods, in which the integrator settles.
        const double ours = MeanFrom(printed.x, printed.y, 20e-6);
        const double ref = MeanFrom(theirs.scale, theirs.values[0], 20e-6);
        const double target = std::stod(input);
        std::printf("[reference] sigma-delta at %s: mean ours %.4f, ngspice %.4f\n", input, ours, ref);
        EXPECT_NEAR(ours, ref, 0.02 * target) << input;
        EXPECT_NEAR(ours, target, 0.02 * target) << input;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kq5::reference
