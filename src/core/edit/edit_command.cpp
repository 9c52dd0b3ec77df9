/*
 * Implements the context's sheet lookup and the composite command. The composite applies its parts
 * in order; when one throws, that part reverts itself and the exception goes on, while applied_
 * still counts only the parts that finished, so a later Revert undoes exactly those, newest first.
 */
#include "edit/edit_command.h"

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

TsWorksheet& TsEditContext::Sheet(int32_t index) {
  TsWorksheet* sheet = Book().GetWorksheetByIndex(index);
  if (!sheet) throw ETabulo(msg::kEditNoSuchSheet);
  return *sheet;
}

TsCompositeCommand::TsCompositeCommand(std::string caption,
                                       std::vector<std::unique_ptr<TsEditCommand>> parts)
    : caption_(std::move(caption)), parts_(std::move(parts)) {}

TsChangeFlags TsCompositeCommand::Flags() const {
  TsChangeFlags flags;
  for (const auto& part : parts_) flags |= part->Flags();
  return flags;
}

void TsCompositeCommand::Apply(TsEditContext& ctx) {
  // Reset on each Apply, so a redo after a full Revert counts the parts from zero again.
  applied_ = 0;
  for (const auto& part : parts_) {
    try {
      part->Apply(ctx);
    } catch (...) {
      part->Revert(ctx);  // the failing part puts back its own partial work
      throw;
    }
    ++applied_;
  }
}

// Stops at zero, so a second Revert, or one after a failed Apply, reverts no part twice.
void TsCompositeCommand::Revert(TsEditContext& ctx) {
  while (applied_ > 0) parts_[--applied_]->Revert(ctx);
}

size_t TsCompositeCommand::MemoryUsed() const {
  size_t bytes = sizeof(*this);
  for (const auto& part : parts_) bytes += part->MemoryUsed();
  return bytes;
}

}  // namespace cellora
