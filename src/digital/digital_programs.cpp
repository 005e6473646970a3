// The compilers of the LOGIC, PINDELAY and CONSTRAINT texts: sections, items and the braced
// expressions, compiled against the part's own variables.
#include "digital/digital_programs.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <new>

#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/expr_symbols.h"
#include "core/digital_logic_tables.h"
#include "core/message_reporter.h"
#include "document/schematic_item.h"
#include "netlist/global_options.h"
#include "document/label_names.h"
#include "netlist/translate_common.h"

namespace kq5 {

namespace {

// Message ids passed to ReportComponentMessage. ExpectKeyword shows which arguments some of them
// take: kMsgExpecting gets the expected text and what was found, and kMsgExpectingAfterValue also
// gets the item being read.
constexpr int kMsgExpecting = 11902;
constexpr int kMsgExpectingAfterValue = 13225;
constexpr int kMsgMustSpecifyLogic = 13221;
constexpr int kMsgAssignToInput = 13222;
constexpr int kMsgAssignExpression = 13223;
constexpr int kMsgIllegalVariable = 13226;
constexpr int kMsgUnknownFormat = 13227;
constexpr int kMsgTristateEnable = 13228;
constexpr int kMsgPinDelaySection = 13229;
constexpr int kMsgConstraintSection = 13230;
constexpr int kMsgMustBeInput = 13231;
constexpr int kMsgDataRange = 13232;
constexpr int kMsgAssignEnable = 13233;
constexpr int kMsgIllegalTemporary = 13243;
constexpr int kMsgIllegalEnable = 13244;
constexpr int kMsgIllegalOutput = 13245;
constexpr int kMsgIllegalNode = 13246;
constexpr int kMsgIllegalDataNode = 13247;
constexpr int kMsgIllegalBoolean = 13248;
constexpr int kMsgCantUseInExpression = 10422;
constexpr int kMsgCantUseExpressionIn = 10432;

// Compile and conversion masks of the three sorts of expression.
constexpr std::uint32_t kConvertLogic = 64;
constexpr std::uint32_t kConvertDelay = 128;
constexpr std::uint32_t kConvertCondition = 32;

// Pairs a section keyword with its kind. SectionAt accepts a word only if its kind is not above
// the caller's last kind, so which keywords a text may use follows the numeric order of the kind
// constants. SectionBody also searches this table in reverse, to turn a kind back into its keyword
// for clause_.
struct SectionKeyword {
    const char* word;
    int kind;
};
constexpr SectionKeyword kSectionKeywords[] = {
    {"BOOLEAN", kSectionBoolean}, {"SETUP_HOLD", kSectionSetupHold}, {"WIDTH", kSectionWidth},
    {"FREQ", kSectionFreq},       {"GENERAL", kSectionGeneral},       {"PINDLY", kSectionPinDelay},
    {"TRISTATE", kSectionTristate},
};

// Besides letters and digits, '_' and '$' count as word characters, so names like A_1 or $X are
// read as one word by Word and Found.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Upper case outside double quotes: keywords and names compare in upper case, messages keep
// the user's spelling.
std::string UpperOutsideQuotes(const std::string& text)
{
    std::string out = text;
    bool quoted = false;
    for (char& c : out) {
        // Each double quote flips the state and is itself kept. After an unclosed quote, the rest
        // of the text keeps the user's case.
        if (c == '"') quoted = !quoted;
        else if (!quoted) c = ToUpperChar(c);
    }
    return out;
}

// One compilation: the cursor over the text, the record's variables and the first error.
class ProgramCompiler {
public:
    // The text is upper-cased once here, so every later comparison is against upper-case literals.
    // MESSAGE text between quotes keeps its case. pos_ is a byte offset into this copy.
    ProgramCompiler(const ProgramPart& part, ProgramRecord& record, const std::string& text)
        : part_(part), record_(record), text_(UpperOutsideQuotes(text))
    {
    }

