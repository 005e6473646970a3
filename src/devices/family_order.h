#pragma once
// Where each device family stands in the orders the engine walks the families in. A family's
// row gives its places by these names (.loadOrder = kDiodeLoadOrder); the engine only compares
// them, and stops the program at start when two families claim one place.
//
// Each order is a relation between the families, so each is written out here in full, in the
// order it has: a new family takes a place at the end of the orders it joins. Moving a family
// changes the results (the load order fixes the order of the matrix elements, and so every
// result to the last digit) or the layout of every stored run data file.
namespace kq5 {

// The set-up and load passes, lowest first.
enum FamilyLoadOrder : int {
    kDiodeLoadOrder,
    kLossyLineLoadOrder,
    kLinearSourceLoadOrder,
    kPolySourceLoadOrder,
    kLaplaceSourceLoadOrder,
    kFreqTableSourceLoadOrder,
    kFormulaSourceLoadOrder,
    kSampleHoldLoadOrder,
    kTableSourceLoadOrder,
    kBjtLoadOrder,
    kOpampLoadOrder,
    kMosLevel123LoadOrder,
    kMosLevel45LoadOrder,
    kMosLevel8LoadOrder,
    kJfetLoadOrder,
    kGaasfetLoadOrder,
    kIdealLineLoadOrder,
    kIndependentSourceLoadOrder,
    kDacOutputLoadOrder,
    kDigitalToAnalogLoadOrder,  // load only: the analog side of the digital-to-analog interfaces
    kResistorLoadOrder,
    kVoltageSwitchLoadOrder,
    kCurrentSwitchLoadOrder,
    kSwitchLoadOrder,
    kInductorLoadOrder,
    kCapacitorLoadOrder,
    kAdcNodeLoadOrder,          // load only: the analog-to-digital interface nodes
    kInitialValueLoadOrder,
    kAmmeterLoadOrder,
};

// The AC stamping passes, lowest first.
enum FamilyAcOrder : int {
    kCapacitorAcOrder,
    kInductorAcOrder,
    kCouplingAcOrder,
    kResistorAcOrder,
    kSwitchAcOrder,
    kDiodeAcOrder,
    kBjtAcOrder,
    kJfetAcOrder,
    kGaasfetAcOrder,
    kMosfetAcOrder,
    kMosLevel8AcOrder,
    kLinearSourceAcOrder,
    kIndependentSourceAcOrder,
    kPolySourceAcOrder,
    kOpampAcOrder,
    kIdealLineAcOrder,
    kLossyLineAcOrder,
    kLaplaceSourceAcOrder,
    kFreqTableSourceAcOrder,
    kFormulaSourceAcOrder,
    kTableSourceAcOrder,
    kAmmeterAcOrder,
};

// The pass that stores the AC currents after a solve, lowest first (families that report no
// AC currents take no place).
enum FamilyAcCurrentOrder : int {
    kCapacitorAcCurrentOrder,
    kInductorAcCurrentOrder,
    kDiodeAcCurrentOrder,
    kBjtAcCurrentOrder,
    kJfetAcCurrentOrder,
    kGaasfetAcCurrentOrder,
    kMosfetAcCurrentOrder,
    kMosLevel8AcCurrentOrder,
    kLinearSourceAcCurrentOrder,
    kPolySourceAcCurrentOrder,
    kLaplaceSourceAcCurrentOrder,
    kIndependentSourceAcCurrentOrder,
    kFormulaSourceAcCurrentOrder,
    kFreqTableSourceAcCurrentOrder,
    kTableSourceAcCurrentOrder,
};

// The noise generators' table, lowest first.
enum FamilyNoiseOrder : int {
    kResistorNoiseOrder,
    kSwitchNoiseOrder,
    kDiodeNoiseOrder,
    kBjtNoiseOrder,
    kMosfetNoiseOrder,
    kJfetNoiseOrder,
    kGaasfetNoiseOrder,
};

// The extra unknowns, numbered after the nodes, lowest first (from 1; 0: no rows).
enum FamilyRowOrder : int {
    kInductorRowOrder = 1,
    kSineSourceRowOrder,
    kPulseSourceRowOrder,
    kUserSourceRowOrder,
    kIndependentSourceRowOrder,
    kLinearSourceRowOrder,
    kPolySourceRowOrder,
    kFormulaSourceRowOrder,
    kSampleHoldRowOrder,
    kTableSourceRowOrder,
    kLaplaceSourceRowOrder,
    kFreqTableSourceRowOrder,
    kIdealLineRowOrder,
    kLossyLineRowOrder,
    kDacOutputRowOrder,
    kAmmeterRowOrder,
};

// The device values in every record of the run data file, lowest first: the layout of the
// stored files, which readers of older files rely on.
enum FamilyRunDataOrder : int {
    kMosfetRunDataOrder,
    kGaasfetRunDataOrder,
    kJfetRunDataOrder,
    kBjtRunDataOrder,
    kDiodeRunDataOrder,
    kCapacitorRunDataOrder,
    kInductorRunDataOrder,
    kLinearSourceRunDataOrder,
    kFormulaSourceRunDataOrder,
    kTableSourceRunDataOrder,
    kLaplaceSourceRunDataOrder,
    kFreqTableSourceRunDataOrder,
    kIndependentSourceRunDataOrder,
};

// The integrated states in the state vectors, lowest first: capacitors, inductors, diodes,
// JFETs and GaAsFETs hold plain states, then come the bipolar transistors' blocks and the
// MOSFETs' blocks.
enum FamilyStateOrder : int {
    kCapacitorStateOrder = 1,
    kInductorStateOrder,
    kDiodeStateOrder,
    kJfetStateOrder,
    kGaasfetStateOrder,
    kBjtStateOrder,
    kMosfetStateOrder,
};

// The sources' waveform corners in the event queue, lowest first: the corners of a later
// source closer than the merge distance to a scheduled one are dropped.
enum FamilyBreakpointOrder : int {
    kUserSourceBreakpointOrder = 1,
    kPulseSourceBreakpointOrder,
    kIndependentSourceBreakpointOrder,
};

// The loops of voltage-defined elements the topology checks look for, lowest first.
enum FamilyLoopOrder : int {
    kInductorLoopOrder,
    kIndependentSourceLoopOrder,
    kLinearSourceLoopOrder,
    kLaplaceSourceLoopOrder,
    kFreqTableSourceLoopOrder,
    kFormulaSourceLoopOrder,
    kTableSourceLoopOrder,
};

}  // namespace kq5
