/*
 * Orders the lines of a cell range, its rows or its columns, by a list of sort keys and then moves
 * them. SortOrder reads each line's key cells once into a table of kinds, numbers and ICU
 * collation keys, then stable-sorts line offsets, or defers to the sheet's comparison events when
 * either is set. CheckSortable throws for a range that touches a merged block. ApplyLineOrder
 * inverts the resulting order with InverseOrder and moves cells, formulas, comments and hyperlinks
 * with that one map.
 */
#include "model/sorting.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/worksheet.h"

namespace cellora {

// Replaces any existing keys. Key i sorts on index i, so three keys use indexes 0, 1 and 2;
// sprTextFirst marks each key text first.
void InitSortParams(TsSortParams& params, bool sortByCols, int numKeys, TsSortPriority priority) {
  params.SortByCols = sortByCols;
  params.Priority = priority;
  params.Keys.clear();
  for (int i = 0; i < numKeys; ++i) {
    TsSortKey key;
    key.ColRowIndex = i;
    if (priority == sprTextFirst) key.Options.Include(skoTextFirst);
    params.Keys.push_back(key);
  }
}

void CheckSortable(const TsWorksheet& sheet, const TsCellRange& range) {
  // Any overlap throws, not only containment: a block over rows 2 to 3 stops a sort of rows 1 to 2
  // when their columns also meet.
  for (const TsCellRange* m : sheet.MergedCells)
    if (m->Row1 <= range.Row2 && m->Row2 >= range.Row1 && m->Col1 <= range.Col2 && m->Col2 >= range.Col1)
      throw ETabulo(msg::kSortMergedCells);
}

namespace {

struct TCollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using TCollator = std::unique_ptr<UCollator, TCollatorCloser>;

TCollator OpenCollator(bool ignoreCase) {
  UErrorCode status = U_ZERO_ERROR;
  // A POSIX locale ("C") would collate by code points: the language-neutral order is meant then.
  const std::string_view locale = uloc_getDefault();
  const bool neutral = locale.empty() || locale.find("POSIX") != std::string_view::npos;
  TCollator collator(ucol_open(neutral ? "" : uloc_getDefault(), &status));
  // If the default locale cannot be opened, the root collation is tried. When that fails too the
  // collator stays null, and CollationKey then falls back to the raw UTF-8 bytes.
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    collator.reset(ucol_open("", &status));
  }
  // Secondary strength ignores case but keeps accent differences; tertiary also separates upper
  // from lower case.
  if (collator) ucol_setStrength(collator.get(), ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
  return collator;
}

// The collation key of a UTF-8 text: byte strings that compare as the texts collate.
std::string CollationKey(const UCollator* collator, std::string_view text, std::u16string& buffer) {
  // buffer gets one UTF-16 unit per UTF-8 byte plus one, which is enough because a character never
  // needs more UTF-16 units than UTF-8 bytes.
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  buffer.resize(text.size() + 1);
  u_strFromUTF8Lenient(reinterpret_cast<UChar*>(buffer.data()), static_cast<int32_t>(buffer.size()), &length,
                       text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) || !collator) return std::string(text);
  // The first size is a guess. ucol_getSortKey returns the size it needs, terminating zero
  // included, and a larger result triggers a second call with exactly that size.
  std::string key(length * 4 + 16, '\0');
  int32_t size = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(buffer.data()), length,
                                 reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (size > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(size));
    size = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(buffer.data()), length,
                           reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  }
  // A size of 0 yields an empty key rather than a negative length.
  key.resize(static_cast<size_t>(std::max(size, 1) - 1));  // without the closing zero
  return key;
}

// What a cell contributes to one key.
enum TKind : uint8_t { kEmpty, kNumber, kText, kError };
// One cell's contribution to one key. All keys of all lines share one texts vector, which Text
// indexes.
struct TKeyValue {
  TKind Kind = kEmpty;
  double Number = 0;   // numbers, dates, booleans (0, 1), error codes
  uint32_t Text = 0;   // index into the collation keys
};

// -1, 0, +1 by the built-in rules: empty last in both directions; numbers before texts unless
// text first; errors after both; descending reverses all but the empty rule.
int CompareValues(const TKeyValue& a, const TKeyValue& b, TsSortKeyOptions options,
                  const std::vector<std::string>& texts) {
  // Empty returns before the descending negation, so empty cells stay last in both directions.
  // rank puts numbers at 0, texts at 1 and errors at 2, with numbers and texts swapped by
  // skoTextFirst: with text first, a text ranks 0 against a number's 1 and comes first. Errors
  // compare by code, texts bytewise by collation key.
  if (a.Kind == kEmpty) return b.Kind == kEmpty ? 0 : 1;
  if (b.Kind == kEmpty) return -1;
  const bool textFirst = options.Contains(skoTextFirst);
  auto rank = [&](TKind k) { return k == kError ? 2 : (k == kText) != textFirst ? 1 : 0; };
  int result = 0;
  if (a.Kind != b.Kind) {
    result = rank(a.Kind) < rank(b.Kind) ? -1 : 1;
  } else if (a.Kind == kText) {
    const int c = texts[a.Text].compare(texts[b.Text]);
    result = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    result = a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
  }
  return options.Contains(skoDescending) ? -result : result;
}

}  // namespace

