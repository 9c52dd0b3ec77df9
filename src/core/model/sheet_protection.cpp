/*
 * Hashes and checks sheet protection passwords for each TsCryptoAlgorithm kind, using OpenSSL
 * digests and ICU for UTF-16. MakeProtectionPassword builds a record. CheckProtectionPassword
 * first validates a stored record with IsValidProtectionHash, then recomputes the hash from the
 * typed password and compares the bytes in constant time. Salted kinds hash the UTF-16LE password
 * through SaltedHash, and plain SHA kinds hash the UTF-8 bytes. The 16-bit kind is kept as
 * hexadecimal text, which the byte and SHA-1 helpers convert, while digests and salts are stored
 * through the base64 encoder and the strict decoder at the end.
 */
#include "model/sheet_protection.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>

namespace cellora {

namespace {

// Sixteen random bytes, which encode to 24 base64 characters in SaltValue.
constexpr size_t kSaltLength = 16;

// Salted and unsalted kinds of the same size share one digest; caNone, caExcel16Bit and any
// unknown value give nullptr, which callers treat as an unusable record.
const EVP_MD* DigestOf(int32_t algorithm) {
  switch (algorithm) {
    case caSaltedSHA1:
    case caSHA1:
      return EVP_sha1();
    case caSaltedSHA256:
    case caSHA256:
      return EVP_sha256();
    case caSaltedSHA384:
      return EVP_sha384();
    case caSaltedSHA512:
      return EVP_sha512();
    default:
      return nullptr;
  }
}

// Relies on the four salted kinds having the consecutive values 2 to 5.
bool IsSalted(int32_t algorithm) {
  return algorithm >= caSaltedSHA1 && algorithm <= caSaltedSHA512;
}

// Frees the OpenSSL context on every return path of SaltedHash; Ctx is null when allocation
// failed, which SaltedHash checks before use.
struct TDigestContext {
  TDigestContext() : Ctx(EVP_MD_CTX_new()) {}
  ~TDigestContext() { EVP_MD_CTX_free(Ctx); }
  TDigestContext(const TDigestContext&) = delete;
  TDigestContext& operator=(const TDigestContext&) = delete;
  EVP_MD_CTX* Ctx;
};

std::string Digest(const EVP_MD* md, std::string_view bytes) {
  std::string out(static_cast<size_t>(EVP_MD_get_size(md)), '\0');
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(out.data()), &length,
                 md, nullptr) != 1)
    return {};
  out.resize(length);
  return out;
}

// Each UTF-16 code unit is written low byte first, so "A" gives the bytes 41 00 and a character
// outside the basic plane gives its two surrogate units, four bytes.
std::string Utf16LE(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  std::string out;
  out.reserve(static_cast<size_t>(text.length()) * 2);
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t unit = text.charAt(i);
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// hash = H(salt + password), then `spinCount` rounds of H(hash + round as 4-byte LE).
std::string SaltedHash(const EVP_MD* md, std::string_view salt, std::string_view utf16Password,
                       int32_t spinCount) {
  // hash is both input and output of every round: its bytes are fed to the update before the final
  // call overwrites them. With spinCount 0 the result is just H(salt + password), and any OpenSSL
  // failure returns an empty string.
  TDigestContext context;
  EVP_MD_CTX* ctx = context.Ctx;
  std::string hash(static_cast<size_t>(EVP_MD_get_size(md)), '\0');
  auto* buffer = reinterpret_cast<unsigned char*>(hash.data());
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx, md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx, salt.data(), salt.size()) != 1 ||
      EVP_DigestUpdate(ctx, utf16Password.data(), utf16Password.size()) != 1 ||
      EVP_DigestFinal_ex(ctx, buffer, &length) != 1)
    return {};
  for (int32_t i = 0; i < spinCount; ++i) {
    const auto round = static_cast<uint32_t>(i);
    // The round number itself is appended, so round 258 gives the bytes 02 01 00 00.
    const unsigned char iterator[4] = {
        static_cast<unsigned char>(round), static_cast<unsigned char>(round >> 8),
        static_cast<unsigned char>(round >> 16), static_cast<unsigned char>(round >> 24)};
    if (EVP_DigestInit_ex(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, buffer, length) != 1 ||
        EVP_DigestUpdate(ctx, iterator, sizeof iterator) != 1 ||
        EVP_DigestFinal_ex(ctx, buffer, &length) != 1)
      return {};
  }
  return hash;
}

