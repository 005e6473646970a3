/*
 * Reads and writes the analysis sections of a circuit file: the global Analysis settings, per-kind
 * Limits and WaveForm rows, Monte Carlo options, Stepping slots and DSP settings. Each Transfer
 * function branches on stream.IsWriting(). When writing, it emits sections through a SectionWriter
 * and returns the writer's status. When reading, it pulls key lines until the section ends and
 * stores the values in the CircuitDocument or in the view settings of the window record's plot,
 * which is created on first use. Sections that carry an Analysis key get their kind from
 * ReadSectionAnalysisKind, which skips and records any section whose kind is unknown.
 */
#include "document/section_analysis.h"

#include <array>
#include <span>

#include "core/analysis_state.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/field_stream.h"
#include "core/format.h"
#include "core/key_file.h"
#include "core/message_reporter.h"
#include "core/text_edit.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/section_windows.h"
#include "document/limits_rows.h"
#include "results/curve_record.h"
#include "results/plot_view_settings.h"

namespace kq5 {

namespace {

// Used both to write a row's option bits as a comma-joined list of names and to parse that list
// back, so the order of entries is the order the names are written.
constexpr std::array<NamedBits, 4> kWaveFormOptionTable = {{
    {"OUTPUT", kLimitsOutput},
    {"LINEARX", kLimitsLinearX},
    {"LINEARY", kLimitsLinearY},
    {"USER", kLimitsUser},
}};

// Each key sits at the same position as the limit text it names in the document's array for that
// kind; LimitsOfKind pairs the two, and the AC and DC tables below follow the same rule.
constexpr std::array<std::string_view, kTransientLimitCount> kTransientLimitKeys = {"TRange", "TStep", "NPts", "Temp"};
constexpr std::array<std::string_view, kAcLimitCount> kAcLimitKeys = {"FRange",  "NPts",   "Temp",
                                                                      "MaxChng", "NInput", "NOutput"};
constexpr std::array<std::string_view, kDcLimitCount> kDcLimitKeys = {"I2Range", "I2",   "I1Range", "I1",
                                                                      "NPts",    "Temp", "MaxChng"};

// Index is the distribution code held under kMonteCarloDistributionMask; code 0 has an empty name,
// is never written, and the reader's search starts at 1 so it can never match.
constexpr std::array<std::string_view, 4> kDistributionNames = {"", "Normal", "Linear", "Worst Case"};

// Names of the stepping bits in the order the writer prefers them.
constexpr std::array<NamedBits, 3> kStepMethods = {{{"Log", kStepLog}, {"Linear", kStepLinear}, {"List", kStepList}}};
// Like kStepMethods, the first entry whose bit is set is the one written, so the order decides the
// name when a slot has several type bits.
constexpr std::array<NamedBits, 3> kStepParameterTypes = {
    {{"Model", kStepModel}, {"Component", kStepComponent}, {"Symbolic", kStepSymbolic}}};

constexpr int kDspKinds = 3;  // transient, AC and DC

// The limits texts of a kind with their keys.
struct LimitTexts {
    // Views straight into the document's array, so assigning through the span changes the
    // document.
    std::span<std::string> texts;
    // Callers walk texts and index keys with the same position.
    std::span<const std::string_view> keys;
};

// Kind 0 gives the transient limits and kind 1 the AC limits; 2 or any other value falls to DC.
LimitTexts LimitsOfKind(CircuitDocument& document, int kind)
{
    switch (kind) {
    case 0: return {document.limits.transient, kTransientLimitKeys};
    case 1: return {document.limits.ac, kAcLimitKeys};
    default: return {document.limits.dc, kDcLimitKeys};
    }
}

// Dereferences stream.record, so the stream must carry a window record. Returns the owning pointer
// by reference so callers can both reach the view settings and hand the raw plot to the stream.
std::shared_ptr<PlotRecord>& CircuitPlot(SectionStream& stream)
{
    WindowRecord& record = *stream.record;
    if (!record.plot) record.plot = std::make_shared<PlotRecord>();
    return record.plot;
}

// Joins the names of every set bit in table order, separated by commas. For example, bits holding
// OUTPUT and USER give "OUTPUT,USER", and zero gives an empty string.
std::string NamesOfBits(std::uint32_t bits, std::span<const NamedBits> table)
{
    std::string names;
    for (const NamedBits& entry : table) {
        if ((bits & entry.bits) == 0) continue;
        if (!names.empty()) names += ',';
        names += entry.name;
    }
    return names;
}

// The first name of the table whose bit is set; empty when none.
std::string_view FirstNameOfBits(std::uint32_t bits, std::span<const NamedBits> table)
{
    for (const NamedBits& entry : table) {
        if (bits & entry.bits) return entry.name;
    }
    return {};
}

// Matches without regard to case. An unknown or empty name gives 0, so OR-ing the result into
// flags leaves them unchanged.
std::uint32_t BitsOfName(std::string_view name, std::span<const NamedBits> table)
{
    for (const NamedBits& entry : table) {
        if (EqualsNoCase(entry.name, name)) return entry.bits;
    }
    return 0;
}

// Counts every skipped section in the shared file state. The post-increment test makes only the
// first skip store its header and analysis name; later skips just raise the count.
void NoteSkippedSection(const std::string& header, const std::string& analysis)
{
    CircuitFileState& state = CircuitFiles();
    if (state.skippedSections++ == 0) state.firstSkippedSection = header + " Analysis=" + analysis;
}

// Writes one WaveForm section for each row of the kind. Optional texts that are empty are left
// out, while both scale formats are always written. The loop stops at the first writer error and
// returns that status.
int WriteWaveFormRows(SectionStream& stream, int kind)
{
    const CircuitDocument& document = stream.Document();
    SectionWriter out(stream.unit);
    for (const LimitsRow& row : document.limitsRows[static_cast<std::size_t>(kind)]) {
        out.Section("WaveForm");
        out.String("Analysis", AnalysisName(kind));
        out.String("Options", NamesOfBits(row.options, kWaveFormOptionTable));
        // The group is a single character, written as a one-character string; the reader keeps
        // only the first character of the value.
        if (row.plotGroup != 0) out.String("Plt", std::string_view(&row.plotGroup, 1));
        auto optional = [&out](std::string_view key, const std::string& text) {
            if (!text.empty()) out.String(key, text);
        };
        optional("XExp", row.xExpression);
        optional("YExp", row.yExpression);
        optional("XRng", row.xRange);
        optional("YRng", row.yRange);
        optional("VFmtX", row.xValueFormat);
        optional("VFmtY", row.yValueFormat);
        out.String("SFmtX", row.xScaleFormat);
        out.String("SFmtY", row.yScaleFormat);
        // The reader sets a width of 1 before reading a row, so only larger widths need to be
        // stored.
        if (row.lineWidth > 1) out.Int("LWdth", row.lineWidth);
        if (row.color > 0) out.Int("Color", row.color);
        if (out.status != 0) break;
    }
    return out.status;
}

}  // namespace

// The parsed bits are narrowed to 16 bits, so only the low 16 bits of the table's values survive.
std::uint16_t ParseWaveFormOptions(std::string_view text)
{
    return static_cast<std::uint16_t>(ParseNamedBits(text, kWaveFormOptionTable));
}

int ReadSectionAnalysisKind(SectionStream& stream, int& status)
{
    // Copied before any line is read, so that a skip note can name the section.
    const std::string header = stream.pendingLine;
    KeyLine line;
    status = 0;
    // Lines before the Analysis key are dropped. On success the stream is left just after that
    // line, so the caller reads the section's remaining keys.
    while (NextTextLine(stream, line, status)) {
        if (line.key != "ANALYSIS") continue;
        const int kind = ParseAnalysisName(line.value);
        if (kind >= 0) return kind;
        // A kind this program does not know: skip only this section.
        NoteSkippedSection(header, line.value);
        // The whole section is consumed, and its status replaces the read status; returning -1
        // tells the caller there is nothing to store.
        status = SkipSection(stream);
        return -1;
    }
    // Also -1 when the section ends without an Analysis key, with status holding whatever the line
    // reader left.
    return -1;
}

// Writing emits the global settings, with per-kind keys prefixed by the kind's letter, such as the
// letter followed by ".Reduce_Save". It then points the stream at the analysis plot and passes on
// to TransferAObjectSections. Reading stores each known key and ignores the rest.
int TransferAnalysisSection(SectionStream& stream)
{
    CircuitDocument& document = stream.Document();
    std::shared_ptr<PlotRecord>& plot = CircuitPlot(stream);
    PlotViewSettings& view = PlotViewOf(plot);
    if (stream.IsWriting()) {
        SectionWriter out(stream.unit);
        out.Section("Analysis");
        out.Int("AnimateWait", document.animateWait);
        out.Int("AnimateWaitTime", document.animateWaitTime);
        out.YesNo("Same Y Scales", view.sameYScales != 0);
        for (int kind = 0; kind < kAnalysisKindCount; ++kind)
            out.YesNo(StrPrintf("%c.Save_For_Future", kAnalysisLetters[kind]),
                      view.saveForFuture[static_cast<std::size_t>(kind)] != 0);
        for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
            const auto k = static_cast<std::size_t>(kind);
            out.Int(StrPrintf("%c.Reduce_Display", kAnalysisLetters[kind]), document.reduceDisplay[k]);
            out.Int(StrPrintf("%c.Reduce_Save", kAnalysisLetters[kind]), document.reduceSave[k]);
        }
        for (int kind = 0; kind < kAnalysisKindCount; ++kind)
            out.Preview(StrPrintf("%c.PrintPreview", kAnalysisLetters[kind]),
                        document.analysisPrintPreview[static_cast<std::size_t>(kind)]);
        // A writer error stops here, before the plot's object sections are written.
        if (out.status != 0) return out.status;
        stream.plot = plot.get();
        stream.plotOwnerKind = kPlotOwnerAnalysis;
        return TransferAObjectSections(stream);
    }
    // Reading sets the same stream plot and owner as writing, and also resets analysisKind to 0;
    // all three stay set after return.
    stream.plot = plot.get();
    stream.analysisKind = 0;
    stream.plotOwnerKind = kPlotOwnerAnalysis;
    KeyLine line;
    int status = 0;
    while (NextSettingLine(stream, line, status)) {
        if (line.key == "ANIMATEWAIT") {
            document.animateWait = TextToInt(line.value);
        } else if (line.key == "ANIMATEWAITTIME") {
            document.animateWaitTime = TextToInt(line.value);
        } else if (line.key == "SAME Y SCALES") {
            view.sameYScales = IsYes(line.value) ? 1 : 0;
        } else if (int kind = AnalysisKeyKind(line.key, ".PRINTPREVIEW"); kind >= 0) {
            ReadPrintPreview(line.value, document.analysisPrintPreview[static_cast<std::size_t>(kind)]);
        } else if (kind = AnalysisKeyKind(line.key, ".REDUCE_DISPLAY"); kind >= 0) {
            document.reduceDisplay[static_cast<std::size_t>(kind)] = TextToInt(line.value);
        } else if (kind = AnalysisKeyKind(line.key, ".REDUCE_SAVE"); kind >= 0) {
            document.reduceSave[static_cast<std::size_t>(kind)] = TextToInt(line.value);
        } else if (kind = AnalysisKeyKind(line.key, ".SAVE_FOR_FUTURE"); kind >= 0) {
            view.saveForFuture[static_cast<std::size_t>(kind)] = IsYes(line.value) ? 1 : 0;
        }
    }
    return status;
}

