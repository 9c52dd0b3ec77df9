// Engineering functions: number bases, bits, unit conversion, error and Bessel functions and
// complex numbers written as text ("3+4i", "-2.5j").
#include <boost/math/special_functions/bessel.hpp>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula/builtins/arguments.h"
#include "formula/builtins/builtins.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

using TArgs = TsExprParameterArray;
using TResult = TsExpressionResult;
using TScalar = TsScalarArgs;

// ---- Number bases ------------------------------------------------------------------------------

// Ten digits at most; a ten-digit number whose top digit has the high bit set is negative (two's
// complement over 10 digits).
struct TBase {
  // The number base: 2, 8 or 16 in the constants below.
  int Radix;
  int64_t Min, Max;  // the decimal range of ten digits
};
// Each range splits Radix^10 values in half. Binary has 2^10 = 1024, so -512..511; octal and hex
// follow the same rule with 8^10 and 16^10.
constexpr TBase kBinary{2, -512, 511};
constexpr TBase kOctal{8, -536870912, 536870911};
constexpr TBase kHex{16, -549755813888, 549755813887};

// Accepts up to ten digits in either letter case. Any other character maps to 99, above every
// radix, and fails; empty text parses as 0.
bool ParseBase(const std::string& text, const TBase& base, int64_t& value) {
  // Capping the length before the loop keeps v below 16^10, well inside int64.
  if (text.size() > 10) return false;
  int64_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= base.Radix) return false;
    v = v * base.Radix + d;
  }
  // full is Radix^10, the modulus of the ten-digit two's complement.
  int64_t full = 1;
  for (int i = 0; i < 10; ++i) full *= base.Radix;
  // Only a full ten-digit text can be negative. Binary "1111111111" is 1023, above 511, so it
  // becomes 1023 - 1024 = -1; shorter texts stay non-negative.
  if (text.size() == 10 && v > base.Max) v -= full;
  value = v;
  return true;
}

// `places` pads with zeros; negative numbers are always ten digits.
bool FormatBase(int64_t value, const TBase& base, const TsScalarArgs& a, size_t placesIndex, std::string& out) {
  // A negative value is stored as value + Radix^10, which is at least half that modulus and so
  // always has ten digits. For example, -1 in binary becomes 1023, printed as "1111111111".
  if (value < base.Min || value > base.Max) return false;
  int64_t full = 1;
  for (int i = 0; i < 10; ++i) full *= base.Radix;
  uint64_t v = static_cast<uint64_t>(value < 0 ? value + full : value);
  // Digits come out upper-case.
  static const char kDigits[] = "0123456789ABCDEF";
  out.clear();
  // A do/while loop, so 0 still yields the single digit "0".
  do {
    out.insert(out.begin(), kDigits[v % static_cast<uint64_t>(base.Radix)]);
    v /= static_cast<uint64_t>(base.Radix);
  } while (v > 0);
  // places is truncated and must be 1..10 and not below the digit count. For example, 5 in binary
  // is "101": places 5 gives "00101" and places 2 fails. places is ignored for negative values.
  if (value >= 0 && a.Has(placesIndex)) {
    double places = std::trunc(a.Number(placesIndex));
    if (places <= 0 || places > 10 || places < static_cast<double>(out.size())) return false;
    out.insert(0, static_cast<size_t>(places) - out.size(), '0');
  }
  return true;
}

// The text of a number argument: numbers as their decimal digits, texts as they are.
std::string DigitsOf(const TScalar& a, size_t i) {
  // Only trailing spaces are stripped; a leading space stays and makes ParseBase fail.
  std::string t = a.Text(i);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

void FromDecimal(TResult& r, const TScalar& a, const TBase& to) {
  // The range test runs on the double first, so a value like 1e300 is rejected before the int64
  // cast. FormatBase then reads places from argument 1.
  double x = std::trunc(a.Number(0));
  std::string out;
  if (x < static_cast<double>(to.Min) || x > static_cast<double>(to.Max) ||
      !FormatBase(static_cast<int64_t>(x), to, a, 1, out))
    return MakeErrorResult(r, errOverflow);
  MakeStringResult(r, std::move(out));
}
void ToDecimal(TResult& r, const TScalar& a, const TBase& from) {
  int64_t v;
  // Any parse failure, whether too many digits or a bad digit, gives errOverflow.
  if (!ParseBase(DigitsOf(a, 0), from, v)) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, static_cast<double>(v));
}
void Convert(TResult& r, const TScalar& a, const TBase& from, const TBase& to) {
  int64_t v;
  std::string out;
  // Goes through the signed value, so negatives carry over: binary "1111111111" is -1 and comes
  // out as hex "FFFFFFFFFF". Hex "200" is 512, past binary's 511, and fails.
  if (!ParseBase(DigitsOf(a, 0), from, v) || !FormatBase(v, to, a, 1, out)) return MakeErrorResult(r, errOverflow);
  MakeStringResult(r, std::move(out));
}

