// Point counts of a run beyond what its counters hold are refused, and very large ones are
// asked about, before anything is computed: whole batch runs of the program, and the check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "../core/file_test_support.h"
#include "core/analysis_state.h"
#include "core/engineering_numbers.h"
#include "analog/run_control.h"
#include "analog/run_point_limits.h"
#include "ui/app_state.h"
#include "core/message_reporter.h"
#include "platform/backend.h"
#include "platform/message_box.h"

namespace kq5 {
namespace {

class RunPointLimitsTest : public test::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        win::ResetPlatformForTests();
        ResetAppStateForTests();
        ResetRunControlForTests();
        win::ClearMessageBoxLog();
    }
    void TearDown() override
    {
        ResetRunControlForTests();
        ResetAppStateForTests();
        ScratchDirTest::TearDown();
    }

    // Runs the program in batch on an RC circuit with the analysis line; the batch log, with
    // the program's exit status in `exitStatus`. A run that does not stop within the time
    // fails the test instead of hanging it.
    std::string RunBatch(const std::string& analysisLine, const std::string& switchText)
    {
        return RunDeck("rc\nV1 1 0 DC 0 AC 1\nR1 1 2 1K\nC1 2 0 1U\n" + analysisLine +
                           "\n.PRINT AC V(2)\n.PRINT TRAN V(2)\n.PRINT DC V(2)\n.END\n",
                       switchText);
    }
    std::string RunDeck(const std::string& deck, const std::string& switchText, int timeoutSeconds = 60)
    {
        WriteFile("rc.cir", deck);
        WriteFile("jobs.txt", "rc.cir " + switchText + "\n");
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kq5";
        const std::string command =
            "cd '" + PathOf("") + "' && timeout " + std::to_string(timeoutSeconds) + " '" + exe.string() + "' @jobs.txt > run.log 2>&1";
        const int status = std::system(command.c_str());
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_NE(exitStatus, 124) << "the run did not stop";
        return ReadText("jobs.DOC");
    }
    int exitStatus = 0;
};

