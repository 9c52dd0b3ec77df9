/*
 * Implements the sorted index that maps a 64-bit row/column key to a record pointer, and the cell,
 * comment, hyperlink, merged-range and formula collections. The index is a vector of leaves, each
 * holding a sorted key array and a parallel array of record pointers. A vector of each leaf's
 * first key lets a binary search find the leaf. Small leaves come from the heap and grow by
 * doubling. Once an index has many leaves, full-size leaves are cut from large blocks and recycled
 * through a free list threaded through their key storage. A cached leaf and slot let nearby
 * lookups skip most of the search.
 */
#include "model/row_col_tree.h"

#include <cstring>

namespace cellora {

// --- TsRowColIndex ---------------------------------------------------------------------------

namespace {
// Heap leaves start with room for 8 entries and double up to kLeafCapacity, so indexes with few
// entries stay small.
constexpr uint32_t kFirstLeafCapacity = 8;
// An index with this many leaves takes its further full leaves from large blocks.
constexpr size_t kLeavesBeforeLargeBlocks = 64;
}  // namespace

TsRowColIndex::TLeaf* TsRowColIndex::NewLeaf(uint32_t cap) {
  // Only full-capacity leaves come from blocks: when recycled block leaves are waiting, or once
  // the index holds kLeavesBeforeLargeBlocks leaves.
  bool fromBlock =
      cap == kLeafCapacity && (freeBlockLeaves_ || leaves_.size() >= kLeavesBeforeLargeBlocks);
  TLeaf* leaf =
      fromBlock ? LeafFromLargeBlock() : static_cast<TLeaf*>(::operator new(LeafBytes(cap)));
  leaf->Count = 0;
  leaf->Cap = static_cast<uint16_t>(cap);
  // Tells FreeLeaf whether the leaf goes back to the free list or to the heap.
  leaf->InLargeBlock = fromBlock;
  return leaf;
}

TsRowColIndex::TLeaf* TsRowColIndex::LeafFromLargeBlock() {
  if (TLeaf* leaf = freeBlockLeaves_) {
    // A free block leaf keeps the next free leaf's address in its first key bytes. memcpy moves it
    // without reading the uint64_t array as a pointer.
    std::memcpy(&freeBlockLeaves_, leaf->Keys(), sizeof(TLeaf*));
    return leaf;
  }
  constexpr size_t kLeafBytes = LeafBytes(kLeafCapacity);
  // Leaves are carved from the current block in order. A remainder smaller than one leaf at the
  // end of a block stays unused.
  constexpr size_t kLeavesPerBlock = kLargeBlockSize / kLeafBytes;
  // Leaves follow each other without padding, so each leaf's size must keep the next one aligned
  // for its uint64_t keys.
  static_assert(kLeafBytes % alignof(uint64_t) == 0);
  if (blocks_.empty() || blockLeavesUsed_ == kLeavesPerBlock) {
    // Reserving before AllocateLargeBlock means the push_back cannot throw, so a new block can
    // never go unrecorded.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(AllocateLargeBlock());
    blockLeavesUsed_ = 0;
  }
  std::byte* mem = static_cast<std::byte*>(blocks_.back()) + blockLeavesUsed_++ * kLeafBytes;
  return reinterpret_cast<TLeaf*>(mem);
}

void TsRowColIndex::FreeLeaf(TLeaf* leaf) {
  if (leaf->InLargeBlock) {
    // A block leaf is never handed back to its block alone. It waits on the free list, and only
    // Clear releases the blocks.
    std::memcpy(leaf->Keys(), &freeBlockLeaves_, sizeof(TLeaf*));
    freeBlockLeaves_ = leaf;
  } else {
    ::operator delete(leaf);
  }
}

TsRowColIndex::TLeaf* TsRowColIndex::GrowLeaf(TLeaf* leaf, uint32_t cap) {
  // The new leaf may come from a block when cap reaches kLeafCapacity. Keys and records are
  // copied, and then the old leaf is freed.
  TLeaf* grown = NewLeaf(cap);
  grown->Count = leaf->Count;
  std::memcpy(grown->Keys(), leaf->Keys(), leaf->Count * sizeof(uint64_t));
  std::memcpy(grown->Recs(), leaf->Recs(), leaf->Count * sizeof(void*));
  FreeLeaf(leaf);
  return grown;
}

void TsRowColIndex::Clear() {
  // Leaves are freed before their blocks, so block leaves only pass through the free list, which
  // is then dropped together with the blocks.
  for (TLeaf* leaf : leaves_) FreeLeaf(leaf);
  for (void* block : blocks_) FreeLargeBlock(block);
  leaves_.clear();
  firstKeys_.clear();
  blocks_.clear();
  // shrink_to_fit releases the vectors' storage too, so a cleared index adds almost nothing to
  // MemoryUsed.
  leaves_.shrink_to_fit();
  firstKeys_.shrink_to_fit();
  blocks_.shrink_to_fit();
  blockLeavesUsed_ = 0;
  freeBlockLeaves_ = nullptr;
  count_ = 0;
}

uint32_t TsRowColIndex::LeafFor(uint64_t key) const {
  // Picks the leaf whose first key is the greatest one not above key. A key below every first key
  // maps to leaf 0.
  auto it = std::upper_bound(firstKeys_.begin(), firstKeys_.end(), key);
  return it == firstKeys_.begin() ? 0 : static_cast<uint32_t>(it - firstKeys_.begin() - 1);
}

uint32_t TsRowColIndex::LeafNear(uint64_t key) const {
  // The hints are relaxed atomics so that const lookups on several threads may update them. Each
  // hint is checked against firstKeys_ or the leaf's keys before use, so a stale hint costs a
  // search, not a wrong answer.
  const uint32_t h = hintLeaf_.load(std::memory_order_relaxed);
  const size_t n = firstKeys_.size();
  // The hinted leaf holds key when key lies between its first key and the next leaf's first key.
  if (h < n && firstKeys_[h] <= key && (h + 1 == n || key < firstKeys_[h + 1])) return h;
  const uint32_t leaf = LeafFor(key);
  hintLeaf_.store(leaf, std::memory_order_relaxed);
  return leaf;
}

namespace {
// Entries on either side of the previous slot searched before the whole leaf.
constexpr uint32_t kSlotWindow = 8;
}  // namespace

uint32_t TsRowColIndex::SlotNear(const TLeaf* leaf, uint32_t leafIndex, uint64_t key) const {
  const uint64_t* keys = leaf->Keys();
  const uint32_t count = leaf->Count;
  uint32_t lo = 0, hi = count;
  if (hintLeaf_.load(std::memory_order_relaxed) == leafIndex) {
    const uint32_t s = hintSlot_.load(std::memory_order_relaxed);
    if (s < count) {
      // With s = 20 in a leaf of 100 entries the window is slots 12..28. The search is confined to
      // it when keys[11] < key <= keys[28].
      const uint32_t a = s > kSlotWindow ? s - kSlotWindow : 0;
      const uint32_t b = std::min(count, s + kSlotWindow + 1);
      // The window holds the answer when its first key is below key and key is not past its
      // last one (or the window reaches the end of the leaf).
      if ((a == 0 || keys[a - 1] < key) && (b == count || keys[b - 1] >= key)) {
        lo = a;
        hi = b;
      }
    }
  }
  // The first slot whose key is not below key: either key's slot or the place it would be
  // inserted.
  const auto slot = static_cast<uint32_t>(std::lower_bound(keys + lo, keys + hi, key) - keys);
  // Both hints are stored together so that the next lookup near this key starts here.
  hintLeaf_.store(leafIndex, std::memory_order_relaxed);
  hintSlot_.store(slot, std::memory_order_relaxed);
  return slot;
}

void* TsRowColIndex::Find(uint64_t key) const {
  if (count_ == 0) return nullptr;
  const uint32_t leafIndex = LeafNear(key);
  const TLeaf* leaf = leaves_[leafIndex];
  const uint32_t slot = SlotNear(leaf, leafIndex, key);
  return slot < leaf->Count && leaf->Keys()[slot] == key ? leaf->Recs()[slot] : nullptr;
}

void** TsRowColIndex::FindOrInsert(uint64_t key, bool& inserted) {
  // Set first so that each path that adds a key can return without setting it.
  inserted = true;
  // The first key creates a small leaf and registers its first key, then goes through the general
  // insertion below.
  if (leaves_.empty()) {
    leaves_.push_back(NewLeaf(kFirstLeafCapacity));
    firstKeys_.push_back(key);
  } else {
    // Loading in row order appends past the last key: no search needed.
    TLeaf* last = leaves_.back();
    // A key above the current maximum goes straight to the end of the last leaf.
    if (key > last->Keys()[last->Count - 1]) {
      ++count_;
      return InsertAt(static_cast<uint32_t>(leaves_.size() - 1), last->Count, key);
    }
  }
  uint32_t leafIndex = LeafNear(key);
  TLeaf* leaf = leaves_[leafIndex];
  const uint64_t* keys = leaf->Keys();
  const uint32_t slot = SlotNear(leaf, leafIndex, key);
  if (slot < leaf->Count && keys[slot] == key) {
    inserted = false;
    // For an existing key the caller gets its record slot to read or replace.
    return leaf->Recs() + slot;
  }
  ++count_;
  // The new slot holds nullptr for the caller to fill.
  return InsertAt(leafIndex, slot, key);
}

void** TsRowColIndex::InsertAt(uint32_t leafIndex, uint32_t slot, uint64_t key) {
  TLeaf* leaf = leaves_[leafIndex];
  if (leaf->Count == leaf->Cap) {
    // A full small leaf doubles its capacity, capped at kLeafCapacity; for example, a leaf of 8
    // becomes 16.
    if (leaf->Cap < kLeafCapacity) {
      leaf = leaves_[leafIndex] = GrowLeaf(leaf, std::min<uint32_t>(leaf->Cap * 2u, kLeafCapacity));
    } else if (leafIndex + 1 == leaves_.size() && slot == leaf->Count) {
      // Appending past the end (row-order loading): start a new leaf, leave this one full.
      TLeaf* fresh = NewLeaf(kLeafCapacity);
      leaves_.push_back(fresh);
      firstKeys_.push_back(key);
      leaf = fresh;
      ++leafIndex;
      slot = 0;
    } else {
      // A full leaf in the middle splits in half. If a leaf of 64 split, slot 40 would become slot
      // 8 of the new upper leaf, while slot 32 would stay in the lower leaf as its new last entry.
      uint32_t keep = leaf->Count / 2;
      SplitLeaf(leafIndex, keep);
      if (slot > keep) {
        slot -= keep;
        ++leafIndex;
      }
      leaf = leaves_[leafIndex];
    }
  }
  uint64_t* keys = leaf->Keys();
  void** recs = leaf->Recs();
  // memmove, because the source and destination overlap while the tail shifts up by one.
  std::memmove(keys + slot + 1, keys + slot, (leaf->Count - slot) * sizeof(uint64_t));
  std::memmove(recs + slot + 1, recs + slot, (leaf->Count - slot) * sizeof(void*));
  keys[slot] = key;
  recs[slot] = nullptr;
  ++leaf->Count;
  // An insert at slot 0 lowers the leaf's first key, which LeafFor depends on.
  if (slot == 0) firstKeys_[leafIndex] = key;
  return recs + slot;
}

void TsRowColIndex::SplitLeaf(uint32_t leafIndex, uint32_t keep) {
  TLeaf* leaf = leaves_[leafIndex];
  TLeaf* upper = NewLeaf(kLeafCapacity);
  upper->Count = leaf->Count - keep;
  std::memcpy(upper->Keys(), leaf->Keys() + keep, upper->Count * sizeof(uint64_t));
  std::memcpy(upper->Recs(), leaf->Recs() + keep, upper->Count * sizeof(void*));
  leaf->Count = keep;
  leaves_.insert(leaves_.begin() + leafIndex + 1, upper);
  // Registers the new leaf's first key so that LeafFor can find it.
  firstKeys_.insert(firstKeys_.begin() + leafIndex + 1, upper->Keys()[0]);
}

void* TsRowColIndex::Remove(uint64_t key) {
  if (count_ == 0) return nullptr;
  uint32_t leafIndex = LeafFor(key);
  const TLeaf* leaf = leaves_[leafIndex];
  const uint64_t* keys = leaf->Keys();
  // Remove searches without the hints and leaves them unchanged. The checks in LeafNear and
  // SlotNear reject a hint that now points past the end.
  auto slot = static_cast<uint32_t>(std::lower_bound(keys, keys + leaf->Count, key) - keys);
  if (slot == leaf->Count || keys[slot] != key) return nullptr;
  void* rec = leaf->Recs()[slot];
  RemoveAt(leafIndex, slot);
  --count_;
  return rec;
}

void TsRowColIndex::RemoveAt(uint32_t leafIndex, uint32_t slot) {
  TLeaf* leaf = leaves_[leafIndex];
  uint64_t* keys = leaf->Keys();
  void** recs = leaf->Recs();
  std::memmove(keys + slot, keys + slot + 1, (leaf->Count - slot - 1) * sizeof(uint64_t));
  std::memmove(recs + slot, recs + slot + 1, (leaf->Count - slot - 1) * sizeof(void*));
  --leaf->Count;
  // An emptied leaf is dropped at once, together with its first-key entry.
  if (leaf->Count == 0) {
    FreeLeaf(leaf);
    leaves_.erase(leaves_.begin() + leafIndex);
    firstKeys_.erase(firstKeys_.begin() + leafIndex);
    return;
  }
  if (slot == 0) firstKeys_[leafIndex] = keys[0];
  // Keep leaves reasonably full after many deletions: merge with the next one when both fit
  // into half a leaf.
  if (leafIndex + 1 < leaves_.size()) {
    TLeaf* next = leaves_[leafIndex + 1];
    // Merging needs both leaves' entries to fit in half a leaf and in this leaf's own capacity,
    // which a small heap leaf may lack.
    if (leaf->Count + next->Count <= kLeafCapacity / 2 && leaf->Cap >= leaf->Count + next->Count) {
      std::memcpy(keys + leaf->Count, next->Keys(), next->Count * sizeof(uint64_t));
      std::memcpy(recs + leaf->Count, next->Recs(), next->Count * sizeof(void*));
      leaf->Count += next->Count;
      FreeLeaf(next);
      leaves_.erase(leaves_.begin() + leafIndex + 1);
      firstKeys_.erase(firstKeys_.begin() + leafIndex + 1);
    }
  }
}

void TsRowColIndex::DropEmptyLeaves() {
  // Compacts leaves_ and firstKeys_ in one pass, refreshing each kept leaf's first key from its
  // keys.
  size_t out = 0;
  for (TLeaf* leaf : leaves_) {
    if (leaf->Count == 0) {
      FreeLeaf(leaf);
    } else {
      leaves_[out] = leaf;
      firstKeys_[out] = leaf->Keys()[0];
      ++out;
    }
  }
  leaves_.resize(out);
  firstKeys_.resize(out);
}

TsRowColIndex::TPos TsRowColIndex::Last() const {
  if (count_ == 0) return kNone;
  auto leaf = static_cast<uint32_t>(leaves_.size() - 1);
  return {leaf, leaves_[leaf]->Count - 1};
}

TsRowColIndex::TPos TsRowColIndex::LowerBound(uint64_t key) const {
  if (count_ == 0) return kNone;
  uint32_t leafIndex = LeafFor(key);
  const TLeaf* leaf = leaves_[leafIndex];
  const uint64_t* keys = leaf->Keys();
  auto slot = static_cast<uint32_t>(std::lower_bound(keys, keys + leaf->Count, key) - keys);
  // Past the end of the found leaf, the answer is the next leaf's first entry, whose key already
  // exceeds key.
  if (slot < leaf->Count) return {leafIndex, slot};
  return leafIndex + 1 < leaves_.size() ? TPos{leafIndex + 1, 0} : kNone;
}

TsRowColIndex::TPos TsRowColIndex::FloorEntry(uint64_t key) const {
  if (count_ == 0) return kNone;
  uint32_t leafIndex = LeafFor(key);
  const TLeaf* leaf = leaves_[leafIndex];
  const uint64_t* keys = leaf->Keys();
  // Stepping one back from upper_bound gives the last entry not above key.
  auto slot = static_cast<uint32_t>(std::upper_bound(keys, keys + leaf->Count, key) - keys);
  if (slot == 0) return kNone;  // only when key precedes every entry
  return {leafIndex, slot - 1};
}

namespace {
// A few steps usually reach a nearby key faster than a new search. After kSkipProbes steps a
// search takes over.
constexpr int kSkipProbes = 8;
}  // namespace

void TsRowColIndex::SkipTo(TPos& pos, uint64_t key) const {
  for (int i = 0; i < kSkipProbes; ++i) {
    Next(pos);
    // Stops at the first entry at or past key, or at kNone when the entries run out.
    if (pos == kNone || KeyAt(pos) >= key) return;
  }
  pos = LowerBound(key);
}

void TsRowColIndex::SkipBackTo(TPos& pos, uint64_t key) const {
  for (int i = 0; i < kSkipProbes; ++i) {
    Prev(pos);
    if (pos == kNone || KeyAt(pos) <= key) return;
  }
  pos = FloorEntry(key);
}

void TsRowColIndex::Next(TPos& pos) const {
  // Stepping past a leaf's last slot moves to the next leaf's first slot, and past the last leaf
  // pos becomes kNone. pos must point at an entry.
  if (++pos.Slot < leaves_[pos.Leaf]->Count) return;
  pos = pos.Leaf + 1 < leaves_.size() ? TPos{pos.Leaf + 1, 0} : kNone;
}

void TsRowColIndex::Prev(TPos& pos) const {
  if (pos.Slot > 0) {
    --pos.Slot;
  } else if (pos.Leaf == 0) {
    pos = kNone;
  } else {
    --pos.Leaf;
    pos.Slot = leaves_[pos.Leaf]->Count - 1;
  }
}

bool TsRowColIndex::Bounds(uint32_t& firstRow, uint32_t& firstCol, uint32_t& lastRow,
                           uint32_t& lastCol) const {
  if (count_ == 0) return false;
  // Keys are in row order: the rows are those of the first and the last key.
  firstRow = KeyRow(firstKeys_.front());
  lastRow = KeyRow(KeyAt(Last()));
  // Columns are spread over all rows, so every key is scanned.
  uint32_t c1 = UINT32_MAX, c2 = 0;
  for (const TLeaf* leaf : leaves_) {
    const uint64_t* keys = leaf->Keys();
    for (uint32_t i = 0; i < leaf->Count; ++i) {
      uint32_t col = KeyCol(keys[i]);
      c1 = std::min(c1, col);
      c2 = std::max(c2, col);
    }
  }
  firstCol = c1;
  lastCol = c2;
  return true;
}

size_t TsRowColIndex::MemoryUsed() const {
  // Heap leaves count at their own capacity. Block leaves count only through whole blocks, used or
  // free.
  size_t bytes = leaves_.capacity() * sizeof(TLeaf*) + firstKeys_.capacity() * sizeof(uint64_t);
  for (const TLeaf* leaf : leaves_)
    if (!leaf->InLargeBlock) bytes += LeafBytes(leaf->Cap);
  return bytes + blocks_.size() * kLargeBlockSize;
}

// --- TsCells ---------------------------------------------------------------------------------

TCell* TsCells::NewData() {
  TCell* cell = TsRowColAVLTree<TCell>::NewData();
  // Each new cell record is tied to the sheet that owns this collection.
  cell->Worksheet = worksheet_;
  return cell;
}

PCell TsCells::GetFirstCellOfRow(uint32_t row) const {
  // MakeKey(row, 0) is the smallest key of the row. The first entry at or after it is the row's
  // first cell, unless it belongs to a later row.
  auto pos = index_.LowerBound(TsRowColIndex::MakeKey(row, 0));
  if (pos == TsRowColIndex::kNone || TsRowColIndex::KeyRow(index_.KeyAt(pos)) != row)
    return nullptr;
  return static_cast<PCell>(index_.RecAt(pos));
}

PCell TsCells::GetLastCellOfRow(uint32_t row) const {
  // MakeKey(row, UINT32_MAX) is at or above every key of the row. The last entry not above it is
  // the row's last cell, unless it belongs to an earlier row.
  auto pos = index_.FloorEntry(TsRowColIndex::MakeKey(row, UINT32_MAX));
  if (pos == TsRowColIndex::kNone || TsRowColIndex::KeyRow(index_.KeyAt(pos)) != row)
    return nullptr;
  return static_cast<PCell>(index_.RecAt(pos));
}

TsCellEnumerator TsCells::GetEnumerator() const {
  // The arguments give the first row and column, the last row and column, and whether to walk in
  // reverse.
  return TsCellEnumerator(*this, 0, 0, ROW_COL_LAST, ROW_COL_LAST, false);
}

TsCellEnumerator TsCells::GetColEnumerator(uint32_t col, uint32_t startRow,
                                           uint32_t endRow) const {
  return TsCellEnumerator(*this, startRow, col, endRow, col, false);
}

TsCellEnumerator TsCells::GetRowEnumerator(uint32_t row, uint32_t startCol,
                                           uint32_t endCol) const {
  return TsCellEnumerator(*this, row, startCol, row, endCol, false);
}

TsCellEnumerator TsCells::GetRangeEnumerator(uint32_t startRow, uint32_t startCol,
                                             uint32_t endRow, uint32_t endCol) const {
  return TsCellEnumerator(*this, startRow, startCol, endRow, endCol, false);
}

TsCellEnumerator TsCells::GetReverseColEnumerator(uint32_t col, uint32_t startRow,
                                                  uint32_t endRow) const {
  return TsCellEnumerator(*this, startRow, col, endRow, col, true);
}

TsCellEnumerator TsCells::GetReverseRowEnumerator(uint32_t row, uint32_t startCol,
                                                  uint32_t endCol) const {
  return TsCellEnumerator(*this, row, startCol, row, endCol, true);
}

TsCellEnumerator TsCells::GetReverseRangeEnumerator(uint32_t startRow, uint32_t startCol,
                                                    uint32_t endRow, uint32_t endCol) const {
  return TsCellEnumerator(*this, startRow, startCol, endRow, endCol, true);
}

// --- TsComments, TsHyperlinks ----------------------------------------------------------------

PsComment TsComments::AddComment(uint32_t row, uint32_t col, std::string_view text) {
  PsComment comment = Add(row, col);
  comment->Text = text;
  return comment;
}

TsCommentEnumerator TsComments::GetEnumerator() const {
  return TsCommentEnumerator(*this, 0, 0, ROW_COL_LAST, ROW_COL_LAST, false);
}

PsHyperlink TsHyperlinks::AddHyperlink(uint32_t row, uint32_t col, std::string_view target,
                                       std::string_view tooltip) {
  PsHyperlink link = Add(row, col);
  link->Target = target;
  link->Tooltip = tooltip;
  return link;
}

TsHyperlinkEnumerator TsHyperlinks::GetEnumerator() const {
  return TsHyperlinkEnumerator(*this, 0, 0, ROW_COL_LAST, ROW_COL_LAST, false);
}

// --- TsMergedCells ---------------------------------------------------------------------------

PsCellRange TsMergedCells::AddRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  PsCellRange range = Add(row1, col1);
  range->Row2 = row2;
  range->Col2 = col2;
  return range;
}

