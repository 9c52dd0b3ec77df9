// What the core needs to talk HTTP: one POST, the whole reply in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
};

struct THttpResponse {
  long Status = 0;
  THttpHeaders Headers;
  std::string Body;

  // Value of the first header of that name (case-insensitive), empty if absent.
  std::string Header(std::string_view name) const;
};

// Posts a request and returns whatever status the server answered with; redirects are
// not followed. Failures of the transfer itself (no connection, time-out, TLS, broken
// connection) throw EHttpError with a readable message.
class THttpClient {
 public:
  virtual ~THttpClient() = default;
  virtual THttpResponse Post(const THttpRequest& request) = 0;
};

// The libcurl client: TLS peers verified, only http and https, loopback never proxied.
std::unique_ptr<THttpClient> MakeHttpClient();

}  // namespace cellora
