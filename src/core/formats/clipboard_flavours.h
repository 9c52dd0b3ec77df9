// The flavours a copied block travels in on the system clipboard, and back: our own (the whole
// block, exactly), an HTML table (for word processors, mail and other spreadsheets), and
// tab-separated text (displayed values, or formulas for the custom pair).
#pragma once

#include <string>
#include <string_view>

#include "model/clipboard_block.h"

namespace cellora {

class TsWorkbook;

// Our own flavour: the block's cells, formats, merges, comments and hyperlinks as an XLSX
// package behind a short header with the copied rectangle and the source sheet.
std::string SerializeBlock(const TsClipboardBlock& block);
// False when `bytes` is not our flavour or cannot be read.
bool DeserializeBlock(std::string_view bytes, TsClipboardBlock& block);

// Tab-separated lines of the block's displayed values. A field holding a tab, a line break or a
// double quote is quoted ("..." with inner quotes doubled). With `formulas`, formula cells give
// "=" and their formula text instead (the custom pair).
std::string BlockToText(const TsClipboardBlock& block, bool formulas = false);
// A block from tab-separated text (quoted fields may span lines). Values are typed as in a cell
// with `like`'s number settings; with `formulasAsText` a field starting with "=" is a formula and
// every other field is kept as text (the custom pair). Trailing blank lines are dropped; an empty
// text gives an empty block.
TsClipboardBlock BlockFromText(std::string_view text, const TsWorkbook& like,
                               bool formulasAsText = false);

// The text block of "Paste (Custom)" standing where it was copied: its cells as they came (texts,
// and formulas as written), in a block whose area starts at (originRow, originCol), so that a
// paste shifts the formulas by the distance from there.
TsClipboardBlock PlaceCustomBlock(const TsClipboardBlock& text, const TsWorkbook& like, uint32_t originRow,
                                  uint32_t originCol);

// An HTML document with one table of the block's displayed values, with bold, italic,
// underline, font colour, background, alignment and merged cells.
std::string BlockToHtml(const TsClipboardBlock& block);
// The first table of an HTML text (as browsers, word processors and spreadsheets put it on the
// clipboard): one cell per td/th, colspan and rowspan as merged ranges, line breaks from <br>,
// entities decoded, numbers from a cell's value attribute when it has one, bold, italic and
// underline kept. False when there is no table.
bool BlockFromHtml(std::string_view html, const TsWorkbook& like, TsClipboardBlock& block);

}  // namespace cellora
