/*
 * Keeps everything outside the component library that points at its definitions in step with it.
 * IsDefinitionInUse and ReloadComponentLibrary share one walk over every open document's item and
 * undo lists and the clipboard. The reload reads the file into a separate state and maps each old
 * definition to its replacement. It then rewrites every held pointer and the chosen component
 * through that map, and only after that moves the new lists in. BuildComponentPalettes fills the
 * docked bars from the definitions' palette bits, and RecentComponentCommand makes a recent name
 * the chosen definition.
 */
#include "schematic/component_library_use.h"

#include <new>
#include <unordered_map>

#include "ui/edit_mode.h"
#include "ui/program_settings.h"
#include "ui/tool_buttons.h"
#include "ui/window_record.h"
#include "ui/window_record_utils.h"
#include "analog/run_windows.h"
#include "document/circuit_document.h"
#include "document/document_services.h"
#include "document/schematic_item.h"
#include "platform/controls.h"
#include "core/message_reporter.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "document/component_library.h"
#include "document/editor_services.h"
#include "generated/commands.h"

namespace kq5 {
namespace {

// Every list of items that may point at definitions.
template <class Visit>
void ForEachHeldItemList(Visit&& visit)
{
    // Records without a document are skipped. Each document gives two lists, and the clipboard is
    // visited once after all of them.
    for (const auto& record : WindowRecords().records) {
        if (!record || !record->document) continue;
        visit(record->document->itemList);
        visit(record->document->undoItemList);
    }
    visit(DocumentServices().clipboardItems);
}

}  // namespace

bool IsDefinitionInUse(const ComponentDefinition& definition)
{
    // The walk does not stop at the first match, so every held list is scanned even after a hit.
    bool used = false;
    ForEachHeldItemList([&](const LinkedList& items) {
        for (const SchematicItem& item : ListRecords<SchematicItem>(items))
            if (item.itemKind == kItemComponent && item.definition == &definition) used = true;
    });
    return used;
}

int ReloadComponentLibrary()
{
    ComponentLibraryState& library = ComponentLibrary();
    ComponentLibraryState fresh;
    // The file goes into a separate state, so a read failure returns the reader's status with the
    // library, its placeholders and every held pointer untouched.
    if (int status = ReadComponentLibrary(library.path, fresh, true)) return status;

    // Old record -> its successor, decided before any old record is freed.
    std::unordered_map<const ComponentDefinition*, ComponentDefinition*> successor;
    // Exact-name linear search of the new list; the first record with that name wins.
    const auto inFresh = [&](const std::string& name) -> ComponentDefinition* {
        for (ComponentDefinition& d : ListRecords<ComponentDefinition>(fresh.definitions))
            if (d.name == name) return &d;
        return nullptr;
    };
    try {
        // Each current definition is mapped before anything is replaced. It goes to the same-named
        // new record, or, when the file dropped the name, to a copy appended to the placeholder
        // list.
        for (ComponentDefinition& old : ListRecords<ComponentDefinition>(library.definitions)) {
            ComponentDefinition* found = inFresh(old.name);
            if (!found) {
                found = ListAppendAs<ComponentDefinition>(library.placeholders, kKindComponentDefinition);
                // Leaving here rebinds nothing and swaps nothing, but copies already appended stay
                // on the placeholder list.
                if (!found) return kMsgInsufficientMemory;
                CopyDefinitionFields(*found, old);
            }
            // Placeholders are then checked too. One made by an earlier reload whose name is back
            // in the file maps to the new record; the others keep their own address.
            successor[&old] = found;
        }
        // A stand-in whose name came back in the file gives way to the real definition.
        for (ComponentDefinition& stand : ListRecords<ComponentDefinition>(library.placeholders))
            if (ComponentDefinition* found = inFresh(stand.name)) successor[&stand] = found;
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    // Null stays null, and an address that is not a key (a placeholder whose name is still absent)
    // is left as it is.
    const auto rebind = [&](ComponentDefinition*& pointer) {
        if (!pointer) return;
        auto it = successor.find(pointer);
        if (it != successor.end()) pointer = it->second;
    };
    ForEachHeldItemList([&](const LinkedList& items) {
        for (SchematicItem& item : ListRecords<SchematicItem>(items))
            if (item.itemKind == kItemComponent) rebind(item.definition);
    });
    // The chosen component is a held pointer as well, so it goes through the same map and is
    // stored back.
    ComponentDefinition* chosen = ChosenComponentDefinition();
    rebind(chosen);
    SetChosenComponentDefinition(chosen);

    // Only now, with every holder pointing at new or placeholder records, does the old list give
    // way. The placeholder list is kept across reloads.
    library.definitions = std::move(fresh.definitions);
    library.root = std::move(fresh.root);
    library.slotNames = std::move(fresh.slotNames);
    library.fileTime = fresh.fileTime;
    return 0;
}

void BuildComponentPalettes()
{
    ComponentLibraryState& library = ComponentLibrary();
    auto& bars = DockedBars();
    // Slot 0 is never touched; slots run from 1 up to kToolSlotCount minus one.
    for (int slot = 1; slot < kToolSlotCount; ++slot) {
        DockedBar& bar = bars[static_cast<std::size_t>(slot)];
        bar.entries.clear();
        for (const ComponentDefinition& d : ListRecords<ComponentDefinition>(library.definitions))
            if ((d.placementFlags & kDefPaletteMask) == slot) bar.entries.push_back(d.name);
        const std::string& slotName = library.slotNames[static_cast<std::size_t>(slot)];
        // A name the user gave the bar in this session stays.
        if (bar.name.empty()) bar.name = slotName;
        if (!bar.window) continue;
        // A bar left with no entries loses its window. It is reset to defaults except its position
        // and name, so it can be reopened where it was, under the same name.
        if (bar.entries.empty()) {
            win::HWND window = bar.window;
            win::HWND frame = win::GetParent(window);
            win::DestroyWindow(window);
            DockedBar emptied;
            emptied.pos = bar.pos;
            emptied.name = bar.name;
            bar = std::move(emptied);
            if (frame) {
                win::RECT client;
                win::GetClientRect(frame, &client);
                // Resending WM_SIZE with the frame's current client size makes the frame lay out
                // its remaining children without the destroyed bar.
                win::SendMessage(frame, win::WM_SIZE, 0,
                                 win::MAKELPARAM(static_cast<win::WORD>(client.right), static_cast<win::WORD>(client.bottom)));
            }
            continue;
        }
        // The title is the slot number and name, for example slot 3 named Diodes shows "3:Diodes".
        if (bar.title) win::SetWindowText(bar.title, (std::to_string(slot) + ":" + bar.name).c_str());
        if (bar.listBox) {
            win::SendMessage(bar.listBox, win::LB_RESETCONTENT, 0, 0);
            for (const std::string& entry : bar.entries)
                win::SendMessage(bar.listBox, win::LB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(entry.c_str()));
        }
        win::InvalidateRect(bar.window, nullptr, true);
    }
}

int RecentComponentCommand(int id)
{
    const auto& recent = Settings().recentComponents;
    // The command id gives the index into the recent list, for example the first recent command
    // gives place 0.
    const int place = id - cmd::kRecentComponentFirst;
    if (place < 0 || place >= static_cast<int>(recent.size())) return 0;
    ComponentDefinition* definition = FindComponentDefinition(recent[static_cast<std::size_t>(place)]);
    // A recent name that has since left the library does nothing and returns 0.
    if (!definition) return 0;
    SetChosenComponentDefinition(definition);
    WindowRecord* active = GetActiveChildRecord();
    // The chosen component changes even when no schematic window is active; only the mode switch
    // needs one, and 1 is returned either way.
    if (active && active->kind == kWindowSchematic) SetEditMode(active, cmd::kModeComponent);
    return 1;
}

}  // namespace kq5
