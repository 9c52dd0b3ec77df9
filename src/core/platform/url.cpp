/*
 * Splits URLs with libcurl's URL parser and recognises loopback hosts by name or address. SplitUrl
 * accepts any scheme and returns the lower-cased scheme and the host with IPv6 brackets removed.
 * It is empty when libcurl rejects the text or reports no scheme or host. IsLoopbackHost
 * lower-cases the host and tries it as "localhost", then as IPv4 text, then as IPv6 text.
 */
#include "platform/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace cellora {

namespace {

struct TUrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// libcurl allocates the text, so it is copied into a std::string and freed with curl_free.
std::optional<std::string> GetPart(CURLU* handle, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(handle, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string result(text);
  curl_free(text);
  return result;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<TUrlParts> SplitUrl(std::string_view url) {
  std::unique_ptr<CURLU, TUrlHandleDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  // CURLU_NON_SUPPORT_SCHEME makes URLs with schemes libcurl cannot fetch split too, leaving the
  // scheme check to callers.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto scheme = GetPart(handle.get(), CURLUPART_SCHEME);
  auto host = GetPart(handle.get(), CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  std::string bare = *host;
  // "[::1]" becomes "::1", the form inet_pton accepts.
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  return TUrlParts{Lower(*scheme), bare};
}

bool IsLoopbackHost(std::string_view host) {
  const std::string name = Lower(std::string(host));
  if (name == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
    return (reinterpret_cast<const unsigned char*>(&v4.s_addr))[0] == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    if (std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0) return true;
    // ::ffff:127.x.x.x is the IPv4 loopback seen through IPv6.
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(v6.s6_addr, kMappedPrefix, 12) == 0 && v6.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace cellora
