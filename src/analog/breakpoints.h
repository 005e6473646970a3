#pragma once
// The event queue of the transient run: one time-ordered list (device list 1) of the times
// at which a source waveform has a corner and the times at which the digital side has a
// scheduled change. The time loop cuts its step to land exactly on the first entry and
// removes entries as it passes them.
//
// Times in the queue are whole digital ticks counted from the start of the run: tick 0 is the
// start time Tmin, so a waveform corner at absolute time T is the entry round((T - Tmin) / tick).
// The tick is the largest of 1, 2 or 5 times a power of ten seconds that is at most Tmax / 1e9
// (RunTick; kept as Tmax over the run's whole number of ticks): a run has between 1e9 and 2.5e9
// ticks, and a time written with a digit less than the tick's is a whole number of ticks
// whatever Tmax is, so that equal delays and widths stay equal and events at the same time land
// on the same tick.
#include <cstdint>
#include <span>

namespace kq5 {

struct WindowRecord;
struct TimeBreakpointRecord;

// Entries closer than this (in ticks) are one landing point.
inline constexpr std::uint32_t kBreakpointMergeTicks = 10;
// A run has at least this many ticks...
inline constexpr double kTicksPerRun = 1e9;
// ...and at most this many (2.5e9 with a margin): times stay in 32 bits with a delay beside them.
inline constexpr double kMaxRunTicks = 2.5e9 + 1.0;

struct BreakpointState {
    double origin = 0.0;  // time of tick 0: the start time of the run
    double tick = 1e-9;   // seconds per tick
    std::uint32_t startTick = 0;  // trunc(Tmin / tick)
    std::uint32_t endTick = 1000000000u;  // the digital end time: Tmax, counted from Tmin
    bool scheduling = false;  // set while ScheduleSourceBreakpoints runs
    bool landing = false;     // the time loop's step ends exactly on the head entry
    bool pulseQuestionAsked = false;  // the long-pulse question is asked once per run
};

BreakpointState& Breakpoints();
void ResetBreakpointStateForTests();

// The tick of a run to Tmax (see above); 1e-9 for a Tmax that is not positive.
double RunTick(double tmax);
// Sets the tick and origin for a run from Tmin to Tmax (the digital time scale).
void SetBreakpointTimeScale(double tmin, double tmax);
// The tick of an absolute time, rounded; times before the origin give 0 and times beyond
// the tick range the largest tick.
std::uint32_t TimeToTick(double time);
// The absolute time of a tick.
double TickToTime(std::uint32_t tick);

// Removes and frees the first entry and clears the landing flag.
void RemoveFirstTimeBreakpoint();
// Empties the queue.
void ClearTimeBreakpoints();

// The run values that the source corners depend on.
struct SourceScheduleValues {
    double tmin = 0.0;
    double tmax = 0.0;
    double printInterval = 0.0;
    bool steppedRun = false;  // stepped and Monte Carlo cases never ask the long-pulse question
    // False for an operating point only: no step lands on a pulse's corners, which are neither
    // scheduled nor asked about (a pulse of a femtosecond period would take days to schedule).
    bool timePoints = true;
};

// Fills the queue at the start of a case: the run's start and end, the corners of every
// PULSE component and of every PULSE, SIN, EXP and PWL source (giving their unset timing
// parameters the run's defaults). 0, 15056 (the user declined the long-pulse question or
// pressed Esc) or a message id.
int ScheduleSourceBreakpoints(WindowRecord* window, const SourceScheduleValues& run);

// Insertion of a plain breakpoint while the source corners are scheduled. The corners of
// one source come in increasing time, so each insertion resumes its scan at the entry after
// which the previous one happened when the new time lies beyond it.
class ScheduleCursor {
public:
    // Adds a tick (past twice the end: nothing; within the merge distance of an entry: that
    // entry stands for it). 0 or 15002.
    int Add(std::uint32_t time);
    // Adds an absolute time; times before the origin add nothing.
    int AddTime(double t);

private:
    TimeBreakpointRecord* cursor_ = nullptr;
};

// The run's key poll while the corners are scheduled.
inline constexpr int kRunKeyEscape = 27;
int PollRunKeys();

// The corners of a periodic waveform: for each period k the corner times plus k periods,
// until a period starts past the end. A period that is not positive (or so small that the
// time does not move) schedules one set of corners only. The periods begin with the last one
// that ends before the run starts: a delay far below the start (a large negative one) would
// otherwise walk every period up to it. 0, 15056 (Esc) or a message id.
int SchedulePeriodic(ScheduleCursor& cursor, std::span<const double> corners, double period, double tstart,
                     double tend);

// A waveform's delay moved by whole periods to the last period start at or before `tstart`
// when it lies before it (else as it is). Delay and start are reduced modulo the period before
// they meet, so a delay far in the past (-1E300) keeps the precision of one period, and the
// corners added to it keep theirs.
double DelayNearStart(double delay, double period, double tstart);

// Once per run, outside stepped runs: a pulse of more than 1000 periods in the run asks
// whether so many are meant (each period adds four breakpoints). 0, or 15056 for No. A batch
// run has no one to ask: the transient run has refused a pulse whose corners are more work than
// a batch run takes on before it comes here, and any other goes on without the question.
int AskAboutLongPulse(WindowRecord* window, const SourceScheduleValues& run, double period);

}  // namespace kq5
