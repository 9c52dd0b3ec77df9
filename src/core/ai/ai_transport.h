// How the AI clients reach their services, and how a failed HTTP reply becomes an error text.
#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_response.h"
#include "platform/http_client.h"

namespace cellora {

struct TAITimeouts {
  int ConnectMs;
  int ReadMs;
};

// Generous enough for slow models that think before they answer.
inline constexpr TAITimeouts kPerplexityTimeouts{10000, 120000};
inline constexpr TAITimeouts kAskLocalTimeouts{10000, 120000};
inline constexpr TAITimeouts kAskRemoteTimeouts{10000, 30000};

// Production uses neither field; tests shorten the time-outs or substitute the HTTP client.
struct TAITransport {
  std::optional<TAITimeouts> Timeouts;  // none: the client's own
  THttpClient* Http = nullptr;          // none: a new HTTP client for each call
  const std::atomic<bool>* Cancel = nullptr;  // raised: the running transfer is aborted
};

// Fills in the outcome fields of a response from the reply that produced it.
void NoteReply(TAIResponse& response, const THttpResponse& reply);
// The response of a transfer that threw: cancelled, or failed with this error text.
TAIResponse TransferFailure(const std::exception& e, const char* errorFormat);

// Posts a JSON body; throws EHttpError when the transfer fails.
THttpResponse PostJson(const TAITransport& transport, TAITimeouts defaults, const std::string& url,
                       THttpHeaders headers, const std::string& body);

// The error text of a reply whose status is not 2xx, or nothing for a successful status.
// It carries the status and the service's own message; 429 is marked as a rate limit so
// that the caller waits before the next attempt.
std::optional<std::string> HttpStatusError(const THttpResponse& response);

// The service's message in an error reply: the "error" text or "error.message" of a JSON
// body, or the title or text of an HTML page, shortened.
std::string ServiceMessage(std::string_view body);

}  // namespace cellora
