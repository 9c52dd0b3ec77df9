// Probability distributions and their inverses, through Boost.Math. Invalid parameters give
// #NUM!; the legacy names (NORMDIST, TDIST, ...) keep their own argument conventions.
// The F quantile of Boost 1.74 trips GCC's uninitialized-use analysis after inlining, where a
// value is always set before use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/exponential.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/negative_binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/distributions/weibull.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <cmath>
#include <limits>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"

namespace cellora {

namespace {

using TResult = TsExpressionResult;
using TScalar = TsScalarArgs;

namespace bm = boost::math;
namespace bp = boost::math::policies;
// Errors come back as NaN (which the result turns into #NUM!), never as exceptions.
using TPolicy = bp::policy<bp::domain_error<bp::ignore_error>, bp::pole_error<bp::ignore_error>,
                           bp::overflow_error<bp::ignore_error>, bp::evaluation_error<bp::ignore_error>,
                           bp::rounding_error<bp::ignore_error>, bp::promote_double<false>>;

// Every handler signals bad parameters by returning this value; Compute then reports it as
// errOverflow instead of storing a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs a computation; anything Boost still reports becomes #NUM!.
template <class F>
void Compute(TResult& result, F&& f) {
  // Both branches assign x before it is read, so a throwing f still leaves a defined value.
  double x;
  try {
    // TPolicy silences Boost's own errors, but any std::exception thrown while f runs is still
    // caught here and mapped to NaN. That includes exceptions from reading the arguments.
    x = f();
  } catch (const std::exception&) {
    x = kNaN;
  }
  // Infinite results are refused as well as NaN, so a density or quantile that overflows gives the
  // error rather than a huge float.
  if (!std::isfinite(x)) return MakeErrorResult(result, errOverflow);
  MakeFloatResult(result, x);
}

// Open interval: 0 and 1 are rejected because the inverse functions that use this test would give
// infinities there. A NaN p fails both comparisons and is rejected too.
bool Probability(double p) { return p > 0 && p < 1; }

// ---- Normal ----------------------------------------------------------------------------------

double NormDist(double x, double mean, double sd, bool cumulative) {
  // Shared by NORM.DIST, NORM.S.DIST and PHI; for example x = 0, mean = 0, sd = 1 gives 0.5 as a
  // cdf and about 0.3989 as a density.
  if (sd <= 0) return kNaN;
  bm::normal_distribution<double, TPolicy> d(mean, sd);
  return cumulative ? bm::cdf(d, x) : bm::pdf(d, x);
}
// Shared by NORM.INV, NORM.S.INV and CONFIDENCE.NORM; p = 0.975 with mean 0 and sd 1 gives about
// 1.96.
double NormInv(double p, double mean, double sd) {
  if (!Probability(p) || sd <= 0) return kNaN;
  return bm::quantile(bm::normal_distribution<double, TPolicy>(mean, sd), p);
}

void FnNormDist(TResult& r, const TScalar& a) {
  // Argument order is x, mean, sd, cumulative. The cumulative flag has no default here, unlike the
  // standard form below.
  Compute(r, [&] { return NormDist(a.Number(0), a.Number(1), a.Number(2), a.Bool(3)); });
}
void FnNormInv(TResult& r, const TScalar& a) {
  Compute(r, [&] { return NormInv(a.Number(0), a.Number(1), a.Number(2)); });
}
void FnNormSDist(TResult& r, const TScalar& a) {
  // Cumulative defaults to true, so a one-argument call, as NORMSDIST makes, returns the left-tail
  // probability.
  Compute(r, [&] { return NormDist(a.Number(0), 0, 1, a.Bool(1, true)); });
}
void FnNormSInv(TResult& r, const TScalar& a) { Compute(r, [&] { return NormInv(a.Number(0), 0, 1); }); }
// PHI is the standard normal density only, never the cdf.
void FnPhi(TResult& r, const TScalar& a) { Compute(r, [&] { return NormDist(a.Number(0), 0, 1, false); }); }
// Equals the standard cdf minus 0.5; x = 1 gives about 0.3413, and negative x give negative areas.
void FnGauss(TResult& r, const TScalar& a) {
  // The area from 0 to x: erf keeps small values accurate.
  Compute(r, [&] { return 0.5 * std::erf(a.Number(0) / std::sqrt(2.0)); });
}
// Runs outside Compute, so only the sd check guards it; x = 10, mean = 4, sd = 2 gives 3.
void FnStandardize(TResult& r, const TScalar& a) {
  double sd = a.Number(2);
  if (sd <= 0) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, (a.Number(0) - a.Number(1)) / sd);
}

// The mean and sd describe ln x, and x must be strictly positive. Cumulative defaults to true, so
// the three-argument LOGNORMDIST gets the cdf.
void FnLogNormDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0), sd = a.Number(2);
    if (x <= 0 || sd <= 0) return kNaN;
    bm::lognormal_distribution<double, TPolicy> d(a.Number(1), sd);
    return a.Bool(3, true) ? bm::cdf(d, x) : bm::pdf(d, x);
  });
}
// Inverse of the lognormal cdf with the same parameter meaning; LOGINV and LOGNORM.INV both land
// here.
void FnLogNormInv(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), sd = a.Number(2);
    if (!Probability(p) || sd <= 0) return kNaN;
    return bm::quantile(bm::lognormal_distribution<double, TPolicy>(a.Number(1), sd), p);
  });
}