// Writing gives each kind a Limits section with its non-empty limit texts and its OPT word,
// followed directly by that kind's WaveForm sections. Reading handles one section for one kind.
int TransferLimitsSections(SectionStream& stream)
{
    CircuitDocument& document = stream.Document();
    PlotViewSettings& view = PlotViewOf(CircuitPlot(stream));
    if (stream.IsWriting()) {
        for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
            SectionWriter out(stream.unit);
            out.Section("Limits");
            out.String("Analysis", AnalysisName(kind));
            const LimitTexts limits = LimitsOfKind(document, kind);
            for (std::size_t i = 0; i < limits.texts.size(); ++i) {
                if (!limits.texts[i].empty()) out.String(limits.keys[i], limits.texts[i]);
            }
            out.Int("OPT", view.optionWord[static_cast<std::size_t>(kind)]);
            if (out.status != 0) return out.status;
            // Keeps each kind's WaveForm sections right after its Limits section in the file.
            if (int status = WriteWaveFormRows(stream, kind)) return status;
        }
        return 0;
    }
    int status = 0;
    const int kind = ReadSectionAnalysisKind(stream, status);
    if (kind < 0) return status;
    const LimitTexts limits = LimitsOfKind(document, kind);
    KeyLine line;
    while (NextTextLine(stream, line, status)) {
        if (line.key == "OPT") {
            // The stored option word goes through OptionWordAsRead with its kind, not straight
            // from the file.
            view.optionWord[static_cast<std::size_t>(kind)] = OptionWordAsRead(kind, TextToInt(line.value));
            continue;
        }
        // Keys are matched without case against the kind's table; unknown keys are ignored, and
        // when a key repeats the last value wins.
        for (std::size_t i = 0; i < limits.texts.size(); ++i) {
            if (EqualsNoCase(limits.keys[i], line.key)) limits.texts[i] = line.value;
        }
    }
    return status;
}

