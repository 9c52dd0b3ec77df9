// Helpers for the edit layer tests: a readable dump of everything a workbook holds, so that the
// state before a command, after it and after its undo can be compared as text.
#pragma once

#include <fmt/format.h>

#include <string>

#include "edit/cell_commands.h"
#include "edit/edit_session.h"
#include "formula/calc_context.h"
#include "formula/formula_engine.h"
#include "model/cell_references.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::test {

// Writes one line of sheet settings, then one line per cell, then merges, row and column records,
// sheet names, tables, print ranges and repeated rows and columns. Everything follows the order of
// the sheet's own collections, so two dumps are equal only when those collections hold the same
// items in the same order.
inline std::string DumpSheet(const TsWorksheet& sheet) {
  std::string out = fmt::format("[{}] zoom={} tab={} opts={} prot={} panes={},{} bidi={}\n",
                                sheet.Name(), sheet.ZoomFactor(), sheet.TabColor(),
                                sheet.Options.ToBits(), sheet.Protection.ToBits(), sheet.TopPaneHeight,
                                sheet.LeftPaneWidth, static_cast<int>(sheet.BiDiMode()));
  const TsWorkbook& book = sheet.Book();
  for (const TCell* c : sheet.Cells) {
    out += GetCellString(c->Row, c->Col) + ": ";
    if (c->HasFormula()) {
      // ReadFormula is reached through a non-const sheet reference, so the const is cast away
      // here. The dump itself writes nothing to the sheet.
      out += "=" + const_cast<TsWorksheet&>(sheet).ReadFormula(c) + " -> ";
      // An array formula also gets its size, so a change in array extent shows even when the
      // formula text and the shown value stay the same.
      if (const TsFormula* f = sheet.Formulas.FindFormula(c->Row, c->Col); f && f->IsArray())
        out += fmt::format("array {}x{} ", f->ArrayRows, f->ArrayCols);
    }
    // ReadAsText gives the shown value, so for a formula cell this is its current result after the
    // arrow.
    out += sheet.ReadAsText(c);
    // Both the format index and the format written out as text are recorded. Two cells that look
    // the same but use different format records still dump differently. The doubled braces print
    // literal braces around the format text.
    out += fmt::format(" type={} flags={} fmt#{}={{{}}}", static_cast<int>(c->ContentType),
                       c->Flags.ToBits(), c->FormatIndex, book.GetCellFormatAsString(c->FormatIndex));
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
  // These are the names scoped to this sheet; Dump writes the workbook-level names separately at
  // the end.
  for (int32_t i = 0; i < sheet.DefinedNames.Count(); ++i)
    out += "name " + sheet.DefinedNames.Item(i).Name + "=" +
           sheet.DefinedNames.Item(i).RangeAsString(book) + "\n";
  for (const TsTable& t : sheet.Tables.Items()) {
    out += fmt::format("table {} {} h={} t={}", t.DisplayName,
                       GetCellRangeString(t.Range.Row1, t.Range.Col1, t.Range.Row2, t.Range.Col2),
                       t.HeaderRowCount, t.TotalsRowCount);
    for (const TsTableColumn& c : t.Columns) out += fmt::format(" [{}#{}]", c.Name, c.Id);
    out += "\n";
  }
  const TsPageLayout& page = sheet.PageLayout;
  for (const TsCellRange& r : page.PrintRanges)
    out += "print " + GetCellRangeString(r.Row1, r.Col1, r.Row2, r.Col2) + "\n";
  // The repeated-rows line is written only when the rows or the columns are defined, so an empty
  // setting adds nothing to the text.
  if (page.RepeatedRows.Defined() || page.RepeatedCols.Defined())
    out += fmt::format("repeated rows {}..{} cols {}..{}\n", page.RepeatedRows.First, page.RepeatedRows.Last,
                       page.RepeatedCols.First, page.RepeatedCols.Last);
  return out;
}

// Kept content: stale marks, ranges of slots by sheet name, formulas as text.
inline std::string DumpKept(const TsWorkbook& book, const TsKeptContent& kept) {
  std::string out;
  // Each fragment gives one line. Its slots are separated by " |", and each slot lists its ranges
  // and then its formula, if it has one.
  kept.ForEachFragment([&](const TsKeptFragment& f) {
    out += fmt::format("kept {} stale={}", f.Name, f.Stale);
    for (const TsKeptSlot& slot : f.Slots) {
      out += " |";
      for (const TsKeptRange& r : slot.Ranges)
        out += " " + (KeptRangeAlive(book, r) ? r.Sheet->Name() : std::string("?")) + "!" +
               GetCellRangeString(r.Range.Row1, r.Range.Col1, r.Range.Row2, r.Range.Col2);
      if (slot.Formula) {
        const TsFormula& formula = *slot.Formula;
        std::string text = formula.Text;
        // The liveness check is applied to the slot's sheet alone by pairing it with an empty
        // range.
        const bool alive = KeptRangeAlive(book, {slot.Sheet, {}});
        // When the slot's sheet is gone, the formula is rendered against the first worksheet
        // instead.
        TsWorksheet& on = const_cast<TsWorksheet&>(alive ? *slot.Sheet : *book.GetFirstWorksheet());
        // Stored text is used as it is. Only an empty text with a parser behind it is rebuilt from
        // the parser in A1 notation.
        if (text.empty() && formula.Parser) text = GetFormulaEngine()->FormulaAsString(on, formula, fdExcelA1);
        out += " =" + text;
      }
    }
    out += "\n";
  });
  return out;
}

// The AI answer records by cell: which request each answer and current request were.
inline std::string DumpAIRecords(const TsWorkbook& book) {
  // A workbook without calculation state has no AI records and adds nothing to the dump.
  if (!book.CalcState) return {};
  std::string out;
  // The store is reached by casting CalcState to TsCalcContext.
  const TsAIAnswerStore& store = static_cast<const TsCalcContext&>(*book.CalcState).AIAnswers;
  // Sheets are walked in index order and the store is filtered for each one, so records come out
  // grouped by sheet position. Within a sheet they follow the store's own order.
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    for (const auto& [at, state] : store.Cells()) {
      if (at.Sheet != sheet) continue;
      // A missing answer or current request is written as hash 0.
      out += fmt::format("ai {}!{} answer={} current={} stale={}\n", sheet->Name(), GetCellString(at.Row, at.Col),
                         state.Answer ? state.Answer->Request.Hash : 0, state.Current ? state.Current->Hash : 0,
                         store.IsStale(sheet, at.Row, at.Col));
    }
  }
  return out;
}