    // Zero until the first failure. After that it holds the code the body functions return, set by
    // Fail, ExpectKeyword and Runnable, or taken from the compile and conversion calls.
    int error = 0;

    // The pins as variables, in pin order: inputs below the input count, the rest other pins.
    bool AddPinVariables()
    {
        // Appending in pin order makes variable i the same as pin i. The checks against inputCount
        // and the enable range in TristateEnable rely on that. It must run before any body
        // function adds temporaries.
        for (int i = 0; i < static_cast<int>(part_.pinNames.size()); ++i) {
            const std::string& name = part_.pinNames[static_cast<std::size_t>(i)];
            if (HasIllegalLabelChar(name, 0)) return Fail(kMsgIllegalVariable, name);
            Append(name, i < record_.inputCount ? kVariableInput : kVariablePin);
        }
        return true;
    }

    void SkipBlanks()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return pos_ >= text_.size();
    }
    // Returns an empty string without moving the cursor when the next non-blank character is not a
    // word character, for example '=' or '{'. Callers treat empty as missing.
    std::string Word()
    {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // The next word as a message shows what was found.
    std::string Found()
    {
        SkipBlanks();
        std::size_t end = pos_;
        // A word is shown whole. Anything else is shown up to the next blank, so for "= {A}" the
        // message shows "=". At the end of the text it shows "Nothing".
        if (end < text_.size() && IsWordChar(text_[end]))
            while (end < text_.size() && IsWordChar(text_[end])) ++end;
        else
            while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end]))) ++end;
        const std::string found = text_.substr(pos_, end - pos_);
        return found.empty() ? std::string("Nothing") : found;
    }
    bool Peek(char c)
    {
        SkipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    bool Fail(int id) { return Fail(id, std::string()); }
    // Only the first failure is reported. Once error is set, later calls return false silently, so
    // a failure passed up through several callers gives one message.
    bool Fail(int id, const std::string& argument)
    {
        if (error) return false;
        if (argument.empty())
            ReportComponentMessage(part_.item, id);
        else
            ReportComponentMessage(part_.item, id, argument);
        error = 15055;
        return false;
    }
    // Always fails. It reports what was expected beside what Found sees at the cursor, and, when
    // value names the item being read, it uses the message that also names that item.
    bool ExpectKeyword(const std::string& expected, const char* value = nullptr)
    {
        if (error) return false;
        const std::string found = Found();
        if (value)
            ReportComponentMessage(part_.item, kMsgExpectingAfterValue, expected, found, std::string(value));
        else
            ReportComponentMessage(part_.item, kMsgExpecting, expected, found);
        error = 15055;
        return false;
    }
    // Consumes the character only when it is the next non-blank one. Otherwise it reports it as
    // expected, leaving the cursor on what was found.
    bool Expect(char c, const char* value = nullptr)
    {
        if (Peek(c)) {
            ++pos_;
            return true;
        }
        return ExpectKeyword(std::string(1, c), value);
    }

    // A section keyword at the cursor ("SETUP_HOLD:"): its kind, the cursor after the ':'.
    int SectionAt(int lastKind)
    {
        SkipBlanks();
        const std::size_t save = pos_;
        const std::string word = Word();
        if (Peek(':')) {
            for (const SectionKeyword& k : kSectionKeywords) {
                // A keyword only counts when a ':' follows it. "BOOLEAN" followed by anything
                // else, or a section kind above lastKind, is left for the caller as an ordinary
                // word.
                if (word == k.word && k.kind <= lastKind) {
                    ++pos_;
                    return k.kind;
                }
            }
        }
        // Restoring the cursor lets the caller read the same word again as an item or an output
        // name.
        pos_ = save;
        return 0;
    }

    // "LOGIC:" at the start of the text.
    bool LogicHeader()
    {
        SkipBlanks();
        const std::size_t save = pos_;
        // Only the very start of the text is checked. LogicBody reports kMsgMustSpecifyLogic when
        // the header is missing or misspelled.
        if (Word() == "LOGIC" && Peek(':')) {
            ++pos_;
            return true;
        }
        pos_ = save;
        return false;
    }

    // '=' '{' expression '}': the expression text, the cursor after the brace.
    bool BracedExpression(std::string& expression)
    {
        if (!Expect('=') || !Expect('{')) return false;
        // The expression ends at the first '}' after the opening brace, with no nesting. "={A}"
        // gives "A" and leaves the cursor just past '}'.
        const std::size_t close = text_.find('}', pos_);
        if (close == std::string::npos) {
            // Moving to the end on a missing '}' makes Found report "Nothing", and any AtEnd loop
            // stops.
            pos_ = text_.size();
            return ExpectKeyword("}");
        }
        expression = text_.substr(pos_, close - pos_);
        pos_ = close + 1;
        return true;
    }

    // Compiles an expression against the record's current variables and converts it to digital
    // code. It returns true only when both steps succeed and, for delay and condition conversions,
    // Runnable accepts the result.
    bool Compile(const std::string& expression, std::uint32_t allowed, std::uint32_t convert, std::vector<DigitalCode>& code)
    {
        // A snapshot of the names taken now. Variables added after this call, such as the target
        // of the assignment being compiled, are not in the table this expression sees.
        const OutsideNameTable names = record_.variables.AsOutsideNames();
        CompiledExpression compiled;
        ExpressionRequest request;
        InitExpressionRecord(expression, &compiled, kContextTransient, allowed, request);
        request.quiet = true;
        request.subcircuitLevel = part_.item ? part_.item->scope : 0;
        // The table is installed only around CompileExpression. If an allocation fails in between,
        // CompileRecord's handler clears it.
        SetExpressionNameTable(&names);
        int rc = CompileExpression(request);
        SetExpressionNameTable(nullptr);
        // Returned without a message. CompileRecord returns this same code when an allocation
        // fails.
        if (rc == 15002) {
            error = 15002;
            return false;
        }
        if (rc == 0) {
            int count = 0;
            rc = ConvertToDigitalCode(code, count, compiled, convert);
            FreeCompiledExpression(compiled);
            if (rc) error = rc;
            // A conversion failure stores its code in error without a message. Logic code skips
            // the Runnable check; delays and conditions must pass it.
            return rc == 0 && (convert == kConvertLogic || Runnable(expression, code));
        }
        FreeCompiledExpression(compiled);
        if (rc == 15055) {
            error = 15055;
            return false;
        }
        // In quiet mode the compiler leaves its message texts in quietTexts. With none, the code
        // itself is reported as a message id with no argument; otherwise it is reported with both
        // texts.
        if (request.quietTexts[1].empty() && request.quietTexts[0].empty()) return Fail(rc);
        ReportComponentMessage(part_.item, rc, request.quietTexts[0], request.quietTexts[1]);
        error = 15055;
        return false;
    }

    // A delay or condition the simulator could not run is refused here, where the part and its
    // clause can be named, rather than stopping a run part way without a word: an operation
    // it has no code for (a division, LOG, a difference) or a CASE left without a value.
    bool Runnable(const std::string& expression, const std::vector<DigitalCode>& code)
    {
        bool unknown = false;
        // A negative index means every instruction can be run. Otherwise unknown tells which
        // message applies: an instruction with no runtime code, named through the function table,
        // or a value left undefined, reported with clause_.
        const int at = FirstUnrunnableDigitalCode(code, unknown);
        if (at < 0) return true;
        if (unknown) {
            std::string name = "?";
            // An opcode that no function symbol carries is shown as "?".
            for (const ExpressionSymbol& s : ExpressionFunctionTable())
                if (s.opcode == code[static_cast<std::size_t>(at)].code) {
                    name = s.name;
                    break;
                }
            ReportComponentMessage(part_.item, kMsgCantUseInExpression, name, expression);
        } else {
            ReportComponentMessage(part_.item, kMsgCantUseExpressionIn, expression, clause_);
        }
        error = 15055;
        return false;
    }

    // The index of the name, added with the kind when absent (search off: always added).
    // An illegal name is reported with the message; -1 then.
    int FindOrAddVariable(const std::string& name, std::uint32_t kind, bool search, int message)
    {
        if (HasIllegalLabelChar(name, 0)) {
            Fail(message, name);
            return -1;
        }
        // With search on, an existing pin, temporary or other variable is returned by Find's
        // rules. A new name always lands after every pin, so its index is at least the pin count.
        if (search) {
            const int found = record_.variables.Find(name);
            if (found >= 0) return found;
        }
        Append(CopyUpperCase(name), kind);
        // The new variable is the last one, so its index is Count() - 1.
        return record_.variables.Count() - 1;
    }

    // '=' and a node name that must be one of the checked inputs.
    bool NodeAfterEquals(int& index)
    {
        if (!Expect('=')) return false;
        const std::string name = Word();
        index = FindOrAddVariable(name, kVariableTemporary, true, kMsgIllegalNode);
        if (index < 0) return false;
        // A node unknown until now is added as a temporary, with an index at or above the pin
        // count and so at or above inputCount. It then fails here as not an input instead of as an
        // unknown name.
        if (index >= record_.inputCount) return Fail(kMsgMustBeInput, name);
        return true;
    }

    bool NumberAfterEquals(double& value)
    {
        if (!Expect('=')) return false;
        SkipBlanks();
        const std::size_t start = pos_;
        // Takes letters, digits and '.', and a sign only as the first character or after 'E'.
        // "1.5E-9" and "-2" are read whole, and "10NS" is read whole for ParseNumber. "5-3" stops
        // before '-'.
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                ((text_[pos_] == '-' || text_[pos_] == '+') &&
                 (pos_ == start || text_[pos_ - 1] == 'E'))))
            ++pos_;
        const std::string number = text_.substr(start, pos_ - start);
        value = number.empty() ? 0.0 : ParseNumber(number);
        if (number.empty() || ParseError() || !std::isfinite(value)) {
            // The cursor goes back to the start of the bad number, so the message shows the text
            // that was rejected.
            pos_ = start;
            return ExpectKeyword("value");
        }
        return true;
    }

    bool TimeAfterEquals(ConstraintTime& slot)
    {
        double value = 0.0;
        if (!NumberAfterEquals(value)) return false;
        slot.seconds = value;
        return true;
    }

    // Items every check section takes: WHEN, MESSAGE, ERRORLIMIT.
    bool CommonItem(const std::string& item, ConstraintSection& section)
    {
        if (item == "WHEN") {
            std::string expression;
            return BracedExpression(expression) &&
                   Compile(expression, kDigitalConditionKinds, kConvertCondition, section.code);
        }
        if (item == "MESSAGE") {
            if (!Expect('=', "MESSAGE") || !Expect('"', "MESSAGE")) return false;
            // The message runs to the next double quote. Because UpperOutsideQuotes left quoted
            // text alone, it keeps the user's spelling.
            const std::size_t close = text_.find('"', pos_);
            if (close == std::string::npos) {
                pos_ = text_.size();
                return ExpectKeyword("\"", "MESSAGE");
            }
            section.message = text_.substr(pos_, close - pos_);
            pos_ = close + 1;
            return true;
        }
        if (item == "ERRORLIMIT") {
            double value = 0.0;
            if (!NumberAfterEquals(value)) return false;
            const double n = std::trunc(value);
            // The value is truncated. 0, or anything at or above INT_MAX, becomes INT_MAX, the
            // same as OpenSection's default for a non-positive option. A negative value becomes 1,
            // and 2.7 becomes 2.
            section.errorLimit = n == 0.0 || n >= INT_MAX ? INT_MAX : n <= 0.0 ? 1 : static_cast<std::int32_t>(n);
            return true;
        }
        return Fail(kMsgUnknownFormat, item);
    }

    bool BooleanItem(const std::string& name, ConstraintSection& section)
    {
        std::string expression;
        if (!BracedExpression(expression) ||
            !Compile(expression, kDigitalConditionKinds, kConvertCondition, section.code))
            return false;
        // The item word itself is the boolean's name. The expression compiles first, so the name
        // is not yet in the table it sees.
        const int index = FindOrAddVariable(name, kVariableTemporary, true, kMsgIllegalBoolean);
        if (index < 0) return false;
        // A CONSTRAINT makes every pin an input, so a boolean there must name a new or earlier
        // temporary, never a pin.
        if (index < record_.inputCount) return Fail(kMsgAssignToInput, name);
        section.target = index;
        return true;
    }

    bool SetupHoldItem(const std::string& item, ConstraintSection& section)
    {
        if (item == "CLOCK") {
            const std::string edge = Word();
            // 1 for a rising edge (LH), 0 for a falling edge (HL). The clock node follows as "=
            // name".
            if (edge == "LH") section.clockEdge = 1;
            else if (edge == "HL") section.clockEdge = 0;
            else {
                // Word skipped only blanks, so stepping back by the word's length puts the cursor
                // at the word's start for Found.
                pos_ -= edge.size();
                return ExpectKeyword("LH or HL");
            }
            return NodeAfterEquals(section.target);
        }
        if (item == "DATA") {
            if (!Expect('(')) return false;
            SkipBlanks();
            const std::size_t start = pos_;
            if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            const std::string digits = text_.substr(start, pos_ - start);
            long long n = 0;
            for (char c : digits)
                if (std::isdigit(static_cast<unsigned char>(c)) && n < 1000000000) n = n * 10 + (c - '0');
            if (!digits.empty() && digits[0] == '-') n = -n;
            if (!Expect(')')) return false;
            // More data nodes than the part has inputs cannot name distinct inputs.
            if (n < 1 || n > record_.inputCount) return Fail(kMsgDataRange, digits);
            if (!Expect('=')) return false;
            section.data.clear();
            for (long long k = 0; k < n; ++k) {
                const std::string name = Word();
                if (name.empty()) return ExpectKeyword("values");
                // Data nodes are only looked up, never added, so each must already be a variable.
                // It must also be an input, i.e. below inputCount.
                const int index = record_.variables.Find(name);
                if (index < 0) return Fail(kMsgIllegalDataNode, name);
                if (index >= record_.inputCount) return Fail(kMsgMustBeInput, name);
                section.data.push_back(index);
            }
            return true;
        }
        static const char* const kSlots[] = {"SETUPTIME",   "SETUPTIME_HI", "SETUPTIME_LO",   "HOLDTIME",      "HOLDTIME_HI",
                                             "HOLDTIME_LO", "RELEASETIME",  "RELEASETIME_LH", "RELEASETIME_HL"};
        // The position of a name in kSlots is its slot index, so "HOLDTIME" fills slots[3].
        for (int s = 0; s < 9; ++s)
            if (item == kSlots[s]) return TimeAfterEquals(section.slots[static_cast<std::size_t>(s)]);
        return CommonItem(item, section);
    }

    bool WidthItem(const std::string& item, ConstraintSection& section)
    {
        if (item == "NODE") return NodeAfterEquals(section.target);
        if (item == "MIN_HI") return TimeAfterEquals(section.slots[kSlotMinHi]);
        if (item == "MIN_LO") return TimeAfterEquals(section.slots[kSlotMinLo]);
        return CommonItem(item, section);
    }

    bool FreqItem(const std::string& item, ConstraintSection& section)
    {
        if (item == "NODE") return NodeAfterEquals(section.target);
        if (item == "MINFREQ" || item == "MAXFREQ") {
            const bool minimum = item == "MINFREQ";
            ConstraintTime& slot = section.slots[minimum ? kSlotMinFreq : kSlotMaxFreq];
            if (!TimeAfterEquals(slot)) return false;
            // A frequency also sets the period at the other end of the range: MINFREQ = 1MEG
            // stores 1e6 and sets the maximum period to 1e-6 seconds. A value of zero or below
            // leaves the period slot unchanged.
            if (slot.seconds > 0.0) section.slots[minimum ? kSlotMaxPeriod : kSlotMinPeriod].seconds = 1.0 / slot.seconds;
            return true;
        }
        return CommonItem(item, section);
    }

    // One item of a check section: its name, then what the section kind takes.
    bool CheckItem(ConstraintSection& section)
    {
        const std::string item = Word();
        // An item must start with a word. For "= 5" the message shows "=".
        if (item.empty()) return Fail(kMsgUnknownFormat, Found());
        switch (section.kind) {
        case kSectionBoolean: return BooleanItem(item, section);
        case kSectionSetupHold: return SetupHoldItem(item, section);
        case kSectionWidth: return WidthItem(item, section);
        case kSectionFreq: return FreqItem(item, section);
        default: return CommonItem(item, section);
        }
    }

    // The reference is to the section just appended. SectionBody re-points its section pointer
    // after every append, including the copies it pushes itself.
    ConstraintSection& OpenSection(int kind)
    {
        ConstraintSection section;
        section.kind = kind;
        section.errorLimit = GlobalOptions().values.digerrdefault;
        // A non-positive default error limit becomes INT_MAX, the same value ERRORLIMIT gives for
        // 0.
        if (section.errorLimit <= 0) section.errorLimit = INT_MAX;
        record_.sections.push_back(std::move(section));
        return record_.sections.back();
    }

    // "ENABLE HI = name" or "ENABLE LO = name" after TRISTATE:.
    bool TristateEnable(ConstraintSection& section, int outputCount, int enableCount)
    {
        const std::size_t save = pos_;
        const std::string enable = Word();
        const std::string polarity = enable == "ENABLE" ? Word() : std::string();
        // Both words are required. A missing or wrong polarity puts the cursor back before ENABLE
        // and reports kMsgTristateEnable.
        if (polarity != "HI" && polarity != "LO") {
            pos_ = save;
            return Fail(kMsgTristateEnable);
        }
        // HI is stored as 1 and LO as 2.
        section.enablePolarity = polarity == "HI" ? 1 : 2;
        if (!Expect('=')) return false;
        const std::string name = Word();
        const int index = FindOrAddVariable(name, kVariableTemporary, true, kMsgIllegalEnable);
        if (index < 0) return false;
        // Enable pins are expected directly after the outputs in pin order. With two outputs and
        // one enable pin, only variable 2 is accepted, and a new name always fails here.
        if (index < outputCount || index >= outputCount + enableCount) return Fail(kMsgAssignEnable, name);
        section.enable = index;
        return true;
    }

    // "name name ... = { delay }" of a PINDLY: or TRISTATE: section.
    bool DelayStatement(ConstraintSection& section)
    {
        std::vector<std::string> names;
        // Names run up to '='. A non-word character ends the list early, and BracedExpression then
        // reports the missing '='.
        while (!AtEnd() && !Peek('=')) {
            const std::string name = Word();
            if (name.empty()) break;
            names.push_back(name);
        }
        std::string expression;
        if (!BracedExpression(expression) || !Compile(expression, kDigitalDelayKinds, kConvertDelay, section.code))
            return false;
        for (const std::string& name : names) {
            // Output names are only looked up, never added, and each must be a plain pin: neither
            // an input below inputCount nor a temporary. The expression compiles first, so its
            // errors are reported before a bad name.
            const int index = HasIllegalLabelChar(name, 0) ? -1 : record_.variables.Find(name);
            if (index < 0) return Fail(kMsgIllegalOutput, name);
            if (record_.variables.kinds[static_cast<std::size_t>(index)] != kVariablePin) return Fail(kMsgAssignExpression, name);
            section.outputs.push_back(index);
        }
        return true;
    }

    // LOGIC: assignments in text order.
    int LogicBody(LogicExpRecord& record)
    {
        if (!LogicHeader()) {
            Fail(kMsgMustSpecifyLogic);
            return error;
        }
        while (!AtEnd()) {
            const std::string target = Word();
            std::string expression;
            if (!BracedExpression(expression)) return error;
            LogicAssignment assignment;
            if (!Compile(expression, kDigitalLogicKinds, kConvertLogic, assignment.code)) return error;
            // Looked up only after its expression compiled, so an earlier assignment to the same
            // name is reused and a new name becomes a temporary for later assignments to read.
            const int index = FindOrAddVariable(target, kVariableTemporary, true, kMsgIllegalTemporary);
            if (index < 0) return error;
            // Inputs are the pins below inputCount and cannot be assigned. Outputs and temporaries
            // can.
            if (index < record.inputCount) {
                Fail(kMsgAssignToInput, target);
                return error;
            }
            assignment.target = index;
            record.assignments.push_back(std::move(assignment));
        }
        return 0;
    }

    // The sections of a PINDLY (all seven kinds) or a CONSTRAINT (the first five).
    int SectionBody(bool pinDelay, int outputCount, int enableCount)
    {
        // A CONSTRAINT passes false, so TRISTATE: and PINDLY: are not taken as section keywords
        // there.
        const int lastKind = pinDelay ? kSectionTristate : kSectionGeneral;
        ConstraintSection* open = nullptr;
        bool statementSeen = false;
        while (!AtEnd()) {
            // A new section keyword always opens a fresh section. Items already read stay in the
            // one before it.
            if (const int kind = SectionAt(lastKind)) {
                open = &OpenSection(kind);
                for (const SectionKeyword& k : kSectionKeywords)
                    if (k.kind == kind) clause_ = std::string(k.word) + ":";
                statementSeen = false;
                if (kind == kSectionTristate && !TristateEnable(*open, outputCount, enableCount)) return error;
                continue;
            }
            // Any text before the first section keyword is refused, with a message that depends on
            // PINDLY or CONSTRAINT.
            if (!open) {
                Fail(pinDelay ? kMsgPinDelaySection : kMsgConstraintSection);
                return error;
            }
            if (open->kind == kSectionPinDelay || open->kind == kSectionTristate) {
                // Each statement keeps its own delay: a further one opens a section of its own.
                if (statementSeen) {
                    ConstraintSection copy;
                    copy.kind = open->kind;
                    copy.enablePolarity = open->enablePolarity;
                    copy.enable = open->enable;
                    copy.errorLimit = open->errorLimit;
                    record_.sections.push_back(std::move(copy));
                    open = &record_.sections.back();
                }
                if (!DelayStatement(*open)) return error;
                statementSeen = true;
                continue;
            }
            // Other check sections gather every item until the next keyword. "SETUP_HOLD: CLOCK LH
            // = CLK SETUPTIME = 5N" fills one section.
            if (open->kind == kSectionBoolean && statementSeen) {
                // Each boolean keeps its own target and expression.
                ConstraintSection copy;
                copy.kind = kSectionBoolean;
                copy.errorLimit = open->errorLimit;
                record_.sections.push_back(std::move(copy));
                open = &record_.sections.back();
            }
            if (!CheckItem(*open)) return error;
            statementSeen = true;
        }
        return 0;
    }

