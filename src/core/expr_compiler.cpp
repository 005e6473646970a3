/*
 * Compiles an expression text in two stages. Scanner reads an upper-case, brace-free copy of the
 * text from left to right and writes a flat infix work array of operands, operators, function
 * entries, brackets and separators; ConvertToInstructions then turns that array into the target's
 * instructions. A stack of Frames follows each open call: which item kinds its arguments may be,
 * how many commas it has seen and, for functions that take node or device names, the names
 * themselves, which are bound to solution or device addresses when the call closes. A static state
 * holds the caller's outside-name table and node lookup, so SetExpressionNameTable and
 * SetNodeNameLookup must come before the compiles that rely on them. Every error goes through
 * ReportExpressionError, which either reports at once or, in quiet mode, keeps the texts for the
 * caller.
 */
#include "core/expr_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/analysis_state.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/expr_compiler_internal.h"
#include "core/expr_symbols.h"
#include "core/message_reporter.h"
#include "core/device_record_fields.h"
#include "core/digital_logic_tables.h"
#include "core/digital_node_states.h"

namespace kq5 {

namespace {

struct CompilerState {
    // A copy of the caller's table, not a pointer to it. It is searched before the language's own
    // names, so one of its names hides a table row of the same spelling.
    OutsideNameTable names;
    NodeNameLookup nodeLookup;
};

CompilerState& State()
{
    static CompilerState state;
    return state;
}

// AC node operands of ground read this.
const std::complex<double> kGroundPhasor{0.0, 0.0};

// The top frame counts toward this limit, so at most 19 function calls can be open at once.
// OpenFunction refuses the next one when frames_.size() reaches 20.
constexpr int kMaxFrames = 20;
// An exponent of 300 or more is refused as an illegal constant: 1E299 passes, 1E300 does not. A
// long mantissa that still overflows is caught later by the finiteness test.
constexpr int kMaxCompiledExponent = 300;
// Kind bits of frames whose arguments are node or device names.
constexpr std::uint32_t kNameArgumentKinds = kItemNodeName | kItemDeviceName | kItemPinPairDevice;
constexpr std::uint32_t kNumberKinds = kItemNumber | kItemPlainNumber;
// The kinds allowed in CASE's even-numbered arguments (0, 2, 4...). The odd-numbered ones take
// kItemCaseDelay, as Comma switches between them.
constexpr std::uint32_t kCaseConditionKinds = 0x269 | kItemCaseDelay;


// One open call on the scanner's stack, or the top level. Its allowed kinds gate every item
// scanned inside it, and commas counts only the separators at its own bracket depth.
struct Frame {
    std::uint32_t allowed = 0;
    int row = -1;  // -1: the top level
    std::uint32_t deviceKinds = 0;
    int commas = 0;
    std::uint32_t flags = 0;
    // The scanner's depth just after this call's "(". A comma or ")" belongs to this call only
    // when depth_ equals it; deeper ones belong to plain brackets inside the arguments.
    int parenDepth = 0;
    bool nameArgs = false;
    bool curveArgument = false;  // a performance function: its first argument was compiled apart
    // The raw texts of a name-taking call's arguments, at most one per comma-separated slot. They
    // are bound to nodes or devices only at the closing bracket.
    std::vector<std::string> names;
    std::size_t workStart = 0;  // the function's entry in the work array

    // The top frame gives opcode 0 and an empty name, so tests such as Opcode() == kOpDelay are
    // false at the top level.
    std::uint16_t Opcode() const { return row >= 0 ? kExpressionFunctionTable[row].opcode : 0; }
    const char* Name() const { return row >= 0 ? kExpressionFunctionTable[row].name : ""; }
};

bool IsNameChar(char c)
{
    // '.' is part of an identifier, so DEVICE.PARAM reaches ResolveModelParameter as one token.
    return HasCharClass(c, kCharIdent) || c == '$' || c == '.';
}

// A character of a node or part name in an argument list that takes names only: no expression
// can stand there, so every character that an element line keeps in a node name is part of the
// name (N-1, OUT+, /OUT as schematic tools write labels, D[3], N&B).
bool IsNameArgumentChar(char c)
{
    return c != '\0' && !HasCharClass(c, kCharSeparator | kCharSpace);
}

// An operator of the expression language inside a name argument: a name holding one that names
// nothing was most likely written as an expression.
bool IsOperatorInName(char c)
{
    // '+' and '-' are excluded because names such as OUT+ and N-1 legitimately contain them.
    return c != '-' && c != '+' && HasCharClass(c, kCharExprDelim);
}

bool TakesNameArguments(const ExpressionSymbol& s)
{
    // A function takes names only when its argument kinds include a name kind and no number kind.
    // CASE never counts as one, whatever its kinds.
    return s.bindingClass == kClassFunction && (s.argumentKinds & kNameArgumentKinds) &&
           !(s.argumentKinds & kNumberKinds) && s.opcode != kOpCase;
}

bool IsOperatorChar(char c)
{
    return HasCharClass(c, kCharOperator | kCharCompare);
}

// Reads the numeral at pos of an upper-case text: a sign, digits and points, an exponent, then
// the letters of a scale or unit (the whole of "0X10", which is refused). pos is left after
// it and token holds its text; false when the compile refuses it as a constant.
bool ReadNumeral(std::string_view src, std::size_t& pos, std::string& token, double& value)
{
    auto at = [&](std::size_t i) { return i < src.size() ? src[i] : '\0'; };
    const std::size_t start = pos;
    // A sign is read only when the caller stopped on one. Run does so only where
    // SignedLiteralsOnly holds and an operand is due.
    if (src[pos] == '+' || src[pos] == '-') ++pos;
    while (HasCharClass(at(pos), kCharDigit) || at(pos) == '.') ++pos;
    const std::size_t mantissaEnd = pos;
    // 'E' starts an exponent when followed by a digit, a sign or any non-letter. "1E5" is an
    // exponent, and so is "1E", which is then refused for having no digits. In "1EX" the E is left
    // to the unit letters.
    if (at(pos) == 'E' && (HasCharClass(at(pos + 1), kCharDigit) || at(pos + 1) == '+' || at(pos + 1) == '-' ||
                           !HasCharClass(at(pos + 1), kCharLetter))) {
        ++pos;
        if (at(pos) == '+' || at(pos) == '-') ++pos;
        const std::size_t digits = pos;
        long exponent = 0;
        while (HasCharClass(at(pos), kCharDigit)) {
            // Digits past the cap are still consumed, but the value stops growing. A long exponent
            // cannot overflow the long and is still refused by the 300 limit.
            if (exponent < 100000) exponent = exponent * 10 + (at(pos) - '0');
            ++pos;
        }
        if (pos == digits || exponent >= kMaxCompiledExponent) {
            token = src.substr(start, pos - start);
            return false;
        }
    }
    const std::size_t numericEnd = pos;
    while (HasCharClass(at(pos), kCharLetter) || at(pos) == '_') ++pos;
    // A hexadecimal numeral (0x10) is no number here: the whole of it is refused, not its
    // digits taken for a name.
    if (numericEnd == mantissaEnd && pos == numericEnd + 1 && at(numericEnd) == 'X' &&
        src.substr(start, numericEnd - start) == "0")
        while (HasCharClass(at(pos), kCharIdent)) ++pos;
    token = src.substr(start, pos - start);

    // With no letters, strtod must consume the whole token, the token must not be empty, and the
    // value must be finite. A lone "+" fails the first test because strtod converts nothing.
    if (pos == numericEnd) {
        char* end = nullptr;
        value = std::strtod(token.c_str(), &end);
        // A numeral of hundreds of digits is as far beyond the range as 1E400.
        return end == token.c_str() + token.size() && mantissaEnd != start && std::isfinite(value);
    }
    // With scale or unit letters, ParseNumber gives the value, for example "10U" gives 1e-5.
    // ParseError is read at once, before any other ParseNumber call can overwrite it.
    value = ParseNumber(token);
    return !ParseError();
}

// Holds references to the request, its target and the work array, all owned by CompileExpression,
// for one Run. pos_, depth_ and frames_ carry the scan's state between its methods.
class Scanner {
public:
    Scanner(ExpressionRequest& request, std::vector<WorkEntry>& work)
        : req_(request), target_(*request.target), work_(work)
    {
    }

