/*
 * Saves and restores a transient run's solver state as one binary image: the three analog solution
 * vectors, core values, integration histories, ideal-line and sample-and-hold values, digital node
 * words, step sizes and the queued digital events. PresentSizes measures the present circuit, and
 * ImageLength turns those sizes into an exact byte count. BuildStateImage and
 * ReadStateVariablesFile walk the same section order through ImageWriter and ImageReader, both
 * little-endian. A file holds an eight-byte header of version and image length before the image; a
 * read goes ahead only when that length equals what this circuit would write, and any other file
 * is reported as obsolete.
 */
#include "plots/state_variables_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "analog/analog_state.h"
#include "core/analysis_state.h"
#include "analog/device_dispatch_tables.h"
#include "analog/run_control.h"
#include "analog/transient_run.h"
#include "ui/window_record.h"
#include "core/device_lists.h"
#include "core/error_context.h"
#include "core/file_paths.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "netlist/line_switch_devices.h"
#include "netlist/standalone_element_devices.h"
#include "core/digital_node_states.h"
#include "document/circuit_document.h"
#include "document/file_names.h"
#include "platform/disk_file_names.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

// Bytes per record of the sections written per device.
constexpr std::uint64_t kLineBytes = 64;        // ideal lines: eight doubles
constexpr std::uint64_t kSection9Bytes = 24;    // three integer fields as doubles
constexpr std::uint64_t kSampleHoldBytes = 40;  // three integer fields and two doubles
constexpr std::uint64_t kSection11Bytes = 16;   // two integer fields as doubles
// Per queued event: a relative time and three words as 32-bit integers plus two bytes, 4 + 12 + 2
// = 18.
constexpr std::uint64_t kEventBytes = 18;
// Timing entries are counted in the length, but PresentSizes never sets their count, so their
// section adds no bytes.
constexpr std::uint64_t kTimingEntryBytes = 24;
// Per core: m, mirr, hcore, happ and the saved value.
constexpr std::uint64_t kCoreDoubles = 5;
constexpr std::uint64_t kStepHistoryDoubles = 8;
// Largest image length the four-byte length field of the header can hold; Add and Mul refuse
// anything beyond it.
constexpr std::uint64_t kMaxImage = std::numeric_limits<std::uint32_t>::max();

// Maps errno to a message number offset by 16000, taking EIO when errno is zero so that a failure
// never comes back as plain 16000.
int FileError()
{
    const int e = errno;
    return 16000 + (e != 0 ? e : EIO);
}

// Sizes of the present circuit's sections.
struct StateSizes {
    std::uint64_t vector = 0;       // doubles of each solution vector
    std::uint64_t cores = 0;        // cores with a CORE model
    std::uint64_t histories = 0;    // doubles of each integration history
    std::uint64_t lines = 0;
    std::uint64_t sampleHolds = 0;
    std::uint64_t digitalNodes = 0;  // N + 1
    std::uint64_t digitalSecond = 1; // G + 1: the simulator keeps no second node array yet
    std::uint64_t timingEntries = 0;
};

// Measures the sections from the live solver and device state, so writing and reading must see the
// same circuit for the lengths to agree.
StateSizes PresentSizes()
{
    StateSizes z;
    const AnalogSolverState& s = AnalogSolver();
    z.vector = Analysis().solution.real.size();
    for (const CoreState& c : CoreEntries())
        if (c.isCore) ++z.cores;
    // The longer of the two integration histories, rounded down to a multiple of four. Sizes 10
    // and 6 give 8, and both histories are then written at that length, the shorter one padded
    // with zeros.
    z.histories = std::max(s.chargeStates.size(), s.currentStates.size());
    z.histories -= z.histories % 4;
    z.lines = static_cast<std::uint64_t>(std::max(DeviceList(kIdealLineDeviceList).count, 0));
    z.sampleHolds = static_cast<std::uint64_t>(std::max(DeviceList(kSampleHoldDeviceList).count, 0));
    // At least one word per digital array even with no digital nodes, so that section is never
    // empty.
    z.digitalNodes = std::max<std::uint64_t>(DigitalSimulator().current.size(), 1);
    return z;
}

