/*
 * Out-of-line parts of the little-endian reader and writer, helpers that patch or peek a value at
 * a fixed offset, and the capped read of a whole library file.
 */
#include "document/binary_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/file_units.h"
#include "platform/disk_file_names.h"

namespace kq5 {

std::uint64_t ByteReader::FellShort()
{
    ok_ = false;
    // Jumping to the end leaves remaining() at zero, so later reads fail too.
    pos_ = bytes_.size();
    return 0;
}

std::string_view ByteReader::Bytes(std::size_t n)
{
    // A failed reader stays failed; n of 0 succeeds while ok.
    if (!ok_ || remaining() < n) {
        FellShort();
        return {};
    }
    const std::string_view out = bytes_.substr(pos_, n);
    pos_ += n;
    return out;
}

void ByteWriter::Unsigned(std::uint64_t v, int size)
{
    // Lowest byte first: v 0x1234 with size 2 appends 0x34, then 0x12.
    for (int i = 0; i < size; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU16At(std::string& bytes, std::size_t at, std::uint16_t v)
{
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

void PutU32At(std::string& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint16_t GetU16At(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::int32_t GetI32At(std::string_view bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)])) << (8 * i);
    // Bytes FF FF FF FF give -1 after the cast.
    return static_cast<std::int32_t>(v);
}

int ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int status = ReadFileText(path, bytes, kLibraryFileMax);
    // ReadFileText's over-cap status, the file-error base plus EFBIG, becomes 15009.
    return status == kMsgFileErrorBase + EFBIG ? 15009 : status;
}

}  // namespace kq5