    int Run();

private:
    // --- reporting --------------------------------------------------------------------
    int Error(int id, std::string_view first = {}, std::string_view second = {})
    {
        return ReportExpressionError(req_, id, first, second);
    }
    int ErrorWithText(int id, std::string_view first) { return Error(id, first, req_.text); }

    // --- frames and items ---------------------------------------------------------------
    Frame& Top() { return frames_.back(); }
    bool AtTopLevel() const { return frames_.size() == 1; }

    // Only items at the top level set the target's value kinds, and kinds the request does not
    // allow are ignored. The first kinds are taken whole; later kinds that overlap narrow the word
    // to the shared bits; disjoint kinds are added, so FinishValueKinds sees the mix. Example: a
    // Number item followed by a Logic item leaves both bits set, and the compile refuses the mix.
    void RecordValueKind(std::uint32_t kinds)
    {
        if (!AtTopLevel()) return;
        kinds &= req_.allowedKinds;
        if (!kinds) return;
        std::uint32_t& word = target_.valueKinds;
        if (!word)
            word = kinds;
        else if (word & kinds)
            word &= kinds;
        else
            word |= kinds;
    }

    // An item of these kinds may stand here; else the error is reported.
    int AcceptKinds(std::uint32_t kinds, std::string_view token)
    {
        if (!(kinds & Top().allowed)) return ErrorWithText(kMsgCantUseHere, token);
        RecordValueKind(kinds);
        return 0;
    }

    void AddFlags(std::uint32_t flags)
    {
        // Flags go both to the target and to the open frame. CloseParen passes a frame's flags on
        // to its parent.
        target_.dependencies |= flags;
        Top().flags |= flags;
    }

    void Emit(WorkEntry e) { work_.push_back(std::move(e)); }

    void EmitOperand(std::uint16_t opcode, const WorkOperand& operand, std::string_view text)
    {
        WorkEntry e;
        e.type = WorkType::kOperand;
        e.opcode = opcode;
        e.operand = operand;
        e.text = std::string(text);
        Emit(std::move(e));
    }

    void EmitBracket(WorkType type)
    {
        WorkEntry e;
        e.type = type;
        // A bracket the compiler writes around a group it builds is marked inserted. Callers that
        // emit a bracket the user wrote clear the mark right after.
        e.inserted = true;
        e.text = type == WorkType::kOpen ? "(" : ")";
        Emit(std::move(e));
    }

    // A division the compiler writes itself: the "/" row with the instruction it needs.
    void EmitDivide(std::uint16_t opcode)
    {
        // The "/" row supplies the binding class and text; only the instruction is swapped, so the
        // conversion places the division like any "/".
        EmitOperator(FindExpressionSymbol("/"));
        work_.back().opcode = opcode;
    }

    void EmitOperator(int row)
    {
        const ExpressionSymbol& s = kExpressionFunctionTable[row];
        WorkEntry e;
        e.type = WorkType::kOperator;
        e.opcode = s.opcode;
        e.bindingClass = s.bindingClass;
        e.row = row;
        e.argCount = 2;
        e.text = s.name;
        Emit(std::move(e));
    }

