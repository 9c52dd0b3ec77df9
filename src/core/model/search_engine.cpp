#include "model/search_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/printf.h>
#include <pcre2.h>

#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

// --- Matching ----------------------------------------------------------------------------------

// The compiled search text. A case-sensitive plain text is searched for directly; everything else
// goes through PCRE2 (a plain text as a literal pattern), which finds the position of a match
// ignoring case in any script, so that the replacement lands where the match was.
class TsSearchEngine::TMatcher {
 public:
  explicit TMatcher(const TsSearchParams& params)
      : text_(params.SearchText),
        entire_(params.Options.Contains(ssoEntireCell)),
        regex_(params.Options.Contains(ssoRegularExpression)) {
    const bool matchCase = params.Options.Contains(ssoMatchCase);
    if (!regex_ && matchCase) return;
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (regex_) options |= PCRE2_UCP;
    else options |= PCRE2_LITERAL;
    if (!matchCase) options |= PCRE2_CASELESS;
    if (entire_) options |= PCRE2_ANCHORED | PCRE2_ENDANCHORED;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(), options, &error,
                          &offset, nullptr);
    if (!code_)
      throw ETabulo(fmt::sprintf(msg::kInvalidRegex, ErrorText(error), static_cast<int>(offset)));
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // without JIT support the interpreter serves
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~TMatcher() {
    if (data_) pcre2_match_data_free(data_);
    if (code_) pcre2_code_free(code_);
  }
  TMatcher(const TMatcher&) = delete;
  TMatcher& operator=(const TMatcher&) = delete;

  bool Matches(std::string_view text) {
    if (text.empty()) return false;
    if (!code_) return entire_ ? text == text_ : text.find(text_) != std::string_view::npos;
    return Match(text) > 0;
  }

  // `text` with its first match replaced by `with` — in a regular expression, with the group
  // references of `with` ($1, ${name}) filled in. False when nothing matches.
  bool ReplaceFirst(std::string_view text, std::string_view with, std::string& out) {
    if (text.empty()) return false;
    if (!code_) {
      const size_t at = entire_ ? (text == text_ ? 0 : std::string_view::npos) : text.find(text_);
      if (at == std::string_view::npos) return false;
      Splice(text, at, text_.size(), with, out);
      return true;
    }
    if (!regex_) {
      if (Match(text) <= 0) return false;
      const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
      Splice(text, v[0], v[1] - v[0], with, out);
      return true;
    }
    out.resize(text.size() + with.size() + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      PCRE2_SIZE length = out.size();
      const int rc = pcre2_substitute(
          code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
          PCRE2_SUBSTITUTE_EXTENDED | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, data_, nullptr,
          reinterpret_cast<PCRE2_SPTR>(with.data()), with.size(),
          reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
      if (rc == PCRE2_ERROR_NOMEMORY) {
        out.resize(length);  // the length needed, thanks to PCRE2_SUBSTITUTE_OVERFLOW_LENGTH
        continue;
      }
      if (rc < 0) throw ETabulo(fmt::sprintf(msg::kInvalidReplacement, ErrorText(rc)));
      out.resize(length);
      return rc > 0;
    }
    return false;
  }

 private:
  int Match(std::string_view text) {
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data_,
                       nullptr);
  }
  static void Splice(std::string_view text, size_t at, size_t length, std::string_view with,
                     std::string& out) {
    out.assign(text.substr(0, at));
    out.append(with);
    out.append(text.substr(at + length));
  }
  static std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
  }

  std::string text_;
  bool entire_, regex_;
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

// --- Engine ------------------------------------------------------------------------------------

namespace {

constexpr uint64_t kLastKey = UINT64_MAX;

uint64_t Hi(uint64_t key) { return key >> 32; }

}  // namespace

TsSearchEngine::TsSearchEngine(TsWorkbook& book) : book_(book) {}

TsSearchEngine::~TsSearchEngine() = default;

void TsSearchEngine::Prepare(const TsSearchParams& params) {
  auto matcher = std::make_unique<TMatcher>(params);  // may throw: the old state stays
  search_ = params;
  matcher_ = std::move(matcher);
}