// Each base function binds a base pair to FromDecimal, ToDecimal or Convert.
void FnDec2Bin(TResult& r, const TScalar& a) { FromDecimal(r, a, kBinary); }
void FnDec2Oct(TResult& r, const TScalar& a) { FromDecimal(r, a, kOctal); }
void FnDec2Hex(TResult& r, const TScalar& a) { FromDecimal(r, a, kHex); }
void FnBin2Dec(TResult& r, const TScalar& a) { ToDecimal(r, a, kBinary); }
void FnOct2Dec(TResult& r, const TScalar& a) { ToDecimal(r, a, kOctal); }
void FnHex2Dec(TResult& r, const TScalar& a) { ToDecimal(r, a, kHex); }
void FnBin2Oct(TResult& r, const TScalar& a) { Convert(r, a, kBinary, kOctal); }
void FnBin2Hex(TResult& r, const TScalar& a) { Convert(r, a, kBinary, kHex); }
void FnOct2Bin(TResult& r, const TScalar& a) { Convert(r, a, kOctal, kBinary); }
void FnOct2Hex(TResult& r, const TScalar& a) { Convert(r, a, kOctal, kHex); }
void FnHex2Bin(TResult& r, const TScalar& a) { Convert(r, a, kHex, kBinary); }
void FnHex2Oct(TResult& r, const TScalar& a) { Convert(r, a, kHex, kOctal); }

// ---- Bits ----------------------------------------------------------------------------------------

constexpr double kBitLimit = 281474976710656.0;  // 2^48

// Operands must be whole numbers in 0..2^48 - 1; negatives, fractions and NaN each fail one of the
// tests.
bool BitOperand(double x, uint64_t& v) {
  if (x < 0 || x >= kBitLimit || x != std::floor(x)) return false;
  v = static_cast<uint64_t>(x);
  return true;
}

template <class Op>
void BitOp(TResult& r, const TScalar& a, Op op) {
  uint64_t x, y;
  if (!BitOperand(a.Number(0), x) || !BitOperand(a.Number(1), y)) return MakeErrorResult(r, errOverflow);
  // AND, OR and XOR of values below 2^48 stay below 2^48, so the double result is exact.
  MakeFloatResult(r, static_cast<double>(op(x, y)));
}
void FnBitAnd(TResult& r, const TScalar& a) { BitOp(r, a, [](uint64_t x, uint64_t y) { return x & y; }); }
void FnBitOr(TResult& r, const TScalar& a) { BitOp(r, a, [](uint64_t x, uint64_t y) { return x | y; }); }
void FnBitXor(TResult& r, const TScalar& a) { BitOp(r, a, [](uint64_t x, uint64_t y) { return x ^ y; }); }

// A right shift is a left shift by the negated amount, so BITLSHIFT(8, -2) gives 2 and
// BITRSHIFT(8, -2) gives 32.
void Shift(TResult& r, const TScalar& a, bool left) {
  uint64_t x;
  double shift = std::trunc(a.Number(1));
  // The shift is truncated and limited to 53 places either way, which also keeps the integer shift
  // below 64 bits.
  if (!BitOperand(a.Number(0), x) || std::fabs(shift) > 53) return MakeErrorResult(r, errOverflow);
  if (!left) shift = -shift;
  // Left shifts multiply by a power of two in doubles. Right shifts use the integer, so
  // shifted-out bits are dropped: 13 >> 2 gives 3.
  double v = shift >= 0 ? static_cast<double>(x) * std::pow(2.0, shift)
                        : static_cast<double>(x >> static_cast<int>(-shift));
  // Only a left shift can reach 2^48: 1 shifted by 47 passes, by 48 fails.
  if (v >= kBitLimit) return MakeErrorResult(r, errOverflow);
  MakeFloatResult(r, v);
}
void FnBitLShift(TResult& r, const TScalar& a) { Shift(r, a, true); }
void FnBitRShift(TResult& r, const TScalar& a) { Shift(r, a, false); }

// The second number defaults to 0, and the test is exact equality.
void FnDelta(TResult& r, const TScalar& a) { MakeFloatResult(r, a.Number(0) == a.Number(1, 0) ? 1 : 0); }
// Gives 1 when the number is at least the step, which defaults to 0.
void FnGeStep(TResult& r, const TScalar& a) { MakeFloatResult(r, a.Number(0) >= a.Number(1, 0) ? 1 : 0); }

void FnErf(TResult& r, const TScalar& a) {
  double lo = a.Number(0);
  // With two arguments it is the integral between them, erf(upper) - erf(lower); ERF(0, 1) is
  // about 0.8427.
  MakeFloatResult(r, a.Has(1) ? std::erf(a.Number(1)) - std::erf(lo) : std::erf(lo));
}
void FnErfPrecise(TResult& r, const TScalar& a) { MakeFloatResult(r, std::erf(a.Number(0))); }
// ERFC and ERFC.PRECISE share this handler.
void FnErfc(TResult& r, const TScalar& a) { MakeFloatResult(r, std::erfc(a.Number(0))); }

