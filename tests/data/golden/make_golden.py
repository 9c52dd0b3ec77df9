#!/usr/bin/python3
# Makes the golden workbooks of the formula language: each construct is written into an XLSX
# file with openpyxl (formulas only, no results), and LibreOffice headless recalculates it and
# saves a copy that carries its results. Those copies are the fixtures: the golden test reads
# them, recalculates every formula and compares with the saved results.
#   arrays.xlsx        array constants, element-wise operators, array formulas over a target
#   operators.xlsx     implicit intersection, range and intersection operators (LibreOffice
#                      writes the union operator of XLSX formulas as "~", which the
#                      mainstream program does not read: unions are tested elsewhere)
#   names.xlsx         names holding constants, formulas and relative references
#   cycles.xlsx        a cycle next to ordinary formulas
#   iterative.xlsx     a cycle solved by iterative calculation
#   dates1904.xlsx     the 1904 date system
#   dates1900.xlsx     date functions in the 1900 date system
#   values.xlsx        "" results, coercions of literal and referenced arguments, TEXT codes
#   criteria.xlsx      the criteria of the *IF and *IFS functions
#   rounding.xlsx      FLOOR and CEILING with signs, steps and tiny values
# Run: /usr/bin/python3 tests/data/golden/make_golden.py  (needs soffice and openpyxl)
import datetime, os, shutil, subprocess, sys, tempfile
import openpyxl
from openpyxl.workbook.defined_name import DefinedName

HERE = os.path.dirname(os.path.abspath(__file__))


def array(ws, ref, formula):
    """An array formula over the target ref (openpyxl 3.0 keeps its attributes aside)."""
    top = ref.split(":")[0]
    ws[top] = formula
    ws.formula_attributes[top] = {"t": "array", "ref": ref}


def fill(ws, cells):
    for ref, value in cells.items():
        ws[ref] = value


def arrays():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    for i in range(5):
        ws.cell(i + 1, 1, i + 1)          # A1:A5 1..5
        ws.cell(i + 1, 2, (i + 1) * 10)   # B1:B5 10..50
    ws["C1"] = "x"
    fill(ws, {
        "E1": "=SUM({1,2,3}*2)",
        "E2": "=SUMPRODUCT((A1:A5>2)*B1:B5)",
        "E3": "=SUMPRODUCT(--(A1:A5>2))",
        "E4": "=INDEX({1,2;3,4},2,1)",
        "E5": "=ROWS({1;2;3})+COLUMNS({1,2})",
        "E6": "=SUM(LEN({\"ab\",\"cde\"}))",
        "E7": "=MAX({3,9,4}-1)",
        "E8": "=SUMPRODUCT(A1:A5,B1:B5)",
        "E9": "=AND({TRUE,FALSE})",
        "E10": "=SUM(({1,2}={1,3})*1)",
    })
    array(ws, "F1", "=SUM(A1:A3*B1:B3)")
    array(ws, "F2", "=MAX(IF(A1:A5>2,B1:B5))")
    array(ws, "F3", "=SUM(IF(A1:A5>3,1,0))")
    array(ws, "G1:G3", "=A1:A3*B1:B3")
    array(ws, "H1:J1", "=TRANSPOSE(A1:A3)")
    array(ws, "H3:I4", "=MMULT({1,2;3,4},{5,6;7,8})")
    array(ws, "K1:K2", "={10;20}+A1:A2")
    ws["L1"] = "=G2+H1+I4"
    return wb


def operators():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    for i in range(5):
        ws.cell(i + 1, 1, i + 1)
        ws.cell(i + 1, 2, (i + 1) * 10)
    ws["A12"] = 7
    ws["A15"] = 3
    fill(ws, {
        "D2": "=A1:A5+B1:B5",      # the row of the formula
        "D3": "=A1:A5*2",
        "D4": "=B:B",
        "D5": "=SUM(A1:B5 A3:B3)",  # intersection
        "D7": "=A1:A2 B4:B5",       # empty intersection: #NULL!
        "D8": "=SUM(INDIRECT(\"A12\"):INDIRECT(\"A15\"))",
        "D9": "=A1:A5",             # outside the rows of the range: #VALUE!
        "D10": "=SUM(A1:A2:B3)",
        "D11": "=INDEX(A1:B5,2,0)",
    })
    fill(ws, {"F1": "=$A$1:$A$5*10"})  # row 1 of the range
    return wb


