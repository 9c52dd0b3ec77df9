// Template definitions of row_col_tree.h; include that header instead.
#pragma once

#include <algorithm>

namespace cellora {

// --- TsRowColIndex ---------------------------------------------------------------------------

template <class FMap, class FDrop>
void TsRowColIndex::Rewrite(FMap map, FDrop drop) {
  // Each leaf is compacted in place: a kept entry is copied down to slot `out`, so keys and
  // records stay paired. New keys are written where the entries lie and are never re-sorted, so
  // `map` must keep the relative order of all keys, both within a leaf and across leaves.
  for (TLeaf* leaf : leaves_) {
    uint64_t* keys = leaf->Keys();
    void** recs = leaf->Recs();
    uint32_t out = 0;
    for (uint32_t i = 0; i < leaf->Count; ++i) {
      uint64_t newKey = keys[i];
      void* rec = recs[i];
      // `newKey` starts as the old key, so a `map` that keeps an entry unchanged need not set it;
      // returning false hands the record to `drop` and lowers `count_`.
      if (map(keys[i], rec, newKey)) {
        keys[out] = newKey;
        recs[out] = rec;
        ++out;
      } else {
        drop(rec);
        --count_;
      }
    }
    // Leaves emptied here stay in `leaves_` until DropEmptyLeaves runs once the pass over every
    // leaf has finished.
    leaf->Count = out;
  }
  DropEmptyLeaves();
}

template <class F>
void TsRowColIndex::ForEach(F f) const {
  // Leaves are walked by position and slots by index, the same order ForEachInRange uses when it
  // steps to leaf `pos.Leaf + 1`, so records come in key order.
  for (const TLeaf* leaf : leaves_) {
    void* const* recs = leaf->Recs();
    for (uint32_t i = 0; i < leaf->Count; ++i) f(recs[i]);
  }
}

template <class F>
bool TsRowColIndex::ForEachInRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                                   F f) const {
  // True means the walk ended on its own; false only means `f` returned false. An empty index or
  // an inverted range calls `f` on nothing and returns true.
  if (count_ == 0 || row1 > row2 || col1 > col2) return true;
  // Keys order row-major, so every cell of the rectangle lies between MakeKey(row1, col1) and
  // `last`, along with cells of other columns in the rows between; the column test below filters
  // those out.
  const uint64_t last = MakeKey(row2, col2);
  TPos pos = LowerBound(MakeKey(row1, col1));
  while (pos != kNone) {
    const TLeaf* leaf = leaves_[pos.Leaf];
    const uint64_t* keys = leaf->Keys();
    void* const* recs = leaf->Recs();
    const uint32_t count = leaf->Count;
    uint32_t slot = pos.Slot;
    uint64_t skipTo = 0;
    while (slot < count) {
      const uint64_t key = keys[slot];
      if (key > last) return true;
      const uint32_t col = KeyCol(key);
      if (col >= col1 && col <= col2) {
        if (!f(key, recs[slot])) return false;
        ++slot;
        continue;
      }
      // Outside the columns: on to the range's first column in this row or the next one (key
      // <= last puts the row below row2 when the column is past col2).
      skipTo = col < col1 ? MakeKey(KeyRow(key), col1) : MakeKey(KeyRow(key) + 1, col1);
      // The skip target is searched only within this leaf. E.g. for columns 5..6, key (2, 9) gives
      // skipTo = (3, 5), and key (2, 1) gives (2, 5).
      slot = static_cast<uint32_t>(std::lower_bound(keys + slot, keys + count, skipTo) - keys);
      // The target lies past this leaf, so the loop ends with `skipTo` still set and the seek
      // continues across leaves through LowerBound below.
      if (slot == count) break;
      // Cleared so that a leaf whose slots simply run out moves on to the next leaf's first slot
      // instead of seeking again.
      skipTo = 0;
    }
    if (skipTo != 0) {
      pos = LowerBound(skipTo);
    } else {
      pos = pos.Leaf + 1 < leaves_.size() ? TPos{pos.Leaf + 1, 0} : kNone;
    }
  }
  return true;
}

// --- TsRecordPool ----------------------------------------------------------------------------

