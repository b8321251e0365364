#!/bin/bash
# mrp_floor.sh SET [SCHEME]
# The floor of an MRP run on SET, a set kept with a run's result (bench_mrp
# --keep-result FILE): what any run must at least do, measured with the stock
# sqlite3 program. Writes: the scheme's result rows (demands, supplies,
# adjustments, allotments, substitute releases, balance, run log) inserted once
# into empty tables of their own shape and indexes, in a new file in WAL mode
# with synchronous=FULL as the account sets run, and the log written back into
# it; the bytes its process wrote are the floor's bytes. Reads: every table of
# the set read once. The floor's time is both together. SCHEME is the scheme's
# SchIID (default: the lowest of type 0, the one bench_mrp runs).
set -euo pipefail
set_file=${1:?usage: mrp_floor.sh SET [SCHEME]}
[ -f "$set_file" ] || { echo "no such set: $set_file" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "needs the sqlite3 program" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# read as it stands, on a copy of nothing: the set is opened read-only
set_uri="file:$(realpath "$set_file")?mode=ro"
scheme=${2:-$(sqlite3 "$set_uri" "select min(SchIID) from QZ_MRP_Schemes where SchType=0")}
tables="QZ_MRP_Demands:DmdSchIID QZ_MRP_Supplies:SupSchIID QZ_MRP_SupAdjusts:AdjSchIID QZ_MRP_Allots:AltSchIID
QZ_MRP_DestAlters:DstSchIID QZ_MRP_Balance:BalSchIID QZ_MRP_RunLog:LogSchIID"

# The result tables' shape and indexes, without the engine's collations (the
# stock program has none; the bytes stored are the same).
{
    echo "pragma journal_mode=WAL; pragma synchronous=FULL;"
    for t in $tables; do
        sqlite3 "$set_uri" "select sql || ';' from sqlite_master where tbl_name='${t%%:*}' and sql is not null order by type desc"
    done | sed -E 's/ COLLATE (KV|DECIMAL)//g'
} > "$work/schema.sql"
sqlite3 "$work/floor.db" < "$work/schema.sql" > /dev/null

# Each process reports its own bytes written (wchar) and the time it took.
measure() {
    local script=$1 start end
    start=$(date +%s.%N)
    out=$(sqlite3 "$work/floor.db" "$script" ".shell cat /proc/\$PPID/io")
    end=$(date +%s.%N)
    echo "$out" | awk -v t="$(echo "$end - $start" | bc)" '/^wchar/ {w=$2} /^rchar/ {r=$2}
        END {printf "%.2f GB written, %.2f GB read, %.1f s\n", w/1e9, r/1e9, t}'
}

# a cache that holds every page the insert changes: each is written once to the log and once back
insert="attach '$set_uri' as kept; pragma synchronous=FULL; pragma main.cache_size=-4000000; begin;"
rows=""
for t in $tables; do
    name=${t%%:*} column=${t##*:}
    # a scan, not the set's indexes: they compare by collations the stock program lacks
    insert+=" insert into main.$name select * from kept.$name where +$column=$scheme;"
    rows+=" $name $(sqlite3 "$set_uri" "select count(*) from $name where +$column=$scheme")"
done
insert+=" commit; pragma wal_checkpoint(TRUNCATE);"
echo "floor of scheme $scheme in $set_file"
echo "  result rows:$rows"
echo -n "  written once (with the log written back): "
measure "$insert"

# Every table of the set read once: the inputs (and the old result) a run reads at least.
read_all="attach '$set_uri' as kept;"
# (the last column of every row is looked at, so each row is read whole)
while IFS='|' read -r t last; do
    read_all+=" select count(*) from kept.\"$t\" where typeof(\"$last\")<>'none';"
done < <(sqlite3 "$set_uri" "select m.name, (select name from pragma_table_info(m.name) order by cid desc limit 1)
    from sqlite_master as m where m.type='table' and m.name not like 'sqlite%'")
echo -n "  every table read once: "
measure "$read_all" | sed 's/^/ /'
