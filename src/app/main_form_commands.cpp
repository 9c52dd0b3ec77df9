/*
 * Holds the main window's fixed user-interface data as static tables: the command list, the menu
 * bar layout, two toolbars, a named color palette and a command-to-icon-name map, plus a helper
 * that fills a combobox from the palette. Commands are keyed by string names, and menus, toolbars
 * and the icon map refer to commands by those names rather than holding them. Menus are flat item
 * lists in which Sub and End pairs open and close submenus. Each accessor builds its table on its
 * first call and then hands back a reference to that same table, so callers can keep the
 * references for the life of the program. Names beginning with Tb or Cb appear only in the
 * toolbars and the icon map, not in the command table.
 */
#include "main_form_commands.h"

#include <QColor>
#include <QComboBox>
#include <QPixmap>
#include <map>
#include <string_view>

namespace cellora::app {

namespace {
// Values for the fifth field of every command entry: -1 for commands given no state, and 0 or 1 as
// the starting value of the others; for example AcFontBold starts at 0 and AcWorksheetShowGrid at
// 1.
constexpr int kPlain = -1, kOff = 0, kOn = 1;
// Passed as the last field of every entry in the command table, so that field is true for all of
// them.
constexpr bool kReady = true;
}  // namespace

// Returns the full command list, grouped by the menu headings in the comments below; menus and
// toolbars look commands up by the first field of these entries.
const std::vector<TCommandDef>& MainFormActionDefs() {
  // Fields in order are name, caption, hint, shortcut, starting state and the ready flag; an
  // ampersand in a caption marks the Qt mnemonic letter (E&xit underlines x), and a newline inside
  // a hint splits it over several lines. Empty strings fill the slots where an entry has no hint
  // or no shortcut, which is the case for most of the toggle entries. The initializer runs only on
  // the first call, and the language guarantees a single initialization even when first calls
  // happen at once on several threads.
  static const std::vector<TCommandDef> kDefs = {
      // File
      {"AcFileNew", "New...", "New spreadsheet", "", kPlain, kReady},
      {"AcFileOpen", "&Open ...", "Open spreadsheet file", "Ctrl+O", kPlain, kReady},
      {"acFileSave", "Save", "Save spreadsheet", "Ctrl+S", kPlain, kReady},
      {"AcFileSaveAs", "Save &as ...", "Save spreadsheet as", "Ctrl+Shift+S", kPlain, kReady},
      {"AcFileExport", "Export as",
       "Save copy of the current document, in chosen format.\nTypically, use this action to export "
       "the spreadsheet into a csv file,\nwith calculated formulas, i.e. results of calculation.",
       "", kPlain, kReady},
      {"AcFileExit", "E&xit", "Exit", "Alt+X", kPlain, kReady},
      // Edit
      {"AcUndo", "Undo", "Undo the last change", "Ctrl+Z", kPlain, kReady},
      {"AcRedo", "Redo", "Redo the last undone change", "Ctrl+Y", kPlain, kReady},
      {"AcCopy", "Copy", "Copy", "Ctrl+C", kPlain, kReady},
      {"AcCut", "Cut", "Cut", "Ctrl+X", kPlain, kReady},
      {"AcPasteAll", "Paste all", "Paste all", "Ctrl+V", kPlain, kReady},
      {"AcPasteValue", "Paste value", "Paste value", "", kPlain, kReady},
      {"AcPasteFormula", "Paste formula", "Paste formula", "", kPlain, kReady},
      {"AcPasteFormat", "Paste format", "Paste format", "", kPlain, kReady},
      {"AcCopyFormat", "Copy format", "Copy format", "", kPlain, kReady},
      {"AcFillDown", "Fill down", "Copy the first row of the selection into the others", "Ctrl+D", kPlain, kReady},
      {"AcFillRight", "Fill right", "Copy the first column of the selection into the others", "Ctrl+R", kPlain,
       kReady},
      {"AcSearch", "Search...", "Search for cells", "Ctrl+F", kPlain, kReady},
      {"AcReplace", "Replace...", "Search and replace text in cells", "Ctrl+H", kPlain, kReady},
      {"AcSort", "Sort...", "Sort selected range", "", kPlain, kReady},
      {"AcSortColAsc", "Sort column only (ascending)", "Sort current column in ascending order", "", kPlain, kReady},
      {"AcCopyCustom", "Copy (Custom)", "This custom copy action enables\ncopying of PERPLEXITY formula.",
       "Ctrl+Alt+C", kPlain, kReady},
      {"AcPasteCustom", "Paste (Custom)", "This custom paste action enables\npasting of PERPLEXITY formula.",
       "Ctrl+Alt+V", kPlain, kReady},
      // Worksheet
      {"AcAddWorksheet", "Add...", "Add worksheet", "", kPlain, kReady},
      {"AcDeleteWorksheet", "Delete", "Delete worksheet", "", kPlain, kReady},
      {"AcRenameWorksheet", "Rename...", "Rename worksheet", "", kPlain, kReady},
      {"AcWorksheetProtection", "Worksheet protection...", "", "", kOff, kReady},
      {"AcZoom30", "30%", "Zoom factor 30%", "", kPlain, kReady},
      {"AcZoom50", "50%", "Zoom factor 50%", "", kPlain, kReady},
      {"AcZoom75", "75%", "Zoom factor 75%", "", kPlain, kReady},
      {"AcZoom90", "90%", "Zoom factor 90%", "", kPlain, kReady},
      {"AcZoom100", "100%", "Zoom factor 100%", "", kPlain, kReady},
      {"AcZoom150", "150%", "Zoom factor 150%", "", kPlain, kReady},
      {"AcZoom200", "200%", "Zoom factor 200%", "", kPlain, kReady},
      {"AcZoom300", "300%", "Zoom factor 300%", "", kPlain, kReady},
      {"AcZoom500", "500%", "Zoom factor 500%", "", kPlain, kReady},
      {"AcZoomMore", "More...", "Zoom worksheet", "", kPlain, kReady},
      {"AcWorksheetShowGrid", "Show grid lines", "", "", kOn, kReady},
      {"AcWorksheetShowHeaders", "Show headers", "", "", kOn, kReady},
      {"AcShowPageBreaks", "Show page breaks", "", "", kOn, kReady},
      {"AcWorksheetRTL", "Text direction inverted", "", "", kOff, kReady},
      {"AcRecalculateFormulas", "Recalculate Formulas",
       "Recalculate all formulas.\nBe careful if you have PERPLEXITY formula,\nbecause it will resend "
       "queries via API\nand increase your costs!",
       "", kPlain, kReady},
      {"AcRecalculateSelectedCell", "Recalculate Selected Cell", "Recalculate formula in selected cell", "",
       kPlain, kReady},
      {"AcRecalculateSelectedRange", "Recalculate Selected Range", "Recalculate formulas in selected range",
       "", kPlain, kReady},
      {"AcRecalculateStaleAICells", "Recalculate stale AI cells",
       "Ask again only the AI cells whose inputs changed since their answer was asked", "", kPlain, kReady},
      // Row
      {"AcRowAdd", "Add row", "Add row", "", kPlain, kReady},
      {"AcRowDelete", "Delete row", "Delete row", "", kPlain, kReady},
      {"AcHideRows", "Hide row(s)", "Hide selected row(s)", "", kPlain, kReady},
      {"AcShowRows", "Show row(s)", "Show row(s) previously hidden", "", kPlain, kReady},
      {"AcAddPageBreakRow", "Add page break", "Add page break above active cell", "", kPlain, kReady},
      {"AcRemovePageBreakRow", "Remove page break", "Remove page break above active cell", "", kPlain, kReady},
      {"AcFrozenRows", "Frozen rows", "", "", kOff, kReady},
      {"AcRowHeight", "Row height...", "Set height of current row", "", kPlain, kReady},
      {"AcAutoRowHeights", "Auto row heights", "Automatic row height adjustment", "", kPlain, kReady},
      // Column
      {"AcColAdd", "Add column", "Add column", "", kPlain, kReady},
      {"AcColDelete", "Delete column", "Delete column", "", kPlain, kReady},
      {"AcHideCols", "Hide column(s)", "Hide selected column(s)", "", kPlain, kReady},
      {"AcShowCols", "Show columns", "Show columns", "", kPlain, kReady},
      {"AcAddPageBreakCol", "Add page break", "Add page break before active cell", "", kPlain, kReady},
      {"AcRemovePageBreakCol", "Remove page break", "Remove page break left of active cell", "", kPlain, kReady},
      {"AcFrozenCols", "Frozen columns", "", "", kOff, kReady},
      {"AcColWidth", "Column width...", "Set width of current column", "", kPlain, kReady},
      // Cell
      {"AcBackgroundColorDialog", "Background color...", "Background color", "", kPlain, kReady},
      {"AcFontDialog", "Cell font...", "Cell font", "", kPlain, kReady},
      {"AcFontBold", "Bold", "Bold", "", kOff, kReady},
      {"AcFontItalic", "Italic", "Italic", "", kOff, kReady},
      {"AcFontUnderline", "Underlined", "Underlined", "", kOff, kReady},
      {"AcFontStrikeout", "Strike-through", "Strike-through", "", kOff, kReady},
      {"AcTextRotHor", "Horizontal text", "Horizontal text", "", kOff, kReady},
      {"AcTextRot90CW", "90° clockwise", "90° clockwise", "", kOff, kReady},
      {"AcTextRot90CCW", "90° counter-clockwise", "90° counter-clockwise", "", kOff, kReady},
      {"AcTextRotStacked", "Stacked", "Vertically stacked horizontal letters", "", kOff, kReady},
      {"AcHorAlignLeft", "Left-justified text", "Left-justified text", "", kOff, kReady},
      {"AcHorAlignCenter", "Horizontally centered text", "Horizontally centered text", "", kOff, kReady},
      {"AcHorAlignRight", "Right-justified text", "Right-justified text", "", kOff, kReady},
      {"AcVertAlignTop", "Top-aligned text", "Top-aligned text", "", kOff, kReady},
      {"AcVertAlignCenter", "Vertically centered text", "Vertically centered text", "", kOff, kReady},
      {"AcVertAlignBottom", "Bottom-aligned text", "Bottom-aligned text", "", kOff, kReady},
      {"AcWordwrap", "Word-wrap", "Word-wrapped text", "", kOff, kReady},
      {"AcNumFormatCustom", "Custom...", "Custom...", "", kPlain, kReady},
      {"AcNumFormatGeneral", "General", "General", "", kOff, kReady},
      {"AcNumFormatFixed", "Fixed", "Fixed", "", kOff, kReady},
      {"AcNumFormatFixedTh", "Fixed w/thousand separator", "Fixed w/thousand separator", "", kOff, kReady},
      {"AcNumFormatPercentage", "Percent", "Percent", "", kOff, kReady},
      {"AcNumFormatCurrency", "Currency", "Currency", "", kOff, kReady},
      {"AcNumFormatCurrencyRed", "Currency (red)", "Currency (red)", "", kOff, kReady},
      {"AcNumFormatExp", "Exponential", "Exponential", "", kOff, kReady},
      {"AcNumFormatFraction1", "Fraction (1 digit)", "Fraction (1 digit)", "", kOff, kReady},
      {"AcNumFormatFraction2", "Fraction (2 digits)", "Fraction (2 digits)", "", kOff, kReady},
      {"AcNumFormatFraction3", "Fraction (3 digits)", "Fraction (3 digits)", "", kOff, kReady},
      {"AcNumFormatDateTime", "Date and time", "Date and time", "", kOff, kReady},
      {"AcNumFormatLongDate", "Long date", "Long date", "", kOff, kReady},
      {"AcNumFormatShortDate", "Short date", "Short date", "", kOff, kReady},
      {"AcNumFormatDayMonth", "Day and month", "Day and month", "", kOff, kReady},
      {"AcNumFormatMonthYear", "Month and year", "Month and year", "", kOff, kReady},
      {"AcNumFormatLongTime", "Long time", "Long time", "", kOff, kReady},
      {"AcNumFormatShortTime", "Short time", "Short time", "", kOff, kReady},
      {"AcNumFormatLongTimeAM", "Long time AM/PM", "Long time AM/PM", "", kOff, kReady},
      {"AcNumFormatShortTimeAM", "Short time AM/PM", "Short time AM/PM", "", kOff, kReady},
      {"AcNumFormatTimeInterval", "Time interval", "Time interval", "", kOff, kReady},
      {"AcNumFormatText", "Text", "Text", "", kOff, kReady},
      {"AcDecimalsInc", "More decimals", "More decimals", "", kPlain, kReady},
      {"AcDecimalsDec", "Less decimals", "Less decimals", "", kPlain, kReady},
      {"AcBorderNone", "(none)", "No borders", "", kPlain, kReady},
      {"AcBorderTop", "Top", "Top", "", kPlain, kReady},
      {"AcBorderHCenter", "Inner horizontal", "Inner horizontal", "", kPlain, kReady},
      {"AcBorderBottom", "Bottom", "Bottom", "", kPlain, kReady},
      {"AcBorderBottomThick", "Bottom thick", "Bottom thick", "", kPlain, kReady},
      {"AcBorderBottomDbl", "Bottom double", "Bottom double", "", kPlain, kReady},
      {"AcBorderTopBottomThick", "Top & bottom thick", "Top & bottom thick", "", kPlain, kReady},
      {"AcBorderTopBottomDbl", "Top and double bottom", "Top and double bottom", "", kPlain, kReady},
      {"AcBorderAllHor", "All horizontal", "All horizontal", "", kPlain, kReady},
      {"AcBorderLeft", "Left", "Left", "", kPlain, kReady},
      {"AcBorderRight", "Right", "Right", "", kPlain, kReady},
      {"AcBorderVCenter", "Inner vertical", "Inner vertical", "", kPlain, kReady},
      {"AcBorderAllVert", "All vertical", "All vertical", "", kPlain, kReady},
      {"AcBorderDiagUp", "Diagonal up", "Diagonal up", "", kPlain, kReady},
      {"AcBorderDiagDown", "Diagonal down", "Diagonal down", "", kPlain, kReady},
      {"AcBorderAllOuter", "All outer (thin)", "All outer (thin)", "", kPlain, kReady},
      {"AcBorderAllOuterThick", "All outer (thick)", "All outer (thick)", "", kPlain, kReady},
      {"AcBorderAll", "All", "All", "", kPlain, kReady},
      {"AcMergeCells", "Merge/unmerge", "Merge/unmerge cells", "", kOff, kReady},
      {"AcCellProtection", "Protect cell", "Protect cell", "", kOff, kReady},
      {"AcCellHideFormulas", "Hide formulas", "Hide formulas", "", kOff, kReady},
      {"AcClearFormat", "AcClearFormat", "Clear format", "", kPlain, kReady},
      {"AcCommentNew", "New comment", "New comment", "", kPlain, kReady},
      {"AcCommentEdit", "Edit comment...", "Edit comment...", "", kPlain, kReady},
      {"AcCommentDelete", "Delete comment", "Delete comment", "", kPlain, kReady},
      {"AcHyperlinkNew", "New hyperlink...", "Add hyperlink to active cell", "Ctrl+K", kPlain, kReady},
      {"AcHyperlinkEdit", "Edit hyperlink...", "Edit hyperlink of selected cell", "", kPlain, kReady},
      {"AcHyperlinkDelete", "Delete hyperlink", "Delete hyperlink from selected cell", "", kPlain, kReady},
      // View
      {"AcShowGridLines", "Grid lines", "", "", kOn, kReady},
      {"AcShowHeaders", "Show column/row headers", "", "", kOn, kReady},
      {"AcViewInspector", "Inspector", "", "", kOff, kReady},
      // Settings
      {"AcSettingsFormatSettings", "Number format settings...", "Define number format settings", "", kPlain, kReady},
      {"AcSettingsCSVParams", "CSV parameters...", "Parameters for CSV files", "", kPlain, kReady},
      {"AcSettingsCurrency", "Currency symbols...", "Define currency symbols", "", kPlain, kReady},
      {"AcSettingsReadFormulas", "Read formulas", "", "", kOn, kReady},
      {"AcSettingsAutoUpdateRowheights", "Update row heights after loading",
       "Automatically update the row heights", "", kOff, kReady},
      {"AcSettingsAutoDetectCellType", "Automatically detect cell type",
       "Automatically detect the type of the cell content.", "", kOn, kReady},
      {"AcPerplexitySettings", "Perplexity AI API Settings", "Settings for Perplexity AI", "", kPlain, kReady},
      {"AcAskLocalSettings", "Local AI API Settings", "Settings for locally installed AI (by Ollama)", "",
       kPlain, kReady},
      {"AcAIRequestSettings", "AI Request Settings",
       "Parallel requests per AI service, and when recalculating all AI cells asks first", "", kPlain, kReady},
      {"AcSettingsDeferCalculation", "Defer Formula Calculation", "", "", kOff, kReady},
  };
  // The reference points at the function-local static, so it stays valid after return and every
  // call sees the same vector.
  return kDefs;
}

namespace {

// Short builders that keep the menu tables readable; this form makes a plain command item that
// carries only the command name, leaving caption and hint to come from the command's own entry.
TMenuItemDef A(const char* name) { return {miAction, name}; }
// Command item that also carries its own caption and hint; only the AcShowCols entry in the Column
// menu uses it, giving "Show column(s)" where the command table says "Show columns".
TMenuItemDef A(const char* name, const char* caption, const char* hint) { return {miAction, name, caption, hint}; }
// A separator carries no name, so its name field is null.
TMenuItemDef Sep() { return {miSeparator, nullptr}; }
// Opens a submenu with its own name and caption; every item after it, up to the matching End,
// belongs to that submenu.
TMenuItemDef Sub(const char* name, const char* caption) { return {miSubmenu, name, caption}; }
// Closes the most recently opened submenu; each Sub must be followed by exactly one End, or the
// items after it land at the wrong level.
TMenuItemDef End() { return {miEndSubmenu, nullptr}; }

}  // namespace

// Returns the menu bar layout, one entry per top-level menu in the order given, each with a name,
// a caption and a flat item list.
const std::vector<TMenuDef>& MainMenuDefs() {
  // Submenus are bracketed inline: in the Worksheet menu, Sub("MnuWorksheetZoom") through End()
  // puts the zoom commands from AcZoom30 to AcZoomMore, with their separators, into the Zoom
  // submenu, and AcWorksheetShowGrid after End() is back at the Worksheet level. The recent-files
  // submenu has a Sub directly followed by End, so it holds no items in this table. A command name
  // may appear in more than one menu, as AcShowPageBreaks and the zoom commands do, and those
  // items name the same command entry.
  static const std::vector<TMenuDef> kMenus = {
      {"MnuFile", "File",
       {A("AcFileNew"), A("AcFileOpen"), Sub("MnuFileReopen", "Recently opened files"), End(), Sep(),
        A("acFileSave"), A("AcFileSaveAs"), A("AcFileExport"), Sep(), A("AcFileExit")}},
      {"MnuEdit", "Edit",
       {A("AcUndo"), A("AcRedo"), Sep(), A("AcCopy"), A("AcCut"), A("AcPasteAll"), A("AcPasteValue"), A("AcPasteFormula"), A("AcPasteFormat"),
        A("AcCopyFormat"), Sep(), A("AcFillDown"), A("AcFillRight"), Sep(), A("AcSearch"), A("AcReplace"), Sep(), A("AcSort"), A("AcSortColAsc"), Sep(), A("AcCopyCustom"),
        A("AcPasteCustom")}},
      {"MnuWorksheet", "Worksheet",
       {A("AcAddWorksheet"), A("AcDeleteWorksheet"), Sep(), A("AcRenameWorksheet"), A("AcWorksheetProtection"),
        Sep(), Sub("MnuWorksheetZoom", "Zoom"), A("AcZoom30"), A("AcZoom50"), A("AcZoom75"), A("AcZoom90"),
        Sep(), A("AcZoom100"), Sep(), A("AcZoom150"), A("AcZoom200"), A("AcZoom300"), Sep(), A("AcZoomMore"),
        End(), A("AcWorksheetShowGrid"), A("AcWorksheetShowHeaders"), A("AcShowPageBreaks"),
        A("AcWorksheetRTL"), Sep(), A("AcRecalculateFormulas"), A("AcRecalculateSelectedCell"),
        A("AcRecalculateSelectedRange"), A("AcRecalculateStaleAICells")}},
      {"MnuRow", "Row",
       {A("AcRowAdd"), A("AcRowDelete"), Sep(), A("AcHideRows"), A("AcShowRows"), Sep(), A("AcAddPageBreakRow"),
        A("AcRemovePageBreakRow"), Sep(), A("AcFrozenRows"), Sep(), A("AcRowHeight"), A("AcAutoRowHeights")}},
      {"MnuColumn", "Column",
       {A("AcColAdd"), A("AcColDelete"), Sep(), A("AcHideCols"),
        A("AcShowCols", "Show column(s)", "Show hidden column(s) within selection"), Sep(),
        A("AcAddPageBreakCol"), A("AcRemovePageBreakCol"), Sep(), A("AcFrozenCols"), Sep(), A("AcColWidth")}},
      {"MnuCell", "Cell",
       {A("AcBackgroundColorDialog"), Sub("MnuCellFont", "Font"), A("AcFontDialog"), Sep(), A("AcFontBold"),
        A("AcFontItalic"), A("AcFontUnderline"), A("AcFontStrikeout"), End(),
        Sub("MnuCellTextRotation", "Text rotation"), A("AcTextRotHor"), A("AcTextRot90CW"),
        A("AcTextRot90CCW"), A("AcTextRotStacked"), End(),
        Sub("MnuCellHorAlignment", "Horizontal text alignment"), A("AcHorAlignLeft"), A("AcHorAlignCenter"),
        A("AcHorAlignRight"), End(), Sub("MnuCellVertAlignment", "Vertical text alignment"),
        A("AcVertAlignTop"), A("AcVertAlignCenter"), A("AcVertAlignBottom"), End(),
        Sub("MnuCellNumberFormat", "Number format"), A("AcNumFormatGeneral"), A("AcNumFormatFixed"),
        A("AcNumFormatFixedTh"), A("AcNumFormatPercentage"), A("AcNumFormatCurrency"),
        A("AcNumFormatCurrencyRed"), A("AcNumFormatExp"), A("AcNumFormatFraction1"), A("AcNumFormatFraction2"),
        A("AcNumFormatFraction3"), Sep(), A("AcNumFormatDateTime"), A("AcNumFormatLongDate"),
        A("AcNumFormatShortDate"), A("AcNumFormatDayMonth"), A("AcNumFormatMonthYear"), Sep(),
        A("AcNumFormatLongTime"), A("AcNumFormatShortTime"), A("AcNumFormatLongTimeAM"),
        A("AcNumFormatShortTimeAM"), A("AcNumFormatTimeInterval"), Sep(), A("AcNumFormatText"), Sep(),
        A("AcNumFormatCustom"), End(), Sep(), Sub("MnuCellComments", "Comments"), A("AcCommentNew"),
        A("AcCommentEdit"), A("AcCommentDelete"), End(), Sub("MnuCellHyperlinks", "Hyperlinks"),
        A("AcHyperlinkNew"), A("AcHyperlinkEdit"), A("AcHyperlinkDelete"), End()}},
      {"MnuView", "View",
       {A("AcShowGridLines"), A("AcShowHeaders"), A("AcShowPageBreaks"), Sep(), Sub("MnuViewZoom", "Zoom"),
        A("AcZoom30"), A("AcZoom50"), A("AcZoom75"), A("AcZoom90"), A("AcZoom100"), A("AcZoom150"),
        A("AcZoom200"), A("AcZoom300"), A("AcZoom500"), End(), Sep(), A("AcViewInspector")}},
      {"MnuSettings", "Settings",
       {A("AcSettingsFormatSettings"), A("AcSettingsCSVParams"), A("AcSettingsCurrency"), Sep(),
        A("AcSettingsReadFormulas"), A("AcSettingsAutoUpdateRowheights"), A("AcSettingsAutoDetectCellType"),
        Sep(), A("AcPerplexitySettings"), Sep(), A("AcAskLocalSettings"), A("AcAIRequestSettings"), Sep(),
        A("AcSettingsDeferCalculation")}},
  };
  // Same lifetime rule as the command table: a static built once and returned by reference.
  return kMenus;
}

// Returns the items of the upper toolbar in display order.
const std::vector<TToolItemDef>& UpperToolBarDefs() {
  // An entry with just a name places that command from the command table; an entry with a null
  // name, like Sep in the menus, carries no command and splits the bar into groups. TbPasteAll is
  // a drop-down item with kind tiDropDown, the caption "Paste all" and a list of four command
  // names that make up its choices, starting with AcPasteAll.
  static const std::vector<TToolItemDef> kItems = {
      {"AcFileNew"}, {"acFileSave"}, {nullptr},
      {"AcAddWorksheet"}, {"AcDeleteWorksheet"}, {"AcRenameWorksheet"}, {nullptr},
      {"AcFileExit"}, {"AcFileOpen"}, {nullptr},
      {"AcFileSaveAs"}, {"AcColAdd"}, {"AcColDelete"}, {"AcRowAdd"}, {"AcRowDelete"}, {nullptr},
      {"AcCopy"}, {"AcCut"},
      {"TbPasteAll", tiDropDown, "Paste all", {"AcPasteAll", "AcPasteValue", "AcPasteFormula", "AcPasteFormat"}},
      {"AcCommentNew"}, {"AcCommentEdit"}, {"AcCommentDelete"}, {nullptr},
      {"AcHyperlinkNew"}, {"AcHyperlinkEdit"}, {"AcHyperlinkDelete"}, {nullptr},
      {"AcSearch"}, {nullptr},
      {"AcRecalculateFormulas"}, {"AcCopyCustom"}, {"AcPasteCustom"}, {nullptr},
      {"AcPerplexitySettings"}, {"AcAskLocalSettings"}, {"AcRecalculateSelectedCell"},
      {"AcRecalculateSelectedRange"}, {"AcFileExport"},
  };
  // Returned by reference to the static, valid for the life of the program.
  return kItems;
}

// Returns the items of the lower, formatting toolbar in display order.
const std::vector<TToolItemDef>& LowerToolBarDefs() {
  // Besides plain command entries and null-name group breaks, this bar holds widget items keyed by
  // kind: CbFontName with tiFontName, CbFontSize with tiFontSize, and two tiColor items with
  // captions for font and background color. Those Cb names are not in the command table. Each
  // tiDropDown entry groups related commands under one caption; for example TbCurrencyFormats,
  // captioned "Currency", lists AcNumFormatCurrency and AcNumFormatCurrencyRed, while
  // AcNumFormatPercentage stands alone between the drop-downs.
  static const std::vector<TToolItemDef> kItems = {
      {"CbFontName", tiFontName}, {"CbFontSize", tiFontSize}, {"CbFontColor", tiColor, "Font color"}, {nullptr},
      {"AcFontBold"}, {"AcFontItalic"}, {"AcFontUnderline"}, {"AcFontStrikeout"}, {nullptr},
      {"AcHorAlignLeft"}, {"AcHorAlignCenter"}, {"AcHorAlignRight"}, {nullptr},
      {"AcVertAlignTop"}, {"AcVertAlignCenter"}, {"AcVertAlignBottom"}, {nullptr},
      {"TbNumFormats", tiDropDown, "General", {"AcNumFormatGeneral", "AcNumFormatFixed", "AcNumFormatFixedTh",
                                                "AcNumFormatExp", "AcNumFormatFraction1", "AcNumFormatFraction2",
                                                "AcNumFormatFraction3", "AcNumFormatCustom"}},
      {"TbCurrencyFormats", tiDropDown, "Currency", {"AcNumFormatCurrency", "AcNumFormatCurrencyRed"}},
      {"AcNumFormatPercentage"},
      {"TbDateFormats", tiDropDown, "Date", {"AcNumFormatDateTime", "AcNumFormatLongDate", "AcNumFormatShortDate",
                                              "AcNumFormatDayMonth", "AcNumFormatMonthYear"}},
      {"TbTimeFormats", tiDropDown, "Time", {"AcNumFormatLongTime", "AcNumFormatShortTime", "AcNumFormatLongTimeAM",
                                              "AcNumFormatShortTimeAM", "AcNumFormatTimeInterval"}},
      {"AcDecimalsDec"}, {"AcDecimalsInc"}, {nullptr},
      {"AcFontDialog"}, {"AcBackgroundColorDialog"}, {"CbBackgroundColor", tiColor, "Background color"},
      {"TbBorders", tiDropDown, "Borders", {"AcBorderNone", "AcBorderTop", "AcBorderHCenter", "AcBorderBottom",
                                             "AcBorderBottomThick", "AcBorderBottomDbl", "AcBorderTopBottomThick",
                                             "AcBorderTopBottomDbl", "AcBorderAllHor", "AcBorderLeft",
                                             "AcBorderRight", "AcBorderVCenter", "AcBorderAllVert",
                                             "AcBorderDiagUp", "AcBorderDiagDown", "AcBorderAllOuter",
                                             "AcBorderAllOuterThick", "AcBorderAll"}},
      {"AcMergeCells"}, {"AcWordwrap"}, {"AcCopyFormat"},
      {"TbCellProtection", tiDropDown, "Protection", {"AcCellProtection", "AcCellHideFormulas"}},
      {"AcClearFormat"},
  };
  // Returned by reference to the static, valid for the life of the program.
  return kItems;
}

// Returns the named color palette in the order the color comboboxes show it.
const std::vector<TNamedColor>& ColorList() {
  // Each value is a 24-bit 0xRRGGBB number with no alpha byte; for example coral, 0xFF8080, is red
  // 255, green 128 and blue 128. Names are plain strings shown as item text.
  static const std::vector<TNamedColor> kColors = {
      {"black", 0x000000}, {"gray 80%", 0x333333}, {"gray 50%", 0x808080}, {"gray 40%", 0x969696},
      {"silver", 0xC0C0C0}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x00FF00},
      {"blue", 0x0000FF}, {"yellow", 0xFFFF00}, {"magenta", 0xFF00FF}, {"cyan", 0x00FFFF},
      {"dark red", 0x800000}, {"dark green", 0x008000}, {"dark blue", 0x000080}, {"olive", 0x808000},
      {"purple", 0x800080}, {"teal", 0x008080}, {"periwinkle", 0x9999FF}, {"plum", 0x993366},
      {"ivory", 0xFFFFCC}, {"light turquoise", 0xCCFFFF}, {"dark purple", 0x660066}, {"coral", 0xFF8080},
      {"ocean blue", 0x0066CC}, {"ice blue", 0xCCCCFF}, {"sky blue", 0x00CCFF}, {"light green", 0xCCFFCC},
      {"light yellow", 0xFFFF99}, {"pale blue", 0x99CCFF}, {"rose", 0xFF99CC}, {"lavander", 0xCC99FF},
      {"tan", 0xFFCC99}, {"light blue", 0x3366FF}, {"aqua", 0x33CCCC}, {"lime", 0x99CC00},
      {"gold", 0xFFCC00}, {"light orange", 0xFF9900}, {"orange", 0xFF6600}, {"blue gray", 0x666699},
      {"dark teal", 0x003366}, {"sea green", 0x339966}, {"very dark green", 0x003300},
      {"olive green", 0x333300}, {"brown", 0x993300}, {"indigo", 0x333399},
  };
  // Returned by reference to the static, valid for the life of the program.
  return kColors;
}

