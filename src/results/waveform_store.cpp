#include "results/waveform_store.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include "core/analysis_state.h"
#include "core/batch_heap.h"
#include "core/expr_symbols.h"
#include "results/run_state.h"
#include "core/error_context.h"
#include "ui/window_record.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "ui/temp_file_path.h"
#include "platform/system.h"

namespace kq5 {

WaveformStoreHooks& StoreHooks()
{
    static WaveformStoreHooks hooks;
    return hooks;
}

struct WaveformStoreFile {
    FileStream stream;
    std::string path;
};

// The pages of a long run after its first ones, cut from blocks of 2 MB that the system may
// back with large pages: a run of many points then meets its fresh memory at a fault per block,
// not one per 4 KB, and on a virtual machine each fault is slow. The first pages come from the
// ordinary heap, so that a short run holds no block it would mostly leave untouched.
struct WaveformPageArena {
    struct Block {
        void* base = nullptr;
        std::size_t bytes = 0;
    };
    std::vector<Block> blocks;
    std::size_t used = 0;  // bytes handed out of the last block
    std::size_t heapBytes = 0;  // bytes of pages taken from the heap so far

    WaveformPageArena() = default;
    WaveformPageArena(const WaveformPageArena&) = delete;
    WaveformPageArena& operator=(const WaveformPageArena&) = delete;
    ~WaveformPageArena()
    {
        for (const Block& b : blocks) ::munmap(b.base, b.bytes);
    }
};

namespace {

constexpr std::size_t kSlotBytes = sizeof(double) * kWaveformPagePoints;
constexpr int kPageTableGrowth = 100;
// A page gets memory of its own only while the system has this much to spare.
constexpr std::size_t kMinFreePhysical = 0x80000;
constexpr std::size_t kMinFreeCommit = 0x100000;

std::function<bool()>& MemoryProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// A scratch file of the store's own in the temporary folder, named after the store's file name
// with a random part: made new (an existing file or link of that name is never opened), readable
// by this user alone, and without a name once open, so that nothing stays behind however the
// program ends. Null with errno set when none could be made.
FileStream CreateScratchFile(const std::string& base, std::string& path)
{
    const std::size_t dot = base.rfind('.');
    const std::string suffix = dot == std::string::npos ? std::string() : base.substr(dot);
    path = MakeTempFilePath(base.substr(0, dot) + "-XXXXXX" + suffix);
    const int fd = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return nullptr;
    ::unlink(path.c_str());
    std::FILE* stream = ::fdopen(fd, "w+b");
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return FileStream(stream);
}

// The columns of a page: every slot, or only those kept in pages.
std::int32_t PagedSlots(const WaveformStore& store)
{
    return store.slotValues.empty() ? store.slotCount : store.pagedSlotCount;
}

std::size_t PageDoubles(const WaveformStore& store) { return static_cast<std::size_t>(PagedSlots(store)) * kWaveformPagePoints; }

long long BlockOffset(const WaveformStore& store, std::int32_t block)
{
    return static_cast<long long>(block) * PagedSlots(store) * static_cast<long long>(kSlotBytes);
}

// A change list keeps one value per stretch (`starts` and `values`) once it has met more values
// than a palette holds; before that, it keeps the compact stream.
bool WideChanges(const WaveformSlotValues& list) { return !list.values.empty(); }

// One stretch of the compact stream: its palette index and its distance from the first point of
// the stretch before (from point 0 for the first). A small index and distance fit one byte
// below 0x80; otherwise 0x80, the index, then the distance seven bits a byte, low bits first.
constexpr unsigned kShortCodes = 4;
constexpr std::int32_t kShortDistance = 32;

void EncodeStretch(WaveformSlotValues& list, std::int32_t point, std::uint8_t code)
{
    if (list.stretchCount % kStretchMarkSpacing == 0) {
        list.markStarts.push_back(point);
        list.markOffsets.push_back(list.stream.size());
    }
    auto distance = static_cast<std::uint32_t>(point - (list.stretchCount == 0 ? 0 : list.lastStart));
    if (code < kShortCodes && distance < static_cast<std::uint32_t>(kShortDistance)) {
        list.stream.push_back(static_cast<std::uint8_t>(code << 5 | distance));
    } else {
        list.stream.push_back(0x80);
        list.stream.push_back(code);
        for (; distance >= 0x80; distance >>= 7) list.stream.push_back(static_cast<std::uint8_t>(distance | 0x80));
        list.stream.push_back(static_cast<std::uint8_t>(distance));
    }
}

// Reads the stretch entry at offset: its palette index and distance; the offset moves past it.
void DecodeStretch(const WaveformSlotValues& list, std::size_t& offset, std::uint8_t& code, std::int32_t& distance)
{
    const std::uint8_t first = list.stream[offset++];
    if (first < 0x80) {
        code = first >> 5;
        distance = first & (kShortDistance - 1);
        return;
    }
    code = list.stream[offset++];
    std::uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = list.stream[offset++];
        value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (b < 0x80) break;
    }
    distance = static_cast<std::int32_t>(value);
}

// Puts the compact cursor on stretch k, whose entry begins at offset and which starts at start.
void PlaceCursor(WaveformSlotValues& list, std::size_t k, std::size_t offset, std::int32_t start)
{
    std::int32_t distance = 0;
    DecodeStretch(list, offset, list.cursorCode, distance);
    list.cursor = k;
    list.cursorStart = start;
    list.cursorOffset = offset;
    if (k + 1 < static_cast<std::size_t>(list.stretchCount)) {
        std::uint8_t code = 0;
        DecodeStretch(list, offset, code, distance);
        list.cursorNext = start + distance;
    } else {
        list.cursorNext = INT32_MAX;
    }
}

// The palette index of the compact stretch that holds the point (the list is not empty and
// starts at 0).
std::uint8_t CompactStretchCode(WaveformSlotValues& list, std::int32_t point)
{
    // The rows of a table read a state again and again within the stretch the last read found,
    // which no mark lies inside.
    if (list.cursorOffset != 0 && point >= list.cursorStart && point < list.cursorNext) return list.cursorCode;
    const auto marks = list.markStarts.size();
    const std::size_t nextMark = list.cursor / kStretchMarkSpacing + 1;
    const bool cursorSet = list.cursorOffset != 0;
    if (!cursorSet || point < list.cursorStart || (nextMark < marks && list.markStarts[nextMark] <= point)) {
        // Far from the last read: from the mark at or before the point.
        const auto at = std::upper_bound(list.markStarts.begin(), list.markStarts.end(), point);
        const std::size_t m = static_cast<std::size_t>(std::max<std::ptrdiff_t>(at - list.markStarts.begin() - 1, 0));
        PlaceCursor(list, m * kStretchMarkSpacing, list.markOffsets[m], list.markStarts[m]);
    }
    // Reading goes forward point by point, so the next stretch is the usual answer.
    while (point >= list.cursorNext) {
        PlaceCursor(list, list.cursor + 1, list.cursorOffset, list.cursorNext);
    }
    return list.cursorCode;
}

// The stretch of a wide change list that holds the point (the list is not empty and starts at 0).
std::size_t ChangeStretch(WaveformSlotValues& list, std::int32_t point)
{
    const std::size_t n = list.starts.size();
    std::size_t k = list.cursor;
    auto holds = [&](std::size_t i) { return list.starts[i] <= point && (i + 1 == n || list.starts[i + 1] > point); };
    if (k < n && holds(k)) return k;
    if (k + 1 < n && holds(k + 1)) return list.cursor = k + 1;
    const auto at = std::upper_bound(list.starts.begin(), list.starts.end(), point);
    return list.cursor = static_cast<std::size_t>(at - list.starts.begin()) - 1;
}

// Every stretch of the list, its first point and its value.
void DecodeChanges(const WaveformSlotValues& list, std::vector<std::int32_t>& starts, std::vector<double>& values)
{
    if (WideChanges(list)) {
        starts = list.starts;
        values = list.values;
        return;
    }
    starts.clear();
    values.clear();
    starts.reserve(static_cast<std::size_t>(list.stretchCount));
    values.reserve(static_cast<std::size_t>(list.stretchCount));
    std::size_t offset = 0;
    std::int32_t start = 0;
    for (std::int32_t k = 0; k < list.stretchCount; ++k) {
        std::uint8_t code = 0;
        std::int32_t distance = 0;
        DecodeStretch(list, offset, code, distance);
        start += distance;
        starts.push_back(start);
        values.push_back(list.palette[code]);
    }
}

// Empties the stretches of a change list, its values met and its cursor.
void ClearChanges(WaveformSlotValues& list)
{
    WaveformSlotValues empty;
    empty.kind = list.kind;
    empty.column = list.column;
    empty.count = list.count;
    list = std::move(empty);
}

// The values of a change list one per stretch again, as a list with more values than a palette
// holds keeps them.
void WidenChanges(WaveformSlotValues& list)
{
    if (WideChanges(list)) return;
    std::vector<std::int32_t> starts;
    std::vector<double> values;
    DecodeChanges(list, starts, values);
    const std::int32_t stretches = list.stretchCount, last = list.lastStart;
    ClearChanges(list);
    list.starts = std::move(starts);
    list.values = std::move(values);
    list.stretchCount = stretches;
    list.lastStart = last;
}

// Appends a stretch that starts at the point.
void AppendStretch(WaveformSlotValues& list, std::int32_t point, double value)
{
    if (!WideChanges(list)) {
        // Bitwise, so that -0.0 and 0.0 (and each NaN) keep their own entries.
        const auto same = [&](double v) { return std::memcmp(&v, &value, sizeof v) == 0; };
        const auto code = static_cast<std::size_t>(
            std::find_if(list.palette.begin(), list.palette.end(), same) - list.palette.begin());
        if (code < 256) {
            if (code == list.palette.size()) list.palette.push_back(value);
            // A reader on the last stretch learns where it ends.
            if (list.cursorOffset != 0 && list.cursorNext == INT32_MAX) list.cursorNext = point;
            EncodeStretch(list, point, static_cast<std::uint8_t>(code));
            ++list.stretchCount;
            list.lastStart = point;
            return;
        }
        // An empty list widened keeps nothing, and would read as compact again.
        if (list.stretchCount == 0) {
            list.starts.push_back(point);
            list.values.push_back(value);
            list.stretchCount = 1;
            list.lastStart = point;
            return;
        }
        WidenChanges(list);
    }
    list.values.push_back(value);
    list.starts.push_back(point);
    ++list.stretchCount;
    list.lastStart = point;
}

double ReadChanges(WaveformSlotValues& list, std::int32_t point)
{
    if (point >= list.count || list.stretchCount == 0) return 0.0;
    if (WideChanges(list)) return list.values[ChangeStretch(list, point)];
    return list.palette[CompactStretchCode(list, point)];
}

void WriteChanges(WaveformSlotValues& list, std::int32_t point, double value)
{
    if (point >= list.count) {
        // Points never written read 0.0, as unwritten cells of a page do.
        if (point > list.count && (list.stretchCount == 0 || list.lastValue != 0.0)) {
            AppendStretch(list, list.count, 0.0);
            list.lastValue = 0.0;
        }
        if (list.stretchCount == 0 || list.lastValue != value) {
            AppendStretch(list, point, value);
            list.lastValue = value;
        }
        list.count = point + 1;
        return;
    }
    if (ReadChanges(list, point) == value) return;
    // Rewriting inside the list is rare (a run's first point): it works on one value per stretch,
    // and a list that was compact is made compact again from them.
    const bool wasWide = WideChanges(list);
    std::vector<std::int32_t> listStarts;
    std::vector<double> listValues;
    DecodeChanges(list, listStarts, listValues);
    const std::size_t k = static_cast<std::size_t>(
        std::upper_bound(listStarts.begin(), listStarts.end(), point) - listStarts.begin() - 1);
    // A point inside a stretch (a run's first point set again): split the stretch around it and
    // join what became equal to its neighbours.
    const double old = listValues[k];
    const std::int32_t end = k + 1 < listStarts.size() ? listStarts[k + 1] : list.count;
    std::vector<std::int32_t> starts;
    std::vector<double> values;
    if (listStarts[k] < point) starts.push_back(listStarts[k]), values.push_back(old);
    starts.push_back(point), values.push_back(value);
    if (point + 1 < end) starts.push_back(point + 1), values.push_back(old);
    const auto offset = static_cast<std::ptrdiff_t>(k);
    listStarts.erase(listStarts.begin() + offset);
    listValues.erase(listValues.begin() + offset);
    listStarts.insert(listStarts.begin() + offset, starts.begin(), starts.end());
    listValues.insert(listValues.begin() + offset, values.begin(), values.end());
    std::size_t i = std::max<std::size_t>(k, 1);
    const std::size_t last = std::min(k + starts.size(), listStarts.size() - 1);
    for (std::size_t stop = last; i <= stop && i < listStarts.size();) {
        if (listValues[i] == listValues[i - 1]) {
            listStarts.erase(listStarts.begin() + static_cast<std::ptrdiff_t>(i));
            listValues.erase(listValues.begin() + static_cast<std::ptrdiff_t>(i));
            --stop;
        } else {
            ++i;
        }
    }
    if (wasWide) {
        list.starts = std::move(listStarts);
        list.values = std::move(listValues);
        list.stretchCount = static_cast<std::int32_t>(list.starts.size());
        list.lastStart = list.starts.back();
        list.cursor = 0;
    } else {
        std::vector<double> palette = std::move(list.palette);
        ClearChanges(list);
        list.palette = std::move(palette);
        for (std::size_t j = 0; j < listStarts.size(); ++j) AppendStretch(list, listStarts[j], listValues[j]);
    }
    list.lastValue = listValues.back();
}

// Room for `bytes` more at the end of the list's stream. The stream grows by a point at every
// accepted time point of a long run: grown by doubling, each new buffer is a fresh mapping whose
// pages are faulted in, half of them only to take a copy, before the old one is unmapped. In a
// batch process, capacity that is never written is address space only, so the stream grows
// eight times over from 64 KB (4 MB holds a million points or so), doubling again past 64 MB. It
// starts small: a large first buffer is backed by a whole huge page at its first point, which a
// short run would keep in its memory for nothing. A window session keeps the vector's own growth: its store is made and freed run
// after run, and a sanitizer build pays for every byte reserved.
void ReserveStreamBytes(WaveformSlotValues& list, std::size_t bytes)
{
    std::vector<std::uint8_t>& stream = list.stream;
    if (stream.size() + bytes <= stream.capacity() || !BatchHeapAllowed()) return;
    constexpr std::size_t kFirst = std::size_t{1} << 16, kWideGrowthBelow = std::size_t{1} << 26;
    const std::size_t capacity = stream.capacity();
    const std::size_t grown = capacity < kFirst ? kFirst : capacity < kWideGrowthBelow ? capacity * 8 : capacity * 2;
    // Where that much address space is refused, the stream grows as a vector does.
    try {
        stream.reserve(std::max(grown, stream.size() + bytes));
    } catch (const std::bad_alloc&) {
    }
}

// The time column of a store read only to print: point i kept as the change of its step (its
// bits less the bits of point i - 1) from the step of point i - 1, zigzagged so that a small
// change either way is a small number, seven bits a byte, low bits first. The last point waits
// outside the stream, as a point that repeats the one before moves it on again and again.
void EncodeSequencePoint(WaveformSlotValues& list, std::size_t point, std::uint64_t bits)
{
    // A change of step takes at most ten bytes.
    ReserveStreamBytes(list, 10);
    if (point % kStretchMarkSpacing == 0) {
        list.markOffsets.push_back(list.stream.size());
        list.markBits.push_back(list.encodedBits);
        list.markBits.push_back(list.encodedStep);
    }
    const std::uint64_t step = bits - list.encodedBits;
    const std::uint64_t change = step - list.encodedStep;
    std::uint64_t zigzag = change << 1 ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(change) >> 63);
    for (; zigzag >= 0x80; zigzag >>= 7) list.stream.push_back(static_cast<std::uint8_t>(zigzag | 0x80));
    list.stream.push_back(static_cast<std::uint8_t>(zigzag));
    list.encodedBits = bits;
    list.encodedStep = step;
}

