#pragma once
// What each device family gives the run loops through its row: its initial conditions, the
// working values a failed solve gives back, the nominal values a run returns to, the
// waveform corners of its sources and the swept values of a DC sweep.
#include <cstddef>

#include "devices/family_order.h"
#include "document/component_types.h"

namespace kq5 {

class ScheduleCursor;
struct ElementStepCap;
class WorkingValues;
struct SourceScheduleValues;
struct WindowRecord;

// Integrated states per record of the families with charge states (where they lie in the
// state vectors: FamilyStateOrder).
inline constexpr int kJfetStates = 2;
inline constexpr int kGaasfetStates = 3;
inline constexpr int kBjtBlockStates = 5;
// Every MOSFET model keeps its charges in the first five states of its block; the other two
// stay unused.
inline constexpr int kMosfetBlockStates = 7;
inline constexpr int kMosfetChargeStates = 5;
// Of a bipolar or MOSFET block only the first three states hold junction and gate charges
// whose error matters to the step.
inline constexpr int kTestedBlockStates = 3;

void ApplyCapacitorInitialConditions();
void ApplyInductorInitialConditions();
void ApplyDiodeInitialConditions();
void ApplyBjtInitialConditions();
void ApplyMosfetInitialConditions();
void ApplyJfetInitialConditions();
void ApplyGaasfetInitialConditions();

void VisitDiodeWorkingValues(WorkingValues& visit);
void VisitBjtWorkingValues(WorkingValues& visit);
void VisitJfetWorkingValues(WorkingValues& visit);
void VisitGaasfetWorkingValues(WorkingValues& visit);
void VisitMosfetWorkingValues(WorkingValues& visit);

void WriteCapacitorStatesIntoRecords();
void ResetCapacitorsToNominal();
void ResetInductorsToNominal();
void ResetResistorsToNominal();

// The schedules of the sources' corners (in the order FamilyBreakpointOrder gives).
int ScheduleUserSourceBreakpoints(WindowRecord* window, ScheduleCursor& cursor, const SourceScheduleValues& run);
int SchedulePulseSourceBreakpoints(WindowRecord* window, ScheduleCursor& cursor, const SourceScheduleValues& run);
int ScheduleIndependentSourceBreakpoints(WindowRecord* window, ScheduleCursor& cursor,
                                         const SourceScheduleValues& run);
// The pulse whose corners come closest on average (its period over its distinct corners, with
// the run's defaults for what it was not given): each corner is a breakpoint the run lands on,
// so this is the mean step its pulses allow.
ElementStepCap SmallestPulseCornerSpacing(double printInterval, double tmax);

double* SweptIndependentSourceValue(std::size_t position);
double* SweptPulseSourceValue(std::size_t position);
double* SweptSineSourceValue(std::size_t position);
double* SweptUserSourceValue(std::size_t position);

}  // namespace kq5
