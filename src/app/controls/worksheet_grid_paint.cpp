// Worksheet grid: painting. Only the rows and columns in view are visited; each cell's text,
// font and format are read from the model as it is painted.
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ai/ai_functions.h"
#include "controls/worksheet_grid.h"
#include "model/cell_references.h"
#include "model/worksheet.h"
#include "numformat/value_formatting.h"

namespace cellora::app {

namespace {

// Fixed colours for the chrome drawn around and over the cells; the cells' own fills, fonts and
// borders take their colours from the cell formats instead.
const QColor kGridLineColor(0xD0, 0xD0, 0xD0);
const QColor kHeaderColor(0xF0, 0xF0, 0xF0);
const QColor kHeaderSelectedColor(0xD8, 0xE4, 0xF2);
const QColor kHeaderLineColor(0xA8, 0xA8, 0xA8);
const QColor kSelectionFill(0x33, 0x77, 0xCC, 0x30);
const QColor kSelectionFrame(0x1F, 0x5F, 0xB0);
const QColor kFrozenLineColor(0x60, 0x60, 0x60);
const QColor kStaleMarkColor(0xF0, 0x90, 0x00);

// Unpacks a TsColor with red in the lowest byte, green in the next and blue in the third; higher
// bits are ignored. For example, 0x332211 gives red 0x11, green 0x22 and blue 0x33. Call IsRgb
// first when the value may carry flag or palette bits.
QColor ToQColor(TsColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// A colour counts as a direct RGB value only when none of the transparent, not-defined or
// palette-index bits are set. Callers then fall back to black or skip the fill.
bool IsRgb(TsColor color) {
  return (color & (scTransparent | scNotDefined | scPaletteIndexMask)) == 0;
}

// Maps a fill style to a Qt hatch brush. Thick and thin stripes of one direction share a brush,
// and any style not listed gets the diagonal cross.
Qt::BrushStyle PatternBrush(TsFillStyle style) {
  switch (style) {
    case fsGray75: return Qt::Dense2Pattern;
    case fsGray50: return Qt::Dense4Pattern;
    case fsGray25: return Qt::Dense5Pattern;
    case fsGray12: return Qt::Dense6Pattern;
    case fsGray6: return Qt::Dense7Pattern;
    case fsStripeHor: case fsThinStripeHor: return Qt::HorPattern;
    case fsStripeVert: case fsThinStripeVert: return Qt::VerPattern;
    case fsStripeDiagUp: case fsThinStripeDiagUp: return Qt::BDiagPattern;
    case fsStripeDiagDown: case fsThinStripeDiagDown: return Qt::FDiagPattern;
    case fsThinHatchHor: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
  }
}

// Builds the pen for one border side in two steps. The first switch sets the width: 2 for the
// medium family, 3 for thick and 1 for every other style. The second switch sets the dash pattern,
// and any style it does not match stays solid. A non-RGB colour draws black.
QPen BorderPen(const TsCellBorderStyle& style) {
  QPen pen(IsRgb(style.Color) ? ToQColor(style.Color) : QColor(Qt::black));
  pen.setCapStyle(Qt::FlatCap);
  switch (style.LineStyle) {
    case lsMedium: case lsMediumDash: case lsMediumDashDot: case lsMediumDashDotDot:
      pen.setWidth(2);
      break;
    case lsThick: pen.setWidth(3); break;
    default: pen.setWidth(1);
  }
  switch (style.LineStyle) {
    case lsDashed: case lsMediumDash: pen.setStyle(Qt::DashLine); break;
    case lsDotted: case lsHair: pen.setStyle(Qt::DotLine); break;
    case lsDashDot: case lsMediumDashDot: case lsSlantDashDot: pen.setStyle(Qt::DashDotLine); break;
    case lsDashDotDot: case lsMediumDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    default: break;
  }
  return pen;
}

// On a mirrored sheet the painter flips x; text must still read the right way round. While the
// guard lives the flip is off and the caller draws in screen coordinates.
class TUpright {
 public:
  // Only on a mirrored sheet does the guard save the state and drop every transform; on a normal
  // sheet it does nothing. Callers therefore still convert their rectangles to screen coordinates
  // themselves.
  TUpright(QPainter& p, bool mirrored) : p_(p), on_(mirrored) {
    if (on_) {
      p_.save();
      p_.resetTransform();
    }
  }
  // QPainter::restore also undoes any pen, font or clip set while the guard lived, but only on a
  // mirrored sheet. On a normal sheet those changes persist after the guard.
  ~TUpright() {
    if (on_) p_.restore();
  }
  // The guard cannot be copied, since a copy would restore the same saved state twice.
  TUpright(const TUpright&) = delete;
  TUpright& operator=(const TUpright&) = delete;

 private:
  QPainter& p_;
  bool on_;
};

}  // namespace

// One paint pass over the lines in view, in layout coordinates (see the header on mirroring).
struct TsWorksheetGrid::TPainter {
  // These are plain references: a TPainter lives only for one paintEvent call and must not outlive
  // the grid, the painter or the sheet.
  TsWorksheetGrid& grid;
  QPainter& p;
  TsWorksheet& sheet;
  TsWorkbook& book;
  // The viewport area right of the row header strip and below the column header strip, in viewport
  // (layout) coordinates.
  QRect cellArea;
  // These are read once per pass so that FormatOf can skip row and column lookups on sheets that
  // have no such formats.
  bool rowFormats, colFormats;
  std::vector<TsCellRange> merges;  // merged ranges reaching into view
  std::string text;                 // reused for every cell
  // Copied from the grid; tells whether paintEvent flipped x on the painter (see TUpright).
  bool mirrored;

