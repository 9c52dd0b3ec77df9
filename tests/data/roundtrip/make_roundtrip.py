#!/usr/bin/python3
# Makes the files of the round-trip test: one workbook with a chart, a picture, page setup
# (margins, orientation, print area, header and footer), a list validation, a conditional
# format, an autofilter, a theme colour and a table, written by openpyxl and saved again by
# LibreOffice headless in both formats.
#   openpyxl.xlsx     as openpyxl writes it
#   libreoffice.xlsx  the same workbook saved by LibreOffice
#   libreoffice.ods   the same workbook saved by LibreOffice as OpenDocument
# Sheet "Data": A1:C6 item/amount/approved, the chart of B2:B6 at E2, the picture at E18, the
# autofilter over A1:C6, the list validation ("Yes,No") on C2:C6, the conditional format
# (B2:B6 > 25, red fill), A1 in the theme's first accent colour, B3 = 20 (the cell the test
# edits). Sheet "Table": the table "Prices" over A1:B4.
# Run: /usr/bin/python3 tests/data/roundtrip/make_roundtrip.py  (needs soffice and openpyxl)
import os, shutil, struct, subprocess, sys, tempfile, zlib
import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.drawing.image import Image
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Color, Font, PatternFill
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table, TableStyleInfo

HERE = os.path.dirname(os.path.abspath(__file__))


def png(width, height):
    """A small opaque PNG, made without an imaging library."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + b"".join(bytes((40 * x % 256, 90, (200 - 10 * y) % 256)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class PngImage(Image):
    """openpyxl's picture without its imaging library: the bytes and size are given."""
    def __init__(self, data, width, height):
        self.ref = data
        self.width, self.height = width, height
        self.format = "png"

    def _data(self):
        return self.ref


def build(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    rows = [("Item", "Amount", "Approved"), ("Pens", 10, "Yes"), ("Paper", 20, "No"),
            ("Ink", 30, "Yes"), ("Tape", 40, "No"), ("Clips", 50, "Yes")]
    for r in rows:
        ws.append(r)
    ws["A1"].font = Font(bold=True, color=Color(theme=4))

    chart = BarChart()
    chart.title = "Amounts"
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=6), titles_from_data=True)
    chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=6))
    ws.add_chart(chart, "E2")

    picture = PngImage(png(8, 6), 64, 48)
    ws.add_image(picture, "E18")

    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_margins.left = 0.5
    ws.page_margins.right = 0.5
    ws.page_margins.top = 1.0
    ws.page_margins.bottom = 1.0
    ws.print_area = "A1:C6"
    ws.oddHeader.center.text = "Quarterly supplies"
    ws.oddFooter.right.text = "Page &P"

    dv = DataValidation(type="list", formula1='"Yes,No"', allow_blank=True)
    ws.add_data_validation(dv)
    dv.add("C2:C6")

    ws.conditional_formatting.add(
        "B2:B6", CellIsRule(operator="greaterThan", formula=["25"],
                            fill=PatternFill(start_color="FFFF0000", end_color="FFFF0000", fill_type="solid")))
    ws.auto_filter.ref = "A1:C6"

    ts = wb.create_sheet("Table")
    for r in [("Product", "Price"), ("Tea", 3), ("Coffee", 4), ("Cocoa", 5)]:
        ts.append(r)
    table = Table(displayName="Prices", ref="A1:B4")
    table.tableStyleInfo = TableStyleInfo(name="TableStyleMedium9", showRowStripes=True)
    ts.add_table(table)
    wb.save(path)


def main():
    build(os.path.join(HERE, "openpyxl.xlsx"))
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "libreoffice.xlsx")
        shutil.copy(os.path.join(HERE, "openpyxl.xlsx"), source)
        for fmt, ext in (("xlsx:Calc MS Excel 2007 XML", "xlsx"), ("ods", "ods")):
            out = os.path.join(tmp, ext)
            subprocess.run(["soffice", "--headless", "--norestore",
                            "-env:UserInstallation=file://" + tmp + "/profile",
                            "--convert-to", fmt, "--outdir", out, source],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.copy(os.path.join(out, "libreoffice." + ext), os.path.join(HERE, "libreoffice." + ext))


if __name__ == "__main__":
    sys.exit(main())