// Writes the format separators and currency first, then workbook kept content, then each sheet's
// kept content, the sheets, AI records and workbook names. Tests compare this whole text before
// and after a command and its undo.
inline std::string Dump(const TsWorkbook& book) {
  const TFormatSettings& fs = book.FormatSettings;
  std::string out = fmt::format("separators '{}' '{}' '{}' currency {}\n", fs.DecimalSeparator,
                                fs.ThousandSeparator, fs.ListSeparator, fs.CurrencyString);
  out += DumpKept(book, book.Kept);
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
    out += DumpKept(book, book.GetWorksheetByIndex(i)->Kept);
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) out += DumpSheet(*book.GetWorksheetByIndex(i));
  out += DumpAIRecords(book);
  for (int32_t i = 0; i < book.DefinedNames.Count(); ++i)
    out += "name " + book.DefinedNames.Item(i).Name + "=" +
           book.DefinedNames.Item(i).RangeAsString(book) + "\n";
  return out;
}

// Content kept from a file, as a reader leaves it: a conditional format of the first sheet (a
// range and a formula), a chart part whose series names cells, and a part bound to the workbook
// that cannot follow edits.
inline void AddKeptContent(TsWorkbook& book) {
  TsWorksheet& sheet = *book.GetFirstWorksheet();
  // Each formula slot is parsed as if written in A1 (row 0, col 0) of the first sheet. It keeps
  // both the A1 text and the parser, so DumpKept prints the stored text.
  auto formulaSlot = [&](uint32_t element, const char* text) {
    TsKeptSlot slot;
    slot.Element = element;
    slot.Kind = kskFormula;
    slot.Sheet = &sheet;
    slot.Formula = std::make_unique<TsFormula>();
    auto parsed = GetFormulaEngine()->ParseFormula(sheet, 0, 0, text, fdExcelA1);
    slot.Formula->Text = parsed.TextA1;
    slot.Formula->Parser = std::move(parsed.Parser);
    return slot;
  };
  // The conditional format gets two slots: a bare range slot and a formula slot for element 2.
  TsKeptFragment& format = sheet.Kept.AddFragment("conditionalFormatting", "<conditionalFormatting/>");
  TsKeptSlot range;
  range.Ranges.push_back({&sheet, {1, 0, 3, 1}});  // A2:B4
  format.Slots.push_back(std::move(range));
  format.Slots.push_back(formulaSlot(2, "$A$2>1"));
  auto chart = std::make_unique<TsKeptPart>();
  chart->Name = "xl/charts/chart1.xml";
  // The chart's series formula points at A1:A3 on Sheet1, the sheet that NewSession creates.
  chart->Slots.push_back(formulaSlot(3, "Sheet1!$A$1:$A$3"));
  book.Kept.Parts.push_back(std::move(chart));
  auto pivot = std::make_unique<TsKeptPart>();
  pivot->Name = "xl/pivotTables/pivotTable1.xml";
  pivot->Binding = kbWorkbook;
  book.Kept.Parts.push_back(std::move(pivot));
}

