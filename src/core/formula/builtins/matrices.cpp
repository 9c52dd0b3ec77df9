// Functions that answer with arrays: matrix algebra, transposition, frequency counts, the modes
// of a list, and least-squares fits (LINEST, LOGEST, TREND, GROWTH).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "formula/arrays.h"
#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "formula/builtins/numbers.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;

// A dense matrix of numbers, row by row.
struct TMatrix {
  uint32_t Rows = 0, Cols = 0;
  std::vector<double> V;
  TMatrix() = default;
  TMatrix(uint32_t rows, uint32_t cols) : Rows(rows), Cols(cols), V(size_t(rows) * cols, 0.0) {}
  double& operator()(uint32_t r, uint32_t c) { return V[size_t(r) * Cols + c]; }
  double operator()(uint32_t r, uint32_t c) const { return V[size_t(r) * Cols + c]; }
};

// Matrices larger than this on a side are refused (#NUM!): the work grows with the cube.
constexpr uint32_t kMaxMatrixSide = 2048;

// The argument as an array; false with the error stored.
bool ArrayArg(const TResult& a, TsArrayPtr& array, TResult& result) {
  if (a.ResultType == rtError) return MakeErrorResult(result, a.ErrorValue), false;
  if (a.ResultType == rtMissingArg) return MakeErrorResult(result, errWrongType), false;
  TsErrorValue error = errOK;
  array = ToArray(a, error);
  if (!array) return MakeErrorResult(result, error), false;
  if (array->Items.empty()) return MakeErrorResult(result, errWrongType), false;
  return true;
}

// Every value must be a number: an error value answers itself, anything else (text, truth
// value, blank) is #VALUE!.
bool NumberMatrix(const TResult& a, TMatrix& m, TResult& result) {
  TsArrayPtr array;
  if (!ArrayArg(a, array, result)) return false;
  m = TMatrix(array->Rows, array->Cols);
  for (size_t i = 0; i < array->Items.size(); ++i) {
    const TsArrayItem& item = array->Items[i];
    if (item.Type == rtError) return MakeErrorResult(result, item.Error), false;
    if (item.Type != rtFloat) return MakeErrorResult(result, errWrongType), false;
    m.V[i] = item.Number;
  }
  return true;
}

void MatrixResult(TResult& result, const TMatrix& m) {
  auto out = std::make_shared<TsArrayValue>(m.Rows, m.Cols);
  for (size_t i = 0; i < m.V.size(); ++i) {
    if (!std::isfinite(m.V[i])) out->Items[i] = TsArrayItem::OfError(errOverflow);
    else out->Items[i] = TsArrayItem::OfNumber(m.V[i]);
  }
  MakeArrayResult(result, std::move(out));
}

void FnTranspose(TResult& result, const TArgs& args) {
  TsArrayPtr a;
  if (!ArrayArg(args[0], a, result)) return;
  auto out = std::make_shared<TsArrayValue>(a->Cols, a->Rows);
  for (uint32_t r = 0; r < a->Rows; ++r)
    for (uint32_t c = 0; c < a->Cols; ++c) out->At(c, r) = a->At(r, c);
  MakeArrayResult(result, std::move(out));
}

void FnMMult(TResult& result, const TArgs& args) {
  TMatrix a, b;
  if (!NumberMatrix(args[0], a, result) || !NumberMatrix(args[1], b, result)) return;
  if (a.Cols != b.Rows) return MakeErrorResult(result, errWrongType);
  if (a.Rows > kMaxMatrixSide || b.Cols > kMaxMatrixSide || a.Cols > kMaxMatrixSide)
    return MakeErrorResult(result, errOverflow);
  TMatrix c(a.Rows, b.Cols);
  for (uint32_t i = 0; i < a.Rows; ++i)
    for (uint32_t k = 0; k < a.Cols; ++k) {
      const double x = a(i, k);
      for (uint32_t j = 0; j < b.Cols; ++j) c(i, j) += x * b(k, j);
    }
  MatrixResult(result, c);
}

