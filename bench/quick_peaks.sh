#!/bin/sh
# quick_peaks.sh [BUILD_BIN] [ACCOUNTS_DIR]
# Peak memory of the long jobs, each in a process of its own: the quick kit
# analysis of 50 and of 200 sales-order lines (bench_quick) and the MRP run after
# a release of 235,000 orders (bench_mrp --released 235000), on the benchmarks'
# 10,000-item set. The analysis's memory must not grow with the lines picked: the
# script fails (exit 1) when 200 lines peak above 1.25 times 50 lines, or any job
# above its ceiling (the analysis 700 MB, the MRP run 600 MB). The figures are the
# benchmarks' own (the process's peak resident memory). BUILD_BIN defaults to
# build/bin; ACCOUNTS_DIR (made sets kept for the next run) to a temporary folder.
# Set QUICK_PEAKS_MRP=0 to leave out the MRP run.
set -eu
bin=${1:-build/bin}
accounts=${2:-}
if [ -z "$accounts" ]; then
    accounts=$(mktemp -d)
    trap 'rm -rf "$accounts"' EXIT
fi
mkdir -p "$accounts"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# the peak a benchmark printed last ("peak memory N MB")
peak() {
    sed -n 's/.*peak memory \([0-9]*\) MB.*/\1/p' | tail -n 1
}

status=0
quick() {
    out=$("$bin/bench_quick" --accounts "$accounts" "$1") || { echo "$out" >&2; echo "bench_quick $1 failed" >&2; exit 1; }
    mb=$(echo "$out" | grep 'main-demand lines done' | peak)
    [ -n "$mb" ] || { echo "$out" >&2; echo "bench_quick $1 printed no peak" >&2; exit 1; }
    echo "$mb"
}
q50=$(quick 50)
q200=$(quick 200)
echo "quick kit analysis: 50 lines peak $q50 MB, 200 lines peak $q200 MB"
if [ $((q200 * 100)) -gt $((q50 * 125)) ]; then
    echo "  the analysis's memory grows with the lines picked (more than 1.25 times)"
    status=1
fi
if [ "$q200" -gt 700 ]; then
    echo "  the analysis of 200 lines peaks above 700 MB"
    status=1
fi

if [ "${QUICK_PEAKS_MRP:-1}" != 0 ]; then
    out=$("$bin/bench_mrp" --accounts "$accounts" --released 235000 10000) || { echo "$out"; echo "bench_mrp failed"; exit 1; }
    mrp=$(echo "$out" | grep 'MRP done' | peak)
    [ -n "$mrp" ] || { echo "$out" >&2; echo "bench_mrp printed no peak" >&2; exit 1; }
    echo "MRP after a release of 235,000 orders: peak $mrp MB"
    if [ "$mrp" -gt 600 ]; then
        echo "  the MRP run peaks above 600 MB"
        status=1
    fi
fi
exit $status
