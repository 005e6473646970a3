/*
 * Keeps the connection points of one rebuild in an append-only vector, with two hash indexes over
 * it: firstEntry_ maps a point and its page to the first entry added for it, and byLabel_ maps
 * each label to the indices of its entries. JoinPoints looks up both points and adds any point not
 * seen yet, under the other point's label or a new temporary one. When both points already have
 * labels, it merges the two nets with ReplaceNodeLabel, which moves a whole index list so that
 * only the relabelled entries are touched. Clear empties all three containers together.
 */
#include "document/connection_points.h"

namespace kq5 {

void ConnectionPointTable::AddConnectionPoint(std::int32_t key, std::int32_t label, std::int16_t page,
                                              std::int32_t ends)
{
    const int index = static_cast<int>(entries_.size());
    std::vector<int>& members = byLabel_[label];
    // Reserving the label list first lets the push_back at the end add the index without
    // reallocating.
    members.reserve(members.size() + 1);
    // try_emplace keeps the first index for a point and page. A later entry for the same point is
    // still appended, but lookups go on finding the first one.
    firstEntry_.try_emplace(PagedPointKey(key, page), index);
    entries_.push_back({key, page, label, ends});
    members.push_back(index);
}

int ConnectionPointTable::FindEntry(std::int32_t key, std::int16_t page) const
{
    auto found = firstEntry_.find(PagedPointKey(key, page));
    return found == firstEntry_.end() ? -1 : found->second;
}

std::int32_t ConnectionPointTable::FindPointNode(std::int32_t key, std::int16_t page) const
{
    int index = FindEntry(key, page);
    return index < 0 ? kNoLabel : entries_[static_cast<std::size_t>(index)].label;
}

std::int32_t ConnectionPointTable::FindPointNodeAndCount(std::int32_t key, std::int16_t page)
{
    int index = FindEntry(key, page);
    if (index < 0) return kNoLabel;
    ConnectionPoint& entry = entries_[static_cast<std::size_t>(index)];
    // An entry whose count is -1 keeps that value, so lookups never count it.
    if (entry.useCount != -1) ++entry.useCount;
    return entry.label;
}

void ConnectionPointTable::ReplaceNodeLabel(std::int32_t from, std::int32_t to)
{
    if (from == to) return;
    auto found = byLabel_.find(from);
    if (found == byLabel_.end()) return;
    // The list is moved out before the erase because byLabel_[to] may insert a key and rehash the
    // map, which would invalidate the iterator.
    std::vector<int> moved = std::move(found->second);
    byLabel_.erase(found);
    std::vector<int>& target = byLabel_[to];
    target.reserve(target.size() + moved.size());
    for (int index : moved) {
        entries_[static_cast<std::size_t>(index)].label = to;
        target.push_back(index);
    }
}

bool ConnectionPointTable::CountEnd(std::int32_t key, std::int16_t page)
{
    return FindPointNodeAndCount(key, page) != kNoLabel;
}

void ConnectionPointTable::JoinPoints(std::int32_t keyA, std::int32_t keyB, std::int32_t& temporaryCounter,
                                      std::int16_t pageA, std::int16_t pageB, bool countEnds)
{
    const std::int32_t ends = countEnds ? 1 : 0;
    const std::int32_t labelA = countEnds ? FindPointNodeAndCount(keyA, pageA) : FindPointNode(keyA, pageA);
    // For a zero-length wire, the second lookup must not count the point again when the first
    // lookup found nothing. The new entry below then gets both ends (2) at once.
    const bool samePoint = keyB == keyA && pageB == pageA;
    // A wire of no length puts both its ends on the one point.
    const std::int32_t labelB = countEnds && !(samePoint && labelA == kNoLabel) ? FindPointNodeAndCount(keyB, pageB)
                                                                                : FindPointNode(keyB, pageB);
    // Neither point was seen before, so both get a new temporary label. For example, with the
    // counter at -1, the first such wire gets -2 and the next one -3.
    if (labelA == kNoLabel && labelB == kNoLabel) {
        --temporaryCounter;
        AddConnectionPoint(keyA, temporaryCounter, pageA, samePoint ? 2 * ends : ends);
        if (!samePoint) AddConnectionPoint(keyB, temporaryCounter, pageB, ends);
    } else if (labelA == kNoLabel) {
        AddConnectionPoint(keyA, labelB, pageA, ends);
    } else if (labelB == kNoLabel) {
        AddConnectionPoint(keyB, labelA, pageB, ends);
    } else if (labelA == 0) {
        ReplaceNodeLabel(labelB, 0);
    } else {
        ReplaceNodeLabel(labelA, labelB);
    }
}

void ConnectionPointTable::Clear()
{
    entries_.clear();
    firstEntry_.clear();
    byLabel_.clear();
}

}  // namespace kq5
