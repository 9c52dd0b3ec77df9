/*
 * Checks the URL helpers: SplitUrl gives an optional with the lower-cased scheme and the bare
 * host, and IsLoopbackHost decides whether a host names this computer.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

namespace cellora {
namespace {

// The host keeps its case, while the brackets of an IPv6 literal, a port and user info are
// dropped; any scheme is accepted, ftp included.
TEST(SplitUrl, SchemeLowerCasedAndHostBare) {
  struct TCase {
    const char* Url;
    const char* Scheme;
    const char* Host;
  };
  const TCase cases[] = {
      {"https://api.perplexity.ai/chat/completions", "https", "api.perplexity.ai"},
      {"HTTP://LocalHost:11434/api/chat", "http", "LocalHost"},
      {"http://[::1]:8080/x", "http", "::1"},
      {"http://user:pw@127.0.0.1/x", "http", "127.0.0.1"},
      {"ftp://example.org/file", "ftp", "example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Url);
    const auto parts = SplitUrl(c.Url);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->Scheme, c.Scheme);
    EXPECT_EQ(parts->Host, c.Host);
  }
}

// Empty, blank, scheme-less or host-less texts give no value.
TEST(SplitUrl, RefusesTextsThatAreNotAbsoluteUrls) {
  for (const char* url : {"", "api.perplexity.ai/chat/completions", "   ", "http://"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(SplitUrl(url).has_value());
  }
}

// The whole 127.x.x.x range, ::1 and its IPv4-mapped form count, as does localhost in any case;
// names that only start with these do not.
TEST(IsLoopbackHost, OnlyThisComputer) {
  struct TCase {
    const char* Host;
    bool Loopback;
  };
  const TCase cases[] = {
      {"localhost", true},       {"LOCALHOST", true},         {"127.0.0.1", true},
      {"127.255.0.9", true},     {"::1", true},               {"::ffff:127.0.0.1", true},
      {"128.0.0.1", false},      {"10.0.0.1", false},         {"example.org", false},
      {"localhost.example.org", false}, {"127.0.0.1.example.org", false}, {"::2", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Host);
    EXPECT_EQ(IsLoopbackHost(c.Host), c.Loopback);
  }
}

}  // namespace
}  // namespace cellora