std::vector<TsSearchEngine::TArea> TsSearchEngine::Areas() const {
  std::vector<TArea> areas;
  TsWorksheet* active = book_.ActiveWorksheet() ? book_.ActiveWorksheet() : book_.GetFirstWorksheet();
  if (!active) return areas;
  // Only cells are looked at, so an area reaches no further than the cells in use.
  auto used = [](const TsWorksheet* sheet) {
    uint32_t firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
    if (!sheet->Cells.GetBounds(firstRow, firstCol, lastRow, lastCol)) return TsCellRange{};
    return TsCellRange{0, 0, lastRow, lastCol};
  };
  const TsCellRange all = used(active);
  const uint32_t row = active->ActiveCellRow, col = active->ActiveCellCol;
  switch (search_.Within) {
    case swWorkbook:
      for (int32_t i = 0; i < book_.GetWorksheetCount(); ++i) {
        TsWorksheet* sheet = book_.GetWorksheetByIndex(i);
        areas.push_back({sheet, used(sheet)});
      }
      break;
    case swColumn: areas.push_back({active, {0, col, all.Row2, col}}); break;
    case swRow: areas.push_back({active, {row, 0, row, all.Col2}}); break;
    case swSelection: {
      TsCellRangeArray ranges = search_.Ranges.empty() ? active->Selection : search_.Ranges;
      if (ranges.empty()) ranges.push_back({row, col, row, col});
      for (TsCellRange r : ranges) {
        if (r.Row1 > r.Row2) std::swap(r.Row1, r.Row2);
        if (r.Col1 > r.Col2) std::swap(r.Col1, r.Col2);
        // Whole rows and columns are clipped to the cells in use (keeping the range non-empty).
        r.Row2 = std::max(r.Row1, std::min(r.Row2, all.Row2));
        r.Col2 = std::max(r.Col1, std::min(r.Col2, all.Col2));
        areas.push_back({active, r});
      }
      break;
    }
    default: areas.push_back({active, all}); break;
  }
  return areas;
}

// Visits the cells of the search area in search order: from the given position (or the area's
// boundary) to its end and, with ssoContinueAtEnd, on from its beginning back to the position.
// `inclusive` tells whether the position itself comes first (FindFirst) or last (FindNext).
// Stops as soon as `visit` returns true, and returns true then.
bool TsSearchEngine::Walk(bool fromBoundary, bool inclusive, TsWorksheet* sheet, uint32_t row,
                          uint32_t col, const std::function<bool(TsWorksheet&, TCell*)>& visit) {
  const std::vector<TArea> areas = Areas();
  if (areas.empty()) return false;
  const bool back = search_.Options.Contains(ssoBackward);
  const bool rowMajor = search_.Options.Contains(ssoAlongRows) || search_.Within == swRow;
  // The order of cells within an area: ascending "walk keys".
  auto walkKey = [&](uint32_t r, uint32_t c) {
    const uint64_t key = rowMajor ? (uint64_t{r} << 32 | c) : (uint64_t{c} << 32 | r);
    return back ? ~key : key;
  };
  // The cells of area `a` whose walk key lies in [from, last].
  auto visitArea = [&](const TArea& a, uint64_t from, uint64_t last) {
    if (from > last) return false;
    TsWorksheet& s = *a.Sheet;
    const TsCellRange& r = a.Rect;
    auto test = [&](TCell* cell, bool& stop) {
      const uint64_t wk = walkKey(cell->Row, cell->Col);
      if (wk > last) stop = true;
      return wk >= from && !stop && visit(s, cell);
    };
    bool stop = false;
    if (rowMajor) {
      if (!back) {
        const uint32_t firstRow = static_cast<uint32_t>(std::max<uint64_t>(r.Row1, Hi(from)));
        if (firstRow > r.Row2) return false;
        for (TCell* cell : s.Cells.GetRangeEnumerator(firstRow, r.Col1, r.Row2, r.Col2)) {
          if (test(cell, stop)) return true;
          if (stop) break;
        }
      } else {
        const uint32_t lastRow = static_cast<uint32_t>(std::min<uint64_t>(r.Row2, Hi(~from)));
        if (lastRow < r.Row1) return false;
        for (TCell* cell : s.Cells.GetReverseRangeEnumerator(r.Row1, r.Col1, lastRow, r.Col2)) {
          if (test(cell, stop)) return true;
          if (stop) break;
        }
      }
      return false;
    }
    if (!back) {
      const uint64_t lastCol = std::min<uint64_t>(r.Col2, Hi(last));
      for (uint64_t c = std::max<uint64_t>(r.Col1, Hi(from)); c <= lastCol && !stop; ++c)
        for (TCell* cell : s.Cells.GetColEnumerator(static_cast<uint32_t>(c), r.Row1, r.Row2)) {
          if (test(cell, stop)) return true;
          if (stop) break;
        }
    } else {
      const int64_t firstCol = std::max<int64_t>(r.Col1, static_cast<int64_t>(Hi(~last)));
      for (int64_t c = std::min<int64_t>(r.Col2, static_cast<int64_t>(Hi(~from)));
           c >= firstCol && !stop; --c)
        for (TCell* cell : s.Cells.GetReverseColEnumerator(static_cast<uint32_t>(c), r.Row1, r.Row2)) {
          if (test(cell, stop)) return true;
          if (stop) break;
        }
    }
    return false;
  };

  const size_t n = areas.size();
  size_t start = back ? n - 1 : 0;
  uint64_t startKey = 0;
  if (!fromBoundary) {
    bool found = false;
    for (size_t i = 0; i < n && !found; ++i) {
      const size_t k = back ? n - 1 - i : i;  // the first range that holds it, in search order
      const TArea& a = areas[k];
      if (a.Sheet != sheet) continue;
      if (n > 1 && search_.Within == swSelection && !a.Rect.Contains(row, col)) continue;
      start = k;
      found = true;
    }
    if (found) startKey = walkKey(row, col);
    else fromBoundary = inclusive = true;
  } else {
    inclusive = true;
  }
  const bool wrap = !fromBoundary && search_.Options.Contains(ssoContinueAtEnd);
  // The start position comes first (inclusive) or last.
  if ((inclusive || startKey != kLastKey) &&
      visitArea(areas[start], inclusive ? startKey : startKey + 1, kLastKey))
    return true;
  // The following areas, then around to the start.
  for (size_t step = 1; step < n; ++step) {
    const bool wrapped = back ? step > start : start + step >= n;
    if (wrapped && !wrap) break;
    const size_t k = back ? (start + n - step) % n : (start + step) % n;
    if (visitArea(areas[k], 0, kLastKey)) return true;
  }
  if (!wrap || (inclusive && startKey == 0)) return false;
  return visitArea(areas[start], 0, inclusive ? startKey - 1 : startKey);
}

