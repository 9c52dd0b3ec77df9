// The records that hold a worksheet's content: cells, formulas, comments, hyperlinks, fonts,
// cell formats and row/column records.
//
// TCell is kept small because a sheet may hold millions of them: the text is an 8-byte handle
// (short texts live inside it, longer ones in one heap block) and the rarely used rich-text runs
// and conditional-format indexes share one lazily allocated side record.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "model/formula_engine_link.h"

namespace cellora {

class TsWorksheet;

// The text of a cell: an 8-byte handle. Texts of up to 7 bytes are stored inline (the low bit of
// the first byte tags them, the remaining bytes hold the characters); longer texts live in one
// heap block prefixed with their length. An empty text allocates nothing.
class TsCellText {
 public:
  static constexpr size_t kInlineCapacity = 7;

  TsCellText() = default;
  explicit TsCellText(std::string_view text) { Assign(text); }
  // Copies share a long text's block.
  TsCellText(const TsCellText& other);
  TsCellText(TsCellText&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  TsCellText& operator=(const TsCellText& other);
  TsCellText& operator=(TsCellText&& other) noexcept;
  ~TsCellText() { Release(); }

  std::string_view View() const;
  void Assign(std::string_view text);
  void Clear() { Release(); }
  bool Empty() const { return bits_ == 0; }

 private:
  static_assert(std::endian::native == std::endian::little, "inline text tag needs little endian");
  static_assert(sizeof(uintptr_t) == 8, "the text handle packs a 64-bit pointer");
  bool IsInline() const { return (bits_ & 1u) != 0; }
  void Release();
  uint64_t bits_ = 0;
};

// Rarely used parts of a cell, allocated on first use.
struct TsCellExtra {
  std::vector<TsRichTextParam> RichTextParams;
  std::vector<int32_t> ConditionalFormatIndex;
};

// One cell. Owned by the worksheet's TsCells tree; a PCell stays valid until the cell is deleted.
// A default-constructed cell is all zero: empty, default format, no flags.
struct TCell {
  uint32_t Row = 0;
  uint32_t Col = 0;
  TsWorksheet* Worksheet = nullptr;
  TsCellFlags Flags;
  TCellContentType ContentType = cctEmpty;
  int32_t FormatIndex = 0;
  // The value slot, read according to ContentType. cctEmpty and cctUTF8String use none.
  union {
    double NumberValue = 0.0;  // cctNumber
    double DateTimeValue;      // cctDateTime: days since 1899-12-30, time of day as fraction
    bool BoolValue;            // cctBool
    TsErrorValue ErrorValue;   // cctError
  };

  TCell() = default;
  TCell(const TCell& other);
  TCell(TCell&& other) noexcept = default;
  // Copies every field, Row, Col and Worksheet included.
  TCell& operator=(const TCell& other);
  TCell& operator=(TCell&& other) noexcept = default;
  ~TCell() = default;

  // Text of a text cell (also kept by some formulas' string results), UTF-8.
  std::string_view UTF8StringValue() const { return text_.View(); }
  void SetUTF8StringValue(std::string_view text) { text_.Assign(text); }
  // Shares the text's storage instead of copying it.
  void ShareUTF8StringValue(const TsCellText& text) { text_ = text; }
  // Hands the text over (the cell keeps none): cheaper than a copy for a caller that is about
  // to replace it and keeps the old one for an undo.
  TsCellText TakeUTF8StringValue() { return std::move(text_); }
  void AdoptUTF8StringValue(TsCellText&& text) { text_ = std::move(text); }

  // Rich-text runs; empty for plain text.
  const std::vector<TsRichTextParam>& RichTextParams() const;
  std::vector<TsRichTextParam>& MutableRichTextParams() { return Extra().RichTextParams; }
  void SetRichTextParams(std::vector<TsRichTextParam> params);

  // Indexes into the workbook's conditional formats that cover this cell.
  const std::vector<int32_t>& ConditionalFormatIndex() const;
  std::vector<int32_t>& MutableConditionalFormatIndex() { return Extra().ConditionalFormatIndex; }
  void SetConditionalFormatIndex(std::vector<int32_t> indexes);