    // --- scanning -----------------------------------------------------------------------
    void SkipBlanks()
    {
        while (pos_ < src_.size() && HasCharClass(src_[pos_], kCharSpace)) ++pos_;
    }
    char At(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
    // Delay numbers and plain-number arguments are literals, so a sign belongs to the number
    // (DELAY(-1, 2N, -1)); elsewhere a sign is an operator, which keeps -2**2 = -(2**2).
    bool SignedLiteralsOnly()
    {
        const std::uint32_t allowed = Top().allowed;
        // Plain-number arguments count only when Number itself is not also allowed there.
        return Top().Opcode() == kOpDelay || ((allowed & kItemPlainNumber) && !(allowed & kItemNumber));
    }
    bool ExpectOperand() const
    {
        // An operand is due at the start, after an operator, after an opening bracket or after a
        // separator. Only then may a sign begin a numeral.
        return work_.empty() || work_.back().type == WorkType::kOperator ||
               work_.back().type == WorkType::kOpen || work_.back().type == WorkType::kSeparator;
    }

    int ScanNumber();
    int ScanStateLiteral();
    int ScanOperator();
    int ScanName();
    int OpenParen();
    int Comma();
    int CloseParen();
    int AcceptRow(int row, const std::string& token);
    int OpenFunction(int row, const std::string& token);
    int CompileCurveArgument(Frame& frame);
    int ResolveModelParameter(const std::string& token, bool& done);

    // --- binding of node and device arguments --------------------------------------------
    int BindNameArguments(Frame& frame);
    int NodeNumber(const std::string& name, NodeDomain domain, int& node);
    int UnknownNode(const std::string& name, NodeDomain domain);
    // Reports a name argument that names nothing.
    int UnknownName(int id, const std::string& name, std::string_view second);
    void EmitNodeValue(int node, std::string_view text);
    void EmitNodeDifference(int plus, int minus, std::string_view text);
    int BindDevice(const Frame& frame, const DeviceRecordFields& device);
    int FindDevice(const Frame& frame, const DeviceRecordFields*& device);

    int FinishValueKinds();

    ExpressionRequest& req_;
    CompiledExpression& target_;
    std::vector<WorkEntry>& work_;
    std::string src_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::vector<Frame> frames_;
};

int Scanner::Run()
{
    // The compile works on an upper-case copy without braces.
    src_ = CopyUpperCase(req_.text);
    // Braces become blanks, so "{X}" compiles as "X".
    for (char& c : src_)
        if (c == '{' || c == '}') c = ' ';
    SkipBlanks();
    // A text of blanks only is a missing expression.
    if (pos_ >= src_.size()) return Error(kMsgMissingExpression, req_.text);
    // One leading '+' is dropped. A leading '-' stays and is scanned as an operator or as part of
    // a signed numeral.
    if (src_[pos_] == '+') ++pos_;

    // The top frame takes the request's allowed kinds. frames_ is never empty while the loop runs,
    // so Top() is always valid.
    Frame top;
    top.allowed = req_.allowedKinds;
    frames_.push_back(top);

    for (;;) {
        SkipBlanks();
        if (pos_ >= src_.size()) break;
        const char c = src_[pos_];
        int rc = 0;
        // Inside a name-taking call, everything up to ',' or ')' is a name. A '(' or a separator
        // character there means an expression was written, and the error names the function.
        if (Top().nameArgs && c != ',' && c != ')') {
            if (c == '(' || !IsNameArgumentChar(c)) return ErrorWithText(kMsgExpressionNotAllowed, Top().Name());
            rc = ScanName();
        } else if (HasCharClass(c, kCharDigit) || (c == '.' && HasCharClass(At(pos_ + 1), kCharDigit))) {
            rc = ScanNumber();
        } else if ((c == '+' || c == '-') && ExpectOperand() && SignedLiteralsOnly() &&
                   (HasCharClass(At(pos_ + 1), kCharDigit) || At(pos_ + 1) == '.')) {
            rc = ScanNumber();
        } else if (c == '\'') {
            rc = ScanStateLiteral();
        } else if (c == '(') {
            rc = OpenParen();
        } else if (c == ',') {
            rc = Comma();
        } else if (c == ')') {
            rc = CloseParen();
        } else if (IsOperatorChar(c)) {
            rc = ScanOperator();
        } else if (IsNameChar(c)) {
            rc = ScanName();
        } else {
            // A character that fits none of the tests above ends the compile, with the character
            // as the error text.
            return ErrorWithText(kMsgUnknownIdentifier, std::string(1, c));
        }
        if (rc) return rc;
    }
    // An unclosed bracket is left to the validation of the infix sequence.
    return FinishValueKinds();
}

int Scanner::ScanNumber()
{
    std::string token;
    double value = 0.0;
    if (!ReadNumeral(src_, pos_, token, value)) return ErrorWithText(kMsgIllegalConstant, token);

    // Inside DELAY, delay values are allowed besides numbers. There the literal gets its own
    // instruction, so the conversion can tell delay numbers apart.
    const bool inDelay = Top().Opcode() == kOpDelay;
    if (!(Top().allowed & (kNumberKinds | (inDelay ? kItemDelayValue : 0))))
        return ErrorWithText(kMsgCantUseHere, token);
    // The item is recorded as Number whichever number kind admitted it; RecordValueKind drops the
    // bit if the request does not allow Number.
    RecordValueKind(kItemNumber);
    WorkOperand operand;
    operand.value = {value, 0.0};
    EmitOperand(inDelay ? kOpDelayNumber : kOpConstant, operand, token);
    return 0;
}

int Scanner::ScanStateLiteral()
{
    // At the end of the text the state character is '\0', so a lone quote reports just "'" rather
    // than two characters.
    const char stateChar = At(pos_ + 1);
    const int index = DigitalStateIndex(stateChar);
    if (index < 0 || !(Top().allowed & kItemDigitalState))
        return ErrorWithText(kMsgUnknownIdentifier, src_.substr(pos_, stateChar ? 2 : 1));
    pos_ += 2;
    RecordValueKind(kItemDigitalState);
    // The target is marked as holding a state literal.
    target_.dependencies |= kDependsStateLiteralMark;
    WorkOperand operand;
    operand.index = index;
    EmitOperand(kOpDigitalLiteral, operand, src_.substr(pos_ - 2, 2));
    return 0;
}

int Scanner::ScanOperator()
{
    std::size_t length = 1;
    // Two-character operators are tried first, so ">=" is not split into ">" and "=". Near the
    // end, substr simply returns the one character that is left.
    const std::string two = src_.substr(pos_, 2);
    if (two == "**" || two == ">=" || two == "<=" || two == "!=" || two == "<>" || two == "==") length = 2;
    const std::string token = src_.substr(pos_, length);
    const int row = FindExpressionSymbol(token);
    // An operator-class character with no table row is refused.
    if (row < 0) return ErrorWithText(kMsgUnknownIdentifier, token);
    pos_ += length;
    return AcceptRow(row, token);
}

int Scanner::ScanName()
{
    const std::size_t start = pos_;
    if (Top().nameArgs) {
        while (IsNameArgumentChar(At(pos_))) ++pos_;
        Frame& f = Top();
        // A second name before the next comma means two names were written side by side, for
        // example "V(A B)": the names size 1 exceeds commas 0 when B arrives.
        if (f.names.size() > static_cast<std::size_t>(f.commas))
            return Error(kMsgOperatorExpected, req_.text);
        f.names.push_back(src_.substr(start, pos_ - start));
        return 0;
    }
    while (IsNameChar(At(pos_))) ++pos_;
    const std::string token = src_.substr(start, pos_ - start);

    // Names the caller made known come first.
    const OutsideNameTable& outside = State().names;
    // The first outside name that matches decides. If its kinds are not allowed here, the search
    // stops and the language's own rows are tried instead.
    for (std::size_t i = 0; i < outside.names.size(); ++i) {
        if (outside.names[i] != token) continue;
        // A name with no kinds entry gets 0 and so is never accepted.
        const std::uint32_t kinds = i < outside.kinds.size() ? outside.kinds[i] : 0;
        if (!(kinds & Top().allowed)) break;
        RecordValueKind(kinds);
        WorkOperand operand;
        operand.index = static_cast<std::int32_t>(i);
        // A logic pin read where logic values are allowed gets its own instruction.
        const bool logicPin = kinds == kItemPinLogic && (Top().allowed & kItemLogic);
        EmitOperand(logicPin ? kOpOutsideLogicPin : kOpOutsideName, operand, token);
        return 0;
    }

    // Then the language's own names. With no analysis a name of the wrong analysis is
    // passed over, so that a later row of the same spelling can still be found.
    for (int row = FindExpressionSymbol(token); row >= 0; row = FindExpressionSymbol(token, row + 1)) {
        const ExpressionSymbol& s = kExpressionFunctionTable[row];
        // A limits-dialog row used outside that dialog is refused at once; no other row of the
        // same spelling is tried.
        if ((s.contexts & kContextLimitsDialog) && !(req_.contextMask & kContextLimitsDialog))
            return Error(kMsgLimitsDialogOnly, token);
        // A row outside the request's contexts is refused with the number field or the running
        // analysis named. With no analysis running, the next row of the same spelling is tried.
        if (!(s.contexts & req_.contextMask)) {
            if (req_.contextMask == kContextNumberField) return ErrorWithText(kMsgNotInField, token);
            switch (Analysis().analysisKind) {
            case kAnalysisTransient: return Error(kMsgNotInTransient, token);
            case kAnalysisAc: return Error(kMsgNotInAc, token);
            case kAnalysisDc: return Error(kMsgNotInDc, token);
            default: continue;
            }
        }
        return AcceptRow(row, token);
    }

    bool done = false;
    // The last resort is DEVICE.PARAM. done tells whether the token was taken, and a nonzero rc
    // that the attempt failed.
    if (int rc = ResolveModelParameter(token, done); rc || done) return rc;
    return ErrorWithText(kMsgUnknownIdentifier, token);
}

int Scanner::AcceptRow(int row, const std::string& token)
{
    const ExpressionSymbol& s = kExpressionFunctionTable[row];
    // The "(" is checked before anything is emitted, so OpenFunction can step over it without
    // checking again.
    if (s.bindingClass == kClassFunction) {
        std::size_t after = pos_;
        while (after < src_.size() && HasCharClass(src_[after], kCharSpace)) ++after;
        if (At(after) != '(') return ErrorWithText(kMsgExpectingParen, token);
    }
    if (int rc = AcceptKinds(s.kinds, token)) return rc;
    AddFlags(s.flags);

    if (s.bindingClass == kClassFunction) return OpenFunction(row, token);
    // Rows of any class other than function and operand are operators.
    if (s.bindingClass != kClassOperand) {
        EmitOperator(row);
        return 0;
    }
    WorkOperand operand;
    // A named constant becomes a plain number.
    if (s.argumentKinds == kSymbolConstant) {
        operand.value = {s.constant, 0.0};
        EmitOperand(kOpConstant, operand, token);
    } else if (s.opcode == kOpImport) {
        // Each import read takes the request's next import slot, in order of appearance. More
        // reads than slots is an unknown identifier.
        const int n = req_.importCount++;
        if (n >= static_cast<int>(req_.imports.size())) return ErrorWithText(kMsgUnknownIdentifier, token);
        operand.realAddress = &req_.imports[n].value;
        EmitOperand(kOpReadDouble, operand, token);
    } else if (s.argumentKinds == kSymbolBound) {
        // The address of an analysis variable is taken now, through the row's member pointer, and
        // read at every evaluation.
        operand.realAddress = &(Analysis().variables.*(s.bound));
        EmitOperand(kOpReadDouble, operand, token);
    } else {
        EmitOperand(s.opcode, operand, token);
    }
    return 0;
}

int Scanner::OpenFunction(int row, const std::string& token)
{
    const ExpressionSymbol& s = kExpressionFunctionTable[row];
    // The limit counts the top frame as well.
    if (static_cast<int>(frames_.size()) >= kMaxFrames) return ErrorWithText(kMsgTooComplex, req_.text);
    if (s.opcode == kOpCase) {
        // CASE may not appear anywhere inside another CASE, at any depth, not only directly.
        for (const Frame& f : frames_)
            if (f.Opcode() == kOpCase) return Error(kMsgCantNestCase);
    }
    WorkEntry e;
    e.type = WorkType::kFunction;
    e.opcode = s.opcode;
    e.bindingClass = kClassFunction;
    e.row = row;
    e.text = token;
    // CloseParen writes the argument count into this entry, and BindNameArguments may remove it.
    const std::size_t workStart = work_.size();
    Emit(std::move(e));

    SkipBlanks();
    ++pos_;  // the "(" checked by AcceptRow
    ++depth_;
    Frame f;
    f.row = row;
    // A row that opens no argument frame of its own (STP, IMPULSE) takes its argument in
    // the place where it stands.
    f.allowed = (s.argumentKinds & kOpensFrameMask) ? s.argumentKinds : Top().allowed;
    f.deviceKinds = s.deviceKinds;
    f.parenDepth = depth_;
    f.workStart = workStart;
    f.nameArgs = TakesNameArguments(s);
    // CASE's first argument is a condition; Comma switches the kinds for the arguments that
    // follow.
    if (s.opcode == kOpCase) f.allowed = kCaseConditionKinds;
    frames_.push_back(std::move(f));
    // A name-taking call emits no bracket. Its entry is replaced by what the names read when the
    // call closes.
    if (frames_.back().nameArgs) return 0;
    EmitBracket(WorkType::kOpen);
    work_.back().inserted = false;
    // The first argument of a performance function is compiled at once, as an expression of its
    // own.
    if (s.opcode >= kOpFirstPerformance && s.opcode <= kOpLastPerformance) return CompileCurveArgument(frames_.back());
    return 0;
}

// The curve of a performance function is an expression of its own: it is compiled apart and
// the function's instruction refers to it.
int Scanner::CompileCurveArgument(Frame& frame)
{
    // The argument ends at the first comma or ")" at nesting zero. For "(V(A)*2,5)" it stops at
    // the comma after the 2: the ")" of V(A) only lowers the nesting count.
    std::size_t end = pos_;
    int nesting = 0;
    for (; end < src_.size(); ++end) {
        const char c = src_[end];
        if (c == '(') ++nesting;
        if (c == ')' && nesting-- == 0) break;
        if (c == ',' && nesting == 0) break;
    }
    std::unique_ptr<CompiledExpression> curve;
    try {
        curve = std::make_unique<CompiledExpression>();
        // The empty slot is pushed inside the try, so running out of memory there is reported. The
        // slot is filled after the sub-compile whether it succeeded or not, so the target owns the
        // curve either way.
        target_.subExpressions.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return Error(kMsgInsufficientMemory);
    }
    ExpressionRequest sub;
    // The curve is compiled in the transient context, allowing numbers only. It inherits the
    // reporting place, quiet mode and subcircuit level.
    InitExpressionRecord(src_.substr(pos_, end - pos_), curve.get(), kContextTransient, kItemNumber, sub);
    sub.window = req_.window;
    sub.lineNumber = req_.lineNumber;
    sub.textObject = req_.textObject;
    sub.quiet = req_.quiet;
    sub.subcircuitLevel = req_.subcircuitLevel;
    const int rc = CompileExpression(sub);
    target_.subExpressions.back() = std::move(curve);
    if (rc) {
        // In quiet mode the sub-compile's error texts become this request's, so the caller can
        // report them.
        if (req_.quiet) req_.quietTexts = sub.quietTexts;
        return rc;
    }
    // The function's entry points at the compiled curve, and the remaining arguments may only be
    // numbers.
    work_[frame.workStart].operand.subExpression = target_.subExpressions.back().get();
    frame.curveArgument = true;
    frame.allowed = kItemNumber;
    // A comma after the curve is consumed and counted here, so no separator is emitted for it. A
    // ")" is left for CloseParen, which then counts commas + 1 arguments.
    pos_ = end;
    if (At(pos_) == ',') {
        ++pos_;
        ++frame.commas;
    }
    return 0;
}

int Scanner::OpenParen()
{
    ++pos_;
    // depth_ counts call brackets too, though only a plain bracket checks it; reaching 200 is
    // refused.
    if (++depth_ > 199) return Error(kMsgNestingTooDeep);
    EmitBracket(WorkType::kOpen);
    work_.back().inserted = false;
    return 0;
}

int Scanner::Comma()
{
    Frame& f = Top();
    // A comma outside any call, or inside a plain bracket within a call, is invalid: "(1,2)" at
    // the top level, or "F((1,2))".
    if (f.row < 0 || f.parenDepth != depth_) return Error(kMsgInvalidExpression);
    const ExpressionSymbol& s = kExpressionFunctionTable[f.row];
    ++pos_;
    // The check comes before counting. With maxArgs 2 the first comma passes (0 + 1 < 2) and a
    // second comma is refused.
    if (f.commas + 1 >= s.maxArgs) return ErrorWithText(kMsgTooManyParameters, s.name);
    ++f.commas;
    if (f.nameArgs) return 0;
    const int nextArgument = f.commas;  // index of the argument that starts now
    // The third argument of DIFA and DIFD is a plain number.
    if ((s.opcode == kOpDifa || s.opcode == kOpDifd) && nextArgument == 2) f.allowed = kItemPlainNumber;
    // CASE alternates between conditions (even argument index) and delays (odd).
    if (s.opcode == kOpCase) f.allowed = nextArgument % 2 == 0 ? kCaseConditionKinds : kItemCaseDelay;
    WorkEntry e;
    e.type = WorkType::kSeparator;
    e.bindingClass = -1;
    e.text = ",";
    Emit(std::move(e));
    return 0;
}

int Scanner::CloseParen()
{
    // A ")" with no open bracket is refused.
    if (depth_ == 0) return Error(kMsgUnexpectedParen, req_.text);
    ++pos_;
    Frame& f = Top();
    // A plain bracket inside or outside a call is simply closed; it changes no frame.
    if (f.row < 0 || f.parenDepth != depth_) {
        --depth_;
        EmitBracket(WorkType::kClose);
        work_.back().inserted = false;
        return 0;
    }
    const ExpressionSymbol& s = kExpressionFunctionTable[f.row];
    // For a name call the count is the number of names collected, and it must equal commas + 1.
    // "V(A,)" collects one name with one comma and is refused.
    const int count = f.nameArgs ? static_cast<int>(f.names.size()) : f.commas + 1;
    if (f.nameArgs && count != f.commas + 1) return Error(kMsgOperandExpected, req_.text);
    if (count < s.minArgs) return ErrorWithText(kMsgNotEnoughParameters, s.name);
    if (count > s.maxArgs) return ErrorWithText(kMsgTooManyParameters, s.name);
    // TABLE needs an odd number of arguments; an even count is refused as missing a Y value.
    if (s.opcode == kOpTable && count % 2 == 0) return Error(kMsgTableMissingY);
    work_[f.workStart].argCount = count;
    if (f.nameArgs) {
        if (int rc = BindNameArguments(f)) return rc;
    } else {
        EmitBracket(WorkType::kClose);
        work_.back().inserted = false;
    }
    --depth_;
    // The closed call's flags pass to the enclosing frame, so outer calls see what their arguments
    // depend on.
    const std::uint32_t flags = f.flags;
    frames_.pop_back();
    Top().flags |= flags;
    return 0;
}

int Scanner::ResolveModelParameter(const std::string& token, bool& done)
{
    const std::size_t dot = token.rfind('.');
    // Only tokens with a dot that is neither first nor last are tried, and only where numbers are
    // allowed. The last dot splits the token: "X1.Q2.BF" looks for device "X1.Q2" and parameter
    // "BF".
    if (dot == std::string::npos || dot == 0 || dot + 1 >= token.size() || !(Top().allowed & kItemNumber)) return 0;
    const DeviceRecordFields* device = FindDeviceInScope(token.substr(0, dot), ~0u, req_.subcircuitLevel);
    if (!device) return 0;
    const DeviceModelParam* param = FindDeviceModelParam(*device, token.substr(dot + 1));
    // A parameter with no storage is not taken, so the token ends as an unknown identifier.
    if (!param || !param->value) return 0;
    done = true;
    RecordValueKind(kItemNumber);
    WorkOperand read;
    // The parameter is read where the model keeps it, at each evaluation, so later changes to the
    // model are seen.
    read.floatAddress = param->value;
    if (!param->reciprocal) {
        EmitOperand(kOpReadFloat, read, token);
        return 0;
    }
    // The model keeps the reciprocal of what the user gave: 1/(value), 0 for a zero value.
    EmitBracket(WorkType::kOpen);
    WorkOperand one;
    one.value = {1.0, 0.0};
    EmitOperand(kOpConstant, one, "1");
    EmitDivide(kOpSafeDivide);
    EmitOperand(kOpReadFloat, read, token);
    EmitBracket(WorkType::kClose);
    return 0;
}


int Scanner::NodeNumber(const std::string& name, NodeDomain domain, int& node)
{
    const NodeNameLookup& lookup = State().nodeLookup;
    // "0" is ground without any lookup. With no lookup set, every other name is unknown.
    node = name == "0" ? 0 : (lookup ? lookup(name, req_.subcircuitLevel, domain) : -1);
    if (node < 0) return UnknownNode(name, domain);
    return 0;
}

// A node of the other domain is named as such, with the function that reads it.
int Scanner::UnknownNode(const std::string& name, NodeDomain domain)
{
    const NodeNameLookup& lookup = State().nodeLookup;
    const NodeDomain other = domain == kNodeDigital ? kNodeAnalog : kNodeDigital;
    // Names holding operator characters are not looked up in the other domain. For a name of the
    // other domain, the error shows the read that would work, such as "d(CLK)" when V(CLK) names a
    // digital node.
    if (lookup && !std::any_of(name.begin(), name.end(), IsOperatorInName) && lookup(name, req_.subcircuitLevel, other) >= 0)
        return Error(other == kNodeAnalog ? kMsgAnalogNodeRead : kMsgDigitalNodeRead, name,
                     (other == kNodeAnalog ? "v(" : "d(") + name + ")");
    return UnknownName(kMsgIllegalNode, name, req_.text);
}

int Scanner::UnknownName(int id, const std::string& name, std::string_view second)
{
    if (std::any_of(name.begin(), name.end(), IsOperatorInName)) return ErrorWithText(kMsgExpressionNotAllowed, Top().Name());
    return Error(id, name, second);
}

void Scanner::EmitNodeValue(int node, std::string_view text)
{
    WorkOperand operand;
    const SolutionVectors& solution = Analysis().solution;
    // The operand holds addresses into the solution vectors, so the expression reads whatever the
    // current solve has left there, and the vectors must not be reallocated while it is in use. In
    // AC, ground reads a constant zero phasor.
    if (Analysis().analysisKind == kAnalysisAc) {
        if (node == 0)
            operand.complexAddress = &kGroundPhasor;
        else if (node > 0 && node < static_cast<int>(solution.complex.size()))
            operand.complexAddress = &solution.complex[node];
        EmitOperand(kOpReadComplex, operand, text);
        return;
    }
    // Outside AC, ground is element 0 of the real vector.
    if (node >= 0 && node < static_cast<int>(solution.real.size())) operand.realAddress = &solution.real[node];
    EmitOperand(kOpReadDouble, operand, text);
}

void Scanner::EmitNodeDifference(int plus, int minus, std::string_view text)
{
    // Against ground a single read is enough. Otherwise (plus - minus) is bracketed, so V(A,B)*2
    // compiles as (A-B)*2.
    if (minus == 0) {
        EmitNodeValue(plus, text);
        return;
    }
    EmitBracket(WorkType::kOpen);
    EmitNodeValue(plus, text);
    EmitOperator(FindExpressionSymbol("-"));
    EmitNodeValue(minus, text);
    EmitBracket(WorkType::kClose);
}

int Scanner::FindDevice(const Frame& frame, const DeviceRecordFields*& device)
{
    const ExpressionSymbol& s = kExpressionFunctionTable[frame.row];
    // One name is a device label. Two names are nodes, and exactly one device of the function's
    // kinds must lie between them.
    if (frame.names.size() == 1) {
        const std::string& label = frame.names[0];
        // Reserved names are never looked up as labels.
        const bool reserved = IsReservedExpressionName(label, false);
        device = reserved ? nullptr : FindDeviceInScope(label, s.deviceKinds, req_.subcircuitLevel);
        // A part of the circuit whose current the quantity does not name (a switch's, a
        // MOSFET's plain I) is not missing: what it cannot give is said when it is bound.
        if (!device && !reserved && s.opcode == kOpI) device = FindDeviceInScope(label, kAnyFamily, req_.subcircuitLevel);
        if (!device) return UnknownName(kMsgLabelNotFound, label, s.name);
        return 0;
    }
    int a = 0, b = 0;
    if (int rc = NodeNumber(frame.names[0], kNodeAnalog, a)) return rc;
    if (int rc = NodeNumber(frame.names[1], kNodeAnalog, b)) return rc;
    const std::vector<const DeviceRecordFields*> found = FindDevicesBetweenNodes(a, b, s.deviceKinds);
    // Both no device and several devices are refused, with the two node names in the message.
    if (found.empty()) return Error(kMsgNoDeviceBetween, frame.names[0], frame.names[1]);
    if (found.size() > 1) return Error(kMsgManyDevicesBetween, frame.names[0], frame.names[1]);
    device = found[0];
    return 0;
}

int Scanner::BindDevice(const Frame& frame, const DeviceRecordFields& device)
{
    const ExpressionSymbol& s = kExpressionFunctionTable[frame.row];
    // The label used in messages is the device's own, or the name as written when the device has
    // none.
    const std::string label = device.label.empty() ? frame.names[0] : device.label;
    WorkOperand operand;
    if (s.opcode == kOpV) {
        // A pin voltage by the letters after the V; a plain V is the voltage across.
        if (s.name[1] == '\0') {
            if (!device.twoTerminal) return Error(kMsgIllegalDeviceUse, s.name, label);
            EmitNodeDifference(device.nodes[0], device.nodes[1], s.name);
            return 0;
        }
        // The rest of the name selects a pin pair of the device; an unknown pair is an illegal
        // use.
        const DevicePinVoltage* pins = FindDevicePinVoltage(device, s.name + 1);
        if (!pins) return Error(kMsgIllegalDeviceUse, s.name, label);
        EmitNodeDifference(pins->plusNode, pins->minusNode, s.name);
        return 0;
    }
    // B and H read the device fields of those names; a device without them is an illegal use.
    if (s.opcode == kOpCoreB || s.opcode == kOpCoreH) {
        operand.realAddress = FindDeviceField(device, s.opcode == kOpCoreB ? "B" : "H");
        if (!operand.realAddress) return Error(kMsgIllegalDeviceUse, s.name, label);
        EmitOperand(s.opcode, operand, s.name);
        return 0;
    }
    // A part's formula reads a current that the solve has as an unknown from the solution, as
    // it reads a node voltage: the solve then holds the formula to the current of the point it
    // solves, and its linearisation includes the current.
    const std::int32_t branch = s.opcode == kOpI && s.name[1] == '\0' ? DeviceBranchUnknown(device) : 0;
    if (req_.partFormula && branch > 0) {
        EmitNodeValue(branch, s.name);
        return 0;
    }
    // Any other terminal current becomes an unknown as well, that of a 0 V ammeter in series
    // with the terminal. Until the build has numbered a new ammeter's unknowns ground stands in,
    // and the build compiles the formula again.
    if (req_.partFormula && s.opcode == kOpI)
        if (const std::int32_t unknown = DeviceTerminalCurrentUnknown(device, s.name)) {
            EmitNodeValue(unknown > 0 ? unknown : 0, s.name);
            return 0;
        }
    // In AC a current is the small-signal one that the current pass leaves, not the
    // operating point's: a two-terminal device's I, a transistor's terminal currents. A part's
    // formula is linearised at the operating point, so it reads the operating point's.
    if (Analysis().analysisKind == kAnalysisAc && s.opcode == kOpI && !req_.partFormula) {
        operand.complexAddress = s.name[1] == '\0' ? FindDeviceAcCurrent(device) : FindDeviceAcField(device, s.name);
        if (operand.complexAddress) {
            EmitOperand(kOpReadComplex, operand, s.name);
            return 0;
        }
    }
    operand.realAddress = FindDeviceField(device, s.name);
    if (operand.realAddress) {
        EmitOperand(kOpReadDouble, operand, s.name);
        return 0;
    }
    // A controlled source's voltage output keeps no current of its own: its branch holds it (in
    // AC the small-signal one).
    if (branch > 0) {
        EmitNodeValue(branch, s.name);
        return 0;
    }
    const double* resistance = s.opcode == kOpI && s.name[1] == '\0' ? FindDeviceField(device, "R") : nullptr;
    if (!resistance || !device.twoTerminal) {
        // A current that only an ammeter measures is the one formulas read through it.
        if (s.opcode == kOpI)
            if (const std::int32_t unknown = DeviceTerminalCurrentUnknown(device, s.name, req_.curveAmmeters)) {
                EmitNodeValue(unknown > 0 ? unknown : 0, s.name);
                return 0;
            } else if (const DeviceTerminal* t = FindDeviceTerminal(device, s.name);
                       req_.findMissingAmmeters && t && t->nodes[0]) {
                req_.ammeterMissing = true;
                EmitNodeValue(0, s.name);
                return 0;
            }
        return Error(kMsgIllegalDeviceUse, s.name, label);
    }
    // A resistor keeps no current: it is the voltage across divided by the resistance.
    EmitBracket(WorkType::kOpen);
    EmitNodeDifference(device.nodes[0], device.nodes[1], s.name);
    EmitDivide(kOpDivide);
    operand.realAddress = resistance;
    EmitOperand(kOpReadDouble, operand, "R");
    EmitBracket(WorkType::kClose);
    return 0;
}

int Scanner::BindNameArguments(Frame& frame)
{
    const ExpressionSymbol& s = kExpressionFunctionTable[frame.row];
    // BUS keeps its function entry and gets a bracketed list of digital word reads, one per node,
    // with a separator between each pair.
    if (s.opcode == kOpBus) {
        EmitBracket(WorkType::kOpen);
        for (std::size_t i = 0; i < frame.names.size(); ++i) {
            int node = 0;
            if (int rc = NodeNumber(frame.names[i], kNodeDigital, node)) return rc;
            if (i > 0) {
                WorkEntry separator;
                separator.type = WorkType::kSeparator;
                separator.bindingClass = -1;
                Emit(std::move(separator));
            }
            WorkOperand operand;
            const auto& states = DigitalSimulator().current;
            if (node < static_cast<int>(states.size())) operand.stateAddress = &states[node];
            EmitOperand(kOpDigitalWord, operand, frame.names[i]);
        }
        EmitBracket(WorkType::kClose);
        return 0;
    }
    // Every other name function becomes a value: drop its entry and emit what it reads.
    work_.resize(frame.workStart);
    if (s.opcode == kOpDigitalNode) {
        int node = 0;
        if (int rc = NodeNumber(frame.names[0], kNodeDigital, node)) return rc;
        WorkOperand operand;
        const auto& states = DigitalSimulator().current;
        if (node < static_cast<int>(states.size())) operand.stateAddress = &states[node];
        EmitOperand(kOpDigitalWord, operand, frame.names[0]);
        return 0;
    }
    if (s.opcode == kOpV && s.name[1] == '\0') {
        int a = 0, b = 0;
        const NodeNameLookup& lookup = State().nodeLookup;
        const std::string& first = frame.names[0];
        // A name that is both a node and a device label is taken as the node.
        const bool firstIsNode = first == "0" || (lookup && lookup(first, req_.subcircuitLevel, kNodeAnalog) >= 0);
        // A plain V with one argument that is no node is taken as a device label, so V(R1) gives
        // the voltage across R1.
        if (frame.names.size() == 1 && !firstIsNode) {
            const DeviceRecordFields* device = IsReservedExpressionName(first, false)
                                                   ? nullptr
                                                   : FindDeviceInScope(first, s.deviceKinds, req_.subcircuitLevel);
            if (!device) return UnknownNode(first, kNodeAnalog);
            return BindDevice(frame, *device);
        }
        if (int rc = NodeNumber(first, kNodeAnalog, a)) return rc;
        // With one name b stays 0, so the result is the node's voltage against ground.
        if (frame.names.size() == 2)
            if (int rc = NodeNumber(frame.names[1], kNodeAnalog, b)) return rc;
        EmitNodeDifference(a, b, s.name);
        return 0;
    }
    const DeviceRecordFields* device = nullptr;
    if (int rc = FindDevice(frame, device)) return rc;
    return BindDevice(frame, *device);
}

int Scanner::FinishValueKinds()
{
    static constexpr struct {
        std::uint32_t bit;
        const char* name;
    } kNamedKinds[] = {
        {kItemLogic, "'2 State' "}, {kItemDigitalState, "'5 State' "}, {kItemCaseDelay, "'PinDly' "},
        {kItemTransition, "'TRN' "},  {kItemNumber, "'Analog' "},         {kItemBin, "'BIN' "},
        {kItemOct, "'OCT' "},          {kItemDec, "'DEC' "},                {kItemHex, "'HEX' "},
        {kItemDifference, "'DIF[A|D]' "},
    };
    std::uint32_t& word = target_.valueKinds;
    // Logic together with DigitalState is not a mix: the Logic bit is dropped.
    if ((word & kItemLogic) && (word & kItemDigitalState)) word &= ~kItemLogic;
    int count = 0;
    std::string list;
    for (const auto& k : kNamedKinds) {
        if (!(word & k.bit)) continue;
        // Each name keeps its trailing blank, so two kinds list as "'Analog' ,'HEX' ".
        list = count++ ? list + "," + k.name : std::string(k.name);
    }
    // More than one kind left after the merge is a mix, and the compile is refused.
    if (count > 1) return Error(kMsgCantMix, list);
    return 0;
}

}  // namespace

void InitExpressionRecord(std::string_view text, CompiledExpression* target, std::uint32_t contextMask,
                          std::uint32_t allowedKinds, ExpressionRequest& request)
{
    // The request is reset first, so every field not set here takes its default.
    request = ExpressionRequest();
    request.text = std::string(text);
    request.target = target;
    request.contextMask = contextMask;
    request.allowedKinds = allowedKinds;
}

void SetExpressionNameTable(const OutsideNameTable* table)
{
    // A null table clears the outside names.
    State().names = table ? *table : OutsideNameTable();
}

void SetNodeNameLookup(NodeNameLookup lookup)
{
    State().nodeLookup = std::move(lookup);
}

void FreeCompiledExpression(CompiledExpression& expression)
{
    // Clearing subExpressions destroys the curves the target owns.
    ListClear(expression.instructions);
    expression.reserved = 0;
    expression.dependencies = 0;
    expression.valueKinds = 0;
    expression.stateDepth = 0;
    expression.subExpressions.clear();
    expression.spectral = nullptr;
}

int ReportExpressionError(ExpressionRequest& request, int messageId, std::string_view first, std::string_view second)
{
    // In quiet mode the texts are kept and the message id is returned, for the caller to report.
    // Otherwise the message goes to the text object or line now, and kMsgAlreadyReported tells
    // callers not to report it again.
    if (request.quiet) {
        request.quietTexts = {std::string(first), std::string(second)};
        return messageId;
    }
    if (request.textObject)
        ReportMessage("WTE", request.window, request.textObject, messageId, first, second);
    else
        ReportMessage("WLE", request.window, request.lineNumber, messageId, first, second);
    return kMsgAlreadyReported;
}

int CompileExpression(ExpressionRequest& request)
{
    if (!request.target) return ReportExpressionError(request, kMsgInvalidExpression);
    CompiledExpression& target = *request.target;
    // The target is cleared first, so nothing from an earlier compile survives, whatever this
    // compile does.
    FreeCompiledExpression(target);
    // Running out of memory anywhere in the scan or the conversion is reported as insufficient
    // memory.
    try {
        std::vector<WorkEntry> work;
        Scanner scanner(request, work);
        if (int rc = scanner.Run()) return rc;
        ConversionContext context;
        context.request = &request;
        context.target = &target;
        context.spectralCompile = request.spectral != nullptr;
        context.timeAddress = &Analysis().variables.time;
        return ConvertToInstructions(context, work);
    } catch (const std::bad_alloc&) {
        return ReportExpressionError(request, kMsgInsufficientMemory);
    }
}

bool TakesNamesOnly(std::string_view functionName)
{
    // True when any row of this spelling takes names only.
    for (int row = FindExpressionSymbol(functionName); row >= 0; row = FindExpressionSymbol(functionName, row + 1))
        if (TakesNameArguments(kExpressionFunctionTable[row])) return true;
    return false;
}

// Gives the value without compiling when the whole text is one numeral with blanks around it, read
// by the same rules as the compile. " 10U " gives 1e-5; "10u", "-1" or "1+2" give false and are
// left to the compile.
bool PlainNumeralValue(std::string_view text, double& value)
{
    // The compile reads an upper-case copy without braces: a text that copy would change is
    // left to it.
    for (const char c : text)
        if (c == '{' || c == '}' || ToUpperChar(c) != c) return false;
    std::size_t pos = 0;
    while (pos < text.size() && HasCharClass(text[pos], kCharSpace)) ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    if (pos >= text.size()) return false;
    if (!HasCharClass(text[pos], kCharDigit) &&
        !(text[pos] == '.' && pos + 1 < text.size() && HasCharClass(text[pos + 1], kCharDigit)))
        return false;
    std::string token;
    if (!ReadNumeral(text, pos, token, value)) return false;
    while (pos < text.size() && HasCharClass(text[pos], kCharSpace)) ++pos;
    return pos == text.size();
}

// Folds runs of signs into one, then trims the blanks at both ends and collapses inner runs of
// blanks to their first. "A - -B" becomes "A +B": equal signs give '+', different signs '-', and
// the loop repeats until no pair is left, so "- - -" becomes "-".
void FoldRepeatedSigns(std::string& text)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto isSign = [](char c) { return c == '+' || c == '-'; };
    std::size_t b = 0;
    while (b < text.size() && isBlank(text[b])) ++b;
    text.erase(0, b);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!isSign(text[i])) continue;
            std::size_t j = i + 1;
            while (j < text.size() && isBlank(text[j])) ++j;
            if (j >= text.size() || !isSign(text[j])) continue;
            text[i] = text[i] == text[j] ? '+' : '-';
            text.erase(i + 1, j - i);
            changed = true;
        }
    }
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    std::string collapsed;
    for (char c : text) {
        if (isBlank(c) && !collapsed.empty() && isBlank(collapsed.back())) continue;
        collapsed += c;
    }
    text = std::move(collapsed);
}

}  // namespace kq5
