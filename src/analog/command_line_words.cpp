/*
 * Splits command-line and command-file lines into arguments and switches by editing the line in
 * place. Each call takes out one item and trims the ends of what is left. Taking an argument
 * passes over switch words and leaves them in the line, so switches and arguments can be taken in
 * either order. A word that begins with "/" is treated as a switch unless IsAbsolutePathWord finds
 * it on disk, so parsing consults the file system.
 */
#include "analog/command_line_words.h"

#include <filesystem>
#include <system_error>

#include "core/char_classes.h"
#include "platform/disk_file_names.h"


namespace kq5 {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The blank-delimited word of the line around position `at`.
std::string_view WordAround(const std::string& line, std::size_t at)
{
    // Expects `at` on a non-blank character. The word stops at the first blank on either side, so
    // the word around the second slash of "/T/P" is the whole "/T/P".
    std::size_t begin = at;
    while (begin > 0 && !IsBlank(line[begin - 1])) --begin;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return std::string_view(line).substr(begin, end - begin);
}

void TrimLine(std::string& line)
{
    std::size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin])) ++begin;
    std::size_t end = line.size();
    while (end > begin && IsBlank(line[end - 1])) --end;
    line = line.substr(begin, end - begin);
}

// Position of the first case-blind occurrence of the word where a switch can stand: inside a word
// that begins with "/" and is not a path ("dir/sub.cir" holds no "/S").
std::size_t FindSwitchText(const std::string& line, std::string_view word)
{
    if (word.empty() || word.size() > line.size()) return std::string::npos;
    // Every position is tried, not only the starts of words. So in "/T/S" the switch "/S" is found
    // at position 2.
    for (std::size_t at = 0; at + word.size() <= line.size(); ++at) {
        if (!EqualsNoCase(std::string_view(line).substr(at, word.size()), word)) continue;
        const std::string_view around = WordAround(line, at);
        // A match inside a plain argument ("file/s") or inside an absolute path is passed over,
        // and the scan goes on.
        if (around.front() != '/' || IsAbsolutePathWord(around)) continue;
        return at;
    }
    return std::string::npos;
}

}  // namespace

bool IsAbsolutePathWord(std::string_view word)
{
    if (word.size() < 2 || word.front() != '/') return false;
    // With the error_code overloads, a missing or unreadable path gives false rather than an
    // exception.
    std::error_code error;
    const std::filesystem::path path{win::ExistingDiskFileName(word)};
    if (std::filesystem::exists(path, error)) return true;
    // `last > 0` needs a slash after the first one. So "/tmp/amp.cir" is tested for the directory
    // "/tmp", while "/S" counts only if it exists itself.
    const std::size_t last = word.find_last_of('/');
    return last > 0 && std::filesystem::is_directory(win::ExistingDiskFileName(word.substr(0, last)), error);
}

int TakeSwitch(std::string& line, std::string_view word)
{
    int result = -1;
    // Only the first occurrence is judged. If its word is longer (as "/Sx" is when looking for
    // "/S"), nothing is erased and the result is -1.
    const std::size_t at = FindSwitchText(line, word);
    if (at != std::string::npos) {
        std::size_t wordEnd = at + 1;
        while (wordEnd < line.size() && line[wordEnd] != '/' && !IsBlank(line[wordEnd])) ++wordEnd;
        if (wordEnd == at + word.size()) {
            // Only the switch text is erased. So "a /S b" becomes "a  b": the two inner blanks
            // stay, and only the ends are trimmed.
            line.erase(at, word.size());
            result = static_cast<int>(at);
        }
    }
    TrimLine(line);
    return result;
}

int TakeSwitchChar(std::string& line, char letter)
{
    const char word[] = {'/', letter, '\0'};
    return TakeSwitch(line, word);
}

std::string TakeCommandLineArg(std::string& line)
{
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i < line.size() && line[i] == '/' && !IsAbsolutePathWord(WordAround(line, i))) {
            while (i < line.size() && !IsBlank(line[i])) ++i;
            continue;
        }
        break;
    }
    if (i >= line.size()) return {};
    std::string arg;
    std::size_t end;
    // For example, `"a""b" rest` gives the argument `a"b` and leaves `rest`. An empty pair `""`
    // gives an empty argument, the same result as no argument at all.
    if (line[i] == '"') {
        // Inside the quotes a doubled quote is one quote of the name.
        end = i + 1;
        while (end < line.size()) {
            if (line[end] != '"') {
                arg += line[end++];
            } else if (end + 1 < line.size() && line[end + 1] == '"') {
                arg += '"';
                end += 2;
            } else {
                ++end;
                break;
            }
        }
    } else {
        end = i;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        arg = line.substr(i, end - i);
    }
    // Only the argument's own span is erased, so switch words passed over before it stay in the
    // line.
    line.erase(i, end - i);
    TrimLine(line);
    return arg;
}

}  // namespace kq5
