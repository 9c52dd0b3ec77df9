// Workbook: construction, the sheet list with its naming rules, selection and removal of sheets.
#include "model/workbook.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/formula_engine_link.h"
#include "model/text_compare.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// Any of these characters makes a sheet name invalid.
constexpr std::string_view kInvalidSheetNameChars = "*/:?[\\]";

}  // namespace

std::string TsBasicWorkbook::ErrorMsg() const {
  // Lines are joined with single line breaks and none trails; an empty log gives an empty text.
  std::string text;
  for (const std::string& line : Log) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

TsWorkbook::TsWorkbook() {
  // The default font is set before InitFonts runs, then the default cell format, whose protection
  // is a locked cell, is added.
  SetDefaultFont("Arial", 10.0f);
  InitFonts();
  AddDefaultFormat();
}

TsWorkbook::~TsWorkbook() {
  // Notifications are switched off and the active pointer cleared before the sheets are destroyed,
  // so nothing is reported or reached through a freed sheet.
  DisableNotifications();
  activeWorksheet_ = nullptr;
  worksheets_.clear();
}

void TsWorkbook::AddDefaultFormat() {
  TsCellFormat format;
  format.Protection = TsCellProtections(cpLockCell);
  cellFormats_.Add(format);
}

// --- Worksheets -------------------------------------------------------------------------------

TsWorksheet* TsWorkbook::GetWorksheetByIndex(int32_t index) const {
  // A negative or too large index gives nullptr rather than failing.
  if (index < 0 || index >= GetWorksheetCount()) return nullptr;
  return worksheets_[static_cast<size_t>(index)].get();
}

TsWorksheet* TsWorkbook::GetWorksheetByName(std::string_view name) const {
  for (const auto& sheet : worksheets_) {
    if (SameTextIgnoringCase(sheet->Name(), name)) return sheet.get();
  }
  return nullptr;
}

int32_t TsWorkbook::GetWorksheetIndex(const TsWorksheet* sheet) const {
  for (size_t i = 0; i < worksheets_.size(); ++i) {
    // Matches by pointer identity; nullptr or a sheet of another workbook gives -1.
    if (worksheets_[i].get() == sheet) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TsWorkbook::GetWorksheetIndex(std::string_view name) const {
  // An unknown name passes nullptr on, which yields -1.
  return GetWorksheetIndex(GetWorksheetByName(name));
}

bool TsWorkbook::SheetNameInUse(std::string_view name, const TsWorksheet* except) const {
  for (const auto& sheet : worksheets_) {
    // `except` lets a sheet keep its own name in other letter case.
    if (sheet.get() != except && SameTextIgnoringCase(sheet->Name(), name)) return true;
  }
  return false;
}

static bool HasValidSheetNameChars(std::string_view name) {
  // The empty name is rejected as well.
  return !name.empty() && name.find_first_of(kInvalidSheetNameChars) == std::string_view::npos;
}

bool TsWorkbook::ValidWorksheetName(std::string& name, bool replaceDuplicateName) const {
  if (!HasValidSheetNameChars(name)) return false;
  if (!SheetNameInUse(name, nullptr)) return true;
  if (!replaceDuplicateName) return false;
  // Example: with "Sheet1" and "Sheet11" taken, "Sheet1" becomes "Sheet12". The loop ends because
  // the sheets are finitely many.
  for (int32_t n = 1;; ++n) {
    std::string candidate = name + std::to_string(n);
    if (!SheetNameInUse(candidate, nullptr)) {
      name = candidate;
      return true;
    }
  }
}

bool TsWorkbook::ValidNewName(const TsWorksheet& sheet, std::string_view name) const {
  return HasValidSheetNameChars(name) && !SheetNameInUse(name, &sheet);
}

TsWorksheet* TsWorkbook::AddWorksheet(std::string_view name, bool replaceDuplicateName) {
  std::string validName(name);
  // Without renaming, a duplicate gets its own message before the character check runs.
  if (!replaceDuplicateName && GetWorksheetByName(name))
    throw ETabulo(fmt::sprintf(msg::kDuplicateWorksheet, validName));
  if (!ValidWorksheetName(validName, replaceDuplicateName))
    throw ETabulo(fmt::sprintf(msg::kInvalidWorksheetName, validName));
  worksheets_.push_back(std::make_unique<TsWorksheet>(this));
  TsWorksheet* sheet = worksheets_.back().get();
  sheet->ActiveCellRow = 0;
  sheet->ActiveCellCol = 0;
  sheet->AssignName(validName);
  // The structure version rises and the change sink is told (except while reading) before
  // OnAddWorksheet runs.
  StructureChanged();
  if (changeSink_ && !IsReading()) changeSink_->SheetListChanged();
  if (NotificationsEnabled() && OnAddWorksheet) OnAddWorksheet(*this, *sheet);
  // Only the first sheet added to a workbook without an active sheet becomes active.
  if (!activeWorksheet_) SelectWorksheet(sheet);
  return sheet;
}

void TsWorkbook::SelectWorksheet(TsWorksheet* sheet) {
  // nullptr is accepted and clears the active sheet; a sheet of another workbook raises.
  if (sheet && GetWorksheetIndex(sheet) < 0) throw ETabulo(msg::kSheetNotInWorkbook);
  activeWorksheet_ = sheet;
  if (changeSink_ && !IsReading()) changeSink_->ActiveSheetChanged();
  // This event depends only on not reading, not on the notification counter.
  if (!IsReading() && sheet && OnSelectWorksheet) OnSelectWorksheet(*this, *sheet);
}

void TsWorkbook::ChangedWorksheet(TsWorksheet* sheet) {
  // While notifications are disabled, the change sink is still told, but the event does not run.
  if (IsReading() || !sheet) return;
  if (changeSink_) changeSink_->SheetChanged(*sheet);
  if (!NotificationsEnabled()) return;
  if (OnChangeWorksheet) OnChangeWorksheet(*this, *sheet);
}

// References to the removed sheet become #REF!, those to later sheets move down by one; defined
// names follow the same rule.
void TsWorkbook::FixFormulasForRemovedSheet(int32_t removedIndex, bool& changed) {
  // Defined names are fixed even when there is no formula engine or formulas are ignored.
  DefinedNames.FixRemovedSheet(removedIndex);
  for (const auto& sheet : worksheets_) sheet->DefinedNames.FixRemovedSheet(removedIndex);
  TsFormulaEngine* engine = GetFormulaEngine();
  if (!engine || Options.Contains(boIgnoreFormulas)) return;
  TsCalcGuard guard(*this);
  for (int32_t i = 0; i < GetWorksheetCount(); ++i) {
    // The removed sheet's own formulas are left as they are.
    if (i == removedIndex) continue;
    TsWorksheet& sheet = *worksheets_[static_cast<size_t>(i)];
    for (TsFormula* formula : sheet.Formulas) {
      if (engine->FixRemovedSheet(sheet, *formula, removedIndex)) changed = true;
    }
  }
  // Kept content of the workbook and of the other sheets; the removed sheet's own goes with it.
  TsWorksheet* removed = worksheets_[static_cast<size_t>(removedIndex)].get();
  ForEachKeptContent(*this, [&](TsKeptContent& content) {
    if (&content == &removed->Kept) return;
    content.ForEachFragment([&](TsKeptFragment& fragment) {
      for (TsKeptSlot& slot : fragment.Slots) {
        if (slot.Kind != kskFormula || !slot.Formula) continue;
        // A slot whose sheet is not in the workbook is fixed on the first sheet.
        TsWorksheet* on = GetWorksheetIndex(slot.Sheet) >= 0 ? slot.Sheet : GetFirstWorksheet();
        // A failure on one slot is swallowed so that the remaining slots are still fixed.
        try {
          if (engine->FixRemovedSheet(*on, *slot.Formula, removedIndex)) changed = true;
        } catch (const ETabulo&) {
        }
      }
    });
  });
}

// The active sheet moves to a neighbour before the removed sheet is destroyed, so it never
// dangles.
void TsWorkbook::RemoveWorksheet(TsWorksheet* sheet) {
  int32_t index = GetWorksheetIndex(sheet);
  // The only sheet and a sheet of another workbook are left alone. `doomed` destroys the sheet
  // when this method returns, after the recalculation and the event.
  if (GetWorksheetCount() < 2 || index < 0) return;
  std::unique_ptr<TsWorksheet> doomed = DetachWorksheet(index);
  // With a change sink attached, the edit layer recalculates instead.
  if (!changeSink_ && Options.Contains(boAutoCalc)) CalcFormulas();
  if (OnRemoveWorksheet) OnRemoveWorksheet(*this, index);
}

std::unique_ptr<TsWorksheet> TsWorkbook::DetachWorksheet(int32_t index) {
  if (GetWorksheetCount() < 2 || index < 0 || index >= GetWorksheetCount()) return nullptr;
  TsWorksheet* sheet = worksheets_[static_cast<size_t>(index)].get();
  // Runs before anything changes, whatever the notification counter says.
  if (OnRemovingWorksheet) OnRemovingWorksheet(*this, *sheet);
  MarkKeptContentStale(*this, *sheet);
  bool changed = false;
  // Runs while the sheet is still in the list, so `index` still names it.
  FixFormulasForRemovedSheet(index, changed);
  if (activeWorksheet_ == sheet) {
    // Example: with 3 sheets, removing index 2 selects index 1, and removing index 0 selects index
    // 1, which becomes index 0 after the erase.
    int32_t neighbour = index + 1 < GetWorksheetCount() ? index + 1 : index - 1;
    SelectWorksheet(worksheets_[static_cast<size_t>(neighbour)].get());
  }
  std::unique_ptr<TsWorksheet> detached = std::move(worksheets_[static_cast<size_t>(index)]);
  worksheets_.erase(worksheets_.begin() + index);
  // Formula texts are reprinted only when a reference was changed.
  if (changed) RebuildFormulas();
  StructureChanged();
  if (changeSink_) changeSink_->SheetListChanged();
  return detached;
}

// Parsed formulas hold other sheets by position. Before the sheet list changes, formulas that
// refer to other sheets get their texts printed; after the change they are parsed again from
// those texts, which name the sheets. (Defined names are looked up by name when evaluated.)
std::vector<TsFormula*> TsWorkbook::FormulasReadingSheetPositions() {
  std::vector<TsFormula*> result;
  TsFormulaEngine* engine = GetFormulaEngine();
  for (const auto& sheet : worksheets_) {
    for (TsFormula* formula : sheet->Formulas) {
      if (!formula->Parser) continue;
      const TCell* cell = sheet->FindCell(formula->Row, formula->Col);
      // Only formulas whose cell is flagged cf3dFormula are collected; a text is printed only when
      // none is stored yet.
      if (!cell || !cell->Flags.Contains(cf3dFormula)) continue;
      if (formula->Text.empty() && engine)
        formula->Text = engine->FormulaAsString(*sheet, *formula, fdExcelA1);
      result.push_back(formula);
    }
  }
  ForEachKeptFormula(*this, [&](TsWorksheet& sheet, TsFormula& formula) {
    if (!formula.Parser) return;
    if (formula.Text.empty() && engine) formula.Text = engine->FormulaAsString(sheet, formula, fdExcelA1);
    result.push_back(&formula);
  });
  return result;
}

void TsWorkbook::ReparseSheetReferences(const std::vector<TsFormula*>& formulas) {
  for (TsFormula* formula : formulas)
    if (!formula->Text.empty()) formula->Parser.reset();
}

void TsWorkbook::InsertWorksheet(std::unique_ptr<TsWorksheet> sheet, int32_t index) {
  if (!sheet) return;
  // The name is checked ignoring case, and this raises before anything changes.
  if (GetWorksheetByName(sheet->Name()))
    throw ETabulo(fmt::sprintf(msg::kDuplicateWorksheet, sheet->Name()));
  // Example: with 3 sheets, 7 becomes 3 (appended) and -1 becomes 0.
  index = std::clamp<int32_t>(index, 0, GetWorksheetCount());
  // The returning sheet's own formulas were left as they were when it left: they fit the list
  // with it, so only the others are parsed again.
  const auto formulas = FormulasReadingSheetPositions();
  sheet->workbook_ = this;
  worksheets_.insert(worksheets_.begin() + index, std::move(sheet));
  ReparseSheetReferences(formulas);
  StructureChanged();
  if (changeSink_) changeSink_->SheetListChanged();
  if (NotificationsEnabled() && OnAddWorksheet) OnAddWorksheet(*this, *worksheets_[static_cast<size_t>(index)]);
}

void TsWorkbook::MoveWorksheet(int32_t from, int32_t to) {
  const int32_t count = GetWorksheetCount();
  // Positions out of range and a move onto itself do nothing.
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
  // Where each old position ends up.
  std::vector<int32_t> newIndex(static_cast<size_t>(count));
  // Example: 5 sheets, from = 1 and to = 3 give 0→0, 1→3, 2→1, 3→2 and 4→4.
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = i;
    if (i == from) n = to;
    else if (from < to && i > from && i <= to) n = i - 1;
    else if (to < from && i >= to && i < from) n = i + 1;
    newIndex[static_cast<size_t>(i)] = n;
  }
  const auto formulas = FormulasReadingSheetPositions();
  auto moved = std::move(worksheets_[static_cast<size_t>(from)]);
  worksheets_.erase(worksheets_.begin() + from);
  worksheets_.insert(worksheets_.begin() + to, std::move(moved));
  auto remap = [&](TsDefinedNames& names) {
    for (int32_t i = 0; i < names.Count(); ++i) {
      TsDefinedName& n = names.Item(i);
      if (n.IsIllegalRef()) continue;
      // Sheet numbers outside 0..count-1 are left as they are.
      auto map = [&](int32_t s) { return s >= 0 && s < count ? newIndex[static_cast<size_t>(s)] : s; };
      int32_t a = map(n.Range.Sheet1), b = map(n.Range.Sheet2);
      // The ends may swap after mapping; for example a = 3 and b = 1 store the span 1..3.
      n.Range.Sheet1 = std::min(a, b);
      n.Range.Sheet2 = std::max(a, b);
    }
  };
  remap(DefinedNames);
  for (const auto& sheet : worksheets_) remap(sheet->DefinedNames);
  ReparseSheetReferences(formulas);
  StructureChanged();
  if (changeSink_) changeSink_->SheetListChanged();
}

void TsWorkbook::RemoveAllWorksheets() {
  // Cleared before the sheets are destroyed so it never dangles.
  activeWorksheet_ = nullptr;
  worksheets_.clear();
  StructureChanged();
  if (changeSink_) changeSink_->SheetListChanged();
  // Passes -1 because no single index was removed.
  if (NotificationsEnabled() && OnRemoveWorksheet) OnRemoveWorksheet(*this, -1);
}

// --- Calculation ------------------------------------------------------------------------------

void TsWorkbook::CalcFormulas() {
  TsFormulaEngine* engine = GetFormulaEngine();
  if (!engine || Options.Contains(boIgnoreFormulas)) return;
  // The guard keeps the calculation counter raised until the engine returns or raises.
  TsCalcGuard guard(*this);
  engine->CalcFormulas(*this);
}

void TsWorkbook::CalcFormulasAfterReading() {
  // An ETabulo is logged and the flag is cleared after the catch; any other exception clears the
  // flag and is raised again.
  calculatingAfterRead_ = true;
  try {
    CalcFormulas();
  } catch (const ETabulo& e) {
    AddErrorMsg(e.what());
  } catch (...) {
    calculatingAfterRead_ = false;
    throw;
  }
  calculatingAfterRead_ = false;
}

void TsWorkbook::RebuildFormulas() {
  TsFormulaEngine* engine = GetFormulaEngine();
  // Nothing is rebuilt while a rebuild lock is held.
  if (rebuildLock_ > 0 || !engine) return;
  for (const auto& sheet : worksheets_) {
    for (TsFormula* formula : sheet->Formulas) {
      // Only formulas with a parsed form get their text overwritten.
      if (formula->Parser) formula->Text = engine->FormulaAsString(*sheet, *formula, fdExcelA1);
    }
  }
  ForEachKeptFormula(*this, [&](TsWorksheet& sheet, TsFormula& formula) {
    if (formula.Parser) formula.Text = engine->FormulaAsString(sheet, formula, fdExcelA1);
  });
}

}  // namespace cellora