// Works from the last UTF-16 unit to the first, rotating hash left within 15 bits (bit 14 wraps to
// bit 0) before each byte is mixed in. For "a": 0 rotated stays 0, xor 0x61 gives 0x61, the final
// rotate gives 0xC2, xor the length 1 gives 0xC3, and xor 0xCE4B gives 0xCE88.
uint16_t Excel16BitHash(std::string_view password) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(password.data(), static_cast<int32_t>(password.size())));
  uint16_t hash = 0;
  auto rotate = [&hash] {
    hash = static_cast<uint16_t>(((hash >> 14) & 1) | ((hash << 1) & 0x7FFF));
  };
  for (int32_t i = text.length() - 1; i >= 0; --i) {
    char16_t unit = text.charAt(i);
    uint8_t byte = static_cast<uint8_t>(unit & 0xFF);
    if (byte == 0) byte = static_cast<uint8_t>(unit >> 8);
    rotate();
    hash ^= byte;
  }
  rotate();
  hash ^= static_cast<uint16_t>(text.length());
  hash ^= 0xCE4B;
  return hash;
}

// Always four upper-case digits with leading zeros, so 0xC3 becomes "00C3".
std::string HexText(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

// The 16-bit hash of a caExcel16Bit record: one to four hexadecimal digits.
bool ParseExcel16Bit(const TsCryptoInfo& info, uint16_t& value) {
  // Accepts either letter case and one to four digits, so "c3" and "00C3" both give 195; value is
  // set only on success.
  const std::string& text = info.PasswordHash;
  if (info.Algorithm != caExcel16Bit || text.empty() || text.size() > 4) return false;
  unsigned result = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return false;
    result = result * 16 + static_cast<unsigned>(digit);
  }
  value = static_cast<uint16_t>(result);
  return true;
}

TsCryptoInfo Excel16BitInfo(uint16_t value) {
  TsCryptoInfo info;
  info.Algorithm = caExcel16Bit;
  info.PasswordHash = HexText(value);
  return info;
}

// Constant-time comparison, so that the time of a failed check says nothing about the hash.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool HasProtectionPassword(const TsCryptoInfo& info) {
  return info.Algorithm != caNone && !info.PasswordHash.empty();
}

// An unsalted record is valid only with no salt and a zero spin count. A salted one needs base64
// salt text, which may decode to no bytes, and a spin count within bounds.
bool IsValidProtectionHash(const TsCryptoInfo& info) {
  uint16_t legacy = 0;
  if (info.Algorithm == caExcel16Bit) return ParseExcel16Bit(info, legacy);
  const EVP_MD* md = DigestOf(info.Algorithm);
  if (!md) return false;
  std::string digest;
  if (!Base64Decode(info.PasswordHash, digest) ||
      digest.size() != static_cast<size_t>(EVP_MD_get_size(md)))
    return false;
  if (!IsSalted(info.Algorithm)) return info.SaltValue.empty() && info.SpinCount == 0;
  std::string salt;
  return Base64Decode(info.SaltValue, salt) && info.SpinCount >= 0 &&
         info.SpinCount <= kMaxProtectionSpinCount;
}

bool CheckProtectionPassword(const TsCryptoInfo& info, std::string_view password) {
  if (!HasProtectionPassword(info)) return true;
  if (!IsValidProtectionHash(info)) return false;
  // After the validity check the parse and decode calls below cannot fail, so their results are
  // not tested again. An empty password never matches a 16-bit hash.
  if (info.Algorithm == caExcel16Bit) {
    uint16_t stored = 0;
    ParseExcel16Bit(info, stored);
    return !password.empty() && Excel16BitHash(password) == stored;
  }
  std::string expected;
  Base64Decode(info.PasswordHash, expected);
  const EVP_MD* md = DigestOf(info.Algorithm);
  // Plain kinds digest the UTF-8 bytes as given, while salted kinds digest the UTF-16LE form.
  if (!IsSalted(info.Algorithm)) return SameBytes(Digest(md, password), expected);
  std::string salt;
  Base64Decode(info.SaltValue, salt);
  return SameBytes(SaltedHash(md, salt, Utf16LE(password), info.SpinCount), expected);
}

