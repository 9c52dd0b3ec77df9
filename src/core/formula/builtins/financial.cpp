// Financial functions: time value of money, cash-flow yields, depreciation and securities.
// Rates and periods follow the usual sign convention: money paid out is negative.
#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "formula/builtins/numbers.h"
#include "numformat/date_time.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;
using TScalar = TsScalarArgs;

// ---- Time value of money ---------------------------------------------------------------------

double Fv(double r, double n, double pmt, double pv, double type) {
  // With a zero rate nothing compounds, so the result is the negated sum of the present value and
  // n payments. For example, pv=1000, pmt=-100 and n=5 give -(1000-500) = -500. This branch also
  // avoids dividing by r below.
  if (r == 0) return -(pv + pmt * n);
  // f is the growth factor (1+r)^n. The next line grows pv by it and adds the annuity of payments,
  // scaled by (1+r) when type is 1 because each payment then earns one more period.
  double f = std::pow(1 + r, n);
  return -(pv * f + pmt * (1 + r * type) * (f - 1) / r);
}

// Solves the same balance equation as Fv, but for the payment. At a zero rate the sum pv+fv is
// spread evenly over n, so n must be non-zero; FnPmt checks that, and Cumulative requires n > 0.
double Pmt(double r, double n, double pv, double fv, double type) {
  if (r == 0) return -(pv + fv) / n;
  // Example: r=0.01, n=12, pv=1000, fv=0, type=0 gives f≈1.126825 and pmt = -(11.26825)/(0.126825)
  // ≈ -88.85.
  double f = std::pow(1 + r, n);
  return -(r * (pv * f + fv)) / ((1 + r * type) * (f - 1));
}

// The interest of period per is r times the balance that stands at the start of that period, and
// Fv supplies that balance in the sign convention. Example: r=0.01, pv=1000, pmt≈-88.85, per=2,
// type=0 gives Fv(0.01, 1, -88.85, 1000, 0) = -(1010-88.85) = -921.15, so the interest is -9.21.
double Ipmt(double r, double per, double n, double pv, double fv, double type) {
  double pmt = Pmt(r, n, pv, fv, type);
  double interest;
  // In period 1 the balance is pv for end-of-period payments, and for start payments no interest
  // has accrued yet. From period 2 on with start payments, the balance after per-2 periods is
  // reduced by the payment made at the start of the period.
  if (per == 1) interest = type != 0 ? 0 : -pv;
  else if (type != 0) interest = Fv(r, per - 2, pmt, pv, 1) - pmt;
  else interest = Fv(r, per - 1, pmt, pv, 0);
  // Scaling the balance by the rate turns it into that period's interest; it keeps the negated
  // sign Fv gives it.
  return interest * r;
}

// The payment type: 0 at the end of a period, 1 at its start (any non-zero value).
double TypeOf(const TScalar& a, size_t i) { return a.Number(i, 0) != 0 ? 1 : 0; }

// Arguments are rate, nper, pmt, optional fv (default 0) and optional type. For positive n a rate
// of -1 makes f zero, so that case is reported as a division by zero before the power is taken.
void FnPv(TResult& r, const TScalar& a) {
  double rate = a.Number(0), n = a.Number(1), pmt = a.Number(2), fv = a.Number(3, 0), type = TypeOf(a, 4);
  // At a zero rate nothing is discounted, so the payments and fv simply add up.
  if (rate == 0) return MakeFloatResult(r, -(pmt * n + fv));
  if (rate == -1) return MakeErrorResult(r, errDivideByZero);
  // Inverts Fv: the future amount of the payments and fv is discounted back by f.
  double f = std::pow(1 + rate, n);
  MakeFloatResult(r, -(fv + pmt * (1 + rate * type) * (f - 1) / rate) / f);
}

void FnFv(TResult& r, const TScalar& a) {
  // The fourth argument is the present value here, defaulting to 0, and the fifth is the type.
  MakeFloatResult(r, Fv(a.Number(0), a.Number(1), a.Number(2), a.Number(3, 0), TypeOf(a, 4)));
}

void FnPmt(TResult& r, const TScalar& a) {
  // The zero count is rejected for every rate, although only the zero-rate branch of Pmt divides
  // by n directly.
  if (a.Number(1) == 0) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, Pmt(a.Number(0), a.Number(1), a.Number(2), a.Number(3, 0), TypeOf(a, 4)));
}

// The period must lie in 1..n inclusive; fractions pass, so 2.5 with n=12 is accepted.
bool ValidPeriod(double per, double n) { return per >= 1 && per <= n; }

void FnIpmt(TResult& r, const TScalar& a) {
  double per = a.Number(1), n = a.Number(2);
  if (!ValidPeriod(per, n)) return MakeErrorResult(r, errOverflow);
  // Arguments are rate, per, nper, pv, optional fv and optional type, the last at index 5.
  MakeFloatResult(r, Ipmt(a.Number(0), per, n, a.Number(3), a.Number(4, 0), TypeOf(a, 5)));
}

void FnPpmt(TResult& r, const TScalar& a) {
  double rate = a.Number(0), per = a.Number(1), n = a.Number(2), pv = a.Number(3), fv = a.Number(4, 0);
  double type = TypeOf(a, 5);
  if (!ValidPeriod(per, n)) return MakeErrorResult(r, errOverflow);
  // The principal part of a payment is the payment less its interest, with both halves computed
  // with the same type.
  MakeFloatResult(r, Pmt(rate, n, pv, fv, type) - Ipmt(rate, per, n, pv, fv, type));
}

// Solves the Fv balance equation for n. With k = pmt(1+rate·type), the equation pv·f + k(f-1)/rate
// + fv = 0 gives f = (k - fv·rate)/(k + pv·rate), so n = log f / log(1+rate).
void FnNper(TResult& r, const TScalar& a) {
  double rate = a.Number(0), pmt = a.Number(1), pv = a.Number(2), fv = a.Number(3, 0), type = TypeOf(a, 4);
  // At a zero rate the balance changes linearly, and with no payment it never changes at all.
  if (rate == 0) {
    if (pmt == 0) return MakeErrorResult(r, errDivideByZero);
    return MakeFloatResult(r, -(pv + fv) / pmt);
  }
  double k = pmt * (1 + rate * type);
  // Example: rate=0.01, pmt=-100, pv=1000, fv=0, type=0 gives k=-100 and q = -100/-90 ≈ 1.1111.
  // The result is then log(1.1111)/log(1.01) ≈ 10.59 periods.
  double q = (k - fv * rate) / (k + pv * rate);
  // A non-positive q has no real logarithm, and at rate <= -1 log1p is undefined or infinite.
  if (q <= 0 || rate <= -1) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, std::log(q) / std::log1p(rate));
}