  // The constructor is called after the grid's Layout, because CollectMerges already reads rows_
  // and cols_.
  TPainter(TsWorksheetGrid& g, QPainter& painter, TsWorksheet& s)
      : grid(g), p(painter), sheet(s), book(s.Book()), mirrored(g.IsMirrored()) {
    cellArea = QRect(g.rowHeaderWidth_, g.colHeaderHeight_, g.viewport()->width() - g.rowHeaderWidth_,
                     g.viewport()->height() - g.colHeaderHeight_);
    rowFormats = sheet.HasRowFormats();
    colFormats = sheet.HasColFormats();
    CollectMerges();
  }

  // Keeps every merged range that overlaps the span from the first to the last visible row and
  // column index. A range overlaps when Row2 >= r1 and Row1 <= r2, with the same test for columns.
  // For example, with view rows 10..40, a merge over rows 5..12 is kept. The method returns early
  // when nothing is laid out or the sheet has no merges.
  void CollectMerges() {
    if (grid.rows_.empty() || grid.cols_.empty() || sheet.MergedCells.Count() == 0) return;
    const uint32_t r1 = grid.rows_.front().Index, r2 = grid.rows_.back().Index;
    const uint32_t c1 = grid.cols_.front().Index, c2 = grid.cols_.back().Index;
    for (const TsCellRange* range : sheet.MergedCells.GetEnumerator()) {
      if (range->Row2 >= r1 && range->Row1 <= r2 && range->Col2 >= c1 && range->Col1 <= c2)
        merges.push_back(*range);
    }
  }

  // Linear scan over the visible merges. The pointer it returns points into merges and stays valid
  // for this pass only.
  const TsCellRange* MergeAt(uint32_t row, uint32_t col) const {
    for (const TsCellRange& range : merges)
      if (range.Contains(row, col)) return &range;
    return nullptr;
  }

  // Resolves the format in the order cell, row, column. Index 0 means no format at each step, so a
  // missing cell, or a cell with format 0, takes its row's format and then its column's. Returns
  // null only when all three are 0.
  const TsCellFormat* FormatOf(const TCell* cell, uint32_t row, uint32_t col) const {
    int32_t index = cell ? cell->FormatIndex : 0;
    if (index == 0 && rowFormats) index = sheet.GetRowFormatIndex(row);
    if (index == 0 && colFormats) index = sheet.GetColFormatIndex(col);
    return index == 0 ? nullptr : book.GetPointerToCellFormat(index);
  }

  // Spans from the first column's left edge to the last column's far edge. The two-point QRect is
  // inclusive, hence the -1. For example, columns at 100 and 164, each 64 px wide, give x1 = 100
  // and x2 = 228, so right is 227 and width is 128.
  QRect MergedRect(const TsCellRange& range) const {
    const int x1 = grid.ColPos(range.Col1), y1 = grid.RowPos(range.Row1);
    const int x2 = grid.ColPos(range.Col2) + grid.ColWidthPx(range.Col2);
    const int y2 = grid.RowPos(range.Row2) + grid.RowHeightPx(range.Row2);
    return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
  }

  // The call order is the painting order. First come the white base and the grid lines. Next come
  // the cells, then the merges over the cells they cover, then the overlays, all clipped to
  // cellArea. The headers come last, outside the clip.
  void Run() {
    p.fillRect(cellArea, Qt::white);
    if (grid.ShowGridLines()) GridLines();
    p.save();
    p.setClipRect(cellArea);
    Cells();
    MergedCells();
    if (grid.showPageBreaks_) PageBreaks();
    FrozenLines();
    Selection();
    ClipboardFrame();
    p.restore();
    if (grid.ShowHeaders()) Headers();
  }

  // Each line is drawn on the last pixel of its row or column (Pos + Size - 1). Lines stop at the
  // end of the last visible line, not at the viewport edge.
  void GridLines() {
    p.setPen(kGridLineColor);
    const int bottom = grid.rows_.empty() ? cellArea.top() : grid.rows_.back().Pos + grid.rows_.back().Size;
    const int right = grid.cols_.empty() ? cellArea.left() : grid.cols_.back().Pos + grid.cols_.back().Size;
    for (const TLine& c : grid.cols_) p.drawLine(c.Pos + c.Size - 1, cellArea.top(), c.Pos + c.Size - 1, bottom);
    for (const TLine& r : grid.rows_) p.drawLine(cellArea.left(), r.Pos + r.Size - 1, right, r.Pos + r.Size - 1);
  }