TEST_F(RunPointLimitsTest, CountsBeyondTheCountersAreRefused)
{
    // 3E9 points used to wrap around to a silent run of 51 points; 1F steps over 1 s, to run
    // on with memory rising.
    struct Case {
        const char* line;
        const char* runSwitch;
        const char* fieldText;
    } cases[] = {
        {".AC LIN 3E9 1 1MEG", "/A", "3e+09"},
        {".TRAN 1F 1 0 1F", "/T", "1e+15"},
        {".TRAN 1N 1 0 1F", "/T", "1F"},
        {".DC V1 0 1 1E-12", "/D", "1,0,1E-12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string log = RunBatch(c.line, c.runSwitch);
        EXPECT_EQ(exitStatus, 1) << ReadText("run.log");
        EXPECT_NE(log.find("Error 13586"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("Text:\t") + c.fieldText), std::string::npos) << log;
    }
}

TEST_F(RunPointLimitsTest, BatchRunsRefuseWhatTheyCannotAskAbout)
{
    const std::string log = RunBatch(".AC LIN 1E9 1 1MEG", "/A");
    EXPECT_EQ(exitStatus, 1) << ReadText("run.log");
    EXPECT_NE(log.find("Error 13588"), std::string::npos) << log;
    EXPECT_NE(log.find("compute 1e+09 points; a batch run computes at most 1e+08"), std::string::npos) << log;
    EXPECT_EQ(ReadText("rc.ANO").find("AC Analysis"), std::string::npos);
    // An ordinary count runs as before.
    const std::string ordinary = RunBatch(".AC LIN 100 1 1MEG", "/A");
    EXPECT_EQ(exitStatus, 0) << ReadText("run.log");
    EXPECT_EQ(ordinary.find("Error"), std::string::npos) << ordinary;
    EXPECT_EQ(ordinary.find("Warning"), std::string::npos) << ordinary;
    EXPECT_NE(ReadText("rc.ANO").find("AC Analysis"), std::string::npos) << ReadText("rc.ANO");
}

TEST_F(RunPointLimitsTest, ElementsThatHoldEveryStepTooSmallAreNamed)
{
    // Each held the step so far below the span that the run would have gone on for days
    // without a step ever failing; ngspice runs them at once.
    struct Case {
        const char* elements;
        const char* analysis;
        const char* named;
    } cases[] = {
        {"VS 3 0 PULSE(0 1 0 0.1F 0.1F 0.3F 1F)\nRL 3 0 1K\n", ".TRAN 1U 1M",
         "VS holds the time step at or below 2.5e-16: this run would compute 4e+12 points"},
        {"VS 3 0 SIN(0 1 1E15)\nRL 3 0 1K\n", ".TRAN 1U 1M", "VS holds the time step at or below 1e-16"},
        {"VS 3 0 SFFM(0 1 1E18 1 1K)\nRL 3 0 1K\n", ".TRAN 1U 1M", "VS holds the time step at or below 1e-19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        const std::string log = RunDeck(std::string("held\n") + c.elements + c.analysis + "\n.PRINT TRAN V(3)\n.END\n", "/T", 20);
        EXPECT_EQ(exitStatus, 1) << ReadText("run.log");
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
    }
}

// Work no batch run can finish in reasonable time is refused at once, naming the element and why:
// these ran on for hours, the pulse after its question had been taken as answered Yes.
TEST_F(RunPointLimitsTest, BatchRunsRefuseElementsThatForceTooManyPoints)
{
    struct Case {
        const char* source;
        const char* analysis;
        const char* named;
    } cases[] = {
        {"SIN(0 1 1E11)", ".TRAN 1U 1M",
         "V1 holds the time step at or below 1e-12: this run would compute 1e+09 points; a batch run computes at most 1e+07"},
        {"SFFM(0 1 1E13 5 1E12)", ".TRAN 1N 1U",
         "V1 holds the time step at or below 1e-14: this run would compute 1e+08 points; a batch run computes at most 1e+07"},
        {"PULSE(0 1 0 1N 1N 3N 10N)", ".TRAN 1U 1",
         "V1 holds the time step at or below 2.5e-09: this run would compute 4e+08 points; a batch run computes at most 1e+07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string log = RunDeck(std::string("held\nV1 1 0 ") + c.source + "\nR1 1 2 1K\nC1 2 0 1N\n" + c.analysis +
                                            "\n.PRINT TRAN V(2)\n.END\n",
                                        "/T", 120);
        EXPECT_EQ(exitStatus, 1) << ReadText("run.log");
        EXPECT_NE(log.find("Error 13591"), std::string::npos) << log;
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        EXPECT_EQ(log.find("13544"), std::string::npos) << log;
    }
    // A clock of some thousand periods is an ordinary batch run: no question is written as if
    // someone had answered it.
    const std::string clock = RunDeck("clock\nV1 1 0 PULSE(0 1 0 1U 1U 0.5M 1M)\nR1 1 2 1K\nC1 2 0 1N\n.TRAN 1M 2\n"
                                      ".PRINT TRAN V(2)\n.END\n",
                                      "/T", 120);
    EXPECT_EQ(exitStatus, 0) << ReadText("run.log");
    EXPECT_EQ(clock.find("13544"), std::string::npos) << clock;
    EXPECT_EQ(clock.find("Error"), std::string::npos) << clock;
}

TEST_F(RunPointLimitsTest, APulseDelayedFarBeforeTheStartRunsItsPeriods)
{
    // The corners of every period from the delay up to the start were scheduled first: some
    // 358 billion periods before the run began.
    RunDeck("pulse\nV1 1 0 PULSE(0 5 -2147483648 1U 1U 3M 6M)\nR1 1 0 1K\n.TRAN 0.1M 20M\n.PRINT TRAN V(1)\n.END\n", "/T", 20);
    EXPECT_EQ(exitStatus, 0) << ReadText("run.log") << ReadText("jobs.DOC");
    // As ngspice has it: high from the start, low from 1 ms, high again from 4 ms, then each
    // 6 ms period the same.
    std::istringstream lines(ReadText("rc.TNO"));
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        double ms = 0.0, v = 0.0;
        if (std::sscanf(line.c_str(), "%lf %lf", &ms, &v) != 2) continue;
        const double phase = std::fmod(ms * 1e-3, 6e-3);
        if (std::fabs(phase - 1e-3) < 1e-5 || std::fabs(phase - 4e-3) < 1e-5) continue;
        EXPECT_NEAR(v, phase < 1e-3 || phase > 4.001e-3 ? 5.0 : 0.0, 1e-6) << line;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// A delay so far in the past that a period index counted up to it no longer changes when one is
// added: the scheduling went round for ever, and the pulse's phase was lost in the evaluation.
// The delay counts by whole periods: the pulse runs with the phase of -1E300 modulo 10 us.
TEST_F(RunPointLimitsTest, APulseDelayedBeyondCountingRunsWithItsPhase)
{
    RunDeck("pulse\nV1 1 0 PULSE(0 1 -1E300 1N 1N 5U 10U)\nR1 1 0 1K\n.TRAN 10N 20U\n.PRINT TRAN V(1)\n.END\n", "/T", 60);
    EXPECT_EQ(exitStatus, 0) << ReadText("run.log") << ReadText("jobs.DOC");
    // At 1E295 periods from the start the phase rests on the last bit of the period: the one the
    // program reads from "10U" (10 times 1E-6, one bit below the double nearest to 1E-5).
    const double period = ParseNumber("10U"), delay = std::fmod(-1e300, period);
    std::istringstream lines(ReadText("rc.TNO"));
    std::string line;
    int checked = 0, high = 0;
    while (std::getline(lines, line)) {
        double us = 0.0, v = 0.0;
        if (std::sscanf(line.c_str(), "%lf %lf", &us, &v) != 2) continue;
        const double phase = std::fmod(us * 1e-6 - delay, period);
        // Away from the corners (the rise over the first nanosecond, the fall after 5.001 us) by
        // more than the printed time's rounding.
        if (phase < 3e-9 || std::fabs(phase - 5.0015e-6) < 4e-9 || phase > period - 3e-9) continue;
        const bool on = phase < 5.0015e-6;
        EXPECT_NEAR(v, on ? 1.0 : 0.0, 1e-6) << line;
        high += on;
        ++checked;
    }
    EXPECT_GT(checked, 1500);
    EXPECT_GT(high, 500);
    EXPECT_LT(high, checked - 500);
}

TEST_F(RunPointLimitsTest, TheQuestionTakesTheAnswer)
{
    Analysis().analysisKind = kAnalysisAc;
    EXPECT_EQ(CheckRunPointCount(1, kRunPointsWithoutQuestion), 0);
    EXPECT_TRUE(win::MessageBoxLog().empty());
    win::PushMessageBoxAnswer(win::IDYES);
    EXPECT_EQ(CheckRunPointCount(1, 2 * kRunPointsWithoutQuestion), 0);
    win::PushMessageBoxAnswer(win::IDNO);
    EXPECT_EQ(CheckRunPointCount(1, 2 * kRunPointsWithoutQuestion), kMsgStoppedByUser);
    ASSERT_EQ(win::MessageBoxLog().size(), 2u);
    EXPECT_EQ(win::MessageBoxLog().back().type & win::MB_DEFMASK, win::MB_DEFBUTTON2);
    // What no count can be is refused without a question.
    EXPECT_EQ(CheckRunPointCount(1, std::nan("")), kMsgAlreadyReported);
    EXPECT_EQ(win::MessageBoxLog().size(), 3u);
    EXPECT_EQ(RunControl().failureReported, 1);
}

}  // namespace
}  // namespace kq5
