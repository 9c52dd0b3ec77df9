#include "ai/ai_text.h"

#include <gtest/gtest.h>

#include "ai/ai_transport.h"

namespace cellora {
namespace {

TEST(TrimControl, RemovesCodesUpTo32AtBothEnds) {
  EXPECT_EQ(TrimControl(std::string_view("\x01\t\r\n a b \x1f\x20", 10)), "a b");
  EXPECT_EQ(TrimControl(std::string_view("\0x\0", 3)), "x");
  EXPECT_EQ(TrimControl("\xC2\xA0x"), "\xC2\xA0x");  // a no-break space is text
  EXPECT_EQ(TrimControl(" \t "), "");
}

TEST(TruncateUtf8, NeverCutsACharacterInHalf) {
  struct TCase {
    const char* Name;
    std::string Text;
    int64_t Limit;
    std::string Expected;
  };
  const std::string four = "\xF0\x9F\x98\x80";  // a four-byte character
  const TCase cases[] = {
      {"short enough", "abc", 3, "abc"},
      {"ascii cut", "abcdef", 4, "abcd"},
      {"four-byte straddles after 1", "ab" + four, 3, "ab"},
      {"four-byte straddles after 3", "ab" + four, 5, "ab"},
      {"four-byte fits", "ab" + four + "c", 6, "ab" + four},
      {"zero", "abc", 0, ""},
      {"negative", "abc", -7, ""},
      {"huge", "abc", int64_t(1) << 40, "abc"},
      {"stray continuation bytes keep the byte limit", "\x80\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TruncateUtf8(c.Text, c.Limit), c.Expected);
  }
}

TEST(ServiceMessage, FindsTheServicesOwnWords) {
  struct TCase {
    const char* Body;
    const char* Message;
  };
  const TCase cases[] = {
      {R"({"error":{"message":"Invalid model 'x'","type":"invalid_model","code":400}})", "Invalid model 'x'"},
      {R"({"error":"model \"m\" not found"})", "model \"m\" not found"},
      {R"({"detail":"Not authenticated"})", "Not authenticated"},
      {R"({"status":"bad"})", R"({"status":"bad"})"},
      {"<html><head><title>503 Service\n Temporarily Unavailable</title></head><body>x</body></html>",
       "503 Service Temporarily Unavailable"},
      {"<html><body><h1>Bad   gateway</h1><p>try later</p></body></html>", "Bad gateway try later"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    EXPECT_EQ(ServiceMessage(c.Body), c.Message);
  }
  EXPECT_EQ(ServiceMessage(std::string(5000, 'x')).size(), 300u);
}

}  // namespace
}  // namespace cellora
