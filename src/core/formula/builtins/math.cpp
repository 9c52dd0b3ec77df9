// Mathematical functions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "formula/builtins/numbers.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

// One number in, one number out; `inDomain` decides #NUM!.
template <class F, class D>
void Unary(TResult& result, const TArgs& args, F f, D inDomain) {
  double x;
  // When NumberArg fails the function returns at once and writes nothing more, so whatever
  // NumberArg left in result is what the caller sees.
  if (!NumberArg(args[0], x, result)) return;
  // The domain is checked before f runs, so SQRT(-4) becomes errOverflow instead of the NaN
  // std::sqrt would give.
  if (!inDomain(x)) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, f(x));
}

// Accepts every input; f's result, even an infinite one such as EXP(1000), goes to MakeFloatResult
// unchecked.
bool Any(double) { return true; }

// A multiple of a step as the quotient suggests; quotients within rounding noise of a whole
// number count as that number (3.3/1.1 is 3, not 3.0000000000000004). Tiny quotients are no
// noise around 0: CEILING(1E-20,1) is 1.
double SnapQuotient(double q) {
  double r = std::round(q);
  // A quotient that rounds to 0 is kept as is, so 1E-20 stays 1E-20 and a following ceil gives 1,
  // not 0.
  if (r == 0) return q;
  // The tolerance is 1e-12 relative to |q| above 1 and absolute below: 3.0000000000000004 is off
  // by 4e-16, under 3e-12, and snaps to 3; 2.5 is off by 0.5 and is kept.
  return std::fabs(q - r) <= 1e-12 * std::max(1.0, std::fabs(q)) ? r : q;
}

// x * 10^n rounded to 15 significant digits, which removes the binary representation error of
// decimal inputs (1.005 * 100 is 100.49999999999999, meant as 100.5).
double ScaledDecimal(double x, int n) {
  // For negative n the value is divided by the exact 10^-n rather than multiplied by an inexact
  // 10^n; 100 is representable in binary, 0.01 is not.
  double v = n >= 0 ? x * std::pow(10.0, n) : x / std::pow(10.0, -n);
  // Overflowed, NaN and zero values skip the text round trip and come back unchanged.
  if (!std::isfinite(v) || v == 0) return v;
  char buf[40];
  // Printing 15 significant digits drops the last binary noise: 100.49999999999999 prints as
  // 100.5, which strtod reads back as the value meant.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return std::strtod(buf, nullptr);
}

// q steps, rounded to 15 significant digits: 3 steps of 0.1 are 0.3, not 0.30000000000000004.
double StepMultiple(double q, double step) {
  const double v = q * step;
  // From 1e15 up a product has 16 or more integer digits, so 15-digit rounding would change its
  // whole part; such products are returned as computed. Adding 0.0 turns -0 into 0.
  return (std::fabs(v) < 1e15 ? ScaledDecimal(v, 0) : v) + 0.0;
}

// Undoes the scaling of ScaledDecimal with the same multiply or divide choice, without any digit
// rounding.
double Unscale(double v, int n) { return n >= 0 ? v / std::pow(10.0, n) : v * std::pow(10.0, -n); }

// The three directions behind ROUND, ROUNDDOWN and ROUNDUP; each acts on the magnitude, not the
// signed value.
enum TRoundMode { rmNearest, rmDown, rmUp };

// Reads the number and the digit count from args[0] and args[1]; the digit count is truncated, so
// ROUND(2.567,1.9) rounds to one digit.
void RoundTo(TResult& result, const TArgs& args, TRoundMode mode) {
  double x, digits;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], digits, result)) return;
  // Beyond these counts the value is already as precise as a double can be, or rounds to 0.
  int n = static_cast<int>(std::max(-400.0, std::min(400.0, std::trunc(digits))));
  // Clamping to ±400 before the int cast keeps huge digit counts such as 1E300 in range; zero
  // needs no rounding at any count.
  if (x == 0 || n > 330) return MakeFloatResult(result, x);
  if (n < -330) return MakeFloatResult(result, 0);
  // ROUND(1.005,2): the scaled value is 100.5 after 15-digit rounding, floor(100.5+0.5) is 101,
  // and unscaling gives 1.01.
  double v = ScaledDecimal(x, n);
  // A value at or above 2^53 is already whole, so there is nothing left to round and x comes back
  // unchanged.
  if (!std::isfinite(v) || std::fabs(v) >= 9007199254740992.0) return MakeFloatResult(result, x);
  // Rounding the magnitude and restoring the sign makes each mode symmetric about zero:
  // ROUND(-2.5,0) is -3 and ROUNDDOWN(-2.7,0) is -2.
  double a = std::fabs(v), t;
  switch (mode) {
    case rmNearest: t = std::floor(a + 0.5); break;
    case rmDown: t = std::floor(a); break;
    default: t = std::ceil(a); break;
  }
  // ROUNDDOWN(-0.4,0) gives t = 0 and copysign makes it -0; the added 0.0 turns that into 0.
  MakeFloatResult(result, std::copysign(Unscale(t, n), x) + 0.0);
}

void FnAbs(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::fabs(x); }, Any); }
void FnAcos(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::acos(x); }, [](double x) { return x >= -1 && x <= 1; }); }
void FnAcosh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::acosh(x); }, [](double x) { return x >= 1; }); }
void FnAsin(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::asin(x); }, [](double x) { return x >= -1 && x <= 1; }); }
void FnAsinh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::asinh(x); }, Any); }
void FnAtan(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::atan(x); }, Any); }
void FnAtanh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::atanh(x); }, [](double x) { return x > -1 && x < 1; }); }
// COS, SIN and TAN answer errOverflow once the magnitude reaches 134217728.
void FnCos(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::cos(x); }, [](double x) { return std::fabs(x) < 134217728; }); }
void FnCosh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::cosh(x); }, Any); }
void FnDegrees(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return x * 57.29577951308232; }, Any); }
void FnExp(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::exp(x); }, Any); }
// INT uses floor, so INT(-2.5) is -3, not -2.
void FnInt(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::floor(x); }, Any); }
void FnLn(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::log(x); }, [](double x) { return x > 0; }); }
void FnLog10(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::log10(x); }, [](double x) { return x > 0; }); }
void FnRadians(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return x * 0.017453292519943295; }, Any); }
// Zero of either sign gives 0.
void FnSign(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }, Any); }
void FnSin(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::sin(x); }, [](double x) { return std::fabs(x) < 134217728; }); }
void FnSinh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::sinh(x); }, Any); }
void FnSqrt(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::sqrt(x); }, [](double x) { return x >= 0; }); }
void FnTan(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::tan(x); }, [](double x) { return std::fabs(x) < 134217728; }); }
void FnTanh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::tanh(x); }, Any); }