int TransferWaveFormSections(SectionStream& stream)
{
    // Writing uses stream.analysisKind, so the caller must set it to the kind whose rows are
    // wanted.
    if (stream.IsWriting()) return WriteWaveFormRows(stream, stream.analysisKind);
    CircuitDocument& document = stream.Document();
    int status = 0;
    const int kind = ReadSectionAnalysisKind(stream, status);
    if (kind < 0) return status;
    // Each WaveForm section read appends one row: the count grows by one, and the new last row
    // receives the section's keys.
    std::vector<LimitsRow>& rows = document.limitsRows[static_cast<std::size_t>(kind)];
    // A non-zero result from the growth returns before any row is touched.
    if (int grow = SetLimitsRowCount(stream.record, kind, static_cast<int>(rows.size()) + 1)) return grow;
    LimitsRow& row = rows.back();
    // This default matches the writer, which leaves widths of 1 unwritten.
    row.lineWidth = 1;
    KeyLine line;
    while (NextTextLine(stream, line, status)) {
        const std::string& value = line.value;
        if (line.key == "OPTIONS")
            row.options = ParseWaveFormOptions(value);
        else if (line.key == "PLT")
            row.plotGroup = value.empty() ? '\0' : value.front();
        else if (line.key == "XEXP")
            row.xExpression = value;
        else if (line.key == "YEXP")
            row.yExpression = value;
        else if (line.key == "XRNG")
            row.xRange = value;
        else if (line.key == "YRNG")
            row.yRange = value;
        else if (line.key == "VFMTY")
            row.yValueFormat = value;
        else if (line.key == "VFMTX")
            row.xValueFormat = FitText(value, kLimitsFormatLength);
        else if (line.key == "SFMTX")
            row.xScaleFormat = FitText(value, kLimitsFormatLength);
        else if (line.key == "SFMTY")
            row.yScaleFormat = FitText(value, kLimitsYScaleFormatLength);
        else if (line.key == "LWDTH")
            row.lineWidth = TextToInt(value);
        else if (line.key == "COLOR")
            row.color = ReadColorIndex(value);
    }
    return status;
}