// Gauss-Jordan elimination with partial pivoting; false for a singular matrix.
bool Invert(TMatrix m, TMatrix& inverse) {
  const uint32_t n = m.Rows;
  inverse = TMatrix(n, n);
  for (uint32_t i = 0; i < n; ++i) inverse(i, i) = 1;
  double scale = 0;
  for (double x : m.V) scale = std::max(scale, std::fabs(x));
  for (uint32_t c = 0; c < n; ++c) {
    uint32_t pivot = c;
    for (uint32_t r = c + 1; r < n; ++r)
      if (std::fabs(m(r, c)) > std::fabs(m(pivot, c))) pivot = r;
    // A pivot at rounding-noise level means the matrix has no inverse.
    if (std::fabs(m(pivot, c)) <= scale * 1e-15 * n) return false;
    if (pivot != c)
      for (uint32_t k = 0; k < n; ++k) {
        std::swap(m(c, k), m(pivot, k));
        std::swap(inverse(c, k), inverse(pivot, k));
      }
    const double d = m(c, c);
    for (uint32_t k = 0; k < n; ++k) {
      m(c, k) /= d;
      inverse(c, k) /= d;
    }
    for (uint32_t r = 0; r < n; ++r) {
      if (r == c || m(r, c) == 0) continue;
      const double f = m(r, c);
      for (uint32_t k = 0; k < n; ++k) {
        m(r, k) -= f * m(c, k);
        inverse(r, k) -= f * inverse(c, k);
      }
    }
  }
  return true;
}

void FnMInverse(TResult& result, const TArgs& args) {
  TMatrix m;
  if (!NumberMatrix(args[0], m, result)) return;
  if (m.Rows != m.Cols) return MakeErrorResult(result, errWrongType);
  if (m.Rows > kMaxMatrixSide) return MakeErrorResult(result, errOverflow);
  TMatrix inverse;
  if (!Invert(m, inverse)) return MakeErrorResult(result, errOverflow);
  MatrixResult(result, inverse);
}

void FnMUnit(TResult& result, const TArgs& args) {
  int64_t n;
  if (!IntegerArg(args[0], n, result, 1, INT32_MAX, errWrongType)) return;
  if (uint64_t(n) * uint64_t(n) > kMaxArrayItems) return MakeErrorResult(result, errOverflow);
  TMatrix m{uint32_t(n), uint32_t(n)};
  for (uint32_t i = 0; i < m.Rows; ++i) m(i, i) = 1;
  MatrixResult(result, m);
}

// The numbers of an array argument; texts, truth values and blanks are left out, an error value
// answers itself.
bool NumbersOf(const TResult& a, std::vector<double>& v, TResult& result) {
  TsArrayPtr array;
  if (a.ResultType == rtMissingArg) return true;
  if (!ArrayArg(a, array, result)) return false;
  for (const TsArrayItem& item : array->Items) {
    if (item.Type == rtError) return MakeErrorResult(result, item.Error), false;
    if (item.Type == rtFloat) v.push_back(item.Number);
  }
  return true;
}

// One count per bin, in the bins' own order, and one more for the values above the largest bin.
// A value counts in the smallest bin at or above it; of equal bins the first takes the count.
void FnFrequency(TResult& result, const TArgs& args) {
  std::vector<double> data, bins;
  if (!NumbersOf(args[0], data, result) || !NumbersOf(args[1], bins, result)) return;
  std::vector<size_t> order(bins.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bins[a] < bins[b]; });
  std::vector<double> sorted(bins.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = bins[order[i]];
  std::vector<double> counts(bins.size() + 1, 0.0);
  for (double x : data) {
    const size_t at = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
    ++counts[at < order.size() ? order[at] : bins.size()];
  }
  TMatrix m(static_cast<uint32_t>(counts.size()), 1);
  m.V = counts;
  MatrixResult(result, m);
}

