// Hyperlink targets and the worksheet's hyperlink storage.
#include "model/hyperlinks.h"

#include <algorithm>
#include <cctype>

#include "model/worksheet.h"

namespace cellora {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsDriveSpec(std::string_view path) {
  // "/C:/..." or "/C|/...": a Windows drive behind the URI's leading slash.
  return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
         (path[2] == ':' || path[2] == '|');
}

// Local file name of a file URI, with "#bookmark" kept when present.
std::string FileTargetAsText(std::string_view target) {
  std::string base, bookmark;
  SplitHyperlink(target, base, bookmark);
  std::string text = FileURIToFileName(base);
  if (!bookmark.empty()) text += "#" + bookmark;
  return text;
}

}  // namespace

void SplitHyperlink(std::string_view target, std::string& base, std::string& bookmark) {
  size_t pos = target.find('#');
  if (pos == std::string_view::npos) {
    base = target;
    bookmark.clear();
  } else {
    base = target.substr(0, pos);
    bookmark = target.substr(pos + 1);
  }
}

std::string FileURIToFileName(std::string_view uri) {
  if (!StartsWithNoCase(uri, "file:")) return std::string(uri);
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    // An empty or "localhost" authority names this machine; any other is a network share.
    if (StartsWithNoCase(rest, "localhost/"))
      rest.remove_prefix(9);
    else if (!rest.empty() && rest.front() != '/')
      return "//" + PercentDecode(rest);
  }
  std::string path = PercentDecode(rest);
  if (IsDriveSpec(path)) {
    path.erase(0, 1);
    path[1] = ':';
  }
  return path;
}

std::string NormalizeHyperlinkTarget(std::string_view target) {
  size_t hash = target.find('#');
  if (hash == std::string_view::npos) return std::string(target);
  size_t bang = target.find('!', hash + 1);
  if (bang == std::string_view::npos) return std::string(target);
  std::string_view sheet = target.substr(hash + 1, bang - hash - 1);
  if (sheet.find(' ') == std::string_view::npos || (!sheet.empty() && sheet.front() == '\''))
    return std::string(target);
  std::string out(target.substr(0, hash + 1));
  out += '\'';
  out += sheet;
  out += '\'';
  out += target.substr(bang);
  return out;
}

std::string MaskHyperlinkPassword(std::string_view target) {
  // scheme "://" user ":" password "@" host...: the user part ends at the first "/" after "//".
  const size_t scheme = target.find("://");
  if (scheme == std::string_view::npos) return std::string(target);
  const size_t start = scheme + 3;
  const size_t end = std::min(target.find('/', start), target.size());
  const std::string_view authority = target.substr(start, end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(target);
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(target);
  std::string masked(target.substr(0, start + colon + 1));
  masked += "***";
  masked += target.substr(start + at);
  return masked;
}

std::string HyperlinkDisplayText(std::string_view target) {
  if (StartsWithNoCase(target, "file:")) return FileTargetAsText(target);
  std::string base, bookmark;
  SplitHyperlink(target, base, bookmark);
  return base.empty() ? bookmark : MaskHyperlinkPassword(target);
}

std::string HyperlinkTargetAsText(std::string_view target) {
  if (StartsWithNoCase(target, "file:")) return FileTargetAsText(target);
  return MaskHyperlinkPassword(target);
}

// --- Worksheet storage -------------------------------------------------------------------------

PsHyperlink TsWorksheet::FindHyperlink(const TCell* cell) const {
  if (!HasHyperlink(cell)) return nullptr;
  return Hyperlinks.Find(cell->Row, cell->Col);
}

TsHyperlink TsWorksheet::ReadHyperlink(const TCell* cell) const {
  TsHyperlink result;
  if (!cell) return result;
  result.Row = cell->Row;
  result.Col = cell->Col;
  if (PsHyperlink link = FindHyperlink(cell)) {
    result.Target = link->Target;
    result.Tooltip = link->Tooltip;
  }
  return result;
}

void TsWorksheet::WriteHyperlink(PCell cell, std::string_view target, std::string_view tooltip) {
  if (!cell) return;
  if (target.empty()) {
    RemoveHyperlink(cell);
    return;
  }
  bool showsOldTarget = false;
  if (PsHyperlink old = FindHyperlink(cell)) {
    showsOldTarget = cell->ContentType == cctUTF8String &&
                     cell->UTF8StringValue() == HyperlinkDisplayText(old->Target);
  }
  Hyperlinks.AddHyperlink(cell->Row, cell->Col, NormalizeHyperlinkTarget(target), tooltip);
  cell->Flags.Include(cfHyperlink);
  if (cell->ContentType == cctEmpty || showsOldTarget) {
    std::string shown = HyperlinkDisplayText(target);
    cell->SetUTF8StringValue(shown);
    cell->ContentType = shown.empty() ? cctEmpty : cctUTF8String;
    cell->SetRichTextParams({});
  }
  TsCellFormat format = CellFormatOf(cell);
  if (!format.UsedFormattingFields.Contains(uffFont) || format.FontIndex == DEFAULT_FONTINDEX) {
    ChangeFormat(cell, [](TsCellFormat& f) {
      f.FontIndex = HYPERLINK_FONTINDEX;
      f.UsedFormattingFields.Include(uffFont);
    });
  }
  ChangedCell(cell->Row, cell->Col);
}

PCell TsWorksheet::WriteHyperlink(uint32_t row, uint32_t col, std::string_view target,
                                  std::string_view tooltip) {
  PCell cell = GetCell(row, col);
  WriteHyperlink(cell, target, tooltip);
  return cell;
}

// The cell leaves the hyperlink font only when it got it from the link; an explicit other font
// stays.
void TsWorksheet::RemoveHyperlink(PCell cell) {
  if (!cell) return;
  Hyperlinks.DeleteHyperlink(cell->Row, cell->Col);
  cell->Flags.Exclude(cfHyperlink);
  TsCellFormat format = CellFormatOf(cell);
  if (format.UsedFormattingFields.Contains(uffFont) && format.FontIndex == HYPERLINK_FONTINDEX) {
    ChangeFormat(cell, [](TsCellFormat& f) {
      f.FontIndex = DEFAULT_FONTINDEX;
      f.UsedFormattingFields.Exclude(uffFont);
    });
  }
  ChangedCell(cell->Row, cell->Col);
}

}  // namespace cellora
