// Identifier definitions: the functions a formula may call and the variables (defined names) it may
// refer to. Built-in and program functions live in one process-wide registry; each parser adds its
// own small table of defined names on top.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/set.h"
#include "base/types.h"
#include "formula/expression_result.h"
#include "model/formula_engine_link.h"

namespace cellora {

class TsExpressionParser;

enum TsExprIdentifierType : uint8_t { itVariable, itFunctionCallBack, itFunctionHandler };

// Order is significant; categories added later come after bcUser.
enum TsBuiltInExprCategory : uint8_t {
  bcMath, bcStatistics, bcStrings, bcLogical, bcDateTime, bcLookup, bcInfo, bcUser,
  bcFinancial, bcEngineering
};
using TsBuiltInExprCategories = TSet<TsBuiltInExprCategory, uint16_t>;
inline constexpr TsBuiltInExprCategories kAllBuiltInCategories =
    TsBuiltInExprCategories::FromBits(0x3FF);

// Plain callback and method callback share the signature; a method is any callable.
using TsExprFunctionCallBack = void (*)(TsExpressionResult& result, const TsExprParameterArray& args);
using TsExprFunctionEvent =
    std::function<void(TsExpressionResult& result, const TsExprParameterArray& args)>;

// Arguments of a function that decides itself which arguments to evaluate (IF, IFS, IFERROR):
// evaluating only the branch that is returned saves work and keeps calls to remote services out
// of branches that are not taken.
class TsLazyArguments {
 public:
  virtual ~TsLazyArguments() = default;
  virtual int Count() const = 0;
  // Evaluates argument i (0-based) into `out`; a missing argument gives rtMissingArg.
  virtual void Evaluate(int i, TsExpressionResult& out) = 0;
  // The name written as argument i when it is a bare name (LET's parameters), without its file
  // prefix; empty otherwise.
  virtual std::string NameAt(int i) const {
    (void)i;
    return {};
  }
  // Gives a name a value for the arguments evaluated after it; the binding ends with the call.
  virtual void BindName(const std::string& name, const TsExpressionResult& value) {
    (void)name;
    (void)value;
  }
  // True while the call is evaluated in array mode (formula/arrays.h).
  virtual bool ArrayMode() const { return false; }
};
using TsLazyFunction = void (*)(TsExpressionResult& result, TsLazyArguments& args);

// Arguments already converted by the parameter letters (builtins/arguments.h): the body of a
// function with plain number, text and truth arguments only computes.
class TsScalarArgs;
using TsScalarFunction = void (*)(TsExpressionResult& result, const TsScalarArgs& args);

class TsExprIdentifierDefs;

// What a recalculation must know about a function beyond its arguments' values.
enum TsFunctionTrait : uint8_t {
  // Its result can change without any cell changing (RAND, NOW, INDIRECT): a formula that calls
  // it is recalculated after every change.
  ftVolatile,
  // Its result depends on where its own cell or its references are, not only on their values
  // (ROW, COLUMN, ADDRESS): a formula that calls it is recalculated when inserting or deleting
  // rows or columns moves it or its references.
  ftReadsPosition
};
using TsFunctionTraits = TSet<TsFunctionTrait, uint8_t>;

class TsExprIdentifierDef {
 public:
  explicit TsExprIdentifierDef(TsExprIdentifierDefs* owner = nullptr) : owner_(owner) {}
  virtual ~TsExprIdentifierDef() = default;

  TsExprIdentifierType IdentifierType = itVariable;
  int32_t ExcelCode = -1;
  bool VariableArgumentCount = false;
  TsFunctionTraits Traits;
  TsExprFunctionEvent OnGetFunctionValue;
  TsExprFunctionCallBack FunctionCallBack = nullptr;
  TsLazyFunction LazyFunction = nullptr;  // when set, used instead of the callbacks
  TsScalarFunction ScalarFunction = nullptr;  // when set, called with converted arguments
  // The name in OpenDocument formulas where it is not Name without its "_xlfn." prefix.
  std::string OdsName;
  TsExpressionResult FValue;              // value of a variable; its ResultType is the result type

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  const std::string& ParameterTypes() const { return parameterTypes_; }
  void SetParameterTypes(const std::string& types);
  TsResultType ResultType() const { return FValue.ResultType; }
  void SetResultTypeLetter(char letter);
  std::string Value() const;
  void SetValue(const std::string& text);

