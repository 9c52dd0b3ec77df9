/*
 * Reads and writes OpenDocument page layouts and master-page headers and footers for a
 * TsPageLayout. Header and footer text is held as '&' codes. HeaderFooterCodes turns region
 * paragraphs into codes, and HeaderFooterRegions turns codes back into region markup through
 * TRegion and CodesToRegions. ReadOdsPageLayout fills the layout from a master page and its
 * page-layout style in millimetres, and OdsPageLayoutXml and OdsMasterPageContent write both back.
 * The document's top and bottom margins reach the header and footer, while the layout's margins
 * mark where the body starts, so reading adds the header height and spacing and writing subtracts
 * them.
 */
#include "formats/ods/ods_page_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "formats/ods/ods_common.h"
#include "formats/xml/xml_text.h"

namespace cellora::ods {

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The length is parsed in points and converted at 72 points and 25.4 mm per inch.
constexpr double kMmPerPoint = 25.4 / 72;

// On failure mm is left untouched, which ReadOdsPageLayout relies on to keep earlier values for
// missing attributes.
bool LengthMm(const pugi::xml_node& node, const char* attribute, double& mm) {
  double points = 0;
  if (!ParseOdsLength(node.attribute(attribute).value(), points)) return false;
  mm = points * kMmPerPoint;
  return true;
}

// Millimetres to centimetres with three decimals, e.g. 25.4 gives "2.540cm".
std::string Cm(double mm) { return fmt::format("{:.3f}cm", mm / 10); }

// --- Codes to regions ---------------------------------------------------------------------------

// One region's paragraphs as markup, built code by code.
struct TRegion {
  // Markup holds finished paragraphs and Paragraph the open one; Any turns on only with text or a
  // field, so a region with only line breaks is not written.
  std::string Markup;
  std::string Paragraph;
  bool Any = false;
  void Text(std::string_view text) {
    AppendXMLEscaped(Paragraph, text);
    Any = true;
  }
  void Field(std::string_view markup) {
    Paragraph += markup;
    Any = true;
  }
  // Closes the paragraph even when it is empty, so every line break gives one paragraph.
  void Break() {
    Markup += "<text:p>" + Paragraph + "</text:p>";
    Paragraph.clear();
  }
};

// Text goes to the region chosen by the last section code. Example: "&Lleft&Rp. &P" gives a left
// region "left" and a right region "p. " followed by a page-number field.
void CodesToRegions(std::string_view codes, std::array<TRegion, 3>& regions) {
  size_t section = 1;  // text before a section code is centred
  for (size_t i = 0; i < codes.size(); ++i) {
    const char c = codes[i];
    if (c == '\n') {
      regions[section].Break();
      continue;
    }
    if (c != '&') {  // the run of text up to the next code or line break
      size_t end = codes.find_first_of("&\n", i);
      if (end == std::string_view::npos) end = codes.size();
      regions[section].Text(codes.substr(i, end - i));
      // The loop's own increment then lands on the code or line break at end.
      i = end - 1;
      continue;
    }
    // A lone '&' at the very end is kept as text.
    if (i + 1 == codes.size()) {
      regions[section].Text("&");
      break;
    }
    const char code = codes[++i];
    TRegion& r = regions[section];
    switch (code) {
      case '&': r.Text("&"); break;
      // Switching regions does not close a paragraph; later text joins the open paragraph of that
      // region.
      case 'L': case 'l': section = 0; break;
      case 'C': case 'c': section = 1; break;
      case 'R': case 'r': section = 2; break;
      case 'P': case 'p': r.Field("<text:page-number>1</text:page-number>"); break;
      case 'N': case 'n': r.Field("<text:page-count>1</text:page-count>"); break;
      case 'D': case 'd': r.Field("<text:date />"); break;
      case 'T': case 't': r.Field("<text:time />"); break;
      case 'A': case 'a': r.Field("<text:sheet-name>??" "?</text:sheet-name>"); break;
      case 'F': case 'f': r.Field("<text:file-name text:display=\"name-and-extension\">??" "?</text:file-name>"); break;
      case 'Z': case 'z': r.Field("<text:file-name text:display=\"path\">??" "?</text:file-name>"); break;
      case '"': {  // a font name and style: not carried
        size_t end = codes.find('"', i + 1);
        // An unterminated quote consumes the rest of the codes.
        i = end == std::string_view::npos ? codes.size() : end;
        break;
      }
      // Skips the six characters after the code.
      case 'K': case 'k': i = std::min(codes.size(), i + 6); break;  // a colour
      default:
        // Every digit after the first is skipped along with it.
        if (code >= '0' && code <= '9') {  // a font size
          while (i + 1 < codes.size() && codes[i + 1] >= '0' && codes[i + 1] <= '9') ++i;
        } else if (!std::strchr("BIUESXYOHGbiuesxyohg", code)) {
          // An unknown letter keeps both characters, e.g. "&Q" stays "&Q" as text.
          r.Text(codes.substr(i - 1, 2));  // not a code: the text as written
        }
        break;  // bold, italic, underline, pictures and other switches are not carried
    }
  }
  // Every region is closed, used or not; HeaderFooterRegions leaves out those without Any.
  for (TRegion& r : regions) r.Break();
}

// --- Regions to codes ---------------------------------------------------------------------------

void AppendCodes(const pugi::xml_node& node, std::string& out) {
  // A literal '&' is doubled so CodesToRegions reads it back as one. Unknown elements such as
  // spans are walked recursively so their text survives.
  for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
      for (const char* p = n.value(); *p; ++p) {
        if (*p == '&') out += '&';
        out += *p;
      }
      continue;
    }
    if (n.type() != pugi::node_element) continue;
    const char* name = n.name();
    if (Is(name, "text:page-number")) out += "&P";
    else if (Is(name, "text:page-count")) out += "&N";
    else if (Is(name, "text:date")) out += "&D";
    else if (Is(name, "text:time")) out += "&T";
    else if (Is(name, "text:sheet-name")) out += "&A";
    else if (Is(name, "text:file-name") || Is(name, "text:title")) {
      const char* display = n.attribute("text:display").value();
      // "full" gives path and name codes, "path" only the path, and any other value the name.
      out += Is(display, "full") ? "&Z&F" : Is(display, "path") ? "&Z" : "&F";
    } else if (Is(name, "text:s")) {
      // A space run writes at least one blank and at most 1000.
      int count = std::max(1, std::atoi(n.attribute("text:c").value()));
      out.append(static_cast<size_t>(std::min(count, 1000)), ' ');
    } else if (Is(name, "text:tab")) out += '\t';
    else if (Is(name, "text:line-break")) out += '\n';
    else AppendCodes(n, out);
  }
}

