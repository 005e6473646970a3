/*
 * Brings components from another library file into the current one. Old-format files are parsed
 * into fixed-size entries plus per-type pin rows, checked, and turned into definitions whose
 * shapes are found by name. Current-format files are read along with their shape library, and each
 * shape a new definition needs is copied across with its references renumbered. In both paths
 * names already in the library are skipped, and new components are spread over groups that
 * MergeGroups creates on demand under the requested parent. MergeComponentLibrary picks the path
 * from the file extension, finds or asks for the shape file, and reports the result.
 */
#include "schematic/component_merge.h"

#include <filesystem>
#include <map>
#include <new>

#include "document/file_dialogs.h"
#include "ui/status_text.h"
#include "core/char_classes.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "platform/string_table.h"
#include "document/component_types.h"
#include "document/binary_io.h"
#include "document/component_library.h"
#include "document/shape_data.h"
#include "document/shape_library.h"

namespace kq5 {
namespace {

// Header words the old reader requires: a version, then the entry count written twice, both of
// which must match.
constexpr std::uint16_t kOldVersion = 3;
constexpr std::uint16_t kOldEntryCount = 200;
// Each entry is a fixed 46-byte block. The type word comes first and the placement words follow,
// with the name at 12 (17 bytes, zero-terminated), 16 pin-order bytes from 29 and the flag byte at
// 45.
constexpr std::size_t kOldEntrySize = 46;
constexpr std::size_t kOldNameAt = 12;
constexpr std::size_t kOldNameSize = 17;
constexpr std::size_t kOldPinOrderAt = 29;
constexpr std::size_t kOldFlagAt = 45;
// Upper bound on the pin count of one pin row; a larger count rejects the file.
constexpr std::uint16_t kOldMaxPins = 64;

// The older files keep these kinds' pins in another order: bipolar transistors and MOSFETs
// turned through their first three, controlled sources and switches with the first two swapped.
void ReorderOldPins(int type, std::array<std::uint8_t, 16>& order)
{
    // Only the first slots are touched, and the caller checks each order byte afterwards. Example:
    // order {a,b,c} becomes {c,a,b}.
    switch (type) {
    case kComponentNpn: case kComponentPnp: case kComponentNpn4: case kComponentPnp4:
    case kComponentPmos: case kComponentNmos: {
        const std::uint8_t first = order[0];
        order[0] = order[2];
        order[2] = order[1];
        order[1] = first;
        break;
    }
    case kComponentIofV: case kComponentIofI: case kComponentVofV: case kComponentVofI:
    case kComponentSwitch: case kComponentS: case kComponentW:
        std::swap(order[0], order[1]);
        break;
    default: break;
    }
}

// The NULL type, the types without a name and those whose pins are plain connections or named by
// the definition take their pins in natural order.
bool NaturalPinOrder(int type)
{
    const ComponentTypeRow* row = FindComponentTypeRow(type);
    // A type with no table row, or an empty name, is treated as natural order, so the reader never
    // applies its pin-order check to it.
    if (type == kComponentNull || !row || row->name == nullptr || row->name[0] == '\0') return true;
    return (row->pinNames >= kPinNamesConnection && row->pinNames < kPinNamesLayout) || row->pinNames == kPinNamesDefinition;
}

// The groups the merged components go to: a new one under the parent for the first component
// and after every 31.
class MergeGroups {
public:
    MergeGroups(int parentId, const char* name) : parentId_(parentId), name_(name) {}
    // The group for the next component; -1 when memory ran out.
    int Next()
    {
        // placed_ counts components in the current group. On the first call, or once it reaches
        // kMergeGroupSize, a fresh group with the same name is made and the count restarts.
        if (current_ < 0 || placed_ == kMergeGroupSize) {
            ComponentGroup& root = ComponentLibrary().root;
            // A negative parent id, or one no longer found, puts the new group directly under the
            // root.
            ComponentGroup* parent = parentId_ < 0 ? &root : FindGroupById(root, parentId_);
            if (!parent) parent = &root;
            ComponentGroup group;
            group.name = name_;
            group.id = static_cast<std::uint16_t>(NewGroupId());
            current_ = group.id;
            parent->children.push_back(std::move(group));
            // The parent is marked open so the new group is visible in the tree.
            parent->open = true;
            placed_ = 0;
        }
        ++placed_;
        return current_;
    }
    // kNoMergeGroup when Next was never called, that is when nothing was added.
    int Last() const { return current_ < 0 ? kNoMergeGroup : current_; }

private:
    int parentId_;
    const char* name_;
    int current_ = -1;
    int placed_ = 0;
};

void ShowProgress(const std::string& path, std::size_t done, std::size_t total)
{
    const auto format = FindStringTableText(kMsgMergeProgress);
    // Nothing is shown when the message text is missing or there is nothing to count, which also
    // avoids dividing by zero. For 50 done of 200 the text shows 25 percent.
    if (!format || total == 0) return;
    const std::string name = std::filesystem::path(path).filename().string();
    SetStatusText(StrPrintf(std::string(*format).c_str(), name.c_str(), static_cast<int>(done * 100 / total)));
}

// The index in the current shape library of a shape of the source library: the same-named shape
// when there is one, else a copy made now. Shapes a copy refers to come along the same way and
// its references are renumbered for the current library. -1 on failure.
int ImportShape(const ShapeLibrary& from, const ShapeRecord& source, int depth = 0)
{
    // The same-named check comes first, so a shape already present is reused rather than copied,
    // even when its contents differ.
    if (const int existing = FindShapeIndexByName(source.name); existing >= 0) return existing;
    // Recursion through references stops past kMaxReferenceDepth, so a chain of references that
    // loops ends in failure instead of recursing forever.
    if (depth > kMaxReferenceDepth) return -1;
    std::vector<int> referenced;
    ShapeDataReferences(source.data, referenced);
    std::map<int, int> renumbered;
    // Every referenced source index must resolve and import first. One out-of-range index or
    // failed import fails this shape too, though shapes imported for earlier references stay.
    for (int old : referenced) {
        if (renumbered.count(old)) continue;
        const ShapeRecord* target =
            old >= 0 && static_cast<std::size_t>(old) < from.table.size() ? from.table[static_cast<std::size_t>(old)] : nullptr;
        const int now = target ? ImportShape(from, *target, depth + 1) : -1;
        if (now < 0) return -1;
        renumbered[old] = now;
    }
    ShapeLibrary& shapes = Shapes();
    // The copy gets its own index in the current library; the source index is not kept.
    const int index = AllocateShapeIndex(shapes);
    if (index < 0) return -1;
    ShapeRecord* copy = AddShapeRecord(shapes, source.name, index);
    if (!copy) return -1;
    try {
        copy->data = source.data;
        copy->nameTail = source.nameTail;
        // Every reference was collected above, so the lookup always finds the new index.
        RemapShapeDataReferences(copy->data, [&](int old) { return renumbered[old]; });
    } catch (const std::bad_alloc&) {
        // On a copy failure the half-made record is removed, so no shape without data stays in the
        // library.
        RemoveShapeRecord(shapes, copy);
        return -1;
    }
    copy->extent = source.extent;
    copy->reserved = source.reserved;
    return index;
}

int FirstUsedShapeIndex()
{
    const ShapeLibrary& shapes = Shapes();
    // Slot 0 is skipped; 0 is also the result when no other slot is used.
    for (std::size_t i = 1; i < shapes.table.size(); ++i)
        if (shapes.table[i]) return static_cast<int>(i);
    return 0;
}

ComponentGroup* FindGroupByName(ComponentGroup& group, const std::string& name)
{
    for (ComponentGroup& child : group.children) {
        if (child.name == name) return &child;
        if (ComponentGroup* found = FindGroupByName(child, name)) return found;
    }
    return nullptr;
}

// A file of that name in the directory, the name compared without regard to case.
std::string FindFileCaseBlind(const std::filesystem::path& directory, const std::string& name)
{
    std::error_code error;
    // An exact match is tried first; the directory is scanned only when it is missing.
    if (std::filesystem::exists(directory / name, error)) return (directory / name).string();
    // (stepped with the error code: a folder that fails part way must not throw)
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error))
        if (EqualsNoCase(entry->path().filename().string(), name)) return entry->path().string();
    // Empty when nothing matches or the directory cannot be read.
    return {};
}

}  // namespace