  // Backgrounds first for all cells, then texts and borders, so that text overflowing into an
  // empty neighbour is not painted over by that neighbour's background.
  void Cells() {
    // One entry per slot that has content or a format. Cell is null for a formatted empty slot,
    // and Format is null for an unformatted cell.
    struct TItem {
      const TCell* Cell;
      const TsCellFormat* Format;
      QRect Rect;
      size_t ColPos;  // index into cols_
    };
    std::vector<TItem> items;
    // The capacity assumes that about half the visible slots hold something; the +1 keeps it above
    // zero for an empty view.
    items.reserve(grid.rows_.size() * grid.cols_.size() / 2 + 1);
    for (const TLine& r : grid.rows_) {
      for (size_t ci = 0; ci < grid.cols_.size(); ++ci) {
        const TLine& c = grid.cols_[ci];
        // Slots covered by a visible merge are skipped here, because MergedCells paints the whole
        // range afterwards.
        if (!merges.empty() && MergeAt(r.Index, c.Index)) continue;
        const TCell* cell = sheet.FindCell(r.Index, c.Index);
        const TsCellFormat* format = FormatOf(cell, r.Index, c.Index);
        // A slot with neither a cell nor any format (its own, its row's or its column's) has
        // nothing to draw.
        if (!cell && !format) continue;
        const QRect rect(c.Pos, r.Pos, c.Size, r.Size);
        if (format) Background(*format, rect);
        // ci is kept so that Text can find the neighbouring visible columns when text overflows.
        items.push_back({cell, format, rect, ci});
      }
    }
    // Separate passes keep the layers in order: all texts, then all borders, then comment marks,
    // then stale marks. Borders and marks therefore lie over any text that spilled in from a
    // neighbour.
    for (const TItem& item : items)
      if (item.Cell) Text(*item.Cell, item.Format, item.Rect, item.ColPos, true);
    for (const TItem& item : items)
      if (item.Format) Borders(*item.Format, item.Rect);
    for (const TItem& item : items)
      if (item.Cell && item.Cell->Flags.Contains(cfHasComment)) CommentMark(item.Rect);
    for (const TItem& item : items)
      if (IsStale(item.Cell)) StaleMark(item.Rect);
  }

  // Only formula cells reach IsStaleAICell, and a null cell is never stale.
  bool IsStale(const TCell* cell) const {
    return cell != nullptr && cell->Flags.Contains(cfHasFormula) && IsStaleAICell(sheet, cell->Row, cell->Col);
  }

  // An AI cell whose answer was asked with other inputs: an orange triangle in the top left
  // corner (the top right one belongs to comments).
  void StaleMark(const QRect& rect) {
    // The triangle size is a third of the smaller cell side, capped at 8 and raised to at least 4.
    // A 64x20 cell gives min(8, 21, 6) = 6. A 9x9 cell gives 3, which is raised to 4.
    const int size = std::max(4, std::min({8, rect.width() / 3, rect.height() / 3}));
    const int left = rect.left(), top = rect.top();
    const QPoint corner[3] = {QPoint(left, top), QPoint(left + size, top), QPoint(left, top + size)};
    // State is saved because the pen, brush and antialiasing are changed only for this mark.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kStaleMarkColor);
    p.drawPolygon(corner, 3);
    p.restore();
  }

  // The usual red triangle in the top right corner of a cell with a comment.
  void CommentMark(const QRect& rect) {
    // The size rule is the same as for the stale mark, so both corner marks match on any one cell.
    const int size = std::max(4, std::min({8, rect.width() / 3, rect.height() / 3}));
    // right is one pixel inside the rectangle, so the points at right + 1 land on rect.right().
    // The triangle thus ends flush with the cell's right edge and reaches size pixels leftwards
    // and downwards.
    const int right = rect.right() - 1, top = rect.top();
    const QPoint corner[3] = {QPoint(right - size + 1, top), QPoint(right + 1, top),
                              QPoint(right + 1, top + size)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x10, 0x10));
    p.drawPolygon(corner, 3);
    p.restore();
  }

  // Each visible merge is painted as one cell from its top-left cell's content and format, even
  // when that top-left cell lies outside the view.
  void MergedCells() {
    for (const TsCellRange& range : merges) {
      const QRect rect = MergedRect(range);
      const TCell* cell = sheet.FindCell(range.Row1, range.Col1);
      const TsCellFormat* format = FormatOf(cell, range.Row1, range.Col1);
      // The grid lines inside the range go; those on its right and bottom edge stay.
      const QRect inner = grid.ShowGridLines() ? rect.adjusted(0, 0, -1, -1) : rect;
      // The white fill hides the grid lines and anything else painted inside the range earlier,
      // before the format's own background is laid on top.
      p.fillRect(inner, Qt::white);
      if (format) Background(*format, inner);
      // colPos 0 with mayOverflow false means merged text never spills into neighbouring cells.
      if (cell) Text(*cell, format, rect, 0, false);
      if (format) Borders(*format, rect);
      if (cell && cell->Flags.Contains(cfHasComment)) CommentMark(rect);
      if (IsStale(cell)) StaleMark(rect);
    }
  }

  // A format draws a background only when it marks that field as used. A solid fill uses the
  // foreground colour alone and draws nothing if that colour is not RGB. A pattern fill lays the
  // background colour first (if RGB), then the pattern in the foreground colour, or black when
  // that is not RGB.
  void Background(const TsCellFormat& format, const QRect& rect) {
    if (!format.UsedFormattingFields.Contains(uffBackground)) return;
    const TsFillPattern& fill = format.Background;
    if (fill.Style == fsNoFill) return;
    if (fill.Style == fsSolidFill) {
      if (IsRgb(fill.FgColor)) p.fillRect(rect, ToQColor(fill.FgColor));
      return;
    }
    if (IsRgb(fill.BgColor)) p.fillRect(rect, ToQColor(fill.BgColor));
    p.fillRect(rect, QBrush(IsRgb(fill.FgColor) ? ToQColor(fill.FgColor) : QColor(Qt::black),
                            PatternBrush(fill.Style)));
  }

