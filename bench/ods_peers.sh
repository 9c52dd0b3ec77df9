#!/bin/sh
# Runs bench_ods_io, then times LibreOffice on the same 1,000,000-cell ODS file: loading it
# (converted to CSV, which needs the whole sheet) and loading plus saving it as ODS again.
# Run after a build:
#   bench/ods_peers.sh <build dir>
set -eu
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Cellora:"
CELLORA_BENCH_ODS_OUT="$work/bench.ods" "$build/bench/bench_ods_io" --benchmark_filter='BM_OdsRead/|BM_OdsReadFromStream|BM_OdsWrite' 
profile="file://$work/profile"
printf 'x\n' > "$work/empty.csv"
# the first start creates the profile; not timed
soffice --headless --norestore "-env:UserInstallation=$profile" --convert-to ods --outdir "$work/warm" "$work/empty.csv" >/dev/null 2>&1
echo "LibreOffice, read ODS and write CSV:"
/usr/bin/time -f "  %e s wall, %M KB max RSS" soffice --headless --norestore "-env:UserInstallation=$profile" \
  --convert-to csv --outdir "$work/csv" "$work/bench.ods" >/dev/null
echo "LibreOffice, read ODS and write ODS:"
/usr/bin/time -f "  %e s wall, %M KB max RSS" soffice --headless --norestore "-env:UserInstallation=$profile" \
  --convert-to ods --outdir "$work/ods" "$work/bench.ods" >/dev/null
echo "LibreOffice, start and stop on an empty file (the fixed cost in the figures above):"
/usr/bin/time -f "  %e s wall" soffice --headless --norestore "-env:UserInstallation=$profile" \
  --convert-to ods --outdir "$work/empty" "$work/empty.csv" >/dev/null
echo "Cellora reading the file LibreOffice saved:"
CELLORA_BENCH_ODS_IN="$work/ods/bench.ods" "$build/bench/bench_ods_io" --benchmark_filter=BM_OdsReadOtherFile
