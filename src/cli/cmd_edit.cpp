// cellora-cli edit FILE [-o OUT] [--sheet NAME] ACTION...: runs the window's editing commands
// headless, in order, through one edit session, then writes OUT (or FILE) atomically. A failing
// action stops the run before anything is written.
#include <fmt/core.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_ai.h"
#include "cli_commands.h"
#include "cli_file_options.h"
#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "edit/row_col_commands.h"
#include "edit/sheet_commands.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::cli {

namespace {

constexpr const char* kEditUsage =
    "Usage: cellora-cli edit FILE [-o OUT] [--sheet NAME] [--from NAME] [--to NAME] ACTION...\n"
    "  Runs the actions on FILE in order, each as one undo step, then writes OUT (format by its\n"
    "  extension or --to) or, without -o, FILE itself in its own format. The file is replaced\n"
    "  only when complete; when an action fails nothing is written.\n"
    "Actions:\n"
    "  set CELL TEXT            type TEXT into CELL as in a cell (\"=\" starts a formula)\n"
    "  clear RANGE              clear the values and formulas of RANGE\n"
    "  insert-rows ROW [COUNT]  insert COUNT empty rows (default 1) at row ROW\n"
    "  delete-rows ROW [COUNT]  delete COUNT rows (default 1) from row ROW on\n"
    "  insert-cols COL [COUNT]  insert COUNT empty columns (default 1) at column COL\n"
    "  delete-cols COL [COUNT]  delete COUNT columns (default 1) from column COL on\n"
    "  add-sheet NAME           add a worksheet at the end; it becomes the active one\n"
    "  rename-sheet OLD NEW     rename a worksheet\n"
    "  delete-sheet NAME        delete a worksheet\n"
    "  undo, redo               take back the last action, do it again\n"
    "  ROW is a number from 1, COL a column name (B, AA). CELL and RANGE are A1 references\n"
    "  (B3, A1:C4) that may name their sheet (Sheet2!B3, 'My sheet'!A1:B2); without one they\n"
    "  work on the sheet named by --sheet, else on the active sheet. Options may also follow\n"
    "  the actions; --csv-delimiter C, --csv-encoding NAME and --csv-no-detect as for convert.\n"
    "  AI functions stay deferred: an edit never asks a service.\n";

enum TEditActionKind : uint8_t {
  eaSet,
  eaClear,
  eaInsertRows,
  eaDeleteRows,
  eaInsertCols,
  eaDeleteCols,
  eaAddSheet,
  eaRenameSheet,
  eaDeleteSheet,
  eaUndo,
  eaRedo
};

struct TEditActionDef {
  const char* Name;
  TEditActionKind Kind;
  const char* Arguments;  // for messages; the number of words is the number of arguments
  int ArgCount;
  bool TakesCount;
};

constexpr TEditActionDef kActionDefs[] = {
    {"set", eaSet, "CELL TEXT", 2, false},
    {"clear", eaClear, "RANGE", 1, false},
    {"insert-rows", eaInsertRows, "ROW", 1, true},
    {"delete-rows", eaDeleteRows, "ROW", 1, true},
    {"insert-cols", eaInsertCols, "COL", 1, true},
    {"delete-cols", eaDeleteCols, "COL", 1, true},
    {"add-sheet", eaAddSheet, "NAME", 1, false},
    {"rename-sheet", eaRenameSheet, "OLD NEW", 2, false},
    {"delete-sheet", eaDeleteSheet, "NAME", 1, false},
    {"undo", eaUndo, "", 0, false},
    {"redo", eaRedo, "", 0, false},
};

const TEditActionDef* FindAction(const std::string& name) {
  for (const TEditActionDef& def : kActionDefs)
    if (name == def.Name) return &def;
  return nullptr;
}

struct TEditAction {
  const TEditActionDef* Def = nullptr;
  std::vector<std::string> Args;
  std::string Sheet;              // of CELL or RANGE; empty: the default sheet
  TsCellRange Range;              // CELL or RANGE
  uint32_t Index = 0, Count = 1;  // of the lines