def names():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    fill(ws, {"B1": 12.5, "B2": 8, "A4": 3, "A5": 4, "A6": 5})
    for name, text in [("Rate", "Sheet1!$B$1"), ("Hours", "Sheet1!$B$2"),
                       ("DAILY_CHARGE", "Rate*Hours"), ("Tax", "0.2"),
                       ("Gross", "DAILY_CHARGE*(1+Tax)"), ("Values", "Sheet1!$A$4:$A$6"),
                       ("Greeting", "\"hello\"")]:
        wb.defined_names.append(DefinedName(name, attr_text=text))
    fill(ws, {
        "D1": "=DAILY_CHARGE",
        "D2": "=Gross",
        "D3": "=SUM(Values)*Tax",
        "D4": "=Greeting&\" world\"",
        "D5": "=Rate+1",
        "D6": "=AVERAGE(Values)",
    })
    return wb


def cycles():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    fill(ws, {"A1": "=B1+1", "B1": "=A1+1", "C1": "=5*2", "C2": "=C1+1", "D1": 4, "D2": "=D1*D1"})
    return wb


def iterative():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    wb.calculation.iterate = True
    wb.calculation.iterateCount = 100
    wb.calculation.iterateDelta = 0.000001
    fill(ws, {"A1": "=A1/2+1", "B1": "=A1*2"})
    return wb


def dates1904():
    wb = openpyxl.Workbook()
    wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Sheet1"
    ws["A1"] = datetime.datetime(2024, 1, 15)
    ws["A1"].number_format = "yyyy-mm-dd"
    ws["A2"] = 100
    fill(ws, {
        "B1": "=A1-1",
        "B2": "=YEAR(A1)",
        "B3": "=DATE(2024,1,15)",
        "B4": "=DAY(A2)",
        "B5": "=MONTH(A2)",
        "B6": "=YEAR(A2)",
        "B7": "=WEEKDAY(A1)",
        "B8": "=TEXT(A1,\"yyyy-mm-dd\")",
        "B9": "=EDATE(A1,1)-A1",
        "B10": "=DATEVALUE(\"2024-03-01\")",
        "B11": "=_xlfn.DAYS(A1,DATE(2023,1,1))",
        "B12": "=EOMONTH(A1,0)",
        "B13": "=A1+1",
    })
    return wb


def dates1900():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    ws["A1"] = datetime.datetime(2024, 3, 1)
    ws["A1"].number_format = "yyyy-mm-dd"
    fill(ws, {
        "B1": "=A1-DATE(2024,1,1)",
        "B2": "=DATE(1900,3,1)",
        "B3": "=DAY(61)",
        "B4": "=MONTH(100)",
        "B5": "=WEEKDAY(A1)",
        "B6": "=DATEDIF(DATE(2000,1,31),A1,\"m\")",
        "B7": "=YEARFRAC(DATE(2023,1,1),A1,1)",
        "B8": "=NETWORKDAYS(DATE(2024,1,1),A1)",
        "B9": "=TEXT(A1+0.75,\"yyyy-mm-dd hh:mm\")",
        "B10": "=DATEVALUE(\"2024-02-29\")",
        "B11": "=TIME(25,61,61)",
        "B12": "=EDATE(DATE(2024,1,31),1)",
    })
    return wb


def values():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    fill(ws, {"A1": 5, "A2": "7", "A3": True, "A4": "abc", "A5": 1.5})
    fill(ws, {
        "C1": "=IF(A1>0,\"\",\"x\")",
        "C2": "=COUNTA(C1)",
        "C3": "=C1=\"\"",
        "C4": "=ISBLANK(C1)",
        "C5": "=LEN(C1)",
        "C6": "=COUNTBLANK(C1)",
        "D1": "=SUM(\"7\",1)",
        "D2": "=SUM(A1:A5)",
        "D3": "=SUM(TRUE,1)",
        "D4": "=A2+1",
        "D5": "=A3+1",
        "D6": "=AVERAGE(A1:A5)",
        "D7": "=COUNT(A1:A5)",
        "D8": "=COUNT(\"7\",1,TRUE)",
        "D9": "=MAX(A1:A5)",
        "D10": "=PRODUCT(A2,2)",
        "D11": "=\"3\"*\"4\"",
        "D12": "=A4&1.5",
        "E1": "=TEXT(1.5,\"[h]:mm\")",
        "E2": "=TEXT(1.5,\"[m]\")",
        "E3": "=TEXT(0.000347222222222222,\"[s]\")",
        "E4": "=TEXT(45306,\"dddd d mmmm yyyy\")",
        "E5": "=TEXT(45306,\"ddd mmm\")",
        "E6": "=TEXT(1234.5678,\"#,##0.00\")",
        "E7": "=TEXT(0.256,\"0.0%\")",
        "E8": "=TEXT(12345,\"0.00E+00\")",
        "E9": "=TEXT(0.75,\"hh:mm:ss\")",
        "E10": "=TEXT(-5,\"0;(0)\")",
        "E11": "=TEXT(1234.5678,\"#.###\")",
        "E12": "=TEXT(5,\"00000\")",
    })
    return wb


