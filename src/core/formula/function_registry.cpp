/*
 * Holds the function and variable definitions that formulas resolve by name or by Excel code.
 * Letters describe result and parameter types: upper case means required, lower case means
 * optional, and a trailing '+' means a variable argument count. TsExprIdentifierDefs owns its
 * definitions and keeps a case-insensitive name index in step with them.
 * TsBuiltInExpressionManager fills such a collection from registration tables, adds an
 * OpenDocument-name index, and counts additions in a generation number.
 */
#include "formula/function_registry.h"

#include <fmt/printf.h>

#include <cctype>
#include <cstdlib>

#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora {

// Only ASCII a-z are changed, so two names that differ only in the case of other bytes stay
// distinct.
std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool HasFilePrefix(std::string_view name) {
  return name.size() >= kFilePrefix.size() &&
         UpperName(name.substr(0, kFilePrefix.size())) == UpperName(kFilePrefix);
}

// The strict comparison keeps a name that is exactly "_xlpm." whole, never reducing it to an empty
// string.
std::string ParameterName(std::string_view name) {
  if (name.size() > kParameterPrefix.size() &&
      UpperName(name.substr(0, kParameterPrefix.size())) == UpperName(kParameterPrefix))
    name.remove_prefix(kParameterPrefix.size());
  return std::string(name);
}

std::string FunctionNameIn(const TsExprIdentifierDef& def, TsFormulaDialect dialect) {
  const std::string& name = def.Name();
  if (dialect == fdExcelA1 || dialect == fdExcelR1C1) return name;
  if (dialect == fdOpenDocument && !def.OdsName.empty()) return def.OdsName;
  // OpenDocument without an own name falls through here as well: "_xlfn.IFNA" becomes "IFNA".
  return HasFilePrefix(name) ? name.substr(kFilePrefix.size()) : name;
}

TsResultType CharToResultType(char letter) {
  // The cast to unsigned char keeps bytes above 127 valid for toupper, and upper-casing lets an
  // optional (lower-case) letter map to the same type as a required one.
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'B': return rtBoolean;
    case 'I': return rtInteger;
    case 'F': return rtFloat;
    case 'D': return rtDateTime;
    case 'S': return rtString;
    case 'C': return rtCell;
    case 'R': return rtCellRange;
    case '?': return rtAny;
    case 'A': return rtAny;  // 'a': an optional argument of any type
    // One value of any type: ranges are intersected, arrays worked element by element.
    case 'V': return rtAny;
    default:
      throw EExprParser(fmt::sprintf(msg::kInvalidResultType, std::string(1, letter)));
  }
}

// --- TsExprIdentifierDef ---------------------------------------------------------------------

void TsExprIdentifierDef::SetName(const std::string& name) {
  // Returning early here keeps the duplicate check below from finding the definition itself. A new
  // item keeps its empty name, so an unnamed definition never enters the index.
  if (name == name_) return;
  // The check runs before any change, so a throw leaves both the name and the index as they were.
  if (!name.empty() && owner_ && owner_->IndexOfIdentifier(name) != -1)
    throw EExprParser(fmt::sprintf(msg::kDuplicateIdentifier, name));
  if (owner_) owner_->byName_.erase(UpperName(name_));
  name_ = name;
  if (owner_) {
    owner_->byName_[UpperName(name_)] = this;
    owner_->Changed();
  }
}

void TsExprIdentifierDef::SetParameterTypes(const std::string& types) {
  std::string t = types;
  bool variable = false;
  // "Fs+" leaves the types "Fs" and sets a variable count.
  if (!t.empty() && t.back() == '+') {
    t.pop_back();
    variable = true;
  }
  // All letters are validated before any field is set, so an invalid list throws and changes
  // nothing.
  for (char c : t) CharToResultType(c);
  parameterTypes_ = t;
  VariableArgumentCount = variable;
}

void TsExprIdentifierDef::SetResultTypeLetter(char letter) {
  // The value text is kept across a change of type: an integer 5 re-read as rtFloat becomes 5.0.
  std::string old = Value();
  FValue.ResultType = CharToResultType(letter);
  SetValue(old);
}

std::string TsExprIdentifierDef::Value() const {
  switch (FValue.ResultType) {
    case rtBoolean: return FValue.BoolValue ? "TRUE" : "FALSE";
    case rtInteger: return std::to_string(FValue.IntValue);
    case rtFloat: return FloatToGeneralText(FValue.FloatValue);
    case rtDateTime: return FloatToGeneralText(FValue.DateTimeValue);
    case rtString: return FValue.StrValue;
    // Cell, range and any-type values have no text form.
    default: return {};
  }
}

