// What the core needs to talk HTTP: one POST, the whole reply in memory.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/exceptions.h"

namespace cellora {

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct THttpRequest {
  std::string Url;
  THttpHeaders Headers;  // sent in this order
  std::string Body;
  int ConnectTimeoutMs = 10000;
  // Longest silence allowed while waiting for the reply, not a limit on the whole transfer,
  // so a slow model that keeps streaming is not cut off.
  int ReadTimeoutMs = 120000;
  // When set and raised by another thread, the transfer is aborted within a few
  // milliseconds and Post throws EHttpCancelled.
  const std::atomic<bool>* Cancel = nullptr;
};

struct THttpResponse {
  long Status = 0;
  THttpHeaders Headers;
  std::string Body;

  // Value of the first header of that name (case-insensitive), empty if absent.
  std::string Header(std::string_view name) const;
  // The wait a Retry-After header asks for (seconds or an HTTP date), zero when absent,
  // unreadable or already past.
  std::chrono::milliseconds RetryAfter() const;
};

// A transfer stopped through THttpRequest::Cancel.
class EHttpCancelled : public EHttpError {
 public:
  using EHttpError::EHttpError;
};
inline constexpr const char* kHttpCancelledText = "The request was cancelled";

// How often a running transfer looks at THttpRequest::Cancel.
inline constexpr int kHttpCancelCheckMs = 20;

// Posts a request and returns whatever status the server answered with; redirects are
// not followed. Failures of the transfer itself (no connection, time-out, TLS, broken
// connection) throw EHttpError with a readable message; a cancelled transfer throws
// EHttpCancelled.
class THttpClient {
 public:
  virtual ~THttpClient() = default;
  virtual THttpResponse Post(const THttpRequest& request) = 0;
};

// The libcurl client: TLS peers verified, only http and https, loopback never proxied.
std::unique_ptr<THttpClient> MakeHttpClient();

}  // namespace cellora
