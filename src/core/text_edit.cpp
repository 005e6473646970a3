/*
 * In-place editing and scanning of texts, where a blank is the space character alone and case
 * folding is ASCII only. The editing functions change the string they are handed and return that
 * same string, so calls chain, as Trim does. The copying, searching and line-reading functions
 * take string_views and leave their source alone.
 */
#include "core/text_edit.h"

#include <algorithm>

namespace kq5 {

namespace {

constexpr char kBlank = ' ';

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string& TrimRight(std::string& text)
{
    // For an all-blank or empty text the search gives npos and erase(0) empties it; for "ab  " the
    // last non-blank is at 1, so everything from 2 on goes.
    std::size_t last = text.find_last_not_of(kBlank);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string& TrimLeft(std::string& text)
{
    // For an all-blank text find_first_not_of gives npos; taking the minimum with the size erases
    // the whole text.
    text.erase(0, std::min(text.find_first_not_of(kBlank), text.size()));
    return text;
}

std::string& Trim(std::string& text)
{
    // Trimming the right first means the left erase shifts only the characters that are kept.
    return TrimLeft(TrimRight(text));
}

std::string& ReplaceChar(std::string& text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

std::string& RemoveChar(std::string& text, char c)
{
    std::erase(text, c);
    return text;
}

std::string& CollapseBlankRuns(std::string& text)
{
    // The predicate treats a blank that follows a blank as a duplicate, so "a   b" becomes "a b";
    // a leading or trailing run shrinks to one blank rather than vanishing.
    auto end = std::unique(text.begin(), text.end(),
                           [](char a, char b) { return a == kBlank && b == kBlank; });
    text.erase(end, text.end());
    return text;
}

std::string& PadToWidth(std::string& text, std::size_t width)
{
    text.resize(width, kBlank);
    return text;
}

std::optional<std::string> SplitAtChar(std::string& text, char c)
{
    std::size_t at = text.find(c);
    if (at == std::string::npos) return std::nullopt;
    // The rest is copied before the cut: "a=b=c" split at '=' leaves "a" and returns "b=c". A
    // separator at the very end returns an empty string, not nothing.
    std::string rest = text.substr(at + 1);
    text.erase(at);
    return rest;
}

std::size_t FindText(std::string_view text, std::string_view sought)
{
    // This guard makes an empty text give npos even for an empty sought text, which std::search
    // would otherwise find at position 0.
    if (text.empty()) return std::string_view::npos;
    auto found = std::search(text.begin(), text.end(), sought.begin(), sought.end(),
                             [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    return found == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(found - text.begin());
}

std::string CopyUntilChar(std::string_view source, char stop)
{
    return std::string(source.substr(0, source.find(stop)));
}

std::string CopyFirstWord(std::string_view source)
{
    return CopyUntilChar(source, kBlank);
}

bool NextTextLine(std::string_view text, std::size_t& position, std::string_view& line)
{
    if (position >= text.size()) return false;
    std::size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(position, end - position);
    // After the last line the position can reach size + 1, and the next call then reports the end.
    // A text ending in LF yields no empty last line, while "a\n\nb" yields "a", "" and "b".
    position = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

}  // namespace kq5