void TsExprIdentifierDef::SetValue(const std::string& text) {
  switch (FValue.ResultType) {
    case rtBoolean: FValue.BoolValue = text == "True"; break;
    // strtoll reads leading digits only, so "12abc" gives 12, and text with no number gives 0.
    case rtInteger: FValue.IntValue = text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10); break;
    case rtFloat:
    case rtDateTime: {
      double x = 0;
      // Text that does not parse stores 0 rather than leaving the old value.
      if (!TextToFloat(text, x)) x = 0;
      FValue.FloatValue = x;
      break;
    }
    case rtString: FValue.StrValue = text; break;
    default: break;
  }
}

int TsExprIdentifierDef::ArgumentCount() const {
  int n = static_cast<int>(parameterTypes_.size());
  // A negative count marks a variable number of arguments: the types "FF+" give -2.
  return VariableArgumentCount ? -n : n;
}

bool TsExprIdentifierDef::IsOptionalArgument(int position) const {
  if (position < 1 || position > static_cast<int>(parameterTypes_.size())) return false;
  char c = parameterTypes_[static_cast<size_t>(position - 1)];
  // A lower-case letter marks an optional argument, and a position outside the list is never
  // optional.
  return c >= 'a' && c <= 'z';
}

bool TsExprIdentifierDef::HasFixedArgumentCount() const {
  if (VariableArgumentCount) return false;
  for (char c : parameterTypes_)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

int TsExprIdentifierDef::RequiredArgumentCount() const {
  int n = static_cast<int>(parameterTypes_.size());
  while (n > 0 && IsOptionalArgument(n)) --n;
  return n;
}

// --- TsExprIdentifierDefs --------------------------------------------------------------------

TsExprIdentifierDef* TsExprIdentifierDefs::AddItem(const std::string& name) {
  // This lookup is case-insensitive, so "sum" clashes with "SUM".
  if (!name.empty() && IndexOfIdentifier(name) != -1)
    throw EExprParser(fmt::sprintf(msg::kDuplicateIdentifier, name));
  items_.push_back(NewItem());
  TsExprIdentifierDef* def = items_.back().get();
  try {
    def->SetName(name);
  } catch (...) {
    items_.pop_back();
    throw;
  }
  return def;
}

TsExprIdentifierDef* TsExprIdentifierDefs::AddFunction(const std::string& name, char resultType,
                                                       const std::string& paramTypes,
                                                       int32_t excelCode,
                                                       TsExprFunctionCallBack callBack) {
  // Letters are checked before AddItem, so an invalid letter adds no item; '+' is passed over
  // here.
  CharToResultType(resultType);
  for (char c : paramTypes)
    if (c != '+') CharToResultType(c);
  TsExprIdentifierDef* def = AddItem(name);
  def->IdentifierType = itFunctionCallBack;
  def->SetResultTypeLetter(resultType);
  def->ExcelCode = excelCode;
  def->FunctionCallBack = callBack;
  def->SetParameterTypes(paramTypes);
  return def;
}

TsExprIdentifierDef* TsExprIdentifierDefs::AddFunction(const std::string& name, char resultType,
                                                       const std::string& paramTypes,
                                                       int32_t excelCode,
                                                       TsExprFunctionEvent handler) {
  // This delegates with a null plain callback, then marks the definition as handler-based.
  TsExprIdentifierDef* def = AddFunction(name, resultType, paramTypes, excelCode,
                                         static_cast<TsExprFunctionCallBack>(nullptr));
  def->IdentifierType = itFunctionHandler;
  def->OnGetFunctionValue = std::move(handler);
  return def;
}

TsExprIdentifierDef* TsExprIdentifierDefs::AddVariable(const std::string& name,
                                                       const TsCellRange3d& range) {
  TsExprIdentifierDef* def = AddItem(name);
  def->IdentifierType = itVariable;
  def->FValue.ResultType = rtCellRange;
  def->FValue.CellRange = range;
  return def;
}

int TsExprIdentifierDefs::IndexOfIdentifier(std::string_view name) const {
  auto it = byName_.find(UpperName(name));
  if (it == byName_.end()) return -1;
  // The index holds only the newest definition of a name; its position is found by scanning from
  // the end.
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[static_cast<size_t>(i)].get() == it->second) return i;
  return -1;
}

TsExprIdentifierDef* TsExprIdentifierDefs::FindIdentifier(std::string_view name) const {
  auto it = byName_.find(UpperName(name));
  return it == byName_.end() ? nullptr : it->second;
}

