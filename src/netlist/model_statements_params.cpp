// Applying a statement's "NAME=value" list to an evaluated model, and the checks that follow.
#include <cmath>
#include <complex>
#include <new>

#include "core/analysis_state.h"
#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/expr_compiler.h"
#include "core/expr_evaluator.h"
#include "core/expr_symbols.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "netlist/model_statements.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_tokens.h"
#include "generated/model_positions.h"

namespace kq5 {

namespace {

// Marks that no parameter has been read yet, so a LOT or DEV clause has nothing to attach to and
// ApplyTolerance reports 11852.
constexpr int kNoParam = -1;
// Marks that the last name was not a parameter of the type; ApplyTolerance then drops the clauses
// that follow it without a report, because the unknown name already gave a deferred warning.
constexpr int kUnknownParam = -2;  // its tolerance clauses go with it

// A cursor over the parameter text. Peek yields '\0' at the end, so the readers can compare the
// next character without checking bounds first.
struct ParamScanner {
    std::string_view text;
    std::size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    char Peek() const { return AtEnd() ? '\0' : text[pos]; }
    void SkipBlanks()
    {
        while (!AtEnd() && HasCharClass(text[pos], kCharSpace)) ++pos;
    }
};

// What an error of the evaluation is reported with.
struct EvaluationContext {
    EvaluatedModel& model;
    ModelStatement& statement;
    ModelReportTarget target;
    bool textMode;
    // Index of the parameter applied last; the LOT and DEV clauses that follow it store their
    // tolerances in its slot.
    int lastParam = kNoParam;
    // The LEVEL a bipolar card gives (the family has one model, the Gummel-Poon one); NaN when
    // it gives none.
    double bipolarLevel = std::nan("");
};

// "%ELEVEL must be 1.": a bipolar card of another model (VBIC, HICUM, MEXTRAM...) would
// otherwise run as Gummel-Poon with most of its parameters ignored.
constexpr int kMsgBipolarLevel = 14082;

bool IsBipolarRow(int row) { return row == kModelNpn || row == kModelPnp || row == kModelLpnp; }

// Shows the statement's location before reporting. The return value tells callers that the error
// is already reported, so they pass it up without reporting again.
template <class... Args>
int Fail(EvaluationContext& c, int id, Args&&... args)
{
    ShowOwnerErrorLocation(c.statement);
    ReportNetlistMessage("WLtE", c.target.window, c.target.scope, c.target.text, id, std::forward<Args>(args)...);
    return kMsgAlreadyReported;
}

// Stops at the first blank or separator character. The result is empty when the scanner already
// stands on one, which EvaluateModelParams reports as a missing name.
std::string_view ReadName(ParamScanner& s)
{
    const std::size_t start = s.pos;
    while (!s.AtEnd() && !HasCharClass(s.Peek(), kCharSpace | kCharSeparator)) ++s.pos;
    return s.text.substr(start, s.pos - start);
}

// One value: a quoted text, or an optional sign and then a whole parenthesised or braced
// group or a number with its exponent and suffix letters; a '%' right after it belongs to it.
std::string_view ReadValue(ParamScanner& s, bool& quoted)
{
    quoted = false;
    const std::size_t start = s.pos;
    // An unclosed quote takes the rest of the text as the value.
    if (s.Peek() == '"') {
        quoted = true;
        const std::size_t close = s.text.find('"', s.pos + 1);
        s.pos = close == std::string_view::npos ? s.text.size() : close + 1;
        return s.text.substr(start, s.pos - start);
    }
    if (s.Peek() == '+' || s.Peek() == '-') ++s.pos;
    // Counts nesting so that a group such as "(1+(2*3))" is taken whole; an unclosed group runs to
    // the end of the text.
    if (s.Peek() == '(' || s.Peek() == '{') {
        const char open = s.Peek(), close = open == '(' ? ')' : '}';
        int depth = 0;
        do {
            if (s.Peek() == open) ++depth;
            else if (s.Peek() == close) --depth;
            ++s.pos;
        } while (!s.AtEnd() && depth > 0);
    } else {
        while (!s.AtEnd()) {
            const char c = s.Peek();
            if (HasCharClass(c, kCharAlnum) || c == '.' || c == '_') {
                ++s.pos;
                // An exponent's sign stays with the number.
                if ((c == 'E' || c == 'e') && (s.Peek() == '+' || s.Peek() == '-') && s.pos + 1 < s.text.size() &&
                    HasCharClass(s.text[s.pos + 1], kCharDigit))
                    ++s.pos;
                continue;
            }
            break;
        }
    }
    // Lets a tolerance be written as a percentage, e.g. "DEV=10%".
    if (s.Peek() == '%') ++s.pos;
    return s.text.substr(start, s.pos - start);
}

// The value of a number or an expression (braced or not), without reporting anything.
bool EvaluateQuietly(std::string_view text, double& value)
{
    // A plain number (with engineering suffix) is tried first. The expression compiler is used
    // only when ParseNumber fails.
    value = ParseNumber(text);
    if (!ParseError()) return true;
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}') text = text.substr(1, text.size() - 2);
    int id = 0;
    try {
        std::string written(text);
        CaretsToPowers(written);
        CompiledExpression expression;
        ExpressionRequest request;
        InitExpressionRecord(written, &expression, kContextNumberField, kItemNumber, request);
        // Quiet, so a text that does not compile reports nothing here; the callers report 11861
        // with the whole value instead.
        request.quiet = true;
        id = CompileExpression(request);
        if (id == 0) {
            std::complex<double> result;
            id = EvaluateExpression(expression, result);
            // Only the real part of the complex result is kept. A non-finite result counts as a
            // failure below.
            value = result.real();
        }
        FreeCompiledExpression(expression);
    } catch (const std::bad_alloc&) {
        id = kMsgInsufficientMemory;
    }
    return id == 0 && std::isfinite(value);
}

// A tolerance: a number, or a percentage of the parameter's value.
bool EvaluateTolerance(std::string_view text, double reference, double& value)
{
    while (!text.empty() && HasCharClass(text.back(), kCharSpace)) text.remove_suffix(1);
    const bool percent = !text.empty() && text.back() == '%';
    if (percent) text.remove_suffix(1);
    if (!EvaluateQuietly(text, value)) return false;
    // Worked example: "10%" of a reference of 2e-6 gives 0.1 * 2e-6 = 2e-7. A 0% tolerance stays 0
    // whatever the reference holds.
    if (percent) value = value == 0.0 ? 0.0 : value / 100.0 * reference;
    return true;
}

// "LOT", "DEV/3", "DEV/GAUSS", "LOT/2/UNIFORM"...; 0 or 15055 after reporting.
int ApplyTolerance(EvaluationContext& c, std::string_view name, std::string_view value)
{
    // Called only for upper-cased names that begin with LOT or DEV. Trace of "DEV/3/GAUSS": rest
    // "/3/GAUSS", digit run "3" gives number 3, rest becomes "/GAUSS", the '/' is dropped, and
    // GAUSS sets distribution 1.
    const bool dev = name.substr(0, 3) == "DEV";
    const char* label = dev ? "Dev" : "Lot";
    std::string_view rest = name.substr(3);
    std::uint8_t number = kNoToleranceNumber;
    std::uint8_t distribution = 0;
    if (rest.size() >= 2 && rest[0] == '/' && HasCharClass(rest[1], kCharDigit)) {
        std::size_t digits = 1;
        while (digits < rest.size() && HasCharClass(rest[digits], kCharDigit)) ++digits;
        const std::string_view run = rest.substr(1, digits - 1);
        // Tolerance numbers are single digits, 0 to 9; "LOT/12" is refused.
        if (run.size() > 1) return Fail(c, 11863, label);
        number = static_cast<std::uint8_t>(run[0] - '0');
        rest.remove_prefix(digits);
    }
    if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    if (rest.substr(0, 5) == "GAUSS") {
        distribution = kDistributionGauss;
        rest.remove_prefix(5);
    } else if (rest.substr(0, 7) == "UNIFORM") {
        distribution = kDistributionUniform;
        rest.remove_prefix(7);
    }
    // Leftover text such as "X" in "DEVX" is refused. The name's own syntax is checked before its
    // position in the list.
    if (!rest.empty()) return Fail(c, 11903, rest);
    if (c.lastParam == kNoParam) return Fail(c, 11852, name);
    if (c.lastParam == kUnknownParam) return 0;

    const std::size_t slot = static_cast<std::size_t>(c.lastParam);
    // In text mode the clause is appended to the parameter's written text as " DEV/3=10%", and
    // nothing is evaluated.
    if (c.textMode) {
        c.model.paramTexts[slot] += StrPrintf(" %.*s=%.*s", static_cast<int>(name.size()), name.data(),
                                              static_cast<int>(value.size()), value.data());
        return 0;
    }
    double tolerance = 0.0;
    // A percentage refers to the parameter's value in params at this point, which is the value the
    // statement gave it just before.
    if (!EvaluateTolerance(value, c.model.params[slot], tolerance)) return Fail(c, 11861, value, name);
    ModelTolerances& t = *c.model.tolerances;
    (dev ? t.dev : t.lot)[slot] = static_cast<float>(ClampToFloatRange(tolerance));
    (dev ? t.devNumber : t.lotNumber)[slot] = number;
    (dev ? t.devDistribution : t.lotDistribution)[slot] = distribution;
    return 0;
}

int ApplyParam(EvaluationContext& c, std::string_view name, std::string_view value, bool quoted)
{
    // Names arrive upper-cased, so the lookup ignores the case written in the statement.
    const int index = FindModelParamIndex(c.model.row, name);
    if (index < 0) {
        c.lastParam = kUnknownParam;
        // A bipolar LEVEL that cannot be evaluated is kept as 0 rather than NaN, so
        // CheckForAnalysis still refuses it as not being 1.
        if (name == "LEVEL" && IsBipolarRow(c.model.row) && !EvaluateQuietly(value, c.bipolarLevel))
            c.bipolarLevel = 0.0;
        return AddDeferredWarningSlot(name, c.model.statementIndex, kWarnUnknownModelParam);
    }
    const std::size_t slot = static_cast<std::size_t>(index);
    // A repeated parameter gives a deferred warning, not an error; the later value overwrites the
    // earlier one.
    if (c.statement.given[slot] && AddDeferredWarningSlot(name, c.model.statementIndex, kWarnRepeatedModelParam))
        return kMsgAlreadyReported;
    c.statement.given[slot] = 1;
    c.lastParam = index;
    // Text mode keeps the value exactly as written, quotes included, and skips evaluation.
    if (c.textMode) {
        c.model.paramTexts[slot].assign(value);
        return 0;
    }
    const std::string_view inner = quoted && value.size() >= 2 ? value.substr(1, value.size() - 2) : value;
    switch (FindModelParamDesc(c.model.row, index)->valueKind) {
    case kParamCharacter:
        // Only the first character counts, upper-cased; an empty value gives '\0'.
        c.model.params[slot] = MakeCharacterSlot(inner.empty() ? '\0' : ToUpperChar(inner.front()));
        return 0;
    case kParamText:
        (*c.model.textParams)[slot].assign(inner);
        return 0;
    default:
        break;
    }
    // The character and text kinds above accept an empty value; a numeric parameter does not.
    if (value.empty()) return Fail(c, 11901, "<value>", name);
    double number = 0.0;
    if (!EvaluateQuietly(inner, number)) return Fail(c, 11861, value, name);
    c.model.params[slot] = static_cast<float>(ClampToFloatRange(number));
    return 0;
}

// The LEVEL 8 values without which the model means nothing (an oxide of no thickness, a channel
// of no doping, no mobility, a negative smoothing constant...): refused at the model, where the
// run would otherwise fail to converge or give nonsense. A binned family is checked when its
// length and width terms are all 0, that is when every instance takes the value as given.
int CheckBsim3Model(EvaluationContext& c)
{
    // positive requires value > 0, otherwise value >= 0. binned also looks at the L, W and P terms
    // of the same name.
    struct Rule {
        const char* name;
        bool positive;  // else not negative
        bool binned;
    };
    static constexpr Rule kRules[] = {{"TOX", true, false},  {"XJ", true, true},    {"NCH", true, true},
                                      {"NSUB", true, true},  {"U0", true, true},    {"VSAT", true, true},
                                      {"DELTA", false, true}, {"DVT1", false, true}, {"DVT1W", false, true},
                                      {"DSUB", false, true},  {"DROUT", false, true}};
    const int row = c.model.row;
    // False for a name the type lacks, an index beyond params, or a value still ParamNotGiven; the
    // rule is then skipped.
    auto valueOf = [&](const std::string& name, float& value) {
        const int index = FindModelParamIndex(row, name);
        if (index < 0 || static_cast<std::size_t>(index) >= c.model.params.size()) return false;
        value = c.model.params[static_cast<std::size_t>(index)];
        return !IsParamNotGiven(value);
    };
    for (const Rule& r : kRules) {
        float value = 0.0f, term = 0.0f;
        if (!valueOf(r.name, value)) continue;
        bool uniform = true;
        if (r.binned)
            for (const char* prefix : {"L", "W", "P"})
                if (valueOf(std::string(prefix) + r.name, term) && term != 0.0f) uniform = false;
        // Example: NCH=0 with LNCH=1e-7 is skipped, because the instance value can differ from 0.
        // NCH=0 with no nonzero L, W or P term reports 14071.
        if (!uniform || (r.positive ? value > 0.0f : value >= 0.0f)) continue;
        return Fail(c, r.positive ? 14071 : 14072, r.name, static_cast<double>(value));
    }
    return 0;
}

// The checks of a model that takes part in an analysis; 0 or 15055 after reporting.
int CheckForAnalysis(EvaluationContext& c)
{
    const int row = c.model.row;
    const ModelTypeRow& desc = kModelTypeTable[row];
    // The bipolar LEVEL is checked before any parameter value.
    if (!std::isnan(c.bipolarLevel) && c.bipolarLevel != 1.0) return Fail(c, kMsgBipolarLevel);
    for (int i = 0; i < desc.statementCount; ++i) {
        if (desc.params[i].valueKind == kParamText) continue;
        const float value = c.model.params[static_cast<std::size_t>(i)];
        // The first call is a silent probe. The call with the target reports only after the
        // statement's location has been shown, so the location appears only when a value fails.
        if (CheckModelParamValue(nullptr, value, row, i) == 0) continue;
        ShowOwnerErrorLocation(c.statement);
        return CheckModelParamValue(&c.target, value, row, i);
    }
    // At most one of the three parameters after temperatureIndex may be given; two or three of
    // them give 11854.
    if (desc.temperatureIndex && !c.statement.given.empty()) {
        int set = 0;
        for (int k = 1; k <= 3; ++k) set += c.statement.given[static_cast<std::size_t>(desc.temperatureIndex + k)];
        if (set > 1) return Fail(c, 11854);
    }
    if (row == kModelPul && CheckPulseTimes(nullptr, c.model) != 0) {
        ShowOwnerErrorLocation(c.statement);
        return CheckPulseTimes(&c.target, c.model);
    }
    if (row == kModelGasfet && CheckGasfetModel(nullptr, c.model) != 0) {
        ShowOwnerErrorLocation(c.statement);
        return CheckGasfetModel(&c.target, c.model);
    }
    if (row == kModelNmos8 || row == kModelPmos8) return CheckBsim3Model(c);
    return 0;
}

// A null target turns the call into a silent probe that still returns the error code.
int ReportTo(const ModelReportTarget* target, int id)
{
    if (target) ReportNetlistMessage("WLtE", target->window, target->scope, target->text, id);
    return kMsgAlreadyReported;
}

// Statements of text files keep their continuation lines in the write-back mode; the
// evaluation reads them as one line.
std::string JoinContinuationLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\r') ch = ' ';
        if (ch == '\n') {
            out += ' ';
            if (i + 1 < text.size() && text[i + 1] == '+') {
                out += ' ';
                ++i;
            }
            continue;
        }
        out += ch;
    }
    return out;
}

}  // namespace

