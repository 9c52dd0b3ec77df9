#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while, each on its own corpus seeded from the
# test data, and prints the executions and findings of each. A finding (a crash, a time-out, a
# memory blow-up) is written to BUILD/artifacts/TARGET/; copy it to tests/data/hostile/ (named
# for the reader that failed, with its extension) once mended, so the test suite replays it.
# Usage: run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
set -u
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
seed() {  # seed TARGET: files that start its corpus
  case "$1" in
    xlsx_reader_fuzz|zip_reader_fuzz) find "$root/tests/data" -name '*.xlsx' ;;
    ods_reader_fuzz) find "$root/tests/data" -name '*.ods' ;;
    csv_reader_fuzz) find "$root/tests/data" -name '*.csv' ;;
    *) ;;
  esac
}
total_findings=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  while read -r file; do [ -n "$file" ] && cp -n "$file" "$corpus/" 2>/dev/null; done < <(seed "$name")
  if [ "$name" = formula_fuzz ] && [ -z "$(ls -A "$corpus")" ]; then
    i=0
    for f in '=SUM(A1:A5)*2' '=IF(A1>2,"x",B1&"y")' '=VLOOKUP(2,{1,"a";2,"b"},2,FALSE)' \
             '=SUMPRODUCT((A1:A5>2)*A1:A5)' '=TEXT(A1,"#,##0.00")' '=INDEX((A1:A2,B1:B2),1,1,2)' \
             "=Other!A1:A3 A2:B2" '=LET(x,2,x*A1)' '=DATE(2024,1,31)+EOMONTH(A1,1)'; do
      printf '%s' "$f" > "$corpus/seed$i"; i=$((i + 1))
    done
  fi
  log="$build/$name.log"
  "$target" "$corpus" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=1048576 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  findings=$(ls -A "$artifacts" | wc -l)
  total_findings=$((total_findings + findings))
  echo "$name: ${runs:-?} executions in ${seconds} s, $findings findings"
done
[ "$total_findings" -eq 0 ]
