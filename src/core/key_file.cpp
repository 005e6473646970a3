/*
 * Reads and writes the program's sectioned key=value text files through numbered file units.
 * Writers emit a "[name]" header, then one line per key, turning ints, doubles, version numbers,
 * Yes/No and On/Off flags, window placements and fonts into text; they pass on what UnitPrintf
 * returns, the unit's last error. Readers take one line at a time with ReadKeyLine and split it at
 * its first '=' with SplitKeyLine. They then peel comma-separated numbers off the value with
 * SplitKeyValue, or look up named "key=value" items inside a list value. Transfer section markers
 * are either written or checked, depending on whether the unit is writing.
 */
#include "core/key_file.h"

#include <cstdlib>

#include "core/char_classes.h"
#include "core/field_stream.h"
#include "core/file_units.h"
#include "core/format.h"
#include "core/text_edit.h"

namespace kq5 {

namespace {

// The printf precision of "%.*s" must be an int, and a string_view need not end in a zero, so
// every key is printed with this length.
int KeyLength(std::string_view key) { return static_cast<int>(key.size()); }

// The text without its leading and trailing blanks, as Trim leaves it, without a copy.
std::string_view TrimmedView(std::string_view text)
{
    // Only spaces count as blanks; a tab stays. A text of nothing but spaces gives an empty view.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

int WriteSection(int unit, std::string_view name)
{
    const FileUnit* slot = GetFileUnit(unit);
    // A blank line goes before each section except one written at offset 0, so a file never starts
    // with an empty line. A unit without a stream gets no blank line.
    if (slot != nullptr && slot->stream && std::ftell(slot->stream.get()) != 0) UnitPrintf(unit, "\n");
    return UnitPrintf(unit, "[%.*s]\n", KeyLength(name), name.data());
}

int WriteKeyString(int unit, std::string_view key, std::string_view value)
{
    // An empty value is written as the bare key with no '='. SplitKeyLine reads such a line back
    // as that key with an empty value.
    if (value.empty()) return UnitPrintf(unit, "%.*s\n", KeyLength(key), key.data());
    // ReadNonEmptyTextLine applies the matching UnpackLineBreaks to a line it reads back.
    std::string packed = PackLineBreaks(value);
    return UnitPrintf(unit, "%.*s=%s\n", KeyLength(key), key.data(), packed.c_str());
}

int WriteKeyInt(int unit, std::string_view key, int value)
{
    return UnitPrintf(unit, "%.*s=%d\n", KeyLength(key), key.data(), value);
}

int WriteKeyDouble(int unit, std::string_view key, double value)
{
    // %g keeps six significant digits, so 3.14159265 is written as 3.14159.
    return UnitPrintf(unit, "%.*s=%g\n", KeyLength(key), key.data(), value);
}

int WriteKeyVersion(int unit, std::string_view key, std::int32_t version)
{
    // For example, 0x00030014 (major 3, minor 20) is written as "3.20".
    return WriteKeyString(unit, key, FormatVersionNumber(version));
}

int WriteKeyYesNo(int unit, std::string_view key, bool flag) { return WriteKeyString(unit, key, flag ? "Yes" : "No"); }
int WriteKeyOnOff(int unit, std::string_view key, bool flag) { return WriteKeyString(unit, key, flag ? "On" : "Off"); }

int WriteKeyPlacement(int unit, std::string_view key, const win::WINDOWPLACEMENT& placement)
{
    const win::RECT& normal = placement.rcNormalPosition;
    // Ten numbers follow the key; ReadKeyPlacement reads them back in this same order.
    return UnitPrintf(unit, "%.*s=%d,%d, %d,%d, %d,%d, %d,%d,%d,%d\n", KeyLength(key), key.data(),
                      static_cast<int>(placement.flags), static_cast<int>(placement.showCmd),
                      placement.ptMinPosition.x, placement.ptMinPosition.y, placement.ptMaxPosition.x,
                      placement.ptMaxPosition.y, normal.left, normal.top, normal.right, normal.bottom);
}

int WriteKeyFont(int unit, std::string_view key, const FontSpec& font)
{
    std::string face = FaceName(font.face);
    // The face is written by name; ReadKeyFont finds it again with FindFontFace.
    return UnitPrintf(unit, "%.*s=Height=%d,FStyle=%d,Color=%d,Name=%s\n", KeyLength(key), key.data(), font.height,
                      font.style, font.color, face.c_str());
}

int WriteFontChanges(int unit, const FontSpec& font, const FontSpec& defaultFont)
{
    // Only the four fields that differ from the default are written, each as a key of its own. The
    // result is the status of the last write, which already carries any earlier failure on the
    // unit.
    if (!FontsDiffer(font, defaultFont)) return 0;
    int status = 0;
    if (font.height != defaultFont.height) status = WriteKeyInt(unit, "Height", font.height);
    if (font.style != defaultFont.style) status = WriteKeyInt(unit, "FStyle", font.style);
    if (font.color != defaultFont.color) status = WriteKeyInt(unit, "Color", font.color);
    if (font.face != defaultFont.face) status = WriteKeyString(unit, "Font", FaceName(font.face));
    return status;
}

int ReadKeyLine(int unit, std::string& line)
{
    for (;;) {
        int status = ReadUnitLineText(unit, line);
        // At the end of the file the result is 0 with the line emptied.
        if (status == kMsgEndOfFile) {
            line.clear();
            return 0;
        }
        if (status != 0) return status;
        // The comment test looks at the line as written: " ;x" is not a comment.
        if (line.empty() || line.front() == ';') continue;
        Trim(line);
        return 0;
    }
}

int ReadNonEmptyTextLine(int unit, std::string& text)
{
    for (;;) {
        std::string line;
        int status = ReadUnitRawLine(unit, line);
        // As with ReadKeyLine, the end of the file gives 0 with the text empty.
        if (status == kMsgEndOfFile) {
            text.clear();
            return 0;
        }
        if (status != 0) return status;
        if (line.empty()) continue;
        text = UnpackLineBreaks(line);
        return 0;
    }
}

void SplitKeyLine(std::string_view line, std::string& key, std::string& value)
{
    std::size_t equals = line.find('=');
    // Assigned in place: the key and value texts of a settings file's hundreds of lines reuse
    // the caller's storage.
    key.assign(TrimmedView(line.substr(0, equals)));
    // Keys are compared in upper case: " Height = 12 " gives "HEIGHT" and "12". Only the first '='
    // splits the line, so "a=b=c" gives "A" and "b=c". A line without '=' becomes the key, with an
    // empty value.
    for (char& c : key) c = ToUpperChar(c);
    if (equals == std::string_view::npos)
        value.clear();
    else
        value.assign(TrimmedView(line.substr(equals + 1)));
}

std::string& SplitKeyValue(std::string& destination, std::string& text)
{
    // Leading spaces are skipped but trailing ones are kept: " 3 ,4" gives "3 " and leaves "4".
    // The last item leaves the text empty.
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) start = text.size();
    std::size_t comma = text.find(',', start);
    destination = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return destination;
}

int ReadKeyInt(std::string& text)
{
    std::string item;
    // Each call consumes one item from the text; once the items are used up, TextToInt gets an
    // empty string.
    return TextToInt(SplitKeyValue(item, text));
}

double ReadKeyDouble(std::string& text)
{
    std::string item;
    // strtod gives 0.0 for an item that is not a number.
    return std::strtod(SplitKeyValue(item, text).c_str(), nullptr);
}

void ReadKeyPlacement(std::string_view text, win::WINDOWPLACEMENT& placement)
{
    // Every field is reset first, so fields missing from the text stay zero.
    placement = win::WINDOWPLACEMENT{};
    placement.length = 0;
    std::string rest(text);
    placement.flags = static_cast<win::UINT>(ReadKeyInt(rest));
    placement.showCmd = static_cast<win::UINT>(ReadKeyInt(rest));
    placement.ptMinPosition.x = ReadKeyInt(rest);
    placement.ptMinPosition.y = ReadKeyInt(rest);
    placement.ptMaxPosition.x = ReadKeyInt(rest);
    placement.ptMaxPosition.y = ReadKeyInt(rest);
    win::RECT& normal = placement.rcNormalPosition;
    normal.left = ReadKeyInt(rest);
    normal.top = ReadKeyInt(rest);
    normal.right = ReadKeyInt(rest);
    normal.bottom = ReadKeyInt(rest);
    // Without a normal rectangle the placement stays marked invalid.
    if (normal.left != normal.right) placement.length = sizeof(win::WINDOWPLACEMENT);
}

namespace {

// Calls visit(key, value) for each "key=value" item of a list, in order, until it returns true.
template <class Visit>
void ForEachListItem(std::string_view text, Visit visit)
{
    std::string_view rest = text;
    while (!rest.empty()) {
        // A comma is searched for only in the value after an item's '=', so a value cannot hold a
        // comma. "Height=12,FStyle=1" visits ("Height","12") and then ("FStyle","1"). An item
        // without '=' gets an empty value and ends the walk.
        const std::size_t equals = rest.find('=');
        const std::string_view itemKey = TrimmedView(rest.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : TrimmedView(rest.substr(equals + 1));
        const std::size_t comma = value.find(',');
        if (visit(itemKey, TrimmedView(value.substr(0, comma)))) return;
        if (comma == std::string_view::npos) return;
        rest = value.substr(comma + 1);
    }
}

}  // namespace

std::string GetListKeyValue(std::string_view text, std::string_view key)
{
    std::string found;
    // Key names are compared case-insensitively and the first match wins. A missing key and an
    // empty value both give an empty string.
    ForEachListItem(text, [&](std::string_view itemKey, std::string_view value) {
        if (!EqualsNoCase(itemKey, key)) return false;
        found.assign(value);
        return true;
    });
    return found;
}

int GetListKeyInt(std::string_view text, std::string_view key) { return TextToInt(GetListKeyValue(text, key)); }

void ReadKeyFont(std::string_view value, FontSpec& font)
{
    // One walk over the items; the first of each key counts, as GetListKeyValue finds it.
    static constexpr std::string_view kKeys[] = {"Height", "FStyle", "Color", "Name"};
    std::string_view items[std::size(kKeys)];
    bool seen[std::size(kKeys)] = {};
    // The visitor always returns false, so the whole list is walked once. The seen flags keep the
    // first value of each key.
    ForEachListItem(value, [&](std::string_view itemKey, std::string_view itemValue) {
        for (std::size_t k = 0; k < std::size(kKeys); ++k) {
            if (!seen[k] && EqualsNoCase(itemKey, kKeys[k])) {
                seen[k] = true;
                items[k] = itemValue;
            }
        }
        return false;
    });
    // A key that is absent or has an empty value leaves that field of the font as it was.
    if (!items[0].empty()) font.height = static_cast<std::int16_t>(TextToInt(items[0]));
    if (!items[1].empty()) font.style = static_cast<std::uint8_t>(TextToInt(items[1]));
    if (!items[2].empty()) font.color = ReadColorIndex(items[2]);
    if (!items[3].empty()) font.face = static_cast<std::int16_t>(FindFontFace(items[3]));
}

std::uint8_t ReadColorIndex(std::string_view text)
{
    std::int32_t index = TextToInt(text);
    // Out-of-range values are clamped: "70" gives 63 and "-3" gives 0.
    if (index < 0) return 0;
    if (index > 63) return 63;  // the colour table has 64 entries
    return static_cast<std::uint8_t>(index);
}

bool IsYes(std::string_view value) { return EqualsNoCase(value, "Yes"); }
bool IsOn(std::string_view value) { return EqualsNoCase(value, "On"); }

std::int32_t ParseVersionNumber(std::string_view text)
{
    // The major number is kept to 16 bits and shifted into the upper half.
    std::uint32_t major = static_cast<std::uint32_t>(TextToInt(text)) & 0xFFFF;
    std::uint32_t minor = 0;
    std::size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
        if (digit(dot + 1)) {
            // Only two digits after the dot count, and a single digit is taken as tens. "3.2"
            // gives minor 20, "3.25" gives 25, and "3.256" also gives 25; "3.2" packs to
            // 0x00030014.
            minor = static_cast<std::uint32_t>(text[dot + 1] - '0') * 10;
            if (digit(dot + 2)) minor += static_cast<std::uint32_t>(text[dot + 2] - '0');
        }
    }
    return static_cast<std::int32_t>((major << 16) | minor);
}

std::string FormatVersionNumber(std::int32_t version)
{
    std::uint32_t packed = static_cast<std::uint32_t>(version);
    // The minor half is printed with at least two digits, so minor 5 comes out as "3.05".
    return StrPrintf("%u.%02u", packed >> 16, packed & 0xFFFF);
}

int TransferSectionMarker(int unit, std::string_view name)
{
    std::string lowered(name);
    for (char& c : lowered) c = ToLowerChar(c);
    // For example, the name "Nets" gives the marker ":**** nets ****".
    std::string marker = ":**** " + lowered + " ****";
    const FileUnit* slot = GetFileUnit(unit);
    if (slot != nullptr && slot->mode == kUnitWriting) return UnitPrintf(unit, "%s\n", marker.c_str());
    // The whole line is compared: a longer line is a different marker, not one to cut.
    std::string line;
    int status = ReadUnitLineText(unit, line);
    // When the line is not the marker, the result is kMsgBadFormat even if the read itself failed.
    // The read status comes back only when the line matches.
    if (line != marker) return kMsgBadFormat;
    return status;
}

}  // namespace kq5
