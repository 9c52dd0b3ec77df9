// Passwords of protected sheets: the hash kinds that spreadsheet files store, the check of a
// password against a stored hash, and the hash of a new password. Passwords are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/workbook.h"

namespace cellora {

// What TsCryptoInfo::Algorithm holds. The values are kept in memory only, but callers compare
// them, so they never change.
enum TsCryptoAlgorithm : int32_t {
  // No password.
  caNone = 0,
  // The 16-bit hash of the older spreadsheet files: PasswordHash is its four upper-case
  // hexadecimal digits. Each UTF-16 unit of the password counts with its low byte, or its high
  // byte when the low one is zero.
  caExcel16Bit = 1,
  // Salted and spun: hash = H(salt + UTF-16LE password), then SpinCount times
  // hash = H(hash + round number as 4-byte little endian). PasswordHash and SaltValue base64.
  caSaltedSHA1 = 2,
  caSaltedSHA256 = 3,
  caSaltedSHA384 = 4,
  caSaltedSHA512 = 5,
  // The plain digest of the UTF-8 password, base64; no salt, no spinning.
  caSHA1 = 6,
  caSHA256 = 7,
};

// More rounds are refused: a forged file could otherwise keep a password check busy for hours.
inline constexpr int32_t kMaxProtectionSpinCount = 10000000;
// The rounds of a new salted hash.
inline constexpr int32_t kDefaultProtectionSpinCount = 100000;

// True when the record carries a password hash (of any kind, readable or not).
bool HasProtectionPassword(const TsCryptoInfo& info);
// True when the hash is of a known kind and its fields are well formed: the digest and salt
// decode to the right lengths, the spin count lies in 0..kMaxProtectionSpinCount. Readers drop
// hashes that are not.
bool IsValidProtectionHash(const TsCryptoInfo& info);
// True when `password` matches the stored hash. A record without a password accepts any
// password; a malformed one accepts none.
bool CheckProtectionPassword(const TsCryptoInfo& info, std::string_view password);
// The hash of a new password: a random 16-byte salt for the salted kinds. An empty password
// gives a record without a password.
TsCryptoInfo MakeProtectionPassword(std::string_view password,
                                    TsCryptoAlgorithm algorithm = caSaltedSHA512,
                                    int32_t spinCount = kDefaultProtectionSpinCount);

// OpenDocument files carry the 16-bit hash as its two bytes (high byte first) or as the SHA-1
// digest of those bytes.
// The two bytes of a valid caExcel16Bit hash; empty for any other record.
std::string Excel16BitHashBytes(const TsCryptoInfo& info);
// The caExcel16Bit record of two bytes; caNone unless `bytes` holds exactly two.
TsCryptoInfo Excel16BitHashFromBytes(std::string_view bytes);
// The caExcel16Bit record whose two bytes have this SHA-1 digest, found by trying all 65536;
// caNone when none has.
TsCryptoInfo Excel16BitHashFromSHA1(std::string_view digest);

// Digests and base64 as the file formats store the hashes.
std::string DigestSHA1(std::string_view bytes);
std::string Base64Encode(std::string_view bytes);
// False for text that is not base64 (blanks around it are allowed).
bool Base64Decode(std::string_view text, std::string& bytes);

}  // namespace cellora