// Adds b to a; false when the sum leaves the image's 32-bit length.
bool Add(std::uint64_t& a, std::uint64_t b)
{
    // Checks b first so that kMaxImage - b cannot wrap; a = 4294967290 with b = 10 fails because
    // 4294967290 > 4294967285.
    if (b > kMaxImage || a > kMaxImage - b) return false;
    a += b;
    return true;
}

// Product of a and b into out, or false when it would pass kMaxImage; a zero a always succeeds
// with out set to 0.
bool Mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out)
{
    if (a != 0 && b > kMaxImage / a) return false;
    out = a * b;
    return true;
}

// Exact byte length of the image for these sizes and this event count, or 0 when any part
// overflows the 32-bit limit; callers treat 0 as failure. The list must follow the write order in
// BuildStateImage and the read order in ReadStateVariablesFile.
std::uint64_t ImageLength(const StateSizes& z, std::uint64_t events)
{
    // Starts at 4 for the event count at the head of the image.
    std::uint64_t total = 4, part = 0;
    // Pairs of bytes per record and record count, in image order; sections 9 and 11 carry no
    // records here.
    const std::pair<std::uint64_t, std::uint64_t> sections[] = {
        {8, z.vector},         {8, z.vector},           {8, z.vector},           {8 * kCoreDoubles, z.cores},
        {8, z.histories},      {8, z.histories},        {kLineBytes, z.lines},   {kSection9Bytes, 0},
        {kSampleHoldBytes, z.sampleHolds},              {kSection11Bytes, 0},    {2 * 3, z.digitalNodes},
        {2 * 2, z.digitalSecond},                       {8, 1},                  {8, kStepHistoryDoubles},
        {kEventBytes, events}, {kTimingEntryBytes, z.timingEntries},
    };
    for (const auto& [size, count] : sections)
        if (!Mul(size, count, part) || !Add(total, part)) return 0;
    // The event count again, the timing block's two doubles and the closing byte.
    if (!Add(total, 4 + 16 + 1)) return 0;
    return total;
}

class ImageWriter {
public:
    explicit ImageWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    // Appends v low byte first.
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U16(std::uint16_t v)
    {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Byte(std::uint8_t v) { out_.push_back(v); }
    void Double(double v)
    {
        // The double's bit pattern, also low byte first, so that a read rebuilds exactly the same
        // value.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    // n doubles of the vector, zeros where it is shorter.
    void Doubles(const std::vector<double>& v, std::uint64_t n)
    {
        for (std::uint64_t i = 0; i < n; ++i) Double(i < v.size() ? v[static_cast<std::size_t>(i)] : 0.0);
    }
    // n 16-bit words, with zeros where the vector is shorter; an empty vector gives n zero words.
    void Words(const std::vector<std::uint16_t>& v, std::uint64_t n)
    {
        for (std::uint64_t i = 0; i < n; ++i) U16(i < v.size() ? v[static_cast<std::size_t>(i)] : 0);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Reads back what ImageWriter wrote. Past the end of the buffer every read yields zero bytes
// instead of failing, so the image length must be checked before parsing.
class ImageReader {
public:
    explicit ImageReader(const std::vector<std::uint8_t>& in) : in_(in) {}
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Next()) << (8 * i);
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint16_t U16()
    {
        const std::uint16_t lo = Next();
        return static_cast<std::uint16_t>(lo | (Next() << 8));
    }
    std::uint8_t Byte() { return Next(); }
    double Double()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(Next()) << (8 * i);
        return std::bit_cast<double>(bits);
    }
    // Consumes n doubles even when the vector is shorter and keeps only those that fit, so the
    // reader stays in step with the writer's section size.
    void Doubles(std::vector<double>& v, std::uint64_t n)
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const double d = Double();
            if (i < v.size()) v[static_cast<std::size_t>(i)] = d;
        }
    }
    void Words(std::vector<std::uint16_t>& v, std::uint64_t n)
    {
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint16_t w = U16();
            if (i < v.size()) v[static_cast<std::size_t>(i)] = w;
        }
    }
    // Advances without reading and stops at the end of the buffer.
    void Skip(std::uint64_t n) { pos_ = std::min<std::uint64_t>(in_.size(), pos_ + n); }