// Bessel functions of whole orders; K and Y need a positive x.
template <class F>
void Bessel(TResult& r, const TScalar& a, bool positiveX, F f) {
  // The order is truncated and must be non-negative; K and Y also need x > 0.
  double x = a.Number(0), n = std::trunc(a.Number(1));
  if (n < 0 || (positiveX && x <= 0)) return MakeErrorResult(r, errOverflow);
  double v;
  // These Boost calls use the default policy, under which errors are thrown; they are caught here
  // and reported as errOverflow.
  try {
    v = f(n, x);
  } catch (const std::exception&) {
    return MakeErrorResult(r, errOverflow);
  }
  MakeFloatResult(r, v);
}
void FnBesselI(TResult& r, const TScalar& a) { Bessel(r, a, false, [](double n, double x) { return boost::math::cyl_bessel_i(n, x); }); }
void FnBesselJ(TResult& r, const TScalar& a) { Bessel(r, a, false, [](double n, double x) { return boost::math::cyl_bessel_j(n, x); }); }
void FnBesselK(TResult& r, const TScalar& a) { Bessel(r, a, true, [](double n, double x) { return boost::math::cyl_bessel_k(n, x); }); }
// Y is computed with Boost's cyl_neumann.
void FnBesselY(TResult& r, const TScalar& a) { Bessel(r, a, true, [](double n, double x) { return boost::math::cyl_neumann(n, x); }); }

// ---- Unit conversion ---------------------------------------------------------------------------------

enum TUnitKind { ukMass, ukDistance, ukTime, ukPressure, ukForce, ukEnergy, ukPower, ukMagnetism,
                 ukTemperature, ukVolume, ukArea, ukInformation, ukSpeed };

// One row of the unit table; FnConvert accepts only pairs whose Kind matches.
struct TUnit {
  // Compared exactly and case-sensitively with the unit text.
  const char* Name;
  TUnitKind Kind;
  double Factor;   // in the kind's base unit
  bool Prefixes;   // takes decimal prefixes (k, M, m, ...)
  int Power = 1;   // 2 for areas and 3 for volumes written with a prefixed length ("km2")
};

// FindUnit stops at the first entry with a given name, and aliases repeat a factor. Temperature
// factors are 1 and matter only for prefixed kelvin.
const TUnit kUnits[] = {
    {"g", ukMass, 1, true}, {"sg", ukMass, 14593.902937206364, false},
    {"lbm", ukMass, 453.59237, false}, {"u", ukMass, 1.66053906660e-24, true},
    {"ozm", ukMass, 28.349523125, false}, {"grain", ukMass, 0.06479891, false},
    {"cwt", ukMass, 45359.237, false}, {"shweight", ukMass, 45359.237, false},
    {"uk_cwt", ukMass, 50802.34544, false}, {"lcwt", ukMass, 50802.34544, false},
    {"hweight", ukMass, 50802.34544, false}, {"stone", ukMass, 6350.29318, false},
    {"ton", ukMass, 907184.74, false}, {"uk_ton", ukMass, 1016046.9088, false},
    {"LTON", ukMass, 1016046.9088, false}, {"brton", ukMass, 1016046.9088, false},
    {"m", ukDistance, 1, true}, {"mi", ukDistance, 1609.344, false}, {"Nmi", ukDistance, 1852, false},
    {"in", ukDistance, 0.0254, false}, {"ft", ukDistance, 0.3048, false}, {"yd", ukDistance, 0.9144, false},
    {"ang", ukDistance, 1e-10, true}, {"ell", ukDistance, 1.143, false},
    {"ly", ukDistance, 9460730472580800.0, true}, {"parsec", ukDistance, 30856775814671900.0, true},
    {"pc", ukDistance, 30856775814671900.0, true}, {"Picapt", ukDistance, 0.0254 / 72, false},
    {"Pica", ukDistance, 0.0254 / 72, false}, {"pica", ukDistance, 0.0254 / 6, false},
    {"survey_mi", ukDistance, 1609.3472186944373, false},
    {"yr", ukTime, 31557600, true}, {"day", ukTime, 86400, true}, {"d", ukTime, 86400, true},
    {"hr", ukTime, 3600, true}, {"mn", ukTime, 60, true}, {"min", ukTime, 60, true},
    {"sec", ukTime, 1, true}, {"s", ukTime, 1, true},
    {"Pa", ukPressure, 1, true}, {"p", ukPressure, 1, true}, {"atm", ukPressure, 101325, true},
    {"at", ukPressure, 101325, true}, {"mmHg", ukPressure, 133.322387415, true},
    {"psi", ukPressure, 6894.75729316836, true}, {"Torr", ukPressure, 101325.0 / 760, true},
    {"N", ukForce, 1, true}, {"dyn", ukForce, 1e-5, true}, {"dy", ukForce, 1e-5, true},
    {"lbf", ukForce, 4.4482216152605, false}, {"pond", ukForce, 0.00980665, true},
    {"J", ukEnergy, 1, true}, {"e", ukEnergy, 1e-7, true}, {"c", ukEnergy, 4.184, true},
    {"cal", ukEnergy, 4.1868, true}, {"eV", ukEnergy, 1.602176634e-19, true},
    {"ev", ukEnergy, 1.602176634e-19, true}, {"HPh", ukEnergy, 2684519.537696173, false},
    {"hh", ukEnergy, 2684519.537696173, false}, {"Wh", ukEnergy, 3600, true}, {"wh", ukEnergy, 3600, true},
    {"flb", ukEnergy, 1.3558179483314, false}, {"BTU", ukEnergy, 1055.05585262, false},
    {"btu", ukEnergy, 1055.05585262, false},
    {"HP", ukPower, 745.69987158227, false}, {"h", ukPower, 745.69987158227, false},
    {"PS", ukPower, 735.49875, false}, {"W", ukPower, 1, true}, {"w", ukPower, 1, true},
    {"T", ukMagnetism, 1, true}, {"ga", ukMagnetism, 1e-4, true},
    {"C", ukTemperature, 1, false}, {"cel", ukTemperature, 1, false}, {"F", ukTemperature, 1, false},
    {"fah", ukTemperature, 1, false}, {"K", ukTemperature, 1, true}, {"kel", ukTemperature, 1, true},
    {"Rank", ukTemperature, 1, false}, {"Reau", ukTemperature, 1, false},
    {"l", ukVolume, 1e-3, true}, {"L", ukVolume, 1e-3, true}, {"lt", ukVolume, 1e-3, true},
    {"tsp", ukVolume, 4.92892159375e-6, false}, {"tspm", ukVolume, 5e-6, false},
    {"tbs", ukVolume, 1.478676478125e-5, false}, {"oz", ukVolume, 2.95735295625e-5, false},
    {"cup", ukVolume, 2.365882365e-4, false}, {"pt", ukVolume, 4.73176473e-4, false},
    {"us_pt", ukVolume, 4.73176473e-4, false}, {"uk_pt", ukVolume, 5.6826125e-4, false},
    {"qt", ukVolume, 9.46352946e-4, false}, {"uk_qt", ukVolume, 1.1365225e-3, false},
    {"gal", ukVolume, 3.785411784e-3, false}, {"uk_gal", ukVolume, 4.54609e-3, false},
    {"m3", ukVolume, 1, true, 3}, {"ang3", ukVolume, 1e-30, true, 3},
    {"mi3", ukVolume, 4168181825.440579584, false}, {"yd3", ukVolume, 0.764554857984, false},
    {"ft3", ukVolume, 0.028316846592, false}, {"in3", ukVolume, 1.6387064e-5, false},
    {"barrel", ukVolume, 0.158987294928, false}, {"bushel", ukVolume, 0.03523907016688, false},
    {"regton", ukVolume, 2.8316846592, false}, {"GRT", ukVolume, 2.8316846592, false},
    {"MTON", ukVolume, 1.13267386368, false},
    {"m2", ukArea, 1, true, 2}, {"ang2", ukArea, 1e-20, true, 2}, {"mi2", ukArea, 2589988.110336, false},
    {"Nmi2", ukArea, 3429904, false}, {"in2", ukArea, 6.4516e-4, false}, {"ft2", ukArea, 0.09290304, false},
    {"yd2", ukArea, 0.83612736, false}, {"Morgen", ukArea, 2500, false}, {"ar", ukArea, 100, true},
    {"uk_acre", ukArea, 4046.8564224, false}, {"us_acre", ukArea, 4046.872609874252, false},
    {"ha", ukArea, 10000, false},
    {"bit", ukInformation, 1, true}, {"byte", ukInformation, 8, true},
    {"m/s", ukSpeed, 1, true}, {"m/sec", ukSpeed, 1, true}, {"m/h", ukSpeed, 1.0 / 3600, true},
    {"m/hr", ukSpeed, 1.0 / 3600, true}, {"mph", ukSpeed, 0.44704, false},
    {"kn", ukSpeed, 1852.0 / 3600, false}, {"admkn", ukSpeed, 1853.184 / 3600, false},
};

