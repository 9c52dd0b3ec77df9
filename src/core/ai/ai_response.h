// The outcome of one AI client call.
#pragma once

#include <chrono>
#include <string>

namespace cellora {

struct TAIResponse {
  std::string Content;  // the answer; may be empty
  std::string Error;    // empty when the call succeeded
  // How the call ended, for deciding whether another attempt may help.
  long Status = 0;              // HTTP status of the reply; 0 when none came
  bool TransferFailed = false;  // no connection, time-out, broken transfer
  bool Cancelled = false;       // stopped by the caller
  std::chrono::milliseconds RetryAfter{0};  // the reply's Retry-After
};

}  // namespace cellora