// ---- Student's t, chi-squared, F ---------------------------------------------------------------

// Degrees of freedom are whole numbers of at least 1 (at most 10^10).
bool Freedom(double& df) {
  // Truncates the caller's variable in place, so later code sees the whole number. For example,
  // 2.9 becomes 2, while 0.5 becomes 0 and is rejected; NaN fails both tests.
  df = std::trunc(df);
  return df >= 1 && df <= 1e10;
}

// Left-tail cdf or density of Student's t; x may be negative here, unlike the tail variants.
void FnTDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double df = a.Number(1);
    if (!Freedom(df)) return kNaN;
    bm::students_t_distribution<double, TPolicy> d(df);
    return a.Bool(2) ? bm::cdf(d, a.Number(0)) : bm::pdf(d, a.Number(0));
  });
}
// The complement form computes the upper tail directly. This keeps precision for large x, where 1
// - cdf would round to 0.
void FnTDistRT(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double df = a.Number(1);
    if (!Freedom(df)) return kNaN;
    return bm::cdf(bm::complement(bm::students_t_distribution<double, TPolicy>(df), a.Number(0)));
  });
}
// x must be non-negative; doubling the upper tail gives both tails, so x = 0 yields 1.
void FnTDist2T(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0), df = a.Number(1);
    if (x < 0 || !Freedom(df)) return kNaN;
    return 2 * bm::cdf(bm::complement(bm::students_t_distribution<double, TPolicy>(df), x));
  });
}
// TDIST (x, df, tails): the upper tail, doubled for two tails.
void FnTDistLegacy(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    // tails is truncated, so 1.7 counts as 1. Only 1 and 2 are accepted, and the same value then
    // multiplies the upper tail.
    double x = a.Number(0), df = a.Number(1), tails = std::trunc(a.Number(2));
    if (x < 0 || !Freedom(df) || (tails != 1 && tails != 2)) return kNaN;
    return tails * bm::cdf(bm::complement(bm::students_t_distribution<double, TPolicy>(df), x));
  });
}
// Left-tail quantile; p = 0.5 gives 0 for any df, and p below 0.5 gives negative values.
void FnTInv(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), df = a.Number(1);
    if (!Probability(p) || !Freedom(df)) return kNaN;
    return bm::quantile(bm::students_t_distribution<double, TPolicy>(df), p);
  });
}
// Two-tailed inverse, also bound to legacy TINV: the upper-tail quantile at p / 2. So p = 1 gives
// 0, and p = 0.05 with df = 10 gives about 2.228.
void FnTInv2T(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), df = a.Number(1);
    if (p <= 0 || p > 1 || !Freedom(df)) return kNaN;
    return bm::quantile(bm::complement(bm::students_t_distribution<double, TPolicy>(df), p / 2));
  });
}