void AppendSequence(WaveformSlotValues& list, double value)
{
    if (list.count > 0) EncodeSequencePoint(list, static_cast<std::size_t>(list.count) - 1, list.lastBits);
    list.lastBits = std::bit_cast<std::uint64_t>(value);
    ++list.count;
}

// Moves the sequence's cursor on by one point: its entry begins at the cursor's offset.
void StepSequenceCursor(WaveformSlotValues& list)
{
    std::uint64_t zigzag = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t b = list.stream[list.cursorOffset++];
        zigzag |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80) break;
    }
    list.cursorChange = zigzag >> 1 ^ (0 - (zigzag & 1));
    list.cursorStep += list.cursorChange;
    list.cursorBits += list.cursorStep;
    ++list.cursor;
}

double ReadSequence(WaveformSlotValues& list, std::int32_t point)
{
    if (point >= list.count) return 0.0;
    if (point + 1 == list.count) return std::bit_cast<double>(list.lastBits);
    const auto p = static_cast<std::size_t>(point);
    const bool placed = list.cursorOffset != 0;
    // The search of a printed row looks a point or two ahead and goes back: the cursor's bits,
    // step and change give the two points before it.
    if (placed && p < list.cursor && list.cursor - p <= 2) {
        const std::uint64_t before = list.cursorBits - list.cursorStep;
        return std::bit_cast<double>(p + 1 == list.cursor ? before : before - (list.cursorStep - list.cursorChange));
    }
    if (!placed || p < list.cursor || p - list.cursor > static_cast<std::size_t>(kStretchMarkSpacing)) {
        const std::size_t m = p / kStretchMarkSpacing;
        list.cursorOffset = list.markOffsets[m];
        list.cursorBits = list.markBits[2 * m];
        list.cursorStep = list.markBits[2 * m + 1];
        list.cursor = m * kStretchMarkSpacing - 1;  // wraps for the first mark; the step makes it 0
        StepSequenceCursor(list);
    }
    while (list.cursor < p) StepSequenceCursor(list);
    return std::bit_cast<double>(list.cursorBits);
}