  bool HasFormula() const { return Flags.Contains(cfHasFormula); }

 private:
  TsCellExtra& Extra();
  void DropEmptyExtra();

  TsCellText text_;
  std::unique_ptr<TsCellExtra> extra_;
};
using PCell = TCell*;

// One formula (owned by TsFormulas). Text has no leading "=".
struct TsFormula {
  uint32_t Row = 0;
  uint32_t Col = 0;
  std::string Text;
  TsFormulaTree Parser;  // built lazily by the calculation; possibly shared with a group
  TsFormulaCalcState CalcState = csNotCalculated;
  // An array formula: calculated as a whole (ranges read as arrays) and its result filling the
  // ArrayRows x ArrayCols cells from its own; 0 for an ordinary formula.
  uint32_t ArrayRows = 0, ArrayCols = 0;
  bool IsArray() const { return ArrayRows > 0 && ArrayCols > 0; }
};
using PsFormula = TsFormula*;

struct TsComment {
  uint32_t Row = 0;
  uint32_t Col = 0;
  std::string Text;
};
using PsComment = TsComment*;

struct TsHyperlink {
  uint32_t Row = 0;
  uint32_t Col = 0;
  std::string Target;
  std::string Tooltip;
};
using PsHyperlink = TsHyperlink*;

using PsCellRange = TsCellRange*;
using TsCellRangeArray = std::vector<TsCellRange>;

// A font of the workbook's font list. Two fonts are equal when name (ignoring letter case),
// size, style, colour and position are equal; Hash() agrees with that equality.
class TsFont {
 public:
  std::string FontName;
  float Size = 0.0f;  // points
  TsFontStyles Style;
  TsColor Color = scBlack;
  TsFontPosition Position = fpNormal;

  TsFont() = default;
  TsFont(std::string_view name, float size, TsFontStyles style = {}, TsColor color = scBlack,
         TsFontPosition position = fpNormal)
      : FontName(name), Size(size), Style(style), Color(color), Position(position) {}

  bool operator==(const TsFont& other) const;
  size_t Hash() const;
};

// The cell format record. Equality follows the workbook's format list: Name and ID are not
// compared, BorderStyles and Protection always are, every other attribute only when its
// UsedFormattingFields flag is in force (and the flags themselves must be equal).
struct TsCellFormat {
  std::string Name;
  int32_t ID = 0;
  TsUsedFormattingFields UsedFormattingFields;
  int32_t FontIndex = 0;
  TsTextRotation TextRotation = trHorizontal;
  TsHorAlignment HorAlignment = haDefault;
  TsVertAlignment VertAlignment = vaDefault;
  TsCellBorders Border;
  TsCellBorderStyles BorderStyles{};
  TsFillPattern Background;
  int32_t NumberFormatIndex = -1;
  TsBiDiMode BiDiMode = bdDefault;
  TsCellProtections Protection;
  TsNumberFormat NumberFormat = nfGeneral;
  std::string NumberFormatStr;

  bool operator==(const TsCellFormat& other) const;
  size_t Hash() const;
};
using PsCellFormat = TsCellFormat*;

// Row record; only rows that differ from the defaults have one.
struct TRow {
  uint32_t Row = 0;
  float Height = 0.0f;  // workbook size units
  TsRowHeightType RowHeightType = rhtDefault;
  int32_t FormatIndex = 0;
  TsColRowOptions Options;
};
using PRow = TRow*;

// Column record; only columns that differ from the defaults have one.
struct TCol {
  uint32_t Col = 0;
  float Width = 0.0f;  // workbook size units
  TsColWidthtype ColWidthType = cwtDefault;
  int32_t FormatIndex = 0;
  TsColRowOptions Options;
};
using PCol = TCol*;

}  // namespace cellora

template <>
struct std::hash<cellora::TsFont> {
  size_t operator()(const cellora::TsFont& font) const { return font.Hash(); }
};

template <>
struct std::hash<cellora::TsCellFormat> {
  size_t operator()(const cellora::TsCellFormat& format) const { return format.Hash(); }
};
