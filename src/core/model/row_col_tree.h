// Row/column-keyed ordered containers of the worksheet (cells, comments, hyperlinks, merged
// ranges, formulas) with their range enumerators, and the row and column record lists.
//
// Records are ordered by (Row, Col), row-major, each key at most once. The index is a flat
// two-level structure: sorted leaves of up to a few hundred (packed key, record) pairs under a
// sorted directory of the leaves' first keys. Row-order appends fill the last leaf and start a
// new one, lookups are two binary searches, enumeration walks the leaves linearly, and row or
// column insertion/deletion rewrites the keys in place (the shift keeps their order). Records come
// from a pool with a free list, so their addresses stay valid until they are removed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "base/types.h"
#include "model/cells.h"
#include "model/large_blocks.h"
#include "model/line_shift.h"

namespace cellora {

// ---------------------------------------------------------------------------------------------
// Ordered index of (row, col) keys to opaque record pointers.

class TsRowColIndex {
 public:
  // Entries per leaf when full; leaves start small and grow up to this.
  static constexpr uint32_t kLeafCapacity = 256;

  struct TPos {
    uint32_t Leaf = 0;
    uint32_t Slot = 0;
    bool operator==(const TPos&) const = default;
  };
  static constexpr TPos kNone{UINT32_MAX, 0};

  static constexpr uint64_t MakeKey(uint32_t row, uint32_t col) {
    return (uint64_t{row} << 32) | col;
  }
  static constexpr uint32_t KeyRow(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
  static constexpr uint32_t KeyCol(uint64_t key) { return static_cast<uint32_t>(key); }

  TsRowColIndex() = default;
  TsRowColIndex(const TsRowColIndex&) = delete;
  TsRowColIndex& operator=(const TsRowColIndex&) = delete;
  ~TsRowColIndex() { Clear(); }

  size_t Count() const { return count_; }
  void* Find(uint64_t key) const;
  // Inserts a key that must be absent; returns false (and changes nothing) when present.
  bool Insert(uint64_t key, void* rec) {
    bool inserted;
    void** slot = FindOrInsert(key, inserted);
    if (inserted) *slot = rec;
    return inserted;
  }
  // The record slot of key; a new key gets a null slot (inserted = true) that the caller must
  // fill (or Remove the key again) before the index is used otherwise.
  void** FindOrInsert(uint64_t key, bool& inserted);
  // Removes the key and returns its record, or nullptr when absent.
  void* Remove(uint64_t key);
  void Clear();

  TPos Begin() const { return count_ ? TPos{0, 0} : kNone; }
  TPos Last() const;
  TPos LowerBound(uint64_t key) const;       // first entry >= key, or kNone
  TPos FloorEntry(uint64_t key) const;       // last entry <= key, or kNone
  // From an entry below key: the first entry >= key. Probes a few successors before searching,
  // since the target is usually near (the next row of a range).
  void SkipTo(TPos& pos, uint64_t key) const;
  // From an entry above key: the last entry <= key (the mirror of SkipTo).
  void SkipBackTo(TPos& pos, uint64_t key) const;
  void Next(TPos& pos) const;                // kNone after the last entry
  void Prev(TPos& pos) const;                // kNone before the first entry
  uint64_t KeyAt(TPos pos) const { return leaves_[pos.Leaf]->Keys()[pos.Slot]; }
  void* RecAt(TPos pos) const { return leaves_[pos.Leaf]->Recs()[pos.Slot]; }
  void SetRecAt(TPos pos, void* rec) { leaves_[pos.Leaf]->Recs()[pos.Slot] = rec; }

  // Rewrites every key in place: `map(key, rec, newKey)` returns false to drop the entry
  // (passed to `drop(rec)`), true to keep it under newKey. The new keys must keep the order.
  template <class FMap, class FDrop>
  void Rewrite(FMap map, FDrop drop);

  // Calls f(rec) for every record in key order.
  template <class F>
  void ForEach(F f) const;
  // Calls f(key, rec) for every record inside the rectangle, in key order, until f returns false;
  // false when stopped. Walks the leaves directly (no enumerator state).
  template <class F>
  bool ForEachInRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2, F f) const;

