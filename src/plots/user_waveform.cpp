/*
 * Records chosen analog plot curves point by point during a transient run and writes them as a
 * text waveform file, and reads such files back as time and value tables for user sources.
 * AddUserWaveformCurve registers curves, AppendUserWaveformPoints stores each accepted point at
 * its index, KeepUserWaveformCase takes a snapshot of names, path and point count, and
 * FinishUserWaveformFile writes the file only when the run completed. The text holds a version
 * line, a point count and a curve count, then each curve's expression followed by alternating time
 * and value lines. An older form with one value per line is still read, and LoadUserSourceData
 * fills each user source device from its file.
 */
#include "plots/user_waveform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "analog/analog_state.h"
#include "analog/run_control.h"
#include "analog/transient_run.h"
#include "results/waveform_store.h"
#include "core/error_context.h"
#include "ui/window_record.h"
#include "core/device_lists.h"
#include "core/engineering_numbers.h"
#include "core/file_paths.h"
#include "core/file_units.h"
#include "core/format.h"
#include "core/part_instance.h"
#include "document/circuit_document.h"
#include "core/message_reporter.h"
#include "devices/source_stamps.h"
#include "netlist/standalone_element_devices.h"
#include "document/file_names.h"
#include "results/curve_record.h"
#include "plots/plot_setup.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

constexpr int kMsgDigitalUserWaveform = 13546;  // "Can't save digital waveform in a User file."
constexpr int kMsgExpressionNotInFile = 13547;  // "Can't find expression in %s."
// Reported when the curve's x axis is not time.
constexpr int kMsgUserWaveformNeedsTime = 13548;
// Histories start with room for this many points and double as the run grows.
constexpr int kInitialCapacity = 1024;
// Point count used when a file gives no count of at least one.
constexpr int kOldFormPoints = 256;
// Points reserved first when reading; the arrays then double up to the file's count.
constexpr std::size_t kFirstReadRoom = 65536;
constexpr const char* kVersionLine = "Version=1";
constexpr const char* kExtension = "USR";

PlotRecord* PlotOfWindow(WindowRecord* window) { return RunPlotOf(window); }

