/*
 * Reads and writes the fields of a text file unit through one call per value. Each TransferField
 * overload checks whether the unit is open for writing: if so it prints the value and a comma or
 * line-end separator, and otherwise it reads the next field, trims its right end and parses it
 * into the value. A type code holds the field kind in its low four bits and flags such as
 * kFieldEndsLine above them. The composite helpers chain transfers in a fixed order and stop at
 * the first nonzero status, so a file must be read in the order it was written. Small binary
 * helpers move little-endian 16- and 32-bit words, raw blocks and length-prefixed strings.
 */
#include "core/field_stream.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "core/file_units.h"
#include "core/key_file.h"
#include "core/text_edit.h"

namespace kq5 {

namespace {

// Returned when a read throws std::bad_alloc.
constexpr int kMsgOutOfMemory = 15002;

// AtFieldEnd stops at a comma or a line end; AtLineEnd takes the whole line, commas included.
enum class Stop { AtFieldEnd, AtLineEnd };

// kFieldNone and kFieldSkip still write or consume a separator, but they carry no value.
bool IsTransferred(int typeCode)
{
    int type = typeCode & 0x0F;
    return type != kFieldNone && type != kFieldSkip;
}

// Text and string values may hold commas, so they run to the end of the line.
bool RunsToLineEnd(int typeCode)
{
    int type = typeCode & 0x0F;
    return type == kFieldText || type == kFieldString;
}

// A whole line up to its LF, found in the stream's buffer at once; the CR of a CR LF, or of a CR
// that ends the file, is no part of it (a CR within the line is). 15007 at the end of the file.
int ReadRawLine(std::FILE* stream, std::string& out)
{
    struct LineBuffer {
        char* data = nullptr;
        std::size_t size = 0;
        ~LineBuffer() { std::free(data); }
    };
    // One buffer per thread that getline grows and reuses across calls; its destructor frees it
    // when the thread exits.
    thread_local LineBuffer line;
    // getline returns -1 both at end of file and on failure, so errno is cleared first to pick out
    // ENOMEM.
    errno = 0;
    const ssize_t got = getline(&line.data, &line.size, stream);
    if (got < 0) {
        if (errno == ENOMEM) throw std::bad_alloc();
        return kMsgEndOfFile;
    }
    std::size_t n = static_cast<std::size_t>(got);
    // "ab\r\n" (got 4) becomes "ab", while "a\rb\n" becomes "a\rb".
    if (n > 0 && line.data[n - 1] == '\n') --n;
    if (n > 0 && line.data[n - 1] == '\r') --n;
    out.assign(line.data, n);
    // A very long line's room is not kept for the short ones after it.
    if (line.size > (64u << 10)) {
        std::free(line.data);
        line = LineBuffer{};
    }
    return 0;
}

// Reads characters up to the stop; a line end is LF or CR LF and is consumed with the stop. The
// text keeps trailing blanks; 15007 only when the file ended before any character. A unit's stream
// is never shared between threads, so a field's characters are taken without the stream's lock,
// and gathered in runs before they join the text.
int ReadRawUntil(std::FILE* stream, std::string& out, Stop stop)
{
    out.clear();
    if (stream == nullptr) return kMsgEndOfFile;
    if (stop == Stop::AtLineEnd) return ReadRawLine(stream, out);
    // Characters collect in this 256-byte run and are appended to out only when it fills, not one
    // at a time.
    char run[256];
    std::size_t held = 0;
    // Set by any character, the stop included, so a lone comma or LF yields an empty field with
    // status 0.
    bool stored = false;
    for (;;) {
        int c = getc_unlocked(stream);
        if (c == EOF) break;
        stored = true;
        if (c == '\n' || c == ',') break;
        // A CR before LF or end of file ends the field; before anything else it is pushed back and
        // kept, so "a\rb," gives "a\rb".
        if (c == '\r') {
            int next = getc_unlocked(stream);
            if (next == '\n' || next == EOF) break;
            std::ungetc(next, stream);
        }
        if (held == sizeof run) {
            out.append(run, held);
            held = 0;
        }
        run[held++] = static_cast<char>(c);
    }
    out.append(run, held);
    return stored ? 0 : kMsgEndOfFile;
}

// A stop character counts as read: an empty line is an empty field, not the end of the file.
int ReadTrimmed(int unit, std::string& out, Stop stop, bool honourLastError)
{
    FileUnit* slot = GetFileUnit(unit);
    out.clear();
    if (slot == nullptr) return kMsgEndOfFile;
    // A unit with a recorded error returns that error without reading; ReadUnitRawLine and
    // TransferMultilineText skip this check.
    if (honourLastError && slot->lastError != 0) return slot->lastError;
    int status = ReadRawUntil(slot->stream.get(), out, stop);
    TrimRight(out);
    return status;
}

bool IsWriting(int unit)
{
    const FileUnit* slot = GetFileUnit(unit);
    return slot != nullptr && slot->mode == kUnitWriting;
}

int WriteSeparator(int unit, int typeCode)
{
    // The writer's flags set the record layout that the reader later splits on.
    return UnitPrintf(unit, "%s", (typeCode & kFieldEndsLine) ? "\n" : ",");
}

void WriteValue(int unit, std::int32_t value) { UnitPrintf(unit, "%d", value); }
// %g keeps six significant digits, so 3.14159265 is written as 3.14159.
void WriteValue(int unit, double value) { UnitPrintf(unit, "%g", value); }
void WriteValue(int unit, const std::string& value) { WriteUnitText(unit, value); }

// The narrowing casts wrap: "300" read into a uint8_t gives 44.
void ParseValue(const std::string& field, std::uint8_t& value) { value = static_cast<std::uint8_t>(TextToInt(field)); }
void ParseValue(const std::string& field, std::int16_t& value) { value = static_cast<std::int16_t>(TextToInt(field)); }
void ParseValue(const std::string& field, std::int32_t& value) { value = TextToInt(field); }
// Text that is not a number parses as 0.
void ParseValue(const std::string& field, double& value) { value = std::strtod(field.c_str(), nullptr); }
void ParseValue(const std::string& field, std::string& value) { value = field; }

template <class T>
int TransferValue(int unit, T& value, int typeCode)
{
    if (IsWriting(unit)) {
        if (IsTransferred(typeCode)) {
            // Strings and doubles are written as they are; every integer kind is widened to int32
            // and printed with %d.
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, double>)
                WriteValue(unit, value);
            else
                WriteValue(unit, static_cast<std::int32_t>(value));
        }
        return WriteSeparator(unit, typeCode);
    }
    std::string field;
    Stop stop = RunsToLineEnd(typeCode) ? Stop::AtLineEnd : Stop::AtFieldEnd;
    int status;
    try {
        status = ReadTrimmed(unit, field, stop, true);
    } catch (const std::bad_alloc&) {
        return kMsgOutOfMemory;
    }
    // On failure the value keeps what it held before.
    if (status != 0) return status;
    // Skipped and empty fields are read and then dropped.
    if (IsTransferred(typeCode)) ParseValue(field, value);
    return 0;
}

}  // namespace