  // The smallest and largest row and column over all keys; false when empty.
  bool Bounds(uint32_t& firstRow, uint32_t& firstCol, uint32_t& lastRow, uint32_t& lastCol) const;

  // Bytes held by the index structure itself (leaves and directory), for statistics.
  size_t MemoryUsed() const;

 private:
  // One block: header, then `Cap` keys, then `Cap` record pointers.
  struct TLeaf {
    uint32_t Count;
    uint16_t Cap;
    bool InLargeBlock;  // carved from blocks_, not from the heap
    uint64_t* Keys() { return reinterpret_cast<uint64_t*>(this + 1); }
    const uint64_t* Keys() const { return reinterpret_cast<const uint64_t*>(this + 1); }
    void** Recs() { return reinterpret_cast<void**>(Keys() + Cap); }
    void* const* Recs() const { return reinterpret_cast<void* const*>(Keys() + Cap); }
  };
  static constexpr size_t LeafBytes(uint32_t cap) {
    return sizeof(TLeaf) + size_t{cap} * (sizeof(uint64_t) + sizeof(void*));
  }
  TLeaf* NewLeaf(uint32_t cap);
  void FreeLeaf(TLeaf* leaf);
  TLeaf* GrowLeaf(TLeaf* leaf, uint32_t cap);
  TLeaf* LeafFromLargeBlock();

  uint32_t LeafFor(uint64_t key) const;  // leaf whose range holds key (0 for smaller keys)
  // LeafFor and the key's slot there (the first entry >= key), starting from the place of the
  // previous search: calculation reads cells close to each other, mostly in one leaf.
  uint32_t LeafNear(uint64_t key) const;
  uint32_t SlotNear(const TLeaf* leaf, uint32_t leafIndex, uint64_t key) const;
  void** InsertAt(uint32_t leafIndex, uint32_t slot, uint64_t key);
  void SplitLeaf(uint32_t leafIndex, uint32_t keep);
  void RemoveAt(uint32_t leafIndex, uint32_t slot);
  void DropEmptyLeaves();

  std::vector<TLeaf*> leaves_;
  std::vector<uint64_t> firstKeys_;  // firstKeys_[i] == leaves_[i]->Keys()[0]
  size_t count_ = 0;
  // Full leaves of a large index come from large blocks; freed ones are kept for reuse.
  std::vector<void*> blocks_;
  size_t blockLeavesUsed_ = 0;  // leaves handed out from the last block
  TLeaf* freeBlockLeaves_ = nullptr;
  // Where the last search ended; only a hint, checked before use. Relaxed atomics keep
  // concurrent readers well defined.
  mutable std::atomic<uint32_t> hintLeaf_{0};
  mutable std::atomic<uint32_t> hintSlot_{0};
};

// ---------------------------------------------------------------------------------------------
// Pool of records with stable addresses; freed slots are reused.

template <class T>
class TsRecordPool {
 public:
  TsRecordPool() = default;
  TsRecordPool(const TsRecordPool&) = delete;
  TsRecordPool& operator=(const TsRecordPool&) = delete;
  ~TsRecordPool() { Reset(); }  // live records must have been released by the owner

  template <class... Args>
  T* New(Args&&... args);
  void Release(T* rec);  // destroys the record and keeps its slot
  void Reset();          // forgets every slot; only when no record is alive
  size_t MemoryUsed() const { return reserved_ * sizeof(TSlot); }

 private:
  union TSlot {
    TSlot* Next;
    alignas(T) std::byte Storage[sizeof(T)];
  };
  // Chunks double from kFirstChunk up to kMaxChunk slots; a pool that has grown past that
  // continues in large blocks (see large_blocks.h).
  static constexpr size_t kFirstChunk = 16;
  static constexpr size_t kMaxChunk = 8192;
  static constexpr size_t kLargeChunk = kLargeBlockSize / sizeof(TSlot);
  struct TChunk {
    TSlot* Slots;
    bool Large;
  };
  void AddChunk();