void FnCeiling(TResult& result, const TArgs& args) {
  double x, s;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], s, result)) return;
  // A zero step or zero number gives 0 before any division, so CEILING(5,0) is 0.
  if (s == 0 || x == 0) return MakeFloatResult(result, 0);
  // Only a positive number with a negative step is refused. CEILING(-2.5,2): q is -1.25, ceil -1,
  // result -2, toward zero; CEILING(-2.5,-2): q is 1.25, ceil 2, result -4, away from zero.
  if (x > 0 && s < 0) return MakeErrorResult(result, errOverflow);
  // CEILING(3.3,1.1): the quotient snaps to 3, ceil keeps 3, and StepMultiple gives 3.3 instead of
  // 3.3000000000000003.
  MakeFloatResult(result, StepMultiple(std::ceil(SnapQuotient(x / s)), s));
}

void FnFloor(TResult& result, const TArgs& args) {
  double x, s;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], s, result)) return;
  // Unlike CEILING, a zero step with a nonzero number is errDivideByZero; FLOOR(0,0) is 0.
  if (s == 0) return x == 0 ? MakeFloatResult(result, 0) : MakeErrorResult(result, errDivideByZero);
  if (x > 0 && s < 0) return MakeErrorResult(result, errOverflow);
  // FLOOR(-2.5,2): q is -1.25, floor -2, result -4, away from zero.
  MakeFloatResult(result, StepMultiple(std::floor(SnapQuotient(x / s)), s));
}

// Away from zero to the next integer of the given parity.
void RoundToParity(TResult& result, const TArgs& args, bool odd) {
  double x;
  if (!NumberArg(args[0], x, result)) return;
  // Taking the ceiling of the magnitude rounds away from zero: EVEN(-1.5) gets a = 2 and returns
  // -2; ODD(2.1) gets a = 3, already odd.
  double a = std::ceil(std::fabs(x));
  // From 2^53 up, adding 1 to a double may leave it unchanged, so the parity step could not be
  // relied on.
  if (a >= 9007199254740992.0) return MakeErrorResult(result, errOverflow);
  // fmod is exact on whole doubles, so this tests parity without converting to an integer type.
  bool isOdd = std::fmod(a, 2.0) == 1.0;
  if (isOdd != odd) a += 1;
  // Zero has magnitude 0: EVEN(0) stays 0 and ODD(0) becomes 1.
  MakeFloatResult(result, x < 0 ? -a : a);
}
void FnEven(TResult& r, const TArgs& a) { RoundToParity(r, a, false); }
void FnOdd(TResult& r, const TArgs& a) { RoundToParity(r, a, true); }

void FnFact(TResult& result, const TArgs& args) {
  double x;
  if (!NumberArg(args[0], x, result)) return;
  // The fraction is dropped first, so FACT(5.9) is FACT(5), 120.
  x = std::trunc(x);
  // 171! lies beyond the largest double, so 170 is the highest factorial that stays finite.
  if (x < 0 || x > 170) return MakeErrorResult(result, errOverflow);
  double f = 1;
  // For 0 and 1 the loop does not run and the result is 1.
  for (int i = 2; i <= static_cast<int>(x); ++i) f *= i;
  MakeFloatResult(result, f);
}

void FnLog(TResult& result, const TArgs& args) {
  // Without a second argument the base stays 10.
  double x, base = 10;
  if (!NumberArg(args[0], x, result)) return;
  if (args.size() > 1 && !NumberArg(args[1], base, result)) return;
  if (x <= 0 || base <= 0) return MakeErrorResult(result, errOverflow);
  // Base 1 makes log(base) zero, so it is answered as a division by zero.
  if (base == 1) return MakeErrorResult(result, errDivideByZero);
  // Base 10 goes through log10, so LOG(1000) is exactly 3, where log(1000)/log(10) may come out
  // just below 3.
  MakeFloatResult(result, base == 10 ? std::log10(x) : std::log(x) / std::log(base));
}

// Floating modulo with the sign of the divisor.
void FnMod(TResult& result, const TArgs& args) {
  double a, b;
  if (!NumberArg(args[0], a, result) || !NumberArg(args[1], b, result)) return;
  if (b == 0) return MakeErrorResult(result, errDivideByZero);
  // fmod takes the sign of a; the next line moves the remainder into b's sign.
  double m = std::fmod(a, b);
  // MOD(-7,3): fmod gives -1, the signs differ, -1+3 is 2. MOD(7,-3): 1 becomes -2.
  if (m != 0 && ((m < 0) != (b < 0))) m += b;
  // fmod(-6,3) is -0; adding 0.0 returns 0.
  MakeFloatResult(result, m + 0.0);
}

void FnPi(TResult& result, const TArgs&) { MakeFloatResult(result, 3.141592653589793); }

void FnPower(TResult& result, const TArgs& args) {
  double x, y;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], y, result)) return;
  // A zero base with a negative exponent is answered errDivideByZero, with a zero exponent
  // errOverflow; every other pair goes to std::pow.
  if (x == 0 && y < 0) return MakeErrorResult(result, errDivideByZero);
  if (x == 0 && y == 0) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, std::pow(x, y));
}

void FnRand(TResult& result, const TArgs&) {
  // The static engine is seeded once, on the first call, and keeps its state between calls;
  // RANDBETWEEN keeps its own engine.
  static std::mt19937_64 engine{std::random_device{}()};
  // The distribution yields values from 0 up to but not including 1.
  MakeFloatResult(result, std::uniform_real_distribution<double>(0.0, 1.0)(engine));
}

void FnRound(TResult& r, const TArgs& a) { RoundTo(r, a, rmNearest); }
void FnRoundDown(TResult& r, const TArgs& a) { RoundTo(r, a, rmDown); }
void FnRoundUp(TResult& r, const TArgs& a) { RoundTo(r, a, rmUp); }

// ---- Functions with converted arguments ------------------------------------------------------

using TScalar = TsScalarArgs;

// From 2^53 up not every integer is representable as a double, so functions below refuse or leave
// unrounded values at this bound.
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