void WriteSequence(WaveformSlotValues& list, std::int32_t point, double value)
{
    if (point >= list.count) {
        // Points never written read 0.0, as unwritten cells of a page do.
        while (list.count < point) AppendSequence(list, 0.0);
        AppendSequence(list, value);
        return;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (point + 1 == list.count) {
        list.lastBits = bits;
        return;
    }
    // An earlier point set again is rare: the sequence is written anew.
    if (std::bit_cast<std::uint64_t>(ReadSequence(list, point)) == bits) return;
    std::vector<double> values(static_cast<std::size_t>(list.count));
    for (std::int32_t i = 0; i < list.count; ++i) values[static_cast<std::size_t>(i)] = ReadSequence(list, i);
    values[static_cast<std::size_t>(point)] = value;
    WaveformSlotValues empty;
    empty.kind = list.kind;
    list = std::move(empty);
    for (double v : values) AppendSequence(list, v);
}


double ReadRecent(const WaveformSlotValues& list, std::int32_t point)
{
    if (point >= list.count || point < list.count - kRecentSlotPoints || list.values.empty()) return 0.0;
    return list.values[static_cast<std::size_t>(point % kRecentSlotPoints)];
}

// Keeps the point when it is among the last ones; older points are let go.
void WriteRecent(WaveformSlotValues& list, std::int32_t point, double value)
{
    if (list.values.empty()) list.values.assign(kRecentSlotPoints, 0.0);
    if (point >= list.count) {
        // Points skipped over read 0.0, as unwritten cells of a page do.
        for (std::int32_t p = std::max(list.count, point - kRecentSlotPoints + 1); p < point; ++p)
            list.values[static_cast<std::size_t>(p % kRecentSlotPoints)] = 0.0;
        list.count = point + 1;
    } else if (point < list.count - kRecentSlotPoints) {
        return;
    }
    list.values[static_cast<std::size_t>(point % kRecentSlotPoints)] = value;
}

// Empties the change lists and the differing points, keeping how each slot is kept.
void ForgetSlotValues(WaveformStore& store)
{
    for (WaveformSlotValues& slot : store.slotValues) {
        WaveformSlotValues empty;
        empty.kind = slot.kind;
        empty.column = slot.column;
        slot = std::move(empty);
    }
}

// The index of a point in a follow-sweep slot's list of differing points, or the size.
std::size_t DifferingPoint(const WaveformSlotValues& list, std::int32_t point)
{
    if (list.starts.empty() || list.starts.back() < point) return list.starts.size();
    const auto at = std::lower_bound(list.starts.begin(), list.starts.end(), point);
    return at != list.starts.end() && *at == point ? static_cast<std::size_t>(at - list.starts.begin()) : list.starts.size();
}

// The file holds little-endian doubles whatever the host.
void ToFileOrder(double* values, std::size_t count)
{
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            auto bits = std::bit_cast<std::uint64_t>(values[i]);
            bits = __builtin_bswap64(bits);
            values[i] = std::bit_cast<double>(bits);
        }
    }
}

