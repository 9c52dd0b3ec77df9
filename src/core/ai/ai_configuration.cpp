/*
 * Reads the AI settings out of the desktop app's per-user INI file without needing the app itself.
 * ParseIni splits the text into a map keyed by section and key, and UnescapeValue undoes the
 * writer's quoting and escaping. TIniReader answers typed lookups over that map, falling back to a
 * default. ParseAIConfiguration passes each field's built-in default as that fallback, so any
 * missing or unreadable entry leaves the field unchanged. The file location is worked out from
 * environment variables, and a key set in the environment can replace the one read from the file.
 */
#include "ai/ai_configuration.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "ai/ai_text.h"

namespace cellora {

namespace {

// Used twice in the path: once as the folder name and once as the file stem.
constexpr const char* kApplicationName = "Quorvant Cellora";

using TIniValues = std::map<std::pair<std::string, std::string>, std::string>;

// Maps the character after a backslash. For example, 'n' gives a newline, and any letter not
// listed stands for itself.
char EscapedChar(char c) {
  switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '0': return '\0';
    default: return c;  // \\ \" \' \; \, and anything else stand for themselves
  }
}

// A value as the INI writer stores it: quoted parts keep their blanks and commas, backslashes
// escape, and unquoted commas separate the items of a list, which reads back joined by ", ".
std::string UnescapeValue(std::string_view raw) {
  // Starts with one empty item, so a value with no commas gives a single item and an empty value
  // gives an empty string.
  std::vector<std::string> items(1);
  size_t kept = 0;  // length of the current item up to its last character that is not a loose blank
  bool inQuotes = false;
  // A loose blank is appended to the item, but `kept` does not move past it, so the blank is cut
  // if nothing else follows in the item. Blanks inside quotes or escaped with a backslash move
  // `kept` and survive.
  auto append = [&](char c, bool loose) {
    if (loose && (c == ' ' || c == '\t')) {
      if (!items.back().empty()) items.back() += c;  // leading loose blanks are dropped
      return;
    }
    items.back() += c;
    kept = items.back().size();
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // A backslash that is the last character has nothing to escape, so it falls to the final
    // branch and is kept as a literal backslash. An escaped comma, such as in `x\,y`, becomes part
    // of the item and gives "x,y".
    if (c == '\\' && i + 1 < raw.size()) {
      append(EscapedChar(raw[++i]), false);
    } else if (c == '"') {
      // The quote marks themselves are dropped; they only switch whether blanks and commas are
      // taken literally.
      inQuotes = !inQuotes;
    } else if (c == ',' && !inQuotes) {
      // Cuts the loose blanks that trail the item before the next one starts.
      items.back().resize(kept);
      items.emplace_back();
      kept = 0;
    } else {
      append(c, !inQuotes);
    }
  }
  items.back().resize(kept);
  std::string value;
  // For example, `a , "b, c" ,d` gives the items "a", "b, c" and "d", which join to "a, b, c, d".
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) value += ", ";
    value += items[i];
  }
  return value;
}

// Splits the text on '\n'; a final line without a newline is still read. Keys that come before any
// section header fall under the empty section name, and a key that repeats within a section keeps
// its last value.
TIniValues ParseIni(std::string_view text) {
  TIniValues values;
  std::string section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = TrimControl(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // The section name is the text between '[' and the first ']', or the rest of the line when
      // there is no ']'. Anything after ']' is ignored.
      section = std::string(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      continue;
    }
    const size_t eq = line.find('=');
    // Lines without '=' are skipped. Only the first '=' splits the line, so a value may itself
    // contain '='.
    if (eq == std::string_view::npos) continue;
    const std::string key(TrimControl(line.substr(0, eq)));
    values[{section, key}] = UnescapeValue(TrimControl(line.substr(eq + 1)));
  }
  return values;
}

// Parses once when constructed. Lookups need an exact, case-sensitive match of both section and
// key, because the map compares std::string pairs.
class TIniReader {
 public:
  explicit TIniReader(std::string_view text) : values_(ParseIni(text)) {}

  std::optional<std::string> Value(const char* section, const char* key) const {
    const auto it = values_.find({section, key});
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  std::string ReadString(const char* section, const char* key, const std::string& def) const {
    return Value(section, key).value_or(def);
  }
  // Accepts an optional leading '+' and nothing else around the digits. For example, "+42" gives
  // 42, while "12x", an empty value, or a number outside int32_t each give `def`.
  int32_t ReadInteger(const char* section, const char* key, int32_t def) const {
    const auto value = Value(section, key);
    if (!value) return def;
    std::string_view text = TrimControl(*value);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? result : def;
  }
  // Only "1" and "0" are read as booleans; "true", "yes" or any other text keeps `def`.
  bool ReadBool(const char* section, const char* key, bool def) const {
    const auto value = Value(section, key);
    if (!value) return def;
    const std::string_view text = TrimControl(*value);
    if (text == "1") return true;
    if (text == "0") return false;
    return def;
  }

 private:
  TIniValues values_;
};

}  // namespace

