/*
 * Asks an Ollama chat server one question and reads back a single result text. Ask builds a body
 * that puts the input and instruction inside the system message and posts it. It then joins the
 * message contents of the streamed reply, takes the JSON object out of that text and returns its
 * "result" member. A TOllamaProfile sets what differs between the local and the remote server: log
 * labels, default time-outs and error texts. AskSafely turns every exception into an error.
 */
#include "ai/ollama_client.h"

#include <fmt/printf.h>
#include <nlohmann/json.hpp>

#include <exception>

#include "ai/ai_text.h"
#include "ai/debug_log.h"
#include "base/messages.h"

namespace cellora {

namespace {

constexpr const char* kSystemPrompt =
    "You are an assistant that provides precise, short and direct answers. Verbosity is forbidden. Do NOT include "
    "explanations, reasoning, chain-of-thought, commentary or any extra text. Output just concise final result. If "
    "you cannot provide a valid result, respond with \"N/A\".\r\n"
    "For the given input and instructions, your task is to output final concise result ONLY, formatted as valid "
    "JSON, in format: {\"result\": \"<final result>\"}. \r\n"
    "Note that value of <final result> should be formatted as single string value, not an array value. \r\n"
    "Input: ";

// What tells the local and the remote client apart.
struct TOllamaProfile {
  std::string_view LogPrefix;
  std::string_view AccumulatedName;
  // Used when the transport sets no time-outs of its own.
  TAITimeouts Timeouts;
  // Chooses the remote error texts, which leave out the JSON text, and the "Network Error" log
  // label.
  bool Remote;
};

constexpr TOllamaProfile kLocalProfile{"CallAskLocalAI ", "Composite Text", kAskLocalTimeouts, false};
constexpr TOllamaProfile kRemoteProfile{"CallAskRemoteAI ", "Accumulated Content", kAskRemoteTimeouts, true};

// Holds the profile by reference, so a call must not outlive it; both profiles are namespace-scope
// constants.
struct TOllamaCall {
  const TOllamaProfile& Profile;
  std::string Url;
  std::string Model;

  void Log(std::string_view label, std::string_view text) const {
    DebugLog(std::string(Profile.LogPrefix) + std::string(label) + ": " + std::string(text));
  }
};

// The question sits in the system message after the prompt; the user message is only "Execute".
// response_format asks for a JSON object. FormatJson replaces invalid UTF-8, so odd input cannot
// make the writer throw.
std::string BuildRequestBody(const std::string& model, std::string_view input, std::string_view instruction) {
  const std::string systemContent =
      kSystemPrompt + std::string(input) + "\r\nInstructions: " + std::string(instruction);
  nlohmann::ordered_json body;
  body["model"] = model;
  body["response_format"] = {{"type", "json_object"}};
  body["messages"] = nlohmann::ordered_json::array({
      {{"role", "system"}, {"content", systemContent}},
      {{"role", "user"}, {"content", "Execute"}},
  });
  return FormatJson(body);
}

// The message contents of the streamed reply, one JSON object per line; lines that are
// not JSON (proxy banners and the like) are skipped.
std::string AccumulateContent(std::string_view reply) {
  std::string accumulated;
  while (!reply.empty()) {
    const size_t end = reply.find('\n');
    const std::string_view line = TrimControl(reply.substr(0, end));
    // A last line without a newline is taken whole and ends the loop.
    reply = end == std::string_view::npos ? std::string_view() : reply.substr(end + 1);
    if (line.empty()) continue;
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) continue;
    const auto message = json.find("message");
    if (message == json.end() || !message->is_object()) continue;
    const auto content = message->find("content");
    if (content == message->end()) continue;
    // Strings are appended as they are; numbers, booleans, objects and arrays as JSON text; null
    // as nothing. Example: two lines whose contents are the texts {"res and ult":"4"} join into
    // {"result":"4"}.
    accumulated += JsonValueText(*content).value_or(content->is_null() ? "" : content->dump());
  }
  return accumulated;
}

// The JSON object in the model's answer: what follows a reasoning block, or the text from
// the first "{" to the last "}".
std::string FinalJsonText(std::string_view accumulated) {
  static constexpr std::string_view kClose = "</think>";
  const size_t close = accumulated.find(kClose);
  // After a reasoning block the rest is taken whole, without looking for braces.
  if (close != std::string_view::npos) return std::string(TrimControl(accumulated.substr(close + kClose.size())));
  const size_t open = accumulated.find('{');
  const std::string_view fromBrace = TrimControl(open == std::string_view::npos ? accumulated : accumulated.substr(open));
  const size_t last = fromBrace.rfind('}');
  // Example: Sure: {"result":"4"} done gives {"result":"4"}. Without any "}" the result is empty,
  // and ExtractResult then reports a parse error.
  return last == std::string_view::npos ? std::string() : std::string(fromBrace.substr(0, last + 1));
}

std::string ParseErrorText(const TOllamaCall& call, std::string_view failure, const std::string& finalJson) {
  return call.Profile.Remote ? fmt::sprintf(msg::kAIRemoteJsonError, failure)
                             : fmt::sprintf(msg::kAILocalJsonError, failure, finalJson);
}

TAIResponse ExtractResult(const TOllamaCall& call, const std::string& finalJson) {
  TAIResponse response;
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(finalJson);
  } catch (const nlohmann::json::exception& e) {
    response.Error = ParseErrorText(call, e.what(), finalJson);
    call.Log("Exception", response.Error);
    return response;
  }
  // find is only called on an object; for any other JSON value result is set to end, so the check
  // below fails.
  const auto result = parsed.is_object() ? parsed.find("result") : parsed.end();
  if (!parsed.is_object() || result == parsed.end()) {
    response.Error = fmt::sprintf(call.Profile.Remote ? msg::kAIRemoteResultMissing : msg::kAILocalResultMissing,
                                  finalJson);
    call.Log("Error", response.Error);
    return response;
  }
  // A number or boolean result is given as its JSON text, so {"result": 42} yields "42"; null,
  // objects and arrays are errors.
  const auto text = JsonValueText(*result);
  if (!text) {
    response.Error = ParseErrorText(call, msg::kAIResultNotText, finalJson);
    call.Log("Exception", response.Error);
    return response;
  }
  response.Content = *text;
  call.Log("Parsed Result", response.Content);
  return response;
}