PsCellRange TsMergedCells::FindRangeWithCell(uint32_t row, uint32_t col) const {
  // A linear scan over all merged ranges that returns the first one containing the cell.
  for (PsCellRange range : *this)
    if (range->Contains(row, col)) return range;
  return nullptr;
}

TsCellRangeEnumerator TsMergedCells::GetEnumerator() const {
  return TsCellRangeEnumerator(*this, 0, 0, ROW_COL_LAST, ROW_COL_LAST, false);
}

void TsMergedCells::DeleteRowsOrCols(uint32_t index, uint32_t count, bool isRow) {
  // The axis ends one below UNASSIGNED_ROW_COL_INDEX, the same limit RelocateRecord clamps to.
  ShiftRanges(TsLineShift{index, count, true, UNASSIGNED_ROW_COL_INDEX - 1}, isRow);
}

void TsMergedCells::ShiftRanges(const TsLineShift& shift, bool isRow) {
  // A range that spans the edited lines keeps its corner while the ranges below it move, so the
  // corners can change their order: collect, adjust, and index them again (there are few).
  std::vector<PsCellRange> ranges;
  ranges.reserve(Count());
  index_.ForEach([&](void* rec) { ranges.push_back(static_cast<PsCellRange>(rec)); });
  index_.Clear();
  for (PsCellRange range : ranges) {
    uint32_t& first = isRow ? range->Row1 : range->Col1;
    uint32_t& last = isRow ? range->Row2 : range->Col2;
    if (shift.MapSpan(first, last).Lost) {
      // Lost ranges are dropped, and clipped ones keep their new bounds.
      Drop(range);
      continue;
    }
    // Overlapping ranges can meet on one corner; keep the first of them.
    if (!index_.Insert(TsRowColIndex::MakeKey(range->Row1, range->Col1), range)) Drop(range);
  }
}