// Left-tail chi-squared cdf or density; Freedom truncates df in place before the distribution is
// built.
void FnChiSqDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0), df = a.Number(1);
    if (x < 0 || !Freedom(df)) return kNaN;
    bm::chi_squared_distribution<double, TPolicy> d(df);
    // The density at x = 0 is settled before Boost. df = 2 gives 0.5; df = 1, the only truncated
    // df below 2, has an infinite density there and gives NaN; larger df give 0.
    if (!a.Bool(2)) return x == 0 ? (df == 2 ? 0.5 : df < 2 ? kNaN : 0.0) : bm::pdf(d, x);
    return bm::cdf(d, x);
  });
}
// Upper tail through the complement, shared with legacy CHIDIST.
void FnChiSqDistRT(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0), df = a.Number(1);
    if (x < 0 || !Freedom(df)) return kNaN;
    return bm::cdf(bm::complement(bm::chi_squared_distribution<double, TPolicy>(df), x));
  });
}
// p = 0 is allowed and gives 0, while p = 1 would give an infinite quantile and is rejected.
void FnChiSqInv(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), df = a.Number(1);
    if (p < 0 || p >= 1 || !Freedom(df)) return kNaN;
    return bm::quantile(bm::chi_squared_distribution<double, TPolicy>(df), p);
  });
}
// The mirror range of the left-tail inverse: p = 1 gives 0 and p = 0 is rejected. Legacy CHIINV
// uses this handler too.
void FnChiSqInvRT(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), df = a.Number(1);
    if (p <= 0 || p > 1 || !Freedom(df)) return kNaN;
    return bm::quantile(bm::complement(bm::chi_squared_distribution<double, TPolicy>(df), p));
  });
}

// Both degrees of freedom are truncated in place. If the first fails, the second is left
// untouched, which does not matter because the caller returns NaN.
bool FFreedoms(double& d1, double& d2) { return Freedom(d1) && Freedom(d2); }

// Left-tail F cdf or density, with d1 and d2 made whole by truncation.
void FnFDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0), d1 = a.Number(1), d2 = a.Number(2);
    if (x < 0 || !FFreedoms(d1, d2)) return kNaN;
    bm::fisher_f_distribution<double, TPolicy> d(d1, d2);
    // At x = 0 the density depends on d1 only: 2 gives 1, 1 gives an infinite value reported as
    // NaN, and larger values give 0.
    if (!a.Bool(3)) return x == 0 ? (d1 == 2 ? 1.0 : d1 < 2 ? kNaN : 0.0) : bm::pdf(d, x);
    return bm::cdf(d, x);
  });
}
// Upper tail; legacy FDIST is registered to this handler.
void FnFDistRT(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0), d1 = a.Number(1), d2 = a.Number(2);
    if (x < 0 || !FFreedoms(d1, d2)) return kNaN;
    return bm::cdf(bm::complement(bm::fisher_f_distribution<double, TPolicy>(d1, d2), x));
  });
}
// p = 0 gives 0 and p = 1 is rejected, as for the chi-squared inverse.
void FnFInv(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), d1 = a.Number(1), d2 = a.Number(2);
    if (p < 0 || p >= 1 || !FFreedoms(d1, d2)) return kNaN;
    return bm::quantile(bm::fisher_f_distribution<double, TPolicy>(d1, d2), p);
  });
}
// Upper-tail inverse shared with legacy FINV; p = 1 gives 0.
void FnFInvRT(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), d1 = a.Number(1), d2 = a.Number(2);
    if (p <= 0 || p > 1 || !FFreedoms(d1, d2)) return kNaN;
    return bm::quantile(bm::complement(bm::fisher_f_distribution<double, TPolicy>(d1, d2), p));
  });
}

// ---- Discrete distributions --------------------------------------------------------------------

void FnBinomDist(TResult& r, const TScalar& a) {
  // k and n are truncated; k must lie within 0..n and p within [0, 1]. BINOMDIST and BINOM.DIST
  // share this handler.
  Compute(r, [&] {
    double k = std::trunc(a.Number(0)), n = std::trunc(a.Number(1)), p = a.Number(2);
    if (n < 0 || k < 0 || k > n || p < 0 || p > 1) return kNaN;
    bm::binomial_distribution<double, TPolicy> d(n, p);
    return a.Bool(3) ? bm::cdf(d, k) : bm::pdf(d, k);
  });
}

