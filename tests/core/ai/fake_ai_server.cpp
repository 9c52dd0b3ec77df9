#include "fake_ai_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace cellora::testing {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Trailing blanks stay: tests check header values byte for byte.
std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string Hex(size_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%zx", value);
  return buffer;
}

}  // namespace

std::string TRecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers)
    if (EqualNoCase(key, name)) return value;
  return {};
}

bool TRecordedRequest::HasHeader(std::string_view name) const {
  return std::any_of(Headers.begin(), Headers.end(), [&](const auto& h) { return EqualNoCase(h.first, name); });
}

TFakeAIServer::TFakeAIServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("fake server: socket failed");
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("fake server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TFakeAIServer::~TFakeAIServer() { Stop(); }

std::string TFakeAIServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TFakeAIServer::Enqueue(TFakeReply reply) {
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

void TFakeAIServer::SetDefaultReply(TFakeReply reply) {
  std::lock_guard lock(mutex_);
  defaultReply_ = std::move(reply);
}

size_t TFakeAIServer::MostAtOnce() const {
  std::lock_guard lock(mutex_);
  return mostAtOnce_;
}

size_t TFakeAIServer::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

std::vector<TRecordedRequest> TFakeAIServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TFakeAIServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stopSignal_.notify_all();
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFds_[1], &wake, 1);
  if (thread_.joinable()) thread_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

bool TFakeAIServer::WaitOrStop(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !stopSignal_.wait_for(lock, delay, [this] { return stopping_; });
}

TFakeReply TFakeAIServer::NextReply() {
  std::lock_guard lock(mutex_);
  if (replies_.empty() && defaultReply_) return *defaultReply_;
  if (replies_.empty()) {
    TFakeReply reply;
    reply.Status = 500;
    reply.Headers = {{"Content-Type", "application/json"}};
    reply.Body = R"({"error":"fake server: no scripted reply"})";
    return reply;
  }
  TFakeReply reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

void TFakeAIServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    connections_.emplace_back([this, fd] {
      ServeConnection(fd);
      ::close(fd);
    });
  }
}

void TFakeAIServer::ServeConnection(int fd) {
  TRecordedRequest request;
  if (!ReadRequest(fd, request)) return;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
  }
  const TFakeReply reply = NextReply();
  const bool answer = !reply.Hangup && WaitOrStop(reply.Delay);
  {
    // No longer in flight before the reply goes out: the client may send its next request as
    // soon as it has the reply, before this thread would run again.
    std::lock_guard lock(mutex_);
    --atOnce_;
  }
  if (answer) SendReply(fd, reply);
  std::lock_guard lock(mutex_);
  ++finished_;
}

// Reads one request; the connection is closed after the reply, so one is all there is.
bool TFakeAIServer::ReadRequest(int fd, TRecordedRequest& request) {
  std::string data;
  size_t headEnd = std::string::npos;
  size_t bodyLength = 0;
  bool haveHead = false;
  char buffer[16384];
  for (;;) {
    if (haveHead && data.size() >= headEnd + 4 + bodyLength) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, 10000) <= 0 || fds[1].revents != 0) return false;
    const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
    if (received <= 0) return false;
    data.append(buffer, static_cast<size_t>(received));
    if (haveHead || (headEnd = data.find("\r\n\r\n")) == std::string::npos) continue;
    haveHead = true;
    std::string_view head(data.data(), headEnd);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.rfind(' ');
    request.Method = std::string(requestLine.substr(0, space1));
    request.Target = std::string(requestLine.substr(space1 + 1, space2 - space1 - 1));
    request.Version = std::string(requestLine.substr(space2 + 1));
    head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!head.empty()) {
      const size_t end = head.find("\r\n");
      const std::string_view line = head.substr(0, end);
      head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      request.Headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimLeft(line.substr(colon + 1))));
    }
    const std::string length = request.Header("Content-Length");
    bodyLength = length.empty() ? 0 : std::stoul(length);
    if (EqualNoCase(request.Header("Expect"), "100-continue")) SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  request.Body = data.substr(headEnd + 4, bodyLength);
  return true;
}

