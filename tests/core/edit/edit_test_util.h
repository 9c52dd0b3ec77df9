// Helpers for the edit layer tests: a readable dump of everything a workbook holds, so that the
// state before a command, after it and after its undo can be compared as text.
#pragma once

#include <fmt/format.h>

#include <string>

#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::test {

inline std::string DumpSheet(const TsWorksheet& sheet) {
  std::string out = fmt::format("[{}] zoom={} tab={} opts={} prot={} panes={},{} bidi={}\n",
                                sheet.Name(), sheet.ZoomFactor(), sheet.TabColor(),
                                sheet.Options.ToBits(), sheet.Protection.ToBits(), sheet.TopPaneHeight,
                                sheet.LeftPaneWidth, static_cast<int>(sheet.BiDiMode()));
  const TsWorkbook& book = sheet.Book();
  for (const TCell* c : sheet.Cells) {
    out += GetCellString(c->Row, c->Col) + ": ";
    if (c->HasFormula()) {
      out += "=" + const_cast<TsWorksheet&>(sheet).ReadFormula(c) + " -> ";
      if (const TsFormula* f = sheet.Formulas.FindFormula(c->Row, c->Col); f && f->IsArray())
        out += fmt::format("array {}x{} ", f->ArrayRows, f->ArrayCols);
    }
    out += sheet.ReadAsText(c);
    out += fmt::format(" type={} flags={} fmt={{{}}}", static_cast<int>(c->ContentType),
                       c->Flags.ToBits(), book.GetCellFormatAsString(c->FormatIndex));
    if (sheet.HasComment(c)) out += " comment=" + sheet.ReadComment(c);
    if (sheet.HasHyperlink(c)) out += " link=" + sheet.ReadHyperlink(c).Target;
    out += "\n";
  }
  for (const TsCellRange* m : sheet.MergedCells)
    out += "merge " + GetCellRangeString(m->Row1, m->Col1, m->Row2, m->Col2) + "\n";
  for (const TRow* r : sheet.Rows)
    out += fmt::format("row {} h={} t={} fmt={} opts={}\n", r->Row, r->Height,
                       static_cast<int>(r->RowHeightType), r->FormatIndex, r->Options.ToBits());
  for (const TCol* c : sheet.Cols)
    out += fmt::format("col {} w={} t={} fmt={} opts={}\n", c->Col, c->Width,
                       static_cast<int>(c->ColWidthType), c->FormatIndex, c->Options.ToBits());
  for (int32_t i = 0; i < sheet.DefinedNames.Count(); ++i)
    out += "name " + sheet.DefinedNames.Item(i).Name + "=" +
           sheet.DefinedNames.Item(i).RangeAsString(book) + "\n";
  return out;
}

inline std::string Dump(const TsWorkbook& book) {
  std::string out;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) out += DumpSheet(*book.GetWorksheetByIndex(i));
  for (int32_t i = 0; i < book.DefinedNames.Count(); ++i)
    out += "name " + book.DefinedNames.Item(i).Name + "=" +
           book.DefinedNames.Item(i).RangeAsString(book) + "\n";
  return out;
}

// Counts the change sets a session tells its listeners.
class TCountingListener : public TsWorkbookListener {
 public:
  void WorkbookChanged(const TsChangeSet& changes) override {
    ++Count;
    Last = changes;
  }
  int Count = 0;
  TsChangeSet Last;
};

// A session over a workbook with automatic calculation, as the program runs it.
inline std::unique_ptr<TsEditSession> NewSession() {
  InstallFormulaEngine();
  auto book = std::make_unique<TsWorkbook>();
  book->Options.Include(boAutoCalc);
  book->AddWorksheet("Sheet1");
  return std::make_unique<TsEditSession>(std::move(book));
}

// Types `text` into a cell, as the grid does.
inline void Type(TsEditSession& s, const std::string& a1, const std::string& text,
                 int32_t sheet = 0) {
  uint32_t row = 0, col = 0;
  ParseCellString(a1, row, col);
  s.Execute(std::make_unique<TsSetCellTextCommand>(sheet, row, col, text));
}

inline std::string Text(TsEditSession& s, const std::string& a1, int32_t sheet = 0) {
  uint32_t row = 0, col = 0;
  ParseCellString(a1, row, col);
  return s.Workbook().GetWorksheetByIndex(sheet)->ReadAsText(row, col);
}

inline TsCellRange Range(const std::string& text) {
  TsCellRange r;
  ParseCellRangeString(text, r.Row1, r.Col1, r.Row2, r.Col2);
  return r;
}

}  // namespace cellora::test