  // A neighbour counts as free for overflow when it has no cell or an empty one and is not under a
  // visible merge. A formatted empty cell still counts as free.
  bool IsBlank(uint32_t row, uint32_t col) const {
    const TCell* cell = sheet.FindCell(row, col);
    return (!cell || cell->ContentType == cctEmpty) && !(merges.size() && MergeAt(row, col));
  }

  // The area a text that does not fit may use: neighbours in view that are empty.
  QRect OverflowClip(const QRect& rect, size_t colPos, uint32_t row, bool toRight, bool toLeft) const {
    QRect clip = rect;
    if (toRight) {
      // Walks right from the next visible column and stops at the first one that is not free. For
      // example, with text in column position 2, positions 3 and 4 empty and 5 filled, the clip
      // ends at the far edge of position 4.
      for (size_t i = colPos + 1; i < grid.cols_.size() && IsBlank(row, grid.cols_[i].Index); ++i)
        clip.setRight(grid.cols_[i].Pos + grid.cols_[i].Size - 1);
    }
    if (toLeft) {
      // The test i-- > 0 runs before the decrement, so the loop visits colPos - 1 down to 0 and
      // the unsigned index never wraps.
      for (size_t i = colPos; i-- > 0 && IsBlank(row, grid.cols_[i].Index);)
        clip.setLeft(grid.cols_[i].Pos);
    }
    return clip;
  }

  // The cache of shaped texts is capped per font. On reaching the cap the whole cache is dropped
  // at once, not evicted entry by entry.
  static constexpr qsizetype kMaxShapedPerFont = 20000;

  // Returns the cached shaped text for this string and font, preparing it on a miss. The cache
  // lives in the font entry and is changed through a const reference, so it must be mutable and it
  // outlasts the paint pass. The reference points into the hash, so use it before the next call
  // that may insert or clear.
  const QStaticText& Shaped(const TFontEntry& font, const QString& s) {
    auto it = font.Shaped.constFind(s);
    if (it != font.Shaped.constEnd()) return *it;
    if (font.Shaped.size() >= kMaxShapedPerFont) font.Shaped.clear();
    QStaticText shaped(s);
    // Plain text format makes cell contents such as "<b>" draw literally instead of as markup.
    shaped.setTextFormat(Qt::PlainText);
    // The text is prepared for the identity transform. Text draws it only while the painter has no
    // transform: on a normal sheet, or under TUpright.
    shaped.prepare(QTransform(), font.Font);
    return *font.Shaped.insert(s, shaped);
  }

  // One line laid out with the cell's font and its runs. A run starts at a character (code point)
  // index and lasts until the next one; characters before the first run use the cell's font.
  std::unique_ptr<QTextLayout> RichLayout(const QString& qtext, const TFontEntry& cellFont,
                                          const std::vector<TsRichTextParam>& runs) {
    // UTF-16 position of every code point boundary.
    std::vector<int> at;
    at.reserve(static_cast<size_t>(qtext.size()) + 1);
    for (qsizetype i = 0; i < qtext.size(); ++i)
      if (!qtext[i].isLowSurrogate()) at.push_back(static_cast<int>(i));
    at.push_back(static_cast<int>(qtext.size()));
    const int chars = static_cast<int>(at.size()) - 1;
    QList<QTextLayout::FormatRange> ranges;
    for (size_t i = 0; i < runs.size(); ++i) {
      // Run starts are clamped into 0..chars, and each run ends at the next run's start but never
      // before its own. A zero-length run is skipped. On "a😀b", runs starting at 1 and 2 give
      // UTF-16 ranges start 1 length 2 (the emoji) and start 3 length 1.
      const int from = std::clamp(runs[i].FirstIndex, 0, chars);
      const int to = i + 1 < runs.size() ? std::clamp(runs[i + 1].FirstIndex, from, chars) : chars;
      if (from >= to) continue;
      const TFontEntry& runFont = grid.FontEntry(runs[i].FontIndex);
      QTextLayout::FormatRange range;
      range.start = at[static_cast<size_t>(from)];
      range.length = at[static_cast<size_t>(to)] - range.start;
      range.format.setFont(runFont.Font);
      // A run's colour comes from its own font entry, with black when that colour is not RGB.
      range.format.setForeground(IsRgb(runFont.Color) ? ToQColor(runFont.Color) : QColor(Qt::black));
      ranges.push_back(range);
    }
    auto layout = std::make_unique<QTextLayout>(qtext, cellFont.Font);
    layout->setFormats(ranges);
    QTextOption option;
    // There is no wrapping and exactly one line is created, so Text can read width, ascent and
    // descent from lineAt(0).
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
  }

