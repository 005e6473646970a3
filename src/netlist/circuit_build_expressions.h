#pragma once
// The passes of the circuit build that work on the finished device lists: the compilation of the
// devices' value expressions, the dependency lists of formula sources, and the questions the
// build asks of an AC circuit. (The table of labelled devices that expressions read is filled by
// the device layer: FillDeviceRecordFields in devices/device_record_types.h.)
#include <functional>
#include <string>
#include <vector>

namespace kq5 {

struct CompiledExpression;
struct WindowRecord;

// Compiles the value expressions of formula sources, Laplace sources, resistors, capacitors,
// inductors, sample-and-hold elements and the coupling expressions of K parts; a resistor,
// capacitor or inductor value (or a coupling) that is a constant becomes the working value.
// With a failed build, or for the digital path window, the expressions are only freed.
// 0 or 15055.
int CompileDeviceExpressions();

// Puts in the ammeters of the currents that the analysis' printed and plotted curves read and
// only an ammeter measures, so that the numbering of the unknowns that follows includes them.
void AskAmmetersOfCurves(const WindowRecord* record);
// True when a curve of the analysis reads such a current of a terminal that the built circuit
// has no ammeter on (a curve added since the build): a new build puts it in.
bool CurvesNeedNewAmmeters(const WindowRecord* record);
// The texts of the curves that are not limits rows (the probe's), which the two above read too.
void SetOtherCurveTexts(std::function<std::vector<std::string>()> source);

// The solution entries each formula source's expressions read. 0 or 15002.
int BuildFormulaDependencies();

// The compiled value expressions of the formula sources, Laplace sources, resistors,
// capacitors and inductors (a constant value has none).
std::vector<CompiledExpression*> DeviceValueExpressions();

// True when some source gives an AC signal.
bool AnySourceGivesAcSignal();

}  // namespace kq5