  std::vector<TChunk> chunks_;
  TSlot* free_ = nullptr;
  size_t used_ = 0;      // slots handed out from the last chunk
  size_t chunkSize_ = 0;
  size_t reserved_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Key fields of a record: Row and Col, or the top-left corner of a range.

template <class T>
struct TsRowColKeyOf {
  static uint32_t& Row(T& rec) { return rec.Row; }
  static uint32_t& Col(T& rec) { return rec.Col; }
};
template <>
struct TsRowColKeyOf<TsCellRange> {
  static uint32_t& Row(TsCellRange& rec) { return rec.Row1; }
  static uint32_t& Col(TsCellRange& rec) { return rec.Col1; }
};

template <class T>
class TsRowColEnumerator;

// ---------------------------------------------------------------------------------------------
// The row/column-keyed tree. Virtual operations: NewData, DisposeData, DeleteRowOrCol, Exchange.

template <class T>
class TsRowColAVLTree {
 public:
  using TRecord = T;
  using TKeyOf = TsRowColKeyOf<T>;

  explicit TsRowColAVLTree(bool ownsData = true) : OwnsData(ownsData) {}
  TsRowColAVLTree(const TsRowColAVLTree&) = delete;
  TsRowColAVLTree& operator=(const TsRowColAVLTree&) = delete;
  virtual ~TsRowColAVLTree();

  // When true, removed records are freed (DisposeData). When false, a removed record stays
  // alive and the caller hands it to DisposeData when done with it.
  bool OwnsData;

  // A new record from NewData at (row, col); the key must be absent.
  T* Add(uint32_t row, uint32_t col);
  // The record at (row, col), added from NewData when missing (added tells which). One walk of
  // the index, none for a key past the last one, as when records are loaded in row order.
  T* FindOrAdd(uint32_t row, uint32_t col, bool& added);
  T* Find(uint32_t row, uint32_t col) const;
  void Delete(uint32_t row, uint32_t col);
  void Clear();
  T* GetFirst() const;
  T* GetLast() const;
  // Calls f(rec) for every record inside the rectangle in row-major order until f returns false;
  // false when stopped. Cheaper than a range enumerator for long ranges.
  template <class F>
  bool ForEachInRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2, F f) const {
    return index_.ForEachInRange(row1, col1, row2, col2,
                                 [&f](uint64_t, void* rec) { return f(static_cast<T*>(rec)); });
  }
  // The smallest and largest row and column of the records; false when there are none. Reads
  // only the index, a fraction of the memory of the records.
  bool GetBounds(uint32_t& firstRow, uint32_t& firstCol, uint32_t& lastRow,
                 uint32_t& lastCol) const {
    return index_.Bounds(firstRow, firstCol, lastRow, lastCol);
  }
  size_t Count() const { return index_.Count(); }
  bool Empty() const { return index_.Count() == 0; }

  // Records at or after `index` move one row (column) on. A record that would leave the
  // addressable range (past 0xFFFFFFFE) is removed.
  void InsertRowOrCol(uint32_t index, bool isRow) { InsertRowsOrCols(index, 1, isRow); }
  // Records at `index` are removed, later ones move one row (column) back.
  void DeleteRowOrCol(uint32_t index, bool isRow) { DeleteRowsOrCols(index, 1, isRow); }
  // The same for `count` lines from `index` on, in one pass over the records.
  virtual void InsertRowsOrCols(uint32_t index, uint32_t count, bool isRow);
  virtual void DeleteRowsOrCols(uint32_t index, uint32_t count, bool isRow);
  // Swaps the records at the two keys; a single record moves to the other key.
  virtual void Exchange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  // Reorders the lines (rows when byRows, else columns) of `range`: the record at line
  // first + k goes to line first + newIndexOf[k], where `first` is the range's first row (column).
  // When the lines hold records at the same places (a dense table), the records are handed to the
  // existing index slots in one ordered pass; otherwise they are taken out and put back.
  void MoveLines(const TsCellRange& range, bool byRows, const std::vector<uint32_t>& newIndexOf);
  // Moves the record at (row, fromCol) to toCol by single-column exchanges, shifting the
  // records in between by one column.
  void MoveAlongRow(uint32_t row, uint32_t fromCol, uint32_t toCol);

