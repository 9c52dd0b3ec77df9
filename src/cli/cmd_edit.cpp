// cellora-cli edit FILE [-o OUT] [--sheet NAME] ACTION...: runs the window's editing commands
// headless, in order, through one edit session, then writes OUT (or FILE) atomically. A failing
// action stops the run before anything is written.
#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_ai.h"
#include "cli_commands.h"
#include "cli_file_options.h"
#include "edit/cell_commands.h"
#include "edit/clipboard_commands.h"
#include "edit/edit_session.h"
#include "edit/format_commands.h"
#include "edit/replace_commands.h"
#include "edit/row_col_commands.h"
#include "edit/sheet_commands.h"
#include "edit/sort_commands.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "model/cell_references.h"
#include "model/clipboard_block.h"
#include "model/search_engine.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::cli {

namespace {

// Printed to `out` when --help or -h appears among the options; parsing stops there.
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
    "  copy RANGE               copy RANGE to the edit's own clipboard\n"
    "  cut RANGE                as copy; the next paste moves the cells\n"
    "  paste CELL_OR_RANGE [values|formats|formulas]\n"
    "                           paste the clipboard at CELL, or tiled over RANGE; formulas\n"
    "                           shift by the distance moved; the word pastes only that part\n"
    "  fill-down RANGE          copy the first row of RANGE over the others\n"
    "  fill-right RANGE         copy the first column of RANGE over the others\n"
    "  fill-series RANGE        continue the series its filled first rows (or, for a single\n"
    "                           row, columns) start: 1, 2 -> 3, 4; Mon -> Tue; Jan -> Feb\n"
    "  format RANGE KEY=VALUE...  format RANGE, all keys in one step: bold=1|0, italic=1|0,\n"
    "                           underline=1|0, font=NAME, size=N, color=RRGGBB,\n"
    "                           fill=RRGGBB|none, numfmt=FORMAT, align=left|center|right,\n"
    "                           border=all|outer|none, merge=1|0, wrap=1|0\n"
    "  comment CELL TEXT        set the comment of CELL (an empty TEXT deletes it)\n"
    "  link CELL TARGET [TEXT]  give CELL a hyperlink (#Sheet!A1, a URL, mailto:, a file) and\n"
    "                           the text TEXT; an empty TARGET removes the link\n"
    "  sort RANGE KEY... [--header] [--case]\n"
    "                           sort the rows of RANGE by columns (KEY: a column letter), or\n"
    "                           its columns by rows (KEY: a row number); KEY:desc sorts that\n"
    "                           key descending; --header keeps the first row (column) in place,\n"
    "                           --case compares texts with their letter case\n"
    "  replace FIND WITH [--regex] [--formulas] [--comments] [--whole] [--case] [--range RANGE]\n"
    "                           replace the first match of FIND in each cell of the sheet (or of\n"
    "                           RANGE) by WITH, all cells in one step; prints how many cells\n"
    "                           changed. --regex: FIND is a regular expression and WITH may name\n"
    "                           its groups ($1, ${name}); --whole: FIND must match the whole cell,\n"
    "                           which becomes WITH; --case: letter case must match; --formulas:\n"
    "                           formula texts are searched and edited (without it a formula cell\n"
    "                           is left alone); --comments: the comments instead of the cells\n"
    "  undo, redo               take back the last action, do it again\n"
    "  ROW is a number from 1, COL a column name (B, AA). CELL and RANGE are A1 references\n"
    "  (B3, A1:C4) that may name their sheet (Sheet2!B3, 'My sheet'!A1:B2); without one they\n"
    "  work on the sheet named by --sheet, else on the active sheet. Options may also follow\n"
    "  the actions; --csv-delimiter C, --csv-encoding NAME and --csv-no-detect as for convert.\n"
    "  AI functions stay deferred: an edit never asks a service.\n";

// RunEdit sends eaReplace to RunReplace; RunAction handles copy, cut, paste, the fills, sort, undo
// and redo itself, and passes every other kind to MakeCommand.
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
  eaFormat,
  eaComment,
  eaUndo,
  eaRedo,
  eaCopy,
  eaCut,
  eaPaste,
  eaFillDown,
  eaFillRight,
  eaFillSeries,
  eaSort,
  eaReplace,
  eaLink
};

// One row of the action table. ArgCount words are taken verbatim right after the name; TakesCount
// allows one optional COUNT word after them, and TakesKeys allows KEY=VALUE words.
struct TEditActionDef {
  const char* Name;
  TEditActionKind Kind;
  const char* Arguments;  // for messages; the number of words is the number of arguments
  int ArgCount;
  bool TakesCount;
  bool TakesKeys = false;  // KEY=VALUE words follow
};

// FindAction searches this table in order. For format, ArgCount 1 takes only RANGE and its keys
// come afterwards; for sort, ArgCount 2 takes RANGE and the first KEY unconditionally; replace's
// FIND and WITH are taken verbatim, so FIND may start with '-' or be the name of an action.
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
    {"format", eaFormat, "RANGE KEY=VALUE", 1, false, true},
    {"comment", eaComment, "CELL TEXT", 2, false},
    {"undo", eaUndo, "", 0, false},
    {"redo", eaRedo, "", 0, false},
    {"copy", eaCopy, "RANGE", 1, false},
    {"cut", eaCut, "RANGE", 1, false},
    {"paste", eaPaste, "CELL_OR_RANGE", 1, false},
    {"fill-down", eaFillDown, "RANGE", 1, false},
    {"fill-right", eaFillRight, "RANGE", 1, false},
    {"fill-series", eaFillSeries, "RANGE", 1, false},
    {"sort", eaSort, "RANGE KEY", 2, false},
    {"replace", eaReplace, "FIND WITH", 2, false},
    {"link", eaLink, "CELL TARGET", 2, false},
};

