#!/bin/sh
# Runs the reload benchmark and prints, for each reload, its time as a ratio to the bare SQLite scan
# of the same cells measured in the same run, and its peak memory per stored entry above the
# baseline of a fresh process (the control made, the store registered, nothing opened or loaded);
# then the reload from a layout-2 copy of the store against the layout-1 reload of the same run,
# and the layout-2 store reads alone beside it (they overlap the reload); last, the reload from the
# same shifts written in layout 2 by the recorder's writer, as a new store is; and the layout-2
# reload, with the fast path for ordinary rows, with every row through the steps and without the
# read-ahead threads (the store's reads then on the caller's thread), against the bare scan of its
# records. The threads pay off only with a second core free.
# Usage: bench/reload_ratios.sh [build dir]   (default: a Release build in build-bench, configured here)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
. "$here/release_tree.sh"
release_tree "${1:-}" reload_bench
bench="$build/bin/reload_bench"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  >"$out" 2>/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
def get(name):
    for key, b in runs.items():
        if key.startswith(name + "/") or key.startswith(name + "_"):
            if "error_occurred" in b:
                sys.exit(name + ": " + b.get("error_message", "failed"))
            return b
    sys.exit("missing " + name + " (did it fail? run the benchmark directly to see)")
ok = True
for label, reload, scan, memory in (
        ("mode 1, one shift (144,000 rows)", "BM_ReloadOneShiftMode1", "BM_BareScanOneShift",
         "BM_ReloadMemoryOneShiftMode1"),
        ("mode 3, 21 shifts (3,024,000 rows)", "BM_ReloadShiftsMode3", "BM_BareScanShifts",
         "BM_ReloadMemoryShiftsMode3")):
    r, s, m = get(reload), get(scan), get(memory)
    ratio = r["real_time"] / s["real_time"]
    heap, rss = m["peak_heap_per_entry"], m["peak_rss_per_entry"]
    print(f"{label}, {m['entries']:.0f} entries:")
    print(f"  time: reload {r['real_time']:.0f} ms, bare scan {s['real_time']:.0f} ms, "
          f"ratio {ratio:.2f} (target <= 1.50)")
    print(f"  peak heap per entry: {heap:.1f} B (target <= 48); the sample store holds "
          f"{m['store_bytes_per_entry']:.1f} B, SQLite's own heap peaks at a further "
          f"{m['peak_sqlite_per_entry']:.1f} B")
    print(f"  peak RSS per entry: {rss:.1f} B (target <= 48); of it SQLite's heap (page cache) "
          f"{m['peak_sqlite_per_entry']:.1f} B, code and libraries paged in {m['file_rss_per_entry']:.1f} B, "
          f"so {rss - m['file_rss_per_entry']:.1f} B without them")
    ok = ok and ratio <= 1.5 and heap <= 48 and rss <= 48
print("layout 2 (a migrated copy of the same store), against layout 1 in the same run:")
for label, one, two, reads, fetches, scan, memory in (
        ("mode 1, one shift", "BM_ReloadOneShiftMode1", "BM_ReloadOneShiftMode1Layout2",
         "BM_StoreReadsOneShiftLayout2", "BM_RecordFetchesOneShiftLayout2", None,
         "BM_ReloadMemoryOneShiftMode1Layout2"),
        ("mode 3, 21 shifts", "BM_ReloadShiftsMode3", "BM_ReloadShiftsMode3Layout2",
         "BM_StoreReadsShiftsLayout2", "BM_RecordFetchesShiftsLayout2", "BM_BareScanShiftsLayout2",
         "BM_ReloadMemoryShiftsMode3Layout2")):
    a, b, r, f, m = get(one), get(two), get(reads), get(fetches), get(memory)
    ratio = b["real_time"] / a["real_time"]
    print(f"  {label}: layout 1 {a['real_time']:.0f} ms, layout 2 {b['real_time']:.1f} ms, "
          f"ratio 1/{a['real_time'] / b['real_time']:.1f} (target <= 1/10, stretch 1/20)")
    # The store's threads read blocks ahead while the caller works, so the reads alone overlap
    # their own decoding and the reload overlaps them: what is left over is no one step's share.
    split = (f"    split: store reads alone (Lesen of the same items, blocks read ahead beside the caller) "
             f"{r['real_time']:.1f} ms; the reload beyond them {b['real_time'] - r['real_time']:.1f} ms")
    if scan:
        split += f"; the bare record scan and decoding on one thread {get(scan)['real_time']:.1f} ms"
    print(split)
    print(f"    on one thread: SQLite's read transactions and record fetches for the same requests "
          f"{f['real_time']:.1f} ms")
    print(f"    peak heap per entry {m['peak_heap_per_entry']:.1f} B, peak RSS per entry "
          f"{m['peak_rss_per_entry']:.1f} B (target <= 48)")
    ok = ok and ratio <= 0.1 and m['peak_heap_per_entry'] <= 48 and m['peak_rss_per_entry'] <= 48
print("layout 2 as the recorder writes a new store (its own page size), against layout 1 in the same run:")
for label, one, two in (("mode 1, one shift", "BM_ReloadOneShiftMode1", "BM_ReloadOneShiftMode1Written"),
                        ("mode 3, 21 shifts", "BM_ReloadShiftsMode3", "BM_ReloadShiftsMode3Written")):
    a, b = get(one), get(two)
    print(f"  {label}: layout 1 {a['real_time']:.0f} ms, layout 2 {b['real_time']:.1f} ms, "
          f"ratio 1/{a['real_time'] / b['real_time']:.1f}")
m = get("BM_ReloadMemoryShiftsMode3Written")
print(f"    mode 3: bare record scan and decoding {get('BM_BareScanShiftsWritten')['real_time']:.1f} ms; "
      f"peak heap per entry {m['peak_heap_per_entry']:.1f} B, peak RSS per entry {m['peak_rss_per_entry']:.1f} B")
print("layout 2 (migrated), the reload against the bare SQLite scan of the same records (step and blob, no decoding):")
for label, two, careful, alone, floor in (
        ("mode 3, 21 shifts", "BM_ReloadShiftsMode3Layout2", "BM_ReloadShiftsMode3Layout2Careful",
         "BM_ReloadShiftsMode3Layout2NoThread", "BM_BareRecordScanShiftsLayout2"),
        ("mode 1, one shift", "BM_ReloadOneShiftMode1Layout2", "BM_ReloadOneShiftMode1Layout2Careful",
         "BM_ReloadOneShiftMode1Layout2NoThread", "BM_BareRecordScanOneShiftLayout2")):
    b, c, a, s = get(two), get(careful), get(alone), get(floor)
    ratio = b["real_time"] / s["real_time"]
    print(f"  {label}: reload {b['real_time']:.1f} ms, bare scan {s['real_time']:.1f} ms, "
          f"ratio {ratio:.2f} (target <= 3); every row through the steps {c['real_time']:.1f} ms, "
          f"ratio {c['real_time'] / s['real_time']:.2f}")
    print(f"    without the read-ahead threads (the reads on the caller's thread): {a['real_time']:.1f} ms, "
          f"ratio {a['real_time'] / s['real_time']:.2f}")
    ok = ok and ratio <= 3
o1, o2 = get("BM_OpenStore"), get("BM_OpenStoreLayout2")
print(f"opening the store and reading one header: layout 1 {o1['real_time']:.2f} ms, layout 2 {o2['real_time']:.2f} ms")
print("targets met" if ok else "targets NOT met")
PY