/*
 * Keeps the table of symbols that .DEFINE statements and parameters add, and rewrites netlist text
 * by replacing the symbols it names. AddDefine checks a name and appends a row, and
 * ParseDefineStatement splits a .DEFINE line into name, argument list and body for it. Look-ups go
 * through an index by name that RowsNamed extends lazily, so a new row is indexed when next looked
 * for. SubstituteDefines folds text to upper case and replaces each applying symbol, rescanning
 * each replacement. Wrappers apply it to attributes, file names, formulas, name=value lists and
 * the rows' own bodies.
 */
#include "netlist/defines.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/analysis_state.h"
#include "document/stepping_rows.h"
#include "ui/program_settings.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/expr_symbols.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "netlist/build_errors.h"
#include "netlist/model_library_lookup.h"
#include "document/scope_names.h"
#include "document/scope_table.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_sources.h"
#include "netlist/subcircuit_scopes.h"
#include "netlist/token_patterns.h"
#include "platform/message_box.h"

namespace kq5 {

namespace {

// Ids of the messages this file reports.
constexpr int kMsgReservedName = 10880;
constexpr int kMsgExpectingParenFollow = 10881;
constexpr int kMsgDefineTooComplex = 10882;
constexpr int kMsgMissingIdentifier = 10883;
constexpr int kMsgDefineRecursive = 10884;
constexpr int kMsgParameterCountMismatch = 10885;
constexpr int kMsgDuplicateDefine = 10886;
constexpr int kMsgIllegalDefineChar = 10887;
constexpr int kMsgDefineIsNodeRename = 10888;
constexpr int kMsgDefineIsNode = 10889;
constexpr int kMsgExpecting = 11900;
constexpr int kMsgIllegalIdentifier = 19893;

// Characters that separate the tokens of a define scan.
constexpr std::string_view kDefineSeparators = " ,=()[]<>^~*/+-='!|&";

// Braces are not separators: NextDefineToken returns each as a token of its own so that the brace
// depth can be counted. '.' is not one either, so "1.5" and "A.B" each stay one token.
bool IsDefineSeparator(char c) { return kDefineSeparators.find(c) != std::string_view::npos; }
bool IsIdentStart(char c) { return HasCharClass(c, kCharIdentStart); }
bool IsIdentChar(char c) { return HasCharClass(c, kCharIdent); }

// Reports a message at the symbol's origin (its component or text line).
template <class... Args>
int ReportAtOrigin(const DefineOrigin& origin, int id, Args&&... args)
{
    WindowRecord* record = CurrentRecord();
    // A component origin comes first, then a text line, and the current scope when the origin has
    // neither.
    if (origin.item) return ReportPartMessage(origin.item, id, std::forward<Args>(args)...);
    if (origin.text) return ReportMessage("WTE", record, origin.text, id, std::forward<Args>(args)...);
    return ReportMessage("WLE", record, CurrentScope(), id, std::forward<Args>(args)...);
}

// The length of a leading ".DEFINE" followed by a separator, else 0.
std::size_t MatchDefineKeyword(std::string_view text)
{
    constexpr std::string_view keyword = ".DEFINE";
    if (text.size() < keyword.size() || !EqualsNoCase(text.substr(0, keyword.size()), keyword)) return 0;
    // The keyword must end the text or be followed by a separator or blank, so ".DEFINED X" gives
    // 0 and is not taken for a define; the keyword itself matches in any case.
    if (text.size() > keyword.size() && !HasCharClass(text[keyword.size()], kCharSeparator | kCharSpace)) return 0;
    return keyword.size();
}

// Skips blanks; a line break followed by '+' counts as blank in kept text of subcircuits.
std::size_t SkipDefineBlanks(std::string_view text, std::size_t at, int originKind)
{
    // Only in keep-text mode and for origin kinds 1 and 3 is a "\n+" pair stepped over as a whole.
    const bool joinBreaks = NetlistReader().keepTextMode && (originKind == 1 || originKind == 3);
    while (at < text.size()) {
        if (joinBreaks && text[at] == '\n' && at + 1 < text.size() && text[at + 1] == '+') {
            at += 2;
            continue;
        }
        if (!HasCharClass(text[at], kCharSpace)) break;
        ++at;
    }
    return at;
}

// Position of the ')' that closes the '(' at open; npos when none.
std::size_t MatchingParen(std::string_view text, std::size_t open)
{
    // Depth counts from the '(' at open itself, so "(A(B))" with open 0 gives 5; quotes are not
    // looked at.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

bool IsIdentifier(std::string_view name)
{
    if (name.empty() || !IsIdentStart(name.front())) return false;
    for (char c : name)
        if (!IsIdentChar(c)) return false;
    return true;
}

// A define of a symbol with arguments used at nameStart..nameEnd: the name through its ')'
// becomes the body with the formal arguments replaced. The replaced span's end, or npos after a
// reported error.
std::size_t ExpandFunctionDefine(std::string& text, std::size_t nameStart, std::size_t nameEnd, const DefineRow& row,
                                 std::string_view statement, std::string& expansion)
{
    // Blanks may stand between the name and its '(', so "F (2)" is a call here, though at
    // definition a blank before '(' makes the list part of the body.
    std::size_t open = nameEnd;
    while (open < text.size() && text[open] == ' ') ++open;
    if (open >= text.size() || text[open] != '(') {
        ReportMessage("WLE", CurrentRecord(), CurrentScope(), kMsgExpectingParenFollow, row.name, std::string(statement),
                      row.display);
        return std::string::npos;
    }
    const std::size_t close = MatchingParen(text, open);
    if (close == std::string::npos) {
        ReportMessage("WLE", CurrentRecord(), CurrentScope(), kMsgExpecting, ")");
        return std::string::npos;
    }
    std::vector<std::string> actuals;
    SplitCallArguments(actuals, std::string_view(text).substr(open + 1));
    // The counts must agree; a row with empty parentheses has no arguments, so its call must have
    // none either.
    if (actuals.size() != row.arguments.size()) {
        ReportMessage("WLE", CurrentRecord(), CurrentScope(), kMsgParameterCountMismatch);
        return std::string::npos;
    }
    expansion.clear();
    const std::string& body = row.body;
    // Whole identifier runs of the body are compared exactly with the formal names. With F(X) and
    // body XX+X, the call F(2) gives XX+2, since XX is a different word.
    for (std::size_t i = 0; i < body.size();) {
        if (!IsIdentChar(body[i])) {
            expansion += body[i++];
            continue;
        }
        std::size_t end = i;
        while (end < body.size() && IsIdentChar(body[end])) ++end;
        const std::string_view word(body.data() + i, end - i);
        bool replaced = false;
        for (std::size_t a = 0; a < row.arguments.size(); ++a) {
            if (word == row.arguments[a]) {
                expansion += actuals[a];
                replaced = true;
                break;
            }
        }
        if (!replaced) expansion.append(word);
        i = end;
    }
    // The caller replaces from the name through the ')' with the expansion. For example, "F(2,3)"
    // with F(X,Y) and body X*Y+X gives "2*3+2".
    return close + 1;
}

// The index entry of the rows named name (null when none), after indexing new rows.
const NetlistReaderState::DefineNameRows* RowsNamed(std::string_view name)
{
    NetlistReaderState& state = NetlistReader();
    // The table has fewer rows than have been indexed, so the index is dropped and built again
    // from row 0.
    if (state.definesIndexed > state.defines.size()) {
        state.defineIndex.clear();
        state.definesIndexed = 0;
    }
    // Rows appended since the last look-up are indexed in table order, so every index list is
    // ascending. Define-class rows are kept by scope only; other rows go both in the any-scope
    // list and in their own scope's list.
    for (; state.definesIndexed < state.defines.size(); ++state.definesIndexed) {
        const DefineRow& row = state.defines[state.definesIndexed];
        NetlistReaderState::DefineNameRows& rows = state.defineIndex[row.name];
        const auto index = static_cast<std::uint32_t>(state.definesIndexed);
        if (row.defineClass == kDefineClassDefine)
            rows.byScope[row.scope].push_back(index);
        else {
            rows.anyScope.push_back(index);
            rows.anyScopeByScope[row.scope].push_back(index);
        }
    }
    const auto found = state.defineIndex.find(std::string(name));
    return found == state.defineIndex.end() ? nullptr : &found->second;
}

// True when a row of that name belongs to the scope, whatever its class.
bool DefinedInScope(std::string_view name, int scope)
{
    const NetlistReaderState::DefineNameRows* rows = RowsNamed(name);
    if (!rows) return false;
    // A byScope entry is made only when a define row is pushed, so its presence means such a row
    // exists; parameter rows are found by scanning their table entries.
    if (rows->byScope.contains(scope)) return true;
    const std::vector<DefineRow>& defines = NetlistReader().defines;
    for (const std::uint32_t i : rows->anyScope)
        if (defines[i].scope == scope) return true;
    return false;
}

// True when a row may replace a token found at that brace depth in that scope.
bool RowApplies(const DefineRow& row, int scope, int braceDepth)
{
    // A row with an empty body never replaces anything; this covers a .DEFINE with nothing after
    // its name, or a row whose body ExpandDefineBodies has swapped out. Define rows apply only in
    // their own scope, at any depth. Other rows apply only inside braces, and not while an export
    // runs.
    if (row.body.empty()) return false;
    if (row.defineClass == kDefineClassDefine) return row.scope == scope;
    return braceDepth > 0 && !NetlistReader().exportInProgress;
}

// The row of that name that applies to the token; null when none. The scope's own symbols come
// first (in table order), then the parameters of the scopes that enclose it, nearest first, and
// last a parameter of any scope: a subcircuit's own .PARAM hides a top-level one of the same
// name, and two subcircuits may each have their own.
const DefineRow* ApplyingRow(std::string_view name, int scope, int braceDepth)
{
    const NetlistReaderState::DefineNameRows* rows = RowsNamed(name);
    if (!rows) return nullptr;
    const std::vector<DefineRow>& defines = NetlistReader().defines;
    const std::size_t none = defines.size();
    auto firstApplying = [&](const std::vector<std::uint32_t>& candidates) {
        for (const std::uint32_t i : candidates)
            if (RowApplies(defines[i], scope, braceDepth)) return static_cast<std::size_t>(i);
        return none;
    };
    auto firstOfScope = [&](const std::unordered_map<std::int32_t, std::vector<std::uint32_t>>& byScope, int s) {
        const auto found = byScope.find(s);
        return found == byScope.end() ? none : firstApplying(found->second);
    };
    // Both lists hold table positions, so the smaller first match is the scope's earliest applying
    // row in table order, whatever its class.
    std::size_t first = std::min(firstOfScope(rows->byScope, scope), firstOfScope(rows->anyScopeByScope, scope));
    if (first == none && !rows->anyScope.empty() && braceDepth > 0) {
        // Parents are climbed only while each has a smaller number than its child, which ends even
        // a looping chain; a missing record or a negative parent ends it too. For example, P
        // inside braces in scope 3 (parent 1, then 0), with parameters P in scopes 0 and 1, takes
        // scope 1's row.
        for (int s = scope; s > 0 && first == none;) {
            const SubcktScope* entry = FindScope(s);
            if (!entry || entry->parent >= s || entry->parent < 0) break;
            s = entry->parent;
            first = firstOfScope(rows->anyScopeByScope, s);
        }
        // Last comes the first applying parameter row of any scope, in table order.
        if (first == none) first = firstApplying(rows->anyScope);
    }
    return first < none ? &defines[first] : nullptr;
}

}  // namespace

std::vector<DefineRow>& DefineTable() { return NetlistReader().defines; }

void ClearDefineTable()
{
    NetlistReaderState& state = NetlistReader();
    // Swapping with an empty vector releases the rows' storage too. The index is reset with it so
    // that RowsNamed starts again from row 0.
    std::vector<DefineRow>().swap(state.defines);
    state.defineIndex.clear();
    state.definesIndexed = 0;
}

bool DefineExistsInScope(std::string_view name, int scope) { return DefinedInScope(name, scope); }

bool NextDefineToken(std::string_view text, std::size_t& from, std::size_t& start, std::size_t& length)
{
    // At the end of the text this returns false with from left there. Otherwise start and length
    // give the token and from lies past it. A token need not start an identifier ("2*R1" gives "2"
    // and "R1"), so callers test its first character.
    std::size_t i = from;
    while (i < text.size() && IsDefineSeparator(text[i])) ++i;
    if (i >= text.size()) {
        from = i;
        return false;
    }
    start = i;
    if (text[i] == '{' || text[i] == '}') {
        length = 1;
        from = i + 1;
        return true;
    }
    while (i < text.size() && !IsDefineSeparator(text[i]) && text[i] != '{' && text[i] != '}') ++i;
    length = i - start;
    from = i;
    return true;
}

int CheckDefineName(std::string_view name, int scope, const DefineOrigin& origin, bool hasArguments)
{
    // Returns 1 after a message when the name is reserved (which may depend on whether arguments
    // follow) or is not an identifier, else 0.
    if (IsReservedExpressionName(name, hasArguments)) {
        ReportAtOrigin(origin, kMsgReservedName, std::string(name));
        return 1;
    }
    if (!IsIdentifier(name)) {
        ReportAtOrigin(origin, kMsgIllegalDefineChar, std::string(name));
        return 1;
    }
    return 0;
}

int AddDefine(std::string_view name, std::string_view argumentList, std::string_view body, int scope,
              const DefineOrigin& origin, int defineClass)
{
    NetlistReaderState& state = NetlistReader();
    // Rows from parameters passed to a subcircuit skip some checks: define-class rows skip the
    // name check, and other rows skip the node and duplicate checks. Every other origin gets all
    // three.
    const bool passedParams = origin.kind == kOriginSubcktParams;
    const bool checkName = !(passedParams && defineClass == kDefineClassDefine);
    const bool checkNodeAndDuplicate = !(passedParams && defineClass != kDefineClassDefine);
    try {
        if (checkName && CheckDefineName(name, scope, origin, !argumentList.empty())) return 1;
        // A symbol named like a node of the scope is refused; the node check is made only while a
        // current document exists.
        if (checkNodeAndDuplicate && CurrentDocument() != nullptr &&
            CheckLabelName(name, scope, kLabelCheckNode, nullptr, -1)) {
            const std::string shown(name);
            // The user is asked whether to rename the defines only at top level in an interactive
            // run, and not during a rename; yes only sets renameDefinesRequested. Either way a
            // build error is flagged and 1 returned.
            if (scope == 0 && !Settings().batchRun && !state.renameUnderWay) {
                // The user sees the define while answering.
                ShowPartErrorLocation(scope, origin.item, origin.text, origin.kind);
                int answer = ReportMessage("WSE", CurrentRecord(), win::MB_YESNO | win::MB_ICONQUESTION,
                                           kMsgDefineIsNodeRename, shown);
                if (answer == win::IDYES) state.renameDefinesRequested = true;
                FlagCircuitBuildError();
            } else {
                ReportAtOrigin(origin, kMsgDefineIsNode, shown);
            }
            return 1;
        }
        // A second row of one name in one scope is refused. While library parameters load, 0 is
        // returned instead, and the row already there is kept with nothing added.
        if (checkNodeAndDuplicate && DefinedInScope(name, scope)) {
            // A library's parameter does not replace one the circuit gives (the circuit's
            // own file is among its libraries too).
            if (state.loadingLibraryParams) return 0;
            ReportAtOrigin(origin, kMsgDuplicateDefine, std::string(name));
            return 1;
        }
        // Nothing is appended until every check has passed, so a return of 1 leaves the table
        // unchanged.
        DefineRow row;
        row.name.assign(name);
        row.scope = scope;
        row.body.assign(body);
        // A stepped symbolic parameter takes the value of the run being made.
        if (double stepped = 0.0; Analysis().analysisKind != kAnalysisNone && SteppedSymbolValue(name, stepped))
            row.body = StrPrintf("%.17g", stepped);
        row.originItem = origin.item;
        row.originText = origin.text;
        row.originKind = static_cast<std::int16_t>(origin.kind);
        row.defineClass = static_cast<std::int16_t>(defineClass);
        // display is the name with its argument list as given, such as F(X,Y), for the messages
        // that name the row.
        row.display = row.name;
        if (!argumentList.empty()) {
            std::string_view inside = argumentList;
            // The list arrives with its parentheses; only the leading '(' is dropped before
            // splitting.
            if (!inside.empty() && inside.front() == '(') inside.remove_prefix(1);
            SplitCallArguments(row.arguments, inside);
            // A "()" list gives no arguments, and emptyParentheses still marks the row as one that
            // is called with parentheses, which SubstituteDefines checks.
            row.emptyParentheses = row.arguments.empty();
            for (const std::string& argument : row.arguments)
                if (CheckDefineName(argument, scope, origin, false)) return 1;
            row.argumentCount = static_cast<std::int16_t>(row.arguments.size());
            row.display += argumentList;
        }
        if (state.keepTextMode) BlankTextComments(row.body);
        CollapseLineBreaks(row.body);
        // The next look-up indexes the new row.
        state.defines.push_back(std::move(row));
    } catch (const std::bad_alloc&) {
        // Running out of memory flags a build error rather than reporting a message, and returns
        // 1.
        FlagCircuitBuildError();
        return 1;
    }
    return 0;
}

int ParseDefineStatement(std::string_view text, int scope, const DefineOrigin& origin)
{
    // A null view is refused with a build error; an empty one gives 0 below, since no keyword
    // matches.
    if (text.data() == nullptr) {
        FlagCircuitBuildError();
        return 1;
    }
    const std::size_t keyword = MatchDefineKeyword(text);
    // Text that is not a .DEFINE statement gives 0 with nothing added, as does an added statement.
    // 1 means a reported or flagged error.
    if (keyword == 0) return 0;
    std::size_t at = SkipDefineBlanks(text, keyword, origin.kind);
    if (at >= text.size()) {
        ReportAtOrigin(origin, kMsgMissingIdentifier);
        return 1;
    }
    if (!IsIdentStart(text[at])) {
        ReportAtOrigin(origin, kMsgIllegalIdentifier);
        return 1;
    }
    std::size_t nameEnd = at;
    while (nameEnd < text.size() && IsIdentChar(text[nameEnd])) ++nameEnd;
    const std::string name = CopyUpperCase(text.substr(at, nameEnd - at));
    std::string argumentList;
    at = nameEnd;
    // An argument list is taken only when '(' follows the name directly. ".DEFINE F(X) X*2"
    // defines F with argument X and body X*2, while ".DEFINE F (X) X*2" defines F with no
    // arguments and body "(X) X*2".
    if (at < text.size() && text[at] == '(') {
        const std::size_t close = MatchingParen(text, at);
        if (close == std::string_view::npos) {
            ReportAtOrigin(origin, kMsgExpecting, ")");
            return 1;
        }
        argumentList = CopyUpperCase(text.substr(at, close + 1 - at));
        at = close + 1;
    }
    at = SkipDefineBlanks(text, at, origin.kind);
    // The body is the rest of the text, folded to upper case. It may be empty, and such a row is
    // kept but never applies.
    std::string body = CopyUpperCase(text.substr(std::min(at, text.size())));
    if (NetlistReader().keepTextMode && !body.empty() && body.back() == '\n') body.pop_back();
    return AddDefine(name, argumentList, body, scope, origin, kDefineClassDefine);
}

bool SubstitutionMayReport(std::string_view text)
{
    // A brace counts even with an empty table: the first symbol read inside braces loads the
    // library parameters, which may add rows.
    return !NetlistReader().defines.empty() || text.find('{') != std::string_view::npos;
}

int SubstituteDefines(std::string& out, int scope, std::string_view text)
{
    NetlistReaderState& state = NetlistReader();
    try {
        // Asked only once a symbol matched: most lines name none.
        auto rewritingRowBody = [&] {
            for (const DefineRow& row : state.defines)
                if (row.body.data() == text.data() && !row.body.empty()) return true;
            return false;
        };
        // Most texts (a value, a node) name no symbol while no symbol is defined: they are only
        // folded, with no copy kept for the messages of a substitution.
        if (!SubstitutionMayReport(text)) {
            out.assign(text);  // the text may be part of out: assign copies with that in mind
            for (char& c : out) c = ToUpperChar(c);
            if (!state.keepTextMode) CollapseLineBreaks(out);
            return 0;
        }
        // The statement as given is kept for the messages, since out is rewritten in place from
        // here on.
        const std::string statement(text);
        std::string result = CopyUpperCase(statement);
        if (!state.keepTextMode) CollapseLineBreaks(result);
        out.swap(result);
        if (state.defines.empty() && out.find('{') == std::string::npos) return 0;
        if (out.empty()) return 0;
        // A text that does not start an identifier and holds no separator or brace is a single
        // token that cannot name a symbol.
        if (!IsIdentStart(out.front()) && out.find_first_of(" ,=()[]<>{}^~*/+-='!|&") == std::string::npos) return 0;

        int depth = 0;
        int substitutions = 0;
        std::size_t from = 0, start = 0, length = 0;
        std::string expansion;
        while (NextDefineToken(out, from, start, length)) {
            // Depth is counted over the text as rewritten, so braces that a replacement brings in
            // count too.
            if (out[start] == '{') {
                ++depth;
                continue;
            }
            if (out[start] == '}') {
                --depth;
                continue;
            }
            if (!IsIdentStart(out[start])) continue;
            // Inside braces the library parameters are loaded before the first look-up, so that
            // their rows can match.
            if (depth > 0) LoadLibraryParamsOnce();
            const std::string_view token(out.data() + start, length);
            const DefineRow* match = ApplyingRow(token, scope, depth);
            if (match == nullptr) continue;
            if (rewritingRowBody()) {
                ReportNetlistMessage("WLtE", CurrentRecord(), scope, statement, kMsgDefineRecursive);
                return kMsgAlreadyReported;
            }
            // Each replacement is scanned again from its start, so a body that names its own
            // symbol would be replaced without end. After ".DEFINE A A+1", for example, this count
            // stops the loop with a message.
            if (++substitutions > kMaxSubstitutions) {
                ReportNetlistMessage("WLtE", CurrentRecord(), scope, statement, kMsgDefineTooComplex);
                return kMsgAlreadyReported;
            }
            // Rows with arguments or empty parentheses replace the name together with its
            // parenthesised call.
            if (match->argumentCount > 0 || match->emptyParentheses) {
                const std::size_t end = ExpandFunctionDefine(out, start, start + length, *match, statement, expansion);
                if (end == std::string::npos) return kMsgAlreadyReported;
                out.replace(start, end - start, expansion);
            } else if (depth > 0 && match->body.size() >= 2 && match->body.front() == '{' && match->body.back() == '}') {
                // A braced value inside braces reads as a parenthesised expression.
                out.replace(start, length, "(" + match->body.substr(1, match->body.size() - 2) + ")");
            } else {
                out.replace(start, length, match->body);
            }
            // Scanning resumes at the start of the replacement, so symbols that the body names are
            // replaced in their turn.
            from = start;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory flags a build error and is returned as already reported.
        FlagCircuitBuildError();
        return kMsgAlreadyReported;
    }
    return 0;
}

int SubstituteDefinesKeepingCase(std::string& out, int scope, std::string_view text)
{
    // The written text is kept, with line breaks collapsed as SubstituteDefines would collapse
    // them, for comparison with the result.
    std::string written(text);
    if (!NetlistReader().keepTextMode) CollapseLineBreaks(written);
    if (int status = SubstituteDefines(out, scope, text)) return status;
    // When FoldsTo holds for the written text and the result, the written spelling is returned
    // instead of the folded one.
    if (FoldsTo(written, out)) out.swap(written);
    return 0;
}

int SubstituteMappingValues(std::string& out, int scope, std::string_view text)
{
    std::string result, part;
    std::size_t copied = 0;  // the text before it is in the result
    auto substituteUpTo = [&](std::size_t end) {
        const int status = SubstituteDefines(part, scope, text.substr(copied, end - copied));
        result += part;
        return status;
    };
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '{' || c == '}') depth += c == '{' ? 1 : -1;
        // Only an identifier that starts outside braces and does not continue a longer word can be
        // a name.
        if (depth != 0 || !IsIdentStart(c) || (i > 0 && IsIdentChar(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsIdentChar(text[end])) ++end;
        std::size_t after = end;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
        // A name is followed, after optional blanks or tabs, by a single '='; "==" is left to the
        // value. In "R=RVAL C=CVAL", R and C are copied as "R=" and "C=", and only "RVAL " and
        // "CVAL" go through SubstituteDefines.
        if (after < text.size() && text[after] == '=' && (after + 1 == text.size() || text[after + 1] != '=')) {
            // A name: the value before it is substituted, the name itself is copied.
            if (int status = substituteUpTo(i)) return status;
            result += CopyUpperCase(text.substr(i, after + 1 - i));
            copied = after + 1;
        }
        i = end;
    }
    // The text after the last name is substituted last. out is replaced only when every part
    // succeeded, so a failure leaves it as it was.
    if (int status = substituteUpTo(text.size())) return status;
    out.swap(result);
    return 0;
}

int ExpandDefineBodies(int scope)
{
    std::vector<DefineRow>& defines = NetlistReader().defines;
    for (std::size_t i = 0; i < defines.size(); ++i) {
        // Rows with arguments keep their bodies as written; each call expands them where it
        // stands.
        if (defines[i].scope != scope || defines[i].argumentCount > 0 || defines[i].emptyParentheses) continue;
        std::string body;
        // The body is moved out first. While the row is empty RowApplies never picks it, so its
        // own name inside the body stays: ".DEFINE A A+1" keeps A+1.
        body.swap(defines[i].body);
        std::string expanded;
        int status = SubstituteDefines(expanded, scope, body);
        // A failed substitution puts the original body back and stops, leaving the later rows of
        // the scope unexpanded.
        defines[i].body.swap(status == 0 ? expanded : body);
        if (status != 0) return status;
    }
    return 0;
}

int FindDefine(int scope, std::string_view name)
{
    // Unlike ApplyingRow, this looks in the one scope only, compares names regardless of case, and
    // includes rows of every class and those with empty bodies. It gives the first match's table
    // position, or -1.
    const std::vector<DefineRow>& defines = NetlistReader().defines;
    for (std::size_t i = 0; i < defines.size(); ++i)
        if (defines[i].scope == scope && EqualsNoCase(defines[i].name, name)) return static_cast<int>(i);
    return -1;
}

namespace {

std::string ExpandAttribute(const SchematicItem* component, int attributeId,
                            int (*substitute)(std::string&, int, std::string_view))
{
    const std::string& text = GetAttributeText(component, attributeId);
    if (text.empty()) return {};
    std::string out;
    // An empty attribute and a failed substitution both give an empty string; the failure has
    // already been reported or flagged.
    if (substitute(out, component->scope, text) != 0) return {};
    return out;
}

}  // namespace

std::string ExpandAttributeDefines(const SchematicItem* component, int attributeId)
{
    return ExpandAttribute(component, attributeId, SubstituteDefines);
}

std::string ExpandFileNameAttribute(const SchematicItem* component, int attributeId)
{
    return ExpandAttribute(component, attributeId, SubstituteDefinesKeepingCase);
}

std::string ExpandFormulaDefines(const SchematicItem* component, int attributeId)
{
    const std::string& text = GetAttributeText(component, attributeId);
    if (text.empty()) return {};
    std::string out;
    // The formula is wrapped in braces so that parameter rows, which apply only inside braces, are
    // replaced too. The outer braces are then stripped: R*2 with a parameter R of body 5 gives
    // {5*2}, then 5*2.
    if (SubstituteDefines(out, component->scope, "{" + text + "}") != 0) return {};
    if (out.size() >= 2 && out.front() == '{' && out.back() == '}') out = out.substr(1, out.size() - 2);
    return out;
}

std::string GetPartNameText(const SchematicItem* component, bool qualify)
{
    const std::string& part = GetAttributeText(component, kAttrPart);
    if (part.empty()) return {};
    // Inside a subcircuit the part name may be qualified by its scope; the result is upper case
    // either way.
    if (qualify && component->scope > 0) return CopyUpperCase(QualifyNameWithScope(part, component->scope));
    return CopyUpperCase(part);
}

void LoadLibraryParamsOnce()
{
    NetlistReaderState& state = NetlistReader();
    // The flag is set before the lookup. A substitution made while library lines are read comes
    // back here and returns at once, and the lookup is never tried twice.
    if (state.libraryParamsLoaded) return;
    state.libraryParamsLoaded = true;
    // The lookup reads and tokenises library lines in the middle of the statement being read:
    // its tokens and location are kept for it.
    std::vector<std::string> tokens;
    tokens.swap(state.tokens);
    const SourceLocation location = state.errorLocation;
    const int lineStart = state.logicalLineStart;
    // While this is set, AddDefine drops a library parameter whose name the scope already defines,
    // keeping the row already there.
    state.loadingLibraryParams = true;
    int error = 0;
    FindInLibraries({}, -1, kLookupParamLines, error);
    state.loadingLibraryParams = false;
    state.tokens.swap(tokens);
    state.errorLocation = location;
    state.logicalLineStart = lineStart;
}

}  // namespace kq5