  int ArgumentCount() const;
  bool IsOptionalArgument(int position) const;  // position counted from 1
  bool HasFixedArgumentCount() const;
  // Smallest number of arguments a call must write (the required listed parameters).
  int RequiredArgumentCount() const;

 private:
  TsExprIdentifierDefs* owner_;
  std::string name_;
  std::string parameterTypes_;
};

class TsBuiltInExprIdentifierDef : public TsExprIdentifierDef {
 public:
  using TsExprIdentifierDef::TsExprIdentifierDef;
  TsBuiltInExprCategory Category = bcUser;
};

// Maps a result/parameter letter to its type; throws EExprParser for an invalid letter.
TsResultType CharToResultType(char letter);

// An owned collection of definitions; later entries shadow earlier ones of the same name.
class TsExprIdentifierDefs {
 public:
  explicit TsExprIdentifierDefs(TsExpressionParser* parser = nullptr) : parser_(parser) {}
  TsExprIdentifierDefs(const TsExprIdentifierDefs&) = delete;
  TsExprIdentifierDefs& operator=(const TsExprIdentifierDefs&) = delete;
  virtual ~TsExprIdentifierDefs() = default;

  TsExprIdentifierDef* AddFunction(const std::string& name, char resultType,
                                   const std::string& paramTypes, int32_t excelCode,
                                   TsExprFunctionCallBack callBack);
  TsExprIdentifierDef* AddFunction(const std::string& name, char resultType,
                                   const std::string& paramTypes, int32_t excelCode,
                                   TsExprFunctionEvent handler);
  TsExprIdentifierDef* AddVariable(const std::string& name, const TsCellRange3d& range);

  int IndexOfIdentifier(std::string_view name) const;
  TsExprIdentifierDef* FindIdentifier(std::string_view name) const;
  TsExprIdentifierDef* IdentifierByName(std::string_view name) const;
  int IndexOfIdentifier(int32_t excelCode) const;
  TsExprIdentifierDef* FindIdentifier(int32_t excelCode) const;

  int Count() const { return static_cast<int>(items_.size()); }
  TsExprIdentifierDef* Item(int index) const { return items_[static_cast<size_t>(index)].get(); }
  void Clear();

 protected:
  virtual std::unique_ptr<TsExprIdentifierDef> NewItem() {
    return std::make_unique<TsExprIdentifierDef>(this);
  }
  TsExprIdentifierDef* AddItem(const std::string& name);
  void Changed();

 private:
  friend class TsExprIdentifierDef;
  TsExpressionParser* parser_;
  std::vector<std::unique_ptr<TsExprIdentifierDef>> items_;
  // Upper-case name -> newest definition; kept in step with items_.
  std::unordered_map<std::string, TsExprIdentifierDef*> byName_;
};

class TsBuiltInExprIdentifierDefs : public TsExprIdentifierDefs {
 protected:
  std::unique_ptr<TsExprIdentifierDef> NewItem() override {
    return std::make_unique<TsBuiltInExprIdentifierDef>(this);
  }
};

// One row of a category's registration table. Functions introduced after the legacy formats
// are registered under the name XLSX files store ("_xlfn.IFNA"); formulas typed without the
// prefix find them all the same.
struct TsBuiltinDef {
  constexpr TsBuiltinDef(const char* name, char resultType, const char* parameterTypes,
                         int32_t excelCode, TsExprFunctionCallBack callBack,
                         TsLazyFunction lazy = nullptr, TsFunctionTraits traits = {})
      : Name(name), ResultType(resultType), ParameterTypes(parameterTypes),
        ExcelCode(excelCode), CallBack(callBack), Lazy(lazy), Traits(traits) {}
  constexpr TsBuiltinDef(const char* name, char resultType, const char* parameterTypes,
                         int32_t excelCode, TsScalarFunction scalar, TsFunctionTraits traits = {})
      : Name(name), ResultType(resultType), ParameterTypes(parameterTypes),
        ExcelCode(excelCode), Scalar(scalar), Traits(traits) {}
  // The same row with the OpenDocument name of the function.
  constexpr TsBuiltinDef Ods(const char* odsName) const {
    TsBuiltinDef d = *this;
    d.OdsName = odsName;
    return d;
  }