bool TsSearchEngine::CellText(TsWorksheet& sheet, const TCell* cell, std::string& text) {
  text.clear();
  if (search_.Options.Contains(ssoInComments)) {
    if (const TsComment* comment = sheet.FindComment(cell)) text = comment->Text;
  } else if (search_.Options.Contains(ssoInFormulas) && cell->HasFormula()) {
    text = "=" + sheet.ReadFormulaAsString(cell, true);
  } else {
    sheet.ReadAsText(cell, text);
  }
  return !text.empty();
}

bool TsSearchEngine::CellMatches(TsWorksheet& sheet, const TCell* cell) {
  if (!cell || !matcher_) return false;
  return CellText(sheet, cell, buffer_) && matcher_->Matches(buffer_);
}

void TsSearchEngine::Select(TsWorksheet* sheet, uint32_t row, uint32_t col) {
  if (book_.ActiveWorksheet() != sheet) book_.SelectWorksheet(sheet);
  sheet->SelectCell(row, col);
}

bool TsSearchEngine::Search(bool fromBoundary, bool inclusive, TsWorksheet*& sheet, uint32_t& row,
                            uint32_t& col) {
  TsWorksheet* found = nullptr;
  uint32_t foundRow = UNASSIGNED_ROW_COL_INDEX, foundCol = UNASSIGNED_ROW_COL_INDEX;
  Walk(fromBoundary, inclusive, sheet, row, col, [&](TsWorksheet& s, TCell* cell) {
    if (!CellMatches(s, cell)) return false;
    found = &s;
    foundRow = cell->Row;
    foundCol = cell->Col;
    return true;
  });
  sheet = found;
  row = foundRow;
  col = foundCol;
  if (found) Select(found, foundRow, foundCol);
  return found != nullptr;
}

bool TsSearchEngine::FindFirst(const TsSearchParams& params, TsWorksheet*& sheet, uint32_t& row,
                               uint32_t& col) {
  Prepare(params);
  sheet = book_.ActiveWorksheet() ? book_.ActiveWorksheet() : book_.GetFirstWorksheet();
  row = sheet ? sheet->ActiveCellRow : 0;
  col = sheet ? sheet->ActiveCellCol : 0;
  return Search(params.Options.Contains(ssoStartAtBoundary), true, sheet, row, col);
}

