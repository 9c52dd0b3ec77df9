/*
 * Asks the Perplexity chat-completions service one question with the user's API key and returns
 * the cleaned answer text. Ask builds a body of a fixed system prompt and a user message with the
 * shortened input and instruction. It refuses to send the key unless the URL is HTTPS or plain
 * HTTP to a loopback host, then posts the body. ReadReply takes the first choice's message
 * content. CallPerplexityAI wraps Ask so that every failure comes back in Error.
 */
#include "ai/perplexity_client.h"

#include <fmt/printf.h>
#include <nlohmann/json.hpp>

#include <exception>

#include "ai/ai_text.h"
#include "ai/debug_log.h"
#include "base/messages.h"
#include "platform/url.h"

namespace cellora {

namespace {

constexpr const char* kSystemPrompt =
    "You are an assistant that provides precise, short, and direct answers. Verbosity is strictly forbidden!\r\n"
    "For the given input and instructions, your task is to output ONLY the final concise result, as a plain text "
    "string.\r\n"
    "The output value should be a brief, direct answer without any explanations, reasoning, commentary or "
    "additional text.\r\n"
    "Do not embed final result into quotes! Provide results as plain text string.\r\n"
    "If you cannot provide a valid result, respond with \"N/A\".\r\n"
    "DO NOT include explanations, reasoning, chain-of-thought, commentary, quotations, citations or any extra "
    "text. Output ONLY the concise final result.\r\n"
    "These rules are STRICT! Verbose reponse will be considered invalid and will be discarded!";

// Input and instruction are cut separately, so with MaxInputLen 10000 the user message carries up
// to 20000 bytes of them plus the two labels.
std::string BuildRequestBody(const TPerplexitySettings& settings, std::string_view input,
                             std::string_view instruction) {
  const std::string userContent = "Input: " + std::string(TruncateUtf8(input, settings.MaxInputLen)) +
                                  "\r\nInstructions: " +
                                  std::string(TruncateUtf8(instruction, settings.MaxInputLen));
  nlohmann::ordered_json body;
  body["model"] = settings.ApiModel;
  body["messages"] = nlohmann::ordered_json::array({
      {{"role", "system"}, {"content", kSystemPrompt}},
      {{"role", "user"}, {"content", userContent}},
  });
  return FormatJson(body);
}

// Follows choices[0].message.content; any missing member or wrong type gives nullptr. The content
// itself may be of any JSON type and is checked by the caller.
const nlohmann::json* FindAnswer(const nlohmann::json& reply) {
  if (!reply.is_object()) return nullptr;
  const auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array() || choices->empty()) return nullptr;
  const auto& first = (*choices)[0];
  if (!first.is_object()) return nullptr;
  const auto message = first.find("message");
  if (message == first.end() || !message->is_object()) return nullptr;
  const auto content = message->find("content");
  return content == message->end() ? nullptr : &*content;
}

TAIResponse ReadReply(const THttpResponse& reply) {
  TAIResponse response;
  // An error status is reported before the body is parsed, so an HTML error page never reaches the
  // JSON parser.
  if (auto error = HttpStatusError(reply)) {
    response.Error = *error;
    return response;
  }
  const auto json = nlohmann::json::parse(reply.Body);  // throws on text that is not JSON
  const nlohmann::json* answer = FindAnswer(json);
  if (answer == nullptr) {
    response.Error = msg::kAIContentNotFound;
    return response;
  }
  const auto text = JsonValueText(*answer);
  if (!text) {
    response.Error = fmt::sprintf(msg::kAIApiError, msg::kAIContentNotText);
    return response;
  }
  // Drops a leading reasoning block and one pair of enclosing quotes that the model may add
  // despite the prompt.
  response.Content = CleanChatAnswer(*text);
  return response;
}

TAIResponse Ask(const TPerplexitySettings& settings, std::string_view input, std::string_view instruction,
                const TAITransport& transport) {
  const std::string body = BuildRequestBody(settings, input, instruction);
  // The body is logged before the URL check; the key travels only in the headers, which are not
  // logged.
  DebugLog("Perplexity API Request: " + body);
  // Checked before any transfer, so the key is never sent over plain HTTP to a host that
  // IsLoopbackHost does not accept.
  if (!IsSafeUrlForApiKey(settings.ApiUrl)) return {{}, fmt::sprintf(msg::kAIKeyNeedsHttps, settings.ApiUrl)};
  const THttpHeaders headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer " + settings.ApiKey}};
  THttpResponse reply;
  try {
    reply = PostJson(transport, kPerplexityTimeouts, settings.ApiUrl, headers, body);
  } catch (const std::exception& e) {
    return TransferFailure(e, msg::kAIApiError);
  }
  TAIResponse response;
  // A body that is not JSON makes ReadReply throw; it becomes an API error here, and NoteReply
  // still records the status.
  try {
    response = ReadReply(reply);
  } catch (const std::exception& e) {
    response.Error = fmt::sprintf(msg::kAIApiError, e.what());
  }
  NoteReply(response, reply);
  return response;
}

}  // namespace

// A URL that SplitUrl cannot split is refused. An "https" URL passes; an "http" URL passes only
// for a host that IsLoopbackHost accepts.
bool IsSafeUrlForApiKey(std::string_view url) {
  const auto parts = SplitUrl(url);
  if (!parts) return false;
  return parts->Scheme == "https" || (parts->Scheme == "http" && IsLoopbackHost(parts->Host));
}

TAIResponse CallPerplexityAI(const TPerplexitySettings& settings, std::string_view input,
                             std::string_view instruction, const TAITransport& transport) {
  try {
    return Ask(settings, input, instruction, transport);
  } catch (const std::exception& e) {
    // Anything Ask lets through, including non-standard exceptions, becomes an API error.
    return {{}, fmt::sprintf(msg::kAIApiError, e.what())};
  } catch (...) {
    return {{}, fmt::sprintf(msg::kAIApiError, msg::kAIUnknownFailure)};
  }
}

}  // namespace cellora
