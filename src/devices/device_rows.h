#pragma once
// What the families' rows tell the kernel about the numbering of a built circuit: the extra
// unknowns a record takes, and how the family's solver entries learn their rows, state slots
// and the devices they are tied to once everything is numbered.
#include <cstddef>

#include "analog/device_dispatch_tables.h"
#include "core/linked_list.h"

namespace kq5 {

// Extra unknowns of a record, by its kind.
int IndependentSourceRows(const ListNode& record);
int LinearSourceRows(const ListNode& record);
int PolySourceRows(const ListNode& record);
int FormulaSourceRows(const ListNode& record);
int TableSourceRows(const ListNode& record);
int LaplaceSourceRows(const ListNode& record);
int FreqTableSourceRows(const ListNode& record);

// The row of a controlled source that carries its own current, its voltage output's branch
// (-1: a current output, which has none).
int LinearSourceCurrentRow(const ListNode& record);
int PolySourceCurrentRow(const ListNode& record);
int FormulaSourceCurrentRow(const ListNode& record);
int TableSourceCurrentRow(const ListNode& record);
int LaplaceSourceCurrentRow(const ListNode& record);
int FreqTableSourceCurrentRow(const ListNode& record);

// Hands the numbering to a family's solver entries.
void LinkIndependentSourceEntries();
void LinkPulseSourceEntries();
void LinkSineSourceEntries();
void LinkUserSourceEntries();
void LinkLinearSourceEntries();
void LinkPolySourceEntries();
void LinkInductorEntries();
void LinkCapacitorEntries();
void LinkCurrentSwitchEntries();

// Copies the branch row or the first state slot of every record of `list` into its entry.
template <class Entries>
void CopyBranchRows(Entries& table, int list)
{
    for (std::size_t i = 0; i < table.size(); ++i) table[i].branch = DeviceRow(list, i);
}
template <class Entries>
void CopyStateSlots(Entries& table, int list)
{
    for (std::size_t i = 0; i < table.size(); ++i) table[i].stateSlot = DeviceStateSlot(list, i);
}

}  // namespace kq5
