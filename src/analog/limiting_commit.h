#pragma once
// The commits of an accepted point that the transient run and the DC sweep make: the saved
// solution (and digital states) that a rejected point returns to, and the terminal voltage
// history the devices limit their next voltages against.
namespace kq5 {

// The older solution takes the saved one, the saved and the previous solution take the
// present one, and the digital node states are kept beside them.
void SaveAcceptedPoint();
// Keeps the digital node states alone: after the interfaces have read the accepted point, the
// states they set belong to it, and a rejected next point must not undo them.
void SaveAcceptedDigitalStates();

// Moves the terminal voltages of the last accepted point one point back and makes those of
// the last load the accepted ones, through the commit of every family that has records.
void CommitLimitingHistory();

}  // namespace kq5