  bool IsRow() const { return Def->Kind == eaInsertRows || Def->Kind == eaDeleteRows; }
  std::string Text() const {
    std::string text = Def->Name;
    for (const std::string& a : Args) text += " " + a;
    return text;
  }
};

struct TEditOptions {
  bool Help = false;
  std::string File, Output, Sheet;
  std::vector<std::string> FileArgs;  // --from, --to and --csv-* for ParseFileOptions
  std::vector<TEditAction> Actions;
};

// A usage error; `what` is complete.
struct TUsageProblem {
  std::string What;
};

// --- Parsing -----------------------------------------------------------------------------------

bool IsOption(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// A COUNT after ROW or COL: a word that starts like a number (a negative one included, so that
// it is refused as a COUNT rather than taken for an option).
bool LooksLikeCount(const std::string& a) {
  size_t i = (!a.empty() && (a[0] == '-' || a[0] == '+')) ? 1 : 0;
  return i < a.size() && a[i] >= '0' && a[i] <= '9';
}

std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t max) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > max) return std::nullopt;
  return value;
}

// ROW or COL, and COUNT, into Index and Count; an error text, empty on success.
std::string ParseLines(TEditAction& action) {
  const bool isRow = action.IsRow();
  const uint32_t max = isRow ? kSheetMaxRows : kSheetMaxCols;
  const std::string& where = action.Args[0];
  if (isRow) {
    std::optional<uint32_t> row = ParseNumber(where, max);
    if (!row) return fmt::format("ROW must be a number from 1 to {}", max);
    action.Index = *row - 1;
  } else if (where.empty() || where[0] == '$' || !ParseCellColString(where, action.Index) ||
             action.Index >= max) {
    return fmt::format("COL must be a column name from A to {}", GetColString(max - 1));
  }
  if (action.Args.size() > 1) {
    std::optional<uint32_t> count = ParseNumber(action.Args[1], max);
    if (!count) return fmt::format("COUNT must be a number from 1 to {}", max);
    action.Count = *count;
  }
  if (uint64_t{action.Index} + action.Count > max)
    return fmt::format("the {} lie past the end of the sheet", isRow ? "rows" : "columns");
  return {};
}

// CELL or RANGE (with an optional sheet name) into Sheet and Range; an error text, empty on
// success.
std::string ParseReference(TEditAction& action, bool singleCell) {
  const std::string& text = action.Args[0];
  const char* what = singleCell ? "CELL" : "RANGE";
  std::string sheet1, sheet2;
  uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  TsCellRefFlags flags;
  if (!ParseCellRangeString(text, sheet1, sheet2, row1, col1, row2, col2, flags) ||
      (sheet1.empty() && text.find('!') != std::string::npos))
    return singleCell ? "CELL must be a cell reference such as B3 or Sheet2!B3"
                      : "RANGE must be a cell or range reference such as A1:C4 or Sheet2!A1:C4";
  if (!sheet2.empty() && sheet2 != sheet1) return fmt::format("{} must lie on one sheet", what);
  if (row2 == UNASSIGNED_ROW_COL_INDEX) {
    row2 = row1;
    col2 = col1;
  } else if (singleCell) {
    return "CELL must be a single cell";
  }
  EnsureOrder(row1, row2);
  EnsureOrder(col1, col2);
  if (row2 >= kSheetMaxRows || col2 >= kSheetMaxCols)
    return fmt::format("{} lies outside the sheet (A1:{})", what,
                       GetCellString(kSheetMaxRows - 1, kSheetMaxCols - 1));
  action.Sheet = sheet1;
  action.Range = {row1, col1, row2, col2};
  return {};
}

std::string CheckAction(TEditAction& action) {
  switch (action.Def->Kind) {
    case eaSet:
      return ParseReference(action, true);
    case eaClear:
      return ParseReference(action, false);
    case eaInsertRows:
    case eaDeleteRows:
    case eaInsertCols:
    case eaDeleteCols:
      return ParseLines(action);
    default:
      return {};
  }
}

// The action that starts at args[i]; i moves past it.
TEditAction TakeAction(const std::vector<std::string>& args, size_t& i, size_t number) {
  TEditAction action;
  action.Def = FindAction(args[i]);
  if (!action.Def) throw TUsageProblem{"unknown action '" + args[i] + "'"};
  ++i;
  for (int n = 0; n < action.Def->ArgCount && i < args.size(); ++n)
    action.Args.push_back(args[i++]);
  auto problem = [&](const std::string& what) {
    return TUsageProblem{fmt::format("action {} \"{}\": {}", number, action.Text(), what)};
  };
  if (static_cast<int>(action.Args.size()) < action.Def->ArgCount)
    throw problem(fmt::format("{} needs {}", action.Def->Name, action.Def->Arguments));
  if (action.Def->TakesCount && i < args.size() && LooksLikeCount(args[i]))
    action.Args.push_back(args[i++]);
  if (std::string what = CheckAction(action); !what.empty()) throw problem(what);
  return action;
}