template <class T>
void TsRecordPool<T>::AddChunk() {
  // Chunks come from plain operator new, which only guarantees the default new alignment.
  static_assert(alignof(TSlot) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  // Chunk sizes double from kFirstChunk up to kMaxChunk. Once that cap is reached and kLargeChunk
  // is at least as big, each further chunk has kLargeChunk slots and comes from
  // AllocateLargeBlock.
  size_t next = chunkSize_ ? std::min(chunkSize_ * 2, kMaxChunk) : kFirstChunk;
  bool large = chunkSize_ >= kMaxChunk && kLargeChunk >= kMaxChunk;
  // Reserving before allocating means push_back cannot throw once the memory is taken, which would
  // leak it.
  chunks_.reserve(chunks_.size() + 1);
  void* mem = large ? AllocateLargeBlock() : ::operator new(next * sizeof(TSlot));
  // The Large flag lets Reset free each chunk with the function that allocated it.
  chunks_.push_back({static_cast<TSlot*>(mem), large});
  chunkSize_ = large ? kLargeChunk : next;
  // `used_` counts the slots handed out from the newest chunk only; `reserved_` totals the slots
  // of all chunks.
  used_ = 0;
  reserved_ += chunkSize_;
}

template <class T>
template <class... Args>
T* TsRecordPool<T>::New(Args&&... args) {
  TSlot* slot;
  // Released slots are reused first, last released first; only then is the newest chunk's
  // untouched tail used.
  if (free_) {
    slot = free_;
    free_ = slot->Next;
  } else {
    if (chunks_.empty() || used_ == chunkSize_) AddChunk();
    slot = &chunks_.back().Slots[used_++];
  }
  // If T's constructor throws, the slot goes onto the free list, so it is not lost from the pool.
  try {
    return ::new (static_cast<void*>(slot->Storage)) T(std::forward<Args>(args)...);
  } catch (...) {
    slot->Next = free_;
    free_ = slot;
    throw;
  }
}

template <class T>
void TsRecordPool<T>::Release(T* rec) {
  // `rec` must come from this pool's New. Once it is destroyed, the slot's memory holds the
  // free-list link.
  rec->~T();
  TSlot* slot = reinterpret_cast<TSlot*>(rec);
  slot->Next = free_;
  free_ = slot;
}

template <class T>
void TsRecordPool<T>::Reset() {
  // Chunks are freed without running any destructor, so live records must be destroyed first, as
  // Clear does through DisposeData.
  for (const TChunk& chunk : chunks_) {
    if (chunk.Large)
      FreeLargeBlock(chunk.Slots);
    else
      ::operator delete(chunk.Slots);
  }
  chunks_.clear();
  free_ = nullptr;
  used_ = chunkSize_ = reserved_ = 0;
}

// --- TsRowColAVLTree -------------------------------------------------------------------------

template <class T>
TsRowColAVLTree<T>::~TsRowColAVLTree() {
  Clear();
}

template <class T>
T* TsRowColAVLTree<T>::NewData() {
  return pool_.New();
}

template <class T>
void TsRowColAVLTree<T>::DisposeData(T* rec) {
  pool_.Release(rec);
}

template <class T>
T* TsRowColAVLTree<T>::Add(uint32_t row, uint32_t col) {
  // A second record under one key would corrupt the order: an existing key hands back its
  // record.
  bool added;
  return FindOrAdd(row, col, added);
}

template <class T>
T* TsRowColAVLTree<T>::FindOrAdd(uint32_t row, uint32_t col, bool& added) {
  const uint64_t key = TsRowColIndex::MakeKey(row, col);
  // The key's slot is taken in the index before the record exists. If NewData throws, the key is
  // removed again, so the index never holds an entry without a record.
  void** slot = index_.FindOrInsert(key, added);
  // An existing record is returned unchanged, with `added` false.
  if (!added) return static_cast<T*>(*slot);
  T* rec;
  try {
    rec = NewData();
  } catch (...) {
    index_.Remove(key);
    throw;
  }
  // The record's own row and column are set from the key, so record and key agree from the start.
  TKeyOf::Row(*rec) = row;
  TKeyOf::Col(*rec) = col;
  *slot = rec;
  return rec;
}

template <class T>
T* TsRowColAVLTree<T>::Find(uint32_t row, uint32_t col) const {
  return static_cast<T*>(index_.Find(TsRowColIndex::MakeKey(row, col)));
}

template <class T>
void TsRowColAVLTree<T>::Delete(uint32_t row, uint32_t col) {
  // Drop runs only when Detach yields a record for the key.
  if (T* rec = Detach(row, col)) Drop(rec);
}

template <class T>
void TsRowColAVLTree<T>::Clear() {
  // Records are destroyed only when the tree owns them; otherwise only the index is emptied and
  // the records are left to their owner.
  if (OwnsData) index_.ForEach([this](void* rec) { DisposeData(static_cast<T*>(rec)); });
  index_.Clear();
  if (OwnsData) pool_.Reset();
}

template <class T>
T* TsRowColAVLTree<T>::GetFirst() const {
  auto pos = index_.Begin();
  // An empty index yields nullptr rather than a record.
  return pos == TsRowColIndex::kNone ? nullptr : static_cast<T*>(index_.RecAt(pos));
}

template <class T>
T* TsRowColAVLTree<T>::GetLast() const {
  auto pos = index_.Last();
  return pos == TsRowColIndex::kNone ? nullptr : static_cast<T*>(index_.RecAt(pos));
}

template <class T>
void TsRowColAVLTree<T>::InsertRowsOrCols(uint32_t index, uint32_t count, bool isRow) {
  if (count == 0) return;
  // Example: inserting 2 rows at 5 moves a record on row 7 to row 9 and leaves one on row 4 alone.
  // `v` refers to the local row or col, so `newKey` is built from both coordinates, one of them
  // shifted.
  index_.Rewrite(
      [&](uint64_t key, void* rec, uint64_t& newKey) {
        uint32_t row = TsRowColIndex::KeyRow(key), col = TsRowColIndex::KeyCol(key);
        uint32_t& v = isRow ? row : col;
        if (v < index) return true;
        // The sum is formed in 64 bits so that it cannot wrap. Records pushed past
        // UNASSIGNED_ROW_COL_INDEX - 1 are dropped.
        uint64_t moved = uint64_t{v} + count;
        if (moved > UNASSIGNED_ROW_COL_INDEX - 1) return false;  // shifted off the sheet
        v = static_cast<uint32_t>(moved);
        RelocateRecord(static_cast<T*>(rec), row, col);
        newKey = TsRowColIndex::MakeKey(row, col);
        return true;
      },
      [this](void* rec) { Drop(static_cast<T*>(rec)); });
}

template <class T>
void TsRowColAVLTree<T>::DeleteRowsOrCols(uint32_t index, uint32_t count, bool isRow) {
  if (count == 0) return;
  // `end` is the last deleted line, computed in 64 bits. Example: index 3, count 2 gives end 4;
  // records on rows 3 and 4 are dropped and a record on row 7 moves to row 5.
  const uint64_t end = uint64_t{index} + count - 1;
  index_.Rewrite(
      [&](uint64_t key, void* rec, uint64_t& newKey) {
        uint32_t row = TsRowColIndex::KeyRow(key), col = TsRowColIndex::KeyCol(key);
        uint32_t& v = isRow ? row : col;
        if (v < index) return true;
        if (v <= end) return false;
        v -= count;
        RelocateRecord(static_cast<T*>(rec), row, col);
        newKey = TsRowColIndex::MakeKey(row, col);
        return true;
      },
      [this](void* rec) { Drop(static_cast<T*>(rec)); });
}

template <class T>
void TsRowColAVLTree<T>::Exchange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  uint64_t key1 = TsRowColIndex::MakeKey(row1, col1), key2 = TsRowColIndex::MakeKey(row2, col2);
  if (key1 == key2) return;
  // A lower bound plus a key comparison both tests whether each key is present and keeps its
  // position for the in-place swap.
  auto pos1 = index_.LowerBound(key1), pos2 = index_.LowerBound(key2);
  bool has1 = pos1 != TsRowColIndex::kNone && index_.KeyAt(pos1) == key1;
  bool has2 = pos2 != TsRowColIndex::kNone && index_.KeyAt(pos2) == key2;
  // When both keys are present the set of keys is unchanged: the records trade slots, and only
  // their own row and column are updated. If neither key is present, nothing happens.
  if (has1 && has2) {
    // Both keys stay occupied: swap the records in place.
    T* rec1 = static_cast<T*>(index_.RecAt(pos1));
    T* rec2 = static_cast<T*>(index_.RecAt(pos2));
    index_.SetRecAt(pos1, rec2);
    index_.SetRecAt(pos2, rec1);
    RelocateRecord(rec1, row2, col2);
    RelocateRecord(rec2, row1, col1);
  } else if (has1 || has2) {
    // When only one key holds a record, that record is detached, renamed and attached under the
    // other key, since Attach reads the key from the record.
    T* rec = has1 ? Detach(row1, col1) : Detach(row2, col2);
    has1 ? RelocateRecord(rec, row2, col2) : RelocateRecord(rec, row1, col1);
    Attach(rec);
  }
}