int TransferField(int unit, std::uint8_t& value, int typeCode) { return TransferValue(unit, value, typeCode); }
int TransferField(int unit, std::int16_t& value, int typeCode) { return TransferValue(unit, value, typeCode); }
int TransferField(int unit, std::int32_t& value, int typeCode) { return TransferValue(unit, value, typeCode); }
int TransferField(int unit, double& value, int typeCode) { return TransferValue(unit, value, typeCode); }
int TransferField(int unit, std::string& value, int typeCode) { return TransferValue(unit, value, typeCode); }

// Keeps the flags but clears the kind bits, and a local stands in for the value.
int TransferField(int unit, std::nullptr_t, int typeCode)
{
    std::int32_t unused = 0;
    return TransferValue(unit, unused, typeCode & ~0x0F);
}

// Writes a bare newline; when reading, it consumes up to the next comma or line end.
int TransferEmptyField(int unit) { return TransferField(unit, nullptr, kFieldNone | kFieldEndsLine); }

// Stops at the first nonzero status; when n <= 0 it returns 0.
int TransferEmptyFields(int unit, int n)
{
    int status = 0;
    for (int i = 0; i < n && status == 0; ++i) status = TransferEmptyField(unit);
    return status;
}

// When writing, target is set to value so that it equals what was written; when reading, value is
// ignored and target gets the parsed number.
int TransferIntLine(int unit, std::int32_t value, std::int32_t& target)
{
    if (IsWriting(unit)) target = value;
    return TransferField(unit, target, kFieldInt | kFieldEndsLine);
}

int TransferDoubleLine(int unit, double value, double& target)
{
    if (IsWriting(unit)) target = value;
    return TransferField(unit, target, kFieldDouble | kFieldEndsLine);
}

// When reading, the whole line is consumed and not parsed.
int TransferDummyIntLine(int unit)
{
    if (IsWriting(unit)) return UnitPrintf(unit, "0\n");
    std::string line;
    return ReadUnitLineText(unit, line);
}