// Newton's method from a guess with a numeric derivative; bisection takes over when Newton
// leaves the domain or stalls. A root must bring f within `tolerance` of 0; false when there is
// none.
bool SolveRate(const std::function<double(double)>& f, double guess, double& root, double tolerance) {
  // A root is accepted only when f there is finite and within tolerance of zero. The Newton exit
  // and the bisection exit both pass through this check.
  auto accept = [&](double x) {
    double y = f(x);
    return std::isfinite(y) && std::fabs(y) <= tolerance;
  };
  double x = guess;
  // At most 200 Newton steps are taken. Breaking out of the loop falls through to bisection rather
  // than failing.
  for (int i = 0; i < 200; ++i) {
    double y = f(x);
    if (!std::isfinite(y)) break;
    if (y == 0) { root = x; return true; }
    // The difference step is relative to x but never below 1e-7, so a guess of 0 still gets a
    // usable derivative.
    double h = std::max(1e-7, std::fabs(x) * 1e-7);
    double d = (f(x + h) - f(x - h)) / (2 * h);
    if (d == 0 || !std::isfinite(d)) break;
    double next = x - y / d;
    // A step at or below -1 would leave the domain of (1+rate)^n, so it goes halfway from x toward
    // -1 instead; from x=-0.5 that lands at -0.75.
    if (next <= -1) next = (x - 1) / 2;  // stay above -100 %
    // A step smaller than 1e-14 relative to x counts as converged. Even then the point must still
    // pass accept, otherwise bisection is tried.
    if (std::fabs(next - x) <= 1e-14 * std::max(1.0, std::fabs(x))) {
      if (!accept(next)) break;
      root = next;
      return true;
    }
    x = next;
  }
  // Bisection over a bracket found by scanning rates.
  double lo = -0.999999, hi = lo, ylo = f(lo);
  // Rates are scanned in steps of 0.01 while negative, then by adding 0.05 and doubling (0.1, 0.3,
  // 0.7, 1.5, …), until 1e6 is passed.
  for (double t = -0.99; t < 1e6; t = t < 0 ? t + 0.01 : (t + 0.05) * 2) {
    double y = f(t);
    // The first finite sign change between the previous point and t closes the bracket [lo, t].
    if (std::isfinite(ylo) && std::isfinite(y) && (ylo < 0) != (y < 0)) {
      hi = t;
      break;
    }
    lo = t;
    ylo = y;
  }
  // Without a sign change up to 1e6 there is no bracket, so the solve fails.
  if (hi == lo) return false;
  for (int i = 0; i < 200 && hi - lo > 1e-16; ++i) {
    double mid = (lo + hi) / 2, y = f(mid);
    // lo always keeps the sign of ylo, so every halving keeps the sign change inside [lo, hi].
    if ((y < 0) == (ylo < 0)) lo = mid, ylo = y;
    else hi = mid;
  }
  // The midpoint of the final bracket is returned only if f there is within tolerance. A sign
  // change across a jump rather than a root therefore fails.
  root = (lo + hi) / 2;
  return accept(root);
}

// The tolerance of a root: a tiny share of the amounts involved.
double Tolerance(std::initializer_list<double> amounts) {
  // Example: amounts {1000, -1200, 0} sum to 2200 in absolute value, giving a tolerance of 2.2e-6.
  // Small amounts are floored at 1e-9.
  double s = 0;
  for (double a : amounts) s += std::fabs(a);
  return 1e-9 * std::max(1.0, s);
}

void FnRate(TResult& r, const TScalar& a) {
  double n = a.Number(0), pmt = a.Number(1), pv = a.Number(2), fv = a.Number(3, 0), type = TypeOf(a, 4);
  // The guess is the optional sixth argument and defaults to 0.1.
  double guess = a.Number(5, 0.1);
  // Arguments are nper, pmt, pv, optional fv, optional type and optional guess. The count of
  // periods must be positive.
  if (n <= 0) return MakeErrorResult(r, errOverflow);
  // When the undiscounted flows cancel exactly, rate 0 is a root, and it is returned without
  // solving.
  if (pv + pmt * n + fv == 0) return MakeFloatResult(r, 0);
  auto f = [&](double rate) {
    // At rate 0 the annuity term (g-1)/rate is 0/0, so the limit pmt·n is used instead.
    if (rate == 0) return pv + pmt * n + fv;
    double g = std::pow(1 + rate, n);
    return pv * g + pmt * (1 + rate * type) * (g - 1) / rate + fv;
  };
  double root;
  // The tolerance scales with the pv, the total payments and the fv, so large loans are not held
  // to an absolute 1e-9.
  if (!SolveRate(f, guess, root, Tolerance({pv, pmt * n, fv}))) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, root);
}

// ---- Cash flows ------------------------------------------------------------------------------------

void FnNpv(TResult& result, const TArgs& args) {
  double rate;
  // The first argument is the rate; every later argument is collected as a cash flow, in order.
  if (!NumberArg(args[0], rate, result)) return;
  // A rate of -1 makes the first discount factor zero.
  if (rate == -1) return MakeErrorResult(result, errDivideByZero);
  std::vector<double> v;
  if (!CollectNumbers(TArgs(args.begin() + 1, args.end()), v, result)) return;
  // Discounting starts one period out. Example: rate 0.1 with flows 110 and 121 gives 110/1.1 +
  // 121/1.21 = 200.
  double npv = 0, f = 1;
  for (double x : v) {
    f *= 1 + rate;
    npv += x / f;
  }
  MakeFloatResult(result, npv);
}

bool BothSigns(const std::vector<double>& v) {
  bool pos = false, neg = false;
  // Zeros count as neither sign.
  for (double x : v) pos = pos || x > 0, neg = neg || x < 0;
  return pos && neg;
}

void FnIrr(TResult& result, const TArgs& args) {
  std::vector<double> v;
  // Only the first argument supplies the flows; the optional second argument is the guess.
  if (!CollectNumbers(TArgs{args[0]}, v, result)) return;
  double guess = 0.1;
  if (!IsAbsent(args, 1) && !NumberArg(args[1], guess, result)) return;
  // With one sign only, every term of the NPV has that sign for rates above -1, so it can never
  // reach zero.
  if (!BothSigns(v)) return MakeErrorResult(result, errOverflow);
  // Unlike FnNpv, the first flow is not discounted. Example: flows -100 and 110 at rate 0.1 give
  // -100 + 100 = 0, so 0.1 is the IRR.
  auto npv = [&](double rate) {
    double s = 0, f = 1;
    for (double x : v) {
      s += x / f;
      f *= 1 + rate;
    }
    return s;
  };
  double total = 0;
  for (double x : v) total += std::fabs(x);
  double root;
  // The tolerance scales with the sum of the absolute flows.
  if (!SolveRate(npv, guess, root, Tolerance({total}))) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, root);
}

