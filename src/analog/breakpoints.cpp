#include "analog/breakpoints.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "analog/analog_state.h"
#include "analog/device_family.h"
#include "core/analysis_state.h"
#include "core/batch_log.h"
#include "core/device_lists.h"
#include "core/message_reporter.h"

namespace kq5 {

namespace {

constexpr unsigned kYesNoDefaultNo = 0x1030 | 0x4 | 0x100;  // warning icon, Yes/No, No default
constexpr int kAnswerNo = 7;
// Periods of a pulse before the run asks whether so many are meant.
constexpr double kPulsePeriodsWithoutQuestion = 1000.0;
// The key poll runs once per this many scheduled periods.
constexpr int kPeriodsPerKeyPoll = 256;
// From here on a period count plus one is the same count.
constexpr double kCountablePeriods = 0x1p52;

std::uint32_t TickDistance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

int ScheduleCursor::Add(std::uint32_t time)
{
    if (static_cast<std::uint64_t>(time) > 2ull * Analysis().digitalEndTick) return 0;
    LinkedList& queue = DeviceList(kTimeBreakpointList);
    TimeBreakpointRecord* before = nullptr;
    TimeBreakpointRecord* after = ListHead<TimeBreakpointRecord>(queue);
    if (cursor_ && time > cursor_->time) {
        before = cursor_;
        after = ListNext(cursor_);
    }
    for (; after; before = after, after = ListNext(after)) {
        if (time != 0 && TickDistance(time, after->time) <= kBreakpointMergeTicks) {
            cursor_ = before;
            return 0;
        }
        if (time < after->time) break;
    }
    auto* record = new (std::nothrow) TimeBreakpointRecord();
    if (!record) return kMsgInsufficientMemory;
    record->time = time;
    ListLinkAfter(queue, before, record);
    cursor_ = before;
    return 0;
}

int ScheduleCursor::AddTime(double t)
{
    if (t < Breakpoints().origin) return 0;
    return Add(TimeToTick(t));
}

int PollRunKeys()
{
    const auto& poll = AnalogSolver().hooks.pollRunKeys;
    return poll ? poll() : 0;
}

int SchedulePeriodic(ScheduleCursor& cursor, std::span<const double> corners, double period, double tstart,
                     double tend)
{
    double first = 0.0;
    if (period > 0.0 && corners.back() < tstart) first = std::floor((tstart - corners.back()) / period);
    // Periods beyond counting (corners given far before the start) would never move the time.
    if (!std::isfinite(first) || std::abs(first) >= kCountablePeriods) return 0;
    for (long long n = 0;; ++n) {
        const double offset = (first + static_cast<double>(n)) * period;
        if (n > 0 && corners[0] + offset > tend) break;
        for (double c : corners)
            if (int rc = cursor.AddTime(c + offset)) return rc;
        if (!(period > 0.0) || corners[0] + offset + period <= corners[0] + offset) break;
        if (n % kPeriodsPerKeyPoll == kPeriodsPerKeyPoll - 1 && PollRunKeys() == kRunKeyEscape)
            return kMsgStoppedByUser;
    }
    return 0;
}

double DelayNearStart(double delay, double period, double tstart)
{
    if (!(delay < tstart) || !(period > 0.0) || !std::isfinite(period) || !std::isfinite(delay)) return delay;
    // x modulo the period, 0 to the period: fmod is exact, whatever the size of x.
    const auto reduced = [period](double x) {
        const double r = std::fmod(x, period);
        return r < 0.0 ? r + period : r;
    };
    const double sinceStart = reduced(reduced(tstart) - reduced(delay));
    return tstart - (sinceStart < period ? sinceStart : 0.0);
}

int AskAboutLongPulse(WindowRecord* window, const SourceScheduleValues& run, double period)
{
    BreakpointState& bp = Breakpoints();
    if (run.steppedRun || BatchErrorLogOpen() || bp.pulseQuestionAsked || !(period > 0.0) ||
        !(run.tmax / period > kPulsePeriodsWithoutQuestion))
        return 0;
    bp.pulseQuestionAsked = true;
    const double periods = (run.tmax - run.tmin) / period;
    return ReportMessage("WSE", window, kYesNoDefaultNo, 13544, periods) == kAnswerNo ? kMsgStoppedByUser : 0;
}


BreakpointState& Breakpoints()
{
    static BreakpointState state;
    return state;
}

void ResetBreakpointStateForTests()
{
    ClearTimeBreakpoints();
    Breakpoints() = BreakpointState();
}

double RunTick(double tmax)
{
    const double finest = tmax / kTicksPerRun;
    if (!(finest > 0.0) || !std::isfinite(finest)) return 1e-9;
    // The tick as a whole number divided by a power of ten (or times one): exactly the double
    // nearest the decimal, as the times the netlist gives are.
    const auto decimal = [](double mantissa, int exponent) {
        return exponent < 0 ? mantissa / std::pow(10.0, -exponent) : mantissa * std::pow(10.0, exponent);
    };
    // The slack keeps a round final time (20 us: a tick of 20 fs) from a rounding below it.
    const double limit = finest * (1.0 + 1e-9);
    for (int exponent = static_cast<int>(std::floor(std::log10(finest))) + 1;; --exponent)
        for (double mantissa : {5.0, 2.0, 1.0})
            if (const double tick = decimal(mantissa, exponent); tick <= limit) return tick;
}

void SetBreakpointTimeScale(double tmin, double tmax)
{
    BreakpointState& bp = Breakpoints();
    bp.origin = tmin;
    // The tick is Tmax over the whole number of ticks of the run: a tick's time scales with Tmax
    // as the times the netlist writes do (10U and 20U are both scaled from 1U), so that a
    // breakpoint at a source's corner lands on the corner's own time, not a rounding past it.
    const double runTicks = tmax > 0.0 ? std::min(std::round(tmax / RunTick(tmax)), kMaxRunTicks) : kTicksPerRun;
    bp.tick = tmax > 0.0 ? tmax / runTicks : 1e-9;
    bp.startTick = static_cast<std::uint32_t>(std::clamp(std::trunc(tmin / bp.tick), 0.0, runTicks));
    bp.endTick = static_cast<std::uint32_t>(runTicks) - bp.startTick;
    Analysis().digitalEndTick = static_cast<std::uint32_t>(runTicks);
}

std::uint32_t TimeToTick(double time)
{
    const BreakpointState& bp = Breakpoints();
    const double ticks = std::round((time - bp.origin) / bp.tick);
    if (!(ticks > 0.0)) return 0;
    if (ticks >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(ticks);
}

double TickToTime(std::uint32_t tick)
{
    const BreakpointState& bp = Breakpoints();
    return bp.origin + static_cast<double>(tick) * bp.tick;
}

void RemoveFirstTimeBreakpoint()
{
    LinkedList& queue = DeviceList(kTimeBreakpointList);
    if (queue.head) ListRemove(queue, queue.head);
    Breakpoints().landing = false;
}

void ClearTimeBreakpoints()
{
    ClearNodeEventIndex();
    ListClear(DeviceList(kTimeBreakpointList));
}

int ScheduleSourceBreakpoints(WindowRecord* window, const SourceScheduleValues& run)
{
    BreakpointState& bp = Breakpoints();
    bp.scheduling = true;
    ClearTimeBreakpoints();
    ScheduleCursor cursor;
    int rc = cursor.Add(0);
    if (!rc) rc = cursor.Add(bp.endTick);
    // The families' corners by their order: the corners of a later family within the merge
    // distance of a scheduled entry are dropped.
    std::vector<const DeviceFamily*> rows;
    for (const DeviceFamily& row : DeviceFamilies())
        if (row.scheduleBreakpoints) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(), [](const DeviceFamily* a, const DeviceFamily* b) {
        return a->breakpointOrder < b->breakpointOrder;
    });
    for (const DeviceFamily* row : rows)
        if (!rc) rc = row->scheduleBreakpoints(window, cursor, run);
    bp.scheduling = false;
    return rc;
}

}  // namespace kq5
