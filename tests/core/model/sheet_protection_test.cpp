// Password hashes of protected sheets. The vectors come from other programs: the 16-bit hashes
// from openpyxl (hash_password) and LibreOffice, the salted and plain digests from Python's
// hashlib following each algorithm, the SHA-1 key of a 16-bit hash from a file LibreOffice saved.
#include <gtest/gtest.h>

#include <string>

#include "model/sheet_protection.h"

namespace cellora {
namespace {

// Tests the sheet-protection password functions against fixed vectors, malformed stored data, an
// absent password, freshly made passwords, the 16-bit hash as raw bytes and as a SHA-1 key, and
// the Base64 codec they rely on. Most tests build a table of cases with Info and run each row in a
// loop under SCOPED_TRACE, so a failure names the row. The tests share no state. Only
// MakeProtectionPassword's salted output differs between runs.
constexpr const char* kSalt = "AAECAwQFBgcICQoLDA0ODw==";  // the bytes 0..15

// Builds a stored TsCryptoInfo. The salt defaults to empty and the spin count to 0, which suits
// the 16-bit and plain-digest rows that pass only a kind and a hash.
TsCryptoInfo Info(TsCryptoAlgorithm algorithm, std::string hash, std::string salt = {},
                  int32_t spinCount = 0) {
  TsCryptoInfo info;
  info.Algorithm = algorithm;
  info.PasswordHash = std::move(hash);
  info.SaltValue = std::move(salt);
  info.SpinCount = spinCount;
  return info;
}

// One table row. Wrong must fail while Password passes. The malformed table leaves Wrong empty and
// checks only Password.
struct THashCase {
  const char* Name;
  TsCryptoInfo Stored;
  const char* Password;
  const char* Wrong;
};

TEST(SheetProtection, PasswordsCheckAgainstKnownHashes) {
  // Each Wrong is a near miss of Password: changed case, a dropped or added character, a trailing
  // space or newline, reversed letters, or the empty string.
  const THashCase cases[] = {
      {"16-bit secret", Info(caExcel16Bit, "DAA7"), "secret", "Secret"},
      {"16-bit lower-case digits", Info(caExcel16Bit, "daa7"), "secret", "secre"},
      {"16-bit password", Info(caExcel16Bit, "83AF"), "password", "secret"},
      {"16-bit one letter", Info(caExcel16Bit, "CE88"), "a", "b"},
      {"16-bit mixed", Info(caExcel16Bit, "D888"), "Test123", "test123"},
      {"16-bit 14 letters", Info(caExcel16Bit, "C6D2"), "abcdefghijklmn", "abcdefghijklm"},
      {"16-bit 20 letters", Info(caExcel16Bit, "CDA3"), "abcdefghijklmnopqrst", "abcdefghijklmnopqrs"},
      {"16-bit umlauts take their low byte", Info(caExcel16Bit, "B7FB"), "p\xC3\xA4ssw\xC3\xB6rt", "passwort"},
      {"16-bit zero low byte takes the high byte", Info(caExcel16Bit, "CE48"), "\xC4\x80", "A"},
      {"salted SHA-512, 100000 rounds", Info(caSaltedSHA512, "M5SOHusXH1MKnQuVOETeSz4hCqnpwaOcZyqSw1uqhOU5YQUO3UOatocSbtUZydHTuBAm0WVvMspwYcSnIzG7NZ==", kSalt, 100000), "secret", "secret "},
      {"salted SHA-512, no rounds", Info(caSaltedSHA512, "0+gJERMO1SYVPUYVhNbEM1fXqMPVfYRh9R8qGNjJ4ln9hvpNixJSWuiO3s1A369y0na9M8hfUkE7KIzcakmwUu==", kSalt, 0), "secret", ""},
      {"salted SHA-512, umlauts as UTF-16", Info(caSaltedSHA512, "bJicUrAcboS+JhczT8DQ59/TqW+ibVTbqDv8C710CS1stORYaYrm08JR8VdPMVpZpYmMBokgpF4KagQMoY+pLM==", kSalt, 5), "p\xC3\xA4ssw\xC3\xB6rt", "passwort"},
      {"salted SHA-384", Info(caSaltedSHA384, "VvUA4ECAGXcGqwDg8IMTtj5BnidrICfy15rsvNP5Wpd/0v4QMaZD4i6j4+v3Zb1T", kSalt, 0), "secret", "SECRET"},
      {"salted SHA-256", Info(caSaltedSHA256, "1hdOzZLouJopG52Jpm7ALbqjaKBQSVMESrN0DqUJGaZ=", kSalt, 1000), "secret", "secret1"},
      {"salted SHA-1", Info(caSaltedSHA1, "c01A+i44TglqWxj/IOvk+MAPtrw=", kSalt, 10), "secret", "terces"},
      {"plain SHA-1", Info(caSHA1, "5ee5B1HluIufM5RQsiaJInF/CgC="), "secret", "secret\n"},
      {"plain SHA-256", Info(caSHA256, "K7rIL0yjg+FK4fKpouKWlk8m3f9xPm91vo/av/Xudys="), "secret", "Secret"},
      {"plain SHA-256 of UTF-8", Info(caSHA256, "ywnVoLGPgkSGwYl4gYNQVel4P3pYhyReoAnTJGkbtwo="), "p\xC3\xA4ssw\xC3\xB6rt", "p\xE4ssw\xF6rt"},
  };
  // A well-formed stored hash must count as a password, pass validation, accept its own password
  // and reject the near miss.
  for (const THashCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(HasProtectionPassword(c.Stored));
    EXPECT_TRUE(IsValidProtectionHash(c.Stored));
    EXPECT_TRUE(CheckProtectionPassword(c.Stored, c.Password));
    EXPECT_FALSE(CheckProtectionPassword(c.Stored, c.Wrong));
  }
}

// These hashes are present but unusable. Each counts as a password yet fails validation and
// accepts even the password that matches the well-formed vector, so damaged data locks the sheet
// rather than opening it.
TEST(SheetProtection, MalformedHashesAcceptNoPassword) {
  const THashCase cases[] = {
      {"16-bit with five digits", Info(caExcel16Bit, "DAA70"), "secret", ""},
      {"16-bit not hex", Info(caExcel16Bit, "DAAG"), "secret", ""},
      {"digest too short", Info(caSHA1, "5en4P0LwgAyyK2KTankDOmL/"), "secret", ""},
      {"digest of another kind", Info(caSHA256, "5ee5B1HluIufM5RQsiaJInF/CgC="), "secret", ""},
      {"not base64", Info(caSHA1, "5en4P0LwgAyyK2KTankDOmL/Bf!="), "secret", ""},
      {"padding inside", Info(caSHA1, "5et=H1KpbUuuW3XAqrqKTzF/BbY="), "secret", ""},
      {"salt not base64", Info(caSaltedSHA1, "c01A+i44TglqWxj/IOvk+MAPtrw=", "AAEC*wQF", 10), "secret", ""},
      {"negative spin count", Info(caSaltedSHA1, "c01A+i44TglqWxj/IOvk+MAPtrw=", kSalt, -1), "secret", ""},
      {"forged spin count", Info(caSaltedSHA1, "c01A+i44TglqWxj/IOvk+MAPtrw=", kSalt, kMaxProtectionSpinCount + 1), "secret", ""},
      {"plain digest with a salt", Info(caSHA1, "5ee5B1HluIufM5RQsiaJInF/CgC=", kSalt), "secret", ""},
      {"unknown kind", Info(static_cast<TsCryptoAlgorithm>(42), "5ee5B1HluIufM5RQsiaJInF/CgC="), "secret", ""},
  };
  for (const THashCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(HasProtectionPassword(c.Stored));
    EXPECT_FALSE(IsValidProtectionHash(c.Stored));
    EXPECT_FALSE(CheckProtectionPassword(c.Stored, c.Password));
  }
}

// With no stored hash, any candidate is accepted, including the empty one.
TEST(SheetProtection, WithoutPasswordAnythingIsAccepted) {
  TsCryptoInfo none;
  EXPECT_FALSE(HasProtectionPassword(none));
  EXPECT_TRUE(CheckProtectionPassword(none, ""));
  EXPECT_TRUE(CheckProtectionPassword(none, "anything"));
  // An empty password, or a hash field that is empty even with a kind set, counts as having no
  // password at all.
  EXPECT_FALSE(HasProtectionPassword(MakeProtectionPassword("")));
  EXPECT_FALSE(HasProtectionPassword(Info(caSHA1, "")));
  EXPECT_FALSE(CheckProtectionPassword(Info(caExcel16Bit, "DAA7"), "")) << "the empty password is no password";
}

// Every supported kind must round-trip through MakeProtectionPassword. The UTF-8 é in the password
// must matter, since the plain-e variant is rejected.
TEST(SheetProtection, NewPasswordsCheckAndAreSalted) {
  const TsCryptoAlgorithm kinds[] = {caExcel16Bit, caSaltedSHA1, caSaltedSHA256, caSaltedSHA384,
                                     caSaltedSHA512, caSHA1, caSHA256};
  for (TsCryptoAlgorithm kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The same spin count of 1000 is passed to every kind, including the 16-bit and plain-digest
    // ones.
    TsCryptoInfo info = MakeProtectionPassword("n\xC3\xA9w pass", kind, 1000);
    EXPECT_EQ(info.Algorithm, kind);
    EXPECT_TRUE(IsValidProtectionHash(info));
    EXPECT_TRUE(CheckProtectionPassword(info, "n\xC3\xA9w pass"));
    EXPECT_FALSE(CheckProtectionPassword(info, "new pass"));
  }
  // The defaults give salted SHA-512 at kDefaultProtectionSpinCount with a 16-byte salt. Two calls
  // with the same password must differ in salt and therefore in hash.
  TsCryptoInfo a = MakeProtectionPassword("secret");
  TsCryptoInfo b = MakeProtectionPassword("secret");
  EXPECT_EQ(a.Algorithm, caSaltedSHA512);
  EXPECT_EQ(a.SpinCount, kDefaultProtectionSpinCount);
  std::string salt;
  ASSERT_TRUE(Base64Decode(a.SaltValue, salt));
  EXPECT_EQ(salt.size(), 16u);
  EXPECT_NE(a.SaltValue, b.SaltValue);
  EXPECT_NE(a.PasswordHash, b.PasswordHash);
  // The 16-bit kind takes no salt, so it reproduces the fixed vector from the first test.
  EXPECT_EQ(MakeProtectionPassword("secret", caExcel16Bit).PasswordHash, "DAA7");
}

TEST(SheetProtection, SixteenBitHashAsOpenDocumentKeys) {
  TsCryptoInfo secret = Info(caExcel16Bit, "daa7");
  // The hex digits become two bytes, high byte first, and lower-case hex is accepted: "daa7" gives
  // 0xDA 0xA7.
  EXPECT_EQ(Excel16BitHashBytes(secret), std::string("\xDA\xA7"));
  // Short hex is padded on the left, so "7" gives 0x00 0x07.
  EXPECT_EQ(Excel16BitHashBytes(Info(caExcel16Bit, "7")), std::string("\x00\x07", 2));
  // A kind other than 16-bit yields no bytes.
  EXPECT_EQ(Excel16BitHashBytes(Info(caSHA1, "DAA7")), "");
  EXPECT_EQ(Excel16BitHashFromBytes("\xDA\xA7").PasswordHash, "DAA7");
  // A one-byte input is not a 16-bit hash and gives caNone.
  EXPECT_EQ(Excel16BitHashFromBytes("\xDA").Algorithm, caNone);
  // The key LibreOffice wrote for the openpyxl file protected with "secret".
  std::string key;
  ASSERT_TRUE(Base64Decode("BMfVQ/9GAnqCB7e3XfaI6KERwLc=", key));
  // The SHA-1 of the two hash bytes must equal the key stored in the saved file, and
  // Excel16BitHashFromSHA1 must turn that key back into "DAA7".
  EXPECT_EQ(DigestSHA1(Excel16BitHashBytes(secret)), key);
  TsCryptoInfo found = Excel16BitHashFromSHA1(key);
  EXPECT_EQ(found.Algorithm, caExcel16Bit);
  EXPECT_EQ(found.PasswordHash, "DAA7");
  // A SHA-1 of other data, or a key of the wrong length, recovers nothing.
  EXPECT_EQ(Excel16BitHashFromSHA1(DigestSHA1("abc")).Algorithm, caNone);
  EXPECT_EQ(Excel16BitHashFromSHA1("short").Algorithm, caNone);
}

TEST(SheetProtection, Base64) {
  struct TCase {
    std::string Bytes;
    const char* Text;
  };
  // Rows cover no padding, one and two padding characters, and bytes outside ASCII. For example,
  // "f" is 0x66, which is split as 011001 and 10 padded with zeros to 100000, giving Z and g, then
  // two '='.
  const TCase cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                         {std::string("\0\xFF\x10", 3), "AP8Q"}, {"foob", "Zm9vYg=="}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Base64Encode(c.Bytes), c.Text);
    // Preloading "x" checks that decoding replaces the output rather than appending to it.
    std::string bytes = "x";
    EXPECT_TRUE(Base64Decode(c.Text, bytes));
    EXPECT_EQ(bytes, c.Bytes);
  }
  std::string bytes;
  // Whitespace around the text is skipped.
  EXPECT_TRUE(Base64Decode("  Zm9v\n", bytes));
  EXPECT_EQ(bytes, "foo");
  // Rejected inputs are a length that is not a multiple of four, extra or misplaced padding, a
  // space inside the text, and non-ASCII bytes.
  for (const char* bad : {"Zm9", "Zm9v=", "Z===", "Zm=v", "Zm 9v", "Zm9\xC3\xA4"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Base64Decode(bad, bytes));
  }
}

}  // namespace
}  // namespace cellora