void FnMirr(TResult& result, const TArgs& args) {
  std::vector<double> v;
  double financeRate, reinvestRate;
  // Arguments are the flows, the finance rate used for outflows, and the reinvestment rate used
  // for inflows.
  if (!CollectNumbers(TArgs{args[0]}, v, result) || !NumberArg(args[1], financeRate, result) ||
      !NumberArg(args[2], reinvestRate, result))
    return;
  double n = static_cast<double>(v.size());
  double positive = 0, negative = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    double t = static_cast<double>(i);
    // Inflows are compounded forward to the last period at the reinvestment rate; outflows and
    // zeros are discounted to period 0 at the finance rate.
    if (v[i] > 0) positive += v[i] * std::pow(1 + reinvestRate, n - 1 - t);
    else negative += v[i] / std::pow(1 + financeRate, t);
  }
  // A result needs both an inflow and an outflow and at least two flows.
  if (positive == 0 || negative == 0 || n < 2) return MakeErrorResult(result, errDivideByZero);
  // Example: flows -100, 0, 121 with both rates 0.1 give positive 121, negative -100 and n=3, so
  // the result is (121/100)^(1/2) - 1 = 0.1.
  MakeFloatResult(result, std::pow(-positive / negative, 1 / (n - 1)) - 1);
}

// Values and dates of XNPV and XIRR: equally many, no date before the first.
bool DatedFlows(const TResult& values, const TResult& dates, std::vector<double>& v,
                std::vector<double>& d, TResult& result) {
  TsNumberGrid gv, gd;
  if (!GridArg(values, gv, result) || !GridArg(dates, gd, result)) return false;
  // A length mismatch stores an error and returns false through the comma expression. Callers then
  // return straight away.
  if (gv.Values.size() != gd.Values.size()) return MakeErrorResult(result, errOverflow), false;
  for (size_t i = 0; i < gv.Values.size(); ++i) {
    // A NaN in either grid at the same position rejects the whole input.
    if (std::isnan(gv.Values[i]) || std::isnan(gd.Values[i])) return MakeErrorResult(result, errWrongType), false;
    v.push_back(gv.Values[i]);
    // Dates are floored to whole days, so any time of day is dropped.
    d.push_back(std::floor(gd.Values[i]));
  }
  // Only the first date must be the earliest; later dates need not be in order.
  for (double x : d)
    if (x < d[0]) return MakeErrorResult(result, errOverflow), false;
  return true;
}

double Xnpv(double rate, const std::vector<double>& v, const std::vector<double>& d) {
  double s = 0;
  // Each flow is discounted by whole years of 365 days counted from the first date. Example: 1000
  // due 365 days after the first date at rate 0.1 is worth 1000/1.1.
  for (size_t i = 0; i < v.size(); ++i) s += v[i] / std::pow(1 + rate, (d[i] - d[0]) / 365);
  return s;
}

void FnXnpv(TResult& result, const TArgs& args) {
  double rate;
  std::vector<double> v, d;
  if (!NumberArg(args[0], rate, result) || !DatedFlows(args[1], args[2], v, d, result)) return;
  // The rate is checked only after both arguments have been read, so an argument error takes
  // precedence.
  if (rate <= -1) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, Xnpv(rate, v, d));
}

void FnXirr(TResult& result, const TArgs& args) {
  std::vector<double> v, d;
  double guess = 0.1;
  // Arguments are values, dates and an optional guess, which defaults to 0.1.
  if (!DatedFlows(args[0], args[1], v, d, result)) return;
  if (!IsAbsent(args, 2) && !NumberArg(args[2], guess, result)) return;
  if (!BothSigns(v)) return MakeErrorResult(result, errOverflow);
  double total = 0;
  for (double x : v) total += std::fabs(x);
  double root;
  // The root is the rate at which Xnpv is zero, with the tolerance scaled to the absolute flows.
  if (!SolveRate([&](double rate) { return Xnpv(rate, v, d); }, guess, root, Tolerance({total})))
    return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, root);
}

void FnFvSchedule(TResult& result, const TArgs& args) {
  double fv;
  std::vector<double> rates;
  if (!NumberArg(args[0], fv, result) || !CollectNumbers(TArgs{args[1]}, rates, result)) return;
  // The principal is compounded by each rate in order. An empty schedule returns the principal
  // unchanged.
  for (double r : rates) fv *= 1 + r;
  MakeFloatResult(result, fv);
}

void FnEffect(TResult& r, const TScalar& a) {
  // The number of compounding periods is truncated, so 12.9 counts as 12.
  double nominal = a.Number(0), n = std::trunc(a.Number(1));
  if (nominal <= 0 || n < 1) return MakeErrorResult(r, errOverflow);
  // Example: 0.12 nominal with 12 periods gives 1.01^12 - 1 ≈ 0.126825.
  MakeFloatResult(r, std::pow(1 + nominal / n, n) - 1);
}

void FnNominal(TResult& r, const TScalar& a) {
  double effect = a.Number(0), n = std::trunc(a.Number(1));
  if (effect <= 0 || n < 1) return MakeErrorResult(r, errOverflow);
  // This inverts EFFECT: 0.126825 with 12 periods gives 12·(1.01-1) = 0.12.
  MakeFloatResult(r, n * (std::pow(1 + effect, 1 / n) - 1));
}

void FnPDuration(TResult& r, const TScalar& a) {
  double rate = a.Number(0), pv = a.Number(1), fv = a.Number(2);
  if (rate <= 0 || pv <= 0 || fv <= 0) return MakeErrorResult(r, errOverflow);
  // Periods needed to grow pv to fv: rate 0.1, pv 100 and fv 121 give log(1.21)/log(1.1) = 2.
  MakeFloatResult(r, (std::log(fv) - std::log(pv)) / std::log1p(rate));
}

void FnRri(TResult& r, const TScalar& a) {
  double n = a.Number(0), pv = a.Number(1), fv = a.Number(2);
  if (n <= 0 || pv == 0) return MakeErrorResult(r, errOverflow);
  // This is the per-period rate that grows pv to fv over n periods: n=2, pv=100 and fv=121 give
  // 0.1.
  MakeFloatResult(r, std::pow(fv / pv, 1 / n) - 1);
}

