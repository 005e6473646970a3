/*
 * Keeps the storage of a sparse matrix whose callers address rows and columns by external numbers.
 * Translate hands out internal numbers on first use, growing the frame vectors (indexed 0 ..
 * allocated size) as needed. Elements live in block arenas, one for stamped elements with a value
 * slot beside each node and one for fill-ins, and are linked into sorted columns and, after
 * LinkRows, sorted rows. Callers load through value pointers; a fill-in gets a value only once
 * handed out. Clears, kept copies and factor reuse all work through the values that
 * AllLoadableValues visits.
 */
#include "analog/sparse_matrix.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "analog/sparse_ordering.h"

namespace kq5 {

namespace {

// Blocks after the first grow with the element count (half of it, within these bounds):
// small circuits waste nothing, large ones keep their elements together.
constexpr std::size_t kMinBlockElements = 31;
constexpr std::size_t kMaxBlockElements = 1u << 14;

// Resizes a frame vector, new entries taking fill; false when memory runs out.
template <class T>
bool GrowVector(std::vector<T>& v, std::size_t count, const T& fill) noexcept
{
    // resize throws length_error past max_size and bad_alloc when memory runs out; both become
    // false, leaving the error word to the caller.
    try {
        v.resize(count, fill);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return false;
}

// Allocates the frame vectors for allocated size n (entries 0 .. n).
bool AllocateFrame(SparseMatrix& m, int n) noexcept
{
    // Index 0 is never an internal row; internal numbers run from 1 to n.
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    // lastInCol exists only until LinkRows releases it, so it is grown only before rows are
    // linked.
    if (!GrowVector(m.diag, count, static_cast<ElementNode*>(nullptr)) ||
        !GrowVector(m.firstInCol, count, kNoLink) ||
        !GrowVector(m.firstInRow, count, kNoLink) ||
        (!m.rowsLinked && !GrowVector(m.lastInCol, count, static_cast<ElementNode*>(nullptr))))
        return false;
    const std::size_t old = m.intToExtRow.size();
    if (!GrowVector(m.intToExtRow, count, 0) || !GrowVector(m.intToExtCol, count, 0)) return false;
    // Only new entries start as the identity; entries already there keep their translations, and
    // entry 0 is skipped. Growing from 4 to 6 allocated, old is 5, so entries 5 and 6 become 5 and
    // 6.
    for (std::size_t i = std::max<std::size_t>(old, 1); i < count; ++i) {
        m.intToExtRow[i] = static_cast<std::int32_t>(i);
        m.intToExtCol[i] = static_cast<std::int32_t>(i);
    }
    return true;
}

// Empties a vector and gives its memory back (an assignment of {} keeps the capacity).
template <class T>
void Release(std::vector<T>& v)
{
    std::vector<T>().swap(v);
}

// Also drops the cached last solve and solve reciprocals, marking them invalid, since their sizes
// follow the allocated size.
void FreeWorkVectors(SparseMatrix& m)
{
    sparse_internal::FreeOrderingVectors(m);
    Release(m.realDirect);
    Release(m.complexDirect);
    Release(m.intermediate);
    Release(m.lastSolve.rhs);
    Release(m.lastSolve.solution);
    m.lastSolve.valid = false;
    Release(m.solveReciprocals.value);
    m.solveReciprocals.valid = false;
    m.workVectorsAllocated = false;
}

}  // namespace

namespace sparse_internal {

// The generation counters and flags go back to zero so that CreateOrderingVectors builds
// everything afresh.
void FreeOrderingVectors(SparseMatrix& m)
{
    Release(m.markowitzRow);
    Release(m.markowitzCol);
    Release(m.markowitzProd);
    Release(m.productTree);
    Release(m.candidateTree);
    m.productLeaves = 0;
    Release(m.activeInCol);
    Release(m.activeInRow);
    Release(m.rowLabelAt);
    Release(m.colLabelAt);
    Release(m.rowPosition);
    Release(m.colPosition);
    Release(m.activeRowElements);
    Release(m.activeColElements);
    Release(m.largestExcluding);
    Release(m.largestInColumn);
    Release(m.rowScatter);
    Release(m.rowScatterMark);
    Release(m.rowUpdatedMark);
    Release(m.columnIndexed);
    // Swapping with an empty map gives back its buckets too.
    std::unordered_map<std::uint64_t, ElementNode*>().swap(m.elementByLabels);
    m.scatterGeneration = 0;
    m.updatedGeneration = 0;
    m.activeStep = 0;
    m.orderingByLabels = false;
    m.orderingVectorsAllocated = false;
}

}  // namespace sparse_internal

namespace {

// Makes room for internal number newSize.
bool EnlargeMatrix(SparseMatrix& m, int newSize)
{
    const int oldAllocated = m.allocatedSize;
    if (newSize > oldAllocated) {
        // Grows by half again, or straight to newSize: 10 allocated and newSize 11 gives 15. When
        // the expected size is 40 and newSize is at most 40, 40 is allocated at once.
        int allocated = std::max(newSize, static_cast<int>(1.5 * oldAllocated));
        if (newSize <= m.expectedSize) allocated = std::max(allocated, m.expectedSize);
        // The work vectors are sized by the allocated size; ordering makes them again.
        FreeWorkVectors(m);
        if (!AllocateFrame(m, allocated)) {
            m.error = kMatrixNoMemory;
            return false;
        }
        m.allocatedSize = allocated;
    }
    // size (rows in use) changes even when the capacity already suffices.
    m.size = newSize;
    return true;
}

bool ExpandTranslationMaps(SparseMatrix& m, int newSize)
{
    int allocated = std::max(newSize, static_cast<int>(1.5 * m.allocatedExtSize));
    if (newSize <= m.expectedSize) allocated = std::max(allocated, m.expectedSize);
    const std::size_t count = static_cast<std::size_t>(allocated) + 1;
    // New external entries take -1, meaning not translated yet.
    if (!GrowVector(m.extToIntRow, count, -1) || !GrowVector(m.extToIntCol, count, -1)) {
        m.error = kMatrixNoMemory;
        return false;
    }
    m.allocatedExtSize = allocated;
    return true;
}

// The internal number of an external one, handing out the next internal number on first
// use. One external number names the same internal row and column until ordering moves them.
bool TranslateOne(SparseMatrix& m, int ext, std::vector<std::int32_t>& map, int& internal)
{
    // -1 means this external number has not been seen; the next internal number is currentSize +
    // 1.
    internal = map[static_cast<std::size_t>(ext)];
    if (internal != -1) return true;
    internal = m.currentSize + 1;
    if (internal > m.size && !EnlargeMatrix(m, internal)) return false;
    m.currentSize = internal;
    // Both maps are set, so an external number first seen as a row already names its column, and a
    // later column lookup finds it.
    m.extToIntRow[static_cast<std::size_t>(ext)] = internal;
    m.extToIntCol[static_cast<std::size_t>(ext)] = internal;
    m.intToExtRow[static_cast<std::size_t>(internal)] = ext;
    m.intToExtCol[static_cast<std::size_t>(internal)] = ext;
    ++m.factorsMade;  // a new row: no earlier solve answers for the matrix now
    return true;
}

bool Translate(SparseMatrix& m, int& row, int& col)
{
    // The maps grow to the larger of the two numbers. The row is translated before the column: a
    // new (3, 5) gives 3 the next internal number and 5 the one after.
    const int larger = std::max(row, col);
    if (larger > m.allocatedExtSize && !ExpandTranslationMaps(m, larger)) return false;
    if (larger > m.extSize) m.extSize = larger;
    return TranslateOne(m, row, m.extToIntRow, row) && TranslateOne(m, col, m.extToIntCol, col);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Element arena

bool ElementArena::AddBlock(std::size_t count) noexcept
{
    // Every vector gets its room before any memory is taken, so the push_backs below cannot throw
    // and leave the parallel vectors different in length.
    try {
        blocks_.reserve(blocks_.size() + 1);
        blockSizes_.reserve(blockSizes_.size() + 1);
        values_.reserve(values_.size() + 1);
        imags_.reserve(imags_.size() + 1);
        byAddress_.reserve(byAddress_.size() + 1);
        blockFirstLink_.reserve(blockFirstLink_.size() + 1);
        const std::size_t pages = (count + kPageSize - 1) >> kPageBits;
        // A link is its page index shifted by kPageBits plus the offset in the page. The page
        // count is held so that a link never reaches kFillinLinkBit.
        if (pages_.size() + pages > (std::size_t{kFillinLinkBit} >> kPageBits)) return false;  // out of links
        pages_.reserve(pages_.size() + pages);
        RawBlock<ElementNode> block(static_cast<ElementNode*>(::operator new(count * sizeof(ElementNode))));
        RawBlock<MatrixElement> values(
            withValues_ ? static_cast<MatrixElement*>(::operator new(count * sizeof(MatrixElement))) : nullptr);
        RawBlock<double> imags(withImaginary_ ? static_cast<double*>(::operator new(count * sizeof(double))) : nullptr);
        // A closed block counts only what it handed out.
        if (!blockSizes_.empty()) blockSizes_.back() = lastUsed_;
        // std::less orders pointers from separate allocations, which the built-in < does not
        // promise.
        const std::less<const ElementNode*> before;
        const ElementNode* start = block.get();
        // byAddress_ holds block indices sorted by their first node's address, for Locate's binary
        // search.
        byAddress_.insert(std::upper_bound(byAddress_.begin(), byAddress_.end(), start,
                                           [this, &before](const ElementNode* p, std::size_t b) {
                                               return before(p, blocks_[b].get());
                                           }),
                          blocks_.size());
        blocks_.push_back(std::move(block));
        values_.push_back(std::move(values));
        imags_.push_back(std::move(imags));
        blockSizes_.push_back(count);
        // A block's pages are consecutive in pages_, so its first link plus an element's index
        // within it is that element's link.
        blockFirstLink_.push_back(static_cast<ElementLink>(pages_.size()) << kPageBits);
        for (std::size_t p = 0; p < pages; ++p) pages_.push_back(blocks_.back().get() + (p << kPageBits));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only a successful block resets the fill count; on failure the previous block stays open.
    lastUsed_ = 0;
    return true;
}

bool ElementArena::Reserve(std::size_t count) noexcept
{
    // A new block closes the old one, whose unused slots are given up.
    if (!blocks_.empty() && blockSizes_.back() - lastUsed_ >= count) return true;
    return AddBlock(std::max(count, kMinBlockElements));
}

bool ElementArena::Locate(const ElementNode* e, std::size_t& block, std::size_t& index) const noexcept
{
    // The last block first: most lookups are of an element just made.
    const std::less<const ElementNode*> before;
    const auto within = [&](std::size_t b) {
        const ElementNode* first = blocks_[b].get();
        // Only slots handed out count, so a pointer into the unused tail of a block is not
        // located.
        if (before(e, first) || !before(e, first + Used(b))) return false;
        block = b;
        index = static_cast<std::size_t>(e - first);
        return true;
    };
    if (blocks_.empty()) return false;
    if (within(blocks_.size() - 1)) return true;
    if (lastLocated_ < blocks_.size() && within(lastLocated_)) return true;
    // The block with the largest start address not beyond e is the only one that can hold it.
    const auto after = std::upper_bound(byAddress_.begin(), byAddress_.end(), e,
                                        [this, &before](const ElementNode* p, std::size_t b) {
                                            return before(p, blocks_[b].get());
                                        });
    if (after == byAddress_.begin() || !within(*(after - 1))) return false;
    lastLocated_ = block;
    return true;
}

bool ElementArena::Owns(const ElementNode* e) const noexcept
{
    std::size_t block = 0, index = 0;
    return Locate(e, block, index);
}

// Null when this arena keeps no values or does not hold e; sparse_internal::ValueOf then looks
// among handed-out fill-ins.
MatrixElement* ElementArena::ValueOf(const ElementNode* e) const noexcept
{
    std::size_t block = 0, index = 0;
    if (!withValues_ || !Locate(e, block, index)) return nullptr;
    return values_[block].get() + index;
}

// Only blocks without imaginary parts get them. The slots handed out start at zero, and the rest
// are written by Allocate. A failure part way leaves the earlier blocks holding parts.
bool ElementArena::KeepImaginary() noexcept
{
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        if (imags_[b]) continue;
        // A closed block counts what it handed out, the last one its capacity.
        const std::size_t count = blockSizes_[b];
        imags_[b].reset(static_cast<double*>(::operator new(count * sizeof(double), std::nothrow)));
        if (!imags_[b]) return false;
        std::fill_n(imags_[b].get(), Used(b), 0.0);
    }
    withImaginary_ = true;
    return true;
}

void ElementArena::ReleaseImaginary() noexcept
{
    for (RawBlock<double>& imags : imags_) imags.reset();
    withImaginary_ = false;
}

double* ElementArena::ImagOf(const ElementNode* e) const noexcept
{
    std::size_t block = 0, index = 0;
    if (!withImaginary_ || !Locate(e, block, index)) return nullptr;
    return imags_[block].get() + index;
}

ElementNode* ElementArena::Allocate(ElementLink& link) noexcept
{
    if (blocks_.empty() || lastUsed_ == blockSizes_.back()) {
        // Half the elements handed out so far, clamped: after 100 the block holds 50, after 40000
        // it holds 16384, after 20 it holds 31.
        const std::size_t grow = std::clamp(handedOut_ / 2, kMinBlockElements, kMaxBlockElements);
        if (!AddBlock(grow)) return nullptr;
    }
    ++handedOut_;
    // linkBit_ is or-ed into every link this arena hands out.
    link = linkBit_ | (blockFirstLink_.back() + static_cast<ElementLink>(lastUsed_));
    ElementNode* e = ::new (static_cast<void*>(&blocks_.back()[lastUsed_])) ElementNode();
    if (withValues_) ::new (static_cast<void*>(&values_.back()[lastUsed_])) MatrixElement();
    if (withImaginary_) imags_.back()[lastUsed_] = 0.0;
    ++lastUsed_;
    return e;
}

// ---------------------------------------------------------------------------------------
// Creation and destruction

std::unique_ptr<SparseMatrix> MatrixCreate(int size, bool complex, int& error)
{
    error = 0;
    // A negative size is refused; zero makes an empty matrix that grows on use.
    if (size < 0) {
        error = kMatrixBadSize;
        return nullptr;
    }
    std::unique_ptr<SparseMatrix> m(new (std::nothrow) SparseMatrix());
    if (!m) {
        error = kMatrixNoMemory;
        return nullptr;
    }
    // Capacity is at least kMinAllocatedSize even for a smaller or zero size.
    const int allocated = std::max(size, kMinAllocatedSize);
    m->complex = complex;
    m->previousComplex = complex;
    m->size = size;
    m->extSize = size;
    m->allocatedSize = allocated;
    m->allocatedExtSize = allocated;
    // The first block holds six elements per row, which a typical circuit about fills.
    if (!AllocateFrame(*m, allocated) ||
        !GrowVector(m->extToIntRow, static_cast<std::size_t>(allocated) + 1, -1) ||
        !GrowVector(m->extToIntCol, static_cast<std::size_t>(allocated) + 1, -1) ||
        !m->arena.Reserve(6 * static_cast<std::size_t>(allocated))) {
        error = kMatrixNoMemory;
        return nullptr;
    }
    // External 0 maps to internal 0, not -1, so it never counts as untranslated.
    m->extToIntRow[0] = 0;
    m->extToIntCol[0] = 0;
    return m;
}

void MatrixExpectSize(SparseMatrix* m, int size)
{
    // Negative sizes become zero; growth jumps straight to this size while the new size stays
    // within it.
    if (m) m->expectedSize = std::max(size, 0);
}

int CreateSolverMatrix(std::unique_ptr<SparseMatrix>& slot)
{
    int error = 0;
    // An empty complex matrix. On failure the slot is null and the error word is returned.
    slot = MatrixCreate(0, true, error);
    return error;
}

void MatrixDestroy(std::unique_ptr<SparseMatrix>& matrix)
{
    matrix.reset();
}

// ---------------------------------------------------------------------------------------
// Elements

namespace sparse_internal {

ElementNode* CreateElement(SparseMatrix& m, int row, int col, ElementLink* above,
                             bool fillin)
{
    ElementLink link = kNoLink;
    // Fill-ins come from their own arena, which keeps no value slots.
    ElementNode* e = fillin ? m.fillinArena.Allocate(link) : m.arena.Allocate(link);
    if (!e) {
        m.error = kMatrixNoMemory;
        return nullptr;
    }
    e->row = row;
    e->col = col;
    // The new link goes in at *above, so the column stays sorted when above is the link before the
    // first larger row.
    e->nextInCol = *above;
    *above = link;
    if (row == col) m.diag[static_cast<std::size_t>(row)] = e;
    // Before rows are linked, an element at the column's end becomes its last, letting the set-up
    // append without a walk.
    if (!e->nextInCol && !m.rowsLinked) m.lastInCol[static_cast<std::size_t>(col)] = e;

    if (m.rowsLinked) {
        // A fill-in lies right of the current step: its row is searched from there.
        ElementLink* left = fillin && m.activeStep > 0 ? m.activeInRow[static_cast<std::size_t>(row)]
                                                          : &m.firstInRow[static_cast<std::size_t>(row)];
        // Walks to the first element at or right of col so the row stays sorted.
        for (ElementNode* next; (next = NodeOf(m, *left)) && next->col < col;) left = &next->nextInRow;
        e->nextInRow = *left;
        *left = link;
        // A new stamp position after ordering invalidates the order; fill-ins belong to it.
        if (!fillin) m.needsOrdering = true;
    }
    if (fillin) ++m.fillinCount;
    ++m.elementCount;
    return e;
}

// Columns are walked from last to first and each element pushed onto its row's front, so rows end
// up in ascending column order. Column 3 is pushed before column 1, leaving row order 1, 3.
void LinkRows(SparseMatrix& m)
{
    std::fill(m.firstInRow.begin(), m.firstInRow.end(), kNoLink);
    for (int col = m.size; col >= 1; --col) {
        for (ElementLink link = m.firstInCol[static_cast<std::size_t>(col)]; link != kNoLink;) {
            ElementNode* e = NodeOf(m, link);
            // Each element's column is set to the column it is listed in.
            e->col = col;
            ElementLink& head = m.firstInRow[static_cast<std::size_t>(e->row)];
            e->nextInRow = head;
            head = link;
            link = e->nextInCol;
        }
    }
    m.rowsLinked = true;
    // Only the set-up before rows are linked appends behind the last elements.
    std::vector<ElementNode*>().swap(m.lastInCol);
}

// Made for ordering by labels: the element is linked into neither line, and it is the diagonal
// when its row and column labels sit at the same position.
ElementNode* CreateUnlinkedFillin(SparseMatrix& m, int rowLabel, int colLabel)
{
    ElementLink link = kNoLink;
    ElementNode* e = m.fillinArena.Allocate(link);
    if (!e) {
        m.error = kMatrixNoMemory;
        return nullptr;
    }
    e->row = rowLabel;
    e->col = colLabel;
    const int position = m.rowPosition[static_cast<std::size_t>(rowLabel)];
    if (position == m.colPosition[static_cast<std::size_t>(colLabel)]) m.diag[static_cast<std::size_t>(position)] = e;
    ++m.fillinCount;
    ++m.elementCount;
    return e;
}

// Null for a fill-in no caller has been given.
MatrixElement* ValueOf(const SparseMatrix& m, const ElementNode* e)
{
    if (MatrixElement* value = m.arena.ValueOf(e)) return value;
    if (m.handedOutValueOf.empty()) return nullptr;
    const auto found = m.handedOutValueOf.find(e);
    return found != m.handedOutValueOf.end() ? found->second : nullptr;
}

bool CopyValuesIntoNodes(SparseMatrix& m)
{
    // Made afresh, so that every fill-in's starts at zero.
    ReleaseImaginaryParts(m);
    // Both arenas need imaginary parts; on failure any that were made are given back.
    if (m.complex && (!m.arena.KeepImaginary() || !m.fillinArena.KeepImaginary())) {
        ReleaseImaginaryParts(m);
        m.error = kMatrixNoMemory;
        return false;
    }
    // Fill-ins have no loaded value; their imaginary parts start at zero from KeepImaginary.
    m.fillinArena.ForEach([](ElementNode& e) { e.real = 0.0; });
    const bool complex = m.complex;
    const auto copy = [&m, complex](ElementNode& e, const MatrixElement& value) {
        e.real = value.real;
        if (complex) ImagOf(m, &e) = value.imag;
    };
    m.arena.ForEachWithValue(copy);
    // Handed-out fill-ins carry loads too and are copied like stamped elements.
    for (const SparseMatrix::HandedOutFillin& fillin : m.handedOutFillins) copy(*fillin.node, fillin.value);
    return true;
}

void ReleaseImaginaryParts(SparseMatrix& m)
{
    m.arena.ReleaseImaginary();
    m.fillinArena.ReleaseImaginary();
}

bool CreateWorkVectors(SparseMatrix& m)
{
    const std::size_t n = static_cast<std::size_t>(m.allocatedSize) + 1;
    try {
        // Sized by the allocated size; EnlargeMatrix frees them whenever that grows.
        m.realDirect.assign(n, 0);
        m.complexDirect.assign(n, 0);
        m.intermediate.assign(2 * n, 0.0);
    } catch (const std::bad_alloc&) {
        FreeWorkVectors(m);
        m.error = kMatrixNoMemory;
        return false;
    }
    m.workVectorsAllocated = true;
    return true;
}

void TrimFrame(SparseMatrix& m)
{
    // Shrinks capacity back to the rows in use, but never below kMinAllocatedSize.
    const int rows = std::max(m.size, kMinAllocatedSize);
    if (m.allocatedSize > rows) {
        const std::size_t count = static_cast<std::size_t>(rows) + 1;
        auto trim = [count](auto& v) {
            if (v.size() > count) v.resize(count);
            v.shrink_to_fit();
        };
        trim(m.diag);
        trim(m.firstInCol);
        trim(m.firstInRow);
        if (!m.rowsLinked) trim(m.lastInCol);
        trim(m.intToExtRow);
        trim(m.intToExtCol);
        // The work vectors keep what they hold (the partition among it).
        if (m.workVectorsAllocated) {
            trim(m.realDirect);
            trim(m.complexDirect);
            if (m.intermediate.size() > 2 * count) m.intermediate.resize(2 * count);
            m.intermediate.shrink_to_fit();
        }
        m.allocatedSize = rows;
    }
    const int ext = std::max(m.extSize, kMinAllocatedSize);
    if (m.allocatedExtSize > ext) {
        const std::size_t count = static_cast<std::size_t>(ext) + 1;
        m.extToIntRow.resize(count);
        m.extToIntRow.shrink_to_fit();
        m.extToIntCol.resize(count);
        m.extToIntCol.shrink_to_fit();
        m.allocatedExtSize = ext;
    }
}

bool CreateOrderingVectors(SparseMatrix& m)
{
    if (m.orderingVectorsAllocated) return true;
    // Sized by the rows in use: the matrix does not grow while it is factored.
    const std::size_t n = static_cast<std::size_t>(m.size) + 1;
    try {
        m.markowitzRow.assign(n, 0);
        m.markowitzCol.assign(n, 0);
        m.markowitzProd.assign(n + 1, 0);
        m.activeInCol.assign(n, nullptr);
        m.activeInRow.assign(n, nullptr);
        m.rowLabelAt.assign(n, 0);
        m.colLabelAt.assign(n, 0);
        m.rowPosition.assign(n, 0);
        m.colPosition.assign(n, 0);
        m.activeRowElements.assign(n, {});
        m.activeColElements.assign(n, {});
        m.largestExcluding.assign(n, nullptr);
        m.largestInColumn.assign(n, 0.0);
        m.rowScatter.assign(n, nullptr);
        m.rowScatterMark.assign(n, 0);
        m.rowUpdatedMark.assign(n, 0);
        m.columnIndexed.assign(n, 0);
        m.scatterGeneration = 0;
        m.updatedGeneration = 0;
    } catch (const std::bad_alloc&) {
        FreeOrderingVectors(m);
        m.error = kMatrixNoMemory;
        return false;
    }
    m.orderingVectorsAllocated = true;
    return true;
}

}  // namespace sparse_internal

namespace {

// The plan's entry at internal (row, col), or -1 when it has none.
std::int32_t PlanEntry(const FactorPlan& plan, int row, int col)
{
    // -1 also when the plan is invalid or the column lies outside it. The search covers that
    // column's rows between colStart[j] and colStart[j + 1].
    if (!plan.valid || col < 1 || col > plan.size) return -1;
    const std::size_t j = static_cast<std::size_t>(col);
    return FindPlanRow(plan, plan.colStart[j], plan.colStart[j + 1], row);
}

// The value of an existing element handed to a caller: a fill-in no caller had gets its value
// and is loaded from now on. Null when memory ran out.
MatrixElement* HandOut(SparseMatrix& m, ElementNode* e)
{
    // Stamped elements and fill-ins already handed out keep their value.
    if (MatrixElement* value = sparse_internal::ValueOf(m, e)) return value;
    MatrixElement* value = nullptr;
    try {
        // Room is made first; a failure after the fill-in's value is added removes it again, so
        // the list and the map stay matched.
        m.handedOutValueOf.reserve(m.handedOutValueOf.size() + 1);
        value = &m.handedOutFillins.emplace_back(SparseMatrix::HandedOutFillin{e, MatrixElement{}}).value;
        m.handedOutValueOf.emplace(e, value);
    } catch (const std::bad_alloc&) {
        if (value) m.handedOutFillins.pop_back();
        m.error = kMatrixNoMemory;
        return nullptr;
    }
    // The factors read its value from now on (it was zero, and still is).
    if (const std::int32_t q = PlanEntry(m.plan, e->row, e->col); q >= 0) m.plan.element[static_cast<std::size_t>(q)] = value;
    // Loads reach it from now on: the kept loaded values do not cover it.
    m.plan.loadedValid = false;
    return value;
}

// Once rows are linked (after an ordering) both lines are sorted. A node that many devices share
// has a long column while the rows of its partners are short, and a set-up after the ordering
// asks for every element again: the row and the column are walked in step, and the search stops
// as soon as either reaches the element or passes its place. Null when it is absent.
ElementNode* FindLinkedNode(const SparseMatrix& m, int row, int column)
{
    // Example: column 7 holds rows 1, 2, 5, 9 and row 5 holds columns 2, 7. Looking for (5, 7),
    // the first step meets rows 1 and column 2, and the second meets column 7 across the row, so
    // it is found without reaching row 5 in the column.
    const ElementNode* down = FirstInCol(m, column);
    const ElementNode* across = FirstInRow(m, row);
    for (;;) {
        if (!down || down->row > row || !across || across->col > column) return nullptr;
        if (down->row == row) return const_cast<ElementNode*>(down);
        if (across->col == column) return const_cast<ElementNode*>(across);
        down = NextInCol(m, down);
        across = NextInRow(m, across);
    }
}

// The value of the element at internal (row, column), made when absent; null when memory ran
// out.
MatrixElement* FindOrMakeNode(SparseMatrix& m, int row, int column)
{
    if (row == column) {
        // The diagonal table finds a diagonal without any walk.
        if (ElementNode* d = m.diag[static_cast<std::size_t>(row)]) return HandOut(m, d);
    }
    if (m.fillinsInPlanOnly) {
        // A place only a fill-in holds: it is handed out, as it was before its element was
        // given back.
        const std::int32_t q = PlanEntry(m.plan, row, column);
        if (q >= 0 && m.plan.element[static_cast<std::size_t>(q)] == &m.fillinZero &&
            !sparse_internal::RestoreFillinElements(m))
            return nullptr;
    }
    ElementLink* above = &m.firstInCol[static_cast<std::size_t>(column)];
    if (m.rowsLinked) {
        if (ElementNode* e = FindLinkedNode(m, row, column)) return HandOut(m, e);
    } else if (ElementNode* last = m.lastInCol[static_cast<std::size_t>(column)]) {
        if (last->row == row) return m.arena.ValueOf(last);
        if (last->row < row) above = &last->nextInCol;
    }
    ElementNode* next = NodeOf(m, *above);
    // Stops at the first element not above row; above then points to the link where a new element
    // goes.
    for (; next && next->row < row; next = NodeOf(m, *above)) above = &next->nextInCol;
    if (next && next->row == row) return HandOut(m, next);
    ElementNode* e = sparse_internal::CreateElement(m, row, column, above, false);
    return e ? m.arena.ValueOf(e) : nullptr;
}

}  // namespace

MatrixElement* MatrixGetElement(SparseMatrix* matrix, int row, int column)
{
    if (!matrix) return nullptr;
    SparseMatrix& m = *matrix;
    if (row < 0 || column < 0) {
        m.error = kMatrixBadSize;
        return nullptr;
    }
    // Row or column 0 is ground: its loads go to the trash value, which every clear zeroes.
    if (row == 0 || column == 0) return &m.trash;
    // May grow the matrix; a failure has already set the error word.
    if (!Translate(m, row, column)) return nullptr;
    return FindOrMakeNode(m, row, column);
}

MatrixElement* MatrixFindElement(SparseMatrix* matrix, int row, int column)
{
    // Never creates an element or a translation.
    if (!matrix || row <= 0 || column <= 0) return nullptr;
    SparseMatrix& m = *matrix;
    if (std::max(row, column) > m.extSize) return nullptr;
    const int r = m.extToIntRow[static_cast<std::size_t>(row)];
    const int c = m.extToIntCol[static_cast<std::size_t>(column)];
    // -1 means not translated; 0 is ground, which holds no element.
    if (r <= 0 || c <= 0) return nullptr;
    // Finished columns may be out of row order until an ordering ends: walk the whole column.
    for (ElementNode* e = FirstInCol(m, c); e; e = NextInCol(m, e)) {
        if (e->row != r) continue;
        return sparse_internal::ValueOf(m, e);  // null for a fill-in no caller was given
    }
    return nullptr;
}

int MatrixReserveElement(SparseMatrix* matrix, int row, int column, MatrixElementRef& ref)
{
    MatrixElement* e = MatrixGetElement(matrix, row, column);
    ref = MatrixElementRef(e);
    if (e) return 0;
    // A null result with a zero error word, such as a null matrix, still reports out of memory.
    const int error = MatrixGetError(matrix);
    return error ? error : kMatrixNoMemory;
}

namespace {

// What every clear resets besides the values.
void ResetAfterClear(SparseMatrix& m)
{
    // The trash value is zeroed, and the error word and any singular position of the last
    // factorisation are forgotten; loadCount counts each load.
    m.trash.real = 0.0;
    m.trash.imag = 0.0;
    m.error = 0;
    m.factored = false;
    m.singularCol = 0;
    m.singularRow = 0;
    m.previousComplex = m.complex;
    m.loadUnchanged = false;
    ++m.loadCount;
}

std::size_t LoadableCount(const SparseMatrix& m)
{
    // The values a caller can load, in the count AllLoadableValues visits.
    return m.arena.Count() + m.handedOutFillins.size();
}

}  // namespace

void MatrixClear(SparseMatrix* matrix)
{
    if (!matrix) return;
    SparseMatrix& m = *matrix;
    // memset zeroes every value in a block at once, valid only while MatrixElement stays trivially
    // copyable.
    static_assert(std::is_trivially_copyable_v<MatrixElement>, "a value block is cleared by filling its bytes");
    m.arena.ForEachValueBlock([](MatrixElement* first, std::size_t count) {
        std::memset(static_cast<void*>(first), 0, count * sizeof(MatrixElement));
    });
    // Handed-out fill-ins are not in the arena's value blocks and are cleared one by one.
    for (SparseMatrix::HandedOutFillin& fillin : m.handedOutFillins) fillin.value = MatrixElement{};
    ++m.wholeClears;
    ResetAfterClear(m);
}

namespace {

// Steady values use slot 1, every other kind slot 0.
std::size_t KeptIndex(KeptValues copy) { return copy == KeptValues::kSteady ? 1 : 0; }

}  // namespace

void MatrixKeepValues(SparseMatrix* matrix, KeptValues copy)
{
    if (!matrix) return;
    SparseMatrix& m = *matrix;
    SparseMatrix::KeptCopy& kept = m.kept[KeptIndex(copy)];
    // Marked invalid first, so that a complex matrix or a failed resize leaves no stale copy.
    kept.valid = false;
    if (m.complex || m.previousComplex) return;
    try {
        kept.values.resize(LoadableCount(m));
    } catch (const std::bad_alloc&) {
        return;
    }
    double* out = kept.values.data();
    // Only real parts are kept, in AllLoadableValues order; a restore reads them back in that same
    // order.
    AllLoadableValues(m, [&out](const MatrixElement& e) {
        *out++ = e.real;
        return true;
    });
    kept.valid = true;
}

bool MatrixRestoreKeptValues(SparseMatrix* matrix, KeptValues copy)
{
    if (!matrix) return false;
    SparseMatrix& m = *matrix;
    const SparseMatrix::KeptCopy& kept = m.kept[KeptIndex(copy)];
    // A change in the number of loadable values since the copy makes the copy unusable.
    if (!kept.valid || m.complex || m.previousComplex || kept.values.size() != LoadableCount(m)) return false;
    const double* in = kept.values.data();
    AllLoadableValues(m, [&in](MatrixElement& e) {
        e.real = *in++;
        return true;
    });
    // A restore counts as a fresh load, as a clear does.
    ResetAfterClear(m);
    return true;
}

bool MatrixHasKeptValues(const SparseMatrix* matrix, KeptValues copy)
{
    return matrix && matrix->kept[KeptIndex(copy)].valid;
}

void MatrixReloadInPlace(SparseMatrix* matrix)
{
    if (matrix) ResetAfterClear(*matrix);
}

void MatrixForgetKeptValues(SparseMatrix* matrix)
{
    if (!matrix) return;
    for (SparseMatrix::KeptCopy& kept : matrix->kept) kept.valid = false;
}

bool MatrixReuseFactors(SparseMatrix* matrix)
{
    if (!matrix) return false;
    SparseMatrix& m = *matrix;
    // Only for a real matrix factored with real factors whose plan still holds its loaded values;
    // a fill-in handed out since then clears loadedValid.
    if (m.complex || !m.factored || !m.plan.valid || !m.plan.loadedValid || m.plan.complexFactors) return false;
    m.loadUnchanged = true;
    return true;
}

int MatrixGetError(const SparseMatrix* matrix)
{
    // A null matrix reports out of memory, as when MatrixCreate failed.
    return matrix ? matrix->error : kMatrixNoMemory;
}

void MatrixSetReal(SparseMatrix* matrix)
{
    // Only the flag changes; previousComplex keeps the old mode until the next clear, and kept
    // copies stay refused until then.
    if (matrix) matrix->complex = false;
}

void MatrixSetComplex(SparseMatrix* matrix)
{
    if (matrix) matrix->complex = true;
}

}  // namespace kq5