// A unit prefix and the multiplier it applies.
struct TPrefix {
  const char* Text;
  double Factor;
};
// The "i" prefixes are powers of 1024 and apply only to information units. Two-letter entries come
// first, so "da" is tried before "d".
const TPrefix kPrefixes[] = {
    {"Yi", 1208925819614629174706176.0}, {"Zi", 1180591620717411303424.0}, {"Ei", 1152921504606846976.0},
    {"Pi", 1125899906842624.0}, {"Ti", 1099511627776.0}, {"Gi", 1073741824.0}, {"Mi", 1048576.0},
    {"ki", 1024.0}, {"da", 10}, {"Y", 1e24}, {"Z", 1e21}, {"E", 1e18}, {"P", 1e15}, {"T", 1e12},
    {"G", 1e9}, {"M", 1e6}, {"k", 1e3}, {"h", 1e2}, {"e", 10}, {"d", 1e-1}, {"c", 1e-2},
    {"m", 1e-3}, {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15}, {"a", 1e-18}, {"z", 1e-21},
    {"y", 1e-24}};

// A unit name with an optional prefix; the plain name wins over a prefixed reading.
bool FindUnit(const std::string& name, const TUnit*& unit, double& factor) {
  // The exact pass comes first, so "pc" is parsec rather than pico + "c", which also takes
  // prefixes.
  for (const TUnit& u : kUnits)
    if (name == u.Name) {
      unit = &u;
      factor = u.Factor;
      return true;
    }
  // Prefixes are tried in table order, and the first one that leaves a known prefixable unit wins.
  for (const TPrefix& p : kPrefixes) {
    std::string text = p.Text;
    // The name must be longer than the prefix, so a bare prefix is never a unit.
    if (name.size() <= text.size() || name.compare(0, text.size(), text) != 0) continue;
    bool binary = text.size() == 2 && text[1] == 'i';
    std::string rest = name.substr(text.size());
    for (const TUnit& u : kUnits)
      if (rest == u.Name && u.Prefixes && (!binary || u.Kind == ukInformation)) {
        unit = &u;
        // The prefix is raised to the unit's power: "km" gives 1e3, "cm2" gives (1e-2)^2 = 1e-4,
        // and "kibyte" gives 8 × 1024 bits.
        factor = u.Factor * std::pow(p.Factor, u.Power);
        return true;
      }
  }
  return false;
}