  const char* Name;
  char ResultType;
  const char* ParameterTypes;
  int32_t ExcelCode;
  TsExprFunctionCallBack CallBack = nullptr;
  TsLazyFunction Lazy = nullptr;
  TsScalarFunction Scalar = nullptr;
  TsFunctionTraits Traits = {};
  const char* OdsName = nullptr;
};

class TsBuiltInExpressionManager {
 public:
  TsBuiltInExprIdentifierDef* AddFunction(TsBuiltInExprCategory category, const std::string& name,
                                          char resultType, const std::string& paramTypes,
                                          int32_t excelCode, TsExprFunctionCallBack callBack);
  TsBuiltInExprIdentifierDef* AddFunction(TsBuiltInExprCategory category, const std::string& name,
                                          char resultType, const std::string& paramTypes,
                                          int32_t excelCode, TsExprFunctionEvent handler);
  template <size_t N>
  void Add(TsBuiltInExprCategory category, const TsBuiltinDef (&defs)[N]) {
    for (const TsBuiltinDef& d : defs) AddTableEntry(category, d);
  }
  void AddTableEntry(TsBuiltInExprCategory category, const TsBuiltinDef& def);

  int IdentifierCount() const { return defs_.Count(); }
  TsBuiltInExprIdentifierDef* Identifier(int index) const;
  TsBuiltInExprIdentifierDef* FindIdentifier(std::string_view name) const;
  TsBuiltInExprIdentifierDef* FindIdentifier(int32_t excelCode) const;
  // The definition an OpenDocument formula means by `name` when that name is an OpenDocument
  // name of its own ("COM.MICROSOFT.IFS", "LEGACY.NORMSDIST", "FDIST"); nullptr otherwise.
  TsBuiltInExprIdentifierDef* FindOdsIdentifier(std::string_view name) const;
  // Changes whenever a definition is added; parsers use it to notice late registrations.
  uint64_t Generation() const { return generation_; }

 private:
  TsBuiltInExprIdentifierDefs defs_;
  std::unordered_map<std::string, TsBuiltInExprIdentifierDef*> byOdsName_;
  uint64_t generation_ = 0;
};

using TsFunctionRegistry = TsBuiltInExpressionManager;

// The process-wide registry, created on first use.
TsBuiltInExpressionManager& BuiltinIdentifiers();

// Registers a program function (category bcUser); the AI functions use this.
TsExprIdentifierDef* RegisterFunction(const std::string& name, char resultType,
                                      const std::string& paramTypes, int32_t excelCode,
                                      TsExprFunctionEvent handler);

// The name a function is written with in a dialect: as registered in the Excel dialects, without
// the "_xlfn." prefix for the user, and by its OpenDocument name in OpenDocument formulas.
std::string FunctionNameIn(const TsExprIdentifierDef& def, TsFormulaDialect dialect);
// "_xlfn." when the name starts with it (in any letter case), else "".
bool HasFilePrefix(std::string_view name);
inline constexpr std::string_view kFilePrefix = "_xlfn.";
// The prefix files store before the parameter names of LET ("_xlpm.x").
inline constexpr std::string_view kParameterPrefix = "_xlpm.";
// A LET parameter name without its file prefix.
std::string ParameterName(std::string_view name);

// Upper-cases ASCII letters (names are ASCII in practice; other bytes are kept).
std::string UpperName(std::string_view name);

}  // namespace cellora