private:
    std::uint8_t Next() { return pos_ < in_.size() ? in_[static_cast<std::size_t>(pos_++)] : 0; }
    const std::vector<std::uint8_t>& in_;
    std::uint64_t pos_ = 0;
};

std::vector<const TimeBreakpointRecord*> SavedEvents()
{
    std::vector<const TimeBreakpointRecord*> events;
    QueuedNodeEvents(events);
    return events;
}

double FinalTime() { return TransientRun().tmax; }

// The run's circuit window, or the current window when the run has none.
WindowRecord* StateFileCircuitWindow() { return RunControl().circuitWindow ? RunControl().circuitWindow : CurrentRecord(); }

}  // namespace

// The window title with its extension replaced by TOP. It is empty when there is no window or no
// title, and ReadWriteStateVariablesFile reports that case.
std::string StateVariablesFileName(const WindowRecord* circuit)
{
    std::string name = circuit ? GetRecordTitle(circuit) : std::string();
    if (name.empty()) return name;
    return ReplaceExtension(name, "TOP");
}

// Byte length that an image of the present circuit would have with this many events, or 0 on
// overflow.
std::uint64_t ExpectedStateImageLength(std::uint64_t events) { return ImageLength(PresentSizes(), events); }

// Serializes the state in the section order that ImageLength counts, and returns an empty vector
// when that length overflows.
std::vector<std::uint8_t> BuildStateImage()
{
    const StateSizes z = PresentSizes();
    const std::vector<const TimeBreakpointRecord*> events = SavedEvents();
    const std::uint64_t length = ImageLength(z, events.size());
    std::vector<std::uint8_t> image;
    if (length == 0) return image;
    image.reserve(static_cast<std::size_t>(length));
    ImageWriter w(image);
    const AnalogSolverState& s = AnalogSolver();

    // The event count at the head lets a reader find the image length from the first twelve bytes
    // of the file.
    w.U32(static_cast<std::uint32_t>(events.size()));
    w.Doubles(Analysis().solution.real, z.vector);
    w.Doubles(s.savedSolution, z.vector);
    w.Doubles(s.olderSolution, z.vector);
    // Only cores with a CORE model are written, which matches the count in PresentSizes.
    for (const CoreState& c : CoreEntries()) {
        if (!c.isCore) continue;
        for (double v : {c.m, c.mirr, c.hcore, c.happ, c.saved}) w.Double(v);
    }
    w.Doubles(s.chargeStates, z.histories);
    w.Doubles(s.currentStates, z.histories);
    for (const IdealLineDevice& line : ListRecords<IdealLineDevice>(DeviceList(kIdealLineDeviceList))) {
        for (double v : line.wave1) w.Double(v);
        for (double v : line.wave2) w.Double(v);
        w.Double(line.delayed1);
        w.Double(line.delayed2);
    }
    // Five doubles per device. The third is always written as zero, and a read skips the first
    // three.
    for (const SampleHoldDevice& h : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList))) {
        w.Double(h.subtype);
        w.Double(h.branch);
        w.Double(0.0);
        w.Double(h.held);
        w.Double(h.value);
    }
    const DigitalSimulatorState& d = DigitalSimulator();
    w.Words(d.current, z.digitalNodes);
    w.Words(d.previous, z.digitalNodes);
    w.Words(d.scheduled, z.digitalNodes);
    // The simulator has no second node arrays, so their reserved sections of one word each are
    // filled with zeros.
    w.Words({}, z.digitalSecond);
    w.Words({}, z.digitalSecond);
    w.Double(s.step);
    for (double v : s.stepHistory) w.Double(v);
    w.Double(s.lastAcceptedTime);

    // Pending events, their times counted from the end of the run.
    const double resolution = DigitalTimeUnit();
    const double final = FinalTime();
    w.U32(static_cast<std::uint32_t>(events.size()));
    for (const TimeBreakpointRecord* e : events) {
        // Converts the event time to resolution units after the run's end, rounding up. With
        // resolution 1e-9, time 1500 and final 1e-6 this gives (1.5e-6 - 1e-6) / 1e-9 = 500. A
        // resolution that is not positive writes 0.
        const double relative = resolution > 0.0 ? std::ceil((e->time * resolution - final) / resolution) : 0.0;
        // The value is clamped to the int32 range before the cast, because converting an
        // out-of-range double is undefined.
        w.I32(static_cast<std::int32_t>(std::clamp(relative, -2147483648.0, 2147483647.0)));
        w.I32(e->word1);
        w.I32(e->word2);
        w.I32(e->word3);
        w.Byte(e->byteA);
        w.Byte(e->byteB);
    }
    // Resolution and final time close the event block; ReadStateVariablesFile stops after the
    // events and never reads them back.
    w.Double(resolution);
    w.Double(final);
    // Closing byte, counted by ImageLength.
    w.Byte(0);
    return image;
}

