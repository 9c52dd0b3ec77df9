// The outcome of one AI client call.
#pragma once

#include <string>

namespace cellora {

struct TAIResponse {
  std::string Content;  // the answer; may be empty
  std::string Error;    // empty when the call succeeded
};

}  // namespace cellora
