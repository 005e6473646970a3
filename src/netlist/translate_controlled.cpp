// The E, F, G and H families: linear gain, formula, Laplace (in S and in Z), lookup-table and
// frequency-table sources.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "netlist/numeric_helpers.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "netlist/controlled_source_devices.h"
#include "document/component_attributes.h"
#include "netlist/build_errors.h"
#include "document/component_types.h"
#include "netlist/defines.h"
#include "netlist/translate_common.h"
#include "netlist/translate_components.h"

namespace kq5 {

namespace {

// The pins of a controlled source: output +, output -, control +, control -.
template <class Device>
void WireControlledPins(Device& d, SchematicItem* component, int outputKind)
{
    // Pins 2 and 3 are the control pair and pins 0 and 1 the output pair. Any device record with
    // these five fields can be wired here; the linear, Laplace, table and frequency-table sources
    // use it, while the formula source has no control pins and wires its outputs itself.
    d.controlPlus = PinNode(component, 2);
    d.controlMinus = PinNode(component, 3);
    d.outputPlus = PinNode(component, 0);
    d.outputMinus = PinNode(component, 1);
    d.outputKind = outputKind;
}

// Message numbers handed to ReportComponentMessage for the table and keyword faults below.
constexpr int kMsgTableSyntax = 10833;
constexpr int kMsgUnknownKeyword = 10844;
constexpr int kMsgTwoMagnitudeKeywords = 10845;
constexpr int kMsgTwoPhaseKeywords = 10846;
constexpr int kMsgMixedRealImag = 10850;
constexpr int kMsgTableBracket = 10857;
constexpr int kMsgTableNeedsBraces = 10868;
// Pairs, not values: ReadTable is given 2 * 19999 values, and TranslateTableSource then adds two
// more pairs, so a stored table holds at most 20001 pairs.
constexpr int kMaxTablePairs = 19999;
// Values, not rows: ReadTable needs a multiple of three, so at most 19998 values (6666 rows) pass.
constexpr int kMaxFreqTableValues = 20000;

// Reports an evaluator failure with the text; 15055.
int ReportControlledValueError(SchematicItem* component, int error, const std::string& text)
{
    // An error equal to 15055 was already reported by the evaluator, so only the build is flagged.
    // Any other error is reported with the offending text first, and 15055 is returned either way.
    if (error != kMsgAlreadyReported) ReportComponentMessage(component, error, text, std::string());
    FlagCircuitBuildError();
    return kMsgAlreadyReported;
}

// Checks the text of a table, turns the parentheses outside braces into blanks and splits it
// into its values. 0, or 15055 after a report.
int SplitTableText(SchematicItem* component, std::string text, std::vector<std::string>& values)
{
    // Parentheses are counted only outside braces. Braces enclose expressions, whose own
    // parentheses and operators are left alone.
    int parens = 0;
    int braces = 0;
    // The result of ReportComponentMessage becomes the result of SplitTableText.
    auto bracketFault = [&](const char* what, char bracket) {
        return ReportComponentMessage(component, kMsgTableBracket, what, bracket);
    };
    // First pass: it validates the text and blanks the parentheses in place. For example, "(1K,2)
    // (2K,3)" becomes " 1K,2   2K,3 ".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            ++braces;
            continue;
        }
        if (c == '}') {
            // A closing brace with no opener, as in "1}", fails at once rather than at the end.
            if (--braces < 0) return bracketFault("Extra", '}');
            continue;
        }
        // Inside braces every character passes unchecked and is kept, to be evaluated later as an
        // expression.
        if (braces > 0) continue;
        if (c == '(' || c == ')') {
            if (c == '(') ++parens;
            else if (--parens < 0) return bracketFault("Extra", ')');
            // The parenthesis is blanked, so the split pass treats it as a separator. Because the
            // blank is written into the text, a sign right after it, as in "(-1", sees a blank
            // before it and passes.
            text[i] = ' ';
            continue;
        }
        if (HasCharClass(c, kCharDigit) || c == '.' || c == ',' || c == ' ') continue;
        // At the start of the text, the character before is taken to be a blank.
        const char before = i > 0 ? text[i - 1] : ' ';
        // Letters right after a number are its exponent, scale and unit (1E-3, 1K, 10MEGHZ).
        if (HasCharClass(c, kCharLetter) && (HasCharClass(before, kCharDigit | kCharLetter) || before == '.'))
            continue;
        // A sign may open the text or follow a blank or comma. It may also follow an E or e that
        // itself comes after a digit or a point: in "1E-3" the '-' sits at i = 2 after 'E', and
        // text[0] is the digit '1'.
        const bool signPosition = i == 0 || before == ' ' || before == ',' ||
                                  ((before == 'E' || before == 'e') && i >= 2 &&
                                   (HasCharClass(text[i - 2], kCharDigit) || text[i - 2] == '.'));
        if ((c == '+' || c == '-') && signPosition) continue;
        // Any other character outside braces ends the scan. For example, the '*' in "2*3" demands
        // that the value be written in braces, as "{2*3}".
        return ReportComponentMessage(component, kMsgTableNeedsBraces);
    }
    // Unclosed braces are reported before unclosed parentheses.
    if (braces > 0) return bracketFault("Missing", '}');
    if (parens > 0) return bracketFault("Missing", ')');