// Reciprocal trigonometric functions: #DIV/0! where the denominator is 0, #NUM! where the
// argument is too large for a meaningful result.
void FnCot(TResult& r, const TScalar& a) {
  // These functions get their arguments already converted through TScalar, so no per-argument
  // error check appears here.
  double x = a.Number(0);
  // The magnitude check runs first, so COT(0) reaches the zero test and gives errDivideByZero.
  if (std::fabs(x) >= 134217728) return MakeErrorResult(r, errOverflow);
  if (x == 0) return MakeErrorResult(r, errDivideByZero);
  MakeFloatResult(r, 1 / std::tan(x));
}
void FnCoth(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  if (x == 0) return MakeErrorResult(r, errDivideByZero);
  MakeFloatResult(r, 1 / std::tanh(x));
}
void FnCsc(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  if (std::fabs(x) >= 134217728) return MakeErrorResult(r, errOverflow);
  if (x == 0) return MakeErrorResult(r, errDivideByZero);
  MakeFloatResult(r, 1 / std::sin(x));
}
void FnCsch(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  if (x == 0) return MakeErrorResult(r, errDivideByZero);
  MakeFloatResult(r, 1 / std::sinh(x));
}
void FnSec(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  if (std::fabs(x) >= 134217728) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, 1 / std::cos(x));
}
// cosh is at least 1, so no zero check is needed; for huge inputs cosh is infinite and 1/cosh
// gives 0.
void FnSech(TResult& r, const TScalar& a) { MakeFloatResult(r, 1 / std::cosh(a.Number(0))); }
// π/2 minus atan keeps the result between 0 and π: ACOT(-1) is 3π/4, not -π/4.
void FnAcot(TResult& r, const TScalar& a) { MakeFloatResult(r, M_PI / 2 - std::atan(a.Number(0))); }
void FnAcoth(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  // Inside [-1,1] the log argument is zero or negative, or x-1 is zero at x = 1, so those inputs
  // are errOverflow.
  if (std::fabs(x) <= 1) return MakeErrorResult(r, errOverflow);
  // ACOTH(3) is 0.5·ln(4/2), 0.5·ln 2.
  MakeFloatResult(r, 0.5 * std::log((x + 1) / (x - 1)));
}

void FnAtan2(TResult& r, const TScalar& a) {
  // The first argument is the x coordinate and the second the y coordinate; std::atan2 takes them
  // in the reverse order, so ATAN2(0,1) is π/2.
  double x = a.Number(0), y = a.Number(1);
  if (x == 0 && y == 0) return MakeErrorResult(r, errDivideByZero);
  MakeFloatResult(r, std::atan2(y, x));
}

void FnSqrtPi(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  if (x < 0) return MakeErrorResult(r, errOverflow);
  // SQRTPI(1) is the square root of π; only negatives are refused.
  MakeFloatResult(r, std::sqrt(x * M_PI));
}

void FnFactDouble(TResult& r, const TScalar& a) {
  double n = std::trunc(a.Number(0));
  // Magnitudes above 300 are refused with errOverflow.
  if (n < 0 || n > 300) return MakeErrorResult(r, errOverflow);
  double f = 1;
  // The product steps down by 2: 7 gives 7·5·3 = 105, 6 gives 6·4·2 = 48, and 0 or 1 gives 1.
  for (double k = n; k > 1; k -= 2) f *= k;
  MakeFloatResult(r, f);
}

void FnTrunc(TResult& result, const TScalar& a) {
  // The converted numbers are wrapped back into a TArgs pair so RoundTo can be reused; a missing
  // digit count defaults to 0, so TRUNC(-2.7) is -2.
  TArgs args{FloatResult(a.Number(0)), FloatResult(a.Number(1, 0))};
  RoundTo(result, args, rmDown);
}

void FnQuotient(TResult& r, const TScalar& a) {
  double n = a.Number(0), d = a.Number(1);
  if (d == 0) return MakeErrorResult(r, errDivideByZero);
  // QUOTIENT(0.3,0.1): the raw quotient is 2.9999999999999996, snapping makes it 3 so trunc
  // returns 3, not 2. The added 0.0 turns QUOTIENT(-1,2), trunc(-0.5) = -0, into 0.
  MakeFloatResult(r, std::trunc(SnapQuotient(n / d)) + 0.0);
}

void FnMRound(TResult& r, const TScalar& a) {
  double n = a.Number(0), m = a.Number(1);
  // A zero multiple or zero number gives 0 before the sign test, so MROUND(5,0) is 0.
  if (m == 0 || n == 0) return MakeFloatResult(r, 0);
  // Number and multiple must share a sign, so MROUND(5,-2) is errOverflow.
  if ((n > 0) != (m > 0)) return MakeErrorResult(r, errOverflow);
  double q = SnapQuotient(n / m);
  // std::round takes halves away from zero: MROUND(5,2) has q = 2.5, rounds to 3 and gives 6;
  // MROUND(-5,-2) gives -6.
  MakeFloatResult(r, StepMultiple(std::round(q), m));
}

// CEILING.MATH and FLOOR.MATH: the step's sign does not matter; the mode decides whether
// negative numbers round toward or away from zero.
void RoundToStep(TResult& r, double x, double step, bool up) {
  // Only the step's magnitude is used, so CEILING.PRECISE(4.1,-2) and CEILING.PRECISE(4.1,2) both
  // give 6.
  step = std::fabs(step);
  if (step == 0 || x == 0) return MakeFloatResult(r, 0);
  double q = SnapQuotient(x / step);
  // up selects ceil, toward positive infinity; otherwise floor. For negatives ceil moves toward
  // zero and floor away from it.
  MakeFloatResult(r, StepMultiple(up ? std::ceil(q) : std::floor(q), step));
}
void FnCeilingMath(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  // A nonzero mode only matters for negatives: CEILING.MATH(-2.5,2,1) floors q = -1.25 to -2 and
  // gives -4; with mode 0 it gives -2.
  bool awayFromZero = x < 0 && a.Number(2, 0) != 0;
  // The step defaults to 1 and the mode to 0 when absent.
  RoundToStep(r, x, a.Number(1, 1), !awayFromZero);
}
void FnCeilingPrecise(TResult& r, const TScalar& a) { RoundToStep(r, a.Number(0), a.Number(1, 1), true); }
void FnFloorMath(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  // FLOOR.MATH(-2.5,2,1) takes the ceil branch, -1.25 to -1, and gives -2; with mode 0 it gives
  // -4.
  bool towardZero = x < 0 && a.Number(2, 0) != 0;
  RoundToStep(r, x, a.Number(1, 1), towardZero);
}
void FnFloorPrecise(TResult& r, const TScalar& a) { RoundToStep(r, a.Number(0), a.Number(1, 1), false); }