  void Text(const TCell& cell, const TsCellFormat* format, const QRect& layoutRect, size_t colPos,
            bool mayOverflow) {
    // Empty cells, and cells whose text reads back empty, draw nothing. text is the member buffer
    // reused across cells.
    if (cell.ContentType == cctEmpty) return;
    text = sheet.ReadAsText(&cell);
    if (text.empty()) return;
    const bool used = format != nullptr;
    // With no format, fields is an empty set, so every Contains test below is false and the
    // defaults apply.
    const auto& fields = used ? format->UsedFormattingFields : TsUsedFormattingFields();
    // Font entry 0 is used when the format has no font of its own.
    const TFontEntry& font = grid.FontEntry(used && fields.Contains(uffFont) ? format->FontIndex : 0);
    const bool isNumber = cell.ContentType == cctNumber || cell.ContentType == cctDateTime;
    TsHorAlignment hor = used && fields.Contains(uffHorAlign) ? format->HorAlignment : haDefault;
    if (hor == haDefault) {
      // Text starts at the edge its reading direction starts from, numbers stand at the other.
      // A cell reads as its sheet unless it has a direction of its own; the layout is mirrored
      // already for a right-to-left sheet, so only a cell reading against its sheet flips.
      const bool ownDirection = used && fields.Contains(uffBiDi) && format->BiDiMode != bdDefault;
      const bool flip = ownDirection && (format->BiDiMode == bdRTL) != mirrored;
      // Booleans and errors are centred whatever the direction. Example: a number in a bdLTR cell
      // on a mirrored sheet has ownDirection true and (false) != true, so flip is set and it
      // aligns haLeft in layout terms. The mirror swap below turns that into haRight on screen.
      hor = isNumber ? (flip ? haLeft : haRight)
                     : (cell.ContentType == cctBool || cell.ContentType == cctError) ? haCenter
                     : flip ? haRight : haLeft;
    }
    const TsVertAlignment vert = used && fields.Contains(uffVertAlign) ? format->VertAlignment : vaDefault;
    const bool wrap = used && fields.Contains(uffWordWrap);
    // The UTF-8 buffer is converted once here; qtext may later be replaced by hashes.
    QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    p.setFont(font.Font);
    QColor color = IsRgb(font.Color) ? ToQColor(font.Color) : QColor(Qt::black);
    // A number format section with a colour ("[Red]" for negatives) overrides the font's.
    if (isNumber && used && fields.Contains(uffNumberFormat)) {
      TsColor sectionColor = scBlack;
      // Date-times pass their own value so that the format section matching their sign or range
      // picks the colour.
      const double value = cell.ContentType == cctNumber ? cell.NumberValue : cell.DateTimeValue;
      // The section colour is applied only when SectionColorOf reports one and that colour is RGB;
      // otherwise the font colour stays.
      if (SectionColorOf(value, sheet.Book().GetNumberFormat(format->NumberFormatIndex), sectionColor) &&
          IsRgb(sectionColor))
        color = ToQColor(sectionColor);
    }
    p.setPen(color);
    // From here on the text is drawn upright in screen coordinates; a mirrored sheet swaps the
    // sides it is aligned to.
    const TUpright upright(p, mirrored);
    // layoutHor keeps the side in layout terms for OverflowClip, which walks layout columns, while
    // hor becomes the side on screen.
    const TsHorAlignment layoutHor = hor;
    if (mirrored) hor = hor == haLeft ? haRight : hor == haRight ? haLeft : hor;
    // The layout rectangle is converted to screen coordinates, because from here on drawing
    // happens with the flip turned off.
    const QRect rect = grid.MirrorRect(layoutRect);
    // Padding is 2 px left, 1 px top, 3 px right and 2 px bottom. A 64x20 rectangle gives a 59x17
    // inner box.
    const QRect inner = rect.adjusted(2, 1, -3, -2);
    const TsTextRotation rotation =
        used && fields.Contains(uffTextRotation) ? format->TextRotation : trHorizontal;
    // Rotated text takes its own path. It always clips to its cell and never overflows or turns
    // into hashes.
    if (rotation != trHorizontal) {
      RotatedText(qtext, rotation, rect, inner, hor, vert);
      return;
    }
    // Wrapped text, and any text containing a newline, is drawn by drawText inside the inner box
    // and clipped to the cell. Without the wrap flag a newline still breaks the text, but a long
    // line is cut.
    if (wrap || qtext.contains(QLatin1Char('\n'))) {
      int flags = wrap ? Qt::TextWordWrap : 0;
      flags |= hor == haRight ? Qt::AlignRight : hor == haCenter ? Qt::AlignHCenter : Qt::AlignLeft;
      flags |= vert == vaTop ? Qt::AlignTop : vert == vaCenter ? Qt::AlignVCenter : Qt::AlignBottom;
      p.save();
      p.setClipRect(rect, Qt::IntersectClip);
      p.drawText(inner, flags, qtext);
      p.restore();
      return;
    }
    // A text with runs in other fonts is laid out with them; any other text is shaped once per
    // font and kept.
    std::unique_ptr<QTextLayout> rich;
    // Only string cells carry runs; every other content type takes the shaped path.
    if (cell.ContentType == cctUTF8String && !cell.RichTextParams().empty())
      rich = RichLayout(qtext, font, cell.RichTextParams());
    const QStaticText* shaped = rich ? nullptr : &Shaped(font, qtext);
    int width = static_cast<int>(
        std::lround(rich ? rich->lineAt(0).naturalTextWidth() : shaped->size().width()));
    QRect clip;
    // Text that is too wide is handled by kind. A number turns into hashes. Other text may borrow
    // free neighbours, or else is clipped to its own cell.
    if (width > inner.width()) {
      if (isNumber) {
        // A number that does not fit is not cut: it shows as hashes.
        const int hash = std::max(font.Metrics.horizontalAdvance(QLatin1Char('#')), 1);
        // As many hashes as fit, with at least one. An inner width of 59 with a 7 px hash gives 8
        // hashes.
        qtext = QString(std::max(inner.width() / hash, 1), QLatin1Char('#'));
        shaped = &Shaped(font, qtext);
        width = static_cast<int>(std::lround(shaped->size().width()));
      } else if (mayOverflow && grid.textOverflow_) {
        // Left-aligned text may spread right, right-aligned text may spread left, and centred or
        // any other alignment spreads both ways. The sides are in layout terms, and the clip is
        // then mirrored to screen.
        clip = grid.MirrorRect(
            OverflowClip(layoutRect, colPos, cell.Row, layoutHor != haRight, layoutHor != haLeft));
      }
      // Numbers, merged cells and grids with overflow turned off are clipped to the cell
      // rectangle. Text that fits gets no extra clip.
      if (clip.isNull()) clip = rect;
    }
    int x = inner.left();
    // x is the text's left edge. Example: with a 59 px inner box and 40 px of text, right
    // alignment gives inner.left() + 19 and centring gives inner.left() + 9.
    if (hor == haRight) x = inner.right() + 1 - width;
    else if (hor == haCenter) x = inner.left() + (inner.width() - width) / 2;
    const int ascent = rich ? static_cast<int>(std::ceil(rich->lineAt(0).ascent())) : font.Metrics.ascent();
    const int descent = rich ? static_cast<int>(std::ceil(rich->lineAt(0).descent())) : font.Metrics.descent();
    int y;  // the baseline
    // y is the baseline. With an inner top of 1, height 17, ascent 12 and descent 3: top gives 13,
    // centre gives 1 + (17 + 12 - 3) / 2 = 14, and bottom gives 17 + 1 - 3 = 15.
    if (vert == vaTop) y = inner.top() + ascent;
    else if (vert == vaCenter) y = inner.top() + (inner.height() + ascent - descent) / 2;
    else y = inner.bottom() + 1 - descent;
    // Both drawing calls below take the top-left point, so the ascent is subtracted from the
    // baseline.
    const QPointF topLeft(x, y - ascent);
    if (!clip.isNull()) {
      p.save();
      p.setClipRect(clip, Qt::IntersectClip);
    }
    if (rich) rich->draw(&p, topLeft);
    else p.drawStaticText(topLeft, *shaped);
    if (!clip.isNull()) p.restore();
  }