void ReportStoreFileError(const std::string& path, int error)
{
    ReportMessage("E", kMsgScratchFileNotWritten, path.c_str(), ComposeErrorText(ErrnoToMessageId(error)).c_str());
}

// Writes the current disk-backed page back to its block. False when the store can take no more.
bool WriteBackCurrentPage(WaveformStore& store)
{
    PageEntry& entry = store.pages[static_cast<std::size_t>(store.currentPage)];
    if (entry.state != kPageOnDisk || store.fileName.empty()) return true;
    store.highestBlockWritten = std::max(store.highestBlockWritten, entry.block);
    if (!store.file) {
        auto file = std::make_unique<WaveformStoreFile>();
        file->stream = CreateScratchFile(store.fileName, file->path);
        if (!file->stream) {
            ReportStoreFileError(file->path, errno);
            store.currentPage = -1;
            store.full = 1;
            return false;
        }
        store.file = std::move(file);
    }
    std::FILE* f = store.file->stream.get();
    const std::size_t count = PageDoubles(store);
    ToFileOrder(store.resident.data(), count);
    const bool ok = fseeko(f, BlockOffset(store, entry.block), SEEK_SET) == 0 &&
                    std::fwrite(store.resident.data(), sizeof(double), count, f) == count;
    ToFileOrder(store.resident.data(), count);
    if (!ok) {
        const int error = errno ? errno : ENOSPC;
        store.full = 1;
        if (StoreHooks().stopProbeRun && StoreHooks().stopProbeRun()) ReportStoreFileError(store.file->path, error);
    }
    return true;
}

bool ReadPageFromFile(WaveformStore& store, const PageEntry& entry)
{
    if (!store.file) return false;
    std::FILE* f = store.file->stream.get();
    const std::size_t count = PageDoubles(store);
    if (fseeko(f, BlockOffset(store, entry.block), SEEK_SET) != 0) return false;
    if (std::fread(store.resident.data(), sizeof(double), count, f) != count) return false;
    ToFileOrder(store.resident.data(), count);
    return true;
}

constexpr std::size_t kArenaBlockBytes = std::size_t{1} << 21;
// The pages of a run that come from the heap before its blocks (a few hundred points' worth).
constexpr std::size_t kHeapPageBytes = std::size_t{1} << 19;

// A zeroed page's memory from the store's blocks, or null when the run is still short or the
// system gives no block.
double* ArenaPage(WaveformStore& store, std::size_t bytes)
{
    if (!store.arena) store.arena = std::make_unique<WaveformPageArena>();
    WaveformPageArena& arena = *store.arena;
    if (arena.heapBytes < kHeapPageBytes) {
        arena.heapBytes += bytes;
        return nullptr;
    }
    if (arena.blocks.empty() || arena.used + bytes > arena.blocks.back().bytes) {
        const std::size_t size = (bytes + kArenaBlockBytes - 1) / kArenaBlockBytes * kArenaBlockBytes;
        // Twice the size, then trimmed to a block on a 2 MB boundary, which a large page needs.
        const std::size_t mapped = size + kArenaBlockBytes;
        void* region = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(region);
        const std::uintptr_t aligned = (start + kArenaBlockBytes - 1) & ~(std::uintptr_t{kArenaBlockBytes} - 1);
        if (aligned > start) ::munmap(region, aligned - start);
        if (const std::size_t tail = start + mapped - (aligned + size); tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + size), tail);
        void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
        ::madvise(block, size, MADV_HUGEPAGE);
#endif
        arena.blocks.push_back({block, size});
        arena.used = 0;
    }
    // Fresh anonymous memory reads as zeros, and no page of a block is handed out twice.
    auto* page = reinterpret_cast<double*>(static_cast<char*>(arena.blocks.back().base) + arena.used);
    arena.used += bytes;
    return page;
}

void TryOwnBuffers(WaveformStore& store, PageEntry& entry)
{
    if (store.blocksUsed != 0 || !WaveformMemoryPlentiful()) return;
    if (double* page = ArenaPage(store, PageDoubles(store) * sizeof(double))) {
        entry.buffers = page;
        entry.state = kPageInMemory;
        return;
    }
    try {
        entry.own.reset(new double[PageDoubles(store)]());
        entry.buffers = entry.own.get();
        entry.state = kPageInMemory;
    } catch (const std::bad_alloc&) {
        entry.own.reset();
    }
}

// Makes pages until the current page exists. 0, or 1 when no page can be had.
int SelectWaveformPage(WaveformStore& store)
{
    while (store.currentPage >= store.pageCount) {
        if (store.full) {
            store.currentPage = -1;
            return 1;
        }
        if (store.pageCount >= store.pageCapacity) {
            try {
                store.pages.resize(static_cast<std::size_t>(store.pageCount) + kPageTableGrowth);
                store.pageCapacity = store.pageCount + kPageTableGrowth;
            } catch (const std::bad_alloc&) {
                store.full = 1;
                store.currentPage = -1;
                return 1;
            }
        }
        PageEntry& entry = store.pages[static_cast<std::size_t>(store.pageCount)];
        entry = PageEntry{};
        ++store.pageCount;
        TryOwnBuffers(store, entry);
        if (entry.state == kPageNew) {
            entry.state = kPageOnDisk;
            entry.block = store.blocksUsed++;
        }
    }
    PageEntry& entry = store.pages[static_cast<std::size_t>(store.currentPage)];
    if (entry.state == kPageOnDisk) entry.buffers = store.resident.empty() ? nullptr : store.resident.data();
    return 0;
}

enum class Access { kWrite = 1, kRead = 2 };

