/*
 * Parses ".MODEL" statements into the program-wide model table and holds that table's shared
 * state. It also keeps the copy-on-write parameter layers of evaluated models, answers tolerance
 * queries, stores deferred warnings and reads a library's text range. ParseModelStatement appends
 * an empty statement before it parses anything, so every error path truncates the table back to
 * that index. Other simulators' conventions are rewritten into this program's terms before the
 * statement is stored: SUBS on PNP cards and Spice3's NMF levels. Error locations point at the
 * statement's schematic text, its library window or its source line, depending on where it came
 * from.
 */
#include "netlist/model_statements.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ui/window_record.h"
#include "core/char_classes.h"
#include "core/expr_symbols.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "netlist/build_errors.h"
#include "netlist/defines.h"
#include "netlist/model_library_window.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/spice_tokens.h"
#include "netlist/token_patterns.h"

namespace kq5 {

namespace {

// The first assignment "NAME = value" of a parameter text (blank-separated, case-blind): where it
// begins and where its value begins and ends; false when the text has none.
bool FindPlainAssignment(const std::string& paramText, std::string_view name, std::size_t& at, std::size_t& value,
                         std::size_t& valueEnd)
{
    // A match must start the text or follow a blank, so "XSUBS=1" is skipped. Example: in "IS=1
    // SUBS = -1 BF=50" with name SUBS, at is 5, value is 12 (the '-') and valueEnd is 14.
    for (at = 0; at + name.size() <= paramText.size(); ++at) {
        if ((at > 0 && paramText[at - 1] != ' ') || !EqualsNoCase(std::string_view(paramText).substr(at, name.size()), name))
            continue;
        value = at + name.size();
        while (value < paramText.size() && paramText[value] == ' ') ++value;
        // A name not followed by '=', as in "SUBSX=1", does not count, and the search goes on.
        if (value >= paramText.size() || paramText[value] != '=') continue;
        ++value;
        while (value < paramText.size() && paramText[value] == ' ') ++value;
        // find gives npos when no blank follows, so min makes the value run to the end of the
        // text.
        valueEnd = std::min(paramText.find(' ', value), paramText.size());
        return true;
    }
    return false;
}

// The substrate switch of other simulators' bipolar cards: SUBS=-1 makes a PNP lateral, which is
// this program's LPNP, SUBS=1 the vertical device that every other PNP is. The assignment is
// taken out of the text; the type the card stands for is returned.
int BipolarSubstrateType(int type, std::string& paramText)
{
    std::size_t at = 0, p = 0, valueEnd = 0;
    // Only PNP cards are looked at; every other type comes back unchanged with its text untouched.
    if (type != kModelPnp || !FindPlainAssignment(paramText, "SUBS", at, p, valueEnd)) return type;
    const std::string value = paramText.substr(p, valueEnd - p);
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // The whole value must parse as exactly 1 or -1: "-1.0" passes, while "2" or "-1k" leave both
    // the text and the type as they were.
    if (value.empty() || *end != '\0' || (number != 1.0 && number != -1.0)) return type;
    // The assignment is erased together with its trailing blanks. Example: "IS=1 SUBS=-1 BF=50"
    // gives at 5 and stop 13, leaving "IS=1 BF=50".
    std::size_t stop = valueEnd;
    while (stop < paramText.size() && paramText[stop] == ' ') ++stop;
    paramText.erase(at, stop - at);
    return number < 0 ? kModelLpnp : type;
}

// Spice3's MESFET of LEVEL 1 (its default) is the Statz model, this program's GaAsFET of LEVEL 2;
// false for its other levels, which this program has not.
bool ReadSpice3MesfetLevel(std::string& paramText)
{
    std::size_t at = 0, p = 0, valueEnd = 0;
    // Without a LEVEL, "LEVEL=2" is put first, with a separating blank only when other parameters
    // follow: "" becomes "LEVEL=2", "VTO=-2" becomes "LEVEL=2 VTO=-2".
    if (!FindPlainAssignment(paramText, "LEVEL", at, p, valueEnd)) {
        paramText.insert(0, paramText.empty() ? "LEVEL=2" : "LEVEL=2 ");
        return true;
    }
    const std::string value = paramText.substr(p, valueEnd - p);
    char* end = nullptr;
    // Only a value that parses to exactly 1 is taken; "LEVEL=1" is rewritten in place to
    // "LEVEL=2".
    if (value.empty() || std::strtod(value.c_str(), &end) != 1.0 || *end != '\0') return false;
    paramText.replace(p, valueEnd - p, "2");
    return true;
}

constexpr std::string_view kModelKeyword = ".MODEL";
constexpr int kMsgBinnedModelName = 10973;

bool StartsWithModelKeyword(std::string_view text)
{
    if (text.size() < kModelKeyword.size()) return false;
    for (std::size_t i = 0; i < kModelKeyword.size(); ++i)
        if (ToUpperChar(text[i]) != kModelKeyword[i]) return false;
    // The keyword must stand alone or be followed by a blank, separator or break character, so
    // ".MODELS" is not taken as a model statement.
    if (text.size() == kModelKeyword.size()) return true;
    const char next = text[kModelKeyword.size()];
    return HasCharClass(next, kCharSpace | kCharSeparator | kCharBreak);
}

// Line breaks become blanks and runs of blanks one blank.
std::string CollapseBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Example: "A \r\n  B" becomes "A B"; one leading blank can remain.
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && HasCharClass(text[pos], kCharSpace)) ++pos;
    return pos;
}