void FnIsPmt(TResult& r, const TScalar& a) {
  double rate = a.Number(0), per = a.Number(1), n = a.Number(2), pv = a.Number(3);
  if (n == 0) return MakeErrorResult(r, errDivideByZero);
  // The interest is the rate on the balance left after per/n of pv has been repaid. Example:
  // pv=1000, rate=0.1, n=4 and per=1 give 100·(0.25-1) = -75.
  MakeFloatResult(r, pv * rate * (per / n - 1));
}

// CUMIPMT and CUMPRINC: interest or principal paid from period start to end.
void Cumulative(TResult& r, const TScalar& a, bool interest) {
  // The start period is rounded up and the end truncated, so a start of 1.2 and an end of 3.9
  // cover periods 2 to 3.
  double rate = a.Number(0), n = a.Number(1), pv = a.Number(2), start = std::ceil(a.Number(3)),
         end = std::trunc(a.Number(4)), type = a.Number(5);
  // Here the type must be exactly 0 or 1, whereas TypeOf maps any non-zero value to 1.
  if (rate <= 0 || n <= 0 || pv <= 0 || start < 1 || end < start || end > n || (type != 0 && type != 1))
    return MakeErrorResult(r, errOverflow);
  // The payment is the same in every period, so the principal of a period is that payment less its
  // interest.
  double pmt = Pmt(rate, n, pv, 0, type), sum = 0;
  for (double per = start; per <= end; ++per) {
    double i = Ipmt(rate, per, n, pv, 0, type);
    sum += interest ? i : pmt - i;
  }
  MakeFloatResult(r, sum);
}
void FnCumIpmt(TResult& r, const TScalar& a) { Cumulative(r, a, true); }
void FnCumPrinc(TResult& r, const TScalar& a) { Cumulative(r, a, false); }

// ---- Depreciation --------------------------------------------------------------------------------

void FnSln(TResult& r, const TScalar& a) {
  // Arguments are cost, salvage and life; the depreciable amount is split evenly over the life.
  if (a.Number(2) == 0) return MakeErrorResult(r, errDivideByZero);
  MakeFloatResult(r, (a.Number(0) - a.Number(1)) / a.Number(2));
}

void FnSyd(TResult& r, const TScalar& a) {
  double cost = a.Number(0), salvage = a.Number(1), life = a.Number(2), per = a.Number(3);
  if (life <= 0 || per <= 0 || per > life) return MakeErrorResult(r, errOverflow);
  // Example: cost 1000, salvage 100, life 4 and period 1 give 900·4·2/20 = 360. The weights
  // life-per+1 sum to life(life+1)/2.
  MakeFloatResult(r, (cost - salvage) * (life - per + 1) * 2 / (life * (life + 1)));
}

// Fixed-declining balance with the rate rounded to three decimals, as the method prescribes.
void FnDb(TResult& r, const TScalar& a) {
  // Life, period and month are truncated; month is the number of months in the first year and
  // defaults to 12.
  double cost = a.Number(0), salvage = a.Number(1), life = std::trunc(a.Number(2)),
         period = std::trunc(a.Number(3)), month = std::trunc(a.Number(4, 12));
  // When the first year is partial, one extra period after the life is allowed for the months that
  // remain.
  if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || month < 1 || month > 12 ||
      period > life + (month < 12 ? 1 : 0))
    return MakeErrorResult(r, errOverflow);
  // A zero cost depreciates nothing, and returning early keeps salvage/cost from dividing by zero.
  if (cost == 0) return MakeFloatResult(r, 0);
  // Example: cost 1000, salvage 100 and life 5 give 1 - 0.1^(0.2) ≈ 0.369043, which is rounded to
  // 0.369.
  double rate = std::round((1 - std::pow(salvage / cost, 1 / life)) * 1000) / 1000;
  // The first period is prorated by month/12, and total tracks the depreciation accumulated so
  // far.
  double total = cost * rate * month / 12, dep = total;
  for (double p = 2; p <= period; ++p) {
    // Every later period applies the rate to the remaining book value. The period after the life
    // takes only the 12-month months left over.
    dep = p == life + 1 ? (cost - total) * rate * (12 - month) / 12 : (cost - total) * rate;
    total += dep;
  }
  MakeFloatResult(r, dep);
}

// Double-declining balance in one period (a closed form of the period-by-period method).
double Ddb(double cost, double salvage, double life, double period, double factor) {
  double rate = factor / life, oldValue, newValue;
  // A factor of at least the life writes off the whole cost in period 1 and leaves nothing for
  // later periods.
  if (rate >= 1) {
    rate = 1;
    oldValue = period == 1 ? cost : 0;
  } else {
    // This is the book value at the start of the period under pure declining balance.
    oldValue = cost * std::pow(1 - rate, period - 1);
  }
  newValue = cost * std::pow(1 - rate, period);
  // Depreciation never takes the book below salvage, and once the book is already below salvage it
  // is 0. Example: cost 1000, salvage 100, life 5, period 1 and factor 2 give 1000 - 600 = 400.
  double dep = newValue < salvage ? oldValue - salvage : oldValue - newValue;
  return std::max(dep, 0.0);
}

void FnDdb(TResult& r, const TScalar& a) {
  double cost = a.Number(0), salvage = a.Number(1), life = a.Number(2), period = a.Number(3),
         factor = a.Number(4, 2);
  // Arguments are cost, salvage, life and period, plus an optional factor that defaults to 2.
  if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || period > life || factor <= 0)
    return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, Ddb(cost, salvage, life, period, factor));
}

// Variable declining balance: declining-balance periods, switching to straight line for the rest
// of the life once that gives more (unless switching is turned off); fractional start and end
// periods take their share of a period.
void FnVdb(TResult& r, const TScalar& a) {
  double cost = a.Number(0), salvage = a.Number(1), life = a.Number(2), start = a.Number(3),
         end = a.Number(4), factor = a.Number(5, 2);
  // The seventh argument turns the straight-line switch off; it defaults to false.
  bool noSwitch = a.Bool(6, false);
  if (cost < 0 || salvage < 0 || life <= 0 || start < 0 || end < start || end > life || factor <= 0)
    return MakeErrorResult(r, errOverflow);
  double book = cost, total = 0;
  bool straight = false;
  double straightAmount = 0;
  // Whole periods are simulated from 0 so that the book value is right at the start. Only the part
  // of each period that overlaps [start, end] is added.
  for (double p = 0; p < std::ceil(end); ++p) {
    double dep;
    if (straight) {
      dep = straightAmount;
    } else {
      double declining = book * factor / life;
      double remaining = life - p;
      double line = remaining > 0 ? (book - salvage) / remaining : 0;
      // The switch happens in the first period where spreading the remaining depreciable amount
      // evenly beats declining balance. After that the amount stays fixed.
      if (!noSwitch && line > declining) {
        straight = true;
        straightAmount = line;
        dep = line;
      } else {
        dep = declining;
      }
    }
    // The clamp keeps the book value from going under salvage in both modes.
    dep = std::max(0.0, std::min(dep, book - salvage));
    book -= dep;
    // A period contributes its overlap as a share of its depreciation. With start 0.5 and end 1.5,
    // half of period 0 and half of period 1 are added.
    double from = std::max(start, p), to = std::min(end, p + 1);
    if (to > from) total += dep * (to - from);
  }
  MakeFloatResult(r, total);
}