// Copy of text without leading and trailing spaces and tabs; a blank text gives an empty string.
std::string Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// True when both have the same length and the same letters, ignoring case.
bool EqualBlind(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Grows every history to hold index `need`, new room zeroed.
bool GrowHistories(UserWaveformState& state, int need)
{
    // Doubles from at least 1024 until the capacity exceeds need, so capacity 1024 with need 1024
    // gives 2048. On failure state.capacity keeps its old value.
    int capacity = std::max(state.capacity, kInitialCapacity);
    while (capacity <= need) capacity *= 2;
    try {
        for (SavedUserCurve& c : state.curves) {
            c.x.resize(static_cast<std::size_t>(capacity), 0.0);
            c.y.resize(static_cast<std::size_t>(capacity), 0.0);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.capacity = capacity;
    return true;
}

// The circuit window's title with its extension replaced by USR.
std::string UserWaveformPath(const WindowRecord* circuit)
{
    std::string path = circuit ? circuit->title : std::string();
    return ReplaceExtension(path, kExtension);
}

// Lines of a user waveform file, LF or CR LF.
class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    // Reads up to a newline, dropping it and any trailing CR. Returns false only at end of file
    // with nothing read, so a last line without a newline is still returned.
    bool Next(std::string& line)
    {
        line.clear();
        int c = 0;
        bool any = false;
        while ((c = std::fgetc(f_)) != EOF) {
            any = true;
            if (c == '\n') break;
            line.push_back(static_cast<char>(c));
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return any;
    }

private:
    std::FILE* f_;
};

// The number after any leading blanks, or 0 for a blank line.
double LineValue(const std::string& line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? 0.0 : ParseNumber(std::string_view(line).substr(first));
}

// A short file: its values so far stay, the reading reports that data ran out.
int ShortFile(const std::string& path)
{
    SetPendingErrorText(path);
    return ErrnoToMessageId(ENODATA);
}

}  // namespace

namespace {
// Constant-initialized before any start-up code runs, and reached without a guard: the time
// loop asks for it at every point.
constinit UserWaveformState userWaveformState;
}  // namespace

UserWaveformState& UserWaveforms()
{
    return userWaveformState;
}

void ResetUserWaveformsForTests() { UserWaveforms() = UserWaveformState{}; }

// Drops every registered curve, their histories and any pending write; the next curve added starts
// again from capacity 0.
void ResetUserWaveformCurves()
{
    UserWaveformState& state = UserWaveforms();
    state.curves.clear();
    state.capacity = 0;
    state.pending = PendingUserWaveformFile{};
}

// Registers a plot curve for saving. Only curves with time on the x axis and analog values are
// allowed, and any other is reported against the expression row. A missing plot or a bad index
// returns 0 with nothing added.
int AddUserWaveformCurve(WindowRecord* window, int rowIndex, int curveIndex)
{
    PlotRecord* plot = PlotOfWindow(window);
    if (!plot || curveIndex < 0 || curveIndex >= static_cast<int>(plot->curves.size())) return 0;
    const CurveRecord& curve = *plot->curves[static_cast<std::size_t>(curveIndex)];
    int failure = 0;
    if (curve.xLetter[kWaveformX] != 'T') failure = kMsgUserWaveformNeedsTime;
    else if (curve.digital) failure = kMsgDigitalUserWaveform;
    if (failure) {
        ReportAnalysisFailure0(kFocusExpressionRow, rowIndex, failure);
        return kMsgAlreadyReported;
    }
    UserWaveformState& state = UserWaveforms();
    try {
        SavedUserCurve& saved = state.curves.emplace_back();
        saved.curveIndex = curveIndex;
    } catch (const std::bad_alloc&) {
        ReportAnalysisOutOfMemory();
        return kMsgAlreadyReported;
    }
    // Passing capacity - 1 sizes the new curve to the present capacity without doubling it; with
    // no capacity yet, need 0 gives 1024.
    if (!GrowHistories(state, state.capacity > 0 ? state.capacity - 1 : 0)) {
        ReportAnalysisOutOfMemory();
        return kMsgAlreadyReported;
    }
    return 0;
}

// Stores the current x and y of each registered curve at the index of the accepted point, growing
// every history first when that index reaches capacity.
int AppendUserWaveformPoints(WindowRecord* window)
{
    UserWaveformState& state = UserWaveforms();
    if (state.curves.empty()) return 0;
    PlotRecord* plot = PlotOfWindow(window);
    const int index = PlotRun().acceptedPoints;
    if (!plot || index < 0) return 0;
    SettleRepeatedPoints(*plot);
    if (index >= state.capacity && !GrowHistories(state, index)) {
        ReportAnalysisOutOfMemory();
        return kMsgAlreadyReported;
    }
    for (SavedUserCurve& saved : state.curves) {
        // A curve that is no longer on the plot keeps its old values.
        if (saved.curveIndex >= static_cast<int>(plot->curves.size())) continue;
        const CurveRecord& curve = *plot->curves[static_cast<std::size_t>(saved.curveIndex)];
        saved.x[static_cast<std::size_t>(index)] = curve.currentValue[kWaveformX];
        saved.y[static_cast<std::size_t>(index)] = curve.currentValue[kWaveformY];
    }
    return 0;
}

// Builds the whole text in memory and then replaces the file in one step. names runs parallel to
// curves, and n points are written from each history.
int WriteUserWaveformText(const std::string& path, const std::vector<std::string>& names,
                          const std::vector<const SavedUserCurve*>& curves, int n)
{
    std::string text;
    try {
        text = StrPrintf("%s\n%d\n%d\n", kVersionLine, n, static_cast<int>(curves.size()));
        for (std::size_t c = 0; c < curves.size(); ++c) {
            text += names[c];
            text += '\n';
            char line[80];
            for (int i = 0; i < n; ++i) {
                // Times and values keep 15 digits: with six, the close steps of a long run would
                // merge, and a small signal riding on a large level would come back in coarse steps.
                const int length = std::snprintf(line, sizeof line, "%.15G\n%.15G\n", curves[c]->x[static_cast<std::size_t>(i)],
                                                 curves[c]->y[static_cast<std::size_t>(i)]);
                // A line that snprintf had to cut is appended only up to the buffer, and a
                // negative result appends nothing.
                text.append(line, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof line) - 1)));
            }
        }
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    // The file of the last run stays whole until the new one is complete on the disk.
    return ReplaceFileBytes(path, text);
}