std::size_t CopyNameRun(std::string_view text, std::size_t pos, std::string& out)
{
    const std::size_t start = pos;
    while (pos < text.size() && HasCharClass(text[pos], kCharName)) ++pos;
    out.assign(text.substr(start, pos - start));
    return pos;
}

// Commas outside nested parentheses separate parameters like blanks.
void BlankTopLevelCommas(std::string& text)
{
    int depth = 0;
    for (char& c : text) {
        // A stray ')' at depth zero does not push the depth negative. Example: "IS=1,BF=(1,2)"
        // becomes "IS=1 BF=(1,2)".
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (c == ',' && depth == 0) c = ' ';
    }
}

// The parameter text of a statement from the position after its type word; 0 or the message
// id of a missing ')'.
int ExtractParamText(std::string_view text, std::size_t pos, std::string& paramText)
{
    pos = SkipBlanks(text, pos);
    // Without an opening '(' the rest of the text is taken as it stands, which may be empty.
    if (pos >= text.size() || text[pos] != '(') {
        paramText.assign(text.substr(pos));
        return 0;
    }
    ++pos;
    // A ';' ends the list early, trailing blanks are dropped, and the last character left must be
    // ')'. Example: "(IS=1 BF=50) ; note" gives "IS=1 BF=50".
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    while (end > pos && HasCharClass(text[end - 1], kCharSpace)) --end;
    if (end <= pos || text[end - 1] != ')') return 11900;
    paramText.assign(text.substr(pos, end - 1 - pos));
    return 0;
}

void DropStatementsFrom(std::size_t index)
{
    std::vector<ModelStatement>& statements = Models().statements;
    // Everything from index to the end is erased: the statement being parsed and any after it.
    if (index < statements.size()) statements.erase(statements.begin() + static_cast<std::ptrdiff_t>(index),
                                                    statements.end());
}

int ReportStatementError(std::size_t index, std::string_view text, int id, const MessageArgs& placeholders)
{
    // The location is shown while the statement still exists, before DropStatementsFrom removes
    // it; kMsgAlreadyReported tells callers not to report again.
    if (const ModelStatement* statement = FindModelStatement(static_cast<int>(index)))
        ShowOwnerErrorLocation(*statement);
    MessageArgs args = MakeMessageArgs(CurrentRecord(), text, id);
    for (const MessageArg& placeholder : placeholders) args.push_back(placeholder);
    ReportNetlistMessageArgs("WtE", std::move(args));
    FlagCircuitBuildError();
    DropStatementsFrom(index);
    return kMsgAlreadyReported;
}

}  // namespace

