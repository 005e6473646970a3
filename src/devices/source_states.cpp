// The run loops' part of the sources: the corners their waveforms give the event queue, and
// the value a DC sweep sets through a source.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "analog/analog_state.h"
#include "analog/breakpoints.h"
#include "analog/device_family.h"
#include "core/device_lists.h"
#include "core/message_reporter.h"
#include "devices/family_entries.h"
#include "devices/family_states.h"
#include "devices/source_functions.h"
#include "document/component_types.h"
#include "generated/model_positions.h"
#include "netlist/model_statements.h"
#include "netlist/source_device.h"
#include "netlist/standalone_element_devices.h"

namespace kq5 {

namespace {

// Waveform parameters of the general sources.
constexpr int kPulseTd = 2, kPulseTr = 3, kPulseTf = 4, kPulsePw = 5, kPulsePer = 6;
constexpr int kSinFreq = 2, kSinTd = 3;
constexpr int kExpTd1 = 2, kExpTau1 = 3, kExpTd2 = 4, kExpTau2 = 5;
constexpr int kSffmFc = 2, kSffmFs = 4;

// Stores time as waveform parameter k of the source when the source was not given k + 1
// parameters (a default for an unset timing value).
void SetSourceCornerTime(IndependentSourceDevice& source, int k, double time)
{
    if (k < 0 || k >= kMaxSourceFunctionParams) return;
    if (source.lastParam <= k) source.params[static_cast<std::size_t>(k)] = time;
}

// The breakpoints of one piecewise-linear source: its points (with their REPEAT loops
// unrolled) from Tmin up to the first point past Tmax. A loop whose pass does not advance
// the time is played once more and then left, so that it cannot repeat without end.
// 0 or 15002.
int AddPwlSourceBreakpoints(const IndependentSourceDevice& source, const SourceScheduleValues& run)
{
    // The walk of the waveform evaluation: a loop's pass starts where its previous pass
    // ended (the last point's time), FOR n plays n passes (FOR 0 one), FOREVER until Tmax.
    struct Loop {
        std::size_t start;   // entry of the REPEAT
        std::int32_t left;   // passes still to play, -1 without end
        double base;         // time offset of the loop's pass
        double passStart;    // last point time when the pass began
    };
    const std::vector<PwlEntry>& entries = source.pwl.entries;
    const double scale = source.pwl.timeScale;
    std::vector<Loop> loops;
    double base = 0.0;
    double last = -HUGE_VAL;
    ScheduleCursor cursor;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PwlEntry& e = entries[i];
        if (e.kind == kPwlRepeat) {
            loops.push_back({i, e.repeatCount, 0.0, last});
        } else if (e.kind == kPwlEndRepeat) {
            if (loops.empty()) continue;
            Loop& loop = loops.back();
            if (loop.left > 0) --loop.left;
            // A pass that did not move the time forward would repeat for ever.
            const bool advanced = last * scale > loop.passStart * scale;
            if ((loop.left < 1 && loop.left != kPwlForever) || !advanced) {
                loops.pop_back();
                base = loops.empty() ? 0.0 : loops.back().base;
            } else {
                loop.base = base = last;
                loop.passStart = last;
                i = loop.start;
            }
        } else if (e.kind == kPwlPoint) {
            last = e.time + base;
            const double t = last * scale;
            if (t > run.tmax) break;
            if (t >= run.tmin)
                if (int rc = cursor.AddTime(t)) return rc;
        }
    }
    return 0;
}

// The timing a PULSE source runs with: what it was given, and the run's defaults for the rest
// (TD, TR and TF the print interval, PW and PER the end time); PER then covers TR + PW + TF.
struct PulseTiming {
    double td, tr, tf, pw, per;
};

PulseTiming PulseTimingOfRun(const IndependentSourceDevice& s, double printInterval, double tmax)
{
    // SPICE decks write a period of 0 for a single pulse: a period that is not above 0 counts
    // as not given, so that it becomes the run's length.
    const int given = s.lastParam > kPulsePer && !(s.params[kPulsePer] > 0.0) ? kPulsePer : s.lastParam;
    const auto value = [&](int k, double fallback) { return given > k ? s.params[static_cast<std::size_t>(k)] : fallback; };
    PulseTiming p{value(kPulseTd, printInterval), value(kPulseTr, printInterval), value(kPulseTf, printInterval),
                  value(kPulsePw, tmax), value(kPulsePer, tmax)};
    p.per = std::max(p.per, p.tr + p.tf + p.pw);
    return p;
}

// A period over its distinct corners: the mean spacing of the breakpoints it adds, each of
// which the run lands on.
void TakeCornerSpacing(ElementStepCap& cap, double period, std::span<const double> corners, const ListNode* device)
{
    if (!(period > 0.0)) return;
    std::vector<double> distinct(corners.begin(), corners.end());
    std::sort(distinct.begin(), distinct.end());
    const auto count = std::unique(distinct.begin(), distinct.end()) - distinct.begin();
    const double spacing = period / static_cast<double>(std::max<std::ptrdiff_t>(count, 1));
    if (spacing < cap.step) cap = {spacing, device};
}

template <class Table>
double* SweptValueAt(Table& table, std::size_t position)
{
    return position < table.size() ? &table[position].value : nullptr;
}

}  // namespace

