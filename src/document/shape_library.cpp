/*
 * Keeps the shape library in memory and moves it to and from its binary file. Each shape is owned
 * by a `records` entry, and `table` maps a shape index to that record by raw pointer; lookups
 * never return slot 0. Parsing checks the header, every record's index, name, extent and data, and
 * the reference graph, and clears the whole library on any failure. Saving serializes the records
 * again, but first compares the file's time with the one taken at the last read or write and asks
 * before replacing a changed file. A static current-shape pointer is cleared whenever its record
 * is removed or its library is cleared.
 */
#include "document/shape_library.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "core/error_context.h"
#include "ui/frame_state.h"
#include "document/settings_file.h"
#include "core/char_classes.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "document/file_names.h"
#include "platform/message_box.h"
#include "document/binary_io.h"
#include "document/shape_data.h"

namespace kq5 {
namespace {

constexpr std::uint16_t kShapeFileVersion = 8;
constexpr std::uint16_t kOldShapeFileVersion = 7;
// The fixed part of a record: 2 bytes of index, 16 of name, 16 of extent (four 32-bit values) and
// 4 of data length, 38 in all.
constexpr std::size_t kShapeRecordHeader = 38;

// The current shape points into some library's `records`, so every path that frees a record clears
// it first.
ShapeRecord*& CurrentShapeSlot()
{
    static ShapeRecord* current = nullptr;
    return current;
}

void ClearLibrary(ShapeLibrary& library)
{
    // The current shape is cleared only when it belongs to the library being cleared, so clearing
    // another library leaves it alone.
    if (CurrentShapeSlot() && std::any_of(library.records.begin(), library.records.end(),
                                          [](const auto& r) { return r.get() == CurrentShapeSlot(); }))
        CurrentShapeSlot() = nullptr;
    library.records.clear();
    library.table.clear();
}

// Every shape reachable from one through its references must not lead back to it: the drawing
// and the editor follow references recursively.
bool HasReferenceCycle(const ShapeLibrary& library)
{
    // Edges are built once per table slot from each shape's data, so the walk below follows
    // indices and never reparses data.
    const std::size_t n = library.table.size();
    std::vector<std::vector<int>> edges(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (library.table[i]) ShapeDataReferences(library.table[i]->data, edges[i]);
    }
    // 0 unvisited, 1 on the current path, 2 done.
    std::vector<std::uint8_t> state(n, 0);
    // An iterative depth-first walk whose stack holds a node and its next edge position, so deep
    // reference chains cannot exhaust the call stack. With shape 1 referring to 2 and 2 referring
    // to 1, the walk marks 1, pushes 2, then finds 1 still marked as on the path and reports a
    // cycle.
    std::vector<std::pair<int, std::size_t>> stack;
    for (std::size_t start = 0; start < n; ++start) {
        if (state[start] != 0 || !library.table[start]) continue;
        stack.emplace_back(static_cast<int>(start), 0);
        state[start] = 1;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            const auto& out = edges[static_cast<std::size_t>(node)];
            if (next >= out.size()) {
                state[static_cast<std::size_t>(node)] = 2;
                stack.pop_back();
                continue;
            }
            // The target is read and `next` advanced before `emplace_back`, which may reallocate
            // the stack and invalidate the `node` and `next` bindings.
            const int target = out[next++];
            // References out of range or to empty slots are passed over here; whether they are
            // allowed is left to ShapeDataIsValid.
            if (target < 0 || static_cast<std::size_t>(target) >= n || !library.table[static_cast<std::size_t>(target)])
                continue;
            if (state[static_cast<std::size_t>(target)] == 1) return true;
            if (state[static_cast<std::size_t>(target)] == 0) {
                state[static_cast<std::size_t>(target)] = 1;
                stack.emplace_back(target, 0);
            }
        }
    }
    return false;
}

int ParseInto(std::string_view bytes, ShapeLibrary& library)
{
    ByteReader in(bytes);
    const std::uint16_t version = in.U16();
    if (!in.ok() || (version != kShapeFileVersion && version != kOldShapeFileVersion)) return kMsgCantReadShapeVersion;
    const std::uint16_t count = in.U16();
    int tableSize = in.I16();
    if (!in.ok()) return kMsgBadFormatInFile;
    // A version 7 file stores a table size one smaller than the size it needs.
    if (version == kOldShapeFileVersion) ++tableSize;
    // Every record takes at least its header: a count the file cannot hold is damage, and no
    // table is made for it.
    if (tableSize < 0 || static_cast<std::size_t>(count) * kShapeRecordHeader > in.remaining()) return kMsgBadFormatInFile;
    library.table.assign(static_cast<std::size_t>(tableSize), nullptr);
    library.records.reserve(count);
    for (int r = 0; r < count; ++r) {
        auto record = std::make_unique<ShapeRecord>();
        int index = in.I16();
        const std::string_view name = in.Bytes(16);
        record->extent.left = in.I32();
        record->extent.top = in.I32();
        record->extent.right = in.I32();
        record->extent.bottom = in.I32();
        const std::uint32_t length = in.U32();
        // The length is checked against what is left before any bytes are taken for the data.
        if (!in.ok() || length > in.remaining()) return kMsgBadFormatInFile;
        for (const long v : {record->extent.left, record->extent.top, record->extent.right, record->extent.bottom}) {
            if (!ShapeCoordinateInRange(v)) return kMsgBadFormatInFile;
        }
        if (index < 0 || index >= tableSize) return kMsgBadFormatInFile;
        const std::size_t nul = name.find('\0');
        // The name must end within its 16 bytes. The bytes from the NUL onward are kept in
        // `nameTail` so saving writes them back unchanged.
        if (nul == std::string_view::npos) return kMsgBadFormatInFile;
        record->name.assign(name.substr(0, nul));
        record->nameTail.assign(name.substr(nul));
        if (length > 0) {
            // Copied as bytes at once, not converted character by character.
            const std::string_view block = in.Bytes(length);
            const auto* first = reinterpret_cast<const std::uint8_t*>(block.data());
            record->data.assign(first, first + block.size());
        }
        auto& slots = library.table;
        // With a table size of 10, 3 shapes and index 2 already taken, a free slot 1 is chosen;
        // with none free below it, slot 4 or above is.
        if (slots[static_cast<std::size_t>(index)] != nullptr) {
            // A repeated index moves to the first free slot below it or above the shape count.
            for (int j = 0; j < tableSize; ++j) {
                if (slots[static_cast<std::size_t>(j)] == nullptr && (j < index || j > count)) {
                    index = j;
                    break;
                }
            }
        }
        record->index = static_cast<std::int16_t>(index);
        slots[static_cast<std::size_t>(index)] = record.get();
        library.records.push_back(std::move(record));
    }
    // Bytes after the last record make the file damaged rather than being ignored.
    if (in.remaining() != 0) return kMsgBadFormatInFile;
    for (const auto& record : library.records) {
        // Data is checked only once every record is loaded, since a shape may refer to one whose
        // record comes later in the file.
        if (!ShapeDataIsValid(record->data, tableSize)) return kMsgBadFormatInFile;
    }
    if (HasReferenceCycle(library)) return kMsgBadFormatInFile;
    return 0;
}

std::string ProgramDirectory()
{
    const std::string& dir = Frame().programDirectory;
    // An empty program directory becomes ".", so the shape file is looked for in the working
    // directory.
    return dir.empty() ? std::string(".") : dir;
}

}  // namespace