// Prepares the write that FinishUserWaveformFile will carry out: the point count, the expression
// of each curve still on the plot with its position in state.curves, and the path from the run's
// circuit window, or from this window when the run has none.
void KeepUserWaveformCase(WindowRecord* window)
{
    UserWaveformState& state = UserWaveforms();
    PendingUserWaveformFile& pending = state.pending;
    pending = PendingUserWaveformFile{};
    PlotRecord* plot = PlotOfWindow(window);
    if (state.curves.empty() || !plot) return;
    // Accepted points count from 0, so 99 accepted gives 100 points; the count is capped at
    // capacity and never goes negative.
    pending.points = std::max(std::min(PlotRun().acceptedPoints + 1, state.capacity), 0);
    for (std::size_t s = 0; s < state.curves.size(); ++s) {
        const int curve = state.curves[s].curveIndex;
        if (curve >= static_cast<int>(plot->curves.size())) continue;
        pending.names.push_back(plot->curves[static_cast<std::size_t>(curve)]->yExpressionText);
        pending.saved.push_back(static_cast<int>(s));
    }
    pending.path = UserWaveformPath(RunControl().circuitWindow ? RunControl().circuitWindow : window);
    pending.due = true;
}

// Takes the pending write out of the state so it can happen only once. It writes only when a write
// is due and the run completed, and reports any failure with the path.
int FinishUserWaveformFile(bool runComplete)
{
    UserWaveformState& state = UserWaveforms();
    const PendingUserWaveformFile pending = std::move(state.pending);
    state.pending = PendingUserWaveformFile{};
    if (!pending.due || !runComplete) return 0;
    std::vector<const SavedUserCurve*> curves;
    // pending.saved holds positions in state.curves; they are turned into pointers here.
    for (const int s : pending.saved) curves.push_back(&state.curves[static_cast<std::size_t>(s)]);
    const int rc = WriteUserWaveformText(pending.path, pending.names, curves, pending.points);
    if (rc != 0) ReportFileWriteFailure(pending.path, rc);
    return rc;
}

// Reads one curve's times and values into points. With a version line it takes the first curve
// whose name matches expression, ignoring case, or the first curve when expression is empty. In
// the older form it takes the single curve and spreads its times from firstTime to finalTime.
// Returns 0, a message number with the path set as pending text, or kMsgAlreadyReported.
int ReadUserWaveformFile(const std::string& path, const std::string& expression, double firstTime,
                         double finalTime, UserSourcePoints& points)
{
    std::FILE* f = OpenResolvedFile(path, "rb");
    if (!f) {
        SetPendingErrorText(path);
        return ErrnoToMessageId(errno);
    }
    LineReader in(f);
    std::string line;
    int result = 0;
    bool taken = false;
    if (!in.Next(line)) {
        result = ShortFile(path);
    } else {
        const bool version = EqualBlind(Trimmed(line), kVersionLine);
        int n = kOldFormPoints;
        int curves = 1;
        bool firstLineIsValue = false;
        std::string countLine;
        if (version) {
            if (in.Next(countLine)) n = ParseIntNumber(Trimmed(countLine));
            else result = ShortFile(path);
            if (result == 0 && in.Next(countLine)) curves = ParseIntNumber(Trimmed(countLine));
            else if (result == 0) result = ShortFile(path);
        } else if (line.find('.') != std::string::npos) {
            firstLineIsValue = true;
        } else {
            n = ParseIntNumber(Trimmed(line));
        }
        if (n < 1) n = kOldFormPoints;
        // The count comes from the file: a damaged one must not claim gigabytes before a single
        // value is read, so the arrays start at a modest size and grow with the values taken.
        const auto full = static_cast<std::size_t>(n);
        // Grows both arrays to hold index at. The new size is at least double the present one and
        // at least 65536, but never more than n: with n = 100000, room(0) gives 65536 and
        // room(65536) gives 100000.
        const auto room = [&](std::size_t at) {
            if (at < points.x.size()) return true;
            const std::size_t size = std::min(full, std::max(at + 1, std::max(points.x.size() * 2, kFirstReadRoom)));
            try {
                points.x.resize(size, 0.0);
                points.y.resize(size, 0.0);
            } catch (const std::bad_alloc&) {
                return false;
            }
            return true;
        };
        points.x.clear();
        points.y.clear();
        if (!room(0)) {
            std::fclose(f);
            ReportMessage("E", kMsgInsufficientMemory);
            return kMsgAlreadyReported;
        }
        for (int c = 0; result == 0 && c < curves && !taken; ++c) {
            bool take = true;
            if (version) {
                std::string name;
                if (!in.Next(name)) {
                    result = ShortFile(path);
                    break;
                }
                // A curve that does not match is still read line by line to reach the next name.
                take = expression.empty() || EqualBlind(Trimmed(name), Trimmed(expression));
            }
            for (int i = 0; i < n; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (take && !room(at)) {
                    std::fclose(f);
                    ReportMessage("E", kMsgInsufficientMemory);
                    return kMsgAlreadyReported;
                }
                std::string value;
                if (version) {
                    if (!in.Next(value)) {
                        result = ShortFile(path);
                        break;
                    }
                    if (take) points.x[at] = LineValue(value);
                } else {
                    // Spread evenly over the analysis; a lone point stands at its start.
                    points.x[at] = n > 1 ? firstTime + i * (finalTime - firstTime) / (n - 1) : firstTime;
                }
                // The first line of the older form has already been read as a value.
                if (i == 0 && firstLineIsValue) {
                    value = line;
                } else if (!in.Next(value)) {
                    result = ShortFile(path);
                    break;
                }
                if (take) points.y[at] = LineValue(value);
            }
            // The loop ends after the first curve taken; a file that runs short still marks that
            // curve taken, keeping the values read so far.
            taken = take;
        }
    }
    // A failed close counts as a read failure only when nothing else failed.
    if (std::fclose(f) != 0 && result == 0) result = ErrnoToMessageId(errno ? errno : EIO);
    // When no curve matched, the message names the file.
    if (result == 0 && !taken) {
        ReportMessage("E", kMsgExpressionNotInFile, path);
        return kMsgAlreadyReported;
    }
    return result;
}