    // Second pass: the text is split on blanks and commas. A braced group is one value, braces
    // included, and a plain token also stops at '{', so "1{2}" yields "1" and "{2}".
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
        if (i >= text.size()) break;
        std::size_t end = i;
        if (text[i] == '{') {
            // Depth counting keeps nested braces inside one value. The first pass proved the
            // braces balance, so the loop ends just past the matching '}'.
            int depth = 0;
            for (; end < text.size(); ++end) {
                if (text[end] == '{') ++depth;
                if (text[end] == '}' && --depth == 0) {
                    ++end;
                    break;
                }
            }
        } else {
            while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '{') ++end;
        }
        values.push_back(text.substr(i, end - i));
        i = end;
    }
    return 0;
}

// The values of a table text, `group` values at a time, evaluated at once.
int ReadTable(SchematicItem* component, const std::string& text, int group, int maxValues, std::vector<double>& table)
{
    std::vector<std::string> values;
    if (int rc = SplitTableText(component, text, values)) return rc;
    // The count must be a positive multiple of the group and at most maxValues. For example, five
    // values in pairs, or an empty table, get the syntax message.
    if (values.empty() || values.size() % static_cast<std::size_t>(group) != 0 ||
        values.size() > static_cast<std::size_t>(maxValues))
        return ReportComponentMessage(component, kMsgTableSyntax);
    // Room is kept for two more rows beyond the values read; the swap below carries this capacity
    // over.
    table.reserve(values.size() + 2 * static_cast<std::size_t>(group));
    for (const std::string& value : values) {
        int error = 0;
        // Each value is evaluated on its own, braced expressions included. The first failure is
        // reported with that value's text.
        const double v = EvalNumberOrExpression(value, error);
        if (error) return ReportControlledValueError(component, error, value);
        table.push_back(v);
    }
    // The sources look a value up in rows ascending in their first value, in whatever order the
    // rows were written; rows with the same first value keep their order.
    const auto g = static_cast<std::size_t>(group);
    // Row indices are sorted by each row's first value. Rows (3,a) (1,b) (3,c) come out as (1,b)
    // (3,a) (3,c).
    std::vector<std::size_t> order(table.size() / g);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return table[a * g] < table[b * g]; });
    std::vector<double> sorted;
    // The new vector reserves the same capacity, so the spare room survives the swap.
    sorted.reserve(table.capacity());
    for (std::size_t row : order) sorted.insert(sorted.end(), table.begin() + static_cast<std::ptrdiff_t>(row * g),
                                                table.begin() + static_cast<std::ptrdiff_t>((row + 1) * g));
    table.swap(sorted);
    return 0;
}