// Every value that occurs most often (at least twice), in the order of first occurrence, as a
// column.
void FnModeMult(TResult& result, const TArgs& args) {
  std::vector<double> v;
  if (!CollectNumbers(args, v, result)) return;
  std::map<double, size_t> counts;
  size_t best = 1;
  for (double x : v) best = std::max(best, ++counts[x]);
  if (best < 2) return MakeErrorResult(result, errArgError);
  std::vector<double> modes;
  for (double x : v) {
    auto it = counts.find(x);
    if (it->second == best) {
      modes.push_back(x);
      it->second = 0;  // listed once
    }
  }
  TMatrix m(static_cast<uint32_t>(modes.size()), 1);
  m.V = modes;
  MatrixResult(result, m);
}

// ---- Least squares ---------------------------------------------------------------------------

// The observations of a fit: n values of y and, for each, k values of the variables x.
struct TObservations {
  size_t N = 0, K = 0;
  std::vector<double> Y;
  TMatrix X;  // n x k
  // How the known values lie: in columns (one observation per row), in rows, or as two
  // rectangles of the same shape with one variable.
  enum TLayout { lColumns, lRows, lSingle } Layout = lColumns;
};

bool IsGiven(const TArgs& args, size_t i) { return !IsAbsent(args, i) && args[i].ResultType != rtEmpty; }

// Reads known y and known x; the default x is 1, 2, 3... in the shape of y. #REF! when the
// shapes do not fit together.
bool ReadObservations(const TArgs& args, TObservations& obs, TResult& result, bool logarithmic) {
  TMatrix y;
  if (!NumberMatrix(args[0], y, result)) return false;
  if (logarithmic)
    for (double& v : y.V) {
      if (v <= 0) return MakeErrorResult(result, errOverflow), false;
      v = std::log(v);
    }
  TMatrix x;
  if (IsGiven(args, 1)) {
    if (!NumberMatrix(args[1], x, result)) return false;
  } else {
    x = TMatrix(y.Rows, y.Cols);
    for (size_t i = 0; i < x.V.size(); ++i) x.V[i] = double(i + 1);
  }
  obs.Y = y.V;
  if (y.Rows == x.Rows && y.Cols == x.Cols) {
    obs.Layout = y.Cols == 1 ? TObservations::lColumns : y.Rows == 1 ? TObservations::lRows
                                                                      : TObservations::lSingle;
    obs.N = y.V.size();
    obs.K = 1;
    obs.X = TMatrix(uint32_t(obs.N), 1);
    obs.X.V = x.V;
  } else if (y.Cols == 1 && x.Rows == y.Rows) {
    obs.Layout = TObservations::lColumns;
    obs.N = y.Rows;
    obs.K = x.Cols;
    obs.X = x;
  } else if (y.Rows == 1 && x.Cols == y.Cols) {
    obs.Layout = TObservations::lRows;
    obs.N = y.Cols;
    obs.K = x.Rows;
    obs.X = TMatrix(uint32_t(obs.N), uint32_t(obs.K));
    for (uint32_t r = 0; r < x.Rows; ++r)
      for (uint32_t c = 0; c < x.Cols; ++c) obs.X(c, r) = x(r, c);
  } else {
    return MakeErrorResult(result, errIllegalRef), false;
  }
  if (obs.K > kMaxMatrixSide) return MakeErrorResult(result, errOverflow), false;
  return true;
}

// The least-squares fit y = b + m1 x1 + ... + mk xk, solved by Householder QR on the centred
// data (with a constant) for accuracy.
struct TFit {
  std::vector<double> M;  // m1..mk
  double B = 0;
  bool HasConstant = true;
  size_t N = 0, K = 0;
  double Df = 0, SsResid = 0, SsReg = 0;
  std::vector<double> SeM;  // standard errors of m1..mk
  double SeB = 0;
  size_t Rank = 0;  // variables kept in the fit
};