void FnRandBetween(TResult& r, const TScalar& a) {
  // The bounds move inward to whole numbers: RANDBETWEEN(1.2,3.8) draws from 2 and 3.
  double lo = std::ceil(a.Number(0)), hi = std::floor(a.Number(1));
  // When no whole number lies between the bounds, RANDBETWEEN(1.2,1.8) for instance, the result is
  // errOverflow.
  if (lo > hi) return MakeErrorResult(r, errOverflow);
  static std::mt19937_64 engine{std::random_device{}()};
  // A uniform draw in [0,1) times the count hi-lo+1, floored, picks one of the integers from lo to
  // hi.
  double x = lo + std::floor(std::uniform_real_distribution<double>(0.0, 1.0)(engine) * (hi - lo + 1));
  // If the product rounds up to the full count, x would be hi+1; min keeps it at hi.
  MakeFloatResult(r, std::min(x, hi));
}

// n over k as an exact product while it fits, by logarithms beyond.
double Binomial(double n, double k) {
  // C(n,k) equals C(n,n-k), so the smaller of the two sets the loop length.
  k = std::min(k, n - k);
  // k is negative only when k exceeded n; that count of subsets is 0.
  if (k < 0) return 0;
  // Above 1000 factors the product would run long, so log-gamma differences are used and rounded,
  // with only double precision in the result.
  if (k > 1000) return std::round(std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1)));
  double c = 1;
  // Each step leaves c equal to C(n-k+i, i), a whole number: C(5,2) runs 1·4/1 = 4, then 4·5/2 =
  // 10.
  for (double i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  // Below 2^53 rounding removes the division noise; larger values are returned as computed.
  return c < kMaxExactInteger ? std::round(c) : c;
}

void FnCombin(TResult& r, const TScalar& a) {
  // Both arguments are truncated, so COMBIN(4.9,2.1) is C(4,2), 6.
  double n = std::trunc(a.Number(0)), k = std::trunc(a.Number(1));
  if (n < 0 || k < 0 || n < k) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, Binomial(n, k));
}

void FnCombinA(TResult& r, const TScalar& a) {
  double n = std::trunc(a.Number(0)), k = std::trunc(a.Number(1));
  if (n < 0 || k < 0 || (n == 0 && k > 0)) return MakeErrorResult(r, errOverflow);
  // Choosing k from n with repetition is C(n+k-1,k): COMBINA(3,2) is C(4,2), 6. k = 0 gives 1 even
  // for n = 0.
  MakeFloatResult(r, k == 0 ? 1 : Binomial(n + k - 1, k));
}

void FnPermut(TResult& r, const TScalar& a) {
  double n = std::trunc(a.Number(0)), k = std::trunc(a.Number(1));
  if (n < 0 || k < 0 || n < k) return MakeErrorResult(r, errOverflow);
  double p = 1;
  // PERMUT(5,2) multiplies 5·4 = 20; the loop stops once the product is infinite instead of
  // running through a huge k.
  for (double i = 0; i < k && std::isfinite(p); ++i) p *= n - i;
  MakeFloatResult(r, p);
}

void FnPermutationA(TResult& r, const TScalar& a) {
  double n = std::trunc(a.Number(0)), k = std::trunc(a.Number(1));
  if (n < 0 || k < 0) return MakeErrorResult(r, errOverflow);
  // std::pow(0,0) is 1, so PERMUTATIONA(0,0) is 1.
  MakeFloatResult(r, std::pow(n, k));
}

// Roman numerals; forms 1 to 4 allow more subtractive pairs, each more concise than the last.
std::string RomanNumeral(int64_t n, int form) {
  struct TSymbol {
    int Value;
    const char* Text;
    // Symbols whose Form exceeds the requested form are skipped, so higher forms see more
    // subtractive pairs.
    int Form;  // the first form that allows it
  };
  // The table must stay in descending Value order, since the greedy loop takes the largest fitting
  // symbol first.
  static const TSymbol kSymbols[] = {
      {1000, "M", 0}, {999, "IM", 4}, {995, "VM", 3}, {990, "XM", 2}, {950, "LM", 1},
      {900, "CM", 0}, {500, "D", 0}, {499, "ID", 4}, {495, "VD", 3}, {490, "XD", 2},
      {450, "LD", 1}, {400, "CD", 0}, {100, "C", 0}, {99, "IC", 2}, {95, "VC", 1}, {90, "XC", 0},
      {50, "L", 0}, {49, "IL", 2}, {45, "VL", 1}, {40, "XL", 0}, {10, "X", 0}, {9, "IX", 0},
      {5, "V", 0}, {4, "IV", 0}, {1, "I", 0}};
  std::string s;
  for (const TSymbol& sym : kSymbols) {
    if (sym.Form > form) continue;
    while (n >= sym.Value) {
      s += sym.Text;
      n -= sym.Value;
    }
  }
  return s;
}

void FnRoman(TResult& r, const TScalar& a) {
  double x = std::trunc(a.Number(0));
  int64_t form = 0;
  // The form is optional; without it the classic form 0 applies.
  if (a.Has(1)) {
    const TResult& f = a.Raw(1);
    TResult v;
    // The raw argument is dereferenced so a boolean held in a referenced cell also counts as
    // boolean.
    DereferenceCell(f, v);
    // TRUE selects form 0 and FALSE form 4; any other value is read as an integer form.
    form = v.ResultType == rtBoolean ? (v.BoolValue ? 0 : 4) : a.Int(1);
  }
  // Only 0 to 3999 and forms 0 to 4 are accepted; ROMAN(0) gives the empty string.
  if (x < 0 || x > 3999 || form < 0 || form > 4) return MakeErrorResult(r, errWrongType);
  MakeStringResult(r, RomanNumeral(static_cast<int64_t>(x), static_cast<int>(form)));
}

void FnArabic(TResult& r, const TScalar& a) {
  // Upper-casing first lets lower-case numerals such as mcm be read.
  std::string t = Utf8Upper(a.Text(0));
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // A leading minus, after the spaces are trimmed, makes the result negative: " -XIV" gives -14.
  bool negative = !t.empty() && t[0] == '-';
  if (negative) t.erase(0, 1);
  // The length limit applies after trimming and after the minus is removed.
  if (t.size() > 255) return MakeErrorResult(r, errWrongType);
  auto value = [](char c) {
    switch (c) {
      case 'I': return 1; case 'V': return 5; case 'X': return 10; case 'L': return 50;
      case 'C': return 100; case 'D': return 500; case 'M': return 1000; default: return 0;
    }
  };
  int64_t total = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    int v = value(t[i]);
    // Any character that is not a numeral letter maps to 0 and rejects the whole text.
    if (v == 0) return MakeErrorResult(r, errWrongType);
    int next = i + 1 < t.size() ? value(t[i + 1]) : 0;
    // A symbol smaller than the next one is subtracted: MCMXC is 1000-100+1000-10+100 = 1990. An
    // empty text gives 0.
    total += next > v ? -v : v;
  }
  MakeFloatResult(r, static_cast<double>(negative ? -total : total));
}