// Writing emits one section per kind, naming the distribution only when its code is non-zero.
// Reading fills the section's kind. The Status key can only set the on bit, never clear it.
int TransferMonteCarloOptionsSections(SectionStream& stream)
{
    CircuitDocument& document = stream.Document();
    if (stream.IsWriting()) {
        SectionWriter out(stream.unit);
        for (int kind = 0; kind < kAnalysisKindCount; ++kind) {
            const MonteCarloOptions& options = document.monteCarlo[static_cast<std::size_t>(kind)];
            out.Section("Monte Carlo Options");
            out.String("Analysis", AnalysisName(kind));
            out.OnOff("Status", (options.options & kMonteCarloOn) != 0);
            const std::uint32_t distribution = options.options & kMonteCarloDistributionMask;
            if (distribution >= 1) out.String("Distribution", kDistributionNames[distribution]);
            out.String("Number of Runs", options.runs);
            if (!options.performance.empty()) out.String("Performance", options.performance);
        }
        return out.status;
    }
    int status = 0;
    const int kind = ReadSectionAnalysisKind(stream, status);
    if (kind >= 0) {
        MonteCarloOptions& options = document.monteCarlo[static_cast<std::size_t>(kind)];
        KeyLine line;
        while (NextTextLine(stream, line, status)) {
            if (line.key == "STATUS") {
                if (IsOn(line.value)) options.options |= kMonteCarloOn;
            } else if (line.key == "DISTRIBUTION") {
                // A name matched without case replaces only the bits under the distribution mask;
                // an unknown name leaves the code as it was.
                for (std::uint32_t code = 1; code < kDistributionNames.size(); ++code) {
                    if (EqualsNoCase(kDistributionNames[code], line.value))
                        options.options = (options.options & ~kMonteCarloDistributionMask) | code;
                }
            } else if (line.key == "NUMBER OF RUNS") {
                options.runs = FitText(line.value, kMonteCarloRunsLength);
            } else if (line.key == "PERFORMANCE") {
                options.performance = line.value;
            }
        }
    }
    // Runs after any read, including one whose section was skipped. Every kind still at code 0
    // becomes code 1, the first named distribution.
    for (MonteCarloOptions& options : document.monteCarlo) {
        if ((options.options & kMonteCarloDistributionMask) == 0) options.options |= 1;
    }
    return status;
}