// Linear search by exact name; null for an unknown word, which also lets TakeAction tell that a
// word is not the start of the next action.
const TEditActionDef* FindAction(const std::string& name) {
  for (const TEditActionDef& def : kActionDefs)
    if (name == def.Name) return &def;
  return nullptr;
}

// Holds one parsed action: TakeAction collects its words, and CheckAction fills the parsed fields
// that RunAction, MakeCommand and RunReplace then read.
struct TEditAction {
  const TEditActionDef* Def = nullptr;
  std::vector<std::string> Args;
  std::string Sheet;              // of CELL or RANGE; empty: the default sheet
  TsCellRange Range;              // CELL or RANGE
  // Index is zero-based (ROW 3 gives 2, column B gives 1); Count stays 1 when no COUNT is given.
  uint32_t Index = 0, Count = 1;  // of the lines
  TsPasteWhat Paste = pwAll;
  TsSortParams Sort;         // of sort
  bool SortHeader = false;
  std::vector<std::pair<std::string, std::string>> Keys;  // of format
  TsSearchOptions SearchOptions;  // of replace
  bool InRange = false;           // replace within Range

  // True only for the two row kinds; ParseLines and the line commands use it to choose between
  // rows and columns.
  bool IsRow() const { return Def->Kind == eaInsertRows || Def->Kind == eaDeleteRows; }
  // Rebuilds the words as they were given, such as "insert-rows 3 2", for error and warning
  // messages.
  std::string Text() const {
    std::string text = Def->Name;
    for (const std::string& a : Args) text += " " + a;
    return text;
  }
};

// The result of parsing the whole command line; FileArgs are parsed later by ParseFileOptions, all
// in one go.
struct TEditOptions {
  bool Help = false;
  std::string File, Output, Sheet;
  std::vector<std::string> FileArgs;  // --from, --to and --csv-* for ParseFileOptions
  std::vector<TEditAction> Actions;
};

// A usage error; `what` is complete.
struct TUsageProblem {
  // Thrown while parsing; RunEdit turns it into exit code 2.
  std::string What;
};

// --- Parsing -----------------------------------------------------------------------------------

bool IsOption(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// A COUNT after ROW or COL: a word that starts like a number (a negative one included, so that
// it is refused as a COUNT rather than taken for an option).
bool LooksLikeCount(const std::string& a) {
  // "-2" and "+5" look like counts, so they are taken as COUNT and then refused by ParseNumber,
  // rather than being read as options or actions.
  size_t i = (!a.empty() && (a[0] == '-' || a[0] == '+')) ? 1 : 0;
  return i < a.size() && a[i] >= '0' && a[i] <= '9';
}

// from_chars into an unsigned type takes no sign, so "-2" and "+5" fail, as do trailing characters
// ("3x") and values that overflow. Accepted values lie in 1..max: "0" gives nothing, "7" gives 7.
std::optional<uint32_t> ParseNumber(const std::string& text, uint32_t max) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > max) return std::nullopt;
  return value;
}

// ROW or COL, and COUNT, into Index and Count; an error text, empty on success.
std::string ParseLines(TEditAction& action) {
  // The same limit bounds the position and the count.
  const bool isRow = action.IsRow();
  const uint32_t max = isRow ? kSheetMaxRows : kSheetMaxCols;
  const std::string& where = action.Args[0];
  if (isRow) {
    std::optional<uint32_t> row = ParseNumber(where, max);
    if (!row) return fmt::format("ROW must be a number from 1 to {}", max);
    // ROW is 1-based on the command line and zero-based in Index.
    action.Index = *row - 1;
  } else if (where.empty() || where[0] == '$' || !ParseCellColString(where, action.Index) ||
             action.Index >= max) {
    // A leading '$' (as in "$B") is refused, and so is any name whose zero-based index reaches the
    // sheet's column limit.
    return fmt::format("COL must be a column name from A to {}", GetColString(max - 1));
  }
  if (action.Args.size() > 1) {
    std::optional<uint32_t> count = ParseNumber(action.Args[1], max);
    if (!count) return fmt::format("COUNT must be a number from 1 to {}", max);
    action.Count = *count;
  }
  // The sum is taken in 64 bits so it cannot wrap. The last line touched is Index + Count - 1, so
  // for example Index 5 with Count 3 needs a limit of at least 8.
  if (uint64_t{action.Index} + action.Count > max)
    return fmt::format("the {} lie past the end of the sheet", isRow ? "rows" : "columns");
  return {};
}