// Temperatures through kelvin.
double ToKelvin(const std::string& name, double x, double factor) {
  // The factor is used only for kelvin; the other scales are recognised by name. For example, 212
  // F gives (212 - 32) × 5 / 9 + 273.15 = 373.15.
  if (name == "C" || name == "cel") return x + 273.15;
  if (name == "F" || name == "fah") return (x - 32) * 5 / 9 + 273.15;
  if (name == "Rank") return x * 5 / 9;
  if (name == "Reau") return x * 1.25 + 273.15;
  return x * factor;  // kelvin, possibly prefixed
}
// Inverse of ToKelvin, name by name; a kelvin target divides by its factor.
double FromKelvin(const std::string& name, double k, double factor) {
  if (name == "C" || name == "cel") return k - 273.15;
  if (name == "F" || name == "fah") return (k - 273.15) * 9 / 5 + 32;
  if (name == "Rank") return k * 9 / 5;
  if (name == "Reau") return (k - 273.15) / 1.25;
  return k / factor;
}

void FnConvert(TResult& r, const TScalar& a) {
  double x = a.Number(0);
  const TUnit *from, *to;
  double f1, f2;
  // Unknown units and units of different kinds give errArgError.
  if (!FindUnit(a.Text(1), from, f1) || !FindUnit(a.Text(2), to, f2) || from->Kind != to->Kind)
    return MakeErrorResult(r, errArgError);
  if (from->Kind == ukTemperature) {
    // Prefixed kelvin keep their factor; the other scales have none.
    double k1 = std::string(from->Name) == "K" || std::string(from->Name) == "kel" ? f1 : 1;
    double k2 = std::string(to->Name) == "K" || std::string(to->Name) == "kel" ? f2 : 1;
    return MakeFloatResult(r, FromKelvin(to->Name, ToKelvin(from->Name, x, k1), k2));
  }
  // Other kinds scale through the base unit: 1 mi to km is 1 × 1609.344 / 1000 = 1.609344.
  MakeFloatResult(r, x * f1 / f2);
}

// ---- Complex numbers -----------------------------------------------------------------------------------

using TComplex = std::complex<double>;

// "3+4i", "-2.5e3-1.5j", "i", "-j", "7": false when the text is not a complex number.
bool ParseComplex(std::string_view t, TComplex& z, char& suffix) {
  // suffix stays 0 when the text has no i or j; empty text is the number 0.
  suffix = 0;
  if (t.empty()) {
    z = 0;
    return true;
  }
  char last = t.back();
  // Without a suffix, the text must be a plain number with no spaces.
  if (last != 'i' && last != 'j') {
    double x;
    if (!TextToFloat(t, x) || t.find_first_of(" ") != std::string_view::npos) return false;
    z = x;
    return true;
  }
  suffix = last;
  std::string_view body = t.substr(0, t.size() - 1);
  // The imaginary part starts at the last sign that is not part of an exponent.
  size_t split = std::string_view::npos;
  // Scans backwards for the split. "-2.5e3-1.5" splits at the second minus, giving "-2.5e3" and
  // "-1.5", while "1e-5" has only an exponent sign and stays whole.
  for (size_t i = body.size(); i-- > 0;) {
    if ((body[i] == '+' || body[i] == '-') && !(i > 0 && (body[i - 1] == 'e' || body[i - 1] == 'E'))) {
      split = i;
      break;
    }
  }
  std::string_view re = split == std::string_view::npos ? std::string_view() : body.substr(0, split);
  // With no split the whole body is imaginary: "4i" is 0 + 4i, and "1e-5i" is 0 + 1e-5i.
  std::string_view im = split == std::string_view::npos ? body : body.substr(split);
  double x = 0, y;
  if (!re.empty() && !TextToFloat(re, x)) return false;
  // A bare sign or nothing stands for one: "i" is 1i, "3+i" is 3 + 1i, and "-j" is -1j.
  if (im.empty() || im == "+") y = 1;
  else if (im == "-") y = -1;
  else if (!TextToFloat(im, y) || im.find(' ') != std::string_view::npos) return false;
  z = TComplex(x, y);
  return true;
}

std::string ComplexNumber(double x) {
  char buf[32];
  // 15 significant digits hide most binary rounding, so 0.1 + 0.2 prints as 0.3.
  std::snprintf(buf, sizeof buf, "%.15g", x);
  std::string s = buf;
  size_t e = s.find('e');
  if (e != std::string::npos) {
    // "1e+20" as "1E+20".
    s[e] = 'E';
  }
  return s;
}