// ---- Securities ------------------------------------------------------------------------------------

struct TCalendar {
  // Filled by CalendarOf from the decoded year, month and day.
  int Y, M, D;
};
// Decodes a date serial into calendar parts through TryDecodeDate.
TCalendar CalendarOf(double serial) {
  TsDateParts p;
  TryDecodeDate(serial, p);
  return {p.Year, static_cast<int>(p.Month), static_cast<int>(p.Day)};
}
// Encodes a calendar date into a serial; it stays 0 when the encoder does not set it.
double SerialOf(int y, int m, int d) {
  double s = 0;
  TryEncodeDate(y, static_cast<uint32_t>(m), static_cast<uint32_t>(d), s);
  return s;
}
bool IsMonthEnd(double serial) {
  TCalendar c = CalendarOf(serial);
  // True when the day is the last day of its month, for example day 29 of February in a leap year.
  return static_cast<uint32_t>(c.D) == DaysInMonth(c.Y, static_cast<uint32_t>(c.M));
}
// A coupon date `months` from the maturity date, at the month end when the maturity is one.
double CouponDate(double maturity, int months) {
  TCalendar c = CalendarOf(maturity);
  // Months are counted from year 0 so that adding a signed offset can cross year boundaries. Month
  // 3 shifted back 6 lands on month 9 of the previous year.
  int total = c.Y * 12 + (c.M - 1) + months;
  int y = total / 12, m = total % 12 + 1;
  int last = static_cast<int>(DaysInMonth(y, static_cast<uint32_t>(m)));
  // A maturity on a month end keeps every coupon on a month end. Otherwise the day is clamped to
  // the month's length, so day 31 becomes day 30 in a 30-day month.
  int d = IsMonthEnd(maturity) ? last : std::min(c.D, last);
  return SerialOf(y, m, d);
}

// Days between two dates by the day-count basis (30/360 US, actual, actual, actual, 30E/360).
double DayCount(double from, double to, int basis) {
  // Bases 0 and 4 count 30-day months and 360-day years; every other basis counts actual days.
  if (basis == 0 || basis == 4) {
    TCalendar a = CalendarOf(from), b = CalendarOf(to);
    int d1 = a.D, d2 = b.D;
    if (basis == 0) {
      // End of February is treated as day 30 under the US rule, and the end date moves too only
      // when both dates are February ends.
      bool febEnd1 = a.M == 2 && static_cast<uint32_t>(d1) == DaysInMonth(a.Y, 2);
      bool febEnd2 = b.M == 2 && static_cast<uint32_t>(d2) == DaysInMonth(b.Y, 2);
      if (febEnd1 && febEnd2) d2 = 30;
      if (febEnd1) d1 = 30;
      // Day 31 at the end becomes 30 only when the start is on day 30 or 31. Day 31 to day 31 of
      // the next month counts 30 days.
      if (d2 == 31 && d1 >= 30) d2 = 30;
      if (d1 == 31) d1 = 30;
    } else {
      // The European rule simply caps both days at 30.
      d1 = std::min(d1, 30);
      d2 = std::min(d2, 30);
    }
    return (b.Y - a.Y) * 360.0 + (b.M - a.M) * 30.0 + (d2 - d1);
  }
  return to - from;
}

struct TCoupons {
  // Previous and Next are the coupon dates around settlement: the last one on or before it and the
  // first one after it.
  double Previous = 0, Next = 0;
  double Count = 0;  // coupons from settlement to maturity
};

TCoupons CouponsOf(double settlement, double maturity, int frequency) {
  // SecurityArgs allows only frequencies 1, 2 and 4, giving steps of 12, 6 or 3 months.
  int step = 12 / frequency;
  TCoupons c;
  int k = 0;
  double date = maturity;
  // The loop walks back from maturity until a coupon date is on or before settlement. Settlement
  // before maturity guarantees at least one step. Example: settlement 4 months before maturity at
  // frequency 2 stops at k=1, with Next at maturity.
  while (date > settlement) {
    ++k;
    date = CouponDate(maturity, -k * step);
  }
  c.Previous = date;
  // Next is recomputed from maturity rather than kept from the loop, so the month-end rule applies
  // to it as well.
  c.Next = CouponDate(maturity, -(k - 1) * step);
  c.Count = k;
  return c;
}

// Days in the coupon period that holds the settlement date.
double PeriodDays(const TCoupons& c, int frequency, int basis) {
  // Actual/actual uses the real length of the period. Basis 3 uses 365/frequency and the rest use
  // 360/frequency, so frequency 2 on basis 0 gives 180.
  if (basis == 1) return c.Next - c.Previous;
  return (basis == 3 ? 365.0 : 360.0) / frequency;
}

// The shared arguments of the coupon functions; false after storing #NUM! or #VALUE!.
bool SecurityArgs(const TScalar& a, size_t settleIndex, size_t freqIndex, size_t basisIndex,
                  double& settlement, double& maturity, int& frequency, int& basis, TResult& r) {
  // Both dates are floored to whole days. Maturity is always read from the index right after
  // settlement.
  settlement = std::floor(a.Number(settleIndex));
  maturity = std::floor(a.Number(settleIndex + 1));
  double f = std::trunc(a.Number(freqIndex)), b = std::trunc(a.Number(basisIndex, 0));
  // The comma expression stores the error and then yields false; frequency must be 1, 2 or 4 and
  // basis 0 to 4.
  if (settlement < 0 || settlement >= maturity || (f != 1 && f != 2 && f != 4) || b < 0 || b > 4)
    return MakeErrorResult(r, errOverflow), false;
  frequency = static_cast<int>(f);
  basis = static_cast<int>(b);
  return true;
}

// One query for each coupon function, all answered by Coupon.
enum TCouponQuery { cqDayBs, cqDays, cqDaysNc, cqNcd, cqNum, cqPcd };