// CELL or RANGE (with an optional sheet name) into Sheet and Range; an error text, empty on
// success.
std::string ParseReference(TEditAction& action, bool singleCell) {
  // CELL or RANGE is always the action's first word.
  const std::string& text = action.Args[0];
  const char* what = singleCell ? "CELL" : "RANGE";
  std::string sheet1, sheet2;
  uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  TsCellRefFlags flags;
  // A reference containing '!' from which no sheet name was parsed is refused, so the '!' cannot
  // silently drop a sheet name.
  if (!ParseCellRangeString(text, sheet1, sheet2, row1, col1, row2, col2, flags) ||
      (sheet1.empty() && text.find('!') != std::string::npos))
    return singleCell ? "CELL must be a cell reference such as B3 or Sheet2!B3"
                      : "RANGE must be a cell or range reference such as A1:C4 or Sheet2!A1:C4";
  // A second sheet is allowed only when it repeats the first: "Sheet1!A1:Sheet2!B2" is refused.
  if (!sheet2.empty() && sheet2 != sheet1) return fmt::format("{} must lie on one sheet", what);
  // An unassigned second corner means a single cell, stored as a one-cell range; in CELL mode a
  // real second corner is refused.
  if (row2 == UNASSIGNED_ROW_COL_INDEX) {
    row2 = row1;
    col2 = col1;
  } else if (singleCell) {
    return "CELL must be a single cell";
  }
  EnsureOrder(row1, row2);
  EnsureOrder(col1, col2);
  // After EnsureOrder has arranged the corners, only the second corner is checked against the
  // sheet's limits.
  if (row2 >= kSheetMaxRows || col2 >= kSheetMaxCols)
    return fmt::format("{} lies outside the sheet (A1:{})", what,
                       GetCellString(kSheetMaxRows - 1, kSheetMaxCols - 1));
  // Only the name is stored here; TargetSheet looks it up when the action runs, so a sheet added
  // or renamed by an earlier action can be named.
  action.Sheet = sheet1;
  action.Range = {row1, col1, row2, col2};
  return {};
}

// A KEY=VALUE word of format: a lower-case key, "=", anything.
bool IsKeyValue(const std::string& a) {
  // The key must be one or more lower-case letters a-z, so "Bold=1" and "=x" are not keys and end
  // the key list. The value may be empty or contain '=': "numfmt=a=b" gives the key numfmt with
  // the value "a=b".
  const size_t eq = a.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i)
    if (a[i] < 'a' || a[i] > 'z') return false;
  return true;
}

// Exactly six hex digits of either case. For example "FF8000" gives 0xFF8000; red FF moves to the
// low byte, green 80 stays and blue 00 moves to the top, giving 0x000080FF.
std::optional<TsColor> ParseRgb(const std::string& text) {
  uint32_t rgb = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, rgb, 16);
  if (text.size() != 6 || ec != std::errc() || ptr != end) return std::nullopt;
  // The model keeps colours as 0x00BBGGRR.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Only "1" and "0"; "true" or "yes" give nothing.
std::optional<bool> ParseSwitch(const std::string& text) {
  if (text == "1") return true;
  if (text == "0") return false;
  return std::nullopt;
}

// Every value is checked here, at parse time, so MakeFormatActionCommand can dereference
// ParseSwitch and ParseRgb without checks. The first unknown key or bad value ends the check. A
// repeated key is accepted and becomes one command per occurrence.
std::string CheckFormatKeys(const TEditAction& action) {
  if (action.Keys.empty()) return "format needs at least one KEY=VALUE";
  for (const auto& [key, value] : action.Keys) {
    bool ok = true;
    if (key == "bold" || key == "italic" || key == "underline" || key == "merge" || key == "wrap") {
      ok = ParseSwitch(value).has_value();
    } else if (key == "font") {
      ok = !value.empty();
    } else if (key == "size") {
      float size = 0;
      auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
      // The whole text must be a number from 1 to 409: "10.5" passes, "10pt" and "0.5" are
      // refused.
      ok = ec == std::errc() && ptr == value.data() + value.size() && size >= 1 && size <= 409;
    } else if (key == "color") {
      ok = ParseRgb(value).has_value();
    } else if (key == "fill") {
      ok = value == "none" || ParseRgb(value).has_value();
    } else if (key == "numfmt") {
      ok = !value.empty();
    } else if (key == "align") {
      ok = value == "left" || value == "center" || value == "right";
    } else if (key == "border") {
      ok = value == "all" || value == "outer" || value == "none";
    } else {
      return fmt::format("unknown key '{}'", key);
    }
    if (!ok) return fmt::format("bad value '{}' for {}", value, key);
  }
  return {};
}