// Paragraphs are joined with '\n', matching the line breaks CodesToRegions turns into paragraphs.
std::string ParagraphsCodes(const pugi::xml_node& region) {
  std::string out;
  bool first = true;
  for (pugi::xml_node p = region.child("text:p"); p; p = p.next_sibling("text:p")) {
    if (!first) out += '\n';
    first = false;
    AppendCodes(p, out);
  }
  return out;
}

// A missing node is not displayed; a present one is unless display is "false", so a missing
// attribute counts as shown.
bool Displayed(const pugi::xml_node& part) {
  return part && !Is(part.attribute("style:display").value(), "false");
}

}  // namespace

// Regions are written left, centre, right, each with its code and only when it has text, e.g. a
// right region "x" alone gives "&Rx". A part without any region element has its own paragraphs
// read as centre text.
std::string HeaderFooterCodes(const pugi::xml_node& part) {
  if (!Displayed(part)) return {};
  static constexpr const char* kRegions[] = {"style:region-left", "style:region-center", "style:region-right"};
  static constexpr const char* kCodes[] = {"&L", "&C", "&R"};
  std::string out;
  bool regions = false;
  for (int i = 0; i < 3; ++i) {
    pugi::xml_node region = part.child(kRegions[i]);
    if (!region) continue;
    regions = true;
    std::string text = ParagraphsCodes(region);
    if (!text.empty()) out += kCodes[i] + text;
  }
  if (!regions) {
    std::string text = ParagraphsCodes(part);
    if (!text.empty()) out = "&C" + text;
  }
  return out;
}

