// Splitting URLs with the same parser the HTTP client uses, so checks see what is sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cellora {

struct TUrlParts {
  std::string Scheme;  // lower case
  std::string Host;    // as written; IPv6 without brackets
};

// Empty when the text is not an absolute URL.
std::optional<TUrlParts> SplitUrl(std::string_view url);

// localhost, 127.0.0.0/8 and ::1.
bool IsLoopbackHost(std::string_view host);

}  // namespace cellora
