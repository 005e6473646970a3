#include "platform/disk_file_names.h"

#include <sys/stat.h>

#include "platform/win_types.h"

namespace win {

namespace {

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8Char(text, i, c);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// A name is converted a stretch of non-ASCII bytes at a time: a name the program joined from a
// folder it converted and a file name it kept in UTF-8 (or the other way round) still names the
// file, and ASCII, where both forms agree, never changes.
template <typename Convert>
std::string ConvertStretches(std::string_view name, Convert convert)
{
    std::string out;
    out.reserve(name.size() + name.size() / 4);
    std::size_t i = 0;
    while (i < name.size()) {
        if (static_cast<unsigned char>(name[i]) < 0x80) {
            out += name[i++];
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && static_cast<unsigned char>(name[end]) >= 0x80) ++end;
        out += convert(name.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string StretchToDisk(std::string_view stretch)
{
    return IsUtf8(stretch) ? std::string(stretch) : Cp1252ToUtf8(stretch);
}

std::string StretchFromDisk(std::string_view stretch)
{
    if (!IsUtf8(stretch)) return std::string(stretch);
    const std::string text = Utf8ToCp1252(stretch);
    // Kept as it is unless the program's form leads back to exactly these bytes: a character
    // without a Windows-1252 form would become '?', and Windows-1252 bytes that read as UTF-8
    // (the letters "Ã©") would go back to the disk as another name.
    return StretchToDisk(text) == stretch ? text : std::string(stretch);
}

}  // namespace

std::string DiskFileName(std::string_view name) { return ConvertStretches(name, StretchToDisk); }

std::string FileNameFromDisk(std::string_view name) { return ConvertStretches(name, StretchFromDisk); }

std::string ExistingDiskFileName(std::string_view name)
{
    std::string disk = DiskFileName(name);
    if (disk.size() == name.size()) return disk;
    struct stat st;
    const std::string raw(name);
    if (::stat(disk.c_str(), &st) == 0) return disk;
    if (::stat(raw.c_str(), &st) == 0) return raw;
    const std::size_t slash = raw.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return disk;
    const std::string rawFolder = raw.substr(0, slash);
    if (::stat(DiskFileName(rawFolder).c_str(), &st) != 0 && ::stat(rawFolder.c_str(), &st) == 0) return raw;
    return disk;
}

std::string TerminalText(std::string_view text) { return DiskFileName(text); }

}  // namespace win