std::string FormatComplex(TComplex z, char suffix) {
  double x = z.real(), y = z.imag();
  // Values within rounding noise of zero are zero.
  if (std::fabs(x) < 1e-15 * std::fabs(y)) x = 0;
  // The test is relative: x = 1e-17 with y = 1 drops x and gives "i".
  if (std::fabs(y) < 1e-15 * std::fabs(x)) y = 0;
  // Adding 0.0 turns -0.0 into +0.0, so no "-0" is printed.
  x += 0.0;
  y += 0.0;
  // A value with no imaginary part prints as a plain number without a suffix.
  if (y == 0) return ComplexNumber(x);
  std::string s = x != 0 ? ComplexNumber(x) : "";
  // A unit imaginary part omits the digit, so 3 - 1i prints as "3-i". Negative parts bring their
  // own minus, and "+" is added only between a real part and a positive imaginary one, so 0 + 4i
  // is "4i".
  std::string im = y == 1 ? "" : y == -1 ? "-" : ComplexNumber(y);
  if (x != 0 && y > 0) s += "+";
  // With no suffix recorded, i is used.
  return s + im + (suffix ? suffix : 'i');
}

// Reads complex arguments and remembers the suffix they agree on.
class TComplexReader {
 public:
  // Cell references are resolved first; errors are passed on, booleans give errWrongType, and
  // TextArg fills result itself when it fails. Each failure sets result and returns false through
  // the comma operator.
  bool Read(const TResult& a, TComplex& z, TResult& result) {
    TResult v;
    DereferenceCell(a, v);
    if (v.ResultType == rtError) return MakeErrorResult(result, v.ErrorValue), false;
    if (v.ResultType == rtBoolean) return MakeErrorResult(result, errWrongType), false;
    std::string t;
    if (!TextArg(v, t, result)) return false;
    char s;
    if (!ParseComplex(t, z, s)) return MakeErrorResult(result, errOverflow), false;
    // Suffixes must agree across all reads of one reader: "3+4i" then "1+2j" gives errWrongType,
    // while plain numbers fit either.
    if (s && suffix_ && s != suffix_) return MakeErrorResult(result, errWrongType), false;
    if (s) suffix_ = s;
    return true;
  }
  // Stays 0 until some argument carries a suffix.
  char Suffix() const { return suffix_; }

 private:
  char suffix_ = 0;
};

// An infinite or NaN part becomes errOverflow instead of text.
void Answer(TResult& result, TComplex z, char suffix) {
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return MakeErrorResult(result, errOverflow);
  MakeStringResult(result, FormatComplex(z, suffix));
}

void FnComplex(TResult& r, const TScalar& a) {
  // The suffix defaults to "i", and empty text also means "i"; only lower-case "i" or "j" are
  // accepted.
  std::string suffix = a.Has(2) ? a.Text(2) : "i";
  if (suffix.empty()) suffix = "i";
  if (suffix != "i" && suffix != "j") return MakeErrorResult(r, errWrongType);
  Answer(r, TComplex(a.Number(0), a.Number(1)), suffix[0]);
}

// One complex argument in, a number or a complex number out.
template <class F>
void ComplexToNumber(TResult& result, const TArgs& args, F f) {
  // A fresh reader per call, so the suffix only has to agree within one formula call.
  TComplexReader reader;
  TComplex z;
  if (reader.Read(args[0], z, result)) MakeFloatResult(result, f(z));
}
template <class F>
void ComplexToComplex(TResult& result, const TArgs& args, F f) {
  TComplexReader reader;
  TComplex z;
  if (!reader.Read(args[0], z, result)) return;
  Answer(result, f(z), reader.Suffix());
}

void FnImAbs(TResult& r, const TArgs& a) { ComplexToNumber(r, a, [](TComplex z) { return std::abs(z); }); }
void FnImReal(TResult& r, const TArgs& a) { ComplexToNumber(r, a, [](TComplex z) { return z.real(); }); }
void FnImaginary(TResult& r, const TArgs& a) { ComplexToNumber(r, a, [](TComplex z) { return z.imag(); }); }
void FnImArgument(TResult& result, const TArgs& args) {
  TComplexReader reader;
  TComplex z;
  if (!reader.Read(args[0], z, result)) return;
  // The argument of 0 is undefined, so it gives division by zero; otherwise std::arg returns an
  // angle in (-pi, pi].
  if (z == TComplex(0, 0)) return MakeErrorResult(result, errDivideByZero);
  MakeFloatResult(result, std::arg(z));
}
void FnImConjugate(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::conj(z); }); }
void FnImExp(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::exp(z); }); }
void FnImSqrt(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::sqrt(z); }); }
void FnImSin(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::sin(z); }); }
void FnImCos(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::cos(z); }); }
void FnImTan(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::tan(z); }); }
void FnImSinh(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::sinh(z); }); }
void FnImCosh(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return std::cosh(z); }); }
// Sec and sech need no zero check, because cos(0) and cosh(0) are 1.
void FnImSec(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return 1.0 / std::cos(z); }); }
void FnImSech(TResult& r, const TArgs& a) { ComplexToComplex(r, a, [](TComplex z) { return 1.0 / std::cosh(z); }); }