std::vector<uint32_t> SortOrder(TsWorksheet& sheet, const TsSortParams& params, const TsCellRange& range) {
  // With SortByCols the lines are the range's rows, and each key's ColRowIndex is the other
  // coordinate, taken as an absolute index. order holds offsets from first, so rows 3 to 7 give
  // count 5 and the identity order 0..4.
  const bool byRows = params.SortByCols;
  const uint32_t first = byRows ? range.Row1 : range.Col1;
  const uint32_t count = (byRows ? range.Row2 - range.Row1 : range.Col2 - range.Col1) + 1;
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  if (params.Keys.empty() || count < 2) return order;

  auto cellAt = [&](uint32_t line, int32_t key) -> const TCell* {
    // A negative key index reads as no cell, which sorts as empty.
    if (key < 0) return nullptr;
    const uint32_t k = static_cast<uint32_t>(key);
    return byRows ? sheet.FindCell(first + line, k) : sheet.FindCell(k, first + line);
  };

  // A comparison given by the program's own events.
  if (sheet.OnFullCompareCells || sheet.OnCompareCells) {
    // OnFullCompareCells wins when both events are set and also gets the key index. Either may
    // receive null cells, and the first nonzero result decides.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      for (const TsSortKey& key : params.Keys) {
        const TCell* ca = cellAt(a, key.ColRowIndex);
        const TCell* cb = cellAt(b, key.ColRowIndex);
        int result = 0;
        if (sheet.OnFullCompareCells) sheet.OnFullCompareCells(sheet, ca, cb, key.ColRowIndex, result);
        else sheet.OnCompareCells(sheet, ca, cb, result);
        if (result != 0) return result < 0;
      }
      return false;
    });
    return order;
  }

  // The keys of every line, read once.
  const size_t keyCount = params.Keys.size();
  // values holds keyCount entries per line, line after line; a missing cell or one of another
  // content type stays kEmpty. At most one caseless and one case-sensitive collator are opened,
  // lazily, for all keys.
  std::vector<TKeyValue> values(count * keyCount);
  std::vector<std::string> texts;
  TCollator caseSensitive, caseless;
  std::u16string buffer;
  for (size_t k = 0; k < keyCount; ++k) {
    const TsSortKey& key = params.Keys[k];
    const UCollator* collator = nullptr;
    if (key.Options.Contains(skoIgnoreCase)) {
      if (!caseless) caseless = OpenCollator(true);
      collator = caseless.get();
    } else {
      if (!caseSensitive) caseSensitive = OpenCollator(false);
      collator = caseSensitive.get();
    }
    for (uint32_t line = 0; line < count; ++line) {
      TKeyValue& v = values[line * keyCount + k];
      const TCell* cell = cellAt(line, key.ColRowIndex);
      if (!cell) continue;
      switch (cell->ContentType) {
        // Dates and booleans compare as numbers, so TRUE (1) ties with the number 1.
        case cctNumber: v = {kNumber, cell->NumberValue, 0}; break;
        case cctDateTime: v = {kNumber, cell->DateTimeValue, 0}; break;
        case cctBool: v = {kNumber, cell->BoolValue ? 1.0 : 0.0, 0}; break;
        case cctError: v = {kError, static_cast<double>(cell->ErrorValue), 0}; break;
        case cctUTF8String:
          v = {kText, 0, static_cast<uint32_t>(texts.size())};
          texts.push_back(CollationKey(collator, cell->UTF8StringValue(), buffer));
          break;
        default: break;
      }
    }
  }
  // One key of numbers only (the usual case): sorted as pairs, which stays in the cache.
  if (keyCount == 1 && texts.empty()) {
    // With no texts, errors are the only obstacle to plain number order; a single error sends the
    // sort to the general comparison.
    bool numbers = true;
    for (const TKeyValue& v : values) numbers = numbers && v.Kind != kError;
    if (numbers) {
      std::vector<std::pair<double, uint32_t>> pairs;
      pairs.reserve(count);
      for (uint32_t line = 0; line < count; ++line)
        if (values[line].Kind == kNumber) pairs.emplace_back(values[line].Number, line);
      // Each direction uses its own strict comparison so ties keep their order. The empty lines
      // appended afterwards reproduce CompareValues' empty-last rule.
      if (params.Keys[0].Options.Contains(skoDescending))
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      else
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      size_t i = 0;
      for (const auto& p : pairs) order[i++] = p.second;
      for (uint32_t line = 0; line < count; ++line)
        if (values[line].Kind == kEmpty) order[i++] = line;  // empty cells last, in their order
      return order;
    }
  }
  // Stable, so lines whose keys all compare equal keep their original relative order.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    for (size_t k = 0; k < keyCount; ++k) {
      const int result = CompareValues(values[a * keyCount + k], values[b * keyCount + k], params.Keys[k].Options, texts);
      if (result != 0) return result < 0;
    }
    return false;
  });
  return order;
}

void ApplyLineOrder(TsWorksheet& sheet, const TsCellRange& range, bool byRows, const std::vector<uint32_t>& order) {
  // order[i] is the line that lands at position i. The inverse gives each old line its new
  // position, and the four stores receive the same map, so a cell keeps its formula, comment and
  // hyperlink.
  const std::vector<uint32_t> newIndexOf = InverseOrder(order);
  sheet.Cells.MoveLines(range, byRows, newIndexOf);
  sheet.Formulas.MoveLines(range, byRows, newIndexOf);
  sheet.Comments.MoveLines(range, byRows, newIndexOf);
  sheet.Hyperlinks.MoveLines(range, byRows, newIndexOf);
}

std::vector<uint32_t> InverseOrder(const std::vector<uint32_t>& order) {
  std::vector<uint32_t> inverse(order.size());
  for (uint32_t i = 0; i < order.size(); ++i) inverse[order[i]] = i;
  return inverse;
}

}  // namespace cellora
