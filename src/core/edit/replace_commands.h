// Replacing found text: the changes TsSearchEngine::Replace planned, applied as one undo step.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "edit/edit_command.h"
#include "model/cells.h"
#include "model/search_engine.h"

namespace cellora {

class TsEditSession;

// Applies planned replacements. The undo record holds only the cells that change (a copy of
// each before its change, with its formula text or comment), so replacing a word in a million
// cells costs those cells, not their area. Refused as a whole when a changed cell is locked on a
// protected sheet (comments: when the sheet protects its objects). A formula text that no longer
// parses leaves its cell as it was and is reported in Problems(); a formula never becomes a
// constant.
class TsReplaceCommand : public TsEditCommand {
 public:
  explicit TsReplaceCommand(std::vector<TsCellReplacement> changes,
                            std::string caption = "Replace");
  std::string Caption() const override { return caption_; }
  TsChangeFlags Flags() const override { return {chValues, chFormats}; }
  void Apply(TsEditContext& ctx) override;
  void Revert(TsEditContext& ctx) override;
  size_t MemoryUsed() const override;
  bool IsNoOp() const override { return outcome_->Changed == 0; }

  // What the last Apply did. It outlives the command, which the session drops when nothing
  // changed.
  struct TOutcome {
    size_t Changed = 0;
    // The cells whose new formula text did not parse ("Sheet1!B2: message").
    std::vector<std::string> Problems;
  };
  std::shared_ptr<const TOutcome> Outcome() const { return outcome_; }
  size_t ChangedCount() const { return outcome_->Changed; }
  const std::vector<std::string>& Problems() const { return outcome_->Problems; }

 private:
  // The cell before its change (value and formula replacements), with its formula text or the
  // comment before; kept side by side with the plan so that the plan is taken over as it is.
  struct TBefore {
    TCell Cell;
    TsCellText Text;
    bool HadComment = false;
    uint32_t ArrayRows = 0, ArrayCols = 0;  // an array formula's target
  };
  void Restore(TsEditContext& ctx, size_t index);

  std::vector<TsCellReplacement> changes_;
  std::vector<TBefore> before_;
  std::string caption_;
  size_t applied_ = 0;  // changes whose before-image is taken
  size_t textBytes_ = 0;
  std::shared_ptr<TOutcome> outcome_ = std::make_shared<TOutcome>();
};

// A replace as the search dialog and cellora-cli run it: `engine` plans it (asking its
// confirmation handler per cell), then one TsReplaceCommand applies the plan in `session`.
// Returns the number of cells changed; `problems` receives the formula texts that did not parse.
size_t ExecuteReplace(TsEditSession& session, TsSearchEngine& engine,
                      const TsSearchParams& searchParams, const TsReplaceParams& replaceParams,
                      std::vector<std::string>* problems = nullptr);

}  // namespace cellora
