/*
 * Implements the arithmetic of the expression language over complex values, where each function
 * takes a real path when its arguments have imaginary part 0 and a complex path otherwise. Faults
 * are avoided in place: logarithms and divisors raise zero or tiny magnitudes to kTinyMagnitude,
 * exp clamps its real part to a shared limit and counts each time it does so, and inverse
 * functions built on the complex logarithm drop parts below 1e-10. The private helpers LogFloored,
 * NonZero and CleanParts are shared by the power and inverse functions. The real paths of cosh and
 * sinh, and both Bessel functions, go through CheckedMathCall.
 */
#include "core/expr_functions.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

#include "core/analysis_state.h"
#include "core/expr_math_errors.h"

namespace kq5 {

namespace {

// An absolute threshold, not a relative one: a part of 5e-11 is dropped whatever the size of the
// other part.
constexpr double kCleanupMagnitude = 1e-10;  // parts of inverse functions below this are noise
constexpr double kBesselYFloor = 1e-15;
// Used for a zero width and also for an infinite or NaN width, so a pulse always has a positive,
// finite width.
constexpr double kImpulseZeroWidth = 1e-9;

// Inverse functions computed through logarithms leave rounding noise in the part that
// should vanish.
Complex CleanParts(Complex z)
{
    // Each part is tested on its own, so a result such as (1e-12, 2) becomes (0, 2) and is then
    // treated as real by IsReal.
    double re = std::abs(z.real()) < kCleanupMagnitude ? 0.0 : z.real();
    double im = std::abs(z.imag()) < kCleanupMagnitude ? 0.0 : z.imag();
    return {re, im};
}

// ln z with the modulus floored, atan2(0, 0) being 0. A zero imaginary part counts as +0
// whatever its sign (complex division of real numbers can leave -0), so that a negative real
// number has the principal argument +pi.
Complex LogFloored(const Complex& z)
{
    // Flooring the modulus makes ln 0 a large negative number instead of -infinity.
    double m = std::max(std::hypot(z.real(), z.imag()), kTinyMagnitude);
    const double im = z.imag() == 0.0 ? 0.0 : z.imag();
    double arg = (z.real() == 0.0 && im == 0.0) ? 0.0 : std::atan2(im, z.real());
    return {std::log(m), arg};
}

Complex NonZero(const Complex& z)
{
    // Used only on the divisors of the inverse functions. For example, atanh(1) divides by 1 - z =
    // 0, which becomes 1e-50, so the result is large but finite.
    return (z.real() == 0.0 && z.imag() == 0.0) ? Complex(kTinyMagnitude, 0.0) : z;
}

bool IsInteger(double x)
{
    // Infinite and NaN exponents count as non-integers, so a negative real base raised to them
    // gives 0 in ExprPower.
    return std::isfinite(x) && std::floor(x) == x;
}

int RoundedOrder(double order)
{
    double r = std::round(order);
    if (!(r >= 1.0)) return 0;  // also NaN
    // For example, 2.4 gives 2, 0.6 gives 1, and 0.4 gives 0. Orders above one million are held at
    // 1000000 so the int conversion cannot overflow.
    return r > 1e6 ? 1000000 : static_cast<int>(r);
}

}  // namespace

double ExprMagnitude(const Complex& z)
{
    // The real path keeps the exact absolute value, while the complex path uses hypot, which
    // avoids overflow when squaring the parts.
    return IsReal(z) ? std::abs(z.real()) : std::hypot(z.real(), z.imag());
}

double ExprDecibels(const Complex& z)
{
    // A zero value therefore gives 20·log10(1e-50) instead of -infinity.
    return 20.0 * std::log10(std::max(ExprMagnitude(z), kTinyMagnitude));
}

double ExprSign(double x)
{
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

double ExprPhaseDegrees(const Complex& z)
{
    // Checked first so that a zero value gives phase 0 whatever the signs of its zero parts.
    if (z.real() == 0.0 && z.imag() == 0.0) return 0.0;
    return std::atan2(z.imag(), z.real()) * kDegreesPerRadian;
}

Complex ExprMultiply(const Complex& a, const Complex& b)
{
    // The real path cannot produce a nonzero or negative-zero imaginary part, so a real product
    // stays real under IsReal.
    if (IsReal(a) && IsReal(b)) return {a.real() * b.real(), 0.0};
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

Complex ExprDivide(const Complex& a, const Complex& b)
{
    if (IsReal(a) && IsReal(b)) {
        // For example, 3/0 returns 3e50 and not infinity.
        double d = b.real() == 0.0 ? kTinyMagnitude : b.real();
        return {a.real() / d, 0.0};
    }
    double m2 = b.real() * b.real() + b.imag() * b.imag();
    // Each part of the dividend is divided by the floor on its own, because the normal formula
    // would divide by a zero modulus squared.
    if (m2 == 0.0) return {a.real() / kTinyMagnitude, a.imag() / kTinyMagnitude};
    return {(a.real() * b.real() + a.imag() * b.imag()) / m2,
            (a.imag() * b.real() - a.real() * b.imag()) / m2};
}

Complex ExprSafeDivide(const Complex& a, const Complex& b)
{
    // Checked before ExprDivide, so the divisor floor of ExprDivide is never reached here.
    if (b.real() == 0.0 && b.imag() == 0.0) return {0.0, 0.0};
    return ExprDivide(a, b);
}

double ExprDivTruncated(double a, double b)
{
    // For example, 7 div 2 gives 3 and -7 div 2 gives -3, since trunc rounds toward zero.
    return std::trunc(a / (b == 0.0 ? kTinyMagnitude : b));
}

double ExprModulo(double a, double b)
{
    return std::fmod(a, b);
}

double ExprSin(double x)
{
    // A larger argument is held at ±1e8 before sin is taken.
    return std::sin(std::clamp(x, -kSinClamp, kSinClamp));
}

double ExprCos(double x)
{
    return std::cos(x);
}

double ExprTan(double x)
{
    return std::tan(x);
}

Complex ExprLog(const Complex& z, bool base10)
{
    if (IsReal(z)) {
        double m = std::max(std::abs(z.real()), kTinyMagnitude);
        return {base10 ? std::log10(m) : std::log(m), 0.0};
    }
    Complex l = LogFloored(z);
    return base10 ? Complex(l.real() * kLog10OfE, l.imag() * kLog10OfE) : l;
}

ExponentClamp& ExpressionExponentClamp()
{
    // A single function-local instance, so the limit and the held count are shared by every call
    // of ExprExp until a caller changes or clears them.
    static ExponentClamp clamp;
    return clamp;
}

Complex ExprExp(const Complex& z)
{
    ExponentClamp& c = ExpressionExponentClamp();
    // The count goes up before clamping, so every call with |Re z| above the limit adds one to
    // held. For example, exp(200) returns exp(150) and counts once.
    if (std::abs(z.real()) > c.limit) ++c.held;
    double m = std::exp(std::clamp(z.real(), -c.limit, c.limit));
    if (IsReal(z)) return {m, 0.0};
    return {m * std::cos(z.imag()), m * std::sin(z.imag())};
}

Complex ExprSqrt(const Complex& z)
{
    if (IsReal(z)) {
        // The principal root of a negative number lies on the positive imaginary axis,
        // whatever the sign of its zero imaginary part.
        if (z.real() >= 0.0) return {std::sqrt(z.real()), 0.0};
        // For example, -4 gives (0, 2).
        return {0.0, std::sqrt(-z.real())};
    }
    return std::sqrt(z);
}

Complex ExprNegate(const Complex& z)
{
    // Writing 0.0 instead of -0.0 keeps the zero imaginary part positive. LogFloored and ExprSqrt
    // depend on this to keep the principal branch.
    return {-z.real(), z.imag() == 0.0 ? 0.0 : -z.imag()};
}

Complex ExprPower(const Complex& a, const Complex& b)
{
    if (IsReal(a) && IsReal(b)) {
        // For example, (-8)**0.5 gives 0, while (-2)**3 goes on to CheckedPow and gives -8.
        if (a.real() < 0.0 && !IsInteger(b.real())) return {0.0, 0.0};
        return {CheckedPow(a.real(), b.real()), 0.0};
    }
    // Complex operands use exp(b·ln a), so the result passes through the exponent clamp and is
    // counted like any other exp call.
    return ExprExp(ExprMultiply(b, LogFloored(a)));
}

double ExprSignedPower(double a, double b)
{
    if (a > 0.0) return CheckedPow(a, b);
    // Also taken for a = 0, which returns the negated power of 0.
    return -CheckedPow(std::abs(a), b);
}

Complex ExprAtan(const Complex& z)
{
    if (IsReal(z)) return {std::atan(z.real()), 0.0};
    // atan z = (j/2)·ln((1 − jz)/(1 + jz))
    const Complex jz(-z.imag(), z.real());
    Complex q = (Complex(1.0, 0.0) - jz) / NonZero(Complex(1.0, 0.0) + jz);
    Complex l = LogFloored(q);
    // (j/2)·(lr + j·li) expands to (-li/2) + j·(lr/2), which is the pair built here.
    return CleanParts({-0.5 * l.imag(), 0.5 * l.real()});
}

Complex ExprAtanh(const Complex& z)
{
    // Real arguments with |x| >= 1 fall through to the logarithm. For example, atanh(2) has
    // imaginary part ±pi/2.
    if (IsReal(z) && std::abs(z.real()) < 1.0) return {std::atanh(z.real()), 0.0};
    Complex q = (Complex(1.0, 0.0) + z) / NonZero(Complex(1.0, 0.0) - z);
    return CleanParts(0.5 * LogFloored(q));
}

Complex ExprAcosh(const Complex& z)
{
    if (IsReal(z) && z.real() >= 1.0) return {std::acosh(z.real()), 0.0};
    // ln(z + sqrt(z² − 1)) with the root split as sqrt(z + 1)·sqrt(z − 1), which keeps the
    // principal branch for arguments left of the imaginary axis.
    return CleanParts(LogFloored(z + std::sqrt(z + 1.0) * std::sqrt(z - 1.0)));
}

Complex ExprAsinh(const Complex& z)
{
    if (IsReal(z)) return {std::asinh(z.real()), 0.0};
    return CleanParts(LogFloored(z + std::sqrt(z * z + 1.0)));
}

Complex ExprAcos(const Complex& z)
{
    if (IsReal(z) && std::abs(z.real()) <= 1.0) return {std::acos(z.real()), 0.0};
    // acos z = −j·ln(z + j·sqrt(1 − z²))
    Complex s = std::sqrt(1.0 - z * z);
    Complex l = LogFloored(z + Complex(-s.imag(), s.real()));
    // -j·(lr + j·li) equals li - j·lr. ExprAsin below uses the same rearrangement.
    return CleanParts({l.imag(), -l.real()});
}

Complex ExprAsin(const Complex& z)
{
    if (IsReal(z) && std::abs(z.real()) <= 1.0) return {std::asin(z.real()), 0.0};
    // asin z = −j·ln(jz + sqrt(1 − z²))
    Complex s = std::sqrt(1.0 - z * z);
    Complex l = LogFloored(Complex(-z.imag(), z.real()) + s);
    return CleanParts({l.imag(), -l.real()});
}

Complex ExprCosh(const Complex& z)
{
    // The real argument is passed along with the name, for use when the call fails. Complex
    // arguments go straight to the std::complex overload.
    if (IsReal(z)) return {CheckedMathCall("cosh", [&] { return std::cosh(z.real()); }, z.real()), 0.0};
    return std::cosh(z);
}

Complex ExprSinh(const Complex& z)
{
    if (IsReal(z)) return {CheckedMathCall("sinh", [&] { return std::sinh(z.real()); }, z.real()), 0.0};
    return std::sinh(z);
}

Complex ExprTanh(const Complex& z)
{
    if (IsReal(z)) return {std::tanh(z.real()), 0.0};
    return std::tanh(z);
}

Complex ExprCoth(const Complex& z)
{
    // Because of the divisor floor in ExprDivide, coth(0) gives 1e50 and not infinity.
    return ExprDivide(Complex(1.0, 0.0), ExprTanh(z));
}

double ExprBesselJ(double order, double x)
{
    int n = RoundedOrder(order);
    return CheckedMathCall("jn", [&] { return n == 0 ? ::j0(x) : (n == 1 ? ::j1(x) : ::jn(n, x)); }, x);
}

double ExprBesselY(double order, double x)
{
    int n = RoundedOrder(order);
    // Negative arguments are raised to 1e-15 as well, since Y is evaluated only for positive x.
    double at = x < kBesselYFloor ? kBesselYFloor : x;
    return CheckedMathCall("yn", [&] { return n == 0 ? ::y0(at) : (n == 1 ? ::y1(at) : ::yn(n, at)); }, at);
}

double ExprFactorial(double x)
{
    double n = std::round(x);
    if (n < 0.0) return 0.0;
    double f = 1.0;
    // The loop stops once the product is infinite. For example, an argument of 3.6 rounds to 4 and
    // gives 24, and any argument between -0.5 and 0 rounds to zero and gives 1.
    for (double k = 2.0; k <= n && std::isfinite(f); k += 1.0) f *= k;
    return f;
}

double ExprTable(double x, std::span<const double> pairs)
{
    const std::size_t n = pairs.size() / 2;
    if (n == 0) return 0.0;
    // The first segment whose x range contains x gives the result. The two points of a pair may
    // come in either order. For example, with pairs (0,0),(10,5), x = 4 gives 0 + 4·5/10 = 2.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        double x1 = pairs[2 * i], y1 = pairs[2 * i + 1];
        double x2 = pairs[2 * i + 2], y2 = pairs[2 * i + 3];
        if (x < std::min(x1, x2) || x > std::max(x1, x2)) continue;
        // A vertical step, where two consecutive pairs have the same x, gives the mean of their y
        // values.
        if (x1 == x2) return 0.5 * (y1 + y2);
        return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    }
    // If no segment contains x, the y of the pair with the smallest x is used below the table and
    // the y of the pair with the largest x otherwise. For example, x = -1 gives 0 in the table
    // above. A single pair always ends here and gives its own y.
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (pairs[2 * i] < pairs[2 * lo]) lo = i;
        if (pairs[2 * i] > pairs[2 * hi]) hi = i;
    }
    return x < pairs[2 * lo] ? pairs[2 * lo + 1] : pairs[2 * hi + 1];
}

double ExprStep(double x)
{
    return x >= 0.0 ? 1.0 : 0.0;
}

double ExprImpulseWidth(double argument)
{
    double w = std::abs(argument);
    return w == 0.0 || !std::isfinite(w) ? kImpulseZeroWidth : w;
}

double ExprImpulse(double time, double width)
{
    double w = ExprImpulseWidth(width);
    if (time <= 0.0 || time >= w) return 0.0;
    double half = 0.5 * w;
    double height = 2.0 / w;
    // The pulse is a triangle rising to 2/w at w/2, so its area is ½·w·2/w = 1. For example, w = 2
    // and time 0.5 give 1·0.5/1 = 0.5.
    return time <= half ? height * time / half : height * (w - time) / half;
}

void ReduceToReals(const Complex& a, const Complex& b, double& x, double& y)
{
    if (IsReal(a) && IsReal(b)) {
        x = a.real();
        y = b.real();
    } else {
        // If either operand is complex, both are replaced by their moduli, which also discards the
        // sign of the operand that was real.
        x = std::hypot(a.real(), a.imag());
        y = std::hypot(b.real(), b.imag());
    }
}

}  // namespace kq5