void TFakeAIServer::SendReply(int fd, const TFakeReply& reply) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.Status) + " " + ReasonPhrase(reply.Status) + "\r\n";
  for (const auto& [name, value] : reply.Headers) head += name + ": " + value + "\r\n";
  const bool chunked = !reply.Chunks.empty();
  head += chunked ? std::string("Transfer-Encoding: chunked\r\n")
                  : "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!chunked) {
    SendAll(fd, head + reply.Body);
    return;
  }
  if (!SendAll(fd, head)) return;
  for (size_t i = 0; i < reply.Chunks.size(); ++i) {
    const std::string& chunk = reply.Chunks[i];
    if (i > 0 && !WaitOrStop(reply.ChunkDelay)) return;
    if (chunk.empty()) continue;  // an empty chunk would end the body early
    if (!SendAll(fd, Hex(chunk.size()) + "\r\n" + chunk + "\r\n")) return;
  }
  SendAll(fd, "0\r\n\r\n");
}

uint16_t ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string OllamaJsonString(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
          // U+2028 and U+2029 are escaped too, for the sake of JavaScript readers.
          out += (static_cast<unsigned char>(text[i + 2]) == 0xA8) ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

TFakeReply PerplexityAnswer(std::string_view content, std::string_view model) {
  TFakeReply reply;
  reply.Headers = {{"Content-Type", "application/json"}};
  reply.Body = R"({"id":"3f6c2b1e-8d4a-4c57-9e0b-1a2b3c4d5e6f","model":")" + std::string(model) +
               R"(","created":1735689600,"usage":{"prompt_tokens":182,"completion_tokens":3,"total_tokens":185},)"
               R"("citations":["https://example.org/a"],"object":"chat.completion","choices":[{"index":0,)"
               R"("finish_reason":"stop","message":{"role":"assistant","content":)" +
               nlohmann::json(std::string(content)).dump() + R"(},"delta":{"role":"assistant","content":""}}]})";
  return reply;
}

TFakeReply PerplexityJsonError(int status, std::string_view message, std::string_view type) {
  TFakeReply reply;
  reply.Status = status;
  reply.Headers = {{"Content-Type", "application/json"}};
  reply.Body = R"({"error":{"message":)" + nlohmann::json(std::string(message)).dump() + R"(,"type":)" +
               nlohmann::json(std::string(type)).dump() + R"(,"code":)" + std::to_string(status) + "}}";
  return reply;
}

TFakeReply PerplexityAuthPage() {
  TFakeReply reply;
  reply.Status = 401;
  reply.Headers = {{"Content-Type", "text/html"}};
  reply.Body =
      "<html>\r\n<head><title>401 Authorization Required</title></head>\r\n<body>\r\n"
      "<center><h1>401 Authorization Required</h1></center>\r\n<hr><center>gateway</center>\r\n</body>\r\n</html>\r\n";
  return reply;
}

TFakeReply OllamaStream(const std::vector<std::string>& contents, std::string_view model) {
  TFakeReply reply;
  reply.Headers = {{"Content-Type", "application/x-ndjson"}};
  const std::string prefix = R"({"model":")" + std::string(model) + R"(","created_at":"2025-01-01T00:00:00.0000001Z",)";
  for (size_t i = 0; i < contents.size(); ++i) {
    std::string line = prefix + R"("message":{"role":"assistant","content":)" + OllamaJsonString(contents[i]) + "},";
    if (i + 1 < contents.size())
      line += R"("done":false})";
    else
      line += R"("done_reason":"stop","done":true,"total_duration":912345678,"load_duration":12345678,)"
              R"("prompt_eval_count":96,"prompt_eval_duration":23456789,"eval_count":9,"eval_duration":87654321})";
    reply.Chunks.push_back(line + "\n");
  }
  return reply;
}

TFakeReply OllamaError(int status, std::string_view message) {
  TFakeReply reply;
  reply.Status = status;
  reply.Headers = {{"Content-Type", "application/json; charset=utf-8"}};
  reply.Body = R"({"error":)" + OllamaJsonString(message) + "}";
  return reply;
}

}  // namespace cellora::testing