// Each field's fallback is the value already in the default-constructed TAIConfiguration, so a
// missing entry changes nothing.
TAIConfiguration ParseAIConfiguration(std::string_view iniText) {
  const TIniReader ini(iniText);
  TAIConfiguration config;
  TPerplexitySettings& p = config.PerplexitySettings;
  // Only an older file holds the key in the clear; it is used as long as nothing better exists.
  p.ApiKey = ini.ReadString(kConfigSectionPerplexity, kConfigKeyApiKey, p.ApiKey);
  p.ApiUrl = ini.ReadString(kConfigSectionPerplexity, kConfigKeyApiUrl, p.ApiUrl);
  p.ApiModel = ini.ReadString(kConfigSectionPerplexity, kConfigKeyApiModel, p.ApiModel);
  p.MaxInputLen = ini.ReadInteger(kConfigSectionPerplexity, kConfigKeyMaxInputLen, p.MaxInputLen);
  p.ApiDelayMs = ini.ReadInteger(kConfigSectionPerplexity, kConfigKeyApiDelayMs, p.ApiDelayMs);
  p.MaxRetries = ini.ReadInteger(kConfigSectionPerplexity, kConfigKeyMaxRetries, p.MaxRetries);
  TAskLocalSettings& l = config.AskLocalSettings;
  l.ApiUrl = ini.ReadString(kConfigSectionAskLocal, kConfigKeyApiUrl, l.ApiUrl);
  l.ApiModel = ini.ReadString(kConfigSectionAskLocal, kConfigKeyApiModel, l.ApiModel);
  l.MaxInputLen = ini.ReadInteger(kConfigSectionAskLocal, kConfigKeyMaxInputLen, l.MaxInputLen);
  l.MaxRetries = ini.ReadInteger(kConfigSectionAskLocal, kConfigKeyMaxRetries, l.MaxRetries);
  TAIRequestSettings& r = config.RequestSettings;
  r.PerplexityParallel = ini.ReadInteger(kConfigSectionAIRequests, kConfigKeyPerplexityParallel, r.PerplexityParallel);
  r.AskLocalParallel = ini.ReadInteger(kConfigSectionAIRequests, kConfigKeyAskLocalParallel, r.AskLocalParallel);
  r.AskRemoteParallel = ini.ReadInteger(kConfigSectionAIRequests, kConfigKeyAskRemoteParallel, r.AskRemoteParallel);
  r.RecalcQuestionThreshold =
      ini.ReadInteger(kConfigSectionAIRequests, kConfigKeyRecalcQuestionThreshold, r.RecalcQuestionThreshold);
  // Clamps only after all four values are read, so out-of-range numbers from the file are brought
  // into their ranges together.
  r = ClampAIRequestSettings(r);
  // Set when any of the three keys is present, even if its value did not read as a number or was
  // later clamped.
  for (const char* key : {kConfigKeyPerplexityParallel, kConfigKeyAskLocalParallel, kConfigKeyAskRemoteParallel})
    config.HasParallelLimits = config.HasParallelLimits || ini.Value(kConfigSectionAIRequests, key).has_value();
  config.DeferCalculation = ini.ReadBool(kConfigSectionSettings, kConfigKeyDeferCalculation, true);
  return config;
}

// A file that cannot be opened gives the defaults. Otherwise the whole content is read in binary
// mode and passed on unchanged.
TAIConfiguration ReadAIConfiguration(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return {};
  std::stringstream text;
  text << file.rdbuf();
  return ParseAIConfiguration(text.str());
}

std::string DefaultConfigurationFileName() {
  std::string folder;
#ifdef _WIN32
  if (const char* local = std::getenv("LOCALAPPDATA")) folder = local;
#else
  // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise HOME/.config is used.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME")) {
    folder = std::string(home) + "/.config";
  }
#endif
  // When no variable applies, the path is relative to the working directory.
  if (folder.empty()) folder = ".";
  // For example, with HOME=/home/u and no XDG_CONFIG_HOME, the result is
  // /home/u/.config/<name>/<name>.cfg, where <name> is kApplicationName.
  return folder + "/" + kApplicationName + "/" + kApplicationName + ".cfg";
}

// An empty variable is ignored, so a key read from the file stays in place.
void ApplyApiKeyFromEnvironment(TPerplexitySettings& settings) {
  const char* key = std::getenv(kPerplexityKeyVariable);
  if (key != nullptr && *key != '\0') settings.ApiKey = key;
}

}  // namespace cellora