// The flags go only to the second field, so TransferRect writes "left,top,right,bottom" followed
// by one newline.
int TransferLongPair(int unit, std::int32_t& first, std::int32_t& second, int flags)
{
    int status = TransferField(unit, first, kFieldLong);
    if (status != 0) return status;
    return TransferField(unit, second, kFieldLong | flags);
}

int TransferRect(int unit, win::RECT& rect)
{
    int status = TransferLongPair(unit, rect.left, rect.top, 0);
    if (status != 0) return status;
    return TransferLongPair(unit, rect.right, rect.bottom, kFieldEndsLine);
}

// Reading parses the whole line with ParseVersionNumber, the counterpart of FormatVersionNumber
// used when writing.
int TransferVersionLine(int unit, std::int32_t value, std::int32_t& target)
{
    if (IsWriting(unit)) {
        target = value;
        return UnitPrintf(unit, "%s\n", FormatVersionNumber(value).c_str());
    }
    std::string line;
    int status = ReadUnitLineText(unit, line);
    if (status == 0) target = ParseVersionNumber(line);
    return status;
}

// Line breaks are packed into single markers so that the text fits on one line; reading ignores a
// recorded unit error.
int TransferMultilineText(int unit, std::string& text)
{
    try {
        if (IsWriting(unit)) {
            WriteUnitText(unit, PackLineBreaks(text));
            return UnitPrintf(unit, "\n");
        }
        text.clear();
        std::string line;
        int status = ReadTrimmed(unit, line, Stop::AtLineEnd, false);
        // At end of file the line is empty, so text ends up empty while the end-of-file status is
        // returned.
        text = UnpackLineBreaks(line);
        return status;
    } catch (const std::bad_alloc&) {
        text.clear();
        return kMsgOutOfMemory;
    }
}

int ReadUnitField(int unit, std::string& field) { return ReadTrimmed(unit, field, Stop::AtFieldEnd, true); }
int ReadUnitLineText(int unit, std::string& line) { return ReadTrimmed(unit, line, Stop::AtLineEnd, true); }
int ReadUnitRawLine(int unit, std::string& line) { return ReadTrimmed(unit, line, Stop::AtLineEnd, false); }

// strtol gives 0 for text that is not a number; "5000000000" ends up as INT32_MAX whether long is
// 32 or 64 bits wide.
std::int32_t TextToInt(std::string_view text)
{
    long value = std::strtol(std::string(text).c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// CR LF, a lone CR and a lone LF each become one marker, so "a\r\nb\nc" has two markers; unpacking
// turns every one of them into CR LF.
std::string PackLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out.push_back(kPackedLineBreak);
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            // A bare line feed is a line break too: dropping it would join the two lines.
            out.push_back(kPackedLineBreak);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string UnpackLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == kPackedLineBreak)
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

// The low byte comes first.
std::uint16_t ReadWord16(std::FILE* stream)
{
    unsigned char bytes[2] = {};
    std::size_t got = std::fread(bytes, 1, sizeof bytes, stream);
    (void)got;  // a short read leaves zero bytes; the caller checks the stream
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadWord32(std::FILE* stream)
{
    // The low word comes first.
    std::uint32_t low = ReadWord16(stream);
    std::uint32_t high = ReadWord16(stream);
    return low | (high << 16);
}

int WriteWord16(std::FILE* stream, std::uint16_t value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    return std::fwrite(bytes, 1, sizeof bytes, stream) == sizeof bytes ? 0 : kMsgCloseFailed;
}

int WriteWord32(std::FILE* stream, std::uint32_t value)
{
    if (int status = WriteWord16(stream, static_cast<std::uint16_t>(value & 0xFFFF))) return status;
    return WriteWord16(stream, static_cast<std::uint16_t>(value >> 16));
}

// Returns fread's item count: 1 for the whole block and 0 otherwise; an empty block reports 1
// without touching the stream.
int ReadBlock(std::span<char> block, std::FILE* stream)
{
    if (block.empty()) return 1;
    return static_cast<int>(std::fread(block.data(), block.size(), 1, stream));
}

int WriteBlock(std::span<const char> block, std::FILE* stream)
{
    if (block.empty()) return 1;
    return static_cast<int>(std::fwrite(block.data(), block.size(), 1, stream));
}

// The text is cut to 65535 bytes so that its length fits the 16-bit prefix.
int WriteCountedString(std::string_view text, std::FILE* stream)
{
    std::string_view kept = text.substr(0, 0xFFFF);
    if (int status = WriteWord16(stream, static_cast<std::uint16_t>(kept.size()))) return status;
    return WriteBlock(kept, stream) == 1 ? 0 : kMsgCloseFailed;
}

}  // namespace kq5