bool ModelTolerances::HasDev() const
{
    for (float tolerance : dev)
        if (tolerance != kNoTolerance) return true;
    return false;
}

bool ModelTolerances::HasAny() const
{
    for (float tolerance : lot)
        if (tolerance != kNoTolerance) return true;
    return HasDev();
}

void ModelLayer::AssignSharing(const std::vector<float>& values, const ModelLayer* other)
{
    // Bitwise: a layer of NaN marks or signed zeros is shared only with the same marks.
    if (other && other->size() == values.size() && !values.empty() &&
        std::memcmp(other->begin(), values.data(), values.size() * sizeof(float)) == 0)
        values_ = other->values_;
    else
        Assign(values);
}

void ModelLayer::Set(std::size_t i, float value)
{
    // Writes outside the layer, or to a layer with no vector, are ignored.
    if (!values_ || i >= values_->size()) return;
    // Copy-on-write: a vector shared through AssignSharing is copied before the write, so the
    // other layer keeps its values.
    if (values_.use_count() > 1) values_ = std::make_shared<std::vector<float>>(*values_);
    (*values_)[i] = value;
}

void EvaluatedModel::EnsureRunLayer()
{
    // A layer already as long as params is kept. Otherwise it is built from params, sharing the
    // vector of the CopiedFrom model's layer when the two are bitwise equal.
    if (pristine.size() == params.size()) return;
    const EvaluatedModel* from = CopiedFrom();
    pristine.AssignSharing(params, from ? &from->pristine : nullptr);
}

void EvaluatedModel::FreeOwnedData()
{
    name.clear();
    givenValues.reset();
    params.clear();
    textParams.reset();
    tolerances.reset();
    paramTexts.clear();
    firstModel = nullptr;
}

ModelTableState::ModelTableState()
{
    // Each list of evaluated models creates its records as EvaluatedModel.
    for (LinkedList& list : evaluated) list.factory = &NewListRecord<EvaluatedModel>;
}

ModelTableState& Models()
{
    // A function-local static: one table for the whole program, built on the first call.
    static ModelTableState state;
    return state;
}

void ResetModelStateForTests()
{
    ClearModelTable();
    Models().writeBackMode = false;
    Models().libraryIndexerMode = false;
}

ModelStatement* FindModelStatement(int index)
{
    std::vector<ModelStatement>& statements = Models().statements;
    if (index < 0 || static_cast<std::size_t>(index) >= statements.size()) return nullptr;
    return &statements[static_cast<std::size_t>(index)];
}

int ModelStatementCount() { return static_cast<int>(Models().statements.size()); }

// Reads the text after ".MODEL": "Q1 AKO: QBASE NPN (...)" gives Q1, QBASE and NPN, and the
// position after NPN is returned. Without "AKO" followed by ':', pos stays put, so the second word
// is read again as the type; "AKO" alone becomes the type name. The word is compared with exact
// case.
std::size_t ParseModelNameAko(std::string_view text, std::string& name, std::string& akoName, std::string& typeName)
{
    akoName.clear();
    std::size_t pos = CopyNameRun(text, SkipBlanks(text, 0), name);
    pos = SkipBlanks(text, pos);
    std::string word;
    std::size_t afterWord = CopyNameRun(text, pos, word);
    if (word == "AKO") {
        const std::size_t colon = SkipBlanks(text, afterWord);
        if (colon < text.size() && text[colon] == ':') {
            pos = CopyNameRun(text, SkipBlanks(text, colon + 1), akoName);
            pos = SkipBlanks(text, pos);
        }
    }
    return CopyNameRun(text, pos, typeName);
}