// Loads the file of each user source device into the stamp at the same position, stopping when the
// stamps run out. The first failure is reported with the path and the part that reads the file,
// marks the run's failure as reported and ends the loading.
int LoadUserSourceData()
{
    std::vector<UserSourceStamps>& stamps = UserSourceEntries();
    const WindowRecord* circuit = RunControl().circuitWindow;
    std::string directory = circuit ? circuit->title : std::string();
    const std::size_t slash = directory.find_last_of("/\\");
    // Directory of the circuit file with its trailing separator, or empty when the title has no
    // separator.
    directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
    std::size_t k = 0;
    for (UserSourceDevice& device : ListRecords<UserSourceDevice>(DeviceList(kUserSourceDeviceList))) {
        if (k >= stamps.size()) break;
        UserSourceStamps& st = stamps[k++];
        std::string name = device.fileName;
        ReplaceExtension(name, kExtension);
        // Beside the circuit first, then where the program looks for its working files.
        std::string path;
        // Only a bare file name is looked for beside the circuit.
        const bool bare = name.find_first_of("/\\") == std::string::npos;
        if (bare && !directory.empty() && CheckFileAccess(directory + name) == 0) path = directory + name;
        else if (LocateFile(path, name, kLocateWorkingData, false) != 0) path = name;
        // A file found nowhere is named where the circuit would have it.
        if (bare && !directory.empty() && CheckFileAccess(path) != 0) path = directory + name;
        UserSourcePoints points;
        const int rc = ReadUserWaveformFile(path, device.expression, TransientRun().tmin, TransientRun().tmax, points);
        // Whatever was read is kept, even when the reading failed.
        st.times = std::move(points.x);
        st.values = std::move(points.y);
        if (rc != 0) {
            if (rc != kMsgAlreadyReported) {
                // The file as it was looked for, and the part that reads it.
                const PartInstanceRecord* part = FindPartInstanceOfDevice(&device);
                ReportMessage("WNME", CurrentRecord(), part ? part->component : nullptr, "Source:", path, rc);
            }
            RunControl().failureReported = 1;
            return kMsgAlreadyReported;
        }
    }
    return 0;
}

}  // namespace kq5