// Empty codes give an empty string; regions that got neither text nor fields are left out.
std::string HeaderFooterRegions(std::string_view codes) {
  if (codes.empty()) return {};
  std::array<TRegion, 3> regions;
  CodesToRegions(codes, regions);
  static constexpr const char* kRegions[] = {"style:region-left", "style:region-center", "style:region-right"};
  std::string out;
  for (int i = 0; i < 3; ++i) {
    if (!regions[i].Any) continue;
    out += std::string("<") + kRegions[i] + ">" + regions[i].Markup + "</" + kRegions[i] + ">";
  }
  return out;
}

// The page-layout style is found by the master's page-layout-name. If none matches, every read
// from the null node fails: lengths, orientation and scaling keep their earlier values, while
// centring and print flags become false.
void ReadOdsPageLayout(const pugi::xml_node& master, const pugi::xml_node& layouts, TsPageLayout& layout) {
  pugi::xml_node style =
      layouts.find_child_by_attribute("style:page-layout", "style:name", master.attribute("style:page-layout-name").value());
  pugi::xml_node props = style.child("style:page-layout-properties");
  double mm = 0;
  if (LengthMm(props, "fo:page-width", mm)) layout.PageWidth = mm;
  if (LengthMm(props, "fo:page-height", mm)) layout.PageHeight = mm;
  // The paper is held upright; the orientation turns it.
  if (layout.PageWidth > layout.PageHeight) std::swap(layout.PageWidth, layout.PageHeight);
  const char* orientation = props.attribute("style:print-orientation").value();
  if (Is(orientation, "landscape")) layout.Orientation = spoLandscape;
  else if (Is(orientation, "portrait")) layout.Orientation = spoPortrait;
  // A margin without a unit or with a percentage is left as it is.
  double all = 0;
  const bool margin = LengthMm(props, "fo:margin", all);
  // Top and bottom stay local because they are the document's margins to the header and footer;
  // the region step below derives the layout's margins from them.
  double top = margin ? all : layout.TopMargin, bottom = margin ? all : layout.BottomMargin;
  if (margin) layout.LeftMargin = layout.RightMargin = all;
  // Side-specific margins override fo:margin.
  LengthMm(props, "fo:margin-top", top);
  LengthMm(props, "fo:margin-bottom", bottom);
  LengthMm(props, "fo:margin-left", layout.LeftMargin);
  LengthMm(props, "fo:margin-right", layout.RightMargin);
  if (const char* scale = props.attribute("style:scale-to").value(); *scale) {
    int percent = std::atoi(scale);
    // atoi reads "85%" as 85; only positive values are taken, capped at 1000.
    if (percent > 0) layout.ScalingPercent = static_cast<uint32_t>(std::min(percent, 1000));
  }
  // The style: attribute is preferred over the loext: one, and the value is clamped to 0..32767.
  auto pages = [&](const char* name, const char* other, uint32_t& value) {
    pugi::xml_attribute a = props.attribute(name);
    if (!a) a = props.attribute(other);
    if (!a) return false;
    value = static_cast<uint32_t>(std::clamp(a.as_int(), 0, 32767));
    return true;
  };
  const bool wide = pages("style:scale-to-X", "loext:scale-to-X", layout.FitWidth);
  const bool tall = pages("style:scale-to-Y", "loext:scale-to-Y", layout.FitHeight);
  // If only one axis is given, the other is set to 0.
  if (wide || tall) {
    layout.FitToPages = true;
    if (!wide) layout.FitWidth = 0;
    if (!tall) layout.FitHeight = 0;
  }
  const char* centring = props.attribute("style:table-centering").value();
  layout.CenterHorizontally = Is(centring, "horizontal") || Is(centring, "both");
  layout.CenterVertically = Is(centring, "vertical") || Is(centring, "both");
  // Padding with blanks lets whole words be matched, e.g. "grid charts" becomes " grid charts ".
  const std::string print = std::string(" ") + props.attribute("style:print").value() + " ";
  layout.PrintGridLines = print.find(" grid ") != std::string::npos;
  layout.PrintHeadings = print.find(" headers ") != std::string::npos;
  if (int first = props.attribute("style:first-page-number").as_int(); first > 0)
    layout.StartPageNumber = static_cast<uint32_t>(first);

  layout.Headers[hfpOdd] = HeaderFooterCodes(master.child("style:header"));
  layout.Footers[hfpOdd] = HeaderFooterCodes(master.child("style:footer"));
  // Even and first-page parts count only when shown; otherwise their slots keep their earlier
  // values.
  if (Displayed(master.child("style:header-left")) || Displayed(master.child("style:footer-left"))) {
    layout.DifferentOddEven = true;
    layout.Headers[hfpEven] = HeaderFooterCodes(master.child("style:header-left"));
    layout.Footers[hfpEven] = HeaderFooterCodes(master.child("style:footer-left"));
  }
  if (Displayed(master.child("style:header-first")) || Displayed(master.child("style:footer-first"))) {
    layout.DifferentFirst = true;
    layout.Headers[hfpFirst] = HeaderFooterCodes(master.child("style:header-first"));
    layout.Footers[hfpFirst] = HeaderFooterCodes(master.child("style:footer-first"));
  }
  // The page margin reaches to the header; the body starts below the header and its spacing.
  auto region = [&](const char* element, const char* spacing, const std::string& text, double& body, double& edge, double page) {
    // Only the odd-page header or footer text decides. Without text or properties, the body starts
    // at the page margin. Otherwise the header edge is the page margin and the body starts below
    // the height and spacing. Example: top 20 mm, height 5, spacing 2.5 give HeaderMargin 20 and
    // TopMargin 27.5.
    pugi::xml_node p = style.child(element).child("style:header-footer-properties");
    if (text.empty() || !p) {
      body = page;
      return;
    }
    double height = 0, gap = 0;
    // min-height is used when svg:height is missing; with neither the height stays 0.
    if (!LengthMm(p, "svg:height", height)) LengthMm(p, "fo:min-height", height);
    LengthMm(p, spacing, gap);
    edge = page;
    body = page + height + gap;
  };
  region("style:header-style", "fo:margin-bottom", layout.Headers[hfpOdd], layout.TopMargin, layout.HeaderMargin, top);
  region("style:footer-style", "fo:margin-top", layout.Footers[hfpOdd], layout.BottomMargin, layout.FooterMargin, bottom);
}