void FnBase(TResult& r, const TScalar& a) {
  double x = std::trunc(a.Number(0)), radix = std::trunc(a.Number(1)), minLength = std::trunc(a.Number(2, 0));
  // The number must be whole-valued in [0, 2^53), the radix 2 to 36 and the minimum length 0 to
  // 255; the number and radix are truncated first.
  if (x < 0 || x >= kMaxExactInteger || radix < 2 || radix > 36 || minLength < 0 || minLength > 255)
    return MakeErrorResult(r, errOverflow);
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  auto n = static_cast<uint64_t>(x), b = static_cast<uint64_t>(radix);
  std::string s;
  // The do-while emits at least one digit, so BASE(0,2) is "0".
  do {
    s.insert(s.begin(), kDigits[n % b]);
    n /= b;
  } while (n > 0);
  // Zeros are padded on the left up to the minimum length: BASE(5,2,8) is "00000101".
  if (s.size() < minLength) s.insert(0, static_cast<size_t>(minLength) - s.size(), '0');
  MakeStringResult(r, std::move(s));
}

void FnDecimal(TResult& r, const TScalar& a) {
  double radix = std::trunc(a.Number(1));
  std::string t = a.Text(0);
  // Radix and length are checked before any digit is read.
  if (radix < 2 || radix > 36 || t.size() > 255) return MakeErrorResult(r, errOverflow);
  double v = 0;
  for (char c : t) {
    // Letters of either case stand for 10 to 35; other characters map to 99, which always fails
    // the radix test below.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    if (d >= radix) return MakeErrorResult(r, errOverflow);
    // Horner evaluation: DECIMAL("FF",16) is 15·16+15 = 255. An empty text gives 0.
    v = v * radix + d;
  }
  // Results at or above 2^53 are refused because their digits could not all be represented.
  if (v >= kMaxExactInteger) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, v);
}

// ---- Functions over ranges -------------------------------------------------------------------

// GCD and LCM: whole non-negative numbers below 2^53.
bool WholeNumbers(const TArgs& args, std::vector<double>& v, TResult& result) {
  if (!CollectNumbers(args, v, result)) return false;
  for (double& x : v) {
    x = std::trunc(x);
    // The comma expression writes the error into result and then returns false to the caller.
    if (x < 0 || x >= kMaxExactInteger) return MakeErrorResult(result, errOverflow), false;
  }
  return true;
}

// Euclid's algorithm on doubles; fmod is exact for whole values, and Gcd(0,x) is x, which lets
// callers start from 0.
double Gcd(double a, double b) {
  while (b != 0) {
    double t = std::fmod(a, b);
    a = b;
    b = t;
  }
  return a;
}

void FnGcd(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!WholeNumbers(args, v, result)) return;
  double g = 0;
  // GCD(12,18): Gcd(0,12) is 12, then Gcd(12,18) steps through 18,12 and 12,6 to 6.
  for (double x : v) g = Gcd(g, x);
  MakeFloatResult(result, g);
}

void FnLcm(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!WholeNumbers(args, v, result)) return;
  double l = 1;
  for (double x : v) {
    // Any zero among the numbers makes the LCM 0.
    if (x == 0) return MakeFloatResult(result, 0);
    // Dividing before multiplying keeps intermediates no larger than the result: LCM(4,6) is 4/2·6
    // = 12.
    l = l / Gcd(l, x) * x;
    // Stops as soon as the running LCM reaches 2^53, before later numbers push it further.
    if (l >= kMaxExactInteger) return MakeErrorResult(result, errOverflow);
  }
  MakeFloatResult(result, l);
}

void FnMultinomial(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!CollectNumbers(args, v, result)) return;
  double total = 0, m = 1;
  for (double x : v) {
    x = std::trunc(x);
    if (x < 0) return MakeErrorResult(result, errOverflow);
    total += x;
    // The multinomial is a product of binomials over running totals: MULTINOMIAL(2,3) is
    // C(2,2)·C(5,3) = 10, which is 5!/(2!·3!). No numbers give 1.
    m *= Binomial(total, x);
  }
  MakeFloatResult(result, m);
}

void FnSeriesSum(TResult& result, const TArgs& args) {
  double x, n, m;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], n, result) || !NumberArg(args[2], m, result))
    return;
  TsNumberGrid coefficients;
  if (!GridArg(args[3], coefficients, result)) return;
  double s = 0;
  for (size_t i = 0; i < coefficients.Values.size(); ++i) {
    double c = coefficients.Values[i];
    // A NaN coefficient, a cell without a number, rejects the whole series.
    if (std::isnan(c)) return MakeErrorResult(result, errWrongType);
    // Term i is c_i·x^(n+i·m): SERIESSUM(2,0,1,{1,1,1}) is 1+2+4 = 7.
    s += c * std::pow(x, n + static_cast<double>(i) * m);
  }
  MakeFloatResult(result, s);
}

// SUMX2MY2, SUMX2PY2 and SUMXMY2: pairs of equal-sized ranges; pairs with a non-number skipped.
template <class F>
void PairSum(TResult& result, const TArgs& args, F term) {
  TsNumberGrid x, y;
  if (!GridArg(args[0], x, result) || !GridArg(args[1], y, result)) return;
  // Only the counts of values must match, not the shapes of the ranges.
  if (x.Values.size() != y.Values.size()) return MakeErrorResult(result, errArgError);
  double s = 0;
  bool any = false;
  for (size_t i = 0; i < x.Values.size(); ++i) {
    // A pair is skipped when either side is NaN, a cell without a number.
    if (std::isnan(x.Values[i]) || std::isnan(y.Values[i])) continue;
    s += term(x.Values[i], y.Values[i]);
    any = true;
  }
  // When every pair was skipped there is no sum to give, and the result is errWrongType.
  if (!any) return MakeErrorResult(result, errWrongType);
  MakeFloatResult(result, s);
}
void FnSumX2MY2(TResult& r, const TArgs& a) { PairSum(r, a, [](double x, double y) { return x * x - y * y; }); }
void FnSumX2PY2(TResult& r, const TArgs& a) { PairSum(r, a, [](double x, double y) { return x * x + y * y; }); }
void FnSumXMY2(TResult& r, const TArgs& a) { PairSum(r, a, [](double x, double y) { return (x - y) * (x - y); }); }