TsCryptoInfo MakeProtectionPassword(std::string_view password, TsCryptoAlgorithm algorithm,
                                    int32_t spinCount) {
  TsCryptoInfo info;
  // An empty password, caNone and an unknown algorithm all give the default record, which
  // HasProtectionPassword reports as having no password.
  if (password.empty()) return info;
  if (algorithm == caExcel16Bit) return Excel16BitInfo(Excel16BitHash(password));
  const EVP_MD* md = DigestOf(algorithm);
  if (!md) return info;
  info.Algorithm = algorithm;
  if (!IsSalted(algorithm)) {
    info.PasswordHash = Base64Encode(Digest(md, password));
    return info;
  }
  std::string salt(kSaltLength, '\0');
  // If the random generator fails, the result is a record without a password.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    return TsCryptoInfo();
  // Out-of-range counts are clamped, not refused: -5 becomes 0 and 20000000 becomes
  // kMaxProtectionSpinCount. The clamped count is both stored and used for hashing.
  info.SpinCount = std::clamp(spinCount, 0, kMaxProtectionSpinCount);
  info.SaltValue = Base64Encode(salt);
  info.PasswordHash = Base64Encode(SaltedHash(md, salt, Utf16LE(password), info.SpinCount));
  return info;
}

std::string Excel16BitHashBytes(const TsCryptoInfo& info) {
  uint16_t value = 0;
  if (!ParseExcel16Bit(info, value)) return {};
  // High byte first: the hash 0xCE88 gives the bytes CE 88.
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

TsCryptoInfo Excel16BitHashFromBytes(std::string_view bytes) {
  if (bytes.size() != 2) return {};
  return Excel16BitInfo(static_cast<uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                              static_cast<unsigned char>(bytes[1])));
}

TsCryptoInfo Excel16BitHashFromSHA1(std::string_view digest) {
  if (digest.size() != static_cast<size_t>(EVP_MD_get_size(EVP_sha1()))) return {};
  // Tries every two-byte value, ordered as Excel16BitHashBytes writes them, and returns the first
  // whose SHA-1 digest matches; the 32-bit counter lets the loop end after 0xFFFF.
  for (uint32_t value = 0; value <= 0xFFFF; ++value) {
    const char bytes[2] = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    if (DigestSHA1(std::string_view(bytes, 2)) == digest)
      return Excel16BitInfo(static_cast<uint16_t>(value));
  }
  return {};
}

std::string DigestSHA1(std::string_view bytes) { return Digest(EVP_sha1(), bytes); }

std::string Base64Encode(std::string_view bytes) {
  // EVP_EncodeBlock writes four characters per started three bytes plus a terminating zero, hence
  // the extra byte. 16 bytes need 24 characters in a 25-byte buffer, and the resize drops the
  // zero.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
  // Only blanks at the two ends are removed; one inside the text makes the check below fail.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  // EVP_DecodeBlock counts the padding as zero bytes and stops at nothing, so the alphabet and
  // the padding are checked here.
  size_t padding = 0;
  // '=' is accepted only in the last two positions and nothing may follow it: "QUI=" passes, while
  // "QU=I" and "A===" are refused.
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '+' || c == '/';
    if (c == '=' && i + 2 >= text.size()) {
      ++padding;
    } else if (!letter || padding > 0) {
      return false;
    }
  }
  std::string out(text.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  // EVP_DecodeBlock returns three bytes per four characters, padding included. "QUI=" yields 3,
  // and subtracting its one padding character leaves the two bytes "AB".
  if (length < 0 || static_cast<size_t>(length) < padding) return false;
  out.resize(static_cast<size_t>(length) - padding);
  bytes = std::move(out);
  return true;
}

}  // namespace cellora
