/*
 * Maps a curve's data values to pixel coordinates and back, on linear or log10 axes, and formats
 * the numbers shown on its scales and in value readouts. ComputeCurveAxisMapping fills a curve's
 * per-axis scale, offset, span and length from its axis range and plot rectangle. For a digital
 * curve on the Y axis it also fills the curve's lane edges. ValueToPixel, PixelToValue and the
 * clamped variants read those fields, so the mapping must be computed after any change to the
 * range or rectangle. The tick helpers choose how many divisions a scale gets and print labels
 * with enough digits that neighbouring ticks read differently.
 */
#include "plots/plot_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/engineering_numbers.h"
#include "core/format.h"
#include "core/digital_logic_tables.h"

namespace kq5 {

namespace {

// Returned by DigitalStateOrPixel for a digital Y value outside 0..511.
constexpr int kUnknownStateCode = 57;

std::size_t A(int axis) { return static_cast<std::size_t>(axis); }

// A logarithmic axis maps to log10; zero or negative values take kLogAxisFloor so the logarithm
// stays finite.
double MappedCoordinate(const CurveRecord& curve, int axis, double value)
{
    if (curve.linear[A(axis)]) return value;
    return std::log10(value > 0.0 ? value : kLogAxisFloor);
}

// Saturates to the int32 range, and NaN becomes 0; for example 3e9 gives 2147483647 and -3e9 gives
// -2147483648.
std::int32_t HoldInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

// Rounds the value and keeps its low nine bits before the table lookup, so 513 reads the same
// letter as 1.
char StateLetter(double value) { return DigitalStateChar(static_cast<std::uint16_t>(std::lround(value) & 0x1FF)); }

// Reads the leading decimal digits of a format and stops at the first non-digit, capped at 16:
// "3E" gives 3, "E" gives 0 and "25f" gives 16.
int LeadingNumber(const std::string& text)
{
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 16) return 16;
    }
    return n;
}

// Strips spaces at both ends; text made only of spaces becomes empty.
std::string Trimmed(std::string text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// kWaveformX takes the X scale format; every other axis takes the Y one.
const std::string& ScaleFormatOf(const CurveRecord& curve, int axis)
{
    return axis == kWaveformX ? curve.xScaleFormat : curve.yScaleFormat;
}

}  // namespace

// pixel = axisScale * mapped value + axisOffset; with scale -20 and offset 300 on a linear axis,
// the value 5 lands at pixel 200.
double ValueToPixel(const CurveRecord& curve, int axis, double value)
{
    return curve.axisScale[A(axis)] * MappedCoordinate(curve, axis, value) + curve.axisOffset[A(axis)];
}

// A scale of zero or a non-finite scale is the degenerate mapping left by ComputeCurveAxisMapping,
// and it reads back as axisLow. A logarithmic axis undoes the log10 with a power of ten.
double PixelToValue(const CurveRecord& curve, int axis, double pixel)
{
    const double scale = curve.axisScale[A(axis)];
    if (scale == 0.0 || !std::isfinite(scale)) return curve.axisLow[A(axis)];
    const double v = (pixel - curve.axisOffset[A(axis)]) / scale;
    return curve.linear[A(axis)] ? v : std::pow(10.0, v);
}

// Keeps the pixel inside kPixelLowLimit..kPixelHighLimit before narrowing it to int32, and NaN
// gives 0.
std::int32_t ValueToPixelClamped(const CurveRecord& curve, int axis, double value)
{
    const double p = ValueToPixel(curve, axis, value);
    if (std::isnan(p)) return 0;
    if (p > kPixelHighLimit) return kPixelHighLimit;
    if (p < kPixelLowLimit) return kPixelLowLimit;
    return static_cast<std::int32_t>(p);
}