  virtual T* NewData();
  virtual void DisposeData(T* rec);

  // Forward walk over every record (faster than a range enumerator).
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;
    iterator() = default;
    iterator(const TsRowColIndex* index, TsRowColIndex::TPos pos) : index_(index), pos_(pos) {}
    T* operator*() const { return static_cast<T*>(index_->RecAt(pos_)); }
    iterator& operator++() { index_->Next(pos_); return *this; }
    iterator operator++(int) { iterator old = *this; ++*this; return old; }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }
   private:
    const TsRowColIndex* index_ = nullptr;
    TsRowColIndex::TPos pos_ = TsRowColIndex::kNone;
  };
  iterator begin() const { return iterator(&index_, index_.Begin()); }
  iterator end() const { return iterator(&index_, TsRowColIndex::kNone); }

  // Bytes held by the tree (index and record slots, not what records point to).
  size_t MemoryUsed() const { return index_.MemoryUsed() + pool_.MemoryUsed(); }

 protected:
  // Removes the entry without freeing the record; returns it (or nullptr).
  T* Detach(uint32_t row, uint32_t col);
  // Inserts an existing record under its own key.
  void Attach(T* rec);
  void Drop(T* rec) { if (OwnsData) DisposeData(rec); }
  // Gives a record that is out of the index (or being swapped) a new key.
  virtual void RelocateRecord(T* rec, uint32_t row, uint32_t col);

  TsRowColIndex index_;
  TsRecordPool<T> pool_;

  friend class TsRowColEnumerator<T>;
};

// ---------------------------------------------------------------------------------------------
// Range enumerator, usable as `while (e.MoveNext()) use(e.Current());` or in a range-for loop.

template <class T>
class TsRowColEnumerator {
 public:
  TsRowColEnumerator(const TsRowColAVLTree<T>& tree, uint32_t startRow, uint32_t startCol,
                     uint32_t endRow, uint32_t endCol, bool reverse);

  bool MoveNext();
  T* Current() const { return current_; }

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;
    iterator() = default;
    explicit iterator(TsRowColEnumerator* e) : e_(e) {}
    T* operator*() const { return e_->Current(); }
    iterator& operator++() { if (!e_->MoveNext()) e_ = nullptr; return *this; }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& o) const { return e_ == o.e_; }
   private:
    TsRowColEnumerator* e_ = nullptr;
  };
  // Restarts the enumeration.
  iterator begin();
  iterator end() { return iterator(); }

  uint32_t StartRow() const { return startRow_; }
  uint32_t StartCol() const { return startCol_; }
  uint32_t EndRow() const { return endRow_; }
  uint32_t EndCol() const { return endCol_; }

 private:
  bool MoveNextForward();
  bool MoveNextReverse();

  const TsRowColIndex* index_;
  uint32_t startRow_, startCol_, endRow_, endCol_;
  bool reverse_;
  bool started_ = false;
  TsRowColIndex::TPos pos_ = TsRowColIndex::kNone;
  T* current_ = nullptr;
};

class TsCellEnumerator : public TsRowColEnumerator<TCell> {
 public:
  using TsRowColEnumerator<TCell>::TsRowColEnumerator;
};
class TsCommentEnumerator : public TsRowColEnumerator<TsComment> {
 public:
  using TsRowColEnumerator<TsComment>::TsRowColEnumerator;
};
class TsHyperlinkEnumerator : public TsRowColEnumerator<TsHyperlink> {
 public:
  using TsRowColEnumerator<TsHyperlink>::TsRowColEnumerator;
};
class TsCellRangeEnumerator : public TsRowColEnumerator<TsCellRange> {
 public:
  using TsRowColEnumerator<TsCellRange>::TsRowColEnumerator;
};
class TsFormulaEnumerator : public TsRowColEnumerator<TsFormula> {
 public:
  using TsRowColEnumerator<TsFormula>::TsRowColEnumerator;
};