def criteria():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    column = [1, "1", 2, None, True, "apple", "=1/0", "", "Apple pie", 3]
    for i, v in enumerate(column):
        if v is not None:
            ws.cell(i + 2, 1, v)   # A2:A11
        ws.cell(i + 2, 2, (i + 1) * 10)  # B2:B11
    ws["C2"] = "1"
    ws["C3"] = 1
    fill(ws, {
        "E1": "=COUNTIF(A2:A11,C2)",
        "E2": "=COUNTIF(A2:A11,C3)",
        "E3": "=COUNTIF(A2:A11,\">1\")",
        "E4": "=COUNTIF(A2:A11,\"\")",
        "E5": "=COUNTIF(A2:A11,\"=\")",
        "E6": "=COUNTIF(A2:A11,\"<>\")",
        "E7": "=COUNTIF(A2:A11,TRUE)",
        "E8": "=COUNTIF(A2:A11,\"apple*\")",
        "E9": "=COUNTIF(A2:A11,\"#DIV/0!\")",
        "E10": "=SUMIF(A2:A11,\">=2\",B2:B11)",
        "E11": "=SUMIF(A2:A11,\"apple\",B2:B11)",
        "E12": "=AVERAGEIF(A2:A11,\"<3\",B2:B11)",
        "E13": "=COUNTIFS(A2:A11,\">0\",B2:B11,\">20\")",
        "E14": "=SUMIFS(B2:B11,A2:A11,\"<>apple\",B2:B11,\"<80\")",
        "E15": "=_xlfn.MAXIFS(B2:B11,A2:A11,\">=1\")",
        "E16": "=COUNTIF(A2:A11,\"<>1\")",
        "E17": "=COUNTIF(A2:A11,\"?pple\")",
        "E18": "=COUNTIF(A2:A11,\">a\")",
    })
    return wb


def rounding():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    cases = ["FLOOR(2.5,1)", "FLOOR(-2.5,-2)", "FLOOR(-2.5,2)", "FLOOR(2.5,-2)", "FLOOR(0,3)",
             "CEILING(2.5,1)", "CEILING(-2.5,-2)", "CEILING(-2.5,2)", "CEILING(2.5,-2)",
             "FLOOR(1E-300,1)", "CEILING(1E-300,1)", "FLOOR(5,0)", "CEILING(5,0)",
             "FLOOR(0.3,0.1)", "CEILING(0.7,0.1)", "FLOOR(-0.3,-0.1)",
             "_xlfn.FLOOR.MATH(-2.5,2)", "_xlfn.FLOOR.MATH(-2.5,2,1)", "_xlfn.CEILING.MATH(-2.5,2)",
             "_xlfn.CEILING.MATH(-2.5,2,1)", "_xlfn.FLOOR.PRECISE(-2.5,2)", "_xlfn.CEILING.PRECISE(-2.5,-2)",
             "ISO.CEILING(-2.5,2)", "MROUND(-7.5,-5)"]
    for i, c in enumerate(cases):
        ws.cell(i + 1, 1, "=" + c)
    return wb


BOOKS = {"arrays": arrays, "operators": operators, "names": names, "cycles": cycles,
         "iterative": iterative, "dates1904": dates1904, "dates1900": dates1900, "values": values,
         "criteria": criteria, "rounding": rounding}


def main():
    if shutil.which("soffice") is None:
        sys.exit("soffice is not installed")
    work = tempfile.mkdtemp(prefix="cellora_golden_")
    try:
        sources = []
        for name, make in BOOKS.items():
            path = os.path.join(work, name + ".xlsx")
            make().save(path)
            sources.append(path)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile",
                        "--convert-to", "xlsx", "--outdir", os.path.join(work, "out")] + sources,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in BOOKS:
            shutil.copy(os.path.join(work, "out", name + ".xlsx"), os.path.join(HERE, name + ".xlsx"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