double* LocateWaveformCell(WaveformStore& store, int slot, std::int32_t point, Access mode)
{
    if (slot < 0 || slot >= store.slotCount || point < 0) return nullptr;
    if (!store.slotValues.empty()) slot = store.slotValues[static_cast<std::size_t>(slot)].column;
    const std::int32_t page = point >> kWaveformPageShift;
    // The page in hand: a shift and a mask, as every point of a run mostly lands there.
    if (page == store.currentPage && page < store.pageCount) {
        const PageEntry& entry = store.pages[static_cast<std::size_t>(page)];
        if (entry.buffers) {
            if (mode == Access::kWrite) store.dirty = 1;
            return entry.buffers + static_cast<std::size_t>(slot) * kWaveformPagePoints + (point & kWaveformPageMask);
        }
    }
    // Reading never makes pages.
    if (mode == Access::kRead && page >= store.pageCount) return nullptr;
    const std::int32_t old = store.currentPage;
    if (page != old && old != -1 && !store.full && store.dirty) {
        store.dirty = 0;
        if (!WriteBackCurrentPage(store)) return nullptr;
    }
    if (page != old && old >= 0 && old < store.pageCount) {
        PageEntry& previous = store.pages[static_cast<std::size_t>(old)];
        if (previous.state == kPageOnDisk) previous.buffers = nullptr;
    }
    store.currentPage = page;
    if (mode == Access::kWrite) store.dirty = 1;
    if (SelectWaveformPage(store)) return nullptr;
    const PageEntry& entry = store.pages[static_cast<std::size_t>(page)];
    if (entry.state == kPageOnDisk && page != old) {
        // The resident buffers still hold the page before: load this page's block, or start it
        // empty when its block never reached the file.
        if (entry.block <= store.highestBlockWritten && !store.fileName.empty()) {
            if (!ReadPageFromFile(store, entry)) {
                store.currentPage = -1;
                return nullptr;
            }
        } else {
            std::fill(store.resident.begin(), store.resident.end(), 0.0);
        }
    }
    if (!entry.buffers) return nullptr;
    return entry.buffers + static_cast<std::size_t>(slot) * kWaveformPagePoints + (point & kWaveformPageMask);
}

bool IsSweepVariable(const CurveRecord& curve, int axis, int analysisKind, bool digitalToo = false)
{
    if (curve.digital && !digitalToo) return false;
    return (curve.xLetter[axis] == 'T' && analysisKind == 0) || (curve.xLetter[axis] == 'F' && analysisKind == 1);
}

WaveformStore* StoreOf(const CurveRecord& curve)
{
    return curve.plotStore ? curve.plotStore : curve.ownStore.get();
}

// A run's entries of the curve, made as runs end (the arrays hold every run recorded so far).
void EnsureRunEntries(CurveRecord& curve, int run)
{
    const std::size_t need = static_cast<std::size_t>(run) + 1;
    if (curve.runFirstIndex.size() < need) curve.runFirstIndex.resize(need, 0);
    if (curve.runLastIndex.size() < need) curve.runLastIndex.resize(need, -1);
}

}  // namespace

CurveRecord::CurveRecord() = default;
CurveRecord::~CurveRecord() = default;
WaveformStore::WaveformStore() = default;
WaveformStore::~WaveformStore()
{
    CloseWaveformFile(*this);
}

bool WaveformMemoryPlentiful()
{
    if (MemoryProbe()) return MemoryProbe()();
    // Asking the system is slow (it sums its memory counters afresh), and a long run makes a page
    // every thousand points or so: an answer stands for a tenth of a second.
    using Clock = std::chrono::steady_clock;
    static Clock::time_point askedAt;
    static bool asked = false, plentiful = false;
    const Clock::time_point now = Clock::now();
    if (asked && now - askedAt < std::chrono::milliseconds(100)) return plentiful;
    win::MEMORYSTATUS status;
    win::GlobalMemoryStatus(&status);
    // What Windows calls the free page file is the commit still available: memory plus swap.
    plentiful = status.dwAvailPhys >= kMinFreePhysical && status.dwAvailPhys + status.dwAvailPageFile >= kMinFreeCommit;
    asked = true;
    askedAt = now;
    return plentiful;
}

void SetWaveformMemoryProbeForTests(std::function<bool()> probe) { MemoryProbe() = std::move(probe); }

int PlannedRunCount(const PlannedRuns& plan)
{
    const std::int64_t runs = static_cast<std::int64_t>(std::max(plan.runCount, 1)) *
                              std::max(plan.temperatureCount, 1) * std::max(plan.input2Count, 1);
    return runs > kMaxAnalysisRuns ? 0 : static_cast<int>(runs);
}

bool CurvePointsReadLater(const CurveRecord& curve)
{
    return curve.printAxis[0].print || curve.printAxis[1].print || (curve.flags & kCurveUsesDifference) != 0 ||
           ((curve.xExpression.dependencies | curve.yExpression.dependencies) & kDependsDifference) != 0 ||
           !curve.imports.empty() || curve.dspWork || !curve.dspProgram.empty() || curve.crossDomain != 0;
}

int CreateWaveformStore(PlotRecord& plot, int windowKind, int analysisKind, int maxRuns, bool printedOnly)
{
    WaveformStore& store = plot.store;
    FreeWaveformPages(store);
    CloseWaveformFile(store);
    store.fileName = windowKind == kWindowAnalysis      ? kAnalysisStoreFileName
                     : windowKind == kWindowPerformance ? kPerformanceStoreFileName
                                                        : "";
    store.slotCount = 1;
    store.slotValues.clear();
    store.pagedSlotCount = 0;
    store.runCount = 0;
    store.maxRuns = std::max(maxRuns, 1);
    store.highestBlockWritten = -1;
    store.currentPage = -1;
    store.full = 0;
    store.blocksUsed = 0;
    store.dirty = 0;
    store.printedOnly = printedOnly && windowKind == kWindowAnalysis;
    store.heldPoint = store.heldOnPoint = -1;
    store.heldOnTo = -1;
    store.heldOnCurves = 0;
    store.lastX = -1e300;
    for (auto& curve : plot.curves)
        if (curve) curve->heldOn = false;
    const int built = std::min<int>(plot.builtCurveCount, static_cast<int>(plot.curves.size()));
    try {
        for (int i = 0; i < built; ++i) {
            CurveRecord& curve = *plot.curves[static_cast<std::size_t>(i)];
            curve.lastPointIndex = -1;
            curve.plotStore = &store;
            curve.storeSlots.fill(-1);
            const int variables = windowKind == kWindowPerformance ? kCurveStoreSlots : 2;
            for (int j = 0; j < variables; ++j)
                curve.storeSlots[static_cast<std::size_t>(j)] =
                    windowKind != kWindowPerformance && IsSweepVariable(curve, j, analysisKind) ? 0 : store.slotCount++;
            const bool unread = printedOnly && windowKind == kWindowAnalysis && !CurvePointsReadLater(curve);
            if (windowKind != kWindowPerformance && (curve.digital || unread)) {
                store.slotValues.resize(static_cast<std::size_t>(store.slotCount));
                const int xSlot = curve.storeSlots[kWaveformX], ySlot = curve.storeSlots[kWaveformY];
                WaveformSlotValues* xs = xSlot > 0 ? &store.slotValues[static_cast<std::size_t>(xSlot)] : nullptr;
                if (xs && curve.digital && IsSweepVariable(curve, kWaveformX, analysisKind, true))
                    xs->kind = kSlotFollowsSweep;
                else if (xs && unread)
                    xs->kind = kSlotRecent;
                if (ySlot > 0) store.slotValues[static_cast<std::size_t>(ySlot)].kind = unread ? kSlotRecent : kSlotChanges;
            }
            // Difference checks, imports and transforms read the points themselves.
            if ((curve.flags & kCurveUsesDifference) != 0 ||
                ((curve.xExpression.dependencies | curve.yExpression.dependencies) & kDependsDifference) != 0 ||
                !curve.imports.empty() || curve.dspWork || !curve.dspProgram.empty() || curve.crossDomain != 0)
                store.printedOnly = false;
            curve.runFirstIndex.clear();
            curve.runLastIndex.clear();
            curve.runFirstIndex.reserve(static_cast<std::size_t>(store.maxRuns));
            curve.runLastIndex.reserve(static_cast<std::size_t>(store.maxRuns));
        }
        if (!store.slotValues.empty()) {
            store.slotValues.resize(static_cast<std::size_t>(store.slotCount));
            if (store.printedOnly && std::all_of(store.slotValues.begin() + 1, store.slotValues.end(),
                                                 [](const WaveformSlotValues& slot) { return slot.kind != kSlotPaged; }))
                store.slotValues[0].kind = kSlotSequence;
            for (WaveformSlotValues& slot : store.slotValues)
                if (slot.kind == kSlotPaged) slot.column = store.pagedSlotCount++;
        }
        store.runs.clear();
        store.runs.reserve(static_cast<std::size_t>(store.maxRuns));
        store.resident.assign(PageDoubles(store), 0.0);
        store.residentCount = PagedSlots(store);
    } catch (const std::bad_alloc&) {
        FreeWaveformPages(store);
        // Without buffers nothing is stored, the time of a printed run included.
        store.slotValues.clear();
        return kMsgInsufficientMemory;
    }
    return 0;
}