// Products of corresponding cells of equally shaped ranges; cells that are not numbers count 0.
void FnSumProduct(TResult& result, const TArgs& args) {
  std::vector<double> products;
  uint32_t rows = 0, cols = 0;
  for (size_t k = 0; k < args.size(); ++k) {
    TsNumberGrid g;
    // An omitted argument is rejected before GridArg is asked to read it.
    if (args[k].ResultType == rtMissingArg) return MakeErrorResult(result, errWrongType);
    if (!GridArg(args[k], g, result)) return;
    // The first range fixes the shape and seeds each product with 1; every later range must match
    // rows and columns exactly.
    if (k == 0) {
      rows = g.Rows;
      cols = g.Cols;
      products.assign(g.Values.size(), 1.0);
    } else if (g.Rows != rows || g.Cols != cols) {
      return MakeErrorResult(result, errWrongType);
    }
    // Multiplies in each cell, a NaN counting as 0: SUMPRODUCT({1,2},{3,4}) is 3+8 = 11.
    for (size_t i = 0; i < g.Values.size(); ++i) products[i] *= std::isnan(g.Values[i]) ? 0.0 : g.Values[i];
  }
  MakeFloatResult(result, Sum(products));
}

void FnMDeterm(TResult& result, const TArgs& args) {
  TsNumberGrid g;
  if (!GridArg(args[0], g, result)) return;
  // Only square ranges have a determinant.
  if (g.Rows != g.Cols) return MakeErrorResult(result, errWrongType);
  size_t n = g.Rows;
  // Sizes above 1024 rows are refused with errOverflow.
  if (n > 1024) return MakeErrorResult(result, errOverflow);
  // Works on a copy, since the elimination overwrites the matrix in place.
  std::vector<double> m = g.Values;
  for (double x : m)
    if (std::isnan(x)) return MakeErrorResult(result, errWrongType);
  // LU decomposition with partial pivoting.
  double det = 1;
  // Gaussian elimination: the determinant is the product of the pivots, negated once per row swap.
  // A 0×0 matrix gives 1.
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(m[r * n + c]) > std::fabs(m[pivot * n + c])) pivot = r;
    // A column with only zeros at and below the diagonal means the matrix is singular, so 0 is
    // returned at once.
    if (m[pivot * n + c] == 0) return MakeFloatResult(result, 0);
    if (pivot != c) {
      for (size_t k = 0; k < n; ++k) std::swap(m[c * n + k], m[pivot * n + k]);
      // {1,2;3,4}: rows swap for the larger pivot 3, det becomes -1, then -3, and the second pivot
      // 2/3 gives -2, which is 1·4-2·3.
      det = -det;
    }
    double d = m[c * n + c];
    det *= d;
    for (size_t r = c + 1; r < n; ++r) {
      double f = m[r * n + c] / d;
      for (size_t k = c; k < n; ++k) m[r * n + k] -= f * m[c * n + k];
    }
  }
  MakeFloatResult(result, det);
}

// ---- SUBTOTAL and AGGREGATE ------------------------------------------------------------------

enum TAggregateFn {
  // Codes start at 1 in the order SUBTOTAL and AGGREGATE number their functions; afLarge through
  // afQuartileExc take the extra k argument.
  afAverage = 1, afCount, afCountA, afMax, afMin, afProduct, afStDev, afStDevP, afSum, afVar,
  afVarP, afMedian, afModeSngl, afLarge, afSmall, afPercentileInc, afQuartileInc,
  afPercentileExc, afQuartileExc
};

// One statistic over the numbers; k is the second argument of LARGE and its kin.
void Statistic(TResult& result, int fn, std::vector<double>& v, double k) {
  size_t n = v.size();
  switch (fn) {
    case afAverage:
      if (n == 0) return MakeErrorResult(result, errDivideByZero);
      return MakeFloatResult(result, Mean(v));
    // COUNT and COUNTA reaching this point both return the number of collected values.
    case afCount: case afCountA: return MakeFloatResult(result, static_cast<double>(n));
    // Over no numbers MAX and MIN give 0, not an error.
    case afMax: return MakeFloatResult(result, n ? *std::max_element(v.begin(), v.end()) : 0);
    case afMin: return MakeFloatResult(result, n ? *std::min_element(v.begin(), v.end()) : 0);
    case afProduct: {
      double p = 1;
      for (double x : v) p *= x;
      // An empty product gives 0 here, not 1.
      return MakeFloatResult(result, n ? p : 0);
    }
    case afSum: return MakeFloatResult(result, Sum(v));
    case afStDev: case afVar: case afStDevP: case afVarP: {
      bool sample = fn == afStDev || fn == afVar;
      // Sample forms need at least two values and population forms one, since the divisor is n-1
      // or n.
      if (n < (sample ? 2u : 1u)) return MakeErrorResult(result, errDivideByZero);
      double var = SquaredDeviations(v) / static_cast<double>(n - (sample ? 1 : 0));
      return MakeFloatResult(result, fn == afStDev || fn == afStDevP ? std::sqrt(var) : var);
    }
    case afMedian:
      if (n == 0) return MakeErrorResult(result, errOverflow);
      return MakeFloatResult(result, Median(v));
    case afModeSngl: {
      double m;
      if (!Mode(v, m)) return MakeErrorResult(result, errArgError);
      return MakeFloatResult(result, m);
    }
    case afLarge: case afSmall: {
      double kk = std::trunc(k);
      // k is truncated and must lie between 1 and the count: LARGE over three numbers accepts 1 to
      // 3.
      if (kk < 1 || kk > static_cast<double>(n)) return MakeErrorResult(result, errOverflow);
      return MakeFloatResult(result, fn == afLarge ? KthLargest(v, size_t(kk)) : KthSmallest(v, size_t(kk)));
    }
    default: {
      std::sort(v.begin(), v.end());
      double p = k, x;
      if (fn == afQuartileInc || fn == afQuartileExc) {
        // The quartile number is truncated and mapped to a fraction: 1 becomes 0.25, 4 becomes 1.
        p = std::trunc(k);
        if (p < 0 || p > 4) return MakeErrorResult(result, errOverflow);
        p /= 4;
      }
      bool inc = fn == afPercentileInc || fn == afQuartileInc;
      // PercentileInc and PercentileExc read the sorted values; a false return means p is out of
      // their range.
      if (!(inc ? PercentileInc(v, p, x) : PercentileExc(v, p, x))) return MakeErrorResult(result, errOverflow);
      return MakeFloatResult(result, x);
    }
  }
}