void Coupon(TResult& r, const TScalar& a, TCouponQuery q) {
  double s, m;
  int f, b;
  // All coupon functions take settlement, maturity, frequency and an optional basis at indexes 0
  // to 3.
  if (!SecurityArgs(a, 0, 2, 3, s, m, f, b, r)) return;
  TCoupons c = CouponsOf(s, m, f);
  switch (q) {
    case cqDayBs: return MakeFloatResult(r, DayCount(c.Previous, s, b));
    case cqDays: return MakeFloatResult(r, PeriodDays(c, f, b));
    case cqDaysNc:
      // On 30/360 bases the days to the next coupon are the period minus the accrued days, so the
      // two always add up to the period. Other bases count actual days.
      return MakeFloatResult(r, b == 0 || b == 4 ? PeriodDays(c, f, b) - DayCount(c.Previous, s, b) : c.Next - s);
    case cqNcd: return MakeDateTimeResult(r, c.Next);
    case cqNum: return MakeFloatResult(r, c.Count);
    // The default case answers cqPcd, the previous coupon date.
    default: return MakeDateTimeResult(r, c.Previous);
  }
}
void FnCoupDayBs(TResult& r, const TScalar& a) { Coupon(r, a, cqDayBs); }
void FnCoupDays(TResult& r, const TScalar& a) { Coupon(r, a, cqDays); }
void FnCoupDaysNc(TResult& r, const TScalar& a) { Coupon(r, a, cqDaysNc); }
void FnCoupNcd(TResult& r, const TScalar& a) { Coupon(r, a, cqNcd); }
void FnCoupNum(TResult& r, const TScalar& a) { Coupon(r, a, cqNum); }
void FnCoupPcd(TResult& r, const TScalar& a) { Coupon(r, a, cqPcd); }

// Cash flows are discounted by whole periods plus the fraction dsc/e to the first coupon, and the
// accrued interest is then subtracted. coupon is per 100 of face value.
double Price(double s, double m, double rate, double yld, double redemption, int f, int b) {
  TCoupons c = CouponsOf(s, m, f);
  double e = PeriodDays(c, f, b);
  double accrued = DayCount(c.Previous, s, b);
  double dsc = b == 0 || b == 4 ? e - accrued : c.Next - s;
  double coupon = 100 * rate / f, n = c.Count;
  // With one coupon left, the redemption plus that coupon is discounted by simple interest over
  // the remaining fraction of the period.
  if (n == 1) return (redemption + coupon) / (1 + dsc / e * yld / f) - coupon * accrued / e;
  double base = 1 + yld / f, p = redemption / std::pow(base, n - 1 + dsc / e);
  // Coupon k falls k-1+dsc/e periods away; the redemption shares the timing of the last coupon.
  for (double k = 1; k <= n; ++k) p += coupon / std::pow(base, k - 1 + dsc / e);
  return p - coupon * accrued / e;
}

void FnPrice(TResult& r, const TScalar& a) {
  double s, m;
  int f, b;
  if (!SecurityArgs(a, 0, 5, 6, s, m, f, b, r)) return;
  // Arguments are settlement, maturity, rate, yield, redemption, frequency and basis.
  double rate = a.Number(2), yld = a.Number(3), redemption = a.Number(4);
  if (rate < 0 || yld < 0 || redemption <= 0) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, Price(s, m, rate, yld, redemption, f, b));
}

void FnYield(TResult& r, const TScalar& a) {
  double s, m;
  int f, b;
  if (!SecurityArgs(a, 0, 5, 6, s, m, f, b, r)) return;
  double rate = a.Number(2), pr = a.Number(3), redemption = a.Number(4);
  if (rate < 0 || pr <= 0 || redemption <= 0) return MakeErrorResult(r, errOverflow);
  TCoupons c = CouponsOf(s, m, f);
  // With one coupon left the simple-interest price can be inverted directly: the gain over the
  // amount paid, including accrued interest, is annualised over the remaining days.
  if (c.Count == 1) {
    double e = PeriodDays(c, f, b), accrued = DayCount(c.Previous, s, b);
    double dsr = b == 0 || b == 4 ? e - accrued : c.Next - s;
    double paid = pr / 100 + accrued / e * rate / f;
    return MakeFloatResult(r, ((redemption / 100 + rate / f) - paid) / paid * f * e / dsr);
  }
  double root;
  auto f0 = [&](double y) { return Price(s, m, rate, y, redemption, f, b) - pr; };
  // Otherwise the yield is solved from Price. The guess is the coupon rate when it is positive,
  // else 0.1.
  if (!SolveRate(f0, rate > 0 ? rate : 0.1, root, Tolerance({pr, redemption}))) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, root);
}

// Macaulay duration (and its modified form) of a bond paying coupons until maturity.
void Duration(TResult& r, const TScalar& a, bool modified) {
  double s, m;
  int f, b;
  if (!SecurityArgs(a, 0, 4, 5, s, m, f, b, r)) return;
  // Arguments are settlement, maturity, coupon, yield, frequency and basis. The face value is
  // fixed at 100.
  double coupon = a.Number(2), yld = a.Number(3);
  if (coupon < 0 || yld < 0) return MakeErrorResult(r, errOverflow);
  TCoupons c = CouponsOf(s, m, f);
  double e = PeriodDays(c, f, b), accrued = DayCount(c.Previous, s, b);
  double dsc = b == 0 || b == 4 ? e - accrued : c.Next - s;
  double base = 1 + yld / f, weighted = 0, price = 0;
  for (double k = 1; k <= c.Count; ++k) {
    // t is the time of each flow in coupon periods. The last flow also repays the face value.
    double t = k - 1 + dsc / e;
    double cash = 100 * coupon / f + (k == c.Count ? 100 : 0);
    double pv = cash / std::pow(base, t);
    weighted += t * pv;
    price += pv;
  }
  // The present-value-weighted mean time is divided by frequency to turn periods into years.
  double d = weighted / price / f;
  // The modified form divides by one period's growth factor 1 + yld/f.
  MakeFloatResult(r, modified ? d / base : d);
}
void FnDuration(TResult& r, const TScalar& a) { Duration(r, a, false); }
void FnMDuration(TResult& r, const TScalar& a) { Duration(r, a, true); }

bool DiscountArgs(const TScalar& a, double& s, double& m, double& x, double& y, int& basis, size_t basisIndex,
                  TResult& r) {
  // Both dates are floored; x and y are the third and fourth arguments and must both be positive.
  s = std::floor(a.Number(0));
  m = std::floor(a.Number(1));
  x = a.Number(2);
  y = a.Number(3);
  double b = std::trunc(a.Number(basisIndex, 0));
  if (s < 0 || s >= m || x <= 0 || y <= 0 || b < 0 || b > 4) return MakeErrorResult(r, errOverflow), false;
  basis = static_cast<int>(b);
  return true;
}