// The smallest number of successes whose cumulative probability reaches alpha.
void FnBinomInv(TResult& r, const TScalar& a) {
  // Binary search over 0..n, so the answer is always a whole count; CRITBINOM shares it. With n =
  // 10, p = 0.5, alpha = 0.5: mid 5 (cdf 0.623) sets hi = 5, mid 2 (0.055) sets lo = 3, mid 4
  // (0.377) sets lo = 5, and 5 is returned.
  Compute(r, [&] {
    double n = std::trunc(a.Number(0)), p = a.Number(1), alpha = a.Number(2);
    if (n < 0 || p < 0 || p > 1 || alpha < 0 || alpha > 1) return kNaN;
    bm::binomial_distribution<double, TPolicy> d(n, p);
    // The loop keeps cdf(hi) >= alpha, which holds at the start because cdf(n) is 1. So alpha = 1
    // ends at n and alpha = 0 ends at 0.
    double lo = 0, hi = n;
    while (lo < hi) {
      double mid = std::floor((lo + hi) / 2);
      if (bm::cdf(d, mid) >= alpha) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  });
}

void FnPoissonDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    // x is truncated to a whole count. A mean of 0 is answered without Boost: all probability sits
    // at 0, so the cdf is 1 for every x and the density is 1 only at x = 0.
    double x = std::trunc(a.Number(0)), mean = a.Number(1);
    if (x < 0 || mean < 0) return kNaN;
    if (mean == 0) return x == 0 || a.Bool(2) ? 1.0 : 0.0;
    bm::poisson_distribution<double, TPolicy> d(mean);
    return a.Bool(2) ? bm::cdf(d, x) : bm::pdf(d, x);
  });
}

// Closed form without Boost; expm1 keeps the cdf 1 - e^(-lambda x) accurate when lambda x is tiny.
// lambda = 1 and x = 1 give about 0.632 as a cdf and 0.368 as a density.
void FnExponDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0), lambda = a.Number(1);
    if (x < 0 || lambda <= 0) return kNaN;
    return a.Bool(2) ? -std::expm1(-lambda * x) : lambda * std::exp(-lambda * x);
  });
}

void FnHypGeomDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    // The arguments are sample successes k, sample size n, population successes K and population
    // size N, all truncated.
    double k = std::trunc(a.Number(0)), n = std::trunc(a.Number(1)), K = std::trunc(a.Number(2)),
           N = std::trunc(a.Number(3));
    // Only a fifth argument can make it cumulative, so the four-argument HYPGEOMDIST always
    // returns the point probability.
    bool cumulative = a.Count() > 4 && a.Bool(4);
    // k must lie between max(0, n - N + K) and min(n, K). For N = 10, K = 7, n = 5 the sample
    // holds at least 2 successes, so k = 1 gives NaN.
    if (k < 0 || n <= 0 || K <= 0 || N <= 0 || n > N || K > N || k > std::min(n, K) || k < std::max(0.0, n - N + K))
      return kNaN;
    // Boost takes the population successes, the sample size and the population size in that order.
    // The checks above keep all three positive before the unsigned casts.
    bm::hypergeometric_distribution<double, TPolicy> d(static_cast<unsigned>(K), static_cast<unsigned>(n),
                                                       static_cast<unsigned>(N));
    return cumulative ? bm::cdf(d, static_cast<unsigned>(k)) : bm::pdf(d, static_cast<unsigned>(k));
  });
}

void FnNegBinomDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    // f counts failures before the s-th success, with p the success probability; both counts are
    // truncated.
    double f = std::trunc(a.Number(0)), s = std::trunc(a.Number(1)), p = a.Number(2);
    // NEGBINOMDIST passes only three arguments, so it is never cumulative.
    bool cumulative = a.Count() > 3 && a.Bool(3);
    if (f < 0 || s < 1 || p < 0 || p > 1) return kNaN;
    // With p = 1 no failure can happen, so all probability sits at f = 0. With p = 0 no success
    // ever comes, and every probability is 0.
    if (p == 1) return f == 0 || cumulative ? 1.0 : 0.0;
    if (p == 0) return 0.0;
    bm::negative_binomial_distribution<double, TPolicy> d(s, p);
    return cumulative ? bm::cdf(d, f) : bm::pdf(d, f);
  });
}