// Digital Y values go to lane edges, not to the scale. laneLow is the larger pixel, the lower edge
// on screen. A bus sits midway between the edges, '0' and 'R' sit low, and 'X' or 'Z' sit low only
// when the previous state was '0'. Every other state sits high.
std::int32_t CurveValueToPixel(const CurveRecord& curve, int axis, double value, double previousState)
{
    if (axis == kWaveformY && curve.digital) {
        if (IsBusCurve(curve)) return curve.laneLow + (curve.laneHigh - curve.laneLow) / 2;
        switch (StateLetter(value)) {
        case '0':
        case 'R': return curve.laneLow;
        case 'X':
        case 'Z': return StateLetter(previousState) == '0' ? curve.laneLow : curve.laneHigh;
        default: return curve.laneHigh;
        }
    }
    return HoldInt(ValueToPixel(curve, axis, value));
}

// For a digital Y value this returns a state code, not a pixel: a bus returns its rounded value,
// and a plain state returns its number in 0..511 or kUnknownStateCode.
std::int32_t DigitalStateOrPixel(const CurveRecord& curve, int axis, double value)
{
    if (axis == kWaveformY && curve.digital) {
        if (IsBusCurve(curve)) return HoldInt(std::round(value));
        if (value >= 0.0 && value <= 511.0) return static_cast<std::int32_t>(std::lround(value));
        return kUnknownStateCode;
    }
    return CurveValueToPixel(curve, axis, value, 0.0);
}

// Gives ten lanes unless the minimum lane height allows fewer, and never fewer than the group's
// digital curves or 1. For a height of 200 with a minimum of 30, 200/10 = 20 < 30, so 200/30 = 6
// lanes, and eight digital curves raise that to 8.
int DigitalLaneCount(const PlotRecord& plot, const CurveRecord& curve)
{
    const int height = curve.plotRect.bottom - curve.plotRect.top;
    int lanes = 10;
    if (plot.minimumLaneHeight > 0 && height / 10 < plot.minimumLaneHeight) lanes = height / plot.minimumLaneHeight;
    int digitalCurves = 0;
    for (int i = 0; i < plot.curveCount; ++i) {
        const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        if (c.digital && c.plotGroup == curve.plotGroup) ++digitalCurves;
    }
    return std::max({lanes, digitalCurves, 1});
}

// The Y axis starts at the rectangle's bottom with a negative extent, so larger values are drawn
// higher up.
void ComputeCurveAxisMapping(const PlotRecord& plot, CurveRecord& curve, int axis)
{
    const std::size_t a = A(axis);
    const win::RECT& r = curve.plotRect;
    double start = axis == kWaveformX ? r.left : r.bottom;
    double extent = axis == kWaveformX ? r.right - r.left : r.top - r.bottom;
    // With top 0, bottom 200 and 10 lanes, laneHeight is 20 and margin 4, so lane 2 gets laneLow
    // 56 and laneHigh 44, and values map across -12 pixels.
    if (axis == kWaveformY && curve.digital) {
        // Lanes from the top of the group in the order of the group's digital curves.
        int lane = 0;
        for (int i = 0; i < plot.curveCount; ++i) {
            const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
            if (&c == &curve) break;
            if (c.digital && c.plotGroup == curve.plotGroup) ++lane;
        }
        const int lanes = DigitalLaneCount(plot, curve);
        const int laneHeight = (r.bottom - r.top) / lanes;
        const int margin = std::max(1, laneHeight / 5);
        curve.laneLow = r.top + (lane + 1) * laneHeight - margin;
        curve.laneHigh = r.top + lane * laneHeight + margin;
        start = curve.laneLow;
        extent = curve.laneHigh - curve.laneLow;
    }
    double low = curve.axisLow[a];
    double high = curve.axisHigh[a];
    // A linear range from 0 to 10 over an extent of -200 starting at pixel 300 gives scale -20 and
    // offset 300; an empty range is widened to 0..1 to avoid dividing by zero.
    if (curve.linear[a]) {
        if (low == high) {
            low = 0.0;
            high = 1.0;
        }
        curve.axisScale[a] = extent / (high - low);
        curve.axisOffset[a] = start - curve.axisScale[a] * low;
        curve.axisSpan[a] = high - low;
    } else {
        // The log10 of the ratio needs both ends positive and different; 1..1000 over 300 pixels
        // gives scale 100 per decade.
        if (low <= 0.0) low = 1e-4;
        if (high <= 0.0) high = low * 1e-5;
        if (low == high) low += 0.1;
        curve.axisScale[a] = extent / std::log10(high / low);
        curve.axisOffset[a] = start - curve.axisScale[a] * std::log10(low);
    }
    // A non-finite result falls back to scale 0, so every value maps to the start pixel and
    // PixelToValue returns axisLow.
    if (!std::isfinite(curve.axisScale[a]) || !std::isfinite(curve.axisOffset[a])) {
        curve.axisScale[a] = 0.0;
        curve.axisOffset[a] = start;
    }
    curve.axisLength[a] = static_cast<std::int32_t>(std::fabs(extent));
}