void RewindWaveformStore(PlotRecord& plot)
{
    CatchUpHeldOnCurves(plot);
    WaveformStore& store = plot.store;
    store.lastX = -1e300;
    // The points are written again from 0: the lists start empty rather than be rewritten inside.
    ForgetSlotValues(store);
    store.sweepPoint = -1;
    store.heldPoint = store.heldOnPoint = -1;
    store.currentPage = 0;
    store.blocksUsed = 0;
    store.highestBlockWritten = -1;
    store.full = 0;
    store.dirty = 0;
    if (store.resident.empty() && store.pageCount == 0 && !SweepKeptAsSequence(store)) {
        store.currentPage = -1;
        return;
    }
    // Disk-backed pages are handed their blocks again from 0, in page order.
    for (std::int32_t p = 0; p < store.pageCount; ++p) {
        PageEntry& entry = store.pages[static_cast<std::size_t>(p)];
        if (entry.state == kPageOnDisk) {
            entry.block = store.blocksUsed++;
            entry.buffers = nullptr;
        }
    }
    if (SelectWaveformPage(store) == 0 && store.pages[0].state == kPageOnDisk)
        std::fill(store.resident.begin(), store.resident.end(), 0.0);
}

void ClearCurveRunMarks(PlotRecord& plot)
{
    for (auto& curve : plot.curves) {
        curve->lastPointIndex = -1;
        curve->heldOn = false;
    }
    plot.store.heldOnTo = -1;
    plot.store.heldOnCurves = 0;
    plot.store.lastX = -1e300;
}

void CatchUpHeldOnCurves(PlotRecord& plot)
{
    WaveformStore& store = plot.store;
    if (store.heldOnCurves <= 0) return;
    for (auto& curve : plot.curves)
        if (curve) CatchUpHeldOnCurve(store, *curve);
    store.heldOnCurves = 0;
    store.heldOnTo = -1;
}

void SetWaveformValue(WaveformStore& store, int slot, std::int32_t point, double value)
{
    if (slot == 0) store.sweepPoint = -1;
    if (slot == 0 && SweepKeptAsSequence(store)) {
        if (point >= 0) WriteSequence(store.slotValues[0], point, value);
        return;
    }
    if (!store.slotValues.empty() && slot > 0 && slot < store.slotCount && point >= 0) {
        WaveformSlotValues& list = store.slotValues[static_cast<std::size_t>(slot)];
        if (list.kind == kSlotChanges) return WriteChanges(list, point, value);
        if (list.kind == kSlotRecent) return WriteRecent(list, point, value);
        if (list.kind == kSlotFollowsSweep) {
            // Slot 0 of the point is written before the curve's own X.
            if (list.starts.empty() || list.starts.back() < point) {
                if (GetWaveformValue(store, 0, point) != value) {
                    list.starts.push_back(point);
                    list.values.push_back(value);
                }
                return;
            }
            const std::size_t at = DifferingPoint(list, point);
            const bool same = GetWaveformValue(store, 0, point) == value;
            if (at < list.starts.size()) {
                if (same) {
                    list.starts.erase(list.starts.begin() + static_cast<std::ptrdiff_t>(at));
                    list.values.erase(list.values.begin() + static_cast<std::ptrdiff_t>(at));
                } else {
                    list.values[at] = value;
                }
            } else if (!same) {
                const auto to = std::lower_bound(list.starts.begin(), list.starts.end(), point) - list.starts.begin();
                list.starts.insert(list.starts.begin() + to, point);
                list.values.insert(list.values.begin() + to, value);
            }
            return;
        }
    }
    if (double* cell = LocateWaveformCell(store, slot, point, Access::kWrite)) *cell = value;
}

void StoreCurvePoint(WaveformStore& store, const CurveRecord& curve, std::int32_t point, double x, double y, double sweep)
{
    const int xSlot = curve.storeSlots[kWaveformX], ySlot = curve.storeSlots[kWaveformY];
    const bool inRange = xSlot >= 0 && xSlot < store.slotCount && ySlot >= 0 && ySlot < store.slotCount;
    if (ExtendCurveStretch(store, curve, point, x, y, sweep)) return;
    // A store that keeps its time as a sequence has no page column.
    const bool sequence = SweepKeptAsSequence(store);
    double* cell = sequence ? nullptr : LocateWaveformCell(store, 0, point, Access::kWrite);
    store.sweepPoint = -1;
    if ((!cell && !sequence) || !inRange) {
        if (xSlot != 0) SetWaveformValue(store, 0, point, sweep);
        SetWaveformValue(store, xSlot, point, x);
        SetWaveformValue(store, ySlot, point, y);
        return;
    }
    // Slot 0 is column 0 of the page: the other columns of the point lie 1024 cells apart.
    auto column = [&](int slot, double value) {
        if (sequence) return WriteSequence(store.slotValues[0], point, value);
        const int c = store.slotValues.empty() ? slot : store.slotValues[static_cast<std::size_t>(slot)].column;
        cell[static_cast<std::ptrdiff_t>(c) * kWaveformPagePoints] = value;
    };
    if (xSlot != 0) {
        column(0, sweep);
        store.sweepPoint = point;
        store.sweepValue = sweep;
    }
    // Whether the slot is written in place: a page column, or the time sequence.
    const auto inPlace = [&](int slot) {
        if (store.slotValues.empty()) return true;
        const std::uint8_t kind = store.slotValues[static_cast<std::size_t>(slot)].kind;
        return kind == kSlotPaged || kind == kSlotSequence;
    };
    if (inPlace(xSlot)) {
        column(xSlot, x);
    } else {
        WaveformSlotValues& list = store.slotValues[static_cast<std::size_t>(xSlot)];
        if (list.kind != kSlotFollowsSweep || x != sweep || (!list.starts.empty() && list.starts.back() >= point))
            SetWaveformValue(store, xSlot, point, x);
    }
    if (inPlace(ySlot)) {
        column(ySlot, y);
    } else {
        WaveformSlotValues& list = store.slotValues[static_cast<std::size_t>(ySlot)];
        // The usual case: the next point of a state that did not change.
        if (list.kind == kSlotChanges && point == list.count && list.stretchCount != 0 && list.lastValue == y)
            list.count = point + 1;
        else
            SetWaveformValue(store, ySlot, point, y);
    }
}