// From the second entry on, replaces each zero in the step history with the largest entry found
// there, or with the run's maximum step when all of them are zero. The first entry is left as it
// is, so {h0, 0, 2e-9, 1e-9} becomes {h0, 2e-9, 2e-9, 1e-9}.
void RepairStepHistory()
{
    AnalogSolverState& s = AnalogSolver();
    double m = 0.0;
    for (std::size_t i = 1; i < s.stepHistory.size(); ++i) m = std::max(m, s.stepHistory[i]);
    if (m == 0.0) m = TransientRun().maxStep;
    for (std::size_t i = 1; i < s.stepHistory.size(); ++i)
        if (s.stepHistory[i] == 0.0) s.stepHistory[i] = m;
}

// Writes an eight-byte header of version and image length, followed by the image. Returns 0, a
// memory message, or kMsgPendingErrorText after setting error text that names the file.
int WriteStateVariablesFile(const std::string& path)
{
    std::vector<std::uint8_t> image;
    try {
        image = BuildStateImage();
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    // An empty image means the length overflowed, which is reported as lack of memory.
    if (image.empty()) return kMsgInsufficientMemory;
    std::vector<std::uint8_t> header;
    ImageWriter h(header);
    h.U32(kStateFileVersion);
    h.U32(static_cast<std::uint32_t>(image.size()));
    std::string bytes;
    try {
        bytes.reserve(header.size() + image.size());
        bytes.append(header.begin(), header.end());
        bytes.append(image.begin(), image.end());
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    // Frees the image before the disk write, because bytes already holds a full copy of it.
    image = {};
    // The file of the last Write stays whole until the new one is complete on the disk; the
    // message names the file, whatever window the caller reports it against.
    const int status = ReplaceFileBytes(path, bytes);
    // Runs whether the write succeeded or not.
    RepairStepHistory();
    if (status == 0) return 0;
    SetPendingErrorTextFmt(kMsgFileNotWritten, path, ComposeErrorText(status));
    return kMsgPendingErrorText;
}

// Loads state written by WriteStateVariablesFile into the present circuit. Returns 0, an
// errno-based code, a memory message, kMsgAlreadyReported after reporting an obsolete file to
// reportTo, or the first failure from AddTimeBreakpoint.
int ReadStateVariablesFile(const std::string& path, WindowRecord* reportTo)
{
    // Cleared so that FileError gives EIO when opening fails without setting errno.
    errno = 0;
    std::FILE* f = OpenResolvedFile(path, "rb");
    if (!f) return FileError();
    // Version and length from the header, plus the event count that leads the image.
    std::uint8_t head[12] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fseek(f, 0, SEEK_END);
    const long fileSize = std::ftell(f);
    std::vector<std::uint8_t> headVector(head, head + got);
    ImageReader hr(headVector);
    const std::uint32_t version = hr.U32();
    const std::uint32_t length = hr.U32();
    const std::uint32_t events = hr.U32();
    // The event count sizes nothing before the whole length is known to match this circuit.
    const std::uint64_t expected =
        got == sizeof head && events <= kMaxStateFileEvents ? ExpectedStateImageLength(events) : 0;
    // A wrong version, a short header, too many events or a length other than this circuit's all
    // count as an obsolete file.
    if (version != kStateFileVersion || expected == 0 || length != expected) {
        std::fclose(f);
        ReportMessage("WE", reportTo, kMsgObsoleteStateFile);
        return kMsgAlreadyReported;
    }
    // The header fits this circuit but the file is shorter than header plus image, so this is
    // treated as an I/O error and not as an obsolete file.
    if (fileSize < 0 || static_cast<std::uint64_t>(fileSize) < 8 + expected) {
        std::fclose(f);
        return 16000 + EIO;
    }
    std::vector<std::uint8_t> image;
    try {
        image.resize(static_cast<std::size_t>(expected));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return kMsgInsufficientMemory;
    }
    errno = 0;
    // Skips the eight-byte header, so the image is read starting from its leading event count.
    std::fseek(f, 8, SEEK_SET);
    const bool complete = std::fread(image.data(), 1, image.size(), f) == image.size();
    std::fclose(f);
    if (!complete) return FileError();

    const StateSizes z = PresentSizes();
    ImageReader r(image);
    AnalogSolverState& s = AnalogSolver();
    // That leading count was already taken from the header bytes; the events themselves are
    // counted by a second copy near the end of the image.
    r.U32();
    r.Doubles(Analysis().solution.real, z.vector);
    r.Doubles(s.savedSolution, z.vector);
    r.Doubles(s.olderSolution, z.vector);
    for (CoreState& c : CoreEntries()) {
        if (!c.isCore) continue;
        // Each saved value is also copied into the core's previous and iteration fields.
        c.m = c.mPrevious = r.Double();
        c.mirr = c.mirrOld = c.mirrIter = r.Double();
        c.hcore = c.hprev = r.Double();
        c.happ = c.happOld = r.Double();
        c.saved = c.savedPrevious = r.Double();
    }
    r.Doubles(s.chargeStates, z.histories);
    r.Doubles(s.currentStates, z.histories);
    for (IdealLineDevice& line : ListRecords<IdealLineDevice>(DeviceList(kIdealLineDeviceList))) {
        for (double& v : line.wave1) v = r.Double();
        for (double& v : line.wave2) v = r.Double();
        line.delayed1 = r.Double();
        line.delayed2 = r.Double();
    }
    // The integer fields name the device's rows in the circuit that wrote them; only the held
    // values are state.
    for (SampleHoldDevice& h : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList))) {
        r.Skip(24);
        h.held = r.Double();
        h.value = r.Double();
    }
    DigitalSimulatorState& d = DigitalSimulator();
    r.Words(d.current, z.digitalNodes);
    r.Words(d.previous, z.digitalNodes);
    r.Words(d.scheduled, z.digitalNodes);
    // Skips the two reserved arrays of 2-byte words.
    r.Skip(2 * 2 * z.digitalSecond);
    s.step = r.Double();
    for (double& v : s.stepHistory) v = r.Double();
    s.lastAcceptedTime = r.Double();

    // Second copy of the event count, read just before the events it counts.
    const std::uint32_t count = r.U32();
    int result = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t relative = r.I32();
        const std::int32_t w1 = r.I32(), w2 = r.I32(), w3 = r.I32();
        const std::uint8_t a = r.Byte(), b = r.Byte();
        // Outside transient analysis, or after the first failure, an event is still read but no
        // breakpoint is added for it.
        if (result != 0 || Analysis().analysisKind != kAnalysisTransient) continue;
        // The event falls as far after the new run's start as it lay after the old run's end.
        const std::uint32_t time = relative > 0 ? static_cast<std::uint32_t>(relative) : 0u;
        result = AddTimeBreakpoint(time, a, b, 1, w1, w2, w3);
    }
    // Filled the same way as after a write, since the file may hold zero entries.
    RepairStepHistory();
    return result;
}

// Reads when write is zero and writes otherwise, for the run's circuit window; returns 15038 when
// that window gives no file name.
int ReadWriteStateVariablesFile(int write)
{
    WindowRecord* circuit = StateFileCircuitWindow();
    const std::string path = StateVariablesFileName(circuit);
    if (path.empty()) return 15038;
    return write ? WriteStateVariablesFile(path) : ReadStateVariablesFile(path, circuit);
}

}  // namespace kq5