// COUNTA counts every non-blank cell; the other statistics take the numbers.
bool CountNonBlank(const TArgs& args, size_t from, const TsNumberRules& rules, double& count,
                   TResult& result) {
  // count is reset so a caller's previous value never leaks into the total.
  count = 0;
  for (size_t i = from; i < args.size(); ++i) {
    const TResult& a = args[i];
    if (a.ResultType == rtArray && a.Array) {
      for (const TsArrayItem& item : a.Array->Items)
        count += item.Type != rtEmpty && !(rules.SkipErrors && item.Type == rtError);
      continue;
    }
    if (a.ResultType != rtCellRange) {
      // A plain value counts unless it is an omitted or empty argument.
      count += a.ResultType != rtMissingArg && a.ResultType != rtEmpty;
      continue;
    }
    const TsCellRange3d& rg = a.CellRange;
    // A 3D reference is walked sheet by sheet from Sheet1 through Sheet2.
    for (int32_t s = rg.Sheet1; s <= rg.Sheet2; ++s) {
      TsWorksheet* sheet = SheetOfIndex(a, s);
      // A sheet index with no sheet behind it stops the count with errIllegalRef.
      if (!sheet) return MakeErrorResult(result, errIllegalRef), false;
      for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
        if (cell->ContentType == cctEmpty) continue;
        // Hidden rows, subtotal cells and errors are skipped only when the rules ask for it.
        if (rules.SkipHiddenRows && sheet->RowHidden(cell->Row)) continue;
        if (rules.SkipSubtotals && IsSubtotalCell(*sheet, *cell)) continue;
        if (rules.SkipErrors && cell->ContentType == cctError) continue;
        ++count;
      }
    }
  }
  return true;
}

void AggregateOver(TResult& result, const TArgs& args, size_t from, size_t to, int fn, double k,
                   const TsNumberRules& rules) {
  // COUNTA takes the copy of args[from,to), so CountNonBlank starts from index 0.
  if (fn == afCountA) {
    double count;
    if (CountNonBlank(TArgs(args.begin() + std::ptrdiff_t(from), args.begin() + std::ptrdiff_t(to)), 0, rules, count, result))
      MakeFloatResult(result, count);
    return;
  }
  std::vector<double> v;
  // refs holds only the data arguments, args[from,to).
  TArgs refs(args.begin() + std::ptrdiff_t(from), args.begin() + std::ptrdiff_t(to));
  if (fn == afCount) {
    // COUNT skips errors and texts rather than failing on them.
    TsNumberRules counting = rules;
    counting.SkipErrors = true;
    for (const TResult& a : refs) {
      // A plain value counts only if it converts to a number; dummy absorbs the failure so one
      // text does not turn COUNT into an error.
      if (a.ResultType != rtCellRange && a.ResultType != rtCell && a.ResultType != rtArray) {
        TResult dummy;
        double x;
        if (a.ResultType != rtMissingArg && NumberArg(a, x, dummy)) v.push_back(x);
        continue;
      }
      TResult dummy;
      // References are read with SkipErrors set, and dummy discards any failure, so only the
      // numbers found are kept.
      CollectNumbers(TArgs{a}, v, dummy, counting);
    }
    return MakeFloatResult(result, static_cast<double>(v.size()));
  }
  // Every other statistic reads the numbers under the caller's rules; a failure leaves its error
  // in result.
  if (!CollectNumbers(refs, v, result, rules)) return;
  Statistic(result, fn, v, k);
}

void FnSubtotal(TResult& result, const TArgs& args) {
  int64_t code;
  if (!IntegerArg(args[0], code, result)) return;
  TsNumberRules rules;
  // Cells holding SUBTOTAL are always skipped, so nested subtotals are not counted twice.
  rules.SkipSubtotals = true;
  // Codes above 100 name the same function with hidden rows skipped: SUBTOTAL(109,…) sums only
  // visible rows.
  if (code > 100) {
    rules.SkipHiddenRows = true;
    code -= 100;
  }
  // Only codes 1 to 11, AVERAGE through VARP, are allowed after the 100 is taken off.
  if (code < 1 || code > 11) return MakeErrorResult(result, errWrongType);
  // Every data argument must be a reference; an error value passes on its own error code.
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i].ResultType != rtCellRange && args[i].ResultType != rtCell)
      return MakeErrorResult(result, args[i].ResultType == rtError ? args[i].ErrorValue : errWrongType);
  AggregateOver(result, args, 1, args.size(), static_cast<int>(code), 0, rules);
}

void FnAggregate(TResult& result, const TArgs& args) {
  int64_t code, options;
  if (!IntegerArg(args[0], code, result) || !IntegerArg(args[1], options, result)) return;
  if (code < 1 || code > 19 || options < 0 || options > 7) return MakeErrorResult(result, errWrongType);
  TsNumberRules rules;
  // The options act as bits: bit 0 skips hidden rows, bit 1 skips errors, and bit 2 stops the
  // skipping of subtotal cells.
  rules.SkipSubtotals = options <= 3;
  rules.SkipHiddenRows = options == 1 || options == 3 || options == 5 || options == 7;
  rules.SkipErrors = options == 2 || options == 3 || options == 6 || options == 7;
  size_t end = args.size();
  double k = 0;
  // Codes 14 to 19 take a trailing k: AGGREGATE(14,6,A1:A10,2) reads k = 2 and uses only A1:A10 as
  // data.
  if (code >= afLarge) {
    if (args.size() < 4) return MakeErrorResult(result, errWrongType);
    if (!NumberArg(args[args.size() - 1], k, result)) return;
    end = args.size() - 1;
  }
  // end of 2 or less leaves no data argument.
  if (end <= 2) return MakeErrorResult(result, errWrongType);
  AggregateOver(result, args, 2, end, static_cast<int>(code), k, rules);
}

}  // namespace

