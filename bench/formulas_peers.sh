#!/usr/bin/env bash
# Reads, calculates and writes as CSV a sheet of 100,000 rows holding a number and three formulas
# each (300,000 formulas, no cached values), timed as whole processes with peak memory: our CLI
# and the peers that are installed (LibreOffice headless, ssconvert), on the very same files in
# one run. Two files: every formula written out, and the same as shared formulas.
# Usage: bench/formulas_peers.sh BUILD_DIR   (a build with cellora-cli)
set -euo pipefail
build=${1:?build directory}
dir=${CELLORA_BENCH_DIR:-/tmp/cellora_bench_formulas}
rows=${CELLORA_BENCH_ROWS:-100000}
mkdir -p "$dir"

/usr/bin/python3 - "$dir" "$rows" <<'PY'
import sys, zipfile
d, rows = sys.argv[1], int(sys.argv[2])
parts = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '</Types>',
    "_rels/.rels":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>',
    "xl/workbook.xml":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels":
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
        '</Relationships>',
}

def sheet(shared):
    out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
           '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    for r in range(1, rows + 1):
        a = f'<c r="A{r}"><v>{(r - 1) % 100 / 100}</v></c>'
        if shared and r > 2:
            b = f'<c r="B{r}"><f t="shared" si="0"/></c>'
            c = f'<c r="C{r}"><f t="shared" si="1"/></c>'
            dd = f'<c r="D{r}" t="str"><f t="shared" si="2"/></c>'
        elif shared and r == 2:
            b = f'<c r="B2"><f t="shared" ref="B2:B{rows}" si="0">A2*2+1</f></c>'
            c = f'<c r="C2"><f t="shared" ref="C2:C{rows}" si="1">B2+C1</f></c>'
            dd = f'<c r="D2" t="str"><f t="shared" ref="D2:D{rows}" si="2">IF(A2&gt;0.5,"hi","lo")</f></c>'
        else:
            b = f'<c r="B{r}"><f>A{r}*2+1</f></c>'
            c = f'<c r="C{r}"><f>{"B1" if r == 1 else f"B{r}+C{r - 1}"}</f></c>'
            dd = f'<c r="D{r}" t="str"><f>IF(A{r}&gt;0.5,"hi","lo")</f></c>'
        out.append(f'<row r="{r}">{a}{b}{c}{dd}</row>')
    out.append('</sheetData></worksheet>')
    return "".join(out)

for name, shared in (("formulas_300k", False), ("formulas_300k_shared", True)):
    with zipfile.ZipFile(f"{d}/{name}.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts.items():
            z.writestr(part, text)
        z.writestr("xl/worksheets/sheet1.xml", sheet(shared))
PY

for name in formulas_300k formulas_300k_shared; do
  echo "== $name.xlsx: read + calculate + write CSV =="
  /usr/bin/time -f "cellora-cli calc: %e s, peak %M KB" \
    "$build/src/cli/cellora-cli" calc "$dir/$name.xlsx" -o "$dir/${name}_ours.csv"
  if command -v soffice >/dev/null; then
    profile=$(mktemp -d)
    out=$(mktemp -d)
    /usr/bin/time -f "LibreOffice headless (start-up included): %e s, peak %M KB" \
      soffice --headless --norestore -env:UserInstallation=file://$profile --convert-to csv \
      --outdir "$out" "$dir/$name.xlsx" >/dev/null
    # Its CSV separates by commas and ends lines with CR LF.
    if cmp -s <(tr -d '\r' <"$out/$name.csv" | tr ',' ';') "$dir/${name}_ours.csv"; then
      echo "LibreOffice CSV: same values as ours"
    else
      echo "LibreOffice CSV: differs from ours"
    fi
    rm -rf "$out" "$profile"
  else
    echo "LibreOffice: not installed"
  fi
  if command -v ssconvert >/dev/null; then
    /usr/bin/time -f "ssconvert: %e s, peak %M KB" \
      ssconvert "$dir/$name.xlsx" "$dir/${name}_ssconvert.csv" >/dev/null 2>&1
  else
    echo "ssconvert: not installed"
  fi
done