// Logarithms and reciprocals of 0 have no value.
template <class F>
void NonZeroComplex(TResult& result, const TArgs& args, F f) {
  // Zero is rejected before f runs, so log(0) and 1/sin(0) are never evaluated.
  TComplexReader reader;
  TComplex z;
  if (!reader.Read(args[0], z, result)) return;
  if (z == TComplex(0, 0)) return MakeErrorResult(result, errOverflow);
  Answer(result, f(z), reader.Suffix());
}
void FnImLn(TResult& r, const TArgs& a) { NonZeroComplex(r, a, [](TComplex z) { return std::log(z); }); }
// Logarithms in other bases divide the complex natural logarithm by the real logarithm of the
// base.
void FnImLog10(TResult& r, const TArgs& a) { NonZeroComplex(r, a, [](TComplex z) { return std::log(z) / std::log(10.0); }); }
void FnImLog2(TResult& r, const TArgs& a) { NonZeroComplex(r, a, [](TComplex z) { return std::log(z) / std::log(2.0); }); }
void FnImCsc(TResult& r, const TArgs& a) { NonZeroComplex(r, a, [](TComplex z) { return 1.0 / std::sin(z); }); }
void FnImCsch(TResult& r, const TArgs& a) { NonZeroComplex(r, a, [](TComplex z) { return 1.0 / std::sinh(z); }); }
void FnImCot(TResult& r, const TArgs& a) { NonZeroComplex(r, a, [](TComplex z) { return std::cos(z) / std::sin(z); }); }

void FnImPower(TResult& result, const TArgs& args) {
  TComplexReader reader;
  TComplex z;
  double n;
  // Both reads set result on failure, so returning is enough.
  if (!reader.Read(args[0], z, result) || !NumberArg(args[1], n, result)) return;
  // 0 raised to a positive power is 0; a zero or negative power gives errOverflow.
  if (z == TComplex(0, 0)) {
    if (n <= 0) return MakeErrorResult(result, errOverflow);
    return Answer(result, 0, reader.Suffix());
  }
  // Polar form keeps whole powers of pure numbers exact enough.
  double r = std::pow(std::abs(z), n), t = std::arg(z) * n;
  // For "2i" squared, r = 4 and t = pi. This gives -4 plus an imaginary part near 5e-16, which
  // FormatComplex drops, so the answer is "-4".
  Answer(result, TComplex(r * std::cos(t), r * std::sin(t)), reader.Suffix());
}

void FnImDiv(TResult& result, const TArgs& args) {
  TComplexReader reader;
  TComplex a, b;
  // One reader serves both arguments, so their suffixes must match.
  if (!reader.Read(args[0], a, result) || !reader.Read(args[1], b, result)) return;
  // Division by a zero complex number gives errOverflow.
  if (b == TComplex(0, 0)) return MakeErrorResult(result, errOverflow);
  Answer(result, a / b, reader.Suffix());
}

void FnImSub(TResult& result, const TArgs& args) {
  TComplexReader reader;
  TComplex a, b;
  if (!reader.Read(args[0], a, result) || !reader.Read(args[1], b, result)) return;
  Answer(result, a - b, reader.Suffix());
}

// IMSUM and IMPRODUCT over values and ranges; blank cells are left out.
template <class F>
void ComplexFold(TResult& result, const TArgs& args, TComplex start, F f) {
  // One reader spans every argument and every range cell, so all suffixes in the call must agree.
  // acc starts at 0 for IMSUM and 1 for IMPRODUCT, and that start is the answer when nothing is
  // read.
  TComplexReader reader;
  TComplex acc = start;
  for (const TResult& a : args) {
    if (a.ResultType == rtCellRange) {
      const TsCellRange3d& rg = a.CellRange;
      // Cells come from the sheet SheetOfIndex finds for the range's first sheet index; no sheet
      // gives errIllegalRef.
      TsWorksheet* sheet = SheetOfIndex(a, rg.Sheet1);
      if (!sheet) return MakeErrorResult(result, errIllegalRef);
      for (TCell* cell : sheet->Cells.GetRangeEnumerator(rg.Row1, rg.Col1, rg.Row2, rg.Col2)) {
        // Empty cells are skipped entirely.
        if (cell->ContentType == cctEmpty) continue;
        TResult ref;
        // Each cell becomes a cell reference on that sheet, so Read dereferences it just like a
        // direct reference argument.
        MakeCellResult(ref, cell->Row, cell->Col);
        ref.Worksheet = sheet;
        TComplex z;
        if (!reader.Read(ref, z, result)) return;
        acc = f(acc, z);
      }
      continue;
    }
    // Omitted arguments are skipped as well.
    if (a.ResultType == rtMissingArg) continue;
    TComplex z;
    if (!reader.Read(a, z, result)) return;
    acc = f(acc, z);
  }
  Answer(result, acc, reader.Suffix());
}
void FnImSum(TResult& r, const TArgs& a) { ComplexFold(r, a, 0, [](TComplex x, TComplex y) { return x + y; }); }
void FnImProduct(TResult& r, const TArgs& a) { ComplexFold(r, a, 1, [](TComplex x, TComplex y) { return x * y; }); }

}  // namespace

