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
    : caption_(std::move(caption)) {
  changes_.reserve(changes.size());
  for (TsCellReplacement& c : changes) {
    changes_.emplace_back();
    changes_.back().Change = std::move(c);
  }
}

void TsReplaceCommand::Apply(TsEditContext& ctx) {
  applied_ = textBytes_ = 0;
  *outcome_ = TOutcome();
  // Refused before anything changes.
  for (const TChange& c : changes_) {
    const TsWorksheet& sheet = ctx.Sheet(c.Change.Sheet);
    if (!sheet.IsProtected()) continue;
    const uint32_t row = c.Change.Row, col = c.Change.Col;
    if (c.Change.Kind == rkComment) CheckSheetAllows(sheet, spObjects, "edit comments");
    else CheckCellsUnlocked(sheet, {{row, col, row, col}});
  }
  for (TChange& c : changes_) {
    TsWorksheet& sheet = ctx.Sheet(c.Change.Sheet);
    const TsCellReplacement& r = c.Change;
    PCell cell = sheet.GetCell(r.Row, r.Col);
    // The before-image first: a failure from here on is put back by Revert.
    c.OldText.Clear();
    c.HadComment = false;
    if (r.Kind == rkComment) {
      c.HadComment = sheet.HasComment(cell);
      c.OldText.Assign(sheet.ReadComment(cell));
    } else {
      c.Old = *cell;
      if (cell->HasFormula()) c.OldText.Assign(sheet.ReadFormula(cell));
      textBytes_ += cell->UTF8StringValue().size();
    }
    textBytes_ += c.OldText.View().size() + r.NewText.size();
    ++applied_;
    switch (r.Kind) {
      case rkValue: sheet.WriteCellValueAsString(cell, r.NewText); break;
      case rkComment:
        if (r.NewText.empty()) sheet.RemoveComment(cell);
        else sheet.WriteComment(cell, r.NewText);
        break;
      case rkFormula: {
        // Written back as a formula or not at all: a formula never becomes a constant.
        std::string_view text = r.NewText;
        std::string problem;
        if (text.size() < 2 || text.front() != '=') {
          problem = "not a formula: " + r.NewText;
        } else {
          try {
            sheet.WriteFormula(cell, text.substr(1), fdLocalized);
          } catch (const ETabulo& e) {
            problem = e.what();
          }
        }
        if (!problem.empty()) {
          Restore(ctx, c);
          outcome_->Problems.push_back(fmt::format("{}!{}: {}", sheet.Name(), GetCellString(r.Row, r.Col),
                                          problem));
          continue;
        }
        break;
      }
    }
    ++outcome_->Changed;
  }
}

void TsReplaceCommand::Restore(TsEditContext& ctx, TChange& c) {
  TsWorksheet& sheet = ctx.Sheet(c.Change.Sheet);
  const uint32_t row = c.Change.Row, col = c.Change.Col;
  if (c.Change.Kind == rkComment) {
    PCell cell = sheet.GetCell(row, col);
    if (c.HadComment) sheet.WriteComment(cell, c.OldText.View());
    else sheet.RemoveComment(cell);
    return;
  }
  sheet.Formulas.Delete(row, col);
  bool added = false;
  PCell cell = sheet.Cells.FindOrAdd(row, col, added);
  *cell = c.Old;
  if (c.Old.HasFormula()) sheet.Formulas.AddFormula(row, col, c.OldText.View());
  sheet.ChangedCell(row, col);
}

void TsReplaceCommand::Revert(TsEditContext& ctx) {
  while (applied_ > 0) Restore(ctx, changes_[--applied_]);
}

size_t TsReplaceCommand::MemoryUsed() const {
  return sizeof(*this) + changes_.capacity() * sizeof(TChange) + textBytes_;
}

size_t ExecuteReplace(TsEditSession& session, TsSearchEngine& engine,
                      const TsSearchParams& searchParams, const TsReplaceParams& replaceParams,
                      std::vector<std::string>* problems) {
  TsWorksheet* sheet = nullptr;
  uint32_t row = 0, col = 0;
  if (!engine.Replace(searchParams, replaceParams, sheet, row, col)) return 0;
  auto command = std::make_unique<TsReplaceCommand>(
      engine.TakeReplacements(),
      replaceParams.Options.Contains(rpoReplaceAll) ? "Replace all" : "Replace");
  std::shared_ptr<const TsReplaceCommand::TOutcome> outcome = command->Outcome();
  session.Execute(std::move(command));
  if (problems) *problems = outcome->Problems;
  return outcome->Changed;
}

}  // namespace cellora