template <class T>
void TsRowColAVLTree<T>::MoveAlongRow(uint32_t row, uint32_t fromCol, uint32_t toCol) {
  if (fromCol == toCol) return;
  // A row with no records returns before any Exchange is made.
  auto pos = index_.LowerBound(TsRowColIndex::MakeKey(row, 0));
  if (pos == TsRowColIndex::kNone || TsRowColIndex::KeyRow(index_.KeyAt(pos)) != row) return;
  if (fromCol < toCol) {
    // Adjacent exchanges carry the cell at `fromCol` to `toCol`. E.g. from 2 to 5: exchanges
    // (2,3), (3,4), (4,5) put the old column 2 at 5 and move columns 3..5 to 2..4. Each step does
    // its own lookups.
    for (uint32_t c = fromCol; c < toCol; ++c) Exchange(row, c, row, c + 1);
  } else {
    for (uint32_t c = fromCol; c > toCol; --c) Exchange(row, c, row, c - 1);
  }
}

template <class T>
void TsRowColAVLTree<T>::MoveLines(const TsCellRange& range, bool byRows,
                                   const std::vector<uint32_t>& newIndexOf) {
  if (index_.Count() == 0) return;
  const uint32_t first = byRows ? range.Row1 : range.Col1;
  const size_t lines = newIndexOf.size();
  // The records of the range in key order, with their places; for rows, where each line starts.
  std::vector<TsRowColIndex::TPos> places;
  std::vector<uint64_t> oldKeys;
  std::vector<T*> recs;
  std::vector<uint32_t> lineStart;  // byRows: index into recs of the first record of line k
  // A capacity estimate only: cells per line times lines, capped by the number of records.
  const size_t expected = std::min<size_t>(index_.Count(), lines * (byRows ? range.Col2 - range.Col1 + 1 : 1));
  places.reserve(expected);
  oldKeys.reserve(expected);
  recs.reserve(expected);
  if (byRows) lineStart.assign(lines + 1, 0);
  const uint64_t end = TsRowColIndex::MakeKey(range.Row2, range.Col2);
  auto pos = index_.LowerBound(TsRowColIndex::MakeKey(range.Row1, range.Col1));
  uint32_t nextLine = 0;  // byRows: lines before it have their start
  while (pos != TsRowColIndex::kNone) {
    const uint64_t key = index_.KeyAt(pos);
    if (key > end) break;
    const uint32_t row = TsRowColIndex::KeyRow(key), col = TsRowColIndex::KeyCol(key);
    // Keys left of the range are skipped by seeking the range's first column in the same row; keys
    // right of it by seeking the next row.
    if (col < range.Col1) {
      pos = index_.LowerBound(TsRowColIndex::MakeKey(row, range.Col1));
      continue;
    }
    if (col > range.Col2) {
      if (row == UINT32_MAX) break;
      pos = index_.LowerBound(TsRowColIndex::MakeKey(row + 1, range.Col1));
      continue;
    }
    if (byRows)
      for (; nextLine <= row - first; ++nextLine) lineStart[nextLine] = static_cast<uint32_t>(recs.size());
    places.push_back(pos);
    oldKeys.push_back(key);
    recs.push_back(static_cast<T*>(index_.RecAt(pos)));
    index_.Next(pos);
  }
  if (recs.empty()) return;

  // The records with their new keys, in key order.
  std::vector<std::pair<uint64_t, T*>> moved;
  moved.reserve(recs.size());
  if (byRows) {
    // The remaining lines and the closing entry lineStart[lines] all point past the last record.
    for (; nextLine <= lines; ++nextLine) lineStart[nextLine] = static_cast<uint32_t>(recs.size());
    std::vector<uint32_t> order(lines);
    // `order` inverts `newIndexOf`: order[i] is the old line that lands at offset i. E.g.
    // newIndexOf {2, 0, 1} gives order {1, 2, 0}. Emitting lines in new-offset order keeps `moved`
    // in key order without a sort.
    for (uint32_t k = 0; k < lines; ++k) order[newIndexOf[k]] = k;
    for (uint32_t i = 0; i < lines; ++i) {
      const uint32_t k = order[i];
      for (uint32_t n = lineStart[k]; n < lineStart[k + 1]; ++n)
        moved.emplace_back(TsRowColIndex::MakeKey(first + i, TsRowColIndex::KeyCol(oldKeys[n])), recs[n]);
    }
  } else {
    for (size_t n = 0; n < recs.size(); ++n) {
      const uint32_t col = TsRowColIndex::KeyCol(oldKeys[n]);
      moved.emplace_back(TsRowColIndex::MakeKey(TsRowColIndex::KeyRow(oldKeys[n]), first + newIndexOf[col - first]),
                         recs[n]);
    }
    // Moving columns reorders the keys within a row, so these keys must be sorted.
    std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // If the new keys equal the old ones position by position, the records are written into the
  // existing places and the index structure is not touched.
  bool sameKeys = true;
  for (size_t i = 0; i < moved.size() && sameKeys; ++i) sameKeys = moved[i].first == oldKeys[i];
  if (sameKeys) {
    for (size_t i = 0; i < moved.size(); ++i) {
      index_.SetRecAt(places[i], moved[i].second);
      RelocateRecord(moved[i].second, TsRowColIndex::KeyRow(moved[i].first), TsRowColIndex::KeyCol(moved[i].first));
    }
    return;
  }
  // All old keys are removed before any insert, so a new key that equals another record's old key
  // finds no entry in its way.
  for (uint64_t key : oldKeys) index_.Remove(key);
  for (auto& [key, rec] : moved) {
    RelocateRecord(rec, TsRowColIndex::KeyRow(key), TsRowColIndex::KeyCol(key));
    index_.Insert(key, rec);
  }
}

template <class T>
T* TsRowColAVLTree<T>::Detach(uint32_t row, uint32_t col) {
  // The record keeps its own row and column; only the index forgets it.
  return static_cast<T*>(index_.Remove(TsRowColIndex::MakeKey(row, col)));
}

template <class T>
void TsRowColAVLTree<T>::Attach(T* rec) {
  // The key comes from the record's own row and column, so RelocateRecord must run before Attach.
  index_.Insert(TsRowColIndex::MakeKey(TKeyOf::Row(*rec), TKeyOf::Col(*rec)), rec);
}

template <class T>
void TsRowColAVLTree<T>::RelocateRecord(T* rec, uint32_t row, uint32_t col) {
  TKeyOf::Row(*rec) = row;
  TKeyOf::Col(*rec) = col;
}

// --- TsRowColEnumerator ----------------------------------------------------------------------

template <class T>
TsRowColEnumerator<T>::TsRowColEnumerator(const TsRowColAVLTree<T>& tree, uint32_t startRow,
                                          uint32_t startCol, uint32_t endRow, uint32_t endCol,
                                          bool reverse)
    : index_(&tree.index_), startRow_(startRow), startCol_(startCol), endRow_(endRow),
      endCol_(endCol), reverse_(reverse) {
  // The bounds are put in order, so the corners may be given in either order.
  if (startRow_ > endRow_) std::swap(startRow_, endRow_);
  if (startCol_ > endCol_) std::swap(startCol_, endCol_);
  // An open end row becomes the row of the last record; on an empty index it stays as given.
  if (endRow_ == ROW_COL_LAST && index_->Count() > 0)
    endRow_ = TsRowColIndex::KeyRow(index_->KeyAt(index_->Last()));
}

template <class T>
bool TsRowColEnumerator<T>::MoveNext() {
  bool found = reverse_ ? MoveNextReverse() : MoveNextForward();
  // Once the walk ends, `pos_` stays kNone with `started_` set, so later calls keep returning
  // false.
  if (!found) {
    pos_ = TsRowColIndex::kNone;
    current_ = nullptr;
  }
  return found;
}

template <class T>
bool TsRowColEnumerator<T>::MoveNextForward() {
  using I = TsRowColIndex;
  if (!started_) {
    started_ = true;
    // The first call seeks the start corner; later calls advance from the previous match.
    pos_ = index_->LowerBound(I::MakeKey(startRow_, startCol_));
  } else if (pos_ != I::kNone) {
    index_->Next(pos_);
  }
  while (pos_ != I::kNone) {
    uint64_t key = index_->KeyAt(pos_);
    uint32_t row = I::KeyRow(key), col = I::KeyCol(key);
    if (row > endRow_) return false;
    if (col < startCol_) {
      index_->SkipTo(pos_, I::MakeKey(row, startCol_));
    } else if (col > endCol_) {
      // Jump over the rest of the row instead of walking it.
      if (row == UINT32_MAX) return false;
      index_->SkipTo(pos_, I::MakeKey(row + 1, startCol_));
    } else {
      current_ = static_cast<T*>(index_->RecAt(pos_));
      return true;
    }
  }
  return false;
}

template <class T>
bool TsRowColEnumerator<T>::MoveNextReverse() {
  using I = TsRowColIndex;
  if (!started_) {
    started_ = true;
    // FloorEntry yields the last entry at or before the end corner, the starting point for walking
    // backwards.
    pos_ = index_->FloorEntry(I::MakeKey(endRow_, endCol_));
  } else if (pos_ != I::kNone) {
    index_->Prev(pos_);
  }
  while (pos_ != I::kNone) {
    uint64_t key = index_->KeyAt(pos_);
    uint32_t row = I::KeyRow(key), col = I::KeyCol(key);
    if (row < startRow_) return false;
    if (col > endCol_) {
      index_->SkipBackTo(pos_, I::MakeKey(row, endCol_));
    } else if (col < startCol_) {
      // Guards `row - 1` against wrapping past row 0.
      if (row == 0) return false;
      index_->SkipBackTo(pos_, I::MakeKey(row - 1, endCol_));
    } else {
      current_ = static_cast<T*>(index_->RecAt(pos_));
      return true;
    }
  }
  return false;
}

template <class T>
typename TsRowColEnumerator<T>::iterator TsRowColEnumerator<T>::begin() {
  // The state is reset, so each range-for over the enumerator starts afresh; a walk with no match
  // returns the end iterator.
  started_ = false;
  pos_ = TsRowColIndex::kNone;
  current_ = nullptr;
  return MoveNext() ? iterator(this) : iterator();
}

// --- TsIndexedTree ---------------------------------------------------------------------------

template <class T>
typename std::vector<std::unique_ptr<T>>::const_iterator TsIndexedTree<T>::LowerBound(
    uint32_t index) const {
  // `items_` is kept sorted by index, so the search is binary.
  return std::lower_bound(items_.begin(), items_.end(), index,
                          [](const std::unique_ptr<T>& p, uint32_t i) { return IndexOf(p) < i; });
}

template <class T>
T* TsIndexedTree<T>::Find(uint32_t index) const {
  auto it = LowerBound(index);
  return it != items_.end() && IndexOf(*it) == index ? it->get() : nullptr;
}

template <class T>
T* TsIndexedTree<T>::Add(uint32_t index) {
  auto it = LowerBound(index);
  // An existing index hands back its item instead of a duplicate.
  if (it != items_.end() && IndexOf(*it) == index) return it->get();
  auto rec = std::make_unique<T>();
  TsIndexOf<T>::Of(*rec) = index;
  // Inserting at the lower bound keeps `items_` sorted.
  return items_.insert(it, std::move(rec))->get();
}

template <class T>
void TsIndexedTree<T>::Delete(uint32_t index) {
  auto it = LowerBound(index);
  if (it != items_.end() && IndexOf(*it) == index) items_.erase(it);
}

template <class T>
void TsIndexedTree<T>::InsertIndexes(uint32_t index, uint32_t count) {
  if (count == 0) return;
  // The distance turns LowerBound's const_iterator into a mutable iterator at the same place.
  auto it = items_.begin() + (LowerBound(index) - items_.cbegin());
  // Items at or after `index` shift up by `count`. Those marked UNASSIGNED_ROW_COL_INDEX come from
  // the largest indexes, so they sit at the tail, where the pop_back loop removes them.
  for (auto moved = it; moved != items_.end(); ++moved) {
    uint32_t& v = TsIndexOf<T>::Of(**moved);
    // Shifted past the last addressable index: marked for removal below.
    v = uint64_t{v} + count > UNASSIGNED_ROW_COL_INDEX - 1 ? UNASSIGNED_ROW_COL_INDEX
                                                           : v + count;
  }
  while (!items_.empty() && IndexOf(items_.back()) == UNASSIGNED_ROW_COL_INDEX) items_.pop_back();
}

template <class T>
void TsIndexedTree<T>::DeleteIndexes(uint32_t index, uint32_t count) {
  if (count == 0) return;
  // `end` is the last deleted index, computed in 64 bits.
  const uint64_t end = uint64_t{index} + count - 1;
  auto first = items_.begin() + (LowerBound(index) - items_.cbegin());
  auto last = first;
  while (last != items_.end() && IndexOf(*last) <= end) ++last;
  // The items after the erased block move down by `count`. E.g. index 3, count 2: items 3 and 4
  // are erased and item 6 becomes 4.
  auto it = items_.erase(first, last);
  for (; it != items_.end(); ++it) TsIndexOf<T>::Of(**it) -= count;
}

}  // namespace cellora
