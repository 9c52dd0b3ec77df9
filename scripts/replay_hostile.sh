#!/usr/bin/env bash
# Replays every hostile input of a directory through cellora-cli: each must end with exit 0
# (read) or 1 (a clear error) within the time and memory bounds. Files named *.formula hold a
# formula for `eval`; any other file is read, calculated and written back to its own format.
# Usage: replay_hostile.sh CELLORA_CLI DIRECTORY
set -u
cli=$1
dir=$2
seconds=${HOSTILE_SECONDS:-60}
memory_kb=${HOSTILE_MEMORY_KB:-4194304}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
count=0
for file in "$dir"/*; do
  [ -f "$file" ] || continue
  count=$((count + 1))
  if [[ "$file" == *.formula ]]; then
    ( ulimit -v "$memory_kb"; timeout "$seconds" "$cli" eval "$(cat "$file")" ) >/dev/null 2>&1
  else
    ( ulimit -v "$memory_kb"; timeout "$seconds" "$cli" calc "$file" -o "$out/$(basename "$file")" ) >/dev/null 2>&1
  fi
  rc=$?
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 1 ]; then
    echo "FAILED: $(basename "$file") exited with $rc (124: time limit; 134/139: crash)"
    failed=$((failed + 1))
  fi
done
echo "$count hostile inputs replayed, $failed failed"
[ "$count" -gt 0 ] && [ "$failed" -eq 0 ]