TsExprIdentifierDef* TsExprIdentifierDefs::IdentifierByName(std::string_view name) const {
  TsExprIdentifierDef* def = FindIdentifier(name);
  if (!def) throw EExprParser(fmt::sprintf(msg::kUnknownIdentifier, name));
  return def;
}

int TsExprIdentifierDefs::IndexOfIdentifier(int32_t excelCode) const {
  // When several definitions share a code, scanning from the end returns the newest.
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[static_cast<size_t>(i)]->ExcelCode == excelCode) return i;
  return -1;
}

TsExprIdentifierDef* TsExprIdentifierDefs::FindIdentifier(int32_t excelCode) const {
  int i = IndexOfIdentifier(excelCode);
  return i < 0 ? nullptr : Item(i);
}

void TsExprIdentifierDefs::Clear() {
  items_.clear();
  byName_.clear();
  Changed();
}

// This hook has no body, so renames and Clear have no further effect through it.
void TsExprIdentifierDefs::Changed() {}

// --- TsBuiltInExpressionManager --------------------------------------------------------------

TsBuiltInExprIdentifierDef* TsBuiltInExpressionManager::AddFunction(
    TsBuiltInExprCategory category, const std::string& name, char resultType,
    const std::string& paramTypes, int32_t excelCode, TsExprFunctionCallBack callBack) {
  // The cast holds because defs_ is a TsBuiltInExprIdentifierDefs, whose NewItem creates
  // TsBuiltInExprIdentifierDef items.
  auto* def = static_cast<TsBuiltInExprIdentifierDef*>(
      defs_.AddFunction(name, resultType, paramTypes, excelCode, callBack));
  def->Category = category;
  // Each addition bumps the generation so that parsers can detect functions registered after they
  // were created.
  ++generation_;
  return def;
}

TsBuiltInExprIdentifierDef* TsBuiltInExpressionManager::AddFunction(
    TsBuiltInExprCategory category, const std::string& name, char resultType,
    const std::string& paramTypes, int32_t excelCode, TsExprFunctionEvent handler) {
  auto* def = static_cast<TsBuiltInExprIdentifierDef*>(
      defs_.AddFunction(name, resultType, paramTypes, excelCode, std::move(handler)));
  def->Category = category;
  ++generation_;
  return def;
}

void TsBuiltInExpressionManager::AddTableEntry(TsBuiltInExprCategory category,
                                               const TsBuiltinDef& d) {
  // Table rows go through the plain-callback overload even when CallBack is null; the lazy, scalar
  // and trait fields are set afterwards.
  TsBuiltInExprIdentifierDef* def =
      AddFunction(category, d.Name, d.ResultType, d.ParameterTypes, d.ExcelCode, d.CallBack);
  def->LazyFunction = d.Lazy;
  def->ScalarFunction = d.Scalar;
  def->Traits = d.Traits;
  if (d.OdsName) {
    def->OdsName = d.OdsName;
    // The OpenDocument name is indexed in upper case, so FindOdsIdentifier matches it in any
    // letter case.
    byOdsName_[UpperName(d.OdsName)] = def;
  }
}

TsBuiltInExprIdentifierDef* TsBuiltInExpressionManager::FindOdsIdentifier(
    std::string_view name) const {
  auto it = byOdsName_.find(UpperName(name));
  return it == byOdsName_.end() ? nullptr : it->second;
}

TsBuiltInExprIdentifierDef* TsBuiltInExpressionManager::Identifier(int index) const {
  return static_cast<TsBuiltInExprIdentifierDef*>(defs_.Item(index));
}

TsBuiltInExprIdentifierDef* TsBuiltInExpressionManager::FindIdentifier(std::string_view name) const {
  return static_cast<TsBuiltInExprIdentifierDef*>(defs_.FindIdentifier(name));
}

TsBuiltInExprIdentifierDef* TsBuiltInExpressionManager::FindIdentifier(int32_t excelCode) const {
  return static_cast<TsBuiltInExprIdentifierDef*>(defs_.FindIdentifier(excelCode));
}

TsBuiltInExpressionManager& BuiltinIdentifiers() {
  // A function-local static is created on the first call, and its initialization is thread-safe in
  // C++11 and later.
  static TsBuiltInExpressionManager manager;
  return manager;
}

TsExprIdentifierDef* RegisterFunction(const std::string& name, char resultType,
                                      const std::string& paramTypes, int32_t excelCode,
                                      TsExprFunctionEvent handler) {
  return BuiltinIdentifiers().AddFunction(bcUser, name, resultType, paramTypes, excelCode,
                                          std::move(handler));
}

}  // namespace cellora