// Options take their value from the next word; they may stand anywhere an action could start.
void TakeOption(const std::vector<std::string>& args, size_t& i, TEditOptions& options) {
  const std::string& a = args[i++];
  auto value = [&]() -> const std::string& {
    if (i >= args.size()) throw TUsageProblem{a + " needs a value"};
    return args[i++];
  };
  if (a == "--help" || a == "-h") {
    options.Help = true;
  } else if (a == "-o" || a == "--output") {
    options.Output = value();
  } else if (a == "--sheet") {
    options.Sheet = value();
  } else if (a == "--from" || a == "--to" || a == "--csv-delimiter" || a == "--csv-encoding") {
    options.FileArgs.push_back(a);
    options.FileArgs.push_back(value());
  } else if (a == "--csv-no-detect") {
    options.FileArgs.push_back(a);
  } else {
    throw TUsageProblem{"unknown option '" + a + "'"};
  }
}

TEditOptions ParseEditArguments(const std::vector<std::string>& args) {
  TEditOptions options;
  bool haveFile = false;
  for (size_t i = 0; i < args.size();) {
    if (IsOption(args[i])) {
      TakeOption(args, i, options);
      if (options.Help) return options;
    } else if (!haveFile) {
      options.File = args[i++];
      haveFile = true;
    } else {
      options.Actions.push_back(TakeAction(args, i, options.Actions.size() + 1));
    }
  }
  if (!haveFile) throw TUsageProblem{"edit needs a file"};
  if (options.Actions.empty()) throw TUsageProblem{"edit needs at least one action"};
  return options;
}

// --- Running -----------------------------------------------------------------------------------

// A failing action: the message names the action.
struct TActionFailure {
  std::string What;
};

int32_t SheetIndex(const TsWorkbook& book, const std::string& name) {
  const int32_t index = book.GetWorksheetIndex(name);
  if (index < 0) throw TActionFailure{fmt::format("no worksheet \"{}\"", name)};
  return index;
}

// The sheet a cell, range or line action works on: the one its reference names, else the one
// --sheet names, else the active one (which add-sheet changes, as in the window).
int32_t TargetSheet(const TsWorkbook& book, const TEditAction& action,
                    const std::string& sheetOption) {
  if (!action.Sheet.empty()) return SheetIndex(book, action.Sheet);
  if (!sheetOption.empty()) return SheetIndex(book, sheetOption);
  const TsWorksheet* sheet =
      book.ActiveWorksheet() ? book.ActiveWorksheet() : book.GetFirstWorksheet();
  return book.GetWorksheetIndex(sheet);
}

std::unique_ptr<TsEditCommand> MakeCommand(const TsWorkbook& book, const TEditAction& action,
                                           const std::string& sheetOption) {
  const TsCellRange& r = action.Range;
  switch (action.Def->Kind) {
    case eaSet:
      return std::make_unique<TsSetCellTextCommand>(TargetSheet(book, action, sheetOption), r.Row1,
                                                    r.Col1, action.Args[1], fdLocalized);
    case eaClear:
      return std::make_unique<TsClearCellsCommand>(TargetSheet(book, action, sheetOption),
                                                   std::vector<TsCellRange>{r}, clContent);
    case eaInsertRows:
    case eaInsertCols:
      return std::make_unique<TsInsertLinesCommand>(TargetSheet(book, action, sheetOption),
                                                    action.IsRow(), action.Index, action.Count);
    case eaDeleteRows:
    case eaDeleteCols:
      return std::make_unique<TsDeleteLinesCommand>(TargetSheet(book, action, sheetOption),
                                                    action.IsRow(), action.Index, action.Count);
    case eaAddSheet:
      return std::make_unique<TsAddSheetCommand>(action.Args[0]);
    case eaRenameSheet:
      return std::make_unique<TsRenameSheetCommand>(SheetIndex(book, action.Args[0]),
                                                    action.Args[1]);
    case eaDeleteSheet:
      return std::make_unique<TsDeleteSheetCommand>(SheetIndex(book, action.Args[0]));
    default:
      return nullptr;
  }
}

