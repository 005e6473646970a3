#pragma once
// The token array that every SPICE-text reader shares: one logical line split at blanks and at
// the delimiters , = ( ) " { } | (each of those but the blank a token of its own), a word ending
// in ':' ("PARAMS:") being one token, a double-quoted text one token with its quotes. The token
// after the last one is always empty, so parsers walk until they meet an empty token.
#include <string>
#include <string_view>
#include <vector>

#include "core/char_classes.h"

namespace kq5 {

// Makes the array when it does not exist and empties its first tokens. 0 or 15002.
int PrepareTokenArray();
// Fills the array from one logical line. 0, or 15002 when memory runs out.
int TokenizeNetlistLine(std::string_view line);
void FreeTokenArray();

// Token i of the last line; the empty text past the end.
const std::string& Token(int index);
// The number of tokens before the empty end token.
int TokenCount();
// Token i as the user wrote it (a file name), when the array holds the last logical line read;
// else the token as it stands.
std::string TokenAsWritten(int index);
// The whole array, for parsers that rewrite a line in place.
std::vector<std::string>& TokenArray();
// Makes each closed brace group one token ("{", "TS", "*2", "}" becomes "{TS*2}"), for lines whose
// values stand at fixed token places. 0 or 15002.
int JoinBraceGroupTokens();

// Appends a token of a brace group to the group's text. The blank that parted two words on the
// line (0.5 AND V(1)) is put back between them: glued, they would read as one unknown name.
void AppendBraceGroupToken(std::string& text, std::string_view token);

// True when the character ends a token (the token-delimiter class).
inline bool IsTokenDelimiter(char c) { return c == '\t' || HasCharClass(c, kCharSeparator); }

// Turns every '^' of a value written in SPICE text into "**": there it raises to a power,
// where the program's own expressions read it as exclusive or. A caret inside the names of
// V(...) or I(...) belongs to a node name and stays.
void CaretsToPowers(std::string& value);

}  // namespace kq5
