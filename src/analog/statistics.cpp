/*
 * Writes the batch statistics file through one file unit kept in Analog().batchErrorLogUnit.
 * OpenStatisticsFile creates the file, stores the unit, writes the header and routes logged
 * messages to LogBatchError. Rows and messages are then written to that unit and flushed at once.
 * CloseStatisticsFile writes the total and sets the unit to -1. Each writer does nothing while
 * StatisticsFileOpen is false.
 */
#include "analog/statistics.h"

#include <cstdio>
#include <new>

#include "analog/analog_state.h"
#include "core/batch_log.h"
#include "analog/batch_run.h"
#include "ui/window_record.h"
#include "core/file_units.h"
#include "core/message_reporter.h"
#include "core/timers.h"
#include "document/circuit_document.h"
#include "document/file_names.h"
#include "platform/disk_file_names.h"

namespace kq5 {

namespace {

// Schematic, text-circuit and analysis windows give their document's name, or the record's title
// when they have no document. Kind 10 gives the current document's name. A null record or any
// other kind gives an empty string.
std::string WindowName(const WindowRecord* record)
{
    if (!record) return {};
    switch (record->kind) {
    case kWindowSchematic:
    case kWindowTextCircuit:
    case kWindowAnalysis:
        return record->document ? record->document->name : GetRecordTitle(record);
    case 10:
        return CurrentDocument() ? CurrentDocument()->name : std::string();
    default: return {};
    }
}

}  // namespace

int OpenStatisticsFile(const std::string& path, const std::string& firstField)
{
    const int unit = FindFreeUnit();
    // With no free unit, the failure is reported as insufficient memory.
    if (unit < 0) return kMsgInsufficientMemory;
    const int result = CreateReplacingUnit(path, unit);
    if (result != 0) return result;
    // The unit is stored before the header is written, so every later row and message finds it.
    Analog().batchErrorLogUnit = unit;
    MessageLog().logBatchError = LogBatchError;
    // The statistics are read on the terminal that ran the batch: every name and message in them
    // is written as it shows text (UTF-8), whatever its source, so that the file has one encoding.
    UnitPrintf(unit, "%s %s %s\n", win::TerminalText(firstField).c_str(), FormatLocaleDate().c_str(),
               FormatLocaleTime().c_str());
    UnitPrintf(unit, "%s", LoadResString(kMsgStatisticsHeading1).c_str());
    UnitPrintf(unit, "%s", LoadResString(kMsgStatisticsHeading2).c_str());
    FlushUnit(unit);
    return 0;
}

bool StatisticsFileOpen() { return BatchErrorLogOpen(); }

void WriteStatisticsRow(const std::string& circuit, int kind, unsigned long iterations, unsigned long rejected,
                        unsigned long total, double seconds, const std::string& mark)
{
    if (!StatisticsFileOpen()) return;
    const int unit = Analog().batchErrorLogUnit;
    // Kinds 0 to 3 map onto "TADF", so kind 2 writes 'D'; any other kind writes '?'.
    const char letter = kind >= 0 && kind < 4 ? "TADF"[kind] : '?';
    UnitPrintf(unit, "%-15s/%c%14lu%14lu%14lu%14g%s\n", win::TerminalText(circuit).c_str(), letter, iterations, rejected,
               total, seconds, win::TerminalText(mark).c_str());
    FlushUnit(unit);
}

int CloseStatisticsFile(double totalSeconds, std::string* name)
{
    const int unit = Analog().batchErrorLogUnit;
    int status = 0;
    if (StatisticsFileOpen()) {
        UnitPrintf(unit, LoadResString(kMsgStatisticsTotal).c_str(), totalSeconds);
        // The name is read before CloseUnit, while the unit still describes the file.
        if (name) *name = GetFileUnit(unit)->name;
        status = CloseUnit(unit);
    }
    // The unit is cleared even when no file was open.
    Analog().batchErrorLogUnit = -1;
    return status;
}

void LogBatchError(const WindowRecord* record, const std::string& caption, const std::string& text)
{
    if (!StatisticsFileOpen()) return;
    const int unit = Analog().batchErrorLogUnit;
    std::string body;
    // The copy can fail for lack of memory; only a short line is then written.
    try {
        body = text;
    } catch (const std::bad_alloc&) {
        UnitPrintf(unit, "%s Error...Memory\n", WindowName(record).c_str());
        FlushUnit(unit);
        return;
    }
    // An error shown during a batch means a job did not do what it was asked.
    if (caption.rfind("Error", 0) == 0) ++BatchRun().failures;
    // Each pass erases one line end and searches again at the same place, so "a\n\n\nb" becomes
    // "a\nb".
    for (std::size_t at = body.find("\n\n"); at != std::string::npos; at = body.find("\n\n", at)) body.erase(at, 1);
    UnitPrintf(unit, "%s %s\n", win::TerminalText(caption).c_str(), win::TerminalText(WindowName(record)).c_str());
    std::size_t start = 0;
    // A trailing line end adds no empty line, and an empty text writes only the caption line.
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        UnitPrintf(unit, "\t%s\n", win::TerminalText(body.substr(start, end - start)).c_str());
        start = end + 1;
    }
    FlushUnit(unit);
}

double& LastSetupSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

}  // namespace kq5