void RunAction(TsEditSession& session, const TEditAction& action, const std::string& sheetOption) {
  switch (action.Def->Kind) {
    case eaUndo:
      if (!session.CanUndo()) throw TActionFailure{"nothing to undo"};
      session.Undo();
      break;
    case eaRedo:
      if (!session.CanRedo()) throw TActionFailure{"nothing to redo"};
      session.Redo();
      break;
    default:
      session.Execute(MakeCommand(session.Workbook(), action, sheetOption));
  }
}

std::unique_ptr<TsWorkbook> ReadBook(const std::string& file, const TFileOptions& options) {
  auto book = std::make_unique<TsWorkbook>();
  // As calc reads: the calculation that follows reading keeps the AI results stored in the file,
  // and boAutoCalc stays on so that every action recalculates what depends on it.
  book->Options.Include(boReadFormulas);
  book->Options.Include(boAutoCalc);
  if (options.From.empty())
    ReadFromFile(*book, file);
  else
    ReadFromFile(*book, file, FormatFromName(options.From, accRead));
  return book;
}

void WriteBook(TsWorkbook& book, const TEditOptions& options, const TFileOptions& fileOptions,
               TsSpreadFormatID sourceFormat, FILE* err) {
  // WriteToFile goes through a temporary file beside the target, renamed over it when complete.
  if (options.Output.empty())
    WriteWithWarnings(book, options.File, sourceFormat, "cellora-cli edit", err);
  else
    WriteWithWarnings(book, options.Output,
                      fileOptions.To.empty() ? sfidUnknown : FormatFromName(fileOptions.To, accWrite),
                      "cellora-cli edit", err);
}

int EditUsage(FILE* err, const std::string& what) {
  fmt::print(err, "cellora-cli edit: {}\nTry 'cellora-cli edit --help' for more information.\n",
             what);
  return 2;
}

}  // namespace

int RunEdit(const std::vector<std::string>& args, FILE* out, FILE* err) {
  TEditOptions options;
  TFileOptions fileOptions;
  try {
    options = ParseEditArguments(args);
    if (options.Help) return fmt::print(out, "{}", kEditUsage), 0;
    if (std::string problem = ParseFileOptions(options.FileArgs, true, fileOptions);
        !problem.empty())
      return EditUsage(err, problem);
    if (options.Output.empty() && !fileOptions.To.empty())
      return EditUsage(err, "--to needs -o: FILE itself keeps its format");
  } catch (const TUsageProblem& p) {
    return EditUsage(err, p.What);
  }

  std::unique_ptr<TCliAIHost> ai;
  std::unique_ptr<TsEditSession> session;
  TsSpreadFormatID sourceFormat = sfidUnknown;
  try {
    // The AI functions are known, so that AI formulas parse and keep their answers, but
    // deferred: an edit never asks a service, whatever the configuration says.
    ai = std::make_unique<TCliAIHost>(TAIOptions{});
    ai->Configuration.DeferCalculation = true;
    std::unique_ptr<TsWorkbook> book = ReadBook(options.File, fileOptions);
    sourceFormat = book->FileFormatID;
    session = std::make_unique<TsEditSession>(std::move(book));
    ai->SetWorkbook(&session->Workbook());
  } catch (const std::exception& e) {
    fmt::print(err, "cellora-cli edit: {}\n", e.what());
    return 1;
  }

  // No history limit: the actions of one run are few, and every undo in them must reach back.
  session->SetHistoryBudget(SIZE_MAX);
  for (size_t i = 0; i < options.Actions.size(); ++i) {
    const TEditAction& action = options.Actions[i];
    try {
      RunAction(*session, action, options.Sheet);
    } catch (const TActionFailure& f) {
      fmt::print(err, "cellora-cli edit: action {} \"{}\": {}\n", i + 1, action.Text(), f.What);
      return 1;
    } catch (const std::exception& e) {
      fmt::print(err, "cellora-cli edit: action {} \"{}\": {}\n", i + 1, action.Text(), e.what());
      return 1;
    }
    // A circular reference is stored as the cells' error values, as in the window; say so.
    if (!session->LastCalcError().empty())
      fmt::print(err, "cellora-cli edit: action {} \"{}\": warning: {}\n", i + 1, action.Text(),
                 session->LastCalcError());
  }

  try {
    WriteBook(session->Workbook(), options, fileOptions, sourceFormat, err);
  } catch (const std::exception& e) {
    fmt::print(err, "cellora-cli edit: {}\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace cellora::cli