bool Solve(const TObservations& obs, bool constant, TFit& fit, TResult& result) {
  const size_t n = obs.N, k = obs.K;
  fit.N = n;
  fit.K = k;
  fit.HasConstant = constant;
  if (n == 0) return MakeErrorResult(result, errOverflow), false;
  std::vector<double> xMean(k, 0.0);
  double yMean = 0;
  if (constant) {
    for (size_t i = 0; i < n; ++i) {
      yMean += obs.Y[i];
      for (size_t j = 0; j < k; ++j) xMean[j] += obs.X(uint32_t(i), uint32_t(j));
    }
    yMean /= double(n);
    for (double& m : xMean) m /= double(n);
  }
  // A: n x k centred variables, column by column; z: centred y.
  std::vector<std::vector<double>> a(k, std::vector<double>(n));
  std::vector<double> z(n);
  for (size_t i = 0; i < n; ++i) {
    z[i] = obs.Y[i] - yMean;
    for (size_t j = 0; j < k; ++j) a[j][i] = obs.X(uint32_t(i), uint32_t(j)) - xMean[j];
  }
  double total = 0;
  for (double v : z) total += v * v;
  // Householder reflections: R in the upper triangle of the kept columns of a, Q'z in z. A
  // variable that is (nearly) a combination of the earlier ones and the constant adds nothing:
  // it is left out of the fit, with coefficient 0 and standard error 0.
  std::vector<size_t> kept;  // column of each row of R
  for (size_t j = 0; j < k; ++j) {
    const size_t p = kept.size();
    double colNorm = 0;
    for (size_t i = 0; i < n; ++i) colNorm = std::max(colNorm, std::fabs(obs.X(uint32_t(i), uint32_t(j))));
    double norm = 0;
    for (size_t i = p; i < n; ++i) norm += a[j][i] * a[j][i];
    norm = std::sqrt(norm);
    if (p >= n || norm <= 1e-12 * std::max(colNorm, 1e-300) * std::sqrt(double(n))) continue;
    const double alpha = a[j][p] > 0 ? -norm : norm;
    std::vector<double> v(n, 0.0);
    for (size_t i = p; i < n; ++i) v[i] = a[j][i];
    v[p] -= alpha;
    double vv = 0;
    for (size_t i = p; i < n; ++i) vv += v[i] * v[i];
    auto reflect = [&](std::vector<double>& col) {
      double d = 0;
      for (size_t i = p; i < n; ++i) d += v[i] * col[i];
      d = 2 * d / vv;
      for (size_t i = p; i < n; ++i) col[i] -= d * v[i];
    };
    for (size_t c = j; c < k; ++c) reflect(a[c]);
    reflect(z);
    kept.push_back(j);
  }
  const size_t rank = kept.size();
  // R[r][c] of the kept columns: a[kept[c]][r].
  auto R = [&](size_t r, size_t c) { return a[kept[c]][r]; };
  std::vector<double> coef(rank, 0.0);
  for (size_t r = rank; r-- > 0;) {
    double s = z[r];
    for (size_t c = r + 1; c < rank; ++c) s -= R(r, c) * coef[c];
    coef[r] = s / R(r, r);
  }
  fit.M.assign(k, 0.0);
  for (size_t c = 0; c < rank; ++c) fit.M[kept[c]] = coef[c];
  fit.B = yMean;
  for (size_t j = 0; j < k; ++j) fit.B -= fit.M[j] * xMean[j];
  // Residuals from the original data.
  fit.SsResid = 0;
  for (size_t i = 0; i < n; ++i) {
    double e = obs.Y[i] - fit.B;
    for (size_t j = 0; j < k; ++j) e -= fit.M[j] * obs.X(uint32_t(i), uint32_t(j));
    fit.SsResid += e * e;
  }
  fit.SsReg = total - fit.SsResid;
  fit.Rank = rank;
  fit.Df = double(n) - double(rank) - (constant ? 1 : 0);
  // Standard errors: the diagonal of (R'R)^-1 from the inverse of R.
  std::vector<std::vector<double>> rInv(rank, std::vector<double>(rank, 0.0));  // rInv[row][col]
  for (size_t c = 0; c < rank; ++c) {
    rInv[c][c] = 1 / R(c, c);
    for (size_t r = c; r-- > 0;) {
      double s = 0;
      for (size_t l = r + 1; l <= c; ++l) s += R(r, l) * rInv[l][c];
      rInv[r][c] = -s / R(r, r);
    }
  }
  const double variance = fit.Df > 0 ? fit.SsResid / fit.Df : std::nan("");
  fit.SeM.assign(k, 0.0);
  for (size_t j = 0; j < rank; ++j) {
    double s = 0;
    for (size_t c = j; c < rank; ++c) s += rInv[j][c] * rInv[j][c];
    fit.SeM[kept[j]] = std::sqrt(variance * s);
  }
  if (constant) {
    // Var(b) = variance * (1/n + xMean' (R'R)^-1 xMean) over the kept variables.
    double q = 0;
    for (size_t c = 0; c < rank; ++c) {
      double t = 0;
      for (size_t r = 0; r <= c; ++r) t += rInv[r][c] * xMean[kept[r]];
      q += t * t;
    }
    fit.SeB = std::sqrt(variance * (1 / double(n) + q));
  }
  return true;
}

