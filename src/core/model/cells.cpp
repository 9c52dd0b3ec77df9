/*
 * Stores cell text in a compact 8-byte handle, manages the cell record's copying and its side
 * record, and defines equality and hashing for fonts and cell formats. TsCellText keeps short
 * texts inside the handle and points longer ones at a heap block whose reference count lets copies
 * share it. Assign builds the new form before Release drops the old. TCell copies share the text
 * but deep-copy the side record, and its setters allocate that record only when needed and free it
 * once both of its vectors are empty. Each Hash follows the same field tests as its operator==, so
 * fields that equality ignores never change the hash.
 */
#include "model/cells.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "model/text_compare.h"

namespace cellora {

// --- TsCellText ------------------------------------------------------------------------------

namespace {

// Heap block of a long text: how many texts share it, its length, then the bytes. Copies share
// the block (thousands of cells of a file may hold the same long text); a block never changes.
struct TTextBlock {
  // Number of handles that point at this block; Release frees the block when the count falls from
  // 1 to 0.
  std::atomic<uint32_t> Refs;
  // Length in bytes; the characters follow the header directly, without a terminator, so one
  // malloc holds both.
  uint32_t Size;
  char* Data() { return reinterpret_cast<char*>(this + 1); }
};

}  // namespace

// Empty and inline handles copy by value; only a long text's block gains a reference. Relaxed
// order is enough because the source already holds a reference that keeps the block alive.
TsCellText::TsCellText(const TsCellText& other) : bits_(other.bits_) {
  if (bits_ != 0 && !IsInline())
    reinterpret_cast<TTextBlock*>(static_cast<uintptr_t>(bits_))->Refs.fetch_add(1, std::memory_order_relaxed);
}

TsCellText& TsCellText::operator=(const TsCellText& other) {
  if (this != &other) {
    // The copy takes its reference before the move releases the old one. When both handles already
    // share one block, the count never reaches zero in between.
    TsCellText copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TsCellText& TsCellText::operator=(TsCellText&& other) noexcept {
  if (this != &other) {
    // The self-check keeps a self-move from releasing the text it is about to keep.
    Release();
    bits_ = other.bits_;
    // Leaves the source empty so its destructor does not drop the reference that was just taken
    // over.
    other.bits_ = 0;
  }
  return *this;
}

std::string_view TsCellText::View() const {
  if (bits_ == 0) return {};
  if (IsInline()) {
    // Inline layout: byte 0 is the tag (length << 1 | 1) and bytes 1 to 7 hold the characters. On
    // little endian, byte 0 is the low byte of bits_. For "abc" the tag is 7, and (7 & 0xFF) >> 1
    // gives 3.
    const char* bytes = reinterpret_cast<const char*>(&bits_);
    return {bytes + 1, static_cast<size_t>((bits_ & 0xFF) >> 1)};
  }
  // Otherwise bits_ is the block's address. malloc's alignment keeps its low bit 0, so IsInline
  // reads it as a pointer.
  auto* block = reinterpret_cast<TTextBlock*>(static_cast<uintptr_t>(bits_));
  return {block->Data(), block->Size};
}

void TsCellText::Assign(std::string_view text) {
  // The block stores its size in 32 bits.
  if (text.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("cell text");
  uint64_t bits = 0;
  if (text.size() <= kInlineCapacity) {
    // An empty text leaves bits at 0: nothing is allocated and Empty() is true.
    if (!text.empty()) {
      char bytes[8] = {};
      // The largest tag is 7 << 1 | 1 = 15, so it fits one byte and always has bit 0 set.
      bytes[0] = static_cast<char>((text.size() << 1) | 1u);
      std::memcpy(bytes + 1, text.data(), text.size());
      std::memcpy(&bits, bytes, 8);
    }
  } else {
    // Built before the old text is released: `text` may view it.
    void* mem = std::malloc(sizeof(TTextBlock) + text.size());
    if (!mem) throw std::bad_alloc();
    // The new block starts with one reference, the one this handle is about to take.
    auto* block = new (mem) TTextBlock{{1}, static_cast<uint32_t>(text.size())};
    std::memcpy(block->Data(), text.data(), text.size());
    bits = reinterpret_cast<uintptr_t>(block);
  }
  Release();
  bits_ = bits;
}

void TsCellText::Release() {
  if (bits_ != 0 && !IsInline()) {
    auto* block = reinterpret_cast<TTextBlock*>(static_cast<uintptr_t>(bits_));
    // fetch_sub returns the old count, so 1 means this was the last holder. acq_rel orders the
    // other holders' last reads before the free.
    if (block->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      block->~TTextBlock();
      std::free(block);
    }
  }
  bits_ = 0;
}

// --- TCell -----------------------------------------------------------------------------------

// Millions of cells per sheet: keep the record small.
static_assert(sizeof(TCell) <= 48, "TCell grew");

namespace {
// Returned by reference when a cell has no side record, so the getters never allocate.
const std::vector<TsRichTextParam> kNoRichText;
const std::vector<int32_t> kNoConditionalFormats;
}  // namespace

// text_ shares a long text's block. extra_ is deep-copied so two cells never share mutable
// vectors.
TCell::TCell(const TCell& other)
    : Row(other.Row), Col(other.Col), Worksheet(other.Worksheet), Flags(other.Flags),
      ContentType(other.ContentType), FormatIndex(other.FormatIndex), text_(other.text_),
      extra_(other.extra_ ? std::make_unique<TsCellExtra>(*other.extra_) : nullptr) {
  NumberValue = other.NumberValue;  // copies the whole value slot
}

TCell& TCell::operator=(const TCell& other) {
  if (this == &other) return *this;
  // Built before any field changes: if the allocation throws, *this is left as it was.
  auto extra = other.extra_ ? std::make_unique<TsCellExtra>(*other.extra_) : nullptr;
  text_ = other.text_;
  extra_ = std::move(extra);
  Row = other.Row;
  Col = other.Col;
  Worksheet = other.Worksheet;
  Flags = other.Flags;
  ContentType = other.ContentType;
  FormatIndex = other.FormatIndex;
  NumberValue = other.NumberValue;
  return *this;
}

const std::vector<TsRichTextParam>& TCell::RichTextParams() const {
  return extra_ ? extra_->RichTextParams : kNoRichText;
}

void TCell::SetRichTextParams(std::vector<TsRichTextParam> params) {
  // Clearing a vector that was never set allocates nothing.
  if (params.empty() && !extra_) return;
  Extra().RichTextParams = std::move(params);
  // Frees the side record when this set leaves both vectors empty. For example, clearing the runs
  // of a cell with no conditional formats drops the record.
  DropEmptyExtra();
}

const std::vector<int32_t>& TCell::ConditionalFormatIndex() const {
  return extra_ ? extra_->ConditionalFormatIndex : kNoConditionalFormats;
}

void TCell::SetConditionalFormatIndex(std::vector<int32_t> indexes) {
  if (indexes.empty() && !extra_) return;
  Extra().ConditionalFormatIndex = std::move(indexes);
  DropEmptyExtra();
}

// The Mutable accessors also come here, so they allocate even when the caller only reads. An
// emptied vector keeps its record until one of the setters runs.
TsCellExtra& TCell::Extra() {
  if (!extra_) extra_ = std::make_unique<TsCellExtra>();
  return *extra_;
}

void TCell::DropEmptyExtra() {
  if (extra_ && extra_->RichTextParams.empty() && extra_->ConditionalFormatIndex.empty())
    extra_.reset();
}

// --- Hashing ---------------------------------------------------------------------------------

namespace {

inline void HashMix(size_t& seed, uint64_t value) {
  // hash_combine pattern: the value's hash, a constant and the shifted seed are added, then XORed
  // into the seed, so the order of the calls changes the result.
  seed ^= std::hash<uint64_t>{}(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

inline uint64_t FloatBits(float f) {
  // Negative zero is turned into +0, so sizes that compare equal also hash equal.
  if (f == 0.0f) f = 0.0f;  // -0 and +0 compare equal
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

// --- TsFont ----------------------------------------------------------------------------------

bool TsFont::operator==(const TsFont& other) const {
  return Size == other.Size && Style == other.Style && Color == other.Color &&
         Position == other.Position && SameTextIgnoringCase(FontName, other.FontName);
}

size_t TsFont::Hash() const {
  // Folding the case of the name matches the case-insensitive name comparison in operator==.
  size_t seed = std::hash<std::string>{}(FoldCase(FontName));
  HashMix(seed, FloatBits(Size));
  HashMix(seed, Style.ToBits());
  HashMix(seed, Color);
  HashMix(seed, Position);
  return seed;
}

// --- TsCellFormat ----------------------------------------------------------------------------

bool TsCellFormat::operator==(const TsCellFormat& o) const {
  const TsUsedFormattingFields used = UsedFormattingFields;
  // The flags must match first, because they decide which of the tests below run.
  if (used != o.UsedFormattingFields) return false;
  if (BorderStyles != o.BorderStyles || Protection != o.Protection) return false;
  if (used.Contains(uffFont) && FontIndex != o.FontIndex) return false;
  if (used.Contains(uffTextRotation) && TextRotation != o.TextRotation) return false;
  if (used.Contains(uffHorAlign) && HorAlignment != o.HorAlignment) return false;
  if (used.Contains(uffVertAlign) && VertAlignment != o.VertAlignment) return false;
  if (used.Contains(uffBorder) && Border != o.Border) return false;
  if (used.Contains(uffBackground) && Background != o.Background) return false;
  if (used.Contains(uffNumberFormat) &&
      (NumberFormatIndex != o.NumberFormatIndex || NumberFormat != o.NumberFormat ||
       NumberFormatStr != o.NumberFormatStr))
    return false;
  if (used.Contains(uffBiDi) && BiDiMode != o.BiDiMode) return false;
  return true;
}

size_t TsCellFormat::Hash() const {
  const TsUsedFormattingFields used = UsedFormattingFields;
  size_t seed = used.ToBits();
  // BorderStyles and Protection are mixed without a flag test, as operator== always compares them.
  for (const TsCellBorderStyle& b : BorderStyles) HashMix(seed, (uint64_t{b.Color} << 8) | b.LineStyle);
  HashMix(seed, Protection.ToBits());
  if (used.Contains(uffFont)) HashMix(seed, static_cast<uint32_t>(FontIndex));
  if (used.Contains(uffTextRotation)) HashMix(seed, TextRotation);
  if (used.Contains(uffHorAlign)) HashMix(seed, HorAlignment);
  if (used.Contains(uffVertAlign)) HashMix(seed, VertAlignment);
  if (used.Contains(uffBorder)) HashMix(seed, Border.ToBits());
  if (used.Contains(uffBackground)) {
    HashMix(seed, Background.Style);
    // Both colours are packed into one 64-bit word, the foreground in the high half.
    HashMix(seed, (uint64_t{Background.FgColor} << 32) | Background.BgColor);
  }
  if (used.Contains(uffNumberFormat)) {
    HashMix(seed, static_cast<uint32_t>(NumberFormatIndex));
    HashMix(seed, NumberFormat);
    HashMix(seed, std::hash<std::string>{}(NumberFormatStr));
  }
  if (used.Contains(uffBiDi)) HashMix(seed, BiDiMode);
  return seed;
}

}  // namespace cellora