// ---- Gamma, beta, Weibull -----------------------------------------------------------------------

void FnGammaDist(TResult& r, const TScalar& a) {
  // alpha is the shape and beta the scale, matching Boost's gamma constructor order.
  Compute(r, [&] {
    double x = a.Number(0), alpha = a.Number(1), beta = a.Number(2);
    if (x < 0 || alpha <= 0 || beta <= 0) return kNaN;
    bm::gamma_distribution<double, TPolicy> d(alpha, beta);
    // The density at x = 0 is settled by the shape. alpha = 1 reduces to the exponential density 1
    // / beta; alpha < 1 is infinite there and gives NaN; larger alpha give 0.
    if (!a.Bool(3) && x == 0) return alpha == 1 ? 1 / beta : alpha < 1 ? kNaN : 0.0;
    return a.Bool(3) ? bm::cdf(d, x) : bm::pdf(d, x);
  });
}
// p = 0 gives 0, and p = 1 is rejected because the quantile would be infinite.
void FnGammaInv(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), alpha = a.Number(1), beta = a.Number(2);
    if (p < 0 || p >= 1 || alpha <= 0 || beta <= 0) return kNaN;
    return bm::quantile(bm::gamma_distribution<double, TPolicy>(alpha, beta), p);
  });
}
void FnGammaLn(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0);
    // Defined only for positive x here; GAMMALN and GAMMALN.PRECISE share it.
    return x <= 0 ? kNaN : bm::lgamma(x, TPolicy());
  });
}
void FnGamma(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double x = a.Number(0);
    // Zero and the negative whole numbers are poles and give NaN. Negative non-integers are
    // allowed; for example, -0.5 gives about -3.545.
    if (x <= 0 && x == std::floor(x)) return kNaN;
    return bm::tgamma(x, TPolicy());
  });
}

// BETA.DIST (x, alpha, beta, cumulative, [A], [B]) and BETADIST (x, alpha, beta, [A], [B]).
double BetaDist(double x, double alpha, double beta, bool cumulative, double lo, double hi) {
  // x must lie in [lo, hi] and is rescaled to t in [0, 1]; x = 3 with lo = 2 and hi = 6 gives t =
  // 0.25.
  if (alpha <= 0 || beta <= 0 || lo >= hi || x < lo || x > hi) return kNaN;
  double t = (x - lo) / (hi - lo);
  bm::beta_distribution<double, TPolicy> d(alpha, beta);
  if (cumulative) return bm::cdf(d, t);
  // The density is infinite at t = 0 when alpha < 1 and at t = 1 when beta < 1, so those ends give
  // NaN.
  if ((t == 0 && alpha < 1) || (t == 1 && beta < 1)) return kNaN;
  // Dividing by the width turns the density on [0, 1] into one on [lo, hi].
  return bm::pdf(d, t) / (hi - lo);
}
void FnBetaDist(TResult& r, const TScalar& a) {
  // A and B default to 0 and 1, the plain beta distribution.
  Compute(r, [&] { return BetaDist(a.Number(0), a.Number(1), a.Number(2), a.Bool(3), a.Number(4, 0), a.Number(5, 1)); });
}
void FnBetaDistLegacy(TResult& r, const TScalar& a) {
  // BETADIST has no cumulative flag: it is always the cdf, and its fourth and fifth arguments are
  // the bounds.
  Compute(r, [&] { return BetaDist(a.Number(0), a.Number(1), a.Number(2), true, a.Number(3, 0), a.Number(4, 1)); });
}
void FnBetaInv(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double p = a.Number(0), alpha = a.Number(1), beta = a.Number(2), lo = a.Number(3, 0), hi = a.Number(4, 1);
    // p = 1 is accepted and maps to hi. The standard quantile is scaled back from [0, 1] onto [lo,
    // hi]. BETAINV and BETA.INV share this handler.
    if (p <= 0 || p > 1 || alpha <= 0 || beta <= 0 || lo >= hi) return kNaN;
    return lo + (hi - lo) * bm::quantile(bm::beta_distribution<double, TPolicy>(alpha, beta), p);
  });
}