// Runs the statement's NAME=value list from left to right, then runs the analysis checks when an
// analysis is active. The first non-zero status stops the run, and parameters already applied stay
// in the model.
int EvaluateModelParams(EvaluatedModel& model, bool textMode)
{
    // New statement values: the next preparation takes its pristine and nominal copies from them.
    model.pristine.clear();
    model.nominal.clear();
    ModelStatement* statement = FindModelStatement(model.statementIndex);
    // A default model has no statement; it keeps its values, and its layers stay cleared.
    if (!statement) return 0;
    const ModelTypeRow& row = kModelTypeTable[model.row];
    EvaluationContext c{model, *statement, {}, textMode};
    c.target.window = CurrentRecord();
    c.target.scope = statement->scope;
    // The target text uses the statement's keyword type, which can differ from the model's row for
    // NMOS and PMOS.
    c.target.text = StrPrintf(".model %s %s(...)", statement->name.c_str(), kModelTypeTable[statement->type].name);

    std::string text = statement->paramText;
    if (Models().writeBackMode && statement->sourceKind != kModelSourceSchematic) text = JoinContinuationLines(text);
    try {
        // The given flags are reset on every evaluation, so a repeat is detected only within one
        // statement.
        statement->given.assign(static_cast<std::size_t>(row.statementCount), 0);
    } catch (const std::bad_alloc&) {
        ReportMessage("WE", CurrentRecord(), kMsgInsufficientMemory);
        return kMsgAlreadyReported;
    }

    ParamScanner s{text};
    while (true) {
        s.SkipBlanks();
        if (s.AtEnd()) break;
        const std::string_view name = ReadName(s);
        if (name.empty()) return Fail(c, 11900, "<parameter name>");
        s.SkipBlanks();
        if (s.Peek() != '=') return Fail(c, 11900, "=");
        ++s.pos;
        s.SkipBlanks();
        bool quoted = false;
        const std::string_view value = ReadValue(s, quoted);
        const std::string upperName = CopyUpperCase(name);
        // A LOT or DEV name counts as a tolerance only when the model has tolerances. Otherwise it
        // is looked up as an ordinary parameter.
        const bool tolerance = (upperName.rfind("LOT", 0) == 0 || upperName.rfind("DEV", 0) == 0) &&
                               model.tolerances != nullptr;
        const int status = tolerance ? ApplyTolerance(c, upperName, value) : ApplyParam(c, upperName, value, quoted);
        if (status != 0) return status;
    }
    if (Analysis().analysisKind != kAnalysisNone) return CheckForAnalysis(c);
    return 0;
}

