#include "model/kept_content.h"

#include "model/formula_engine_link.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

TsKeptFragment& TsKeptContent::AddFragment(std::string name, std::string data) {
  auto fragment = std::make_unique<TsKeptFragment>();
  fragment->Name = std::move(name);
  fragment->Data = std::move(data);
  Fragments.push_back(std::move(fragment));
  return *Fragments.back();
}

TsKeptPart* TsKeptContent::FindPart(std::string_view name) const {
  for (const auto& part : Parts)
    if (part->Name == name) return part.get();
  return nullptr;
}

void TsKeptContent::ForEachFragment(const std::function<void(TsKeptFragment&)>& fn) {
  for (auto& f : Fragments) fn(*f);
  for (auto& p : Parts) fn(*p);
  if (SheetPart) fn(*SheetPart);
}

void TsKeptContent::ForEachFragment(const std::function<void(const TsKeptFragment&)>& fn) const {
  for (const auto& f : Fragments) fn(*f);
  for (const auto& p : Parts) fn(*p);
  if (SheetPart) fn(*SheetPart);
}

void ForEachKeptContent(TsWorkbook& book, const std::function<void(TsKeptContent&)>& fn) {
  fn(book.Kept);
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) fn(book.GetWorksheetByIndex(i)->Kept);
}

namespace {

bool InWorkbook(const TsWorkbook& book, const TsWorksheet* sheet) {
  // Compared by address only: a sheet that left the workbook may be gone.
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
    if (book.GetWorksheetByIndex(i) == sheet) return true;
  return false;
}

void ForEachSlot(TsWorkbook& book, const std::function<void(TsKeptFragment&, TsKeptSlot&)>& fn) {
  ForEachKeptContent(book, [&](TsKeptContent& content) {
    content.ForEachFragment([&](TsKeptFragment& fragment) {
      for (TsKeptSlot& slot : fragment.Slots) fn(fragment, slot);
    });
  });
}

}  // namespace

bool KeptRangeAlive(const TsWorkbook& book, const TsKeptRange& range) {
  return InWorkbook(book, range.Sheet);
}

void ForEachKeptFormula(TsWorkbook& book,
                        const std::function<void(TsWorksheet&, TsFormula&)>& fn) {
  if (book.GetWorksheetCount() == 0) return;
  ForEachSlot(book, [&](TsKeptFragment&, TsKeptSlot& slot) {
    if (slot.Kind != kskFormula || !slot.Formula) return;
    TsWorksheet* sheet = InWorkbook(book, slot.Sheet) ? slot.Sheet : book.GetFirstWorksheet();
    fn(*sheet, *slot.Formula);
  });
}

void ShiftKeptContent(TsWorkbook& book, const TsRowColEdit& edit) {
  const TsLineShift& shift = edit.Shift;
  ForEachKeptContent(book, [&](TsKeptContent& content) {
    content.ForEachFragment([&](TsKeptFragment& fragment) {
      if (fragment.Binding == kbWorkbook ||
          (fragment.Binding == kbSheet && fragment.BoundSheet == edit.Sheet))
        fragment.Stale = true;
      for (TsKeptSlot& slot : fragment.Slots) {
        if (slot.Kind != kskRanges) continue;
        std::vector<TsKeptRange> kept;
        for (TsKeptRange r : slot.Ranges) {
          if (r.Sheet == edit.Sheet) {
            uint32_t& first = edit.IsRow ? r.Range.Row1 : r.Range.Col1;
            uint32_t& last = edit.IsRow ? r.Range.Row2 : r.Range.Col2;
            if (shift.MapSpan(first, last).Lost) continue;
          }
          kept.push_back(r);
        }
        slot.Ranges = std::move(kept);
      }
    });
  });
}

void MarkKeptContentStale(TsWorkbook& book, const TsWorksheet& sheet) {
  ForEachKeptContent(book, [&](TsKeptContent& content) {
    content.ForEachFragment([&](TsKeptFragment& fragment) {
      if (fragment.Binding == kbWorkbook || (fragment.Binding == kbSheet && fragment.BoundSheet == &sheet))
        fragment.Stale = true;
    });
  });
}

TsKeptState SaveKeptState(TsWorkbook& book) {
  TsKeptState state;
  TsFormulaEngine* engine = GetFormulaEngine();
  ForEachKeptContent(book, [&](TsKeptContent& content) {
    content.ForEachFragment([&](TsKeptFragment& fragment) {
      state.Stale.push_back(fragment.Stale);
      for (TsKeptSlot& slot : fragment.Slots) {
        if (slot.Kind == kskRanges) {
          state.Ranges.push_back(slot.Ranges);
        } else if (slot.Formula) {
          TsFormula& f = *slot.Formula;
          std::string text = f.Text;
          if (text.empty() && f.Parser && engine && book.GetWorksheetCount() > 0) {
            TsWorksheet* sheet = InWorkbook(book, slot.Sheet) ? slot.Sheet : book.GetFirstWorksheet();
            text = engine->FormulaAsString(*sheet, f, fdExcelA1);
          }
          state.Formulas.push_back(std::move(text));
        } else {
          state.Formulas.emplace_back();
        }
      }
    });
  });
  return state;
}

void RestoreKeptState(TsWorkbook& book, const TsKeptState& state) {
  size_t stale = 0, ranges = 0, formulas = 0;
  ForEachKeptContent(book, [&](TsKeptContent& content) {
    content.ForEachFragment([&](TsKeptFragment& fragment) {
      if (stale < state.Stale.size()) fragment.Stale = state.Stale[stale++];
      for (TsKeptSlot& slot : fragment.Slots) {
        if (slot.Kind == kskRanges) {
          if (ranges < state.Ranges.size()) slot.Ranges = state.Ranges[ranges++];
        } else if (formulas < state.Formulas.size()) {
          const std::string& text = state.Formulas[formulas++];
          if (slot.Formula && !text.empty() && slot.Formula->Text != text) {
            slot.Formula->Text = text;
            slot.Formula->Parser.reset();
          }
        }
      }
    });
  });
}

}  // namespace cellora