void ShowOwnerErrorLocation(const ModelStatement& statement)
{
    // Schematic statements point at their text object, and binary-library ones open the model in
    // its library window.
    if (statement.sourceKind == kModelSourceSchematic) {
        ShowErrorLocation(statement.textObject);
        return;
    }
    if (statement.sourceKind == kModelSourceBinaryLibrary) {
        ShowLibraryModel(statement.sourceName, statement.row, statement.name);
        return;
    }
    // Any other source records its file and line only when no location is set yet, so the first
    // error's location is the one kept.
    if (!NetlistReader().errorLocation.source.empty()) return;
    SetErrorSourceLine(statement.sourceName, statement.line);
}

int ParseModelStatement(std::string_view text, int scope, int line, int sourceKind, std::string_view sourceName,
                        const CircuitTextObject* textObject)
{
    if (!StartsWithModelKeyword(text)) return 0;
    ModelTableState& models = Models();

    std::string statementText;
    // In indexer mode the text is only upper-cased and no defines are substituted; otherwise
    // defines of the scope are substituted first.
    if (models.libraryIndexerMode) {
        statementText = CopyUpperCase(text);
    } else if (int status = SubstituteDefines(statementText, scope, text); status != 0) {
        return kMsgAlreadyReported;
    }
    // In write-back mode the spacing is kept as written.
    if (!models.writeBackMode) statementText = CollapseBlanks(statementText);

    // The statement is appended before parsing, so each error path below passes this index to drop
    // it again.
    const std::size_t index = models.statements.size();
    try {
        ModelStatement& statement = models.statements.emplace_back();
        statement.scope = scope;
        statement.line = line;
        statement.sourceKind = static_cast<std::int16_t>(sourceKind);
        statement.sourceName.assign(sourceName);
        statement.textObject = textObject;
    } catch (const std::bad_alloc&) {
        ReportMessage("WE", CurrentRecord(), kMsgInsufficientMemory);
        return kMsgAlreadyReported;
    }

    const std::string_view body = std::string_view(statementText).substr(kModelKeyword.size());
    std::string name, akoName, typeName;
    const std::size_t afterType = ParseModelNameAko(body, name, akoName, typeName);
    // A name running straight into '.' is a binned name. dotted takes it up to the next blank, or
    // to the end when there is none, because substr clamps the npos length.
    if (const std::size_t nameEnd = SkipBlanks(body, 0) + name.size();
        !name.empty() && nameEnd < body.size() && body[nameEnd] == '.') {
        // NAME.1, NAME.2, ...: the binned model sets of other simulators.
        const std::string dotted(body.substr(nameEnd - name.size(), body.find(' ', nameEnd) - (nameEnd - name.size())));
        return ReportStatementError(index, statementText, kMsgBinnedModelName, MakeMessageArgs(dotted));
    }
    if (name.empty() || typeName.empty()) return ReportStatementError(index, statementText, 11859, {});
    if (IsReservedExpressionName(name, false))
        return ReportStatementError(index, statementText, 10880, MakeMessageArgs(name));
    const int type = FindModelType(typeName);
    if (type < 0) return ReportStatementError(index, statementText, 11855, MakeMessageArgs(typeName));
    constexpr unsigned kModelNameChecks = kLabelCheckModel | kLabelCheckChars;
    // The first check reports nothing; when it fails, the location is shown and the check is run
    // again with kLabelCheckReport, so the message follows the location.
    if (CheckLabelName(name, scope, kModelNameChecks, nullptr, type) != 0) {
        ShowOwnerErrorLocation(models.statements[index]);
        CheckLabelName(name, scope, kModelNameChecks | kLabelCheckReport, nullptr, type);
        DropStatementsFrom(index);
        return kMsgAlreadyReported;
    }

    std::string paramText;
    if (int id = ExtractParamText(body, afterType, paramText); id != 0)
        return ReportStatementError(index, statementText, id, MakeMessageArgs(")"));
    BlankTopLevelCommas(paramText);

    // The NMF test is on the type word as written, before any SUBS rewrite.
    if (typeName == "NMF" && !ReadSpice3MesfetLevel(paramText))
        return ReportStatementError(index, statementText, 11855, MakeMessageArgs(typeName + " of a LEVEL other than 1"));
    const int cardType = BipolarSubstrateType(type, paramText);
    ModelStatement& statement = models.statements[index];
    statement.name = std::move(name);
    statement.type = static_cast<std::int16_t>(cardType);
    // The row comes from MosRowForLevel, given the card type and the parameter text.
    statement.row = static_cast<std::int16_t>(MosRowForLevel(cardType, paramText));
    statement.akoName = std::move(akoName);
    statement.akoIndex = -1;
    statement.paramText = std::move(paramText);
    return 0;
}