// These are the characters that may stand beside a Z for it to count as the variable. Letters,
// digits, '_' and '.' are not among them, so names such as ZIN or Z1 are kept whole.
bool IsZDelimiter(char c)
{
    static constexpr std::string_view kDelimiters = " ,=()[]<>{}^~*/+-='!|&";
    return kDelimiters.find(c) != std::string_view::npos;
}

}  // namespace

int TranslateLinearSource(SchematicItem* component, int typeCode)
{
    // A null record means the append failed; 15055 is returned without a further message.
    auto* e = AppendDevice<LinearSourceDevice>(kLinearSourceDeviceList);
    if (!e) return kMsgAlreadyReported;
    const std::string& text = CurrentMainText();
    ValueList values{};
    // Three numbers are read with the lenient parser. The first is the gain, and the third is
    // stored as an integer through DoubleToIntClamped.
    if (int rc = ParseValueListLenient(text, 3, values)) return ReportControlledValueError(component, rc, text);
    e->gain = values[0];
    e->secondValue = values[1];
    e->thirdValue = DoubleToIntClamped(values[2]);
    WireControlledPins(*e, component, typeCode);
    if (RegisterPartInstance(e, typeCode, component)) return kMsgAlreadyReported;
    return 0;
}

int TranslateFormulaSource(SchematicItem* component, int typeCode)
{
    // A formula source has only an output pair. Its behaviour comes from the value expression in
    // the main text, plus an AC expression that AddAcExpression takes from the component.
    auto* b = AppendDevice<FormulaSourceDevice>(kFormulaSourceDeviceList, kKindFormulaSource);
    if (!b) return kMsgAlreadyReported;
    b->component = component;
    b->outputPlus = PinNode(component, 0);
    b->outputMinus = PinNode(component, 1);
    b->outputKind = typeCode;
    // Expression failures return their own code unchanged.
    if (int rc = AddValueExpression(CurrentMainText(), component, b->valueExpression)) return rc;
    if (int rc = AddAcExpression(component, b->acExpression)) return rc;
    if (RegisterPartInstance(b, typeCode, component)) return kMsgAlreadyReported;
    return 0;
}

namespace {

// This is shared by the S and Z forms. The output kind is passed separately from typeCode, because
// a Z source is registered under its own code but wired as another kind.
int AppendLaplaceSource(SchematicItem* component, int typeCode, int outputKind, const std::string& transfer)
{
    auto* s = AppendDevice<LaplaceSourceDevice>(kLaplaceSourceDeviceList, kKindLaplaceSource);
    if (!s) return kMsgAlreadyReported;
    s->component = component;
    WireControlledPins(*s, component, outputKind);
    if (int rc = AddValueExpression(transfer, component, s->transfer)) return rc;
    if (RegisterPartInstance(s, typeCode, component)) return kMsgAlreadyReported;
    return 0;
}

}  // namespace

int TranslateLaplaceSource(SchematicItem* component, int typeCode)
{
    return AppendLaplaceSource(component, typeCode, typeCode, CurrentMainText());
}

std::string ConvertZExpression(const std::string& text, const std::string& clockFrequency)
{
    // Example: with clock "1MEG", the text "1/(1-Z)" becomes "1/(1-(EXP(S/(1MEG))))". Only an
    // uppercase Z is replaced.
    const std::string replacement = "(EXP(S/(" + clockFrequency + ")))";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A Z at either end of the text counts as bounded on that side.
        const bool standalone = text[i] == 'Z' && (i == 0 || IsZDelimiter(text[i - 1])) &&
                                (i + 1 == text.size() || IsZDelimiter(text[i + 1]));
        if (standalone)
            out += replacement;
        else
            out += text[i];
    }
    return out;
}

int TranslateZLaplaceSource(SchematicItem* component, int typeCode)
{
    std::string transfer;
    try {
        const std::string clock = ExpandAttributeDefines(component, kAttrClockFrequency);
        // A failed define expansion has flagged the build, which is checked here instead of a
        // return code.
        if (CircuitBuildFailed()) return kMsgAlreadyReported;
        transfer = ConvertZExpression(CurrentMainText(), clock);
    } catch (const std::bad_alloc&) {
        return FlagCircuitBuildOutOfMemory();
    }
    // The output is wired as the type code 100 below the Z code, while the part is still
    // registered under typeCode.
    return AppendLaplaceSource(component, typeCode, typeCode - 100, transfer);
}

