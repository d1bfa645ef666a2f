#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time on its seed corpus.
# usage: run-all.sh <folder of built targets> <seconds per target>
set -euo pipefail
bin_dir=$1
seconds=$2
src_dir=$(cd "$(dirname "$0")" && pwd)
status=0
for target in "$bin_dir"/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="$src_dir/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "== $name (${seconds}s)"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "$work" > "$work.log" 2>&1; then
    tail -n 60 "$work.log"
    status=1
  fi
  rm -rf "$work" "$work.log"
done
exit $status
