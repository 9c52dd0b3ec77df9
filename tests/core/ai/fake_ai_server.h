// A small HTTP server on 127.0.0.1 that plays the AI services in tests: it answers with
// scripted replies, in order, and records every request it receives byte for byte.
// Connections are served in parallel, each closed after its reply.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace cellora::testing {

using TFakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct TFakeReply {
  int Status = 200;
  TFakeHeaders Headers;  // besides Content-Length / Transfer-Encoding and Connection, which the server adds
  std::string Body;      // ignored when Chunks is not empty
  std::chrono::milliseconds Delay{0};       // silence before the status line
  std::vector<std::string> Chunks;          // when not empty: a chunked reply, one chunk per piece
  std::chrono::milliseconds ChunkDelay{0};  // silence between chunks
  bool Hangup = false;                      // close the connection without answering
};

struct TRecordedRequest {
  std::string Method;
  std::string Target;  // path and query as sent
  std::string Version;
  TFakeHeaders Headers;  // in the order sent; values keep trailing blanks
  std::string Body;      // exact bytes

  // Value of the first header of that name (case-insensitive), empty if absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

class TFakeAIServer {
 public:
  TFakeAIServer();  // listening on a free port when the constructor returns
  ~TFakeAIServer();
  TFakeAIServer(const TFakeAIServer&) = delete;
  TFakeAIServer& operator=(const TFakeAIServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Url(std::string_view path) const;  // "http://127.0.0.1:<port>" + path

  // Replies are used in the order queued; with none left the server gives the default reply,
  // or answers 500 when there is none.
  void Enqueue(TFakeReply reply);
  void SetDefaultReply(TFakeReply reply);
  std::vector<TRecordedRequest> Requests() const;
  // The most requests that were being answered at the same time.
  size_t MostAtOnce() const;
  // The number of requests whose reply was fully sent or whose connection the client closed.
  size_t Finished() const;

  // Closes the port; later connections are refused. Called by the destructor.
  void Stop();

 private:
  void Serve();
  void ServeConnection(int fd);
  bool ReadRequest(int fd, TRecordedRequest& request);
  void SendReply(int fd, const TFakeReply& reply);
  bool WaitOrStop(std::chrono::milliseconds delay);  // false when stopping
  TFakeReply NextReply();

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  std::deque<TFakeReply> replies_;
  std::optional<TFakeReply> defaultReply_;
  std::vector<std::thread> connections_;
  size_t atOnce_ = 0;
  size_t mostAtOnce_ = 0;
  size_t finished_ = 0;
  std::vector<TRecordedRequest> requests_;
};

// A loopback port nobody listens on, for "server not running" cases.
uint16_t ClosedLoopbackPort();

// A JSON string literal escaped as the Ollama server writes it (also <, > and & as \u003c...).
std::string OllamaJsonString(std::string_view text);

// Replies as the services send them.
TFakeReply PerplexityAnswer(std::string_view content, std::string_view model = "sonar-pro");
TFakeReply PerplexityJsonError(int status, std::string_view message, std::string_view type);
TFakeReply PerplexityAuthPage();  // the gateway's HTML page for a wrong key
// One NDJSON line per piece of message content, the last one with "done": true.
TFakeReply OllamaStream(const std::vector<std::string>& contents, std::string_view model = "deepseek-r1");
TFakeReply OllamaError(int status, std::string_view message);

}  // namespace cellora::testing