  // Text turned by 90 degrees either way, or stacked one character per line; always kept inside
  // its cell. Alignments apply along the cell as the reader sees it.
  void RotatedText(QString qtext, TsTextRotation rotation, const QRect& rect, const QRect& inner,
                   TsHorAlignment hor, TsVertAlignment vert) {
    // The clip is the whole cell rectangle, so rotated or stacked text never reaches its
    // neighbours.
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    // These flags are used as they are only by stacked text. Turned text remaps the alignments
    // below.
    int flags = hor == haRight ? Qt::AlignRight : hor == haCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= vert == vaTop ? Qt::AlignTop : vert == vaCenter ? Qt::AlignVCenter : Qt::AlignBottom;
    if (rotation == rtStacked) {
      // Every UTF-16 unit gets its own line, and the result is drawn like ordinary multi-line
      // text.
      QString stacked;
      for (qsizetype i = 0; i < qtext.size(); ++i) {
        if (i > 0) stacked += QLatin1Char('\n');
        stacked += qtext[i];
      }
      p.drawText(inner, flags, stacked);
    } else {
      // Turned text runs along the cell's height: bottom to top counter-clockwise, top to
      // bottom clockwise.
      const bool clockwise = rotation == rt90DegreeClockwiseRotation;
      // The origin moves to the inner box's centre before turning, so a box with width and height
      // swapped and centred on the origin covers the inner box exactly after the turn. For
      // example, a 20x100 inner box gives turned (-50, -10, 100, 20).
      p.translate(inner.center());
      p.rotate(clockwise ? 90.0 : -90.0);
      const QRect turned(-inner.height() / 2, -inner.width() / 2, inner.height(), inner.width());
      // The cell's vertical alignment maps onto the text's own horizontal axis. Counter-clockwise
      // text reads upwards, so its end (AlignRight) sits at the top. Clockwise text reads
      // downwards, so its start sits at the top.
      int along = vert == vaTop ? (clockwise ? Qt::AlignLeft : Qt::AlignRight)
                  : vert == vaCenter ? Qt::AlignHCenter
                                     : (clockwise ? Qt::AlignRight : Qt::AlignLeft);
      // The cell's horizontal alignment maps onto the text's vertical axis. After a clockwise turn
      // the text's top faces right, so haRight becomes AlignTop. After a counter-clockwise turn
      // the top faces left, so haRight becomes AlignBottom.
      int across = hor == haCenter ? Qt::AlignVCenter
                   : (hor == haRight) == clockwise ? Qt::AlignTop : Qt::AlignBottom;
      p.drawText(turned, along | across, qtext);
    }
    p.restore();
  }