// Counts the change sets a session tells its listeners.
class TCountingListener : public TsWorkbookListener {
 public:
  // Each call adds one to Count and copies the change set into Last. Only the most recent set is
  // kept.
  void WorkbookChanged(const TsChangeSet& changes) override {
    ++Count;
    Last = changes;
  }
  int Count = 0;
  TsChangeSet Last;
};

// A session over a workbook with automatic calculation, as the program runs it.
inline std::unique_ptr<TsEditSession> NewSession() {
  // The formula engine is installed before the workbook is built. The book gets automatic
  // calculation and one sheet named Sheet1, and the session then takes ownership of it.
  InstallFormulaEngine();
  auto book = std::make_unique<TsWorkbook>();
  book->Options.Include(boAutoCalc);
  book->AddWorksheet("Sheet1");
  return std::make_unique<TsEditSession>(std::move(book));
}

// Types `text` into a cell, as the grid does.
inline void Type(TsEditSession& s, const std::string& a1, const std::string& text,
                 int32_t sheet = 0) {
  // The A1 address is parsed to zero-based row and column. The text runs as a command through the
  // session, so each call is one undo step.
  uint32_t row = 0, col = 0;
  ParseCellString(a1, row, col);
  s.Execute(std::make_unique<TsSetCellTextCommand>(sheet, row, col, text));
}

// Reads the shown text directly from the sheet by index. No command runs and the undo stack is
// untouched.
inline std::string Text(TsEditSession& s, const std::string& a1, int32_t sheet = 0) {
  uint32_t row = 0, col = 0;
  ParseCellString(a1, row, col);
  return s.Workbook().GetWorksheetByIndex(sheet)->ReadAsText(row, col);
}

// Turns an A1 range into zero-based corners, for example "A2:B4" gives Row1 1, Col1 0, Row2 3,
// Col2 1.
inline TsCellRange Range(const std::string& text) {
  TsCellRange r;
  ParseCellRangeString(text, r.Row1, r.Col1, r.Row2, r.Col2);
  return r;
}

}  // namespace cellora::test