TAIResponse Ask(const TOllamaCall& call, std::string_view input, std::string_view instruction,
                const TAITransport& transport) {
  const std::string body = BuildRequestBody(call.Model, input, instruction);
  call.Log("Request", body);
  THttpResponse reply;
  try {
    // PostJson throws for a failed or cancelled transfer; TransferFailure records which, and no
    // status is noted because no reply came.
    reply = PostJson(transport, call.Profile.Timeouts, call.Url, {{"Content-Type", "application/json"}}, body);
  } catch (const std::exception& e) {
    TAIResponse failure = TransferFailure(e, msg::kAINetworkError);
    call.Log(call.Profile.Remote ? "Network Error" : "Error", failure.Error);
    return failure;
  }
  call.Log("Raw Response", reply.Body);
  TAIResponse response;
  if (auto error = HttpStatusError(reply)) {
    call.Log("Error", *error);
    response.Error = *error;
  } else {
    // Failures while reading the reply are caught here so that the status is still noted below.
    try {
      const std::string accumulated = AccumulateContent(reply.Body);
      call.Log(call.Profile.AccumulatedName, accumulated);
      const std::string finalJson = FinalJsonText(accumulated);
      call.Log("Final JSON String", finalJson);
      response = ExtractResult(call, finalJson);
    } catch (const std::exception& e) {
      response = {};
      response.Error = fmt::sprintf(msg::kAIApiError, e.what());
    }
  }
  // Reached for both error and success replies, so callers see the status and RetryAfter value of
  // every reply that arrived.
  NoteReply(response, reply);
  return response;
}

// The public entry points never throw: this catches anything Ask or its helpers let through,
// including non-standard exceptions.
TAIResponse AskSafely(const TOllamaCall& call, std::string_view input, std::string_view instruction,
                      const TAITransport& transport) {
  try {
    return Ask(call, input, instruction, transport);
  } catch (const std::exception& e) {
    return {{}, fmt::sprintf(msg::kAIApiError, e.what())};
  } catch (...) {
    return {{}, fmt::sprintf(msg::kAIApiError, msg::kAIUnknownFailure)};
  }
}

}  // namespace

TAIResponse CallAskLocalAI(const TAskLocalSettings& settings, std::string_view input, std::string_view instruction,
                           const TAITransport& transport) {
  // The local call passes input and instruction uncut; MaxInputLen is not applied here.
  return AskSafely({kLocalProfile, settings.ApiUrl, settings.ApiModel}, input, instruction, transport);
}

TAIResponse CallAskRemoteAI(std::string_view input, std::string_view instruction) {
  // Uses the host from RemoteAIHost() and the default transport.
  return CallAskRemoteAI(DefaultAskRemoteSettings(), input, instruction);
}

TAIResponse CallAskRemoteAI(const TAskRemoteSettings& settings, std::string_view input,
                            std::string_view instruction, const TAITransport& transport) {
  const TOllamaCall call{kRemoteProfile, settings.ApiUrl, settings.ApiModel};
  // With no remote host no request is made; the error is logged and returned.
  if (settings.ApiUrl.empty()) {
    call.Log("Error", msg::kAINoRemoteHost);
    return {{}, msg::kAINoRemoteHost};
  }
  // Input and instruction are each cut to MaxInputLen bytes on character boundaries: with 10000, a
  // 12000-byte input keeps its first 10000 bytes, or a few fewer.
  return AskSafely(call, TruncateUtf8(input, settings.MaxInputLen), TruncateUtf8(instruction, settings.MaxInputLen),
                   transport);
}

}  // namespace cellora