// A sort key: column letters or a row number, with ":asc" or ":desc".
bool LooksLikeSortKey(const std::string& a) {
  // Accepts "B", "b:desc" or "12:asc"; the text after ':' is checked by ParseSort. A mixed key
  // like "B2" is refused, so it ends the key list and can start the next action.
  const std::string key = a.substr(0, a.find(':'));
  if (key.empty()) return false;
  const bool letters = std::all_of(key.begin(), key.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  const bool digits = std::all_of(key.begin(), key.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  return letters || digits;
}

// RANGE, the keys and the options of sort into action.Sort; an error text, empty on success.
std::string ParseSort(TEditAction& action) {
  // The reference is parsed first, so the keys can be checked against its bounds.
  if (std::string problem = ParseReference(action, false); !problem.empty()) return problem;
  const TsCellRange& r = action.Range;
  bool ignoreCase = true;
  std::vector<std::string> keys;
  // --header and --case may stand anywhere after RANGE; every other word is a key.
  for (size_t k = 1; k < action.Args.size(); ++k) {
    if (action.Args[k] == "--header") action.SortHeader = true;
    else if (action.Args[k] == "--case") ignoreCase = false;
    else keys.push_back(action.Args[k]);
  }
  if (keys.empty()) return "sort needs at least one KEY";
  TsSortParams& params = action.Sort;
  params.Keys.clear();
  // The first key fixes the kind; any later key of the other kind is refused.
  int kind = 0;  // 1 columns, 2 rows
  for (const std::string& text : keys) {
    const size_t colon = text.find(':');
    const std::string key = text.substr(0, colon);
    const std::string order = colon == std::string::npos ? "asc" : text.substr(colon + 1);
    if (order != "asc" && order != "desc") return "a KEY's order must be :asc or :desc";
    TsSortKey sortKey;
    uint32_t index = 0;
    const bool isRow = std::isdigit(static_cast<unsigned char>(key[0])) != 0;
    if (isRow) {
      std::optional<uint32_t> row = ParseNumber(key, kSheetMaxRows);
      // A row key is a 1-based row number inside RANGE: with A1:C10, "3" gives index 2 and "12" is
      // refused.
      if (!row || *row - 1 < r.Row1 || *row - 1 > r.Row2) return fmt::format("row {} of the key is not in RANGE", key);
      index = *row - 1;
    } else if (!ParseCellColString(key, index) || index < r.Col1 || index > r.Col2) {
      return fmt::format("column {} of the key is not in RANGE", key);
    }
    if (kind && kind != (isRow ? 2 : 1)) return "the KEYs must be all columns or all rows";
    kind = isRow ? 2 : 1;
    // The index is the sheet's row or column number, not an offset within RANGE.
    sortKey.ColRowIndex = static_cast<int32_t>(index);
    if (order == "desc") sortKey.Options.Include(skoDescending);
    // Comparison ignores letter case by default; --case switches that off for every key at once.
    if (ignoreCase) sortKey.Options.Include(skoIgnoreCase);
    params.Keys.push_back(sortKey);
  }
  // SortByCols is set when the keys are column letters and cleared when they are row numbers.
  params.SortByCols = kind == 1;
  return {};
}

// Runs once all of an action's words have been collected and fills Sheet, Range, Index, Count,
// Paste or Sort. Sheet names for add-sheet, rename-sheet and delete-sheet are not checked here;
// they are looked up when the action runs.
std::string CheckAction(TEditAction& action) {
  switch (action.Def->Kind) {
    case eaSet:
    case eaComment:
    case eaLink:
      return ParseReference(action, true);
    case eaClear:
    case eaCopy:
    case eaCut:
    case eaFillDown:
    case eaFillRight:
    case eaFillSeries:
      return ParseReference(action, false);
    case eaPaste:
      // The optional part word is checked before the reference, so a bad part is reported even
      // when the reference is also bad.
      if (action.Args.size() > 1) {
        const std::string& what = action.Args[1];
        if (what == "values") action.Paste = pwValues;
        else if (what == "formats") action.Paste = pwFormats;
        else if (what == "formulas") action.Paste = pwFormulas;
        else return "the part to paste must be values, formats or formulas";
      }
      return ParseReference(action, false);
    case eaSort:
      return ParseSort(action);
    case eaFormat: {
      std::string problem = ParseReference(action, false);
      return problem.empty() ? CheckFormatKeys(action) : problem;
    }
    case eaInsertRows:
    case eaDeleteRows:
    case eaInsertCols:
    case eaDeleteCols:
      return ParseLines(action);
    case eaReplace:
      // Only an empty FIND and the clash of two options are refused here; a --range reference was
      // already checked by TakeReplaceOptions.
      if (action.Args[0].empty()) return "FIND must not be empty";
      if (action.SearchOptions.Contains(ssoInFormulas) && action.SearchOptions.Contains(ssoInComments))
        return "--formulas and --comments exclude each other";
      return {};
    default:
      return {};
  }
}

// The options of replace that follow its two words; i moves past them.
void TakeReplaceOptions(const std::vector<std::string>& args, size_t& i, TEditAction& action) {
  // Switches that take no value; --range, which takes one, is handled apart below.
  static const std::pair<const char*, TsSearchOption> kSwitches[] = {
      {"--regex", ssoRegularExpression}, {"--formulas", ssoInFormulas},
      {"--comments", ssoInComments},     {"--whole", ssoEntireCell},
      {"--case", ssoMatchCase}};
  while (i < args.size()) {
    const std::string& a = args[i];
    if (a == "--range") {
      // --range is parsed through a throwaway action so ParseReference's checks apply; a sheet it
      // names becomes the sheet the replace works on. Its words are added to Args so messages show
      // them.
      if (i + 1 >= args.size()) throw TUsageProblem{"--range needs a value"};
      TEditAction range;
      range.Args = {args[i + 1]};
      if (std::string problem = ParseReference(range, false); !problem.empty())
        throw TUsageProblem{"replace --range: " + problem};
      action.Sheet = range.Sheet;
      action.Range = range.Range;
      action.InRange = true;
      action.Args.push_back(a);
      action.Args.push_back(args[i + 1]);
      i += 2;
      continue;
    }
    const auto* match = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                     [&](const auto& s) { return a == s.first; });
    // The first word that is neither --range nor a switch ends the options and is left for the
    // next action or option.
    if (match == std::end(kSwitches)) break;
    action.SearchOptions.Include(match->second);
    action.Args.push_back(args[i++]);
  }
}

// The action that starts at args[i]; i moves past it.
TEditAction TakeAction(const std::vector<std::string>& args, size_t& i, size_t number) {
  TEditAction action;
  action.Def = FindAction(args[i]);
  // The unknown word itself is quoted; no action number is given, because no action has been
  // recognised yet.
  if (!action.Def) throw TUsageProblem{"unknown action '" + args[i] + "'"};
  ++i;
  // Words are taken verbatim, even ones that look like options or actions: in "set A1 -5" the "-5"
  // becomes TEXT.
  for (int n = 0; n < action.Def->ArgCount && i < args.size(); ++n)
    action.Args.push_back(args[i++]);
  // Messages number the actions from 1 and quote the words collected so far.
  auto problem = [&](const std::string& what) {
    return TUsageProblem{fmt::format("action {} \"{}\": {}", number, action.Text(), what)};
  };
  // Running out of words before ArgCount is reached is an error that names the missing arguments.
  if (static_cast<int>(action.Args.size()) < action.Def->ArgCount)
    throw problem(fmt::format("{} needs {}", action.Def->Name, action.Def->Arguments));
  // The optional COUNT: in "insert-rows 3 2" the 2 is taken, while in "insert-rows 3 set A1 x" the
  // count stays 1.
  if (action.Def->TakesCount && i < args.size() && LooksLikeCount(args[i]))
    action.Args.push_back(args[i++]);
  // Sort's ArgCount of 2 has already taken RANGE and the first KEY.
  if (action.Def->Kind == eaSort) {
    // More keys, and the action's own options; a word that names an action starts the next one.
    while (i < args.size() && (args[i] == "--header" || args[i] == "--case" ||
                               (!IsOption(args[i]) && !FindAction(args[i]) && LooksLikeSortKey(args[i]))))
      action.Args.push_back(args[i++]);
  }
  // The optional part of paste is taken only when it is one of the three known words.
  if (action.Def->Kind == eaPaste && i < args.size() &&
      (args[i] == "values" || args[i] == "formats" || args[i] == "formulas"))
    action.Args.push_back(args[i++]);
  // Only format takes keys; the first word that is not KEY=VALUE ends them.
  while (action.Def->TakesKeys && i < args.size() && IsKeyValue(args[i])) {
    const size_t eq = args[i].find('=');
    action.Keys.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
    action.Args.push_back(args[i++]);
  }
  if (action.Def->Kind == eaReplace) TakeReplaceOptions(args, i, action);
  // The text a link shows: any word that is neither an option nor an action.
  if (action.Def->Kind == eaLink && i < args.size() && !IsOption(args[i]) && !FindAction(args[i]))
    action.Args.push_back(args[i++]);
  // The check comes last, so it sees every word the action took.
  if (std::string what = CheckAction(action); !what.empty()) throw problem(what);
  return action;
}

// Options take their value from the next word; they may stand anywhere an action could start.
void TakeOption(const std::vector<std::string>& args, size_t& i, TEditOptions& options) {
  // The option word is consumed first; `value` throws when the option is the last word.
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

// A word longer than one character that starts with '-' is read as an option wherever an action
// could start. The first other word is FILE, and each later one starts an action. --help returns
// at once, so words after it are never checked, but an error before it is still thrown.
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
      // The action number passed in is 1-based and used only in messages.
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
  // Thrown while the actions run; RunEdit prints it with the action's number and returns 1 before
  // anything is written.
  std::string What;
};

int32_t SheetIndex(const TsWorkbook& book, const std::string& name) {
  const int32_t index = book.GetWorksheetIndex(name);
  // A negative index means no sheet has that name.
  if (index < 0) throw TActionFailure{fmt::format("no worksheet \"{}\"", name)};
  return index;
}

// The sheet a cell, range or line action works on: the one its reference names, else the one
// --sheet names, else the active one (which add-sheet changes, as in the window).
int32_t TargetSheet(const TsWorkbook& book, const TEditAction& action,
                    const std::string& sheetOption) {
  // Lookups happen at run time, so a sheet added by an earlier action can be named; an unknown
  // name fails the action.
  if (!action.Sheet.empty()) return SheetIndex(book, action.Sheet);
  if (!sheetOption.empty()) return SheetIndex(book, sheetOption);
  // When the book has no active sheet, the first sheet is used.
  const TsWorksheet* sheet =
      book.ActiveWorksheet() ? book.ActiveWorksheet() : book.GetFirstWorksheet();
  return book.GetWorksheetIndex(sheet);
}

// The keys of one format action, as one undo step: each key is the command the window's
// toolbar runs for it.
std::unique_ptr<TsEditCommand> MakeFormatActionCommand(int32_t sheet, const TEditAction& action) {
  // Every part works on the same single range.
  const std::vector<TsCellRange> ranges{action.Range};
  std::vector<std::unique_ptr<TsEditCommand>> parts;
  for (const auto& [key, value] : action.Keys) {
    if (key == "bold" || key == "italic" || key == "underline") {
      const TsFontStyle style = key == "bold" ? fssBold : key == "italic" ? fssItalic : fssUnderline;
      // The dereference is sound because CheckFormatKeys has already accepted the value.
      parts.push_back(MakeFontStyleCommand(sheet, ranges, style, *ParseSwitch(value)));
    } else if (key == "font" || key == "size" || key == "color") {
      // Each key gets its own change with one field set, so "font=Arial size=12" gives two font
      // commands inside one composite.
      TsFontChange change;
      if (key == "font") change.Name = value;
      if (key == "size") change.Size = std::stof(value);
      if (key == "color") change.Color = *ParseRgb(value);
      parts.push_back(MakeFontCommand(sheet, ranges, change, "Font"));
    } else if (key == "fill") {
      parts.push_back(MakeBackgroundColorCommand(sheet, ranges, value == "none" ? scTransparent : *ParseRgb(value)));
    } else if (key == "numfmt") {
      // Only "General" and "general" select the general format, with an empty format text; any
      // other value is stored as a custom format string as given.
      const bool general = value == "General" || value == "general";
      parts.push_back(MakeNumberFormatCommand(sheet, ranges, general ? nfGeneral : nfCustom, general ? "" : value));
    } else if (key == "align") {
      parts.push_back(MakeHorAlignmentCommand(sheet, ranges, value == "left" ? haLeft : value == "center" ? haCenter : haRight));
    } else if (key == "border") {
      parts.push_back(MakeBordersCommand(sheet, ranges, value == "all" ? bpsAll : value == "outer" ? bpsOuter : bpsNone));
    } else if (key == "merge") {
      parts.push_back(MakeMergeCommand(sheet, ranges, *ParseSwitch(value)));
    } else if (key == "wrap") {
      parts.push_back(MakeWordwrapCommand(sheet, ranges, *ParseSwitch(value)));
    }
  }
  // One key gives its command on its own; several are wrapped into one "Format" composite, which
  // undoes in a single step.
  if (parts.size() == 1) return std::move(parts.front());
  return std::make_unique<TsCompositeCommand>("Format", std::move(parts));
}

std::unique_ptr<TsEditCommand> MakeCommand(const TsWorkbook& book, const TEditAction& action,
                                           const std::string& sheetOption) {
  const TsCellRange& r = action.Range;
  switch (action.Def->Kind) {
    case eaSet:
      // The text is read as if typed into the cell, so "=A1+1" becomes a formula.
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
      // add-sheet needs no target sheet.
      return std::make_unique<TsAddSheetCommand>(action.Args[0]);
    case eaRenameSheet:
      // rename-sheet and delete-sheet look their sheet up by the name in their first word, never
      // through --sheet or the active sheet.
      return std::make_unique<TsRenameSheetCommand>(SheetIndex(book, action.Args[0]),
                                                    action.Args[1]);
    case eaDeleteSheet:
      return std::make_unique<TsDeleteSheetCommand>(SheetIndex(book, action.Args[0]));
    case eaFormat:
      return MakeFormatActionCommand(TargetSheet(book, action, sheetOption), action);
    case eaComment:
      return std::make_unique<TsSetCommentCommand>(TargetSheet(book, action, sheetOption), r.Row1,
                                                   r.Col1, action.Args[1]);
    case eaLink: {
      // The text first: a link keeps a text of the cell's own and shows its target otherwise.
      const int32_t sheet = TargetSheet(book, action, sheetOption);
      std::vector<std::unique_ptr<TsEditCommand>> parts;
      // The link's display text is optional; without it only the hyperlink command runs, still
      // wrapped as one step.
      if (action.Args.size() > 2)
        parts.push_back(std::make_unique<TsSetCellTextCommand>(sheet, r.Row1, r.Col1, action.Args[2]));
      parts.push_back(std::make_unique<TsSetHyperlinkCommand>(sheet, r.Row1, r.Col1, action.Args[1]));
      return std::make_unique<TsCompositeCommand>("Hyperlink", std::move(parts));
    }
    default:
      return nullptr;
  }
}

// The edit's own clipboard: the block last copied or cut, as the window holds it.
using TEditClipboard = std::shared_ptr<TsClipboardBlock>;

// Rows (columns, for a single row) at the start of `area` that hold something: the start of the
// series the rest continues; at least one.
uint32_t SeriesSourceLines(const TsWorksheet& sheet, const TsCellRange& area, bool down) {
  // `length` counts lines along the fill direction. The loop looks at no more than length - 1
  // lines, so at least one line is left to fill. With A1:A5 where A1 and A2 hold values and A3 is
  // empty, the result is 2; with A1 empty, 0 is raised to 1.
  const uint32_t length = down ? area.Row2 - area.Row1 + 1 : area.Col2 - area.Col1 + 1;
  uint32_t lines = 0;
  for (; lines + 1 < length; ++lines) {
    bool filled = false;
    // A line counts as filled when any cell across the area's width holds a value or a formula.
    for (uint32_t k = down ? area.Col1 : area.Row1; k <= (down ? area.Col2 : area.Row2) && !filled; ++k) {
      const TCell* cell = down ? sheet.FindCell(area.Row1 + lines, k) : sheet.FindCell(k, area.Col1 + lines);
      filled = cell && (cell->ContentType != cctEmpty || cell->HasFormula());
    }
    if (!filled) break;
  }
  return std::max<uint32_t>(lines, 1);
}

// Returns a warning for the formulas pasted as text, empty when there are none.
std::string Paste(TsEditSession& session, const TEditAction& action, const std::string& sheetOption,
           TEditClipboard& clipboard) {
  // The clipboard is empty until a copy or a cut earlier in the same run.
  if (!clipboard) throw TActionFailure{"nothing copied or cut to paste"};
  TsWorkbook& book = session.Workbook();
  const int32_t sheet = TargetSheet(book, action, sheetOption);
  const TsCellRange& r = action.Range;
  // A values, formats or formulas paste from a cut copies and leaves Cut set, so a later plain
  // paste still moves the cells.
  if (clipboard->Cut && action.Paste == pwAll) {
    // A cut moves the cells, and once only; a later paste copies them.
    session.Execute(std::make_unique<TsMoveCellsCommand>(SheetIndex(book, clipboard->SourceSheet),
                                                         clipboard->Area, sheet, r.Row1, r.Col1));
    clipboard->Cut = false;
    return {};
  }
  auto command = std::make_unique<TsPasteCommand>(sheet, std::vector<TsCellRange>{r}, clipboard, action.Paste);
  // The raw pointer is kept to read Problems after ownership has passed to the session, and is
  // used only straight after Execute.
  TsPasteCommand* paste = command.get();
  session.Execute(std::move(command));
  std::string warning;
  for (const std::string& text : paste->Problems())
    warning += (warning.empty() ? "pasted as text, not readable here: =" : ", =") + text;
  return warning;
}

// Returns a warning to show, empty when there is none.
std::string RunAction(TsEditSession& session, const TEditAction& action,
                      const std::string& sheetOption, TEditClipboard& clipboard) {
  switch (action.Def->Kind) {
    case eaCopy:
    case eaCut: {
      TsWorkbook& book = session.Workbook();
      const TsWorksheet& sheet = *book.GetWorksheetByIndex(TargetSheet(book, action, sheetOption));
      // Copy and cut only fill the clipboard and never go through the session, so they add no undo
      // step: an undo after them takes back the action before.
      clipboard = std::make_shared<TsClipboardBlock>(CopyBlock(sheet, action.Range));
      clipboard->Cut = action.Def->Kind == eaCut;
      break;
    }
    case eaPaste:
      return Paste(session, action, sheetOption, clipboard);
    case eaFillDown:
    case eaFillRight:
    case eaFillSeries: {
      TsWorkbook& book = session.Workbook();
      const int32_t index = TargetSheet(book, action, sheetOption);
      const TsCellRange& r = action.Range;
      const bool series = action.Def->Kind == eaFillSeries;
      // fill-series goes down when the range spans more than one row, otherwise right: A1:A10
      // fills down and A1:J1 fills right. fill-down and fill-right keep their own direction.
      const bool down = action.Def->Kind == eaFillDown || (series && r.Row2 > r.Row1);
      // Only a series looks for several source lines; a plain fill copies the first line.
      const uint32_t lines = series ? SeriesSourceLines(*book.GetWorksheetByIndex(index), r, down) : 1;
      session.Execute(std::make_unique<TsFillCommand>(index, r, down ? fdDown : fdRight, series, lines));
      break;
    }
    case eaSort: {
      TsCellRange r = action.Range;
      // --header moves the start by one: column keys leave the first row in place, row keys the
      // first column.
      if (action.SortHeader) (action.Sort.SortByCols ? r.Row1 : r.Col1) += 1;
      // When the header was the whole range, nothing runs and no undo step is added.
      if (r.Row1 <= r.Row2 && r.Col1 <= r.Col2)
        session.Execute(std::make_unique<TsSortCommand>(TargetSheet(session.Workbook(), action, sheetOption),
                                                        action.Sort, r));
      break;
    }
    case eaUndo:
      // Undo and redo with an empty history fail the action, which stops the run before anything
      // is written.
      if (!session.CanUndo()) throw TActionFailure{"nothing to undo"};
      session.Undo();
      break;
    case eaRedo:
      if (!session.CanRedo()) throw TActionFailure{"nothing to redo"};
      session.Redo();
      break;
    default:
      // Every remaining kind becomes one command from MakeCommand, and so one undo step.
      session.Execute(MakeCommand(session.Workbook(), action, sheetOption));
  }
  return {};
}

// Replaces in the target sheet (or range) as one step and prints the count of changed cells.
// The engine selects what it finds; a headless edit keeps the file's active sheet and cell.
// Returns a warning, empty when there is none.
std::string RunReplace(TsEditSession& session, const TEditAction& action,
                       const std::string& sheetOption, FILE* out) {
  TsWorkbook& book = session.Workbook();
  const int32_t target = TargetSheet(book, action, sheetOption);
  // The active sheet and cell are saved before the engine runs and put back afterwards, on success
  // and on exception alike.
  const TsWorksheet* active = book.ActiveWorksheet();
  const int32_t activeIndex = book.GetWorksheetIndex(active);
  const uint32_t activeRow = active ? active->ActiveCellRow : 0;
  const uint32_t activeCol = active ? active->ActiveCellCol : 0;
  // With --range the search covers that one range; otherwise it covers the whole target sheet.
  TsSearchParams search{action.Args[0], action.SearchOptions, action.InRange ? swSelection : swWorksheet,
                        {}};
  search.Options.Include(ssoStartAtBoundary);
  if (action.InRange) search.Ranges.push_back(action.Range);
  const TsReplaceParams replace{action.Args[1], {rpoReplaceAll}};

  // The target sheet is selected only while the engine runs; the saved selection is restored right
  // after.
  session.SelectWorksheet(target);
  TsSearchEngine engine(book);
  TsWorksheet* sheet = nullptr;
  uint32_t row = 0, col = 0;
  try {
    engine.Replace(search, replace, sheet, row, col);
  } catch (...) {
    session.SelectWorksheet(activeIndex);
    session.SelectCell(activeRow, activeCol);
    throw;
  }
  session.SelectWorksheet(activeIndex);
  session.SelectCell(activeRow, activeCol);

  // The replacements the engine collected are executed as one command, so every changed cell is
  // undone in a single step.
  auto command = std::make_unique<TsReplaceCommand>(engine.TakeReplacements(), "Replace all");
  // The outcome is shared so its counts can still be read after the session takes the command.
  std::shared_ptr<const TsReplaceCommand::TOutcome> outcome = command->Outcome();
  session.Execute(std::move(command));
  // Printed even when nothing changed: "0 cells changed", "1 cell changed", "3 cells changed".
  fmt::print(out, "{} cell{} changed\n", outcome->Changed, outcome->Changed == 1 ? "" : "s");
  std::fflush(out);  // before any warning on the other stream
  std::string warning;
  for (const std::string& problem : outcome->Problems)
    warning += (warning.empty() ? "formula left unchanged, the new text does not parse: " : "; ") + problem;
  // For example 2 skipped cells add "2 formula cells matched by their value left unchanged ...".
  if (const size_t skipped = engine.SkippedFormulas(); skipped > 0)
    warning += fmt::format("{}{} formula cell{} matched by {} value left unchanged (--formulas edits "
                           "formula texts)",
                           warning.empty() ? "" : "; ", skipped, skipped == 1 ? "" : "s",
                           skipped == 1 ? "its" : "their");
  return warning;
}

// The book is returned owned, so RunEdit can hand it to the edit session.
std::unique_ptr<TsWorkbook> ReadBook(const std::string& file, const TFileOptions& options, FILE* err) {
  auto book = std::make_unique<TsWorkbook>();
  // As calc reads: the calculation that follows reading keeps the AI results stored in the file,
  // and boAutoCalc stays on so that every action recalculates what depends on it.
  book->Options.Include(boReadFormulas);
  book->Options.Include(boAutoCalc);
  ReadWithWarnings(*book, file, options, "cellora-cli edit", err);
  return book;
}

// Without -o, FILE is written back in the format it was read in; with -o, --to or the output's
// extension decides.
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

// Usage problems print a hint and return the usage-error code 2.
int EditUsage(FILE* err, const std::string& what) {
  fmt::print(err, "cellora-cli edit: {}\nTry 'cellora-cli edit --help' for more information.\n",
             what);
  return 2;
}

}  // namespace