void TsMergedCells::RelocateRecord(TsCellRange* rec, uint32_t row, uint32_t col) {
  // The range keeps its size; its far corner is clamped to the last addressable index.
  auto follow = [](uint32_t far, uint32_t oldNear, uint32_t newNear) {
    // A far corner before the near one counts as size 0. For example, rows 10..14 moved to row 20
    // become 20..24.
    uint64_t span = far >= oldNear ? far - oldNear : 0;
    uint64_t moved = newNear + span;
    return static_cast<uint32_t>(std::min<uint64_t>(moved, UNASSIGNED_ROW_COL_INDEX - 1));
  };
  rec->Row2 = follow(rec->Row2, rec->Row1, row);
  rec->Col2 = follow(rec->Col2, rec->Col1, col);
  rec->Row1 = row;
  rec->Col1 = col;
}

// --- TsFormulas ------------------------------------------------------------------------------

PsFormula TsFormulas::AddFormula(uint32_t row, uint32_t col, std::string_view text,
                                 TsFormulaTree parser) {
  PsFormula formula = Add(row, col);
  formula->Text = text;
  formula->Parser = std::move(parser);
  // The record starts as not calculated, with both array dimensions zero.
  formula->CalcState = csNotCalculated;
  formula->ArrayRows = formula->ArrayCols = 0;
  return formula;
}

void TsFormulas::DeleteFormula(const TCell* cell) {
  // A null cell is ignored. Otherwise the formula at the cell's row and column is deleted.
  if (cell) Delete(cell->Row, cell->Col);
}

PsFormula TsFormulas::FindFormula(const TCell* cell) const {
  return cell ? Find(cell->Row, cell->Col) : nullptr;
}

TsFormulaEnumerator TsFormulas::GetEnumerator() const {
  return TsFormulaEnumerator(*this, 0, 0, ROW_COL_LAST, ROW_COL_LAST, false);
}

}  // namespace cellora
