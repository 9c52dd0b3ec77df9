// Hyperlink targets: internal ("#" + cell address, optionally sheet-qualified) or an external URI
// (file, web, FTP, mail), optionally followed by "#" and a bookmark.
#pragma once

#include <string>
#include <string_view>

namespace cellora {

// The text before the first "#" is the base, the text after it the bookmark.
void SplitHyperlink(std::string_view target, std::string& base, std::string& bookmark);

// "file:///C:/dir/a%20b.xlsx" -> "C:/dir/a b.xlsx" ("/" is this platform's path delimiter);
// "file:///home/x" -> "/home/x". A text without the "file:" scheme is returned unchanged.
std::string FileURIToFileName(std::string_view uri);

// The target with the sheet name of an internal link quoted when it holds a space:
// "#My Sheet!B2" -> "#'My Sheet'!B2".
std::string NormalizeHyperlinkTarget(std::string_view target);

// The target as it may be shown: a password in it ("ftp://user:secret@host") becomes "***".
std::string MaskHyperlinkPassword(std::string_view target);

// What an empty cell with this hyperlink shows (a password masked): a file URI as a local file name (plus
// "#bookmark"), otherwise the whole target when its base is not empty, else the bookmark alone
// (so "#Sheet1!A1" shows "Sheet1!A1").
std::string HyperlinkDisplayText(std::string_view target);

// The text an emptied hyperlink cell gets: the target (a password masked), a file URI as a local
// file name.
std::string HyperlinkTargetAsText(std::string_view target);

}  // namespace cellora