void FreeModelStatement(int index)
{
    // The slot is reset rather than erased, so the other statements keep their indexes.
    if (ModelStatement* statement = FindModelStatement(index)) *statement = ModelStatement{};
}

void ClearModelTable()
{
    ModelTableState& models = Models();
    for (LinkedList& list : models.evaluated) ListClear(list);
    models.statements.clear();
    // shrink_to_fit releases the vector's capacity as well as its contents.
    models.statements.shrink_to_fit();
    ClearDeferredWarnings();
}

int AddDeferredWarningSlot(std::string_view text, int subject, int kind)
{
    try {
        DeferredWarning& warning = Models().deferredWarnings.emplace_back();
        warning.name.assign(text);
        warning.subject = subject;
        warning.kind = kind;
    } catch (const std::bad_alloc&) {
        ReportMessage("WE", CurrentRecord(), kMsgInsufficientMemory);
        return kMsgAlreadyReported;
    }
    return 0;
}

void SetModelParam(EvaluatedModel& model, int index, float value)
{
    const auto i = static_cast<std::size_t>(index);
    if (index < 0 || i >= model.params.size()) return;
    model.params[i] = value;
    // The pristine layer is kept in step wherever it covers the index; Set copies it first when it
    // is shared.
    if (i < model.pristine.size()) model.pristine.Set(i, value);
}

int AddDeferredWarning(int subject, int kind, std::string_view text) { return AddDeferredWarningSlot(text, subject, kind); }

void ClearDeferredWarnings()
{
    Models().deferredWarnings.clear();
}

std::vector<std::string>& TokenizeText(std::string_view text)
{
    TokenizeNetlistLine(text);
    return TokenArray();
}

std::vector<std::string>& GetTokenArray() { return TokenArray(); }

void FreeTokensAlias() { FreeTokenArray(); }

int ReadLibraryText(int unit, long position, long length, std::string& out)
{
    out.clear();
    FileUnit* file = GetFileUnit(unit);
    // An unknown or free unit, or a negative position or length, gives kMsgMissingFileName before
    // anything is read.
    if (!file || file->IsFree() || position < 0 || length < 0) return kMsgMissingFileName;
    std::FILE* stream = file->stream.get();
    if (!stream) {
        // A library open in a text window is read from the window's text.
        const std::string_view text = file->MemoryText();
        // For memory text the position is taken relative to rangeStart. A range running past the
        // end returns what there is, with kMsgEndOfFile.
        const long offset = position - file->rangeStart;
        if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) return kMsgEndOfFile;
        out.assign(text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
        return out.size() == static_cast<std::size_t>(length) ? 0 : kMsgEndOfFile;
    }
    // A failed seek is reported through the errno translation. A short read leaves out holding
    // only the bytes read and gives kMsgEndOfFile.
    if (std::fseek(stream, position, SEEK_SET) != 0) return ErrnoToMessageId(errno);
    try {
        out.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    const std::size_t read = std::fread(out.data(), 1, out.size(), stream);
    out.resize(read);
    return read == static_cast<std::size_t>(length) ? 0 : kMsgEndOfFile;
}

}  // namespace kq5
