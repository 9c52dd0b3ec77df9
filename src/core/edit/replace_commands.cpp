/*
 * Applies a planned list of cell replacements as one undoable command, and undoes it from
 * before-images taken one per change. Apply first checks sheet protection for every change. Then,
 * for each change, it stores the cell's prior state in before_ at the same index as in changes_,
 * counts it in applied_, and writes the new value, formula or comment. Restore puts one change
 * back from its image, and Revert calls it from the last applied change down to the first.
 * ExecuteReplace lets the search engine plan the changes and runs the command through an edit
 * session.
 */
#include "edit/replace_commands.h"

#include <fmt/format.h>

#include <string_view>

#include "base/exceptions.h"
#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

TsReplaceCommand::TsReplaceCommand(std::vector<TsCellReplacement> changes, std::string caption)
    : changes_(std::move(changes)), caption_(std::move(caption)) {}

void TsReplaceCommand::Apply(TsEditContext& ctx) {
  // Resets the counters and the shared outcome, so a second Apply after a Revert reports only its
  // own run.
  applied_ = textBytes_ = 0;
  *outcome_ = TOutcome();
  // Refused before anything changes.
  for (const TsCellReplacement& r : changes_) {
    const TsWorksheet& sheet = ctx.Sheet(r.Sheet);
    if (!sheet.IsProtected()) continue;
    if (r.Kind == rkComment) CheckSheetAllows(sheet, spObjects, "edit comments");
    else CheckCellsUnlocked(sheet, {{r.Row, r.Col, r.Row, r.Col}});
  }
  before_.clear();
  before_.reserve(changes_.size());
  for (const TsCellReplacement& r : changes_) {
    TsWorksheet& sheet = ctx.Sheet(r.Sheet);
    PCell cell = sheet.FindCell(r.Row, r.Col);
    // A cell the plan names but the sheet lacks is created, so every change has a cell to take an
    // image of and to write.
    if (!cell) cell = sheet.GetCell(r.Row, r.Col);
    // The before-image first: a failure from here on is put back by Revert.
    TBefore& b = before_.emplace_back();
    if (r.Kind == rkComment) {
      b.HadComment = sheet.HasComment(cell);
      b.Text.Assign(sheet.ReadComment(cell));
    } else {
      if (cell->HasFormula()) {
        b.Text.Assign(sheet.ReadFormula(cell));
        if (const TsFormula* f = sheet.Formulas.FindFormula(r.Row, r.Col)) {
          b.ArrayRows = f->ArrayRows;
          b.ArrayCols = f->ArrayCols;
        }
      }
      // The text moves into the image instead of being copied: the write replaces it anyway.
      TsCellText text = cell->TakeUTF8StringValue();
      textBytes_ += text.View().size();
      b.Cell = *cell;
      b.Cell.AdoptUTF8StringValue(std::move(text));
    }
    const std::string_view text = r.NewText.View();
    // textBytes_ sums every string held by the images and the plan, and MemoryUsed reports it.
    textBytes_ += b.Text.View().size() + text.size();
    // Counted before the write, so Revert also restores this cell if the write raises.
    ++applied_;
    switch (r.Kind) {
      case rkValue: sheet.WriteCellValueAsString(cell, text); break;
      case rkComment:
        if (text.empty()) sheet.RemoveComment(cell);
        else sheet.WriteComment(cell, text);
        break;
      case rkFormula: {
        // Written back as a formula or not at all: a formula never becomes a constant.
        std::string problem;
        // Text shorter than two characters, or without a leading '=', is refused because '=' alone
        // holds no formula; '=A1+1' is written as 'A1+1' in the localized syntax.
        if (text.size() < 2 || text.front() != '=') {
          problem = "not a formula: " + std::string(text);
        } else {
          try {
            sheet.WriteFormula(cell, text.substr(1), fdLocalized);
            // An array formula stays one over the same target.
            if (TsFormula* f = sheet.Formulas.FindFormula(r.Row, r.Col)) {
              f->ArrayRows = b.ArrayRows;
              f->ArrayCols = b.ArrayCols;
            }
          } catch (const ETabulo& e) {
            problem = e.what();
          }
        }
        if (!problem.empty()) {
          // The failed cell is put back at once from its image. Its image stays counted in
          // applied_, so a later Revert restores it again to the same state; Changed is not
          // increased for it.
          Restore(ctx, applied_ - 1);
          outcome_->Problems.push_back(
              fmt::format("{}!{}: {}", sheet.Name(), GetCellString(r.Row, r.Col), problem));
          continue;
        }
        break;
      }
    }
    ++outcome_->Changed;
  }
}

void TsReplaceCommand::Restore(TsEditContext& ctx, size_t index) {
  const TsCellReplacement& r = changes_[index];
  const TBefore& b = before_[index];
  TsWorksheet& sheet = ctx.Sheet(r.Sheet);
  if (r.Kind == rkComment) {
    PCell cell = sheet.GetCell(r.Row, r.Col);
    if (b.HadComment) sheet.WriteComment(cell, b.Text.View());
    else sheet.RemoveComment(cell);
    return;
  }
  // The formula record is dropped first and re-added from the saved text only when the image held
  // a formula, so a formula written by the change does not survive the undo.
  sheet.Formulas.Delete(r.Row, r.Col);
  bool added = false;
  PCell cell = sheet.Cells.FindOrAdd(r.Row, r.Col, added);
  *cell = b.Cell;
  if (b.Cell.HasFormula()) {
    PsFormula f = sheet.Formulas.AddFormula(r.Row, r.Col, b.Text.View());
    f->ArrayRows = b.ArrayRows;
    f->ArrayCols = b.ArrayCols;
  }
  sheet.ChangedCell(r.Row, r.Col);
}

// Goes from the last applied change down, so a cell listed twice ends with its earliest image.
void TsReplaceCommand::Revert(TsEditContext& ctx) {
  while (applied_ > 0) Restore(ctx, --applied_);
}

// An estimate: the vectors' reserved slots plus the text bytes counted during Apply.
size_t TsReplaceCommand::MemoryUsed() const {
  return sizeof(*this) + changes_.capacity() * sizeof(TsCellReplacement) +
         before_.capacity() * sizeof(TBefore) + textBytes_;
}

size_t ExecuteReplace(TsEditSession& session, TsSearchEngine& engine,
                      const TsSearchParams& searchParams, const TsReplaceParams& replaceParams,
                      std::vector<std::string>* problems) {
  TsWorksheet* sheet = nullptr;
  uint32_t row = 0, col = 0;
  // When nothing is planned, no command is made, 0 is returned and `problems` is left as it was.
  if (!engine.Replace(searchParams, replaceParams, sheet, row, col)) return 0;
  auto command = std::make_unique<TsReplaceCommand>(
      engine.TakeReplacements(),
      replaceParams.Options.Contains(rpoReplaceAll) ? "Replace all" : "Replace");
  // Taken before the command is moved into the session; the shared pointer keeps the results
  // readable afterwards.
  std::shared_ptr<const TsReplaceCommand::TOutcome> outcome = command->Outcome();
  session.Execute(std::move(command));
  if (problems) *problems = outcome->Problems;
  return outcome->Changed;
}

}  // namespace cellora