  void Borders(const TsCellFormat& format, const QRect& rect) {
    if (!format.UsedFormattingFields.Contains(uffBorder) || format.Border.Empty()) return;
    // The top and left sides sit one pixel outside the rectangle, and the right and bottom sides
    // on its last pixel. These are the same pixels the grid lines use, so the borders of
    // neighbouring cells overlap instead of doubling.
    const int l = rect.left() - 1, t = rect.top() - 1, r = rect.right(), b = rect.bottom();
    auto line = [&](TsCellBorder which, int x1, int y1, int x2, int y2) {
      if (!format.Border.Contains(which)) return;
      const TsCellBorderStyle& style = format.BorderStyles[which];
      p.setPen(BorderPen(style));
      // A double line becomes two 1 px lines, shifted by bool-to-int offsets. A horizontal side at
      // y is drawn at y - 1 and y + 1. Any other side at x, diagonals included, is drawn at x and
      // x + 1.
      if (style.LineStyle == lsDouble) {
        const bool horizontal = y1 == y2;
        p.drawLine(x1, y1 - horizontal, x2, y2 - horizontal);
        p.drawLine(x1 + !horizontal, y1 + horizontal, x2 + !horizontal, y2 + horizontal);
        return;
      }
      p.drawLine(x1, y1, x2, y2);
    };
    line(cbNorth, l, t, r, t);
    line(cbSouth, l, b, r, b);
    line(cbWest, l, t, l, b);
    line(cbEast, r, t, r, b);
    // The diagonals run corner to corner across the same extended box as the sides.
    line(cbDiagDown, l, t, r, b);
    line(cbDiagUp, l, b, r, t);
  }

  // Draws a dashed blue line on the top or left edge (Pos) of each visible row or column the sheet
  // reports as a page break. Rows and columns outside the view are not checked.
  void PageBreaks() {
    QPen pen(Qt::blue);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    for (const TLine& r : grid.rows_)
      if (sheet.IsPageBreakRow(r.Index)) p.drawLine(cellArea.left(), r.Pos, cellArea.right(), r.Pos);
    for (const TLine& c : grid.cols_)
      if (sheet.IsPageBreakCol(c.Index)) p.drawLine(c.Pos, cellArea.top(), c.Pos, cellArea.bottom());
  }

  void FrozenLines() {
    p.setPen(QPen(kFrozenLineColor, 1));
    // The line is drawn on the last pixel before the frozen edge, and only when at least one row
    // or column is frozen.
    if (grid.FrozenRows() > 0) p.drawLine(cellArea.left(), grid.frozenBottom_ - 1, cellArea.right(), grid.frozenBottom_ - 1);
    if (grid.FrozenCols() > 0) p.drawLine(grid.frozenRight_ - 1, cellArea.top(), grid.frozenRight_ - 1, cellArea.bottom());
  }

  // Pixel rectangle of sheet rows r1..r2 and columns c1..c2, limited to a little beyond the view.
  QRect RangeRect(uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2) const {
    // Indices are clamped to the visible span, with one past the last visible index allowed as the
    // upper bound.
    auto clampRow = [&](uint32_t r) {
      return grid.rows_.empty() ? r : std::min(std::max(r, grid.rows_.front().Index), grid.rows_.back().Index + 1);
    };
    auto clampCol = [&](uint32_t c) {
      return grid.cols_.empty() ? c : std::min(std::max(c, grid.cols_.front().Index), grid.cols_.back().Index + 1);
    };
    const uint32_t rr1 = clampRow(r1), rr2 = clampRow(r2), cc1 = clampCol(c1), cc2 = clampCol(c2);
    // A start that was clamped forward is moved 3 px outward, and so is an end clamped back.
    // Example: rows 2..50 with rows 10..40 in view give rr1 = 10 and rr2 = 41, so y1 = RowPos(10)
    // - 3 and y2 = RowPos(41) + RowHeightPx(41) + 3.
    const int x1 = r1 < rr1 || c1 < cc1 ? grid.ColPos(cc1) - (c1 < cc1 ? 3 : 0) : grid.ColPos(cc1);
    const int y1 = grid.RowPos(rr1) - (r1 < rr1 ? 3 : 0);
    const int x2 = grid.ColPos(cc2) + grid.ColWidthPx(cc2) + (c2 > cc2 ? 3 : 0);
    const int y2 = grid.RowPos(rr2) + grid.RowHeightPx(rr2) + (r2 > rr2 ? 3 : 0);
    return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
  }