bool BoolArgOr(const TArgs& args, size_t i, bool def, bool& b, TResult& result) {
  b = def;
  if (!IsGiven(args, i)) return true;
  return BoolArg(args[i], b, result);
}

TsArrayItem NumberOrError(double x, TsErrorValue error = errOverflow) {
  return std::isfinite(x) ? TsArrayItem::OfNumber(x) : TsArrayItem::OfError(error);
}

// LINEST and LOGEST: the coefficients in reverse order of the variables, then b; with
// statistics four more rows (standard errors; r2 and the standard error of y; F and the degrees
// of freedom; the regression and residual sums of squares), #N/A where a row has no more values.
void Estimate(TResult& result, const TArgs& args, bool logarithmic) {
  TObservations obs;
  bool constant, stats;
  if (!ReadObservations(args, obs, result, logarithmic) || !BoolArgOr(args, 2, true, constant, result) ||
      !BoolArgOr(args, 3, false, stats, result))
    return;
  TFit fit;
  if (!Solve(obs, constant, fit, result)) return;
  const uint32_t cols = uint32_t(obs.K + 1);
  auto out = std::make_shared<TsArrayValue>(stats ? 5 : 1, cols);
  for (auto& item : out->Items) item = TsArrayItem::OfError(errArgError);
  auto coefficient = [&](double x) { return logarithmic ? std::exp(x) : x; };
  for (size_t j = 0; j < obs.K; ++j) out->At(0, uint32_t(obs.K - 1 - j)) = NumberOrError(coefficient(fit.M[j]));
  out->At(0, cols - 1) = NumberOrError(coefficient(constant ? fit.B : 0));
  if (stats) {
    for (size_t j = 0; j < obs.K; ++j) out->At(1, uint32_t(obs.K - 1 - j)) = NumberOrError(fit.SeM[j]);
    if (constant) out->At(1, cols - 1) = NumberOrError(fit.SeB);
    const double ssTotal = fit.SsReg + fit.SsResid;
    out->At(2, 0) = ssTotal > 0 ? NumberOrError(fit.SsReg / ssTotal) : TsArrayItem::OfError(errDivideByZero);
    out->At(2, 1) = fit.Df > 0 ? NumberOrError(std::sqrt(fit.SsResid / fit.Df)) : TsArrayItem::OfError(errOverflow);
    const double f = fit.Df > 0 && fit.SsResid > 0 && fit.Rank > 0 ? (fit.SsReg / double(fit.Rank)) / (fit.SsResid / fit.Df)
                                                   : std::nan("");
    out->At(3, 0) = NumberOrError(f);
    out->At(3, 1) = TsArrayItem::OfNumber(fit.Df);
    out->At(4, 0) = NumberOrError(fit.SsReg);
    out->At(4, 1) = NumberOrError(fit.SsResid);
  }
  MakeArrayResult(result, std::move(out));
}
void FnLinest(TResult& r, const TArgs& a) { Estimate(r, a, false); }
void FnLogest(TResult& r, const TArgs& a) { Estimate(r, a, true); }