// ---------------------------------------------------------------------------------------------
// Descendants.

class TsCells : public TsRowColAVLTree<TCell> {
 public:
  explicit TsCells(TsWorksheet* worksheet = nullptr, bool ownsData = true)
      : TsRowColAVLTree<TCell>(ownsData), worksheet_(worksheet) {}

  TsWorksheet* Worksheet() const { return worksheet_; }
  void SetWorksheet(TsWorksheet* worksheet) { worksheet_ = worksheet; }

  PCell AddCell(uint32_t row, uint32_t col) { return Add(row, col); }
  void DeleteCell(uint32_t row, uint32_t col) { Delete(row, col); }
  PCell FindCell(uint32_t row, uint32_t col) const { return Find(row, col); }
  PCell GetFirstCell() const { return GetFirst(); }
  PCell GetLastCell() const { return GetLast(); }
  PCell GetFirstCellOfRow(uint32_t row) const;
  PCell GetLastCellOfRow(uint32_t row) const;

  TsCellEnumerator GetEnumerator() const;
  TsCellEnumerator GetColEnumerator(uint32_t col, uint32_t startRow = 0,
                                    uint32_t endRow = ROW_COL_LAST) const;
  TsCellEnumerator GetRowEnumerator(uint32_t row, uint32_t startCol = 0,
                                    uint32_t endCol = ROW_COL_LAST) const;
  TsCellEnumerator GetRangeEnumerator(uint32_t startRow, uint32_t startCol, uint32_t endRow,
                                      uint32_t endCol) const;
  TsCellEnumerator GetReverseColEnumerator(uint32_t col, uint32_t startRow = 0,
                                           uint32_t endRow = ROW_COL_LAST) const;
  TsCellEnumerator GetReverseRowEnumerator(uint32_t row, uint32_t startCol = 0,
                                           uint32_t endCol = ROW_COL_LAST) const;
  TsCellEnumerator GetReverseRangeEnumerator(uint32_t startRow, uint32_t startCol,
                                             uint32_t endRow, uint32_t endCol) const;

  // Zero-initialised cell of this tree's worksheet.
  TCell* NewData() override;

 private:
  TsWorksheet* worksheet_;
};

class TsComments : public TsRowColAVLTree<TsComment> {
 public:
  using TsRowColAVLTree<TsComment>::TsRowColAVLTree;
  // Finds or adds the comment at (row, col) and sets its text.
  PsComment AddComment(uint32_t row, uint32_t col, std::string_view text);
  void DeleteComment(uint32_t row, uint32_t col) { Delete(row, col); }
  TsCommentEnumerator GetEnumerator() const;
};

class TsHyperlinks : public TsRowColAVLTree<TsHyperlink> {
 public:
  using TsRowColAVLTree<TsHyperlink>::TsRowColAVLTree;
  // Finds or adds the hyperlink at (row, col) and sets target and tooltip.
  PsHyperlink AddHyperlink(uint32_t row, uint32_t col, std::string_view target,
                           std::string_view tooltip);
  void DeleteHyperlink(uint32_t row, uint32_t col) { Delete(row, col); }
  TsHyperlinkEnumerator GetEnumerator() const;
};

// Merged ranges, keyed by their top-left corner.
class TsMergedCells : public TsRowColAVLTree<TsCellRange> {
 public:
  using TsRowColAVLTree<TsCellRange>::TsRowColAVLTree;
  // Finds or adds the range with top-left corner (row1, col1) and sets its bottom-right corner.
  PsCellRange AddRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  void DeleteRange(uint32_t row, uint32_t col) { Delete(row, col); }
  // The first range in tree order that contains (row, col), or nullptr (a linear scan).
  PsCellRange FindRangeWithCell(uint32_t row, uint32_t col) const;
  TsCellRangeEnumerator GetEnumerator() const;

