// Mathematical functions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

// One number in, one number out; `inDomain` decides #NUM!.
template <class F, class D>
void Unary(TResult& result, const TArgs& args, F f, D inDomain) {
  double x;
  if (!NumberArg(args[0], x, result)) return;
  if (!inDomain(x)) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, f(x));
}

bool Any(double) { return true; }

// A multiple of a step as the quotient suggests; quotients within rounding noise of a whole
// number count as that number (3.3/1.1 is 3, not 3.0000000000000004).
double SnapQuotient(double q) {
  double r = std::round(q);
  return std::fabs(q - r) <= 1e-12 * std::max(1.0, std::fabs(q)) ? r : q;
}

// x * 10^n rounded to 15 significant digits, which removes the binary representation error of
// decimal inputs (1.005 * 100 is 100.49999999999999, meant as 100.5).
double ScaledDecimal(double x, int n) {
  double v = n >= 0 ? x * std::pow(10.0, n) : x / std::pow(10.0, -n);
  if (!std::isfinite(v) || v == 0) return v;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return std::strtod(buf, nullptr);
}

double Unscale(double v, int n) { return n >= 0 ? v / std::pow(10.0, n) : v * std::pow(10.0, -n); }

enum TRoundMode { rmNearest, rmDown, rmUp };

void RoundTo(TResult& result, const TArgs& args, TRoundMode mode) {
  double x, digits;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], digits, result)) return;
  // Beyond these counts the value is already as precise as a double can be, or rounds to 0.
  int n = static_cast<int>(std::max(-400.0, std::min(400.0, std::trunc(digits))));
  if (x == 0 || n > 330) return MakeFloatResult(result, x);
  if (n < -330) return MakeFloatResult(result, 0);
  double v = ScaledDecimal(x, n);
  if (!std::isfinite(v) || std::fabs(v) >= 9007199254740992.0) return MakeFloatResult(result, x);
  double a = std::fabs(v), t;
  switch (mode) {
    case rmNearest: t = std::floor(a + 0.5); break;
    case rmDown: t = std::floor(a); break;
    default: t = std::ceil(a); break;
  }
  MakeFloatResult(result, std::copysign(Unscale(t, n), x) + 0.0);
}

void FnAbs(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::fabs(x); }, Any); }
void FnAcos(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::acos(x); }, [](double x) { return x >= -1 && x <= 1; }); }
void FnAcosh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::acosh(x); }, [](double x) { return x >= 1; }); }
void FnAsin(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::asin(x); }, [](double x) { return x >= -1 && x <= 1; }); }
void FnAsinh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::asinh(x); }, Any); }
void FnAtan(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::atan(x); }, Any); }
void FnAtanh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::atanh(x); }, [](double x) { return x > -1 && x < 1; }); }
void FnCos(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::cos(x); }, [](double x) { return std::fabs(x) < 134217728; }); }
void FnCosh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::cosh(x); }, Any); }
void FnDegrees(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return x * 57.29577951308232; }, Any); }
void FnExp(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::exp(x); }, Any); }
void FnInt(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::floor(x); }, Any); }
void FnLn(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::log(x); }, [](double x) { return x > 0; }); }
void FnLog10(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::log10(x); }, [](double x) { return x > 0; }); }
void FnRadians(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return x * 0.017453292519943295; }, Any); }
void FnSign(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }, Any); }
void FnSin(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::sin(x); }, [](double x) { return std::fabs(x) < 134217728; }); }
void FnSinh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::sinh(x); }, Any); }
void FnSqrt(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::sqrt(x); }, [](double x) { return x >= 0; }); }
void FnTan(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::tan(x); }, [](double x) { return std::fabs(x) < 134217728; }); }
void FnTanh(TResult& r, const TArgs& a) { Unary(r, a, [](double x) { return std::tanh(x); }, Any); }

void FnCeiling(TResult& result, const TArgs& args) {
  double x, s;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], s, result)) return;
  if (s == 0 || x == 0) return MakeFloatResult(result, 0);
  if (x > 0 && s < 0) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, std::ceil(SnapQuotient(x / s)) * s);
}

void FnFloor(TResult& result, const TArgs& args) {
  double x, s;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], s, result)) return;
  if (s == 0) return x == 0 ? MakeFloatResult(result, 0) : MakeErrorResult(result, errDivideByZero);
  if (x > 0 && s < 0) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, std::floor(SnapQuotient(x / s)) * s + 0.0);
}

// Away from zero to the next integer of the given parity.
void RoundToParity(TResult& result, const TArgs& args, bool odd) {
  double x;
  if (!NumberArg(args[0], x, result)) return;
  double a = std::ceil(std::fabs(x));
  if (a >= 9007199254740992.0) return MakeErrorResult(result, errOverflow);
  bool isOdd = std::fmod(a, 2.0) == 1.0;
  if (isOdd != odd) a += 1;
  MakeFloatResult(result, x < 0 ? -a : a);
}
void FnEven(TResult& r, const TArgs& a) { RoundToParity(r, a, false); }
void FnOdd(TResult& r, const TArgs& a) { RoundToParity(r, a, true); }

void FnFact(TResult& result, const TArgs& args) {
  double x;
  if (!NumberArg(args[0], x, result)) return;
  x = std::trunc(x);
  if (x < 0 || x > 170) return MakeErrorResult(result, errOverflow);
  double f = 1;
  for (int i = 2; i <= static_cast<int>(x); ++i) f *= i;
  MakeFloatResult(result, f);
}

void FnLog(TResult& result, const TArgs& args) {
  double x, base = 10;
  if (!NumberArg(args[0], x, result)) return;
  if (args.size() > 1 && !NumberArg(args[1], base, result)) return;
  if (x <= 0 || base <= 0) return MakeErrorResult(result, errOverflow);
  if (base == 1) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, base == 10 ? std::log10(x) : std::log(x) / std::log(base));
}

// Floating modulo with the sign of the divisor.
void FnMod(TResult& result, const TArgs& args) {
  double a, b;
  if (!NumberArg(args[0], a, result) || !NumberArg(args[1], b, result)) return;
  if (b == 0) return MakeErrorResult(result, errDivideByZero);
  double m = std::fmod(a, b);
  if (m != 0 && ((m < 0) != (b < 0))) m += b;
  MakeFloatResult(result, m + 0.0);
}

void FnPi(TResult& result, const TArgs&) { MakeFloatResult(result, 3.141592653589793); }

void FnPower(TResult& result, const TArgs& args) {
  double x, y;
  if (!NumberArg(args[0], x, result) || !NumberArg(args[1], y, result)) return;
  if (x == 0 && y < 0) return MakeErrorResult(result, errDivideByZero);
  if (x == 0 && y == 0) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, std::pow(x, y));
}

void FnRand(TResult& result, const TArgs&) {
  static std::mt19937_64 engine{std::random_device{}()};
  MakeFloatResult(result, std::uniform_real_distribution<double>(0.0, 1.0)(engine));
}

void FnRound(TResult& r, const TArgs& a) { RoundTo(r, a, rmNearest); }
void FnRoundDown(TResult& r, const TArgs& a) { RoundTo(r, a, rmDown); }
void FnRoundUp(TResult& r, const TArgs& a) { RoundTo(r, a, rmUp); }

}  // namespace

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
  };
  r.Add(bcMath, kDefs);
}

}  // namespace cellora
