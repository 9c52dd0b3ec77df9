// Enumerations, sets and small records shared by every part of the core.
// Member order is a contract: files and code compare ordinals, and sets use bit n for member n.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/set.h"

namespace cellora {

// Row and column indexes are zero-based unsigned 32-bit numbers.
inline constexpr uint32_t UNASSIGNED_ROW_COL_INDEX = 0xFFFFFFFF;
// Used by enumerators and searches as "up to the last one".
inline constexpr uint32_t ROW_COL_LAST = 0x7FFFFFFF;
// The addressable sheet, as XLSX and ODS files and whole-column and whole-row references see it.
// Inserting rows or columns never moves anything past its last row or column.
inline constexpr uint32_t kSheetMaxRows = 1048576;
inline constexpr uint32_t kSheetMaxCols = 16384;

enum TCellContentType : uint8_t {
  cctEmpty, cctFormula, cctNumber, cctUTF8String, cctDateTime, cctBool, cctError
};

enum TsErrorValue : uint8_t {
  errOK, errEmptyIntersection, errDivideByZero, errWrongType, errIllegalRef, errWrongName,
  errOverflow, errArgError, errFormulaNotSupported,
  // A formula in a circular reference (without iterative calculation); saved as 0.
  errCircularRef
};

enum TsCellFlag : uint8_t { cfHasComment, cfHyperlink, cfMerged, cfHasFormula, cf3dFormula };
using TsCellFlags = TSet<TsCellFlag, uint8_t>;

enum TsUsedFormattingField : uint8_t {
  uffTextRotation, uffFont, uffBorder, uffBackground, uffNumberFormat, uffWordWrap, uffHorAlign,
  uffVertAlign, uffBiDi, uffProtection, uffDoNotPrint
};
using TsUsedFormattingFields = TSet<TsUsedFormattingField>;

enum TsTextRotation : uint8_t {
  trHorizontal, rt90DegreeClockwiseRotation, rt90DegreeCounterClockwiseRotation, rtStacked
};

enum TsHorAlignment : uint8_t {
  haDefault, haLeft, haCenter, haRight, haJustified, haDistributed, haFilled
};

enum TsVertAlignment : uint8_t { vaDefault, vaTop, vaCenter, vaBottom };

enum TsFontStyle : uint8_t { fssBold, fssItalic, fssStrikeOut, fssUnderline };
using TsFontStyles = TSet<TsFontStyle>;

enum TsFontPosition : uint8_t { fpNormal, fpSuperscript, fpSubscript };

enum TsCellBorder : uint8_t { cbNorth, cbWest, cbEast, cbSouth, cbDiagUp, cbDiagDown };
using TsCellBorders = TSet<TsCellBorder>;

enum TsLineStyle : uint8_t {
  lsThin, lsMedium, lsDashed, lsDotted, lsThick, lsDouble, lsHair, lsMediumDash, lsDashDot,
  lsMediumDashDot, lsDashDotDot, lsMediumDashDotDot, lsSlantDashDot
};

enum TsFillStyle : uint8_t {
  fsNoFill, fsSolidFill, fsGray75, fsGray50, fsGray25, fsGray12, fsGray6, fsStripeHor,
  fsStripeVert, fsStripeDiagUp, fsStripeDiagDown, fsThinStripeHor, fsThinStripeVert,
  fsThinStripeDiagUp, fsThinStripeDiagDown, fsHatchDiag, fsThinHatchDiag, fsThickHatchDiag,
  fsThinHatchHor
};

enum TsNumberFormat : uint8_t {
  nfGeneral, nfFixed, nfFixedTh, nfExp, nfPercentage, nfFraction, nfCurrency, nfCurrencyRed,
  nfShortDateTime, nfShortDate, nfLongDate, nfShortTime, nfLongTime, nfShortTimeAM,
  nfLongTimeAM, nfDayMonth, nfMonthYear, nfTimeInterval, nfText, nfCustom
};

enum TsBiDiMode : uint8_t { bdDefault, bdLTR, bdRTL };

enum TsCellProtection : uint8_t { cpLockCell, cpHideFormulas };
using TsCellProtections = TSet<TsCellProtection>;

enum TsRowHeightType : uint8_t { rhtDefault, rhtCustom, rhtAuto };
enum TsColWidthtype : uint8_t { cwtDefault, cwtCustom };

enum TsColRowOption : uint8_t { croHidden, croPageBreak };
using TsColRowOptions = TSet<TsColRowOption>;

enum TsFormulaCalcState : uint8_t { csNotCalculated, csCalculating, csCalculated };

// 0x00BBGGRR for an RGB colour; special values below; top bit set = palette index in the low 24 bits.
using TsColor = uint32_t;
inline constexpr TsColor scTransparent = 0x20000000;
inline constexpr TsColor scNotDefined = 0x40000000;
inline constexpr TsColor scPaletteIndexMask = 0x80000000;
inline constexpr TsColor scBlack = 0x000000;
inline constexpr TsColor scWhite = 0xFFFFFF;
inline constexpr TsColor scRed = 0x0000FF;
inline constexpr TsColor scGreen = 0x00FF00;
inline constexpr TsColor scBlue = 0xFF0000;
inline constexpr TsColor scYellow = 0x00FFFF;
inline constexpr TsColor scMagenta = 0xFF00FF;
inline constexpr TsColor scCyan = 0xFFFF00;
inline constexpr TsColor scDarkRed = 0x000080;
inline constexpr TsColor scDarkGreen = 0x008000;
inline constexpr TsColor scDarkBlue = 0x800000;
inline constexpr TsColor scOlive = 0x008080;
inline constexpr TsColor scPurple = 0x800080;
inline constexpr TsColor scTeal = 0x808000;
inline constexpr TsColor scSilver = 0xC0C0C0;
inline constexpr TsColor scGray = 0x808080;

// Inclusive cell rectangle.
struct TsCellRange {
  uint32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  bool operator==(const TsCellRange&) const = default;
  bool Contains(uint32_t row, uint32_t col) const {
    return Row1 <= row && row <= Row2 && Col1 <= col && col <= Col2;
  }
};

struct TsCellRange3d {
  uint32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  int32_t Sheet1 = 0, Sheet2 = 0;
  bool operator==(const TsCellRange3d&) const = default;
};

struct TsRichTextParam {
  int32_t FirstIndex = 0;
  int32_t FontIndex = 0;
  int32_t HyperlinkIndex = -1;
  bool operator==(const TsRichTextParam&) const = default;
};

struct TsCellBorderStyle {
  TsLineStyle LineStyle = lsThin;
  TsColor Color = scBlack;
  bool operator==(const TsCellBorderStyle&) const = default;
};
using TsCellBorderStyles = std::array<TsCellBorderStyle, 6>;  // indexed by TsCellBorder

struct TsFillPattern {
  TsFillStyle Style = fsNoFill;
  TsColor FgColor = scNotDefined;
  TsColor BgColor = scNotDefined;
  bool operator==(const TsFillPattern&) const = default;
};

}  // namespace cellora