// A logarithmic axis gets one division per decade, rounded and kept within 1..1000; 1..1000 gives
// 3, and a zero or non-finite ratio gives 1. A linear X axis gets 10.
int CountAxisDivisions(const PlotRecord& plot, const CurveRecord& curve, int axis)
{
    const std::size_t a = A(axis);
    if (!curve.linear[a]) {
        const double ratio = curve.axisLow[a] != 0.0 ? std::fabs(curve.axisHigh[a] / curve.axisLow[a]) : 0.0;
        const double decades = ratio > 0.0 && std::isfinite(ratio) ? std::floor(std::log10(ratio) + 0.5) : 1.0;
        return std::max(1, static_cast<int>(std::min(decades, 1000.0)));
    }
    if (axis == kWaveformX) return 10;
    // The lines of text that fit the height of the group's first curve decide.
    const CurveRecord* first = &curve;
    for (int i = 0; i < plot.curveCount; ++i) {
        const CurveRecord& c = *plot.curves[static_cast<std::size_t>(i)];
        if (c.plotGroup == curve.plotGroup) {
            first = &c;
            break;
        }
    }
    // For a linear Y axis, a rectangle 99 pixels tall with 12-pixel lines holds (99+1)/12 = 8
    // lines, which gives 5 divisions.
    const int h = std::max(1, plot.textLineHeight);
    const int lines = (first->plotRect.bottom - first->plotRect.top + 1) / h;
    if (lines > 10) return 10;
    if (lines >= 6) return 5;
    return 2;
}

// Returns the power of ten at or below v, so 350 gives 100; zero, negative and NaN give 0.
double DecadeFloor(double v)
{
    if (!(v > 0.0)) return 0.0;
    // A tiny allowance keeps exact powers of ten (1000 is 10^2.9999999999999996) in their decade.
    return std::pow(10.0, std::floor(std::log10(v) + 1e-12));
}

// True when v sits within a relative 1e-9 of a decade not seen before, or when the next step v +
// DecadeFloor(v) would pass high by more than a relative 1e-6. For example, v = 900 with high =
// 1000 steps to 1000 exactly and gives false.
bool CompareTickValues(double decade, double previousDecade, double v, double high)
{
    if (decade != previousDecade && std::fabs(v - decade) <= decade * 1e-9) return true;
    return v + DecadeFloor(v) > high * 1.000001;
}

// The reciprocal of labelFactor, or 1 when the factor is zero.
double LabelMultiplier(const CurveRecord& curve, int axis)
{
    const double factor = curve.labelFactor[A(axis)];
    return factor != 0.0 ? 1.0 / factor : 1.0;
}