// Parses every argument first, then reads the file, runs the actions in order and writes only when
// all of them succeeded. Usage errors return 2; any read, action or write failure returns 1.
int RunEdit(const std::vector<std::string>& args, FILE* out, FILE* err) {
  TEditOptions options;
  TFileOptions fileOptions;
  try {
    // Parsing finishes before the file is read, so a usage error in any action is reported without
    // opening FILE.
    options = ParseEditArguments(args);
    if (options.Help) return fmt::print(out, "{}", kEditUsage), 0;
    // This is where the collected --csv-* options reach GlobalCSVParams, just before the read.
    if (std::string problem = ParseFileOptions(options.FileArgs, true, fileOptions);
        !problem.empty())
      return EditUsage(err, problem);
    // --to without -o is refused, since FILE is always written in its own format.
    if (options.Output.empty() && !fileOptions.To.empty())
      return EditUsage(err, "--to needs -o: FILE itself keeps its format");
  } catch (const TUsageProblem& p) {
    return EditUsage(err, p.What);
  }

  // `ai` is declared before `session`, so locals are destroyed in reverse order and the host
  // outlives the workbook.
  std::unique_ptr<TCliAIHost> ai;
  std::unique_ptr<TsEditSession> session;
  TsSpreadFormatID sourceFormat = sfidUnknown;
  try {
    // The AI functions are known, so that AI formulas parse and keep their answers, but
    // deferred: an edit never asks a service, whatever the configuration says.
    ai = std::make_unique<TCliAIHost>(TAIOptions{});
    ai->Configuration.DeferCalculation = true;
    std::unique_ptr<TsWorkbook> book = ReadBook(options.File, fileOptions, err);
    // The format the file was read in is saved before the book moves into the session; WriteBook
    // uses it when there is no -o.
    sourceFormat = book->FileFormatID;
    session = std::make_unique<TsEditSession>(std::move(book));
    // The host is pointed at the workbook only once it has moved into the session.
    ai->SetWorkbook(&session->Workbook());
  } catch (const std::exception& e) {
    fmt::print(err, "cellora-cli edit: {}\n", e.what());
    return 1;
  }

  // No history limit: the actions of one run are few, and every undo in them must reach back.
  session->SetHistoryBudget(SIZE_MAX);
  TEditClipboard clipboard;
  // Actions run in order; warnings are printed and the run goes on.
  for (size_t i = 0; i < options.Actions.size(); ++i) {
    const TEditAction& action = options.Actions[i];
    try {
      // replace goes to RunReplace, which also prints its changed-cell count on `out`.
      const std::string warning = action.Def->Kind == eaReplace
                                      ? RunReplace(*session, action, options.Sheet, out)
                                      : RunAction(*session, action, options.Sheet, clipboard);
      if (!warning.empty())
        fmt::print(err, "cellora-cli edit: action {} \"{}\": warning: {}\n", i + 1, action.Text(), warning);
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
    // Reached only when every action succeeded; a failing write returns 1.
    WriteBook(session->Workbook(), options, fileOptions, sourceFormat, err);
  } catch (const std::exception& e) {
    fmt::print(err, "cellora-cli edit: {}\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace cellora::cli
