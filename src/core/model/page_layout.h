// How a worksheet is printed: margins, paper, orientation, scaling, the ranges printed, the rows
// and columns repeated on every page, and the header and footer texts. The file formats read and
// write it; print ranges and repeated lines follow row and column edits like other ranges.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"

namespace cellora {

struct TsLineShift;

enum TsPageOrientation : uint8_t { spoDefault, spoPortrait, spoLandscape };

// Index into TsPageLayout::Headers and Footers.
enum TsHeaderFooterPage : uint8_t { hfpFirst, hfpOdd, hfpEven };

// A run of whole rows or columns (First <= Last); First < 0 means none.
struct TsRepeatedLines {
  int64_t First = -1;
  int64_t Last = -1;
  bool Defined() const { return First >= 0; }
  bool operator==(const TsRepeatedLines&) const = default;
};

struct TsPageLayout {
  // Margins in millimetres; the header and footer margins are the distances of the header and
  // footer from the paper's edge.
  double TopMargin = 19.05;
  double BottomMargin = 19.05;
  double LeftMargin = 17.78;
  double RightMargin = 17.78;
  double HeaderMargin = 7.62;
  double FooterMargin = 7.62;
  TsPageOrientation Orientation = spoDefault;
  // Paper in millimetres (0: the printer's default); the common sizes have a code in XLSX.
  double PageWidth = 0;
  double PageHeight = 0;
  uint32_t ScalingPercent = 100;
  // Fit the print to pages wide and tall instead of scaling (0: as many as needed).
  bool FitToPages = false;
  uint32_t FitWidth = 1;
  uint32_t FitHeight = 1;
  uint32_t StartPageNumber = 0;  // 0: automatic
  bool CenterHorizontally = false;
  bool CenterVertically = false;
  bool PrintGridLines = false;
  bool PrintHeadings = false;
  std::vector<TsCellRange> PrintRanges;
  TsRepeatedLines RepeatedRows;
  TsRepeatedLines RepeatedCols;
  // Texts with the codes &L &C &R (sections), &P (page), &N (pages), &D (date), &T (time),
  // &A (sheet), &F (file), &Z (path), "&&" for an ampersand; font codes are kept as written.
  // Only the odd-page texts are used unless DifferentFirst / DifferentOddEven are set.
  std::array<std::string, 3> Headers;
  std::array<std::string, 3> Footers;
  bool DifferentFirst = false;
  bool DifferentOddEven = false;

  bool operator==(const TsPageLayout&) const = default;
  // Nothing differs from a new sheet's layout.
  bool IsDefault() const { return *this == TsPageLayout(); }
  bool HasHeaderFooter() const;
};

// Print ranges and repeated lines move with their lines; a range whose lines are all deleted is
// dropped, repeated lines that are all deleted are cleared.
void ShiftPageLayout(TsPageLayout& layout, const TsLineShift& shift, bool isRow);

// XLSX paper codes: the size in millimetres of a code (false when unknown), and the code of a size
// (0 when none matches within a millimetre).
bool PaperSizeOfCode(int32_t code, double& width, double& height);
int32_t PaperCodeOfSize(double width, double height);

}  // namespace cellora