std::string OdsPageLayoutXml(const std::string& name, const TsPageLayout& layout) {
  // A header counts as used if any of its three texts is set; the same goes for footers.
  const bool header = !layout.Headers[hfpOdd].empty() || !layout.Headers[hfpEven].empty() || !layout.Headers[hfpFirst].empty();
  const bool footer = !layout.Footers[hfpOdd].empty() || !layout.Footers[hfpEven].empty() || !layout.Footers[hfpFirst].empty();
  std::string out = "<style:page-layout style:name=\"" + XMLEscape(name, true) + "\"><style:page-layout-properties";
  double width = layout.PageWidth, height = layout.PageHeight;
  if (width > 0 && height > 0) {
    // Width and height are swapped so landscape is written wider than tall and any other
    // orientation upright, e.g. 210 by 297 landscape writes 297 by 210.
    if ((layout.Orientation == spoLandscape) != (width > height)) std::swap(width, height);
    out += " fo:page-width=\"" + Cm(width) + "\" fo:page-height=\"" + Cm(height) + "\"";
  }
  if (layout.Orientation != spoDefault)
    out += std::string(" style:print-orientation=\"") + (layout.Orientation == spoLandscape ? "landscape" : "portrait") + "\"";
  // With a header the document's margin is the header edge, the reverse of what ReadOdsPageLayout
  // does.
  out += " fo:margin-top=\"" + Cm(header ? layout.HeaderMargin : layout.TopMargin) + "\"";
  out += " fo:margin-bottom=\"" + Cm(footer ? layout.FooterMargin : layout.BottomMargin) + "\"";
  out += " fo:margin-left=\"" + Cm(layout.LeftMargin) + "\" fo:margin-right=\"" + Cm(layout.RightMargin) + "\"";
  // Fitting to pages wins over a scaling percent, and 100% writes no scale.
  if (layout.FitToPages)
    out += fmt::format(" style:scale-to-X=\"{}\" style:scale-to-Y=\"{}\"", layout.FitWidth, layout.FitHeight);
  else if (layout.ScalingPercent != 100)
    out += fmt::format(" style:scale-to=\"{}%\"", layout.ScalingPercent);
  if (layout.CenterHorizontally || layout.CenterVertically)
    out += std::string(" style:table-centering=\"") +
           (layout.CenterHorizontally && layout.CenterVertically ? "both" : layout.CenterHorizontally ? "horizontal" : "vertical") + "\"";
  if (layout.PrintGridLines || layout.PrintHeadings) {
    out += " style:print=\"";
    if (layout.PrintHeadings) out += "headers ";
    if (layout.PrintGridLines) out += "grid ";
    // Once the attribute is written it also lists the other printed items so they keep printing;
    // with neither flag it is left out.
    out += "annotations objects charts drawings zero-values\"";
  }
  if (layout.StartPageNumber > 0) out += fmt::format(" style:first-page-number=\"{}\"", layout.StartPageNumber);
  out += " />";
  // The header's height and spacing fill the space between the header margin and the body.
  auto region = [&](const char* element, const char* spacing, bool on, double body, double edge) {
    // The style element is always written; properties follow only when used. The body-to-edge
    // distance, at least 0.1 mm, becomes the minimum height with zero spacing, e.g. 27.5 and 20
    // give "0.750cm", which reads back to the same body start.
    out += std::string("<") + element + ">";
    if (on)
      out += std::string("<style:header-footer-properties fo:min-height=\"") + Cm(std::max(body - edge, 0.1)) +
             "\" fo:margin-left=\"0cm\" fo:margin-right=\"0cm\" " + spacing + "=\"0cm\" />";
    out += std::string("</") + element + ">";
  };
  region("style:header-style", "fo:margin-bottom", header, layout.TopMargin, layout.HeaderMargin);
  region("style:footer-style", "fo:margin-top", footer, layout.BottomMargin, layout.FooterMargin);
  out += "</style:page-layout>";
  return out;
}

// Unused parts are written with display="false", which Displayed reads as absent. Left parts are
// always written but hidden unless odd and even pages differ, and first-page parts are written
// only when needed.
std::string OdsMasterPageContent(const TsPageLayout& layout) {
  std::string out;
  auto part = [&](const char* element, const std::string& codes, bool used) {
    if (!used) {
      out += std::string("<") + element + " style:display=\"false\" />";
      return;
    }
    out += std::string("<") + element + ">" + HeaderFooterRegions(codes) + "</" + element + ">";
  };
  auto any = [](const std::array<std::string, 3>& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const std::string& s) { return !s.empty(); });
  };
  const bool header = any(layout.Headers), footer = any(layout.Footers);
  part("style:header", layout.Headers[hfpOdd], header);
  part("style:header-left", layout.Headers[hfpEven], header && layout.DifferentOddEven);
  if (header && layout.DifferentFirst) part("style:header-first", layout.Headers[hfpFirst], true);
  part("style:footer", layout.Footers[hfpOdd], footer);
  part("style:footer-left", layout.Footers[hfpEven], footer && layout.DifferentOddEven);
  if (footer && layout.DifferentFirst) part("style:footer-first", layout.Footers[hfpFirst], true);
  return out;
}

}  // namespace cellora::ods
