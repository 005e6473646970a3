/*
 * Parses .OPTIONS statements into one process-wide set of simulator settings. A constant table
 * gives each option its name, the GlobalOptionValues member it fills, its default text, its type
 * and its allowed range, and every lookup by name or row index goes through that table.
 * ParseOptionsStatements finds each text object that starts with .OPTIONS or .OPT, substitutes
 * defines in that object's scope, upper-cases the rest and hands it to ParseOptionsText.
 * ParseOptionsText reads name, name=value and bare-flag items one at a time and stops at the first
 * reported error. SetGlobalOptionsToDefaults resets the values to the snapshot taken by
 * KeepGlobalOptionsAsSettings, or to the table defaults when there is none.
 */
#include "netlist/global_options.h"

#include <cmath>
#include <limits>

#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "netlist/build_errors.h"
#include "netlist/circuit_text_object.h"
#include "netlist/defines.h"
#include "netlist/model_statements.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"

namespace kq5 {

namespace {

// An infinite high limit means the row has no upper bound, and RangeMessage then reports with the
// one-limit messages 11870/11871.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
constexpr double kAbsoluteZero = -273.15;

using V = GlobalOptionValues;

// Each builder fills exactly one of the two member pointers and leaves the other null; the row's
// type tells the readers and writers which one to follow.
constexpr GlobalOptionRow Integer(std::int32_t id, const char* name, std::int32_t V::*value, const char* text,
                                  std::uint16_t dialects, double low, bool lowInclusive, double high = kNoLimit)
{
    return {id, name, value, nullptr, text, kOptionInteger, dialects, low, lowInclusive, high};
}

constexpr GlobalOptionRow Double(std::int32_t id, const char* name, double V::*value, const char* text,
                                 std::uint16_t dialects, double low, bool lowInclusive, double high = kNoLimit)
{
    return {id, name, nullptr, value, text, kOptionDouble, dialects, low, lowInclusive, high};
}

// A flag is an integer row limited to 0..1 inclusive, so an explicit "=value" goes through the
// same range check as any other number.
constexpr GlobalOptionRow Flag(std::int32_t id, const char* name, std::int32_t V::*value, const char* text,
                               std::uint16_t dialects)
{
    return {id, name, value, nullptr, text, kOptionFlag, dialects, 0.0, true, 1.0};
}

constexpr bool kFrom = true;     // the low limit is allowed
constexpr bool kAbove = false;   // only values above the low limit

}  // namespace

// FindGlobalOption returns the array index, not the id in the first column, and GlobalOptionValue,
// GlobalOptionInRange and SetGlobalOptionFromText take that same index.
const std::array<GlobalOptionRow, kGlobalOptionCount> kGlobalOptionsTable = {{
    Double(200, "ABSTOL", &V::abstol, "1pA", 0x43, 0.0, kAbove),
    Double(201, "CHGTOL", &V::chgtol, ".01pC", 0x43, 0.0, kAbove),
    Double(202, "CPTIME", &V::cptime, "1e9", 0x43, 0.0, kAbove),
    Double(203, "DEFAD", &V::defad, "0", 0x43, 0.0, kFrom),
    Double(204, "DEFAS", &V::defas, "0", 0x43, 0.0, kFrom),
    Double(205, "DEFL", &V::defl, "100u", 0x43, 0.0, kAbove),
    Double(206, "DEFW", &V::defw, "100u", 0x43, 0.0, kAbove),
    Double(207, "DIGDRVF", &V::digdrvf, "2", 0x41, 0.0, kAbove),
    Double(208, "DIGDRVZ", &V::digdrvz, "20K", 0x41, 0.0, kAbove),
    Integer(209, "DIGERRDEFAULT", &V::digerrdefault, "20", 0x41, 0.0, kFrom),
    Integer(210, "DIGERRLIMIT", &V::digerrlimit, "10000", 0x41, 0.0, kFrom),
    Double(211, "DIGFREQ", &V::digfreq, "10GHz", 0x41, 0.0, kAbove),
    Integer(212, "DIGINITSTATE", &V::diginitstate, "2", 0x41, 0.0, kFrom, 2.0),
    Integer(213, "DIGIOLVL", &V::digiolvl, "1", 0x41, 1.0, kFrom, 4.0),
    Integer(214, "DIGMNTYMX", &V::digmntymx, "2", 0x41, 1.0, kFrom, 4.0),
    Double(215, "DIGMNTYSCALE", &V::digmntyscale, "0.4", 0x41, 0.0, kFrom, 1.0),
    Double(216, "DIGOVRDRV", &V::digovrdrv, "3", 0x41, 1.0, kFrom),
    Double(217, "DIGTYMXSCALE", &V::digtymxscale, "1.6", 0x41, 1.0, kFrom),
    Double(218, "GMIN", &V::gmin, "1p", 0x43, 0.0, kFrom),
    Integer(219, "ITL1", &V::itl1, "100", 0x43, 0.0, kAbove),
    Integer(220, "ITL2", &V::itl2, "50", 0x43, 0.0, kAbove),
    Integer(221, "ITL4", &V::itl4, "10", 0x43, 0.0, kAbove),
    Integer(222, "ITL5", &V::itl5, "0", 0x43, 0.0, kFrom),
    Double(223, "LIMPTS", &V::limpts, "0", 0x43, 0.0, kFrom),
    Flag(224, "NOOUTMSG", &V::nooutmsg, "0", 0x41),
    Double(225, "PIVREL", &V::pivrel, ".001", 0x43, 0.0, kAbove, 1.0),
    Double(226, "PIVTOL", &V::pivtol, "1e-13", 0x43, 0.0, kAbove),
    Double(227, "RELTOL", &V::reltol, ".001", 0x43, 0.0, kAbove, 1.0),
    Double(228, "SD", &V::sd, "2.58", 0, 0.0, kAbove),
    Double(229, "TNOM", &V::tnom, "27", 0x43, kAbsoluteZero, kAbove),
    Double(230, "TRTOL", &V::trtol, "7", 0x43, 0.0, kAbove),
    Flag(231, "TRYTOCOMPACT", &V::trytocompact, "0", 0x40),
    Double(232, "VNTOL", &V::vntol, "1e-6", 0x43, 0.0, kAbove),
    Integer(233, "WIDTH", &V::width, "80", 0x43, 10.0, kFrom, 1000.0),
    Flag(234, "PRIVATEDIGITAL", &V::privatedigital, "0", 0),
    Flag(235, "PRIVATEANALOG", &V::privateanalog, "1", 0),
    Integer(238, "PERFORM_M", &V::performM, "2", 0, 0.0, kFrom),
    Double(239, "RMIN", &V::rmin, "1u", 0, 0.0, kAbove),
}};

namespace {

// What a parsed name sets besides the table rows.
enum class Target { Row, Numdgt, Method, Ignored, Unknown };

// A cursor over one statement's text; textObject is null when the text has no source object, and
// Fail then shows no location.
struct ParseContext {
    std::string_view text;
    std::size_t pos = 0;
    const CircuitTextObject* textObject = nullptr;
};

bool IsBlank(char c) { return HasCharClass(c, kCharSpace); }

void SkipBlanks(ParseContext& c)
{
    while (c.pos < c.text.size() && IsBlank(c.text[c.pos])) ++c.pos;
}

// Every message of the parser shows the statement first and uses the current window.
// A line of a netlist is named by its file and line, as every refused line is.
template <class... Args>
int Fail(const ParseContext& c, const char* spec, Args&&... args)
{
    if (c.textObject) ShowErrorLocation(c.textObject);
    NetlistReaderState& reader = NetlistReader();
    // The reader's error location is swapped only for this one message and restored afterwards, so
    // later messages keep their own location.
    const SourceLocation before = reader.errorLocation;
    const auto statement = c.textObject ? reader.optionsStatements.find(c.textObject) : reader.optionsStatements.end();
    if (statement != reader.optionsStatements.end()) reader.errorLocation = statement->second;
    ReportNetlistMessage(spec, CurrentRecord(), std::forward<Args>(args)...);
    reader.errorLocation = before;
    FlagCircuitBuildError();
    return kMsgAlreadyReported;
}

// The message of a value outside a row's range; 0 inside it.
int RangeMessage(const GlobalOptionRow& row, double value, double& low, double& high)
{
    low = row.low;
    high = row.high;
    // Example: RELTOL=0 fails the exclusive low limit 0, and because its high limit 1 is finite
    // the message is 11872 with both limits. The isfinite test also refuses an infinite value on a
    // row without a high limit.
    const bool lowOk = row.lowInclusive ? value >= row.low : value > row.low;
    if (lowOk && value <= row.high && std::isfinite(value)) return 0;
    if (std::isinf(row.high)) return row.lowInclusive ? 11871 : 11870;
    return row.lowInclusive ? 11873 : 11872;
}

int StoreValue(const ParseContext& c, int rowIndex, std::string_view name, std::string_view valueText)
{
    const GlobalOptionRow& row = kGlobalOptionsTable[static_cast<std::size_t>(rowIndex)];
    const double value = ParseNumber(valueText);
    if (ParseError()) return Fail(c, "WME", "Value:", valueText, 11897, name);
    // Integer and flag rows are range-checked on the truncated value. For example, WIDTH=9.5
    // truncates to 9, which is below the inclusive low of 10 and gives 11873, and ITL1=0.5
    // truncates to 0, which is not above 0 and gives 11870.
    const double stored = row.type == kOptionDouble ? value : std::trunc(value);
    double low = 0.0, high = 0.0;
    if (int id = RangeMessage(row, stored, low, high); id != 0) {
        // A row with no upper bound is reported with its low limit only.
        if (id == 11870 || id == 11871) return Fail(c, "WE", id, name, valueText, low);
        return Fail(c, "WE", id, name, valueText, low, high);
    }
    // A double row stores the parsed value itself; an integer row stores DoubleToIntClamped of the
    // untruncated value.
    if (row.type == kOptionDouble) GlobalOptions().values.*row.doubleValue = value;
    else GlobalOptions().values.*row.intValue = DoubleToIntClamped(value);
    return 0;
}

// The comparisons are exact, so names must already be upper case, as ParseOptionsStatements makes
// them. Table rows are matched before the special names, and NUMDGT is known only in a
// text-circuit window; anywhere else it falls through to Unknown.
Target Classify(std::string_view name, bool textNetlistWindow, int& row)
{
    row = FindGlobalOption(name);
    if (row >= 0) return Target::Row;
    if (textNetlistWindow && name == "NUMDGT") return Target::Numdgt;
    if (name == "METHOD") return Target::Method;
    if (name == "ACCT" || name == "LIST" || name == "OPTS") return Target::Ignored;
    return Target::Unknown;
}

std::string_view ReadWord(ParseContext& c)
{
    const std::size_t start = c.pos;
    while (c.pos < c.text.size() && !IsBlank(c.text[c.pos])) ++c.pos;
    return c.text.substr(start, c.pos - start);
}

// A flag takes no value, or "=0" / "=1".
int ParseFlag(ParseContext& c, int rowIndex, std::string_view name)
{
    const std::size_t afterName = c.pos;
    SkipBlanks(c);
    if (c.pos >= c.text.size() || c.text[c.pos] != '=') {
        // A flag with no '=' is set to 1. The cursor goes back to just after the name, so the
        // blanks that follow are left for the next item.
        c.pos = afterName;
        GlobalOptions().values.*kGlobalOptionsTable[static_cast<std::size_t>(rowIndex)].intValue = 1;
        return 0;
    }
    ++c.pos;
    SkipBlanks(c);
    if (c.pos >= c.text.size()) return Fail(c, "WE", 11896, name);
    const std::string_view value = ReadWord(c);
    // The word after '=' cannot be empty, because the end of text was ruled out and ReadWord stops
    // only at a blank.
    if (!HasCharClass(value.front(), kCharNumberStart)) return Fail(c, "WME", "Value:", value, 11897, name);
    return StoreValue(c, rowIndex, name, value);
}

int ParseOne(ParseContext& c, bool textNetlistWindow)
{
    const std::size_t start = c.pos;
    while (c.pos < c.text.size() && !IsBlank(c.text[c.pos]) && c.text[c.pos] != '=') ++c.pos;
    const std::string_view name = c.text.substr(start, c.pos - start);
    int row = -1;
    const Target target = Classify(name, textNetlistWindow, row);
    switch (target) {
    case Target::Ignored:
        return 0;
    case Target::Unknown: {
        // An unknown option is queued as a deferred warning and does not stop the statement. A
        // nonzero result from the queue stops parsing without Fail, so no build error is flagged
        // here.
        if (AddDeferredWarningSlot(name, -1, kWarnUnknownOption) != 0) return kMsgAlreadyReported;
        // The value of an unknown option goes with it, so that it is not taken for a name.
        SkipBlanks(c);
        if (c.pos < c.text.size() && c.text[c.pos] == '=') {
            ++c.pos;
            SkipBlanks(c);
            ReadWord(c);
        }
        return 0;
    }
    case Target::Row:
        if (kGlobalOptionsTable[static_cast<std::size_t>(row)].type == kOptionFlag) return ParseFlag(c, row, name);
        break;
    default:
        break;
    }
    SkipBlanks(c);
    if (c.pos >= c.text.size()) return Fail(c, "WE", 11896, name);
    // Every non-flag option needs "=value"; a following word with no '=' is refused with 11901
    // instead of being taken as the next name.
    if (c.text[c.pos] != '=') return Fail(c, "WE", 11901, "=", name);
    ++c.pos;
    SkipBlanks(c);
    if (c.pos >= c.text.size()) return Fail(c, "WE", 11896, name);
    const std::string_view value = ReadWord(c);
    // METHOD accepts only the exact words GEAR and TRAP and never goes through the numeric path.
    if (target == Target::Method) {
        if (value == "GEAR") GlobalOptions().integrationMethod = kMethodGear;
        else if (value == "TRAP") GlobalOptions().integrationMethod = kMethodTrap;
        else return Fail(c, "WE", 11895);
        return 0;
    }
    if (!HasCharClass(value.front(), kCharNumberStart)) return Fail(c, "WME", "Value:", value, 11897, name);
    if (target == Target::Numdgt) {
        // NUMDGT is parsed as an integer with no range check and is kept outside the option
        // values.
        GlobalOptions().numdgt = ParseIntNumber(value);
        if (ParseError()) return Fail(c, "WME", "Value:", value, 11897, name);
        return 0;
    }
    return StoreValue(c, row, name, value);
}

// The text behind ".OPTIONS" or ".OPT" (case-blind, followed by a separator); npos when the text
// is no options statement.
std::size_t OptionsKeywordEnd(std::string_view text)
{
    // ".OPT" alone or followed by a separator gives 4. ".OPTIONS" does not match as ".OPT" because
    // the 'I' after the shorter keyword is no separator.
    for (std::string_view keyword : {std::string_view(".OPTIONS"), std::string_view(".OPT")}) {
        if (text.size() < keyword.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < keyword.size() && match; ++i) match = ToUpperChar(text[i]) == keyword[i];
        if (!match) continue;
        if (text.size() == keyword.size() || HasCharClass(text[keyword.size()], kCharSpace | kCharSeparator))
            return keyword.size();
    }
    return std::string_view::npos;
}

}  // namespace

std::span<const GlobalOptionRow> GlobalOptionsTable() { return kGlobalOptionsTable; }

int FindGlobalOption(std::string_view name)
{
    for (std::size_t i = 0; i < kGlobalOptionsTable.size(); ++i)
        if (name == kGlobalOptionsTable[i].name) return static_cast<int>(i);
    return -1;
}

GlobalOptionsState& GlobalOptions()
{
    // A function-local static, created on first use and shared by every caller.
    static GlobalOptionsState state;
    return state;
}

void ResetGlobalOptionsForTests() { GlobalOptions() = GlobalOptionsState{}; }

double GlobalOptionValue(int row)
{
    // An out-of-range row gives 0.0 instead of failing. An integer row is returned converted to
    // double.
    if (row < 0 || row >= kGlobalOptionCount) return 0.0;
    const GlobalOptionRow& r = kGlobalOptionsTable[static_cast<std::size_t>(row)];
    const GlobalOptionValues& values = GlobalOptions().values;
    return r.type == kOptionDouble ? values.*r.doubleValue : static_cast<double>(values.*r.intValue);
}

bool GlobalOptionInRange(int row, double value)
{
    if (row < 0 || row >= kGlobalOptionCount) return false;
    double low = 0.0, high = 0.0;
    return RangeMessage(kGlobalOptionsTable[static_cast<std::size_t>(row)], value, low, high) == 0;
}

int SetGlobalOptionFromText(int row, std::string_view text)
{
    // This path does no range check and does not report: a bad row or text only returns 11897, and
    // an integer row is parsed by ParseIntNumber.
    if (row < 0 || row >= kGlobalOptionCount) return 11897;
    const GlobalOptionRow& r = kGlobalOptionsTable[static_cast<std::size_t>(row)];
    GlobalOptionValues& values = GlobalOptions().values;
    if (r.type == kOptionDouble) {
        const double value = ParseNumber(text);
        if (ParseError()) return 11897;
        values.*r.doubleValue = value;
    } else {
        const int value = ParseIntNumber(text);
        if (ParseError()) return 11897;
        values.*r.intValue = value;
    }
    return 0;
}

void KeepGlobalOptionsAsSettings()
{
    GlobalOptionsState& o = GlobalOptions();
    o.settings = o.values;
    o.settingsMethod = o.integrationMethod;
    o.settingsGiven = true;
}

void SetGlobalOptionsToDefaults()
{
    GlobalOptionsState& o = GlobalOptions();
    // When KeepGlobalOptionsAsSettings has run, the kept snapshot takes the place of the table
    // defaults.
    if (o.settingsGiven) {
        // A value or METHOD of one circuit's .OPTIONS must not carry over to the next.
        o.values = o.settings;
        o.integrationMethod = o.settingsMethod;
        return;
    }
    // Each default text is parsed like a user value, and a parse failure here is ignored.
    for (int row = 0; row < kGlobalOptionCount; ++row)
        SetGlobalOptionFromText(row, kGlobalOptionsTable[static_cast<std::size_t>(row)].defaultText);
    // The method is a setting too: a METHOD of one circuit's .OPTIONS must not carry over.
    GlobalOptions().integrationMethod = kMethodTrap;
}

int ParseOptionsText(std::string_view text, bool textNetlistWindow, const CircuitTextObject* textObject)
{
    ParseContext c{text, 0, textObject};
    while (true) {
        SkipBlanks(c);
        while (c.pos < c.text.size() && c.text[c.pos] == '=') ++c.pos;
        if (c.pos >= c.text.size()) return 0;
        if (int status = ParseOne(c, textNetlistWindow); status != 0) return status;
    }
}

int ParseOptionsStatements(const LinkedList& textObjects, bool textNetlistWindow)
{
    // NUMDGT is reset on every parse, so a value from one circuit's statements does not outlive
    // them.
    GlobalOptions().numdgt = -1;
    for (const CircuitTextObject& object : ListRecords<CircuitTextObject>(textObjects)) {
        const std::size_t end = OptionsKeywordEnd(object.text);
        if (end == std::string_view::npos) continue;
        std::string copy;
        // Defines are substituted only in the text after the keyword. A failed substitution has
        // already been reported, so only the build error is flagged here.
        if (SubstituteDefines(copy, object.scope, std::string_view(object.text).substr(end)) != 0) {
            FlagCircuitBuildError();
            return kMsgAlreadyReported;
        }
        copy = CopyUpperCase(copy);
        // Objects are parsed in list order. The first failing statement ends the whole parse, so
        // later statements are not read.
        if (int status = ParseOptionsText(copy, textNetlistWindow, &object); status != 0) return status;
    }
    return 0;
}

int ParseOptionsStatements()
{
    const WindowRecord* record = CurrentRecord();
    // With no current record the text-circuit flag is false, so NUMDGT is not recognised.
    return ParseOptionsStatements(CircuitTextObjects(), record && record->kind == kWindowTextCircuit);
}

}  // namespace kq5