double GetWaveformValue(WaveformStore& store, int slot, std::int32_t point)
{
    if (slot == 0 && SweepKeptAsSequence(store)) return point >= 0 ? ReadSequence(store.slotValues[0], point) : 0.0;
    if (!store.slotValues.empty() && slot > 0 && slot < store.slotCount && point >= 0) {
        WaveformSlotValues& list = store.slotValues[static_cast<std::size_t>(slot)];
        if (list.kind == kSlotChanges) return ReadChanges(list, point);
        if (list.kind == kSlotRecent) return ReadRecent(list, point);
        if (list.kind == kSlotFollowsSweep) {
            const std::size_t at = DifferingPoint(list, point);
            return at < list.starts.size() ? list.values[at] : GetWaveformValue(store, 0, point);
        }
    }
    const double* cell = LocateWaveformCell(store, slot, point, Access::kRead);
    return cell ? *cell : 0.0;
}

void MoveLastSweepValue(WaveformStore& store, std::int32_t point, double sweep)
{
    SetWaveformValue(store, 0, point, sweep);
}

double GetCurveRunValue(WaveformStore& store, int slot, const CurveRecord& curve, int offset, int run)
{
    const std::int32_t first = static_cast<std::size_t>(run) < curve.runFirstIndex.size()
                                   ? curve.runFirstIndex[static_cast<std::size_t>(run)]
                                   : RunFirstPoint(curve, run);
    return GetWaveformValue(store, slot, first + offset);
}

std::int32_t CountRunPoints(const WaveformStore& store, const CurveRecord& curve)
{
    return curve.lastPointIndex - RunFirstPoint(curve, store.runCount);
}

void SettleRepeatedPoints(PlotRecord& plot, bool keepHeldOn)
{
    PlotRecord::RepeatedPoints& r = plot.repeated;
    WaveformStore& store = plot.store;
    // The curves held on unvisited take the repeated X values when caught up, which holds only
    // while they rise past every X given before (none a new minimum, the last the maximum).
    if (store.heldOnCurves > 0 &&
        (!keepHeldOn || (r.taken && !(r.low[1] > store.lastX && r.low[1] > 0.0 && r.low[0] == r.low[1] &&
                                      r.high[0] == r.high[1] && r.high[1] >= r.low[1]))))
        CatchUpHeldOnCurves(plot);
    if (!r.evaluated && !r.taken) return;
    // Every curve held on unvisited and none evaluated since it was found to hold: no X to write,
    // and nothing for any curve to take.
    const bool allHeldOn = !store.heldOnYEvaluated && static_cast<std::size_t>(store.heldOnCurves) == plot.curves.size();
    if (r.evaluated || !allHeldOn) {
        // Copied out of the record: the writes to the curves below would have them read again for each.
        const PlotRecord::RepeatedPoints points = r;
        for (auto& curve : plot.curves) {
            if (!curve) continue;
            CurveRecord& c = *curve;
            // Its previous Y is its held state, the Y it was last evaluated at.
            if (c.heldOn && points.taken &&
                c.currentValue[kWaveformY] != store.slotValues[static_cast<std::size_t>(c.storeSlots[kWaveformY])].lastValue)
                CatchUpHeldOnCurve(store, c);
            if (points.taken && !c.heldOn) {
                c.previousValue = {points.takenX, c.currentValue[kWaveformY]};
                const std::size_t scale = c.linear[kWaveformX] ? 1 : 0;
                // The points kept their index: the one that moved is the curve's last.
                if (points.high[scale] > c.dataMax[kWaveformX]) {
                    c.dataMax[kWaveformX] = points.high[scale];
                    c.xMaxPoint = c.lastPointIndex;
                }
                if (points.low[scale] < c.dataMin[kWaveformX]) {
                    c.dataMin[kWaveformX] = points.low[scale];
                    c.xMinPoint = c.lastPointIndex;
                }
            }
            if (points.evaluated) c.currentValue[kWaveformX] = points.evaluatedX;
        }
        // The curves still held on hold their states.
        if (points.taken) store.heldOnYEvaluated = false;
    }
    if (r.taken) {
        if (store.heldOnCurves > 0) {
            store.heldOnPreviousX = r.takenX;
            store.heldOnMaxX = r.high[1];
            store.heldOnMaxPoint = store.heldOnTo;
        }
        store.lastX = r.high[1];
    }
    r.evaluated = r.taken = false;
}

bool HeldPointDrops(PlotRecord& plot)
{
    WaveformStore& store = plot.store;
    const std::int32_t held = store.heldPoint;
    store.heldPoint = -1;
    // The change must find room where the held point was, or the run would end without either.
    const bool heldOn = store.heldOnPoint == held;
    store.heldOnPoint = -1;
    if (!store.printedOnly || held <= 0 || plot.curveCount <= 0 || store.full || store.currentPage == -1) return false;
    const auto slots = store.slotValues.size();
    const int curves = std::min<int>(plot.curveCount, static_cast<int>(plot.curves.size()));
    // Every curve held its stretch on to the point, which is all the checks below would find
    // again; the points since have only moved slot 0 on.
    if (heldOn && curves == plot.curveCount && CurveLastPoint(store, *plot.curves[0]) == held &&
        CurveLastPoint(store, *plot.curves[static_cast<std::size_t>(curves) - 1]) == held &&
        (store.heldOnCurves == 0 || store.heldOnTo == held)) {
        store.sweepPoint = -1;
        return true;
    }
    CatchUpHeldOnCurves(plot);
    for (int i = 0; i < curves; ++i) {
        const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        const auto xSlot = static_cast<std::size_t>(c.storeSlots[kWaveformX]);
        const auto ySlot = static_cast<std::size_t>(c.storeSlots[kWaveformY]);
        if (c.lastPointIndex != held || xSlot == 0 || xSlot >= slots || ySlot == 0 || ySlot >= slots) return false;
        const WaveformSlotValues& xs = store.slotValues[xSlot];
        const WaveformSlotValues& ys = store.slotValues[ySlot];
        if (xs.kind != kSlotFollowsSweep || (!xs.starts.empty() && xs.starts.back() >= held) || ys.kind != kSlotChanges ||
            ys.count != held + 1 || ys.stretchCount == 0 || ys.lastStart >= held)
            return false;
    }
    store.sweepPoint = -1;
    return true;
}

