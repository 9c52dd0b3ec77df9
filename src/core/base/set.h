// Bit sets over enumerations: member n of the enumeration is bit n.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace cellora {

// Bit shifts 1 left by the member's ordinal, so member n is kept only when n is below the bit
// width of Bits, e.g. at most ordinal 7 for uint8_t.
template <typename E, typename Bits = uint32_t>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(E e) : bits_(Bit(e)) {}  // NOLINT: a single member converts implicitly
  constexpr TSet(std::initializer_list<E> list) {
    for (E e : list) bits_ |= Bit(e);
  }
  // Takes raw bits unchecked; bits beyond the enumeration stay set and ToBits reports them.
  static constexpr TSet FromBits(Bits bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }

  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr Bits ToBits() const { return bits_; }
  constexpr void Include(E e) { bits_ |= Bit(e); }
  // For small Bits the complement is taken after promotion to int, so the cast trims the mask back
  // to the width of Bits.
  constexpr void Exclude(E e) { bits_ &= static_cast<Bits>(~Bit(e)); }
  constexpr void Set(E e, bool on) { on ? Include(e) : Exclude(e); }

  constexpr TSet operator|(TSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TSet operator&(TSet o) const { return FromBits(bits_ & o.bits_); }
  // Keeps the members of this set that are not in o, e.g. {fssBold, fssItalic} - {fssItalic} gives
  // {fssBold}.
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & static_cast<Bits>(~o.bits_)); }
  constexpr TSet& operator|=(TSet o) { bits_ |= o.bits_; return *this; }
  constexpr TSet& operator&=(TSet o) { bits_ &= o.bits_; return *this; }
  constexpr TSet& operator-=(TSet o) { bits_ &= static_cast<Bits>(~o.bits_); return *this; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr Bits Bit(E e) {
    return static_cast<Bits>(Bits{1} << static_cast<std::underlying_type_t<E>>(e));
  }
  Bits bits_ = 0;
};

}  // namespace cellora