void FnWeibullDist(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    // alpha is the shape and beta the scale, in Boost's weibull constructor order.
    double x = a.Number(0), alpha = a.Number(1), beta = a.Number(2);
    if (x < 0 || alpha <= 0 || beta <= 0) return kNaN;
    bm::weibull_distribution<double, TPolicy> d(alpha, beta);
    // Same rule at x = 0 as for the gamma density: shape 1 gives 1 / beta, shapes below 1 give
    // NaN, and larger shapes give 0.
    if (!a.Bool(3) && x == 0) return alpha == 1 ? 1 / beta : alpha < 1 ? kNaN : 0.0;
    return a.Bool(3) ? bm::cdf(d, x) : bm::pdf(d, x);
  });
}

// ---- Confidence intervals and Fisher's transformation ---------------------------------------------

void FnConfidenceNorm(TResult& r, const TScalar& a) {
  Compute(r, [&] {
    double alpha = a.Number(0), sd = a.Number(1), n = std::trunc(a.Number(2));
    if (!Probability(alpha) || sd <= 0 || n < 1) return kNaN;
    // The normal critical value times the standard error. For example, alpha = 0.05, sd = 2.5, n =
    // 50 gives about 1.96 × 2.5 / 7.071 ≈ 0.693.
    return NormInv(1 - alpha / 2, 0, 1) * sd / std::sqrt(n);
  });
}
void FnConfidenceT(TResult& r, const TScalar& a) {
  // The arguments are read outside Compute so that n = 1, which would leave zero degrees of
  // freedom, gives a division-by-zero error instead of the generic one.
  double alpha = a.Number(0), sd = a.Number(1), n = std::trunc(a.Number(2));
  if (n == 1) return MakeErrorResult(r, errDivideByZero);
  Compute(r, [&] {
    if (!Probability(alpha) || sd <= 0 || n < 1) return kNaN;
    bm::students_t_distribution<double, TPolicy> d(n - 1);
    // Upper-tail t quantile at alpha / 2 with n - 1 degrees of freedom, scaled by sd / sqrt(n).
    return bm::quantile(bm::complement(d, alpha / 2)) * sd / std::sqrt(n);
  });
}

void FnFisher(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  // atanh is infinite at ±1 and undefined beyond, so those inputs give the error before the call.
  if (x <= -1 || x >= 1) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, std::atanh(x));
}
// tanh is defined for every finite input, so no check is made.
void FnFisherInv(TResult& r, const TScalar& a) { MakeFloatResult(r, std::tanh(a.Number(0))); }

}  // namespace