// TREND and GROWTH: the fitted values at new x (the known x when left out), shaped like new x
// with one variable, and one value per observation (row or column) with several.
void Predict(TResult& result, const TArgs& args, bool logarithmic) {
  TObservations obs;
  bool constant;
  if (!ReadObservations(args, obs, result, logarithmic) || !BoolArgOr(args, 3, true, constant, result)) return;
  TMatrix x;
  if (IsGiven(args, 2)) {
    if (!NumberMatrix(args[2], x, result)) return;
  } else if (IsGiven(args, 1)) {
    if (!NumberMatrix(args[1], x, result)) return;
  } else {
    TsArrayPtr y;
    if (!ArrayArg(args[0], y, result)) return;
    x = TMatrix(y->Rows, y->Cols);
    for (size_t i = 0; i < x.V.size(); ++i) x.V[i] = double(i + 1);
  }
  TFit fit;
  if (!Solve(obs, constant, fit, result)) return;
  auto value = [&](double v) { return logarithmic ? std::exp(v) : v; };
  TMatrix out;
  if (obs.K == 1) {
    out = TMatrix(x.Rows, x.Cols);
    for (size_t i = 0; i < x.V.size(); ++i) out.V[i] = value(fit.B + fit.M[0] * x.V[i]);
  } else if (obs.Layout == TObservations::lColumns) {
    if (x.Cols != obs.K) return MakeErrorResult(result, errIllegalRef);
    out = TMatrix(x.Rows, 1);
    for (uint32_t i = 0; i < x.Rows; ++i) {
      double v = fit.B;
      for (uint32_t j = 0; j < x.Cols; ++j) v += fit.M[j] * x(i, j);
      out.V[i] = value(v);
    }
  } else {
    if (x.Rows != obs.K) return MakeErrorResult(result, errIllegalRef);
    out = TMatrix(1, x.Cols);
    for (uint32_t i = 0; i < x.Cols; ++i) {
      double v = fit.B;
      for (uint32_t j = 0; j < x.Rows; ++j) v += fit.M[j] * x(j, i);
      out.V[i] = value(v);
    }
  }
  MatrixResult(result, out);
}
void FnTrend(TResult& r, const TArgs& a) { Predict(r, a, false); }
void FnGrowth(TResult& r, const TArgs& a) { Predict(r, a, true); }

}  // namespace

void RegisterArrayFunctions(TsFunctionRegistry& r) {
  static const TsBuiltinDef kMath[] = {
      {"MINVERSE", '?', "R", 164, FnMInverse},
      {"MMULT", '?', "RR", 165, FnMMult},
      {TsBuiltinDef("_xlfn.MUNIT", '?', "I", 255, FnMUnit).Ods("MUNIT")},
  };
  r.Add(bcMath, kMath);
  static const TsBuiltinDef kLookup[] = {
      {"TRANSPOSE", '?', "R", 83, FnTranspose},
  };
  r.Add(bcLookup, kLookup);
  static const TsBuiltinDef kStatistics[] = {
      {"FREQUENCY", '?', "RR", 252, FnFrequency},
      {"GROWTH", '?', "Rrrb", 52, FnGrowth},
      {"LINEST", '?', "Rrbb", 49, FnLinest},
      {"LOGEST", '?', "Rrbb", 51, FnLogest},
      {TsBuiltinDef("_xlfn.MODE.MULT", '?', "F+", 255, FnModeMult).Ods("COM.MICROSOFT.MODE.MULT")},
      {"TREND", '?', "Rrrb", 50, FnTrend},
  };
  r.Add(bcStatistics, kStatistics);
}

}  // namespace cellora