// Entries built through TsBuiltinDef(...).Ods(...) add a second name, and ISO.CEILING shares
// FnCeilingPrecise with CEILING.PRECISE. Lower-case letters in the signatures sit where the
// functions supply defaults, such as LOG's base or TRUNC's digits; RAND and RANDBETWEEN carry
// ftVolatile.
void RegisterMathFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kDefs[] = {
      {"ABS", 'F', "F", 24, FnAbs},
      {"ACOS", 'F', "F", 99, FnAcos},
      {"ACOSH", 'F', "F", 233, FnAcosh},
      {"ASIN", 'F', "F", 98, FnAsin},
      {"ASINH", 'F', "F", 232, FnAsinh},
      {"ATAN", 'F', "F", 18, FnAtan},
      {"ATANH", 'F', "F", 234, FnAtanh},
      {TsBuiltinDef("CEILING", 'F', "FF", 288, FnCeiling).Ods("COM.MICROSOFT.CEILING")},
      {"COS", 'F', "F", 16, FnCos},
      {"COSH", 'F', "F", 230, FnCosh},
      {"DEGREES", 'F', "F", 343, FnDegrees},
      {"EVEN", 'I', "F", 279, FnEven},
      {"EXP", 'F', "F", 21, FnExp},
      {"FACT", 'F', "I", 184, FnFact},
      {TsBuiltinDef("FLOOR", 'F', "FF", 285, FnFloor).Ods("COM.MICROSOFT.FLOOR")},
      {"INT", 'I', "F", 25, FnInt},
      {"LN", 'F', "F", 22, FnLn},
      {"LOG", 'F', "Ff", 109, FnLog},
      {"LOG10", 'F', "F", 23, FnLog10},
      {"MOD", 'I', "II", 39, FnMod},
      {"ODD", 'I', "F", 298, FnOdd},
      {"PI", 'F', "", 19, FnPi},
      {"POWER", 'F', "FF", 337, FnPower},
      {"RADIANS", 'F', "F", 342, FnRadians},
      {"RAND", 'F', "", 63, FnRand, nullptr, {ftVolatile}},
      {"ROUND", 'F', "FF", 27, FnRound},
      {"ROUNDDOWN", 'F', "FF", 213, FnRoundDown},
      {"ROUNDUP", 'F', "FF", 212, FnRoundUp},
      {"SIGN", 'F', "F", 26, FnSign},
      {"SIN", 'F', "F", 15, FnSin},
      {"SINH", 'F', "F", 229, FnSinh},
      {"SQRT", 'F', "F", 20, FnSqrt},
      {"TAN", 'F', "F", 17, FnTan},
      {"TANH", 'F', "F", 231, FnTanh},
      {TsBuiltinDef("_xlfn.ACOT", 'F', "F", 255, FnAcot).Ods("ACOT")},
      {TsBuiltinDef("_xlfn.ACOTH", 'F', "F", 255, FnAcoth).Ods("ACOTH")},
      {TsBuiltinDef("_xlfn.AGGREGATE", 'F', "IIR+", 255, FnAggregate).Ods("COM.MICROSOFT.AGGREGATE")},
      {TsBuiltinDef("_xlfn.ARABIC", 'F', "S", 255, FnArabic).Ods("ARABIC")},
      {"ATAN2", 'F', "FF", 97, FnAtan2},
      {TsBuiltinDef("_xlfn.BASE", 'S', "FFf", 255, FnBase).Ods("BASE")},
      {TsBuiltinDef("_xlfn.CEILING.MATH", 'F', "Fff", 255, FnCeilingMath).Ods("COM.MICROSOFT.CEILING.MATH")},
      {TsBuiltinDef("_xlfn.CEILING.PRECISE", 'F', "Ff", 255, FnCeilingPrecise).Ods("COM.MICROSOFT.CEILING.PRECISE")},
      {"COMBIN", 'F', "FF", 276, FnCombin},
      {TsBuiltinDef("_xlfn.COMBINA", 'F', "FF", 255, FnCombinA).Ods("COMBINA")},
      {TsBuiltinDef("_xlfn.COT", 'F', "F", 255, FnCot).Ods("COT")},
      {TsBuiltinDef("_xlfn.COTH", 'F', "F", 255, FnCoth).Ods("COTH")},
      {TsBuiltinDef("_xlfn.CSC", 'F', "F", 255, FnCsc).Ods("CSC")},
      {TsBuiltinDef("_xlfn.CSCH", 'F', "F", 255, FnCsch).Ods("CSCH")},
      {TsBuiltinDef("_xlfn.DECIMAL", 'F', "SF", 255, FnDecimal).Ods("DECIMAL")},
      {"FACTDOUBLE", 'F', "F", 255, FnFactDouble},
      {TsBuiltinDef("_xlfn.FLOOR.MATH", 'F', "Fff", 255, FnFloorMath).Ods("COM.MICROSOFT.FLOOR.MATH")},
      {TsBuiltinDef("_xlfn.FLOOR.PRECISE", 'F', "Ff", 255, FnFloorPrecise).Ods("COM.MICROSOFT.FLOOR.PRECISE")},
      {"GCD", 'F', "F+", 255, FnGcd},
      {TsBuiltinDef("ISO.CEILING", 'F', "Ff", 255, FnCeilingPrecise).Ods("COM.MICROSOFT.ISO.CEILING")},
      {"LCM", 'F', "F+", 255, FnLcm},
      {"MDETERM", 'F', "R", 163, FnMDeterm},
      {"MROUND", 'F', "FF", 255, FnMRound},
      {"MULTINOMIAL", 'F', "F+", 255, FnMultinomial},
      {"PERMUT", 'F', "FF", 299, FnPermut},
      {TsBuiltinDef("_xlfn.PERMUTATIONA", 'F', "FF", 255, FnPermutationA).Ods("PERMUTATIONA")},
      {"QUOTIENT", 'F', "FF", 255, FnQuotient},
      {"RANDBETWEEN", 'F', "FF", 255, FnRandBetween, {ftVolatile}},
      {"ROMAN", 'S', "Ff", 354, FnRoman},
      {TsBuiltinDef("_xlfn.SEC", 'F', "F", 255, FnSec).Ods("SEC")},
      {TsBuiltinDef("_xlfn.SECH", 'F', "F", 255, FnSech).Ods("SECH")},
      {"SERIESSUM", 'F', "FFFR", 255, FnSeriesSum},
      {"SQRTPI", 'F', "F", 255, FnSqrtPi},
      {"SUBTOTAL", 'F', "IR+", 344, FnSubtotal},
      {"SUMPRODUCT", 'F', "R+", 228, FnSumProduct},
      {"SUMX2MY2", 'F', "RR", 304, FnSumX2MY2},
      {"SUMX2PY2", 'F', "RR", 305, FnSumX2PY2},
      {"SUMXMY2", 'F', "RR", 303, FnSumXMY2},
      {"TRUNC", 'F', "Ff", 197, FnTrunc},
  };
  // The whole table is registered under bcMath in one call.
  r.Add(bcMath, kDefs);
}

}  // namespace cellora