  void Selection() {
    // The anchor and the current cell may lie either way round; min and max put them in order.
    const uint32_t r1 = std::min(grid.anchorRow_, grid.curRow_), r2 = std::max(grid.anchorRow_, grid.curRow_);
    const uint32_t c1 = std::min(grid.anchorCol_, grid.curCol_), c2 = std::max(grid.anchorCol_, grid.curCol_);
    for (const TsCellRange& r : grid.otherRanges_) {  // ranges added with Ctrl
      const QRect area = RangeRect(r.Row1, r.Col1, r.Row2, r.Col2);
      p.fillRect(area, kSelectionFill);
      p.setPen(QPen(kSelectionFrame, 1));
      p.setBrush(Qt::NoBrush);
      // drawRect with a 1 px pen covers one pixel more on the right and bottom, hence the -1 on
      // both.
      p.drawRect(area.adjusted(0, 0, -1, -1));
    }
    QRect current = RangeRect(grid.curRow_, grid.curCol_, grid.curRow_, grid.curCol_);
    // When the current cell lies inside a visible merge, the whole merged range is framed.
    if (const TsCellRange* m = MergeAt(grid.curRow_, grid.curCol_)) current = MergedRect(*m);
    if (r1 != r2 || c1 != c2) {
      const QRect area = RangeRect(r1, c1, r2, c2);
      // The current cell is cut out of the fill so that it stays unshaded inside the range.
      QRegion fill = QRegion(area).subtracted(QRegion(current));
      for (const QRect& part : fill) p.fillRect(part, kSelectionFill);
      p.setPen(QPen(kSelectionFrame, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(area.adjusted(0, 0, -1, -1));
    }
    // The current cell gets a 2 px frame drawn after every fill, so no other range covers it.
    p.setPen(QPen(kSelectionFrame, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(current.adjusted(0, 0, -1, -1));
    const QRect handle = grid.FillHandleRect();
    if (!handle.isEmpty()) p.fillRect(handle, kSelectionFrame);
  }

  // The copied or cut range: a dashed frame; the fill handle's preview likewise.
  void ClipboardFrame() {
    // The frame shows only while the copied range belongs to this sheet. It is inset by 1 px on
    // each side so the 2 px dashes lie inside the range.
    if (grid.clipboardSheet_ == &sheet) {
      const TsCellRange& r = grid.clipboardRange_;
      QPen pen(kSelectionFrame, 2, Qt::DashLine);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      p.drawRect(RangeRect(r.Row1, r.Col1, r.Row2, r.Col2).adjusted(1, 1, -2, -2));
    }
    // During a fill-handle drag, fillTo_ is the target range shown as the preview.
    if (grid.drag_ == TsWorksheetGrid::dgFill) {
      const TsCellRange& r = grid.fillTo_;
      p.setPen(QPen(kSelectionFrame, 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(RangeRect(r.Row1, r.Col1, r.Row2, r.Col2).adjusted(0, 0, -1, -1));
    }
  }

  void Headers() {
    // A header is highlighted when its column or row falls in any selected range, found by a
    // linear scan for each visible line.
    const std::vector<TsCellRange> selected = grid.SelectedRanges();
    auto colSelected = [&](uint32_t c) {
      for (const TsCellRange& r : selected)
        if (c >= r.Col1 && c <= r.Col2) return true;
      return false;
    };
    auto rowSelected = [&](uint32_t row) {
      for (const TsCellRange& r : selected)
        if (row >= r.Row1 && row <= r.Row2) return true;
      return false;
    };
    QFont font = grid.gridFont_;
    // The header font's pixel size follows the zoom, with a minimum of 1. For example, 12 px at
    // zoom 1.5 gives 18 px.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(grid.gridFontPixels_ * grid.ZoomFactor()))));
    p.setFont(font);
    const int w = grid.viewport()->width(), h = grid.viewport()->height();
    // Both strips are filled across the whole viewport and overlap in the corner.
    p.fillRect(QRect(0, 0, w, grid.colHeaderHeight_), kHeaderColor);
    p.fillRect(QRect(0, 0, grid.rowHeaderWidth_, h), kHeaderColor);
    for (const TLine& c : grid.cols_) {
      const QRect rect(c.Pos, 0, c.Size, grid.colHeaderHeight_);
      if (colSelected(c.Index)) p.fillRect(rect, kHeaderSelectedColor);
      p.setPen(kHeaderLineColor);
      p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
      p.setPen(Qt::black);
      // Only the label is drawn upright. The guard ends with each loop pass, so the next fill and
      // separator are drawn in layout coordinates again.
      const TUpright upright(p, mirrored);
      p.drawText(grid.MirrorRect(rect), Qt::AlignCenter, QString::fromStdString(GetColString(c.Index)));
    }
    for (const TLine& r : grid.rows_) {
      const QRect rect(0, r.Pos, grid.rowHeaderWidth_, r.Size);
      if (rowSelected(r.Index)) p.fillRect(rect, kHeaderSelectedColor);
      p.setPen(kHeaderLineColor);
      p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
      p.setPen(Qt::black);
      const TUpright upright(p, mirrored);
      // Row labels are one-based: index 0 shows "1".
      p.drawText(grid.MirrorRect(rect), Qt::AlignCenter, QString::number(r.Index + 1));
    }
    // The strips' inner separator lines are drawn last so that the highlighted header fills cannot
    // cover them.
    p.setPen(kHeaderLineColor);
    p.drawLine(0, grid.colHeaderHeight_ - 1, w, grid.colHeaderHeight_ - 1);
    p.drawLine(grid.rowHeaderWidth_ - 1, 0, grid.rowHeaderWidth_ - 1, h);
  }
};

void TsWorksheetGrid::paintEvent(QPaintEvent*) {
  // With no worksheet, only the window colour is painted. Otherwise Layout runs before TPainter is
  // built, because its constructor already reads rows_ and cols_.
  QPainter painter(viewport());
  TsWorksheet* sheet = Worksheet();
  if (!sheet) {
    painter.fillRect(viewport()->rect(), palette().window());
    return;
  }
  Layout();
  // On a mirrored sheet, x' = width - x. In an 800 px viewport, a layout x of 40 paints at 760.
  if (IsMirrored()) painter.setTransform(QTransform(-1, 0, 0, 1, viewport()->width(), 0));
  TPainter(*this, painter, *sheet).Run();
}

}  // namespace cellora::app
