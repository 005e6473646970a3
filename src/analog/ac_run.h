#pragma once
// The AC run: the small-signal frequency response of the circuit linearised at its DC
// operating point, and its noise. A Run reads the AC Analysis Limits, computes (or reuses) the
// operating point, builds the complex system once, and sweeps the frequency from the low to
// the high limit, with a fixed linear or logarithmic step or an automatic one.
//
// The automatic step never leaves a gap wider than the fixed sweep of the asked Number of
// Points would (logarithmic, or linear from a low limit of 0), and shrinks wherever the circuit's
// response moves by more than "Maximum Change %" between two points: the change of the
// magnitude (in dB) or the phase of any unknown of the solution, measured against a fixed view
// of 160 dB and 360 degrees. What the plots show (their ranges, which curve is first, earlier
// cases) has no say, so a stepped or Monte Carlo case is sampled as the same circuit run alone.
#include <array>
#include <cstdint>
#include <vector>

#include "document/run_options.h"

namespace kq5 {

struct WindowRecord;


inline constexpr int kMsgNoiseWithOthers = 13575;
inline constexpr int kMsgLogStepZeroLimit = 13577;
inline constexpr int kMsgHighBelowLow = 13578;
inline constexpr int kMsgFailedDcOperatingPoint = 14191;

struct AcRunState {
    double fHigh = 0.0;
    double fLow = 0.0;
    std::uint32_t sweepKind = kFrequencyStepAuto;
    int points = 1;
    double endTolerance = 0.0;
    double maxChange = 1.0;    // F: the fraction of the view a step may move the solution
    double initialStep = 0.0;  // automatic step at the start of a case
    double step = 0.0;         // h, the present automatic step
    // The widest automatic step: from f at most to f x ceilingFactor (a low limit above 0), else
    // ceilingStep; the spacing of the fixed sweep of the asked number of points.
    double ceilingFactor = 1.0;
    double ceilingStep = 0.0;
    double linearStep = 0.0;
    double logFactor = 1.0;
    double f = 0.0;
    double fPrev = 0.0;
    double fBeforePrev = 0.0;

    // Automatic step control.
    int rejections = 0;
    bool firstAccepted = false;
    int acceptedCount = 0;
    std::vector<double> acceptedSolution;  // the solution at fPrev, (real, imaginary) pairs

    // Reuse of the operating point and complex system between Runs.
    bool operatingPointValid = false;
    double operatingPointTemperature = -1e30;
    int operatingPointCases = -1;         // the runs per temperature of the run that made it
    bool operatingPointStepping = false;  // made for a case of stepping or Monte Carlo
    std::uint32_t operatingPointOptions = 0;  // its Operating Point and State Variables bits
    bool biasComputed = false;  // the bias was solved for, not taken from the state
    std::array<int, 2> operatingPointNoiseOutput{-1, -1};
    std::array<int, 2> operatingPointNoiseInput{-1, -1};
    int operatingPointNoise = 0;
    bool systemReady = false;
    bool keepDeviceStates = false;

    int noise = 0;              // some curve plots a noise quantity
    bool deviceQuantities = false;  // the plots read device currents: second stamper pass
    std::vector<double> savedExcitation;  // noise mode: (real, imaginary) pairs
    // A fixed sweep whose loads follow from omega alone solves two frequencies at once: the
    // second's solution waits here for its turn, with the first's loads while both are made.
    bool pairedValid = false;
    double pairedF = 0.0;
    std::vector<double> pairedSolution;
    std::vector<double> pairedLoads;
    std::vector<double> pairedRhs;
    // While the kept sums of this epoch stay in place, only these plan positions of the loads
    // change from one pair to the next.
    std::uint64_t pairedLoadsEpoch = 0;
    std::vector<std::int32_t> pairedVarying;
};

AcRunState& AcRun();
void ResetAcRunForTests();

// Once per analysis start: forgets the last operating point, defaults the options word,
// opens the analysis window. 0 or a message id.
int SetupAcAnalysis();
// The Frequency Step choice of the circuit's AC options word: kFrequencyStepAuto, Linear or Log.
std::uint32_t FrequencyStepKind();
// The Run command of an AC analysis.
int AcAnalysisRun();
// Frees the noise table and the event queue when the analysis ends.
void FreeAcRunTables();

// Steps of the run, exposed for the analysis window and the tests.
int ReadAcSweepLimits();
int PrepareAcSweep();
// The noise input source and the output nodes of the limits, found in the circuit as built.
int ReadNoiseEnds();
void NextFrequency();
int PrepareAcOperatingPoint(WindowRecord* window);
// Builds (on the first call) and solves the complex system at the present frequency;
// 0 or a message id (14190 when an iterated solution does not settle).
int SolveAcPoint();
void AbortAcRun();
// One case with the sweep prepared: the bias, the complex system and the frequency sweep.
// 0 or a message id (14190 for a failed bias).
int AcRunCase(WindowRecord* window);

// The widest automatic step from the frequency.
double AcStepCeiling(double from);
// How far an unknown moved between two complex solutions ((real, imaginary) pairs, ground
// first), as a fraction of the view of a Bode plot: its change in dB over 160 dB, or its change
// of phase over 360 degrees, the larger, of the unknown that moved most. Unknowns below a
// millionth of the largest (120 dB under it) are not looked at; 0 to 1.
double AcSolutionChange(const std::vector<double>& x, const std::vector<double>& previous);
// The decision of the automatic step for the point just computed, whose solution moved by
// `change` from the last accepted one: true to accept (the step then grows towards one that
// would change it by 0.8 F, at most twofold), false to recompute at fPrev + a shorter step.
bool AcAutoStepAccepts(double change);

}  // namespace kq5
