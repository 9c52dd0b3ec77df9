/*
 * Posts JSON for the AI clients and turns what comes back into the fields and error texts of a
 * TAIResponse. PostJson takes its time-outs and HTTP client from the transport. NoteReply and
 * TransferFailure record how a transfer ended. HttpStatusError builds the error of a non-2xx reply
 * from ServiceMessage, which tries a JSON body, then an HTML page, then plain text, and keeps at
 * most 300 bytes.
 */
#include "ai/ai_transport.h"

#include <fmt/printf.h>
#include <nlohmann/json.hpp>

#include <cctype>

#include "ai/ai_text.h"
#include "base/messages.h"

namespace cellora {

namespace {

constexpr size_t kMaxServiceMessageBytes = 300;

// Keys are tried in the order error, message, detail. A key whose value is neither a string nor an
// object with a string "message" is passed over. Example: {"error":{"message":"bad key"}} gives
// "bad key".
std::optional<std::string> JsonErrorMessage(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  for (const char* key : {"error", "message", "detail"}) {
    const auto member = body.find(key);
    if (member == body.end()) continue;
    if (member->is_string()) return member->get<std::string>();
    if (member->is_object()) {
      const auto message = member->find("message");
      if (message != member->end() && message->is_string()) return message->get<std::string>();
    }
  }
  return std::nullopt;
}

// Inner runs of bytes 0 to 32 become one space and the ends are dropped: "a \n\t b " gives "a b".
std::string CollapseSpaces(std::string_view text) {
  std::string result;
  bool space = false;
  for (char c : TrimControl(text)) {
    if (static_cast<unsigned char>(c) <= 32) {
      space = true;
      continue;
    }
    if (space) result += ' ';
    space = false;
    result += c;
  }
  return result;
}

std::string StripTags(std::string_view html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    // Each tag becomes one space so that the words on both sides of it stay apart; CollapseSpaces
    // merges the runs afterwards.
    if (c == '>') {
      inTag = false;
      text += ' ';
    }
  }
  return text;
}

std::string HtmlMessage(std::string_view body) {
  const size_t open = body.find("<title>");
  const size_t close = body.find("</title>");
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    return CollapseSpaces(body.substr(open + 7, close - open - 7));
  return CollapseSpaces(StripTags(body));
}

}  // namespace

THttpResponse PostJson(const TAITransport& transport, TAITimeouts defaults, const std::string& url,
                       THttpHeaders headers, const std::string& body) {
  const TAITimeouts timeouts = transport.Timeouts.value_or(defaults);
  THttpRequest request{url, std::move(headers), body, timeouts.ConnectMs, timeouts.ReadMs, transport.Cancel};
  // The substituted client is only borrowed through the pointer; without one, a new client serves
  // this single call.
  if (transport.Http != nullptr) return transport.Http->Post(request);
  return MakeHttpClient()->Post(request);
}

void NoteReply(TAIResponse& response, const THttpResponse& reply) {
  response.Status = reply.Status;
  response.RetryAfter = reply.RetryAfter();
}

TAIResponse TransferFailure(const std::exception& e, const char* errorFormat) {
  TAIResponse response;
  response.Error = fmt::sprintf(errorFormat, e.what());
  response.TransferFailed = true;
  // TransferFailed is set for every thrown transfer; Cancelled only when the exception is an
  // EHttpCancelled.
  response.Cancelled = dynamic_cast<const EHttpCancelled*>(&e) != nullptr;
  return response;
}

std::string ServiceMessage(std::string_view body) {
  std::string message;
  // The parse does not throw: a body that is not JSON comes back discarded. A JSON body without a
  // known error key is collapsed whole.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_discarded()) {
    message = CollapseSpaces(JsonErrorMessage(json).value_or(std::string(body)));
  } else if (TrimControl(body).starts_with("<")) {
    message = HtmlMessage(body);
  } else {
    message = CollapseSpaces(body);
  }
  return std::string(TruncateUtf8(message, kMaxServiceMessageBytes));
}

std::optional<std::string> HttpStatusError(const THttpResponse& response) {
  const long status = response.Status;
  if (status >= 200 && status <= 299) return std::nullopt;
  const bool redirect = status >= 300 && status <= 399;
  const std::string message = redirect ? fmt::sprintf(msg::kAIRedirectNotFollowed, response.Header("Location"))
                                       : ServiceMessage(response.Body);
  // Example: a 404 whose body is {"error":"not found"} gives the kAIHttpStatus text for 404
  // followed by ": not found". A 3xx reply names its Location header instead of the body.
  std::string error = status == 429 ? std::string(msg::kAIHttpRateLimit)
                                    : fmt::sprintf(msg::kAIHttpStatus, static_cast<int>(status));
  if (!message.empty()) error += ": " + message;
  return error;
}

}  // namespace cellora
