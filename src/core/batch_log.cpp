#include "core/batch_log.h"

#include <csignal>

#include "core/file_units.h"

namespace kq5 {

namespace {

// Set by a termination signal (Ctrl-C in the terminal that started the batch).
volatile std::sig_atomic_t g_stopRequested = 0;
// Set by a termination signal of the window program.
volatile std::sig_atomic_t g_endRequested = 0;

}  // namespace

void RequestBatchStop() { g_stopRequested = 1; }

bool BatchStopRequested() { return g_stopRequested != 0; }

void ClearBatchStopRequest() { g_stopRequested = 0; }

void RequestProgramEnd() { g_endRequested = 1; }

void ClearProgramEndRequest() { g_endRequested = 0; }

bool StopRequested() { return g_stopRequested != 0 || g_endRequested != 0; }

AnalogState& Analog()
{
    static AnalogState state;
    return state;
}

void ResetAnalogStateForTests() { Analog() = AnalogState{}; }

MessageLogState& MessageLog()
{
    static MessageLogState log;
    return log;
}

int BatchErrorLogUnit() { return Analog().batchErrorLogUnit; }

int NumericOutputUnit() { return Analog().numericOutputUnit; }

int OutputPageWidth() { return Analog().outputPageWidth; }

bool BatchErrorLogOpen() {
    const FileUnit* unit = GetFileUnit(BatchErrorLogUnit());
    return unit && !unit->IsFree();
}

}  // namespace kq5