int ReadOldComponentFile(const std::string& path, OldComponentFile& file)
{
    std::string bytes;
    if (int status = ReadWholeFile(path, bytes)) return status;
    try {
        ByteReader in(bytes);
        // Parsed into a local and moved out only on success, so the caller's file is unchanged
        // after any error.
        OldComponentFile read;
        if (in.U16() != kOldVersion || in.U16() != kOldEntryCount || in.U16() != kOldEntryCount || !in.ok())
            return kMsgErrorLoadingFile;
        read.entries.resize(kOldEntryCount);
        for (OldComponentEntry& entry : read.entries) {
            const std::string_view raw = in.Bytes(kOldEntrySize);
            if (!in.ok()) return kMsgErrorLoadingFile;
            ByteReader e(raw);
            entry.type = e.I16();
            // The placement words follow the type word directly.
            for (std::int16_t& word : entry.placement) word = e.I16();
            const std::string_view name = raw.substr(kOldNameAt, kOldNameSize);
            // The name ends at its first zero byte, or runs the full 17 bytes when there is none.
            entry.name.assign(name.substr(0, name.find('\0')));
            for (std::size_t i = 0; i < entry.pinOrder.size(); ++i)
                entry.pinOrder[i] = static_cast<std::uint8_t>(raw[kOldPinOrderAt + i]);
            entry.flags = static_cast<std::uint8_t>(raw[kOldFlagAt]);
        }
        // After the entries, the rest of the file is pin rows, one per type in order. Each has a
        // word that is skipped, a count, and count pairs of signed byte offsets (dx, dy).
        while (in.remaining() > 0) {
            in.U16();
            const std::uint16_t count = in.U16();
            if (!in.ok() || count > kOldMaxPins) return kMsgErrorLoadingFile;
            auto& row = read.pinRows.emplace_back();
            for (int i = 0; i < count; ++i) {
                const std::string_view pair = in.Bytes(2);
                if (!in.ok()) return kMsgErrorLoadingFile;
                row.emplace_back(static_cast<std::int8_t>(pair[0]), static_cast<std::int8_t>(pair[1]));
            }
        }
        // Every used entry must name a type with a pin row, and its order bytes must point into it.
        for (OldComponentEntry& entry : read.entries) {
            // Unused entries have an empty name and are not checked, so their type and order bytes
            // may hold anything.
            if (entry.name.empty()) continue;
            // The type indexes the pin rows, so it must be a known type and must have a row in
            // this file.
            if (entry.type < 0 || entry.type >= kComponentTypeCount || static_cast<std::size_t>(entry.type) >= read.pinRows.size())
                return kMsgErrorLoadingFile;
            const std::size_t pins = read.pinRows[static_cast<std::size_t>(entry.type)].size();
            if (NaturalPinOrder(entry.type)) continue;
            // The old order is converted before checking, so the check and the importer see
            // new-order positions. Each order byte is 1-based and must lie in 1..pins.
            if (pins > entry.pinOrder.size()) return kMsgErrorLoadingFile;
            ReorderOldPins(entry.type, entry.pinOrder);
            for (std::size_t i = 0; i < pins; ++i)
                if (entry.pinOrder[i] == 0 || entry.pinOrder[i] > pins) return kMsgErrorLoadingFile;
        }
        file = std::move(read);
        return 0;
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
}

int FindShapeIndexByName(const std::string& name)
{
    // An empty name never matches; otherwise the first record whose name matches without regard to
    // case gives its index.
    if (name.empty()) return -1;
    for (const auto& record : Shapes().records)
        if (record && EqualsNoCase(record->name, name)) return record->index;
    return -1;
}

int ImportOldComponentFile(const std::string& path, int groupId, std::vector<std::string>& shapeless, int& status)
{
    OldComponentFile file;
    status = ReadOldComponentFile(path, file);
    // On a read failure nothing is added and no group is made.
    if (status != 0) return kNoMergeGroup;
    MergeGroups groups(groupId, "KQ4 Group");
    for (std::size_t n = 0; n < file.entries.size(); ++n) {
        ShowProgress(path, n, file.entries.size());
        const OldComponentEntry& entry = file.entries[n];
        // A name already in the library is skipped. This also covers a later entry of the same
        // file with a name added earlier in this loop.
        if (entry.name.empty() || FindComponentDefinition(entry.name)) continue;
        ComponentDefinition* d = AddComponentDefinition(entry.name, entry.type, 0);
        if (!d) {
            status = kMsgInsufficientMemory;
            break;
        }
        try {
            d->groupId = static_cast<std::uint16_t>(groups.Next());
            // The old flag byte moves to the high byte, over show-part and show-main flags with
            // the orientation bits cleared.
            d->placementFlags = static_cast<std::uint16_t>(((kDefShowPart | kDefShowMain) & ~kDefOrientationMask) | (entry.flags << 8));
            int shape = FindShapeIndexByName(entry.name);
            // A shape named like the component is preferred, then one named like its type. With
            // neither, the name is listed for the report and index 0 is used.
            if (shape < 0) {
                const ComponentTypeRow* row = FindComponentTypeRow(entry.type);
                shape = row ? FindShapeIndexByName(row->name) : -1;
            }
            if (shape < 0) shapeless.push_back(entry.name);
            d->shapeIndex = static_cast<std::uint16_t>(std::max(shape, 0));
            // Drawing units to grid units, truncating toward zero.
            d->attrOriginX = static_cast<std::int16_t>(entry.placement[0] / 8);
            d->attrOriginTurnedX = static_cast<std::int16_t>(entry.placement[1] / 8);
            d->attrOriginY = static_cast<std::int16_t>(entry.placement[2] / 8);
            d->attrOriginTurnedY = static_cast<std::int16_t>(entry.placement[3] / 8);
            const auto& row = file.pinRows[static_cast<std::size_t>(entry.type)];
            d->pins.resize(row.size());
            const bool natural = NaturalPinOrder(entry.type);
            for (std::size_t i = 0; i < row.size(); ++i) {
                // A natural type takes row entries in order; otherwise pin i takes the row entry
                // its 1-based order byte names. Example: order {3,1,2} gives pin 0 row entry 2.
                const auto& at = row[natural ? i : static_cast<std::size_t>(entry.pinOrder[i] - 1)];
                d->pins[i].dx = at.first;
                d->pins[i].dy = at.second;
                if (entry.type == kComponentMacro || entry.type == kComponentSubckt)
                    SetDefinitionPin(*d, static_cast<int>(i), 'a', StrPrintf("Pin %c", static_cast<char>('A' + i)), "");
            }
        } catch (const std::bad_alloc&) {
            // Only the failing definition is removed; those added before it stay, and their group
            // is still returned.
            ListRemove(ComponentLibrary().definitions, d);
            status = kMsgInsufficientMemory;
            break;
        }
    }
    SetStatusText("");
    // The last group used, so the caller can show where the merged components went, including
    // after a part-way failure.
    return groups.Last();
}

int MergeCurrentComponentFile(const std::string& path, const std::string& shapePath, int groupId, int& status)
{
    ComponentLibraryState source;
    // The source's groups are needed only to match group names; its definitions are copied from
    // this separate state.
    status = ReadComponentLibrary(path, source, false);
    if (status != 0) return kNoMergeGroup;
    ShapeLibrary shapes;
    status = ReadShapeLibrary(shapePath, shapes);
    if (status != 0) return kNoMergeGroup;
    MergeGroups groups(groupId, "KQ5 Group");
    // The group of the last component added: a new "KQ5 Group" or one of the same name.
    int last = kNoMergeGroup;
    const std::size_t total = static_cast<std::size_t>(source.definitions.count);
    std::size_t n = 0;
    for (const ComponentDefinition& from : ListRecords<ComponentDefinition>(source.definitions)) {
        ShowProgress(path, n++, total);
        if (FindComponentDefinition(from.name)) continue;
        // A definition whose shape index finds no source shape gets the first used shape of the
        // current library.
        int shape = FirstUsedShapeIndex();
        const ShapeRecord* sourceShape =
            from.shapeIndex < shapes.table.size() ? shapes.table[from.shapeIndex] : nullptr;
        if (sourceShape) {
            shape = ImportShape(shapes, *sourceShape);
            // Any import failure is reported as lack of memory and stops the merge, keeping what
            // was added so far.
            if (shape < 0) {
                status = kMsgInsufficientMemory;
                break;
            }
        }
        ComponentDefinition* d = AddComponentDefinition(from.name, from.type, shape);
        if (!d) {
            status = kMsgInsufficientMemory;
            break;
        }
        try {
            CopyDefinitionFields(*d, from);
            d->shapeIndex = static_cast<std::uint16_t>(shape);
            const ComponentGroup* fromGroup = FindGroupById(source.root, from.groupId);
            // A group with the source group's name anywhere in the current tree takes the
            // component; otherwise it goes to a merge group, counted only in that case.
            ComponentGroup* same = fromGroup ? FindGroupByName(ComponentLibrary().root, fromGroup->name) : nullptr;
            d->groupId = static_cast<std::uint16_t>(same ? same->id : groups.Next());
            last = d->groupId;
        } catch (const std::bad_alloc&) {
            ListRemove(ComponentLibrary().definitions, d);
            status = kMsgInsufficientMemory;
            break;
        }
    }
    SetStatusText("");
    return last;
}

int MergeComponentLibrary(win::HWND editor, int groupId)
{
    std::string path, directory, name;
    if (!AskOpenFileName(nullptr, "Open Component", "Component Files (*.kq5;*.kq4)|*.kq5;*.kq4|All Files (*.*)|*.*|", path,
                         directory, name))
        return kNoMergeGroup;
    const std::size_t dot = name.rfind('.');
    // The text after the last dot; a name without a dot gives an empty extension, which matches
    // neither format.
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    int status = 0;
    int last = kNoMergeGroup;
    if (EqualsNoCase(extension, "KQ4")) {
        std::vector<std::string> shapeless;
        last = ImportOldComponentFile(path, groupId, shapeless, status);
        if (status == 0 && !shapeless.empty()) {
            std::string names;
            // Example: names A, B and C give "A, B, C".
            for (const std::string& n : shapeless) names += (names.empty() ? "" : ", ") + n;
            // Missing shapes are reported only when the import itself succeeded.
            ReportMessage("DE", editor, kMsgShapesNotFound, names.c_str());
        }
    } else if (EqualsNoCase(extension, "KQ5")) {
        std::string shapePath;
        // For a component file starting with "comp", a shape file named "SHAPE" plus the rest is
        // looked up in the same folder, for example "comp01.kq5" gives "SHAPE01.kq5".
        if (name.size() >= 4 && EqualsNoCase(name.substr(0, 4), "comp"))
            shapePath = FindFileCaseBlind(directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory),
                                          "SHAPE" + name.substr(4));
        if (shapePath.empty()) {
            std::string shapeDirectory, shapeName;
            // Cancelling the shape dialog abandons the merge with nothing read.
            if (!AskOpenFileName(nullptr, "Open Shape", "Shape Files (*.kq5)|*.kq5|All Files (*.*)|*.*|", shapePath, shapeDirectory,
                                 shapeName))
                return kNoMergeGroup;
        }
        last = MergeCurrentComponentFile(path, shapePath, groupId, status);
    } else {
        return kNoMergeGroup;
    }
    // Any failure is reported with the component file's path, after whatever was merged before it.
    if (status != 0) ReportMessage("DE", editor, status, path.c_str());
    return last;
}

}  // namespace kq5