int CheckPulseTimes(const ModelReportTarget* target, const EvaluatedModel& model)
{
    const auto at = [&model](int index) { return model.params[static_cast<std::size_t>(index)]; };
    const float p1 = at(pul_param::kP1), p2 = at(pul_param::kP2), p3 = at(pul_param::kP3), p4 = at(pul_param::kP4),
                p5 = at(pul_param::kP5);
    // P1 to P5 must not decrease. Example: P1=0, P2=-1, P3=1e-9, P4=-1, P5=2e-9 passes, since a
    // negative P2 or P4 leaves both of them out and only P1 <= P3 <= P5 is required.
    const bool ok = (p2 < 0.0f || p4 < 0.0f) ? (p3 >= p1 && p5 >= p3)
                                             : (p2 >= p1 && p3 >= p2 && p4 >= p3 && p5 >= p4);
    return ok ? 0 : ReportTo(target, 11851);
}

int CheckGasfetModel(const ModelReportTarget* target, const EvaluatedModel& model)
{
    // Looked up on the first call only and kept for later calls.
    static const int vmax = FindModelParamIndex(kModelGasfet, "VMAX");
    static const int vbi = FindModelParamIndex(kModelGasfet, "VBI");
    // VMAX must be strictly below VBI; equal values report 11856.
    return model.params[static_cast<std::size_t>(vmax)] < model.params[static_cast<std::size_t>(vbi)]
               ? 0
               : ReportTo(target, 11856);
}

}  // namespace kq5