// The corners of the user-file sources' tables: their first and last times and every inner
// point next to a segment whose value moves by more than 1e-5 of its magnitude (the start of a
// ramp, and its end where the value comes to rest).
int ScheduleUserSourceBreakpoints(WindowRecord*, ScheduleCursor& cursor, const SourceScheduleValues&)
{
    const auto moves = [](double a, double b) {
        return std::abs(b - a) > 1e-5 * std::max({std::abs(a), std::abs(b), 1e-50});
    };
    for (const UserSourceStamps& u : UserSourceEntries()) {
        const std::size_t n = std::min(u.times.size(), u.values.size());
        if (n == 0) continue;
        if (int rc = cursor.AddTime(u.times.front())) return rc;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (moves(u.values[i - 1], u.values[i]) || moves(u.values[i], u.values[i + 1]))
                if (int rc = cursor.AddTime(u.times[i])) return rc;
        }
        if (int rc = cursor.AddTime(u.times[n - 1])) return rc;
    }
    return 0;
}

int SchedulePulseSourceBreakpoints(WindowRecord* window, ScheduleCursor& cursor, const SourceScheduleValues& run)
{
    for (const PulseSourceDevice& p : ListRecords<PulseSourceDevice>(DeviceList(kPulseSourceDeviceList))) {
        if (PollRunKeys() == kRunKeyEscape) return kMsgStoppedByUser;
        if (!p.model || p.model->params.size() <= static_cast<std::size_t>(pul_param::kP5)) continue;
        if (!run.timePoints) continue;
        const double period = p.model->Param(pul_param::kP5);
        if (int rc = AskAboutLongPulse(window, run, period)) return rc;
        const double corners[4] = {p.model->Param(pul_param::kP1), p.model->Param(pul_param::kP2),
                                   p.model->Param(pul_param::kP3), p.model->Param(pul_param::kP4)};
        if (int rc = SchedulePeriodic(cursor, corners, period, run.tmin, run.tmax)) return rc;
    }
    return 0;
}

