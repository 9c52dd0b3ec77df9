// Typed text with simple markup: <b>, <strong>, <i>, <em>, <u>, <ins>, <s>, <del>, <sub>, <sup>,
// <font face=".." size=".." color=".."> and their closing tags, and <br> as a line break.
// Runs start at a character (code point) index of the plain text, counted from 0; each names a
// font of the workbook (added when missing). Text without tags comes back unchanged, without runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/cells.h"

namespace cellora {

class TsWorkbook;

void HTMLToRichText(TsWorkbook& book, const TsFont& cellFont, std::string_view html,
                    std::string& plainText, std::vector<TsRichTextParam>& runs);

}  // namespace cellora