// Writing emits kSteppingSlots sections with 1-based Index values. Method and type are written as
// the first name whose bit is set. Reading rebuilds each slot's flags from its Index line onward.
int TransferSteppingSections(SectionStream& stream)
{
    CircuitDocument& document = stream.Document();
    if (stream.IsWriting()) {
        SectionWriter out(stream.unit);
        for (int index = 0; index < kSteppingSlots; ++index) {
            const SteppingSlot& slot = document.stepping[static_cast<std::size_t>(index)];
            out.Section("Stepping");
            out.Int("Index", index + 1);
            // Simultaneous belongs to the whole document and rides only on the first slot's
            // section.
            if (index == 0 && document.steppingSimultaneous) out.YesNo("Simultaneous", true);
            out.OnOff("Status", (slot.flags & kStepOn) != 0);
            if (slot.deviceIndex != 0) out.Int("Device", slot.deviceIndex);
            const std::string_view method = FirstNameOfBits(slot.flags, kStepMethods);
            if (!method.empty()) out.String("Method", method);
            const std::string_view type = FirstNameOfBits(slot.flags, kStepParameterTypes);
            if (!type.empty()) out.String("Parameter Type", type);
            auto optional = [&out](std::string_view key, const std::string& text) {
                if (!text.empty()) out.String(key, text);
            };
            optional("Name", slot.name);
            optional("Param", slot.param);
            optional("From", slot.from);
            optional("To", slot.to);
            optional("Value", slot.value);
        }
        return out.status;
    }
    SteppingSlot* slot = nullptr;
    KeyLine line;
    int status = 0;
    while (NextSettingLine(stream, line, status)) {
        if (line.key == "INDEX") {
            const std::int32_t index = TextToInt(line.value);
            // Index 3 selects stepping[2]; an index of 0, a negative one or one above
            // kSteppingSlots falls to stepping[0]. The flags are cleared so that Method, Parameter
            // Type and Status can OR their bits in afresh.
            slot = &document.stepping[index >= 1 && index <= kSteppingSlots ? static_cast<std::size_t>(index - 1) : 0];
            slot->flags = 0;
            continue;
        }
        // Keys that come before any Index line have no slot and are dropped.
        if (slot == nullptr) continue;
        const std::string& value = line.value;
        if (line.key == "SIMULTANEOUS")
            document.steppingSimultaneous = IsYes(value) ? 1 : 0;
        else if (line.key == "DEVICE")
            slot->deviceIndex = TextToInt(value);
        else if (line.key == "METHOD")
            slot->flags |= BitsOfName(value, kStepMethods);
        else if (line.key == "PARAMETER TYPE")
            slot->flags |= BitsOfName(value, kStepParameterTypes);
        else if (line.key == "STATUS")
            slot->flags |= IsOn(value) ? kStepOn : 0;
        else if (line.key == "NAME")
            slot->name = value;
        else if (line.key == "PARAM")
            slot->param = value;
        else if (line.key == "FROM")
            slot->from = value;
        else if (line.key == "TO")
            slot->to = value;
        else if (line.key == "VALUE")
            slot->value = value;
    }
    return status;
}