int ScheduleIndependentSourceBreakpoints(WindowRecord* window, ScheduleCursor& cursor,
                                         const SourceScheduleValues& run)
{
    const double dt = run.printInterval;
    const double tmax = run.tmax;
    for (IndependentSourceDevice& s :
         ListRecords<IndependentSourceDevice>(DeviceList(kIndependentSourceDeviceList))) {
        switch (s.function) {
        case kSourcePulse: {
            const PulseTiming timing = PulseTimingOfRun(s, dt, tmax);
            if (s.lastParam > kPulsePer && !(s.params[kPulsePer] > 0.0)) s.lastParam = kPulsePer;
            SetSourceCornerTime(s, kPulseTd, timing.td);
            SetSourceCornerTime(s, kPulseTr, timing.tr);
            SetSourceCornerTime(s, kPulseTf, timing.tf);
            SetSourceCornerTime(s, kPulsePw, timing.pw);
            auto& p = s.params;
            p[kPulsePer] = timing.per;
            if (!run.timePoints) break;
            if (int rc = AskAboutLongPulse(window, run, p[kPulsePer])) return rc;
            const double td = DelayNearStart(p[kPulseTd], p[kPulsePer], run.tmin);
            const double corners[4] = {td, td + p[kPulseTr], td + p[kPulseTr] + p[kPulsePw],
                                       td + p[kPulseTr] + p[kPulsePw] + p[kPulseTf]};
            if (int rc = SchedulePeriodic(cursor, corners, p[kPulsePer], run.tmin, tmax)) return rc;
            break;
        }
        case kSourceSin:
            if (tmax > 0.0) SetSourceCornerTime(s, kSinFreq, 1.0 / tmax);
            if (int rc = cursor.AddTime(s.params[kSinTd])) return rc;
            break;
        case kSourceExp:
            SetSourceCornerTime(s, kExpTd1, 0.0);
            SetSourceCornerTime(s, kExpTau1, dt);
            SetSourceCornerTime(s, kExpTd2, s.params[kExpTd1] + dt);
            SetSourceCornerTime(s, kExpTau2, dt);
            if (int rc = cursor.AddTime(s.params[kExpTd1])) return rc;
            if (int rc = cursor.AddTime(s.params[kExpTd2])) return rc;
            break;
        case kSourcePwl:
            if (int rc = AddPwlSourceBreakpoints(s, run)) return rc;
            break;
        case kSourceSffm:
            // The two frequencies default to one period over the run; the modulation index is
            // a pure number and stays 0 when not given.
            if (tmax > 0.0) {
                SetSourceCornerTime(s, kSffmFc, 1.0 / tmax);
                SetSourceCornerTime(s, kSffmFs, 1.0 / tmax);
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

ElementStepCap SmallestPulseCornerSpacing(double printInterval, double tmax)
{
    ElementStepCap cap;
    for (const PulseSourceDevice& p : ListRecords<PulseSourceDevice>(DeviceList(kPulseSourceDeviceList))) {
        if (!p.model || p.model->params.size() <= static_cast<std::size_t>(pul_param::kP5)) continue;
        const double corners[4] = {p.model->Param(pul_param::kP1), p.model->Param(pul_param::kP2),
                                   p.model->Param(pul_param::kP3), p.model->Param(pul_param::kP4)};
        TakeCornerSpacing(cap, p.model->Param(pul_param::kP5), corners, &p);
    }
    for (const IndependentSourceDevice& s :
         ListRecords<IndependentSourceDevice>(DeviceList(kIndependentSourceDeviceList))) {
        if (s.function != kSourcePulse) continue;
        const PulseTiming t = PulseTimingOfRun(s, printInterval, tmax);
        const double corners[4] = {0.0, t.tr, t.tr + t.pw, t.tr + t.pw + t.tf};
        TakeCornerSpacing(cap, t.per, corners, &s);
    }
    return cap;
}

double* SweptIndependentSourceValue(std::size_t position)
{
    return SweptValueAt(SourceEntries(), position);
}

double* SweptPulseSourceValue(std::size_t position) { return SweptValueAt(PulseSourceEntries(), position); }

double* SweptSineSourceValue(std::size_t position) { return SweptValueAt(SineSourceEntries(), position); }

double* SweptUserSourceValue(std::size_t position) { return SweptValueAt(UserSourceEntries(), position); }

}  // namespace kq5
