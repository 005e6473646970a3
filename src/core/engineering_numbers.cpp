/*
 * Reads and writes numbers in engineering notation. ParseNumber scans a sign, a mantissa, an
 * exponent and a scale suffix, and leaves error and cycle flags in the shared Scanning() state,
 * which ParseError and ParseCycles report until the next ParseNumber call. EvaluateNumberText
 * first tries that plain parse and compiles and evaluates the text as an expression only when the
 * parse fails. FormatNumber picks a suffix row through ChooseEngineeringSuffix, prints with %G,
 * rounds to the format's decimals on the printed text itself, and calls itself again when rounding
 * carries into the next thousand. The clamping helpers turn doubles into int, unsigned or
 * float-range values without overflowing.
 */
#include "core/engineering_numbers.h"

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/char_classes.h"
#include "core/expr_compiler.h"
#include "core/expr_evaluator.h"
#include "core/expr_symbols.h"
#include "core/format.h"
#include "core/message_reporter.h"

namespace kq5 {

namespace {

// OutputUnitName indexes this by quantity number; two of the entries are empty.
constexpr std::array<std::string_view, 16> kOutputUnitNames = {
    "V", "A", "C", "F", "W", "H", "Ohms", "Degrees", "Radians", "Gauss", "Oersteds", "Sec", "", "Hz", "%", "",
};

// An exponent larger than this is a parse error, not a conversion.
constexpr int kMaxExponent = 300;

// Only blanks are trimmed. Text that is empty or all blanks gives an empty string.
std::string Trimmed(std::string text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The integer at the start of a format text, the way atoi reads it (0 when there is none).
int LeadingInt(std::string_view text)
{
    // strtol needs a terminated string, which a string_view does not promise, so the text is
    // copied first.
    std::string copy(text);
    return static_cast<int>(std::strtol(copy.c_str(), nullptr, 10));
}

// Reads a decimal text the way the formatter writes it, independent of the C locale.
double DecimalTextValue(std::string_view text)
{
    // from_chars leaves v untouched on failure, so text without a number reads as 0.
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Where the characters of one number lie in the text, as ParseNumber scans them.
struct ScannedNumber {
    // These are offsets into the text. The integer digits are [mantissaBegin, intEnd) and the
    // fraction digits are [fracBegin, mantissaEnd); fracBegin is intEnd + 1 when a point follows.
    // end lies past the exponent, and the sign is kept apart in negative.
    std::size_t mantissaBegin = 0, intEnd = 0, fracBegin = 0, mantissaEnd = 0, end = 0;
    bool negative = false;
    int exponent = 0;
};

// Converts the scanned characters only. A result beyond the double range is an overflow
// (refused) or an underflow (zero), told apart by the decimal magnitude of the digits.
bool ConvertScannedNumber(std::string_view text, const ScannedNumber& s, double& value)
{
    value = 0.0;
    // A sign with no digits, such as "-" or "+E5", is 0 and counts as success.
    if (s.mantissaEnd == s.mantissaBegin) return true;
    // The sign is left out of the range and applied at the end, so only digits, the point and the
    // exponent are converted.
    auto [ptr, ec] = std::from_chars(text.data() + s.mantissaBegin, text.data() + s.end, value);
    if (ec == std::errc::result_out_of_range) {
        // The decade of the first nonzero digit decides the case. For "123456e305" the magnitude
        // is 5 and the sum is 310, which is not below 0, so the number is refused as an overflow;
        // a sum below 0 reads as 0.
        std::size_t first = text.find_first_not_of("0.", s.mantissaBegin);
        if (first == std::string_view::npos || first >= s.mantissaEnd) return true;
        long magnitude = first < s.intEnd ? static_cast<long>(s.intEnd - first) - 1
                                          : -static_cast<long>(first - s.fracBegin) - 1;
        value = 0.0;
        return magnitude + s.exponent < 0;
    }
    if (ec != std::errc()) value = 0.0;
    if (s.negative) value = -value;
    return true;
}

bool IsDigitAt(std::string_view text, std::size_t i)
{
    // Past the end this reads as no digit, so the scan loops stop there.
    return i < text.size() && HasCharClass(text[i], kCharDigit);
}

char CharAt(std::string_view text, std::size_t i)
{
    // Past the end this gives NUL, which the suffix and trailing checks take as the end of the
    // text. An embedded NUL therefore ends the number as well.
    return i < text.size() ? text[i] : '\0';
}

}  // namespace

std::string_view OutputUnitName(int quantity)
{
    if (quantity < 0 || quantity >= static_cast<int>(kOutputUnitNames.size())) return {};
    return kOutputUnitNames[static_cast<std::size_t>(quantity)];
}

bool ParseError()
{
    // Each ParseNumber call resets the flag, so it reflects only the latest call.
    return Scanning().parseError;
}

bool ParseCycles()
{
    return Scanning().parseCycles;
}

double ParseNumber(std::string_view text)
{
    ScanningState& state = Scanning();
    state.parseError = false;
    state.parseCycles = false;

    std::size_t i = 0;
    bool consumed = false;
    // Leading blanks count as consumed. Text of only blanks therefore parses as 0 without an
    // error, while empty text is an error.
    while (HasCharClass(CharAt(text, i), kCharSpace)) {
        ++i;
        consumed = true;
    }

    ScannedNumber s;
    if (CharAt(text, i) == '+' || CharAt(text, i) == '-') {
        s.negative = text[i] == '-';
        ++i;
        consumed = true;
    }
    s.mantissaBegin = i;
    while (IsDigitAt(text, i)) ++i;
    s.intEnd = i;
    if (CharAt(text, i) == '.') ++i;
    s.fracBegin = i;
    while (IsDigitAt(text, i)) ++i;
    s.mantissaEnd = i;
    if (i > s.mantissaBegin) consumed = true;
    if (!consumed) {
        state.parseError = true;
        return 0.0;
    }
    if (s.fracBegin == s.intEnd + 1 && s.mantissaEnd == s.fracBegin && s.intEnd == s.mantissaBegin)
        s.mantissaEnd = s.mantissaBegin;  // a lone point: no digits, the value is 0

    // An E or e right after the mantissa is always taken as an exponent, so "5E" reads as 5 and no
    // suffix can begin with E.
    if (CharAt(text, i) == 'E' || CharAt(text, i) == 'e') {
        ++i;
        bool negativeExponent = false;
        if (CharAt(text, i) == '+' || CharAt(text, i) == '-') negativeExponent = text[i++] == '-';
        int magnitude = 0;
        // Digits past the cap are still consumed, but the magnitude stops growing once it exceeds
        // 300, so an int cannot overflow: "1e3000" is simply an error.
        for (; IsDigitAt(text, i); ++i)
            if (magnitude <= kMaxExponent) magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kMaxExponent) {
            state.parseError = true;
            return 0.0;
        }
        s.exponent = negativeExponent ? -magnitude : magnitude;
    }
    s.end = i;

    double value = 0.0;
    if (!ConvertScannedNumber(text, s, value)) {
        state.parseError = true;
        return 0.0;
    }

    double scale = 1.0;
    // MEG is checked before the table, so it is never read as the table's single M. A letter found
    // in no row keeps scale 1.
    char suffix = ToUpperChar(CharAt(text, i));
    if (suffix == 'M' && ToUpperChar(CharAt(text, i + 1)) == 'E' && ToUpperChar(CharAt(text, i + 2)) == 'G') {
        scale = 1e6;
    } else {
        for (const EngineeringScale& row : kEngineeringScales) {
            if (row.upperSuffix[0] == suffix) {
                scale = row.scale;
                break;
            }
        }
    }
    // The cycle flag is set for a C suffix whatever scale the table gives it.
    if (suffix == 'C') state.parseCycles = true;

    while (HasCharClass(CharAt(text, i), kCharLetter) || CharAt(text, i) == '_') ++i;
    while (HasCharClass(CharAt(text, i), kCharSpace)) ++i;
    // Trailing letters and underscores are skipped as a unit name. Anything else sets the error
    // but still returns the value: "5 V" gives 5 with parseError set.
    if (CharAt(text, i) != '\0') state.parseError = true;

    double result = value * scale;
    // The product can overflow even when the mantissa was finite, as "1e303MEG" does.
    if (!std::isfinite(result)) {
        state.parseError = true;
        return 0.0;
    }
    return result;
}

int ParseIntNumber(std::string_view text)
{
    // Values beyond int range saturate, and fractions are truncated toward zero.
    return DoubleToIntClamped(ParseNumber(text));
}

namespace {

// Any parse error, including trailing text, sends the text to the expression compiler. A non-null
// errorTexts makes compilation quiet and collects its two texts. Only the real part of the result
// is kept, and every failure gives 0.
double EvaluateNumberText(std::string_view text, int& errorId, std::array<std::string, 2>* errorTexts)
{
    errorId = 0;
    double value = ParseNumber(text);
    if (!ParseError()) return value;

    value = 0.0;
    try {
        CompiledExpression expression;
        ExpressionRequest request;
        InitExpressionRecord(text, &expression, kContextNumberField, kItemNumber, request);
        request.quiet = errorTexts != nullptr;
        errorId = CompileExpression(request);
        if (errorId != 0 && errorTexts) *errorTexts = request.quietTexts;
        if (errorId == 0) {
            std::complex<double> result;
            errorId = EvaluateExpression(expression, result);
            if (errorId == 0) value = result.real();
        }
        FreeCompiledExpression(expression);
    } catch (const std::bad_alloc&) {
        // A failed allocation anywhere in compiling or evaluating is reported as an
        // insufficient-memory error.
        errorId = kMsgInsufficientMemory;
    }
    return errorId == 0 ? value : 0.0;
}

}  // namespace

double EvalNumberOrExpression(std::string_view text, int& errorId)
{
    return EvaluateNumberText(text, errorId, nullptr);
}

double EvalNumberOrExpressionQuiet(std::string_view text, int& errorId, std::array<std::string, 2>& errorTexts)
{
    // The texts are cleared first, so none from an earlier call survive a call that succeeds.
    errorTexts = {};
    return EvaluateNumberText(text, errorId, &errorTexts);
}

double EvalNumber(std::string_view text)
{
    // An error also gives 0, which cannot be told apart from a real 0.
    int errorId = 0;
    return EvalNumberOrExpression(text, errorId);
}

const char* ChooseEngineeringSuffix(double value, double& scale, unsigned flags)
{
    double magnitude = std::fabs(value);
    // The negated comparison also catches NaN. Anything outside [1e-15, 1e15) gets a blank suffix
    // and scale 1.
    if (!(magnitude >= 1e-15) || magnitude >= 1e15) {
        scale = 1.0;
        return " ";
    }
    int e = static_cast<int>(std::floor(std::log10(magnitude)));
    // This makes the division floor for values below 1. For 0.047, floor(log10) is -2, which
    // becomes -5, so k = -1 + 5 = 4; without the adjustment k would be 5. For 4700, e = 3 and k =
    // 6.
    if (e % 3 != 0 && magnitude < 1.0) e -= 3;
    int k = e / 3 + 5;
    if (k < 0) k = 0;
    if (k > 9) k = 9;
    const EngineeringScale& row = kEngineeringScales[static_cast<std::size_t>(k)];
    // The reciprocal is returned, so value * scale is the mantissa shown before the suffix.
    scale = 1.0 / row.scale;
    return (flags & kNumberLowerCaseSuffix) != 0 ? row.lowerSuffix : row.upperSuffix;
}

std::string FormatExponentForm(std::string_view format, double value)
{
    // The digits before the first E or e, in either case, set the precision: "3E" prints with
    // "%1.3e".
    std::string_view digits = format.substr(0, CopyUpperCase(format).find('E'));
    return StrPrintf("%1.*e", LeadingInt(digits), value);
}

std::string FormatGNumber(double value, int significantDigits)
{
    std::string text = StrPrintf("%.*G", significantDigits, value);
    std::size_t e = text.find('E');
    if (e != std::string::npos) {
        std::size_t digit = e + 1;
        if (digit < text.size() && (text[digit] == '+' || text[digit] == '-')) ++digit;
        // One leading zero of the exponent is dropped: "1.5E+05" becomes "1.5E+5", while "E+10" is
        // unchanged.
        if (digit + 1 < text.size() && text[digit] == '0') text.erase(digit, 1);
    }
    return text;
}

std::string& StripExponentPadding(std::string& text)
{
    std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::size_t digit = e + 1;
    if (digit < text.size() && text[digit] == '+') {
        // For example, "1.5e+05" becomes "1.5e5" and "1.5e-05" becomes "1.5e-5". The zero is
        // removed only when another digit follows it, so "e+00" becomes "e0".
        text.erase(digit, 1);
    } else if (digit < text.size() && text[digit] == '-') {
        ++digit;
    } else {
        return text;
    }
    if (digit + 1 < text.size() && text[digit] == '0' && HasCharClass(text[digit + 1], kCharDigit))
        text.erase(digit, 1);
    return text;
}

std::string& DropNegativeZero(std::string& text)
{
    // "-0" and "-0.00" lose their sign; digits after an exponent are not looked at. Any digit from
    // 1 to 9, or a non-numeric character such as in "-inf", leaves the text as it is.
    const std::size_t minus = text.find_first_not_of(' ');
    if (minus == std::string::npos || text[minus] != '-') return text;
    bool digit = false;
    for (std::size_t i = minus + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return text;
        if (c == '0') digit = true;
        else if (c != '.') break;
    }
    // A padded number keeps its width.
    if (digit) {
        if (minus > 0) text[minus] = ' ';
        else text.erase(minus, 1);
    }
    return text;
}

std::string FormatNumber(double value, std::string_view format, unsigned flags)
{
    if (value == 0.0) value = 0.0;  // -0 reads as 0
    std::string out = (flags & kNumberLeadingBlank) != 0 ? " " : "";
    // A format with an E gives the exponent form, using the format's leading digits as precision.
    if (format.find_first_of("Ee") != std::string_view::npos) return out + FormatExponentForm(format, value);

    // n is the number of decimal places. A format starting with -1 uses 6 significant digits, any
    // other format 15; a negative n skips the cutting below.
    int n = LeadingInt(format);
    double scale = 1.0;
    const char* suffix = ChooseEngineeringSuffix(value, scale, flags & kNumberLowerCaseSuffix);
    double magnitude = std::fabs(value);
    // These are the same bounds as the suffix choice. Values outside them are printed in exponent
    // form, with "e" appended so that the format's digits set the precision.
    if (value != 0.0 && (magnitude < 1e-15 || magnitude >= 1e15))
        return out + FormatExponentForm(std::string(format) + "e", value);

    double scaled = value * scale;
    std::string text = Trimmed(FormatGNumber(scaled, n == -1 ? 6 : 15));
    if (text.find('E') != std::string::npos)
        return out + Trimmed(StrPrintf("%.*E", n == -1 ? 6 : n, scaled)) + suffix;

    std::size_t dot = text.find('.');
    // Rounding is done on the decimal text, half away from zero. With n = 2, "2.675" is cut to
    // "2.67", and its third decimal 5 adds 0.01 to give 2.68; "1.234" is simply cut to "1.23".
    // Printing again with 15 digits removes the noise that step adds.
    if (n >= 0 && dot != std::string::npos && text.size() - dot - 1 > static_cast<std::size_t>(n)) {
        if (text[dot + 1 + static_cast<std::size_t>(n)] >= '5') {
            std::string cut = text.substr(0, dot + 1 + static_cast<std::size_t>(n));
            double step = std::pow(10.0, -n);
            double rounded = DecimalTextValue(cut);
            rounded = cut.front() == '-' ? rounded - step : rounded + step;
            text = Trimmed(FormatGNumber(rounded, 15));
            dot = text.find('.');
        }
        if (dot != std::string::npos && text.size() - dot - 1 > static_cast<std::size_t>(n))
            text.resize(dot + 1 + static_cast<std::size_t>(n));
    }

    // Rounding can carry into the next thousand (999.9999 shown to four places is 1000): the
    // value then takes the next suffix up, so 0.9999999999 reads 1, not 1000M.
    const double shown = DecimalTextValue(text);
    if (std::fabs(shown) >= 1000.0 && std::fabs(shown / scale) < 1e15) return FormatNumber(shown / scale, format, flags);

    dot = text.find('.');
    // With kNumberKeepDecimals the text is padded to n places. Otherwise trailing zeros and a bare
    // point are dropped ("3.000" becomes "3"), but only after a point, so "100" keeps its zeros.
    if ((flags & kNumberKeepDecimals) != 0 && n > 0) {
        if (dot == std::string::npos) {
            dot = text.size();
            text.push_back('.');
        }
        while (text.size() - dot - 1 < static_cast<std::size_t>(n)) text.push_back('0');
    } else if (dot != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return out + text + suffix;
}

int DoubleToIntClamped(double value)
{
    // NaN gives 0 and values out of range saturate; values in range are truncated toward zero.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

std::uint32_t DoubleToUIntClamped(double value)
{
    // NaN and values not above 0 give 0.
    if (std::isnan(value) || value <= 0.0) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

int RoundToInt(double value)
{
    // Halves round away from zero: 2.5 gives 3, and -2.5 becomes -3.0 and gives -3.
    return DoubleToIntClamped(value < 0.0 ? value - 0.5 : value + 0.5);
}

int CeilToInt(double value)
{
    return DoubleToIntClamped(std::ceil(value));
}

double ClampToFloatRange(double value)
{
    double magnitude = std::fabs(value);
    // Zero and NaN pass unchanged. Infinities become ±FLT_MAX, and nonzero magnitudes below
    // FLT_MIN become ±FLT_MIN, not 0, keeping their sign.
    if (value == 0.0 || std::isnan(value)) return value;
    if (magnitude > FLT_MAX) return std::copysign(static_cast<double>(FLT_MAX), value);
    if (magnitude < FLT_MIN) return std::copysign(static_cast<double>(FLT_MIN), value);
    return value;
}

void ClampToFloatRangeInPlace(double& value)
{
    value = ClampToFloatRange(value);
}

std::string IntToDecimal(long long value)
{
    return std::to_string(value);
}

}  // namespace kq5