// Days in the year of the basis for the discount securities.
double YearDays(double s, double m, int basis) {
  // Basis 1 averages the days per calendar year across every year from settlement to maturity, so
  // a span within one common year gives 365.
  switch (basis) {
    case 1: {
      TCalendar a = CalendarOf(s), b = CalendarOf(m);
      return (SerialOf(b.Y + 1, 1, 1) - SerialOf(a.Y, 1, 1)) / (b.Y - a.Y + 1);
    }
    case 3: return 365;
    default: return 360;
  }
}
double BasisDays(double s, double m, int basis) {
  // The 30/360 bases count days with DayCount; the others count actual days.
  return basis == 0 || basis == 4 ? DayCount(s, m, basis) : m - s;
}

void FnDisc(TResult& r, const TScalar& a) {
  double s, m, pr, redemption;
  int b;
  if (!DiscountArgs(a, s, m, pr, redemption, b, 4, r)) return;
  // Example: price 97.5, redemption 100 and 180 of 360 days give 0.025/0.5 = 0.05.
  MakeFloatResult(r, (redemption - pr) / redemption / (BasisDays(s, m, b) / YearDays(s, m, b)));
}
void FnIntRate(TResult& r, const TScalar& a) {
  double s, m, investment, redemption;
  int b;
  if (!DiscountArgs(a, s, m, investment, redemption, b, 4, r)) return;
  // The same annualised gain, but measured against the investment rather than the redemption.
  MakeFloatResult(r, (redemption - investment) / investment / (BasisDays(s, m, b) / YearDays(s, m, b)));
}
void FnReceived(TResult& r, const TScalar& a) {
  double s, m, investment, discount;
  int b;
  if (!DiscountArgs(a, s, m, investment, discount, b, 4, r)) return;
  // d is the share of the redemption paid up front. A discount large enough to make it
  // non-positive has no meaningful amount received.
  double d = 1 - discount * BasisDays(s, m, b) / YearDays(s, m, b);
  if (d <= 0) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, investment / d);
}
void FnPriceDisc(TResult& r, const TScalar& a) {
  double s, m, discount, redemption;
  int b;
  if (!DiscountArgs(a, s, m, discount, redemption, b, 4, r)) return;
  // Example: discount 0.05 over 180 of 360 days with redemption 100 gives 97.5.
  MakeFloatResult(r, redemption * (1 - discount * BasisDays(s, m, b) / YearDays(s, m, b)));
}
void FnYieldDisc(TResult& r, const TScalar& a) {
  double s, m, pr, redemption;
  int b;
  if (!DiscountArgs(a, s, m, pr, redemption, b, 4, r)) return;
  // Example: price 97.5 and redemption 100 over half a year give 2.5/97.5/0.5 ≈ 0.0513.
  MakeFloatResult(r, (redemption - pr) / pr / (BasisDays(s, m, b) / YearDays(s, m, b)));
}

void FnAccrintM(TResult& r, const TScalar& a) {
  // The par value defaults to 1000 and the basis to 0.
  double issue = std::floor(a.Number(0)), s = std::floor(a.Number(1)), rate = a.Number(2),
         par = a.Number(3, 1000), b = std::trunc(a.Number(4, 0));
  if (issue < 0 || issue >= s || rate <= 0 || par <= 0 || b < 0 || b > 4) return MakeErrorResult(r, errOverflow);
  int basis = static_cast<int>(b);
  // Accrued days over the days of a year by the basis; actual/actual takes the issue's year.
  double year = basis == 1 ? (IsLeapYear(CalendarOf(issue).Y) ? 366 : 365) : basis == 3 ? 365 : 360;
  MakeFloatResult(r, par * rate * BasisDays(issue, s, basis) / year);
}

// Interest accrued from the issue (or the first interest date) to settlement, period by
// quasi-coupon period: each contributes its share of days of the period's normal length.
void FnAccrint(TResult& r, const TScalar& a) {
  // The first interest date is only a reference point for the quasi-coupon grid and for the start
  // when fromIssue is false; it is not validated.
  double issue = std::floor(a.Number(0)), first = std::floor(a.Number(1)), s = std::floor(a.Number(2));
  double rate = a.Number(3), par = a.Number(4, 1000), f = std::trunc(a.Number(5)), b = std::trunc(a.Number(6, 0));
  // The eighth argument defaults to true, which accrues from the issue date.
  bool fromIssue = a.Bool(7, true);
  if (issue < 0 || issue >= s || rate <= 0 || par <= 0 || (f != 1 && f != 2 && f != 4) || b < 0 || b > 4)
    return MakeErrorResult(r, errOverflow);
  int frequency = static_cast<int>(f), basis = static_cast<int>(b), step = 12 / frequency;
  double from = issue;
  // When accrual is not from issue and settlement falls after the first interest date, accrual
  // starts at that date.
  if (!fromIssue && s > first) from = first;
  // Quasi-coupon dates around [from, s], counted from the first interest date.
  int k = 0;
  while (CouponDate(first, -k * step) > from) ++k;
  // k steps back from the first interest date give a quasi-coupon date on or before the start of
  // accrual.
  double sum = 0;
  // The loop walks forward one period at a time and ends at the first period starting on or after
  // settlement. The lower bound only caps the number of iterations.
  for (int i = k; i > -100000; --i) {
    double start = CouponDate(first, -i * step), end = CouponDate(first, -(i - 1) * step);
    if (start >= s) break;
    double lo = std::max(start, from), hi = std::min(end, s);
    if (hi <= lo) continue;
    // Actual/actual uses each period's real length; other bases use the nominal 365 or 360 days
    // divided by frequency.
    double length = basis == 1 ? end - start : (basis == 3 ? 365.0 : 360.0) / frequency;
    sum += DayCount(lo, hi, basis) / length;
  }
  // Example: one full half-year period with par 1000, rate 0.1 and frequency 2 gives 1000·0.1/2·1
  // = 50.
  MakeFloatResult(r, par * rate / frequency * sum);
}