void RegisterEngineeringFunctions(TsFunctionRegistry& r) {
  // Handlers taking TArgs (the "V", "VV", "VF" and "?+" signatures) read their own arguments
  // through TComplexReader; the rest receive TsScalarArgs. Some handlers serve two names, such as
  // ERFC and ERFC.PRECISE.
  static const TsBuiltinDef kDefs[] = {
      {"BESSELI", 'F', "FF", 255, FnBesselI},
      {"BESSELJ", 'F', "FF", 255, FnBesselJ},
      {"BESSELK", 'F', "FF", 255, FnBesselK},
      {"BESSELY", 'F', "FF", 255, FnBesselY},
      {"BIN2DEC", 'F', "S", 255, FnBin2Dec},
      {"BIN2HEX", 'S', "Sf", 255, FnBin2Hex},
      {"BIN2OCT", 'S', "Sf", 255, FnBin2Oct},
      {TsBuiltinDef("_xlfn.BITAND", 'F', "FF", 255, FnBitAnd).Ods("BITAND")},
      {TsBuiltinDef("_xlfn.BITLSHIFT", 'F', "FF", 255, FnBitLShift).Ods("BITLSHIFT")},
      {TsBuiltinDef("_xlfn.BITOR", 'F', "FF", 255, FnBitOr).Ods("BITOR")},
      {TsBuiltinDef("_xlfn.BITRSHIFT", 'F', "FF", 255, FnBitRShift).Ods("BITRSHIFT")},
      {TsBuiltinDef("_xlfn.BITXOR", 'F', "FF", 255, FnBitXor).Ods("BITXOR")},
      {"COMPLEX", 'S', "FFs", 255, FnComplex},
      {"CONVERT", 'F', "FSS", 255, FnConvert},
      {"DEC2BIN", 'S', "Ff", 255, FnDec2Bin},
      {"DEC2HEX", 'S', "Ff", 255, FnDec2Hex},
      {"DEC2OCT", 'S', "Ff", 255, FnDec2Oct},
      {"DELTA", 'F', "Ff", 255, FnDelta},
      {"ERF", 'F', "Ff", 255, FnErf},
      {TsBuiltinDef("_xlfn.ERF.PRECISE", 'F', "F", 255, FnErfPrecise).Ods("COM.MICROSOFT.ERF.PRECISE")},
      {"ERFC", 'F', "F", 255, FnErfc},
      {TsBuiltinDef("_xlfn.ERFC.PRECISE", 'F', "F", 255, FnErfc).Ods("COM.MICROSOFT.ERFC.PRECISE")},
      {"GESTEP", 'F', "Ff", 255, FnGeStep},
      {"HEX2BIN", 'S', "Sf", 255, FnHex2Bin},
      {"HEX2DEC", 'F', "S", 255, FnHex2Dec},
      {"HEX2OCT", 'S', "Sf", 255, FnHex2Oct},
      {"IMABS", 'F', "V", 255, FnImAbs},
      {"IMAGINARY", 'F', "V", 255, FnImaginary},
      {"IMARGUMENT", 'F', "V", 255, FnImArgument},
      {"IMCONJUGATE", 'S', "V", 255, FnImConjugate},
      {"IMCOS", 'S', "V", 255, FnImCos},
      {TsBuiltinDef("_xlfn.IMCOSH", 'S', "V", 255, FnImCosh).Ods("IMCOSH")},
      {TsBuiltinDef("_xlfn.IMCOT", 'S', "V", 255, FnImCot).Ods("IMCOT")},
      {TsBuiltinDef("_xlfn.IMCSC", 'S', "V", 255, FnImCsc).Ods("IMCSC")},
      {TsBuiltinDef("_xlfn.IMCSCH", 'S', "V", 255, FnImCsch).Ods("IMCSCH")},
      {"IMDIV", 'S', "VV", 255, FnImDiv},
      {"IMEXP", 'S', "V", 255, FnImExp},
      {"IMLN", 'S', "V", 255, FnImLn},
      {"IMLOG10", 'S', "V", 255, FnImLog10},
      {"IMLOG2", 'S', "V", 255, FnImLog2},
      {"IMPOWER", 'S', "VF", 255, FnImPower},
      {"IMPRODUCT", 'S', "?+", 255, FnImProduct},
      {"IMREAL", 'F', "V", 255, FnImReal},
      {TsBuiltinDef("_xlfn.IMSEC", 'S', "V", 255, FnImSec).Ods("IMSEC")},
      {TsBuiltinDef("_xlfn.IMSECH", 'S', "V", 255, FnImSech).Ods("IMSECH")},
      {"IMSIN", 'S', "V", 255, FnImSin},
      {TsBuiltinDef("_xlfn.IMSINH", 'S', "V", 255, FnImSinh).Ods("IMSINH")},
      {"IMSQRT", 'S', "V", 255, FnImSqrt},
      {"IMSUB", 'S', "VV", 255, FnImSub},
      {"IMSUM", 'S', "?+", 255, FnImSum},
      {TsBuiltinDef("_xlfn.IMTAN", 'S', "V", 255, FnImTan).Ods("IMTAN")},
      {"OCT2BIN", 'S', "Sf", 255, FnOct2Bin},
      {"OCT2DEC", 'F', "S", 255, FnOct2Dec},
      {"OCT2HEX", 'S', "Sf", 255, FnOct2Hex},
  };
  // Every entry of the table goes into the engineering category.
  r.Add(bcEngineering, kDefs);
}

}  // namespace cellora
