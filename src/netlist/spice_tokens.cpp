/*
 * Splits one logical netlist line into the token array kept in the reader state, which later
 * parsers read through Token, TokenCount and TokenAsWritten and may rewrite, for instance by
 * joining brace groups. The array always ends with an empty token, so counts and lookups stop at
 * the first empty string. When the folded line equals the line as written, each token's start
 * offset is kept so its written spelling can be recovered. FreeTokenArray drops the storage, and
 * the next PrepareTokenArray reserves it again. CaretsToPowers turns '^' into '**' except inside
 * name-only argument lists.
 */
#include "netlist/spice_tokens.h"

#include <cctype>
#include <new>

#include "core/char_classes.h"
#include "core/expr_compiler.h"
#include "core/message_reporter.h"
#include "netlist/spice_reader_state.h"
#include "netlist/spice_sources.h"

namespace kq5 {

namespace {

constexpr std::size_t kInitialTokenSlots = 50;

const std::string& EmptyToken()
{
    static const std::string empty;
    return empty;
}

}  // namespace

// Builds a new string while keeping a stack of open parentheses. For example "(A+1)^2" becomes
// "(A+1)**2": nothing precedes that '(', so its entry is false and the caret outside it is a
// power.
void CaretsToPowers(std::string& value)
{
    if (value.find('^') == std::string::npos) return;
    std::string out;
    out.reserve(value.size() + 8);
    // Per open parenthesis: whether it opens the names of V(...) or I(...), where a caret is
    // part of a node name (N^F) rather than a power.
    std::vector<bool> names;
    for (const char c : value) {
        if (c == '(') {
            // Walks back over blanks and identifier characters already copied, so "V (" finds the
            // name V just as "V(" does.
            std::size_t end = out.size();
            while (end > 0 && out[end - 1] == ' ') --end;
            std::size_t start = end;
            while (start > 0 && HasCharClass(out[start - 1], kCharIdent)) --start;
            names.push_back(start < end && TakesNamesOnly(CopyUpperCase(std::string_view(out).substr(start, end - start))));
        } else if (c == ')' && !names.empty()) {
            names.pop_back();
        }
        if (c == '^' && (names.empty() || !names.back())) {
            out += "**";
            continue;
        }
        out += c;
    }
    value.swap(out);
}

int PrepareTokenArray()
{
    NetlistReaderState& state = NetlistReader();
    try {
        if (!state.tokenArrayMade) {
            state.tokens.reserve(kInitialTokenSlots);
            state.tokenArrayMade = true;
        }
        state.tokens.clear();
        // An empty token alone marks an empty line.
        state.tokens.emplace_back();
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    return 0;
}

int TokenizeNetlistLine(std::string_view line)
{
    if (int status = PrepareTokenArray()) return status;
    NetlistReaderState& state = NetlistReader();
    std::vector<std::string>& tokens = state.tokens;
    std::vector<std::uint32_t>& starts = state.tokenStarts;
    // When this is false no start offsets are recorded, and TokenAsWritten returns the folded
    // token.
    state.tokensAsWritten = FoldsTo(state.lineAsWritten, line);
    try {
        tokens.clear();
        starts.clear();
        // A comment line yields just "*" and the terminator.
        if (!line.empty() && line.front() == '*') {
            tokens.emplace_back("*");
            tokens.emplace_back();
            return 0;
        }
        // The pending token is always a run of the line: each character either joins it or
        // ends it first, so it is kept as a place and length and copied out once.
        std::size_t pendingStart = 0;
        std::size_t pendingLength = 0;
        // After a ':' the pending token ends at the next character, so "A:B" yields "A:" and "B",
        // and "A::B" yields "A:", ":" and "B".
        bool afterColon = false;
        auto add = [&](std::size_t start, std::size_t length) {
            if (state.tokensAsWritten) starts.push_back(static_cast<std::uint32_t>(start));
            tokens.emplace_back(line.substr(start, length));
        };
        auto store = [&]() {
            if (pendingLength != 0) add(pendingStart, pendingLength);
            pendingLength = 0;
        };
        auto append = [&](std::size_t at) {
            if (pendingLength == 0) pendingStart = at;
            ++pendingLength;
        };
        std::size_t i = 0;
        // Text after ';' is ignored.
        for (; i < line.size() && line[i] != ';'; ++i) {
            const char c = line[i];
            const bool delimiter = IsTokenDelimiter(c);
            if (!delimiter && !afterColon) {
                append(i);
                if (c == ':') afterColon = true;
                continue;
            }
            store();
            afterColon = false;
            if (c == '"') {
                // A quoted string is one token with its quotes; an unclosed quote runs to the end
                // of the line.
                std::size_t close = line.find('"', i + 1);
                std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
                add(i, end - i);
                i = end - 1;
            } else if (c == ' ' || c == '\t') {
            } else if (delimiter) {
                add(i, 1);
            } else {
                append(i);
                if (c == ':') afterColon = true;
            }
        }
        store();
        // The empty terminator that TokenCount relies on.
        tokens.emplace_back();
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    return 0;
}

void FreeTokenArray()
{
    NetlistReaderState& state = NetlistReader();
    std::vector<std::string>().swap(state.tokens);
    state.tokenArrayMade = false;
}

const std::string& Token(int index)
{
    const std::vector<std::string>& tokens = NetlistReader().tokens;
    // An index out of range reads as the terminator.
    if (index < 0 || static_cast<std::size_t>(index) >= tokens.size()) return EmptyToken();
    return tokens[static_cast<std::size_t>(index)];
}

int TokenCount()
{
    const std::vector<std::string>& tokens = NetlistReader().tokens;
    int count = 0;
    while (static_cast<std::size_t>(count) < tokens.size() && !tokens[static_cast<std::size_t>(count)].empty()) ++count;
    return count;
}

std::vector<std::string>& TokenArray() { return NetlistReader().tokens; }

std::string TokenAsWritten(int index)
{
    const NetlistReaderState& state = NetlistReader();
    const std::string& token = Token(index);
    if (!state.tokensAsWritten || index < 0 || static_cast<std::size_t>(index) >= state.tokenStarts.size()) return token;
    const std::size_t start = state.tokenStarts[static_cast<std::size_t>(index)];
    const std::string& written = state.lineAsWritten;
    // The offset may not fit the written line after the array was rewritten; the folded token is
    // used then.
    if (start > written.size() || written.size() - start < token.size()) return token;
    // A parser that rewrote the array moved its tokens away from where they began.
    const std::string_view here = std::string_view(written).substr(start, token.size());
    return FoldsTo(here, token) ? std::string(here) : token;
}

void AppendBraceGroupToken(std::string& text, std::string_view token)
{
    // A blank goes only between two word characters: "{", "A", "+", "B", "}" join to "{A+B}",
    // while "{", "A", "B", "}" join to "{A B}".
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; };
    if (!text.empty() && !token.empty() && word(text.back()) && word(token.front())) text += ' ';
    text += token;
}

int JoinBraceGroupTokens()
{
    std::vector<std::string>& tokens = NetlistReader().tokens;
    try {
        for (std::size_t open = 0; open < tokens.size(); ++open) {
            if (tokens[open] != "{") continue;
            std::size_t close = open;
            // The scan stops at the empty terminator, so it never reads past the line.
            for (int depth = 0; close < tokens.size() && !tokens[close].empty(); ++close) {
                if (tokens[close] == "{") ++depth;
                if (tokens[close] == "}" && --depth == 0) break;
            }
            // An unbalanced '{' ends the joining with success; any groups after it stay split.
            if (close >= tokens.size() || tokens[close] != "}") return 0;
            std::string joined;
            for (std::size_t i = open; i <= close; ++i) AppendBraceGroupToken(joined, tokens[i]);
            // The group collapses into the slot of its '{', and the search resumes at the token
            // after it.
            tokens[open] = std::move(joined);
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                         tokens.begin() + static_cast<std::ptrdiff_t>(close) + 1);
        }
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    return 0;
}

}  // namespace kq5