void FnTBillPrice(TResult& r, const TScalar& a) {
  double s = std::floor(a.Number(0)), m = std::floor(a.Number(1)), discount = a.Number(2);
  // A bill may run at most 366 days, counted in actual days over a 360-day year.
  if (s >= m || m - s > 366 || discount <= 0) return MakeErrorResult(r, errOverflow);
  // Example: discount 0.09 over 180 days gives 100·(1 - 0.045) = 95.5.
  MakeFloatResult(r, 100 * (1 - discount * (m - s) / 360));
}
void FnTBillYield(TResult& r, const TScalar& a) {
  double s = std::floor(a.Number(0)), m = std::floor(a.Number(1)), pr = a.Number(2);
  if (s >= m || m - s > 366 || pr <= 0) return MakeErrorResult(r, errOverflow);
  // Example: price 95.5 over 180 days gives 4.5/95.5·2 ≈ 0.0942.
  MakeFloatResult(r, (100 - pr) / pr * 360 / (m - s));
}
// The bond-equivalent yield of a treasury bill, by the published formula 365 x rate / (360 -
// rate x days).
void FnTBillEq(TResult& r, const TScalar& a) {
  double s = std::floor(a.Number(0)), m = std::floor(a.Number(1)), discount = a.Number(2);
  if (s >= m || m - s > 366 || discount <= 0) return MakeErrorResult(r, errOverflow);
  double d = 360 - discount * (m - s);
  // d is zero only when discount·days equals 360 exactly, which would divide by zero.
  if (d == 0) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, 365 * discount / d);
}

void FnDollarDe(TResult& r, const TScalar& a) {
  // The fraction is truncated; negative fractions are rejected and zero would divide by zero.
  double x = a.Number(0), fraction = std::trunc(a.Number(1));
  if (fraction < 0) return MakeErrorResult(r, errOverflow);
  if (fraction == 0) return MakeErrorResult(r, errDivideByZero);
  // digits is the number of decimal places the fractional part is written in, so 16 gives 2.
  // Example: 1.02 with 16 gives 1 + 0.02·100/16 = 1.125.
  double whole = std::trunc(x), digits = std::ceil(std::log10(fraction));
  MakeFloatResult(r, whole + (x - whole) * std::pow(10.0, digits) / fraction);
}
void FnDollarFr(TResult& r, const TScalar& a) {
  double x = a.Number(0), fraction = std::trunc(a.Number(1));
  if (fraction < 0) return MakeErrorResult(r, errOverflow);
  if (fraction == 0) return MakeErrorResult(r, errDivideByZero);
  double whole = std::trunc(x), digits = std::ceil(std::log10(fraction));
  // This inverts DOLLARDE: 1.125 with 16 gives 1 + 0.125·16/100 = 1.02.
  MakeFloatResult(r, whole + (x - whole) * fraction / std::pow(10.0, digits));
}

}  // namespace

void RegisterFinancialFunctions(TsFunctionRegistry& r) {
  // The table is static, so it is built once, and it is added to the registry under bcFinancial.
  // Two entries are built through TsBuiltinDef so that Ods can give them a second name.
  static const TsBuiltinDef kDefs[] = {
      {"ACCRINT", 'F', "FFFFfFfb", 255, FnAccrint},
      {"ACCRINTM", 'F', "FFFff", 255, FnAccrintM},
      {"COUPDAYBS", 'F', "FFFf", 255, FnCoupDayBs},
      {"COUPDAYS", 'F', "FFFf", 255, FnCoupDays},
      {"COUPDAYSNC", 'F', "FFFf", 255, FnCoupDaysNc},
      {"COUPNCD", 'D', "FFFf", 255, FnCoupNcd},
      {"COUPNUM", 'F', "FFFf", 255, FnCoupNum},
      {"COUPPCD", 'D', "FFFf", 255, FnCoupPcd},
      {"CUMIPMT", 'F', "FFFFFF", 255, FnCumIpmt},
      {"CUMPRINC", 'F', "FFFFFF", 255, FnCumPrinc},
      {"DB", 'F', "FFFFf", 247, FnDb},
      {"DDB", 'F', "FFFFf", 144, FnDdb},
      {"DISC", 'F', "FFFFf", 255, FnDisc},
      {"DOLLARDE", 'F', "FF", 255, FnDollarDe},
      {"DOLLARFR", 'F', "FF", 255, FnDollarFr},
      {"DURATION", 'F', "FFFFFf", 255, FnDuration},
      {"EFFECT", 'F', "FF", 255, FnEffect},
      {"FV", 'F', "FFFff", 57, FnFv},
      {"FVSCHEDULE", 'F', "FR", 255, FnFvSchedule},
      {"INTRATE", 'F', "FFFFf", 255, FnIntRate},
      {"IPMT", 'F', "FFFFff", 167, FnIpmt},
      {"IRR", 'F', "Rf", 62, FnIrr},
      {"ISPMT", 'F', "FFFF", 350, FnIsPmt},
      {"MDURATION", 'F', "FFFFFf", 255, FnMDuration},
      {"MIRR", 'F', "RFF", 61, FnMirr},
      {"NOMINAL", 'F', "FF", 255, FnNominal},
      {"NPER", 'F', "FFFff", 58, FnNper},
      {"NPV", 'F', "F?+", 11, FnNpv},
      {TsBuiltinDef("_xlfn.PDURATION", 'F', "FFF", 255, FnPDuration).Ods("PDURATION")},
      {"PMT", 'F', "FFFff", 59, FnPmt},
      {"PPMT", 'F', "FFFFff", 168, FnPpmt},
      {"PRICE", 'F', "FFFFFFf", 255, FnPrice},
      {"PRICEDISC", 'F', "FFFFf", 255, FnPriceDisc},
      {"PV", 'F', "FFFff", 56, FnPv},
      {"RATE", 'F', "FFFfff", 60, FnRate},
      {"RECEIVED", 'F', "FFFFf", 255, FnReceived},
      {TsBuiltinDef("_xlfn.RRI", 'F', "FFF", 255, FnRri).Ods("RRI")},
      {"SLN", 'F', "FFF", 142, FnSln},
      {"SYD", 'F', "FFFF", 143, FnSyd},
      {"TBILLEQ", 'F', "FFF", 255, FnTBillEq},
      {"TBILLPRICE", 'F', "FFF", 255, FnTBillPrice},
      {"TBILLYIELD", 'F', "FFF", 255, FnTBillYield},
      {"VDB", 'F', "FFFFFfb", 222, FnVdb},
      {"XIRR", 'F', "RRf", 255, FnXirr},
      {"XNPV", 'F', "FRR", 255, FnXnpv},
      {"YIELD", 'F', "FFFFFFf", 255, FnYield},
      {"YIELDDISC", 'F', "FFFFf", 255, FnYieldDisc},
  };
  r.Add(bcFinancial, kDefs);
}

}  // namespace cellora