void RegisterDistributionFunctions(TsFunctionRegistry& r) {
  // Several names share one handler: BINOMDIST and BINOM.DIST, CRITBINOM and BINOM.INV. The legacy
  // CHIDIST, CHIINV, FDIST, FINV and TINV map to the right-tail or two-tailed handlers. .Ods
  // attaches a second name to an entry; F.DIST and F.INV get the plain FDIST and FINV there, while
  // the legacy entries get LEGACY. names.
  static const TsBuiltinDef kDefs[] = {
      {TsBuiltinDef("_xlfn.BETA.DIST", 'F', "FFFBff", 255, FnBetaDist).Ods("COM.MICROSOFT.BETA.DIST")},
      {TsBuiltinDef("_xlfn.BETA.INV", 'F', "FFFff", 255, FnBetaInv).Ods("COM.MICROSOFT.BETA.INV")},
      {"BETADIST", 'F', "FFFff", 270, FnBetaDistLegacy},
      {"BETAINV", 'F', "FFFff", 272, FnBetaInv},
      {TsBuiltinDef("_xlfn.BINOM.DIST", 'F', "FFFB", 255, FnBinomDist).Ods("COM.MICROSOFT.BINOM.DIST")},
      {TsBuiltinDef("_xlfn.BINOM.INV", 'F', "FFF", 255, FnBinomInv).Ods("COM.MICROSOFT.BINOM.INV")},
      {"BINOMDIST", 'F', "FFFB", 273, FnBinomDist},
      {TsBuiltinDef("CHIDIST", 'F', "FF", 274, FnChiSqDistRT).Ods("LEGACY.CHIDIST")},
      {TsBuiltinDef("CHIINV", 'F', "FF", 275, FnChiSqInvRT).Ods("LEGACY.CHIINV")},
      {TsBuiltinDef("_xlfn.CHISQ.DIST", 'F', "FFB", 255, FnChiSqDist).Ods("COM.MICROSOFT.CHISQ.DIST")},
      {TsBuiltinDef("_xlfn.CHISQ.DIST.RT", 'F', "FF", 255, FnChiSqDistRT).Ods("COM.MICROSOFT.CHISQ.DIST.RT")},
      {TsBuiltinDef("_xlfn.CHISQ.INV", 'F', "FF", 255, FnChiSqInv).Ods("COM.MICROSOFT.CHISQ.INV")},
      {TsBuiltinDef("_xlfn.CHISQ.INV.RT", 'F', "FF", 255, FnChiSqInvRT).Ods("COM.MICROSOFT.CHISQ.INV.RT")},
      {"CONFIDENCE", 'F', "FFF", 277, FnConfidenceNorm},
      {TsBuiltinDef("_xlfn.CONFIDENCE.NORM", 'F', "FFF", 255, FnConfidenceNorm).Ods("COM.MICROSOFT.CONFIDENCE.NORM")},
      {TsBuiltinDef("_xlfn.CONFIDENCE.T", 'F', "FFF", 255, FnConfidenceT).Ods("COM.MICROSOFT.CONFIDENCE.T")},
      {"CRITBINOM", 'F', "FFF", 278, FnBinomInv},
      {TsBuiltinDef("_xlfn.EXPON.DIST", 'F', "FFB", 255, FnExponDist).Ods("COM.MICROSOFT.EXPON.DIST")},
      {"EXPONDIST", 'F', "FFB", 280, FnExponDist},
      {TsBuiltinDef("_xlfn.F.DIST", 'F', "FFFB", 255, FnFDist).Ods("FDIST")},
      {TsBuiltinDef("_xlfn.F.DIST.RT", 'F', "FFF", 255, FnFDistRT).Ods("COM.MICROSOFT.F.DIST.RT")},
      {TsBuiltinDef("_xlfn.F.INV", 'F', "FFF", 255, FnFInv).Ods("FINV")},
      {TsBuiltinDef("_xlfn.F.INV.RT", 'F', "FFF", 255, FnFInvRT).Ods("COM.MICROSOFT.F.INV.RT")},
      {TsBuiltinDef("FDIST", 'F', "FFF", 281, FnFDistRT).Ods("LEGACY.FDIST")},
      {TsBuiltinDef("FINV", 'F', "FFF", 282, FnFInvRT).Ods("LEGACY.FINV")},
      {"FISHER", 'F', "F", 283, FnFisher},
      {"FISHERINV", 'F', "F", 284, FnFisherInv},
      {TsBuiltinDef("_xlfn.GAMMA", 'F', "F", 255, FnGamma).Ods("GAMMA")},
      {TsBuiltinDef("_xlfn.GAMMA.DIST", 'F', "FFFB", 255, FnGammaDist).Ods("COM.MICROSOFT.GAMMA.DIST")},
      {TsBuiltinDef("_xlfn.GAMMA.INV", 'F', "FFF", 255, FnGammaInv).Ods("COM.MICROSOFT.GAMMA.INV")},
      {"GAMMADIST", 'F', "FFFB", 286, FnGammaDist},
      {"GAMMAINV", 'F', "FFF", 287, FnGammaInv},
      {"GAMMALN", 'F', "F", 271, FnGammaLn},
      {TsBuiltinDef("_xlfn.GAMMALN.PRECISE", 'F', "F", 255, FnGammaLn).Ods("COM.MICROSOFT.GAMMALN.PRECISE")},
      {TsBuiltinDef("_xlfn.GAUSS", 'F', "F", 255, FnGauss).Ods("GAUSS")},
      {TsBuiltinDef("_xlfn.HYPGEOM.DIST", 'F', "FFFFB", 255, FnHypGeomDist).Ods("COM.MICROSOFT.HYPGEOM.DIST")},
      {"HYPGEOMDIST", 'F', "FFFF", 289, FnHypGeomDist},
      {"LOGINV", 'F', "FFF", 291, FnLogNormInv},
      {TsBuiltinDef("_xlfn.LOGNORM.DIST", 'F', "FFFB", 255, FnLogNormDist).Ods("COM.MICROSOFT.LOGNORM.DIST")},
      {TsBuiltinDef("_xlfn.LOGNORM.INV", 'F', "FFF", 255, FnLogNormInv).Ods("COM.MICROSOFT.LOGNORM.INV")},
      {"LOGNORMDIST", 'F', "FFF", 290, FnLogNormDist},
      {TsBuiltinDef("_xlfn.NEGBINOM.DIST", 'F', "FFFB", 255, FnNegBinomDist).Ods("COM.MICROSOFT.NEGBINOM.DIST")},
      {"NEGBINOMDIST", 'F', "FFF", 292, FnNegBinomDist},
      {TsBuiltinDef("_xlfn.NORM.DIST", 'F', "FFFB", 255, FnNormDist).Ods("COM.MICROSOFT.NORM.DIST")},
      {TsBuiltinDef("_xlfn.NORM.INV", 'F', "FFF", 255, FnNormInv).Ods("COM.MICROSOFT.NORM.INV")},
      {TsBuiltinDef("_xlfn.NORM.S.DIST", 'F', "FB", 255, FnNormSDist).Ods("COM.MICROSOFT.NORM.S.DIST")},
      {TsBuiltinDef("_xlfn.NORM.S.INV", 'F', "F", 255, FnNormSInv).Ods("COM.MICROSOFT.NORM.S.INV")},
      {"NORMDIST", 'F', "FFFB", 293, FnNormDist},
      {"NORMINV", 'F', "FFF", 295, FnNormInv},
      {TsBuiltinDef("NORMSDIST", 'F', "F", 294, FnNormSDist).Ods("LEGACY.NORMSDIST")},
      {TsBuiltinDef("NORMSINV", 'F', "F", 296, FnNormSInv).Ods("LEGACY.NORMSINV")},
      {TsBuiltinDef("_xlfn.PHI", 'F', "F", 255, FnPhi).Ods("PHI")},
      {"POISSON", 'F', "FFB", 300, FnPoissonDist},
      {TsBuiltinDef("_xlfn.POISSON.DIST", 'F', "FFB", 255, FnPoissonDist).Ods("COM.MICROSOFT.POISSON.DIST")},
      {"STANDARDIZE", 'F', "FFF", 297, FnStandardize},
      {TsBuiltinDef("_xlfn.T.DIST", 'F', "FFB", 255, FnTDist).Ods("COM.MICROSOFT.T.DIST")},
      {TsBuiltinDef("_xlfn.T.DIST.2T", 'F', "FF", 255, FnTDist2T).Ods("COM.MICROSOFT.T.DIST.2T")},
      {TsBuiltinDef("_xlfn.T.DIST.RT", 'F', "FF", 255, FnTDistRT).Ods("COM.MICROSOFT.T.DIST.RT")},
      {TsBuiltinDef("_xlfn.T.INV", 'F', "FF", 255, FnTInv).Ods("COM.MICROSOFT.T.INV")},
      {TsBuiltinDef("_xlfn.T.INV.2T", 'F', "FF", 255, FnTInv2T).Ods("COM.MICROSOFT.T.INV.2T")},
      {TsBuiltinDef("TDIST", 'F', "FFF", 301, FnTDistLegacy).Ods("LEGACY.TDIST")},
      {"TINV", 'F', "FF", 332, FnTInv2T},
      {"WEIBULL", 'F', "FFFB", 302, FnWeibullDist},
      {TsBuiltinDef("_xlfn.WEIBULL.DIST", 'F', "FFFB", 255, FnWeibullDist).Ods("COM.MICROSOFT.WEIBULL.DIST")},
  };
  // Every entry of the table goes into the statistics category.
  r.Add(bcStatistics, kDefs);
}

}  // namespace cellora