bool TsSearchEngine::FindNext(const TsSearchParams& params, TsWorksheet*& sheet, uint32_t& row,
                              uint32_t& col) {
  Prepare(params);
  if (!sheet) {
    sheet = book_.ActiveWorksheet() ? book_.ActiveWorksheet() : book_.GetFirstWorksheet();
    row = sheet ? sheet->ActiveCellRow : 0;
    col = sheet ? sheet->ActiveCellCol : 0;
  }
  return Search(false, false, sheet, row, col);
}

// --- Replacing ---------------------------------------------------------------------------------

bool TsSearchEngine::Replace(const TsSearchParams& searchParams,
                             const TsReplaceParams& replaceParams, TsWorksheet*& sheet,
                             uint32_t& row, uint32_t& col) {
  Prepare(searchParams);
  replace_ = replaceParams;
  replacements_.clear();
  skippedFormulas_ = 0;
  aborted_ = false;
  const bool all = replaceParams.Options.Contains(rpoReplaceAll);
  const bool confirm = replaceParams.Options.Contains(rpoConfirm);
  if (confirm && !OnConfirmReplacement) throw ETabulo(msg::kConfirmHandlerNeeded);

  TsWorksheet* start = book_.ActiveWorksheet() ? book_.ActiveWorksheet() : book_.GetFirstWorksheet();
  TsWorksheet* last = nullptr;
  uint32_t lastRow = UNASSIGNED_ROW_COL_INDEX, lastCol = UNASSIGNED_ROW_COL_INDEX;
  // Everything is planned during one walk over the area and applied later, so no cell is seen
  // twice and a replacement that still matches is never found again.
  Walk(searchParams.Options.Contains(ssoStartAtBoundary), true, start,
       start ? start->ActiveCellRow : 0, start ? start->ActiveCellCol : 0,
       [&](TsWorksheet& s, TCell* cell) {
         // Only cells that can change count as found: a formula cell matched by its value is
         // passed by, so that a single replace does not stop at it again and again.
         const bool planned = ExecReplace(&s, cell->Row, cell->Col);
         if (!planned && !asked_) return false;
         last = &s;
         lastRow = cell->Row;
         lastCol = cell->Col;
         return aborted_ || !all;
       });
  sheet = last;
  row = lastRow;
  col = lastCol;
  if (last) Select(last, lastRow, lastCol);
  return !replacements_.empty();
}

bool TsSearchEngine::ExecReplace(TsWorksheet* sheet, uint32_t row, uint32_t col) {
  asked_ = false;
  TCell* cell = sheet ? sheet->FindCell(row, col) : nullptr;
  if (!cell || !matcher_) return false;
  TsCellReplacement change;
  change.Sheet = book_.GetWorksheetIndex(sheet);
  change.Row = row;
  change.Col = col;
  if (search_.Options.Contains(ssoInComments)) {
    change.Kind = rkComment;
  } else if (cell->HasFormula()) {
    if (!search_.Options.Contains(ssoInFormulas)) {
      // Replacing in a formula's result would turn the formula into a constant.
      if (CellMatches(*sheet, cell)) ++skippedFormulas_;
      return false;
    }
    change.Kind = rkFormula;
  } else if (cell->ContentType == cctEmpty) {
    return false;  // matched by its hyperlink's target: there is no text to edit
  }
  if (!CellText(*sheet, cell, buffer_)) return false;
  const std::string& old = buffer_;
  const bool literal = replace_.Options.Contains(rpoEntireCell) ||
                       (search_.Options.Contains(ssoEntireCell) &&
                        !search_.Options.Contains(ssoRegularExpression));
  if (literal) {
    if (!matcher_->Matches(old)) return false;
    newText_ = replace_.ReplaceText;
  } else if (!matcher_->ReplaceFirst(old, replace_.ReplaceText, newText_)) {
    return false;
  }
  if (newText_ == old) return false;
  if (replace_.Options.Contains(rpoConfirm)) {
    if (!OnConfirmReplacement) throw ETabulo(msg::kConfirmHandlerNeeded);
    Select(sheet, row, col);  // the cell asked about is the one shown
    asked_ = true;
    TsConfirmReplacementResult answer = crReplace;
    OnConfirmReplacement(*this, *sheet, row, col, search_.SearchText, replace_.ReplaceText, answer);
    if (answer == crSkip) return false;
    if (answer == crAbort) {
      aborted_ = true;
      return false;
    }
  }
  change.NewText.Assign(newText_);
  replacements_.push_back(std::move(change));
  return true;
}

std::vector<TsCellReplacement> TsSearchEngine::TakeReplacements() {
  return std::move(replacements_);
}

}  // namespace cellora