std::string FormatTickLabel(const CurveRecord& curve, int axis, double value, double step)
{
    const std::size_t a = A(axis);
    const std::string& format = ScaleFormatOf(curve, axis);
    const double multiplier = LabelMultiplier(curve, axis);
    // Labels one step apart must read differently: a nearly flat curve's ticks lie closer
    // together than the format's digits show, so the step decides how many digits it takes.
    const bool exponent = format.find_first_of("Ee") != std::string::npos || curve.noSuffix[a];
    std::string text;
    if (exponent) {
        // Dividing by the multiplier is multiplying by labelFactor.
        const double raw = value / multiplier;
        const double largest = std::max(std::fabs(curve.axisLow[a]), std::fabs(curve.axisHigh[a]));
        int digits = LeadingNumber(format);
        if (step > 0.0 && largest > 0.0 && std::isfinite(step / multiplier) && std::isfinite(largest)) {
            // Ticks 0.5 apart on a scale reaching 1000 need ceil(3 - log10 0.5) = ceil(3.301) = 4
            // digits after the point.
            const double needed = std::ceil(std::floor(std::log10(largest)) - std::log10(std::fabs(step / multiplier)) - 1e-9);
            digits = std::max(digits, static_cast<int>(std::clamp(needed, 0.0, 15.0)));
        }
        text = StrPrintf("%1.*e", digits, raw);
    } else {
        // Without a prefix letter the suffix slot holds a space, which Trimmed removes.
        const char letter = curve.labelPrefix[a] ? curve.labelPrefix[a] : ' ';
        int decimals = LeadingNumber(format);
        // A step of 0.05 needs ceil(1.301) = 2 decimals, and the result is held to 0..15.
        if (step > 0.0 && std::isfinite(step))
            decimals = std::max(decimals, static_cast<int>(std::clamp(std::ceil(-std::log10(step) - 1e-9), 0.0, 15.0)));
        text = StrPrintf("%6.*f%c", decimals, value, letter);
    }
    StripExponentPadding(text);
    DropNegativeZero(text);
    return Trimmed(text);
}

// The Y axis uses valueFormat and the X axis secondValueFormat. Only formats containing 'f' get
// scaling: with a prefix letter and a nonzero factor, 0.0025 with factor 0.001 and "%.3f" prints
// "2.500" followed by the prefix letter.
std::string FormatCurveValue(const CurveRecord& curve, int axis, double value)
{
    const std::size_t a = A(axis);
    if (axis == kWaveformY && curve.digital) return FormatDigitalValueText(curve, value);
    const NumberFormat& format = axis == kWaveformY ? curve.valueFormat : curve.secondValueFormat;
    const std::string& printf = format.printfFormat;
    if (printf.find('f') != std::string::npos) {
        if (curve.labelPrefix[a] && curve.labelFactor[a] != 0.0) {
            std::string text = StrPrintf(printf.c_str(), value / curve.labelFactor[a]);
            return DropNegativeZero(text) + curve.labelPrefix[a];
        }
        // A value no prefix fits would print as 0.000: the exponent form keeps its digits.
        if (curve.noSuffix[a] && value != 0.0) {
            const std::size_t point = printf.find('.');
            // The precision is read from the digits after the point, so "%8.4f" gives 4; a format
            // without a point gives 3.
            const int decimals = point == std::string::npos ? 3 : std::atoi(printf.c_str() + point + 1);
            std::string text = StrPrintf("%*.*e", format.width, decimals, value);
            return StripExponentPadding(text);
        }
    }
    std::string text = StrPrintf(printf.c_str(), value);
    return DropNegativeZero(text);
}

// Equal nonzero values give "1", a zero divisor gives "INF", and any other quotient goes through
// FormatNumber with "3E".
std::string QuotientText(double a, double b)
{
    // Both cursors on one point: there is no slope to show.
    if (a == 0.0 && b == 0.0) return {};
    if (a == b) return "1";
    if (b == 0.0) return "INF";
    return FormatNumber(a / b, "3E", 0);
}

}  // namespace kq5