// Writes a single DSP section with letter-prefixed keys for the transient, AC and DC kinds.
// Reading checks every line against all three kinds.
int TransferDspSection(SectionStream& stream)
{
    CircuitDocument& document = stream.Document();
    if (stream.IsWriting()) {
        SectionWriter out(stream.unit);
        out.Section("DSP");
        for (int kind = 0; kind < kDspKinds; ++kind) {
            const DspSettings& dsp = document.dsp[static_cast<std::size_t>(kind)];
            const char letter = kAnalysisLetters[kind];
            // A DC sweep's settings are written only once they are given, so files of circuits
            // that never used them stay as they were.
            if (kind == kAnalysisDc && !dsp.on && dsp.max.empty() && dsp.min.empty() && dsp.nPts.empty()) continue;
            out.OnOff(StrPrintf("%c.Status", letter), dsp.on != 0);
            if (!dsp.max.empty()) out.String(StrPrintf("%c.Max", letter), dsp.max);
            if (!dsp.min.empty()) out.String(StrPrintf("%c.Min", letter), dsp.min);
            if (!dsp.nPts.empty()) out.String(StrPrintf("%c.NPts", letter), dsp.nPts);
        }
        return out.status;
    }
    KeyLine line;
    int status = 0;
    while (NextSettingLine(stream, line, status)) {
        // Only the kind whose letter prefixes the key matches it; the texts are cut to
        // kDspTextLength.
        for (int kind = 0; kind < kDspKinds; ++kind) {
            DspSettings& dsp = document.dsp[static_cast<std::size_t>(kind)];
            if (AnalysisKeyKind(line.key, ".STATUS") == kind) {
                dsp.on = IsOn(line.value) ? 1 : 0;
                // Each Status line read is counted in the shared file state, across all sections
                // of the file.
                ++CircuitFiles().dspStatusLines;
            } else if (AnalysisKeyKind(line.key, ".MAX") == kind)
                dsp.max = FitText(line.value, kDspTextLength);
            else if (AnalysisKeyKind(line.key, ".MIN") == kind)
                dsp.min = FitText(line.value, kDspTextLength);
            else if (AnalysisKeyKind(line.key, ".NPTS") == kind)
                dsp.nPts = FitText(line.value, kDspTextLength);
        }
    }
    return status;
}

}  // namespace kq5
