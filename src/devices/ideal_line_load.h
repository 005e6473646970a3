#pragma once
// The ideal (lossless) transmission line in the time domain: two Z0 resistors feeding two
// controlled sources, each carrying the wave that left the other port one delay earlier.

#include "devices/source_functions.h"

namespace kq5 {

// Set-up and load of every line (resistors, port shunts and the two source rows).
int SetupIdealLines();
int LoadIdealLines();

// A delay far below the largest step the transient run's limits allow: a line of such a delay
// holds no step and keeps no history; within each step the wave arriving at one port is the
// other port's, between its last accepted value and its present one.
bool IsShortLineDelay(double delay);

// Half the shortest delay of the lines that are not short, with the line that has it (1e30 and
// null without such lines).
ElementStepCap SmallestIdealLineStepCap();

// After the operating point of a transient case: lowers maxStep to half the shortest delay of
// the lines that are not short and starts every line's history (or, short, its last waves) from
// the present solution. 0 or 15002.
int StartIdealLineHistories(double& maxStep);
// After every accepted time point: drops the history no longer needed and records the
// present waves, adding a breakpoint where a wave corner will arrive at the other port.
// 0 or 15002.
int PruneIdealLineHistories();
// Empties every line's history (after each case and at the end of a run).
void ClearIdealLineHistories();

// Ideal and lossy lines.
void RegisterLineFamilies();

}  // namespace kq5
