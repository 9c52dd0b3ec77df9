#!/usr/bin/env bash
# Times our XLSX reader and writer and two peers (openpyxl, LibreOffice) on the same generated
# files in one run. Usage: bench/xlsx_peers.sh BUILD_DIR   (a build with bench_xlsx_io and cellora-cli)
set -euo pipefail
build=${1:?build directory}
dir=${CELLORA_BENCH_DIR:-/tmp/cellora_bench_xlsx}
export CELLORA_BENCH_DIR=$dir
mkdir -p "$dir"

echo "== ours (Google Benchmark) =="
"$build/bench/bench_xlsx_io"

echo "== ours: peak memory of one process (read, then read + write) =="
for target in out.csv out.xlsx; do
  /usr/bin/time -f "cellora-cli convert data_1m.xlsx $target: %e s, peak %M KB" \
    "$build/src/cli/cellora-cli" convert "$dir/data_1m.xlsx" "$dir/$target"
done

echo "== openpyxl =="
/usr/bin/python3 - "$dir" <<'PY'
import sys, time, datetime, openpyxl
d = sys.argv[1]
for name in ["data_1m.xlsx", "formulas_100k.xlsx"]:
    t = time.perf_counter(); wb = openpyxl.load_workbook(f"{d}/{name}")
    print(f"openpyxl read {name}: {time.perf_counter() - t:.2f} s")
    t = time.perf_counter(); wb.save(f"{d}/openpyxl_{name}")
    print(f"openpyxl write {name}: {time.perf_counter() - t:.2f} s")
PY

echo "== LibreOffice (headless, private profile; includes start-up) =="
profile=$(mktemp -d)
for name in data_1m formulas_100k; do
  for fmt in csv xlsx; do
    out=$(mktemp -d)
    start=$(date +%s.%N)
    soffice --headless --norestore -env:UserInstallation=file://$profile --convert-to $fmt \
      --outdir "$out" "$dir/$name.xlsx" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "LibreOffice $name.xlsx -> $fmt: $(echo "$end - $start" | bc) s"
    rm -rf "$out"
  done
done
rm -rf "$profile"