// Maps a command or toolbar item name to an icon theme name, or returns null when the name has
// none; callers must handle the null result.
const char* CommandIconName(const char* name) {
  // Names of the freedesktop icon naming specification where it has one, else of the themes
  // that follow it (a missing name leaves the command without an icon, never without a text).
  static const std::map<std::string_view, const char*> kIcons = {
      {"AcFileNew", "document-new"}, {"AcFileOpen", "document-open"}, {"acFileSave", "document-save"},
      {"AcFileSaveAs", "document-save-as"}, {"AcFileExport", "document-export"}, {"AcFileExit", "application-exit"},
      {"AcUndo", "edit-undo"}, {"AcRedo", "edit-redo"}, {"AcCopy", "edit-copy"}, {"AcCut", "edit-cut"},
      {"AcPasteAll", "edit-paste"}, {"AcPasteValue", "edit-paste"}, {"AcPasteFormula", "edit-paste"},
      {"AcPasteFormat", "edit-paste-style"}, {"AcCopyFormat", "draw-brush"}, {"AcSearch", "edit-find"}, {"AcReplace", "edit-find-replace"},
      {"AcSort", "view-sort-ascending"}, {"AcSortColAsc", "view-sort-ascending"},
      {"AcCopyCustom", "edit-copy"}, {"AcPasteCustom", "edit-paste"},
      {"AcAddWorksheet", "list-add"}, {"AcDeleteWorksheet", "list-remove"}, {"AcRenameWorksheet", "edit-rename"},
      {"AcWorksheetProtection", "document-encrypt"}, {"AcZoomMore", "zoom-in"}, {"AcZoom100", "zoom-original"},
      {"AcRecalculateFormulas", "view-refresh"}, {"AcRecalculateSelectedCell", "go-jump"},
      {"AcRecalculateSelectedRange", "view-refresh"},
      {"AcRowAdd", "edit-table-insert-row-above"}, {"AcRowDelete", "edit-table-delete-row"},
      {"AcColAdd", "edit-table-insert-column-left"}, {"AcColDelete", "edit-table-delete-column"},
      {"AcRowHeight", "transform-scale"}, {"AcColWidth", "transform-scale"},
      {"AcBackgroundColorDialog", "format-fill-color"}, {"AcFontDialog", "preferences-desktop-font"},
      {"AcFontBold", "format-text-bold"}, {"AcFontItalic", "format-text-italic"},
      {"AcFontUnderline", "format-text-underline"}, {"AcFontStrikeout", "format-text-strikethrough"},
      {"AcTextRotHor", "format-text-direction-horizontal"}, {"AcTextRot90CW", "object-rotate-right"},
      {"AcTextRot90CCW", "object-rotate-left"}, {"AcTextRotStacked", "format-text-direction-vertical"},
      {"AcHorAlignLeft", "format-justify-left"}, {"AcHorAlignCenter", "format-justify-center"},
      {"AcHorAlignRight", "format-justify-right"}, {"AcVertAlignTop", "format-align-vertical-top"},
      {"AcVertAlignCenter", "format-align-vertical-center"}, {"AcVertAlignBottom", "format-align-vertical-bottom"},
      {"AcWordwrap", "text-wrap"}, {"AcNumFormatCustom", "format-text-code"},
      {"AcNumFormatPercentage", "format-number-percent"}, {"AcNumFormatCurrency", "format-currency"},
      {"AcDecimalsInc", "format-precision-more"}, {"AcDecimalsDec", "format-precision-less"},
      {"AcBorderNone", "format-border-set-none"}, {"AcBorderTop", "format-border-set-top"},
      {"AcBorderHCenter", "format-border-set-internal-horizontal"}, {"AcBorderBottom", "format-border-set-bottom"},
      {"AcBorderBottomThick", "format-border-set-bottom"}, {"AcBorderBottomDbl", "format-border-set-bottom"},
      {"AcBorderTopBottomThick", "format-border-set-external"}, {"AcBorderTopBottomDbl", "format-border-set-external"},
      {"AcBorderAllHor", "format-border-set-internal-horizontal"}, {"AcBorderLeft", "format-border-set-left"},
      {"AcBorderRight", "format-border-set-right"}, {"AcBorderVCenter", "format-border-set-internal-vertical"},
      {"AcBorderAllVert", "format-border-set-internal-vertical"}, {"AcBorderDiagUp", "format-border-set-diagonal-bl-tr"},
      {"AcBorderDiagDown", "format-border-set-diagonal-tl-br"}, {"AcBorderAllOuter", "format-border-set-external"},
      {"AcBorderAllOuterThick", "format-border-set-external"}, {"AcBorderAll", "format-border-set-all"},
      {"AcMergeCells", "edit-table-cell-merge"}, {"AcCellProtection", "object-locked"},
      {"AcCellHideFormulas", "view-hidden"}, {"AcClearFormat", "edit-clear"},
      {"AcCommentNew", "edit-comment"}, {"AcCommentEdit", "document-edit"}, {"AcCommentDelete", "delete-comment"},
      {"AcHyperlinkNew", "insert-link"}, {"AcHyperlinkEdit", "edit-link"}, {"AcHyperlinkDelete", "remove-link"},
      {"AcShowGridLines", "view-grid"}, {"AcViewInspector", "view-list-details"},
      {"AcSettingsFormatSettings", "preferences-desktop-locale"}, {"AcSettingsCSVParams", "text-csv"},
      {"AcSettingsCurrency", "format-currency"}, {"AcPerplexitySettings", "configure"},
      {"AcAskLocalSettings", "preferences-system-network"}, {"AcAIRequestSettings", "preferences-system"},
      {"AcSettingsDeferCalculation", "media-playback-pause"},
      {"TbPasteAll", "edit-paste"}, {"TbNumFormats", "format-text-code"}, {"TbCurrencyFormats", "format-currency"},
      {"TbDateFormats", "view-calendar"}, {"TbTimeFormats", "chronometer"}, {"TbBorders", "format-border-set-all"},
      {"TbCellProtection", "object-locked"},
  };
  // A null name becomes an empty view, and since no key in the map is empty the lookup then
  // misses. For example "TbBorders" yields "format-border-set-all", while "AcZoom30", which has no
  // entry, falls through to the null result below. Keys are views of string literals, so they stay
  // valid for the whole program, and the map compares them by content, not by pointer.
  const auto it = kIcons.find(name ? std::string_view(name) : std::string_view());
  // Several names share one icon, as the paste commands do with "edit-paste", so the result cannot
  // be mapped back to a single command.
  return it == kIcons.end() ? nullptr : it->second;
}

// Appends one item per palette color to the given combobox, which must not be null because it is
// used without a check; items already in it stay in place, so index i matches ColorList()[i] only
// when the box starts empty, and calling this twice lists every color twice.
void ColorComboboxAddColors(QComboBox* combobox) {
  // Walks the palette in table order, so the combobox order follows ColorList.
  for (const TNamedColor& color : ColorList()) {
    // A 12 by 12 pixel swatch gives each item a small square preview of its color.
    QPixmap swatch(12, 12);
    // QColor::fromRgb with a packed value ignores the alpha byte and makes the color fully opaque,
    // so the palette's 0xRRGGBB numbers fill the swatch solidly; 0x000080 gives a solid dark blue.
    swatch.fill(QColor::fromRgb(color.Rgb));
    // The QColor is also stored as the item's data, so the chosen color can be read back from the
    // item without parsing its name; the text is the palette name decoded as UTF-8.
    combobox->addItem(QIcon(swatch), QString::fromUtf8(color.Name), QColor::fromRgb(color.Rgb));
  }
}

}  // namespace cellora::app