ShapeLibrary& Shapes()
{
    static ShapeLibrary library;
    return library;
}

void ResetShapeLibraryForTests()
{
    ClearLibrary(Shapes());
    Shapes().fileTime = 0;
    Shapes().path.clear();
    CurrentShapeSlot() = nullptr;
}

ShapeRecord* FindShapeRecord(int index)
{
    const auto& table = Shapes().table;
    // Index 0, negative indices and indices beyond the table give null.
    if (index <= 0 || index >= static_cast<int>(table.size())) return nullptr;
    return table[static_cast<std::size_t>(index)];
}

const ComponentShape* FindShape(int index) { return FindShapeRecord(index); }

int IsShapeIndexUsed(int index) { return FindShape(index) != nullptr ? 1 : 0; }

bool SetShape(int index, const ComponentShape& shape)
{
    // Indices are stored as 16-bit signed values, so 0x7FFF is the highest allowed.
    if (index <= 0 || index > 0x7FFF) return false;
    try {
        ShapeLibrary& library = Shapes();
        auto record = std::make_unique<ShapeRecord>(shape);
        record->index = static_cast<std::int16_t>(index);
        if (index >= static_cast<int>(library.table.size())) library.table.resize(static_cast<std::size_t>(index) + 1, nullptr);
        // An earlier record at this index is removed first, clearing the current shape if it was
        // that record.
        if (ShapeRecord* old = library.table[static_cast<std::size_t>(index)]) RemoveShapeRecord(library, old);
        library.table[static_cast<std::size_t>(index)] = record.get();
        library.records.push_back(std::move(record));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

ShapeRecord* FindShapeByName(std::string_view name)
{
    for (const auto& record : Shapes().records) {
        if (EqualsNoCase(record->name, name)) return record.get();
    }
    return nullptr;
}

std::string SerializeShapeLibrary(const ShapeLibrary& library)
{
    int largest = 0;
    for (const auto& record : library.records) largest = std::max<int>(largest, record->index);
    ByteWriter out;
    out.U16(kShapeFileVersion);
    out.U16(static_cast<std::uint16_t>(library.records.size()));
    // The table size written is the largest index plus one, so slots above the largest used index
    // are not kept; an empty library writes 1.
    out.U16(static_cast<std::uint16_t>(largest + 1));
    for (const auto& record : library.records) {
        out.U16(static_cast<std::uint16_t>(record->index));
        // The name field keeps the bytes behind the NUL that were read, so a file saves back
        // byte for byte; a new name gets zeros.
        std::string field = record->name.substr(0, kShapeNameMax);
        field += record->nameTail.empty() ? std::string(1, '\0') : record->nameTail;
        field.resize(16, '\0');
        // Forces a NUL right after the name, whatever the kept tail held there: "BOX" with tail
        // "\0ab" is written as "BOX\0ab" padded to 16 bytes with zeros.
        field[std::min(record->name.size(), kShapeNameMax)] = '\0';
        out.Bytes(field);
        out.I32(record->extent.left);
        out.I32(record->extent.top);
        out.I32(record->extent.right);
        out.I32(record->extent.bottom);
        out.U32(static_cast<std::uint32_t>(record->data.size()));
        out.Bytes(std::string_view(reinterpret_cast<const char*>(record->data.data()), record->data.size()));
    }
    return out.Take();
}

int ParseShapeLibrary(std::string_view bytes, ShapeLibrary& library)
{
    // Cleared before and again after a failed parse, so a caller never sees a half-read library.
    ClearLibrary(library);
    int status;
    try {
        status = ParseInto(bytes, library);
    } catch (const std::bad_alloc&) {
        status = kMsgInsufficientMemory;
    }
    if (status != 0) ClearLibrary(library);
    return status;
}

int ReadShapeLibrary(const std::string& path, ShapeLibrary& library)
{
    ClearLibrary(library);
    // The time is taken before reading; MayOverwriteLibraryFile later compares against it.
    library.fileTime = FileTimeOf(path);
    std::string bytes;
    if (int status = ReadWholeFile(path, bytes)) return status;
    return ParseShapeLibrary(bytes, library);
}

int LoadShapeLibrary(const std::string& path, ShapeLibrary& library)
{
    const int status = ReadShapeLibrary(path, library);
    if (status == 0) return 0;
    SetErrorContext(path);
    ReportMessage("E", status, path.c_str());
    // The error is already reported here, so callers get kMsgAlreadyReported and must not report
    // it again.
    return kMsgAlreadyReported;
}

int OpenShapeLibraryFile(std::string& path)
{
    const std::string& data = SettingsFile().dataPath;
    std::string found;
    // A copy in the data path wins only if it is found and passes the access check; otherwise the
    // program directory is searched.
    if (!data.empty() && LocateFile(found, data + "/shape.kq5", kLocateProgram, false) == 0 && CheckFileAccess(found) == 0) {
        path = found;
        return 0;
    }
    return LocateFile(path, ProgramDirectory() + "/shape.kq5", kLocateProgram, false);
}

int LoadShapeLibraryFile()
{
    ShapeLibrary& library = Shapes();
    std::string path;
    // Its result is not checked; any problem with the path it leaves is met by the read that
    // follows.
    OpenShapeLibraryFile(path);
    library.path = path;
    const int status = ReadShapeLibrary(path, library);
    if (status != 0) SetErrorContext(path);
    return status;
}

int WriteShapeLibrary(ShapeLibrary& library, win::HWND owner)
{
    if (library.path.empty()) return 0;
    // Declining to overwrite a changed file returns 0, as a save that was not wanted.
    if (!MayOverwriteLibraryFile(library.path, library.fileTime, owner)) return 0;
    std::string bytes;
    try {
        bytes = SerializeShapeLibrary(library);
    } catch (const std::bad_alloc&) {
        ReportMessage("DE", owner, kMsgInsufficientMemory);
        return kMsgAlreadyReported;
    }
    if (int status = ReplaceFileContents(library.path, bytes)) {
        SetErrorContext(library.path);
        ReportMessage("DE", owner, status, library.path.c_str());
        return kMsgAlreadyReported;
    }
    // The new time is kept so the next save does not ask about this program's own write.
    library.fileTime = FileTimeOf(library.path);
    return 0;
}

bool MayOverwriteLibraryFile(const std::string& path, std::time_t stamp, win::HWND owner)
{
    // An unchanged time means no one has written the file since it was read or last saved here;
    // otherwise the user is asked yes or no.
    if (FileTimeOf(path) == stamp) return true;
    return ReportMessage("DSE", owner, static_cast<unsigned>(win::MB_YESNO | win::MB_ICONQUESTION), kMsgFileChangedOnDisk,
                         path.c_str()) == win::IDYES;
}

int SaveShapeLibrary(win::HWND owner) { return WriteShapeLibrary(Shapes(), owner); }

void FreeShapeLibrary() { ClearLibrary(Shapes()); }

void SetCurrentShape(ShapeRecord* record) { CurrentShapeSlot() = record; }
ShapeRecord* CurrentShape() { return CurrentShapeSlot(); }

int AllocateShapeIndex(ShapeLibrary& library)
{
    // The lowest free slot from 1 is reused before the table grows.
    for (std::size_t i = 1; i < library.table.size(); ++i) {
        if (library.table[i] == nullptr) return static_cast<int>(i);
    }
    // An empty table yields index 1, slot 0 staying unused: size 0 grows to 2 and returns 1, and a
    // full table of size 5 grows to 6 and returns 5.
    const std::size_t next = std::max<std::size_t>(library.table.size(), 1);
    if (next > 0x7FFF) return -1;
    try {
        library.table.resize(next + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int>(next);
}

ShapeRecord* AddShapeRecord(ShapeLibrary& library, std::string_view name, int index)
{
    if (index <= 0 || index > 0x7FFF) return nullptr;
    try {
        // The table grows to take the index; whatever record already held that slot is not
        // removed.
        if (static_cast<std::size_t>(index) >= library.table.size()) library.table.resize(static_cast<std::size_t>(index) + 1, nullptr);
        auto record = std::make_unique<ShapeRecord>();
        record->name.assign(name.substr(0, kShapeNameMax));
        record->index = static_cast<std::int16_t>(index);
        library.table[static_cast<std::size_t>(index)] = record.get();
        library.records.push_back(std::move(record));
        return library.records.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void RemoveShapeRecord(ShapeLibrary& library, ShapeRecord* record)
{
    if (!record) return;
    // Every slot pointing at the record is cleared, and the current shape too, before the erase
    // below destroys the record.
    for (auto& slot : library.table) {
        if (slot == record) slot = nullptr;
    }
    if (CurrentShapeSlot() == record) CurrentShapeSlot() = nullptr;
    std::erase_if(library.records, [record](const auto& r) { return r.get() == record; });
}

}  // namespace kq5