private:
    // The three parallel lists always grow together, so an index into one is valid for the others.
    void Append(const std::string& name, std::uint32_t kind)
    {
        record_.variables.names.push_back(CopyUpperCase(name));
        record_.variables.kinds.push_back(kind);
        record_.variables.spare.push_back(0);
    }

    const ProgramPart& part_;
    ProgramRecord& record_;
    std::string text_;
    std::size_t pos_ = 0;
    std::string clause_;  // the keyword of the section being read ("PINDLY:")
};

// Node numbers beyond the pin count are dropped, and missing ones are filled with 0, so there is
// one per pin.
void InitRecord(const ProgramPart& part, ProgramRecord& record)
{
    record.pinCount = static_cast<int>(part.pinNames.size());
    record.inputCount = part.inputCount;
    record.pinNodes = part.pinNodes;
    record.pinNodes.resize(part.pinNames.size(), 0);
}

// Builds a record, adds the pins as variables and runs the body on it. It returns 0 and hands the
// record to out only on success; on any failure out is left as it was.
template <class Record, class Body>
int CompileRecord(const ProgramPart& part, const std::string& text, std::unique_ptr<Record>& out, Body body)
{
    try {
        auto record = std::make_unique<Record>();
        InitRecord(part, *record);
        ProgramCompiler compiler(part, *record, text);
        // On an illegal pin name, AddPinVariables has already reported it, and its code is
        // returned.
        if (!compiler.AddPinVariables()) return compiler.error;
        const int rc = body(compiler, *record);
        if (rc) return rc;
        // One state per variable, all starting as kStateX, counting temporaries added by the body.
        record->values.assign(static_cast<std::size_t>(record->variables.Count()), kStateX);
        out = std::move(record);
        return 0;
    } catch (const std::bad_alloc&) {
        // An allocation failure inside Compile can skip its own reset of the name table, so the
        // table is cleared here.
        SetExpressionNameTable(nullptr);
        return 15002;
    }
}

}  // namespace