void EndWaveformRun(PlotRecord& plot, bool keepRun, const RunRecord& record)
{
    SettleRepeatedPoints(plot);
    WaveformStore& store = plot.store;
    store.heldPoint = store.heldOnPoint = -1;
    const int r = store.runCount;
    const int built = std::min<int>(plot.builtCurveCount, static_cast<int>(plot.curves.size()));
    try {
        for (int i = 0; i < built; ++i) {
            CurveRecord& curve = *plot.curves[static_cast<std::size_t>(i)];
            EnsureRunEntries(curve, r);
            curve.runFirstIndex[static_cast<std::size_t>(r)] = RunFirstPoint(curve, r);
            curve.runLastIndex[static_cast<std::size_t>(r)] = curve.lastPointIndex;
            curve.newData = 1;
        }
        if (store.runs.size() <= static_cast<std::size_t>(r)) store.runs.resize(static_cast<std::size_t>(r) + 1);
        store.runs[static_cast<std::size_t>(r)] = record;
    } catch (const std::bad_alloc&) {
        // The run's points stay stored; only its bounds could not be kept.
        store.full = 1;
        return;
    }
    if (!keepRun) ++store.runCount;
}

int FindRunOfPoint(const WaveformStore& store, const CurveRecord& curve, std::int32_t point)
{
    const std::size_t runs = std::min({static_cast<std::size_t>(std::max(store.runCount, 0)), curve.runFirstIndex.size(),
                                       curve.runLastIndex.size()});
    for (std::size_t r = 0; r < runs; ++r)
        if (curve.runFirstIndex[r] <= point && point <= curve.runLastIndex[r]) return static_cast<int>(r);
    return -1;
}

int FindRunOfCurvePoint(const PlotRecord& plot, std::int32_t point, int curveIndex)
{
    if (curveIndex < 0 || curveIndex >= static_cast<int>(plot.curves.size())) return -1;
    return FindRunOfPoint(plot.store, *plot.curves[static_cast<std::size_t>(curveIndex)], point);
}

std::int32_t FirstPointOfRunAt(const PlotRecord& plot, int curveIndex, std::int32_t point)
{
    if (curveIndex < 0 || curveIndex >= static_cast<int>(plot.curves.size())) return 0;
    const CurveRecord& curve = *plot.curves[static_cast<std::size_t>(curveIndex)];
    const int r = FindRunOfPoint(plot.store, curve, point);
    if (r >= 0) return curve.runFirstIndex[static_cast<std::size_t>(r)];
    const int last = std::min<int>(plot.store.runCount, static_cast<int>(curve.runFirstIndex.size())) - 1;
    return last >= 0 ? curve.runFirstIndex[static_cast<std::size_t>(last)] : RunFirstPoint(curve, 0);
}

void FreeWaveformPages(WaveformStore& store)
{
    store.runs.clear();
    store.runs.shrink_to_fit();
    store.runCount = 0;
    store.pages.clear();
    store.pages.shrink_to_fit();
    store.arena.reset();
    store.pageCount = 0;
    store.pageCapacity = 0;
    store.resident.clear();
    store.resident.shrink_to_fit();
    store.residentCount = 0;
    ForgetSlotValues(store);
    store.sweepPoint = -1;
    store.heldPoint = store.heldOnPoint = -1;
    store.heldOnTo = -1;
    store.heldOnCurves = 0;
    store.currentPage = -1;
}

void CloseWaveformFile(WaveformStore& store)
{
    if (!store.file) return;
    // The file has no name: it goes when it is closed.
    store.file.reset();
    store.highestBlockWritten = -1;
}

void ResetWaveformStore(PlotRecord& plot)
{
    FreeWaveformPages(plot.store);
    CloseWaveformFile(plot.store);
    plot.curves.clear();
    plot.currentCurve = 0;
    plot.curveCount = 0;
    plot.builtCurveCount = 0;
}



void ResetWaveformStore(WindowRecord* window)
{
    if (window && window->plot) ResetWaveformStore(*window->plot);
}

double WaveformStoreRead(const CurveRecord& curve, int run, int index, int slot)
{
    WaveformStore* store = StoreOf(curve);
    if (!store || slot < 0 || slot >= kCurveStoreSlots) return 0.0;
    if (run < 0 || run >= static_cast<int>(curve.runFirstIndex.size())) return 0.0;
    const std::int32_t point = curve.runFirstIndex[static_cast<std::size_t>(run)] + index;
    if (point < 0 || point > curve.lastPointIndex) return 0.0;
    return GetWaveformValue(*store, curve.storeSlots[static_cast<std::size_t>(slot)], point);
}

int WaveformStoreWrite(CurveRecord& curve, double value, int slot)
{
    if (slot != kWaveformX && slot != kWaveformY) return 0;
    if (!StoreOf(curve)) {
        try {
            curve.ownStore = std::make_unique<WaveformStore>();
            curve.ownStore->slotCount = 3;
            curve.ownStore->maxRuns = 1;
            curve.ownStore->resident.assign(PageDoubles(*curve.ownStore), 0.0);
            curve.ownStore->residentCount = 3;
            curve.ownStore->currentPage = 0;
            curve.storeSlots = {1, 2, -1, -1, -1, -1};
        } catch (const std::bad_alloc&) {
            curve.ownStore.reset();
            return kMsgInsufficientMemory;
        }
    }
    WaveformStore& store = *StoreOf(curve);
    const std::int32_t point = curve.ownWritten[static_cast<std::size_t>(slot)];
    while (curve.lastPointIndex < point)
        if (!AdvanceCurvePoint(store, curve)) return kMsgInsufficientMemory;
    if (!LocateWaveformCell(store, curve.storeSlots[static_cast<std::size_t>(slot)], point, Access::kWrite))
        return kMsgInsufficientMemory;
    SetWaveformValue(store, curve.storeSlots[static_cast<std::size_t>(slot)], point, value);
    ++curve.ownWritten[static_cast<std::size_t>(slot)];
    return 0;
}

void WaveformStoreReplace(CurveRecord& curve, std::int32_t pointIndex, double value, int slot)
{
    WaveformStore* store = StoreOf(curve);
    if (!store || slot < 0 || slot >= kCurveStoreSlots || pointIndex < 0 || pointIndex > curve.lastPointIndex) return;
    SetWaveformValue(*store, curve.storeSlots[static_cast<std::size_t>(slot)], pointIndex, value);
}


}  // namespace kq5