int TranslateTableSource(SchematicItem* component, int typeCode)
{
    auto* t = AppendDevice<TableSourceDevice>(kTableSourceDeviceList, kKindTableSource);
    if (!t) return kMsgAlreadyReported;
    WireControlledPins(*t, component, typeCode);
    try {
        std::vector<double> pairs;
        // Pairs are read and sorted by their first value; ReadTable returns 15055 through its
        // reports.
        if (int rc = ReadTable(component, CurrentMainText(), 2, 2 * kMaxTablePairs, pairs)) return rc;
        // A copy of the first pair leads the table and one of the last pair ends it.
        t->table.assign(pairs.begin(), pairs.begin() + 2);
        t->table.insert(t->table.end(), pairs.begin(), pairs.end());
        t->table.insert(t->table.end(), pairs.end() - 2, pairs.end());
        // entryCount counts the two copies too: pairs (0,0) (1,5) are stored as (0,0) (0,0) (1,5)
        // (1,5), giving 4.
        t->entryCount = static_cast<std::int32_t>(t->table.size() / 2);
    } catch (const std::bad_alloc&) {
        return FlagCircuitBuildOutOfMemory();
    }
    if (RegisterPartInstance(t, typeCode, component)) return kMsgAlreadyReported;
    return 0;
}

int TranslateFreqTableSource(SchematicItem* component, int typeCode)
{
    auto* t = AppendDevice<FreqTableSourceDevice>(kFreqTableSourceDeviceList, kKindFreqTableSource);
    if (!t) return kMsgAlreadyReported;
    WireControlledPins(*t, component, typeCode);
    try {
        std::string keywords = ExpandAttributeDefines(component, kAttrKeyword);
        if (CircuitBuildFailed()) return kMsgAlreadyReported;
        // NextToken keeps its position between calls and writes into the keywords buffer, so the
        // loop must finish before any other scan starts.
        for (char* word = NextToken(keywords.data(), kTokenBlankComma); word;
             word = NextToken(nullptr, kTokenBlankComma)) {
            const std::string w(word);
            // At most one magnitude keyword is allowed; a repeat such as "MAG MAG" is refused too.
            // Keywords are compared exactly.
            if (w == "MAG" || w == "DB" || w == "R_I") {
                if (t->magnitudeKeyword != kFreqKeywordNone)
                    return ReportComponentMessage(component, kMsgTwoMagnitudeKeywords);
                t->magnitudeKeyword = w == "MAG" ? kFreqMag : w == "DB" ? kFreqDb : kFreqRealImag;
            } else if (w == "DEG" || w == "RAD") {
                if (t->phaseKeyword != kFreqKeywordNone) return ReportComponentMessage(component, kMsgTwoPhaseKeywords);
                t->phaseKeyword = w == "DEG" ? kFreqDeg : kFreqRad;
            } else {
                return ReportComponentMessage(component, kMsgUnknownKeyword, w);
            }
            // This is checked after every word, so R_I is refused with DEG or RAD whichever comes
            // first.
            if (t->magnitudeKeyword == kFreqRealImag && t->phaseKeyword != kFreqKeywordNone)
                return ReportComponentMessage(component, kMsgMixedRealImag);
        }
        // Three values per row are read straight into the device's table. Keywords left unset stay
        // kFreqKeywordNone.
        if (int rc = ReadTable(component, CurrentMainText(), 3, kMaxFreqTableValues, t->table)) return rc;
        // A single row is a gain flat over every frequency: the sources interpolate between two.
        if (t->table.size() == 3) t->table.insert(t->table.end(), t->table.begin(), t->table.begin() + 3);
        // This releases the spare rows that ReadTable reserved.
        t->table.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return FlagCircuitBuildOutOfMemory();
    }
    if (RegisterPartInstance(t, typeCode, component)) return kMsgAlreadyReported;
    return 0;
}

}  // namespace kq5