OutsideNameTable VariableTable::AsOutsideNames() const
{
    OutsideNameTable table;
    table.names = names;
    table.kinds = kinds;
    return table;
}

// Compares without regard to case, ignoring kind bits above the low eight. The first match that is
// a pin or a temporary is returned at once. Failing that, the last match of any other kind is
// returned, or -1 if there is none.
int VariableTable::Find(const std::string& name) const
{
    int other = -1;
    for (int i = 0; i < Count(); ++i) {
        if (!EqualsNoCase(names[static_cast<std::size_t>(i)], name)) continue;
        const std::uint32_t kind = kinds[static_cast<std::size_t>(i)] & 0xFF;
        if (kind == kVariablePin || kind == kVariableTemporary) return i;
        other = i;
    }
    return other;
}

int CompileLogicExp(const ProgramPart& part, const std::string& text, std::unique_ptr<LogicExpRecord>& record)
{
    return CompileRecord(part, text, record, [](ProgramCompiler& c, LogicExpRecord& r) { return c.LogicBody(r); });
}

int CompilePinDelay(const ProgramPart& part, const std::string& text, std::unique_ptr<PinDelayRecord>& record)
{
    return CompileRecord(part, text, record, [&](ProgramCompiler& c, PinDelayRecord& r) {
        r.outputCount = part.outputCount;
        // Counts pin letters: 'e' counts toward enableCount, and both 'e' and 'r' count toward
        // refEnableCount.
        for (char letter : part.pinLetters) {
            if (letter == 'e') ++r.enableCount;
            if (letter == 'e' || letter == 'r') ++r.refEnableCount;
        }
        // A negative output count gives empty per-output arrays instead of a failed size
        // conversion.
        const std::size_t n = static_cast<std::size_t>(std::max(r.outputCount, 0));
        r.outputState.assign(n, 0);
        r.outputLow.assign(n, 0);
        r.outputHigh.assign(n, 0);
        r.outputDelay.assign(n, {});
        return c.SectionBody(true, r.outputCount, r.enableCount);
    });
}

int CompileConstraint(const ProgramPart& part, const std::string& text, std::unique_ptr<ConstraintRecord>& record)
{
    // The copy raises inputCount to the pin count, so every pin is compiled as an input, and NODE,
    // CLOCK and DATA may name any pin.
    ProgramPart all = part;
    // Every pin of a CONSTRAINT is one of its checked inputs.
    all.inputCount = static_cast<int>(part.pinNames.size());
    return CompileRecord(all, text, record, [](ProgramCompiler& c, ConstraintRecord&) { return c.SectionBody(false, 0, 0); });
}

}  // namespace kq5
