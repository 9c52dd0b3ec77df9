/*
 * Sends one HTTP POST through libcurl and keeps the whole reply in memory. Post builds the header
 * list, a TTransfer and an easy handle, and Configure points libcurl's body, header, pre-request
 * and progress callbacks at that TTransfer. Run then drives the handle through a multi handle, so
 * it can enforce cancellation and a silence-based read time-out itself. The callbacks stamp
 * LastActivity in the shared TTransfer, and Run reads that stamp to decide when the server has
 * gone quiet. The THttpResponse helpers only read the finished reply's headers.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <mutex>

#include "base/ascii.h"
#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora {

namespace {

using TSteadyClock = std::chrono::steady_clock;

// Replies are held in memory whole; a runaway server must not exhaust it.
constexpr size_t kMaxReplyBytes = 64u * 1024u * 1024u;
// How often the transfer loop looks at the read time-out while nothing happens.
constexpr int kPollSliceMs = 50;

// libcurl hands over header lines with their CRLF, so both ends are trimmed: "Name:  value\r\n"
// split at the colon yields "value".
std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// call_once makes the global libcurl setup run exactly once, even when several threads post at the
// same time.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The deleters let unique_ptr free each libcurl object on every exit path, including the throws in
// Post and Run.
struct TEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using TEasy = std::unique_ptr<CURL, TEasyDeleter>;
using TMulti = std::unique_ptr<CURLM, TMultiDeleter>;
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

// State shared with libcurl's callbacks during one transfer.
struct TTransfer {
  // Connected is raised only once the connection is up, so the time spent connecting falls under
  // the connect time-out and never under the read time-out.
  THttpResponse Response;
  bool Connected = false;
  bool TooLarge = false;
  curl_off_t Uploaded = 0;
  TSteadyClock::time_point LastActivity = TSteadyClock::now();

  void Touch() { LastActivity = TSteadyClock::now(); }
};

// Refuses any chunk that would push the body past kMaxReplyBytes. Returning 0 makes libcurl fail
// the transfer with a write error, and TooLarge lets Post report the size limit instead of that
// error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t length = size * count;
  if (transfer->Response.Body.size() + length > kMaxReplyBytes) {
    transfer->TooLarge = true;
    return 0;  // anything short of length aborts the transfer
  }
  transfer->Response.Body.append(data, length);
  transfer->Touch();
  return length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  transfer->Touch();
  // A status line begins each reply. Clearing here means only the final reply's headers remain.
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->Response.Headers.clear();  // a new reply (e.g. after an interim 1xx) starts
    return length;
  }
  // Lines without a colon, such as the blank line that ends the headers, are skipped.
  const auto colon = line.find(':');
  if (colon != std::string_view::npos)
    transfer->Response.Headers.emplace_back(std::string(TrimLine(line.substr(0, colon))),
                                            std::string(TrimLine(line.substr(colon + 1))));
  return length;
}

// libcurl calls this after the connection is made and before the request goes out. From this point
// Run measures silence.
int OnConnected(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<TTransfer*>(user);
  transfer->Connected = true;
  transfer->Touch();
  return CURL_PREREQFUNC_OK;
}

// libcurl calls this callback often, even while nothing moves. Only a change in the uploaded count
// counts as activity; otherwise idle calls would keep resetting the silence timer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<TTransfer*>(user);
  if (uploaded != transfer->Uploaded) {
    transfer->Uploaded = uploaded;
    transfer->Touch();
  }
  return 0;
}

// Until TSlist takes ownership at the end, a failed append must free the partial list itself
// before throwing.
TSlist BuildHeaderList(const THttpHeaders& headers) {
  curl_slist* list = nullptr;
  bool hasExpect = false;
  auto append = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) {
      curl_slist_free_all(list);
      throw EHttpError(fmt::sprintf(msg::kHttpSetupFailed, "header list"));
    }
    list = grown;
  };
  for (const auto& [name, value] : headers) {
    // A caller's own Expect header, in any letter case, stops the empty "Expect:" from being
    // added.
    hasExpect = hasExpect || AsciiEqualNoCase(name, "Expect");
    // "Name:" would remove the header; "Name;" sends it with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // Sent at once; waiting for "100 Continue" only costs a second with servers that never send it.
  if (!hasExpect) append("Expect:");
  return TSlist(list);
}

class TCurlHttpClient : public THttpClient {
 public:
  THttpResponse Post(const THttpRequest& request) override;

 private:
  static void Configure(CURL* easy, const THttpRequest& request, curl_slist* headers, TTransfer& transfer,
                        char* errorBuffer);
  static CURLcode Run(CURL* easy, const THttpRequest& request, TTransfer& transfer);
};

// libcurl keeps the pointers it is given here (body, header list, error buffer, transfer), so they
// must outlive the transfer. Post's locals and the request it receives do.
void TCurlHttpClient::Configure(CURL* easy, const THttpRequest& request, curl_slist* headers,
                                TTransfer& transfer, char* errorBuffer) {
  curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body.data());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // A connect time-out of 0 would mean libcurl's default, so it is raised to at least 1 ms.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(request.ConnectTimeoutMs, 1)));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
  // The transfer-info callback is only called while progress reporting is switched on.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

// Drives the transfer so that the read time-out measures silence, which libcurl
// itself only offers with a resolution of whole seconds.
CURLcode TCurlHttpClient::Run(CURL* easy, const THttpRequest& request, TTransfer& transfer) {
  TMulti multi(curl_multi_init());
  if (!multi) throw EHttpError(fmt::sprintf(msg::kHttpSetupFailed, "transfer"));
  curl_multi_add_handle(multi.get(), easy);
  // Like the connect time-out, the read time-out is at least 1 ms.
  const auto readTimeout = std::chrono::milliseconds(std::max(request.ReadTimeoutMs, 1));
  int running = 1;
  const bool cancellable = request.Cancel != nullptr;
  for (;;) {
    // Cancellation is checked before every step, so a raised flag ends the transfer within one
    // wait, at most kHttpCancelCheckMs.
    if (cancellable && request.Cancel->load()) {
      // The easy handle is detached before throwing, because the multi handle is cleaned up during
      // unwinding and the easy handle only later, in Post.
      curl_multi_remove_handle(multi.get(), easy);
      throw EHttpCancelled(kHttpCancelledText);
    }
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (running == 0) break;
    // Once connected, the wait shrinks to the time left before the read time-out. For example,
    // with 120000 ms allowed and 119990 ms silent, it waits 10 ms, so the time-out is seen on
    // time.
    int waitMs = cancellable ? kHttpCancelCheckMs : kPollSliceMs;
    if (transfer.Connected) {
      const auto silent = TSteadyClock::now() - transfer.LastActivity;
      if (silent >= readTimeout) {
        curl_multi_remove_handle(multi.get(), easy);
        throw EHttpError(fmt::sprintf(msg::kHttpReadTimeout, request.ReadTimeoutMs));
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readTimeout - silent).count();
      waitMs = static_cast<int>(std::clamp<long long>(left, 1, waitMs));
    }
    curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
  }
  // The result stays CURLE_FAILED_INIT when the loop ended without a completion message, for
  // example after curl_multi_perform failed.
  CURLcode result = CURLE_FAILED_INIT;
  int pending = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending))
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

// Throws EHttpError when setup or the transfer fails, and EHttpCancelled from Run. Otherwise it
// returns the reply whatever its status.
THttpResponse TCurlHttpClient::Post(const THttpRequest& request) {
  InitCurlOnce();
  // Declared before the handle, so they outlive it.
  TSlist headers = BuildHeaderList(request.Headers);
  TTransfer transfer;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TEasy easy(curl_easy_init());
  if (!easy) throw EHttpError(fmt::sprintf(msg::kHttpSetupFailed, "connection"));
  Configure(easy.get(), request, headers.get(), transfer, errorBuffer);
  const CURLcode result = Run(easy.get(), request, transfer);
  // Checked before the result, since an oversized reply also shows up as a libcurl write error.
  if (transfer.TooLarge) throw EHttpError(fmt::sprintf(msg::kHttpReplyTooLarge, static_cast<int>(kMaxReplyBytes)));
  if (result != CURLE_OK)
    throw EHttpError(errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(result)));
  // The status is read only after a successful transfer, from the final reply.
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &transfer.Response.Status);
  return std::move(transfer.Response);
}

}  // namespace

// A linear search that returns the first match, so a repeated header yields its first value.
std::string THttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers)
    if (AsciiEqualNoCase(key, name)) return value;
  return {};
}

std::chrono::milliseconds THttpResponse::RetryAfter() const {
  const std::string value(TrimLine(Header("Retry-After")));
  if (value.empty()) return std::chrono::milliseconds(0);
  // A delay given in seconds: "120" gives 120000 ms. Anything above 86400 s becomes one day.
  // Longer than 6 digits skips stoll entirely, which would otherwise throw on values out of range.
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // A day at most: a longer wait is a broken header, not advice.
    const long long seconds = value.size() > 6 ? 86400 : std::min(std::stoll(value), 86400LL);
    return std::chrono::milliseconds(seconds * 1000);
  }
  // Otherwise the value is read as an HTTP date. curl_getdate returns -1 for unreadable text, and
  // a date in the past is clamped to zero.
  const time_t when = curl_getdate(value.c_str(), nullptr);
  if (when < 0) return std::chrono::milliseconds(0);
  const auto left = std::chrono::system_clock::from_time_t(when) - std::chrono::system_clock::now();
  return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(left), std::chrono::milliseconds(0),
                    std::chrono::milliseconds(86400000));
}

std::unique_ptr<THttpClient> MakeHttpClient() { return std::make_unique<TCurlHttpClient>(); }

}  // namespace cellora
