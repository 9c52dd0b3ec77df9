// What a file holds that this program does not model — drawings, charts, pictures, pivot tables,
// macros, themes, printer settings and the like — kept as it was read, so that saving the
// workbook in the format it came from writes it back. The places in kept markup that name rows
// and columns (slots) follow row and column edits like everything else; content whose positions
// cannot be followed is marked stale by an edit and left out of the next save, with a log entry.
// The model only stores and shifts; the formats decide what is kept and how it is written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/types.h"
#include "model/cells.h"
#include "model/line_shift.h"

namespace cellora {

class TsWorksheet;
class TsWorkbook;
struct TsRowColEdit;

enum TsKeptSlotKind : uint8_t {
  kskRanges,   // cell ranges, each on a sheet (a reference list, an anchor)
  kskFormula,  // a formula in the spreadsheet dialect, evaluated on the slot's sheet
};

struct TsKeptRange {
  TsWorksheet* Sheet = nullptr;
  TsCellRange Range;
  bool operator==(const TsKeptRange&) const = default;
};

// One place in kept markup that names cells. Where it sits is told by the element's position in
// document order (the root is element 0) and the attribute (empty: the element's text); how its
// value is written is the format's business (Style).
struct TsKeptSlot {
  uint32_t Element = 0;
  std::string Attribute;
  uint8_t Style = 0;
  // When the slot is lost (every range deleted), its element and this many ancestors go.
  uint8_t DropLevels = 0;
  TsKeptSlotKind Kind = kskRanges;
  std::vector<TsKeptRange> Ranges;  // kskRanges: ranges whose lines were all deleted are removed
  TsWorksheet* Sheet = nullptr;     // kskFormula: the sheet it is evaluated on
  std::unique_ptr<TsFormula> Formula;
  bool Lost() const { return Kind == kskRanges && Ranges.empty(); }
};

// Which row and column edits make unshiftable kept content stale (its positions are no longer
// known to be right).
enum TsKeptBinding : uint8_t {
  kbNone,      // names no cells
  kbSheet,     // names cells of its own sheet only
  kbWorkbook,  // may name cells of any sheet
};

// A piece of kept markup: an element of a part the program writes itself, or a whole part.
struct TsKeptFragment {
  std::string Name;      // for a part its name in the package, else the element's name
  std::string Kind;      // what the user made, for warnings ("chart", "picture"); may be empty
  std::string Data;      // the markup (or bytes) as read
  std::vector<TsKeptSlot> Slots;
  TsKeptBinding Binding = kbNone;
  TsWorksheet* BoundSheet = nullptr;  // the sheet of kbSheet
  bool Stale = false;
};

// A relationship of a package part, with its target resolved to a part name (or as written, for
// external targets).
struct TsKeptRelation {
  std::string Id;
  std::string Type;
  std::string Target;
  bool External = false;
  bool FromPackage = false;  // a relationship of the package itself rather than of the workbook
};

// A part of the package kept whole, with its content type and its own relationships.
struct TsKeptPart : TsKeptFragment {
  std::string Relation;  // the type of the relationship through which it was reached
  std::string ContentType;
  bool TypedByExtension = false;  // the content type came from a Default entry
  std::vector<TsKeptRelation> Relations;
};

// Kept content of one worksheet or of the workbook.
class TsKeptContent {
 public:
  TsKeptContent() = default;
  TsKeptContent(TsKeptContent&&) noexcept = default;
  TsKeptContent& operator=(TsKeptContent&&) noexcept = default;

  // Elements of the parts the program writes itself, in the order read; their Name says where
  // they go.
  std::vector<std::unique_ptr<TsKeptFragment>> Fragments;
  // Relationships from the part the program writes (workbook, worksheet) to kept parts.
  std::vector<TsKeptRelation> Relations;
  // Whole package members kept (workbook level only).
  std::vector<std::unique_ptr<TsKeptPart>> Parts;
  // The format that read the content: only its writer writes it back.
  int32_t SourceFormat = -1;
  // A sheet whose whole part is kept (a chart sheet): the worksheet stays empty.
  std::unique_ptr<TsKeptPart> SheetPart;

  bool Empty() const { return Fragments.empty() && Relations.empty() && Parts.empty() && !SheetPart; }
  void Clear() { *this = TsKeptContent(); }
  TsKeptFragment& AddFragment(std::string name, std::string data);
  TsKeptPart* FindPart(std::string_view name) const;

  // Every fragment, the parts and the sheet part included.
  void ForEachFragment(const std::function<void(TsKeptFragment&)>& fn);
  void ForEachFragment(const std::function<void(const TsKeptFragment&)>& fn) const;
};

// The values of every slot and stale mark of a workbook's kept content, in a fixed order, so that
// an undo of a row or column edit puts them back exactly.
struct TsKeptState {
  std::vector<std::vector<TsKeptRange>> Ranges;
  std::vector<std::string> Formulas;
  std::vector<bool> Stale;
  bool Empty() const { return Ranges.empty() && Formulas.empty() && Stale.empty(); }
};

// --- Operations over a workbook's kept content (its own and every sheet's) -----------------------

// Calls fn for every kept content of the workbook: the workbook's, then each sheet's in order.
void ForEachKeptContent(TsWorkbook& book, const std::function<void(TsKeptContent&)>& fn);

// Every kept formula with the sheet it is evaluated on (a sheet no longer in the workbook gives
// its first sheet).
void ForEachKeptFormula(TsWorkbook& book,
                        const std::function<void(TsWorksheet&, TsFormula&)>& fn);

// Ranges move with their lines, unshiftable content bound to the edit becomes stale. Formulas
// are left to the caller, which fixes them with the other formulas.
void ShiftKeptContent(TsWorkbook& book, const TsRowColEdit& edit);

// A sheet is about to be removed or renamed: content that may name it by position or by name
// (bound to the workbook, or to that sheet) becomes stale. Ranges on a sheet that is no longer in
// the workbook count as lost when the content is written.
void MarkKeptContentStale(TsWorkbook& book, const TsWorksheet& sheet);

// False for a range on a sheet that is no longer in the workbook (writers leave it out).
bool KeptRangeAlive(const TsWorkbook& book, const TsKeptRange& range);

TsKeptState SaveKeptState(TsWorkbook& book);
void RestoreKeptState(TsWorkbook& book, const TsKeptState& state);

}  // namespace cellora