  // Ranges after the deleted lines move back; a range inside them disappears; a range
  // overlapping them loses the deleted lines.
  void DeleteRowsOrCols(uint32_t index, uint32_t count, bool isRow) override;
  // Every range mapped by `shift` along rows (isRow) or columns: lost ranges are removed, ranges
  // with lines inserted inside grow. Ranges that come to share a top-left corner keep the first.
  void ShiftRanges(const TsLineShift& shift, bool isRow);

 protected:
  // A range moves as a whole: its bottom-right corner follows its top-left one.
  void RelocateRecord(TsCellRange* rec, uint32_t row, uint32_t col) override;
};

class TsFormulas : public TsRowColAVLTree<TsFormula> {
 public:
  using TsRowColAVLTree<TsFormula>::TsRowColAVLTree;
  // Finds or adds the formula at (row, col); sets its text, replaces its parser (freeing the
  // old one) and marks it not calculated.
  PsFormula AddFormula(uint32_t row, uint32_t col, std::string_view text,
                       TsFormulaTree parser = {});
  void DeleteFormula(const TCell* cell);
  PsFormula FindFormula(const TCell* cell) const;
  PsFormula FindFormula(uint32_t row, uint32_t col) const { return Find(row, col); }
  TsFormulaEnumerator GetEnumerator() const;
};

// ---------------------------------------------------------------------------------------------
// Row and column records: ordered by index, with access by position for iteration.
// Record addresses stay valid until the record is removed.

template <class T>
struct TsIndexOf;
template <>
struct TsIndexOf<TRow> {
  static uint32_t& Of(TRow& rec) { return rec.Row; }
};
template <>
struct TsIndexOf<TCol> {
  static uint32_t& Of(TCol& rec) { return rec.Col; }
};

template <class T>
class TsIndexedTree {
 public:
  T* Find(uint32_t index) const;
  // A new zero record at index; an existing one is returned unchanged.
  T* Add(uint32_t index);
  void Delete(uint32_t index);
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // The record at position pos (0 <= pos < Count()) in index order.
  T* Item(size_t pos) const { return items_[pos].get(); }
  T* operator[](size_t pos) const { return Item(pos); }
  // Records at or after index move one on (a record at 0xFFFFFFFE is dropped);
  // DeleteIndex removes the record at index and moves later ones one back.
  void InsertIndex(uint32_t index) { InsertIndexes(index, 1); }
  void DeleteIndex(uint32_t index) { DeleteIndexes(index, 1); }
  // The same for `count` indexes from `index` on (records pushed past 0xFFFFFFFE are dropped).
  void InsertIndexes(uint32_t index, uint32_t count);
  void DeleteIndexes(uint32_t index, uint32_t count);

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T**;
    using reference = T*;
    iterator() = default;
    explicit iterator(typename std::vector<std::unique_ptr<T>>::const_iterator it) : it_(it) {}
    T* operator*() const { return it_->get(); }
    iterator& operator++() { ++it_; return *this; }
    iterator operator++(int) { iterator old = *this; ++it_; return old; }
    bool operator==(const iterator& o) const { return it_ == o.it_; }
   private:
    typename std::vector<std::unique_ptr<T>>::const_iterator it_;
  };
  iterator begin() const { return iterator(items_.begin()); }
  iterator end() const { return iterator(items_.end()); }

 private:
  static uint32_t IndexOf(const std::unique_ptr<T>& p) { return TsIndexOf<T>::Of(*p); }
  typename std::vector<std::unique_ptr<T>>::const_iterator LowerBound(uint32_t index) const;

  std::vector<std::unique_ptr<T>> items_;
};

using TsRowTree = TsIndexedTree<TRow>;
using TsColTree = TsIndexedTree<TCol>;

}  // namespace cellora

#include "model/row_col_tree_impl.h"
