#!/usr/bin/env python3
"""Prints the table of scripts/bench from the JSON files of one run.

    bench_report.py JSON_DIR CORES

Each row is a case; columns are our time, each peer's time and the ratio
ours/peer, from the fastest repetition of each case.
"""
import glob, json, os, sys, time

out, cores = sys.argv[1], sys.argv[2]
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
rows, impls, context = {}, [], None
for path in sorted(glob.glob(os.path.join(out, "*.json"))):
    with open(path) as f:
        text = f.read()
    if not text.strip():
        continue  # a program none of whose cases the filter selected
    data = json.loads(text)
    context = context or data.get("context", {})
    # Rows and columns in the programs' order of cases, whatever order the
    # interleaved repetitions ran in.
    # The fastest repetition ("min", the programs' own statistic): other work
    # on the machine only ever adds time.
    found = [b for b in data.get("benchmarks", [])
             if b.get("aggregate_name") == "min" and not b.get("error_occurred")]
    for b in sorted(found, key=lambda b: b.get("family_index", 0)):
        # Without the suffixes Google Benchmark adds ("iterations:N",
        # "manual_time", ...): case/.../impl.
        parts = [x for x in b["run_name"].split("/") if ":" not in x and x not in
                 ("manual_time", "real_time", "process_time")]
        case, _, impl = "/".join(parts).rpartition("/")
        if impl not in impls:
            impls.append(impl)
        rows.setdefault(case, {})[impl] = b
        b["ns"] = b["real_time"] * scale[b.get("time_unit", "ns")]

# The cache program's stores get a table of their own (below).
cache_rows = {c: rows.pop(c) for c in list(rows) if c.startswith("cache/")}
peers = [i for i in impls if i != "ours" and any(i in r for r in rows.values())]

def fmt_time(ns):
    for unit, f in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= f:
            return "%.3g %s" % (ns / f, unit)
    return "%.3g ns" % ns

def line(name, cells):
    return "%-36s" % name + "".join("%*s" % (max(11, len(h) + 2), c) for h, c in zip(head, cells))

head = ["ours"]
for p in peers:
    head += [p, "ours/" + p]
print("QRLFunctionalityCore benchmarks, %s, %s cores (%s)" % (
    time.strftime("%Y-%m-%d"), cores,
    "%d x %.0f MHz" % (context.get("num_cpus", 0), context.get("mhz_per_cpu", 0))))
print("Fastest of %s interleaved repetitions; ratios from the same run, times for orientation only."
      % os.environ.get("REPETITIONS", "10"))
ratios = {}
def emit(name, value, fmt, keep=False):
    cells, ours = [], value(rows[name].get("ours"))
    cells.append(fmt(ours) if ours is not None else "-")
    for p in peers:
        v = value(rows[name].get(p))
        cells.append(fmt(v) if v is not None else "-")
        r = ours / v if ours is not None and v else None
        cells.append("%.2f" % r if r is not None else "-")
        if keep:
            ratios[(name, p)] = r
    return cells

if rows:  # none when a filter selected only the cache program
    print()
    print(line("case", head))
for case in rows:
    print(line(case, emit(case, lambda b: b and b["ns"], fmt_time, True)))
for case in rows:
    if any(b and "allocs" in b for b in rows[case].values()) and case.startswith("record/"):
        print(line(case + " allocs", emit(case, lambda b: b and b.get("allocs"), lambda v: "%.0f" % v)))

phase_allocs = []
for phase in ("write", "serialize", "parse", "read"):
    b = rows.get("record/" + phase, {}).get("ours")
    if b and "allocs" in b:
        phase_allocs.append("%s %.0f" % (phase, b["allocs"]))
if phase_allocs:
    print()
    print("Our allocations per phase: " + ", ".join(phase_allocs))

if cache_rows:
    all_rows, all_peers, all_head = rows, peers, head
    rows = cache_rows
    peers = [i for i in impls if i != "ours" and any(i in r for r in rows.values())]
    head = ["ours"]
    for p in peers:
        head += [p, "ours/" + p]
    print()
    print("Shared environment cache (bench_cache): lookups copy the record out; scaling-R is"
          " the time per lookup per reader with R reader processes and a writer at 1,000"
          " updates/s; hold-* is the lock hold time p50 of a write (p99 beside it)")
    print(line("case", head))
    for case in rows:
        print(line(case, emit(case, lambda b: b and b["ns"], fmt_time, True)))
    for case in rows:
        b = rows[case].get("ours")
        if b and "hold_p99_ns" in b:
            print("  %s: hold p50 %s, p99 %s, max %s; whole call p50 %s, p99 %s" % (
                case, fmt_time(b["hold_p50_ns"]), fmt_time(b["hold_p99_ns"]),
                fmt_time(b["hold_max_ns"]), fmt_time(b["call_p50_ns"]), fmt_time(b["call_p99_ns"])))
    for case in rows:
        for impl, b in rows[case].items():
            if b and "writer_per_s" in b:
                # Counters are the least of the repetitions; the rate is the
                # fastest repetition's, as in the table.
                print("  %s/%s: %.0f lookups/s per reader (slowest %.0f), writer %.0f updates/s,"
                      " %.1f%% of reader time taking and releasing lists"
                      % (case, impl, 1e9 / b["ns"], b["slowest_per_s"], b["writer_per_s"],
                         100 * b.get("list_share", 0)))
    cache_ratios = dict(ratios)
    rows, peers, head = all_rows, all_peers, all_head

print()
print("Targets (goals, not tests):")
def verdict(ok):
    return "met" if ok else "missed"
# The goal is measured on the same data model (every library from a
# QRLToken to a QRLToken); the peers' own model is for orientation.
for case, label, goals in (
        ("record/whole", "same data model",
         (("msgpack", 0.7), ("protobuf", 0.7), ("protobuf-arena", 0.7))),
        # The nearer step on the way to 0.7.
        ("record/whole", "same data model, nearer step",
         (("msgpack", 0.9), ("protobuf", 0.8))),
        ("record/own-model", "peers' own model", (("protobuf", 1.75),))):
    for peer, limit in goals:
        r = ratios.get((case, peer))
        if r is not None:
            print("  record round trip, %s: at most %.2fx %s: %.2fx, %s"
                  % (label, limit, peer, r, verdict(r <= limit)))
whole = rows.get("record/whole", {})
ours_allocs = whole.get("ours", {}).get("allocs") if whole.get("ours") else None
peer_allocs = [(whole[p]["allocs"], p) for p in peers if whole.get(p) and "allocs" in whole[p]]
if ours_allocs is not None and peer_allocs:
    least, who = min(peer_allocs)
    print("  record round trip allocations, same data model: at most the leanest peer's"
          " (%s, %.0f): %.0f, %s" % (who, least, ours_allocs, verdict(ours_allocs <= least)))
large = rows.get("message/large-decode", {}).get("ours")
if large and "bytes_per_node" in large:
    print("  decoded message memory, at most 48 bytes per node: %.1f, %s"
          % (large["bytes_per_node"], verdict(large["bytes_per_node"] <= 48)))
    for form in ("binary", "text"):
        per = large["refused_%s_per_byte" % form]
        print("  %s input refused by the node budget, at most 8 bytes per input byte first: %.2f, %s"
              % (form, per, verdict(per <= 8)))
for case, peer, limit in (("region/alloc+free", "boost-bestfit", 2.0),
                          ("region/findIndex", "lower_bound", 1.5)):
    r = ratios.get((case, peer))
    if r is not None:
        print("  %s within %.1fx %s: %.2fx, %s" % (case, limit, peer, r, verdict(r <= limit)))
for case in rows:
    if case.startswith("registry/") and case.endswith("lookup") and "ours" in rows[case]:
        ns = rows[case]["ours"]["ns"]
        limit = 20 if case == "registry/read-lookup" else 100
        print("  %s under %d ns: %.0f ns, %s" % (case, limit, ns, verdict(ns < limit)))
cache_sizes = sorted({c.split("/")[2] for c in cache_rows}, key=int) if cache_rows else []
for n in cache_sizes:
    for case, peer, limit, what in (
            ("cache/lookup/%s" % n, "lower_bound", 1.5, "held-list lookup at most 1.5x the sorted vector"),
            ("cache/lookup/%s" % n, "lmdb", 0.4, "held-list lookup at most 0.4x LMDB mdb_get+copy"),
            ("cache/insert/%s" % n, "lmdb", 1.0, "insert no slower than an LMDB write transaction"),
            ("cache/update/%s" % n, "lmdb", 1.0, "update no slower than an LMDB write transaction")):
        r = cache_ratios.get((case, peer))
        if r is not None:
            print("  %s (%s records): %.2fx, %s" % (what, n, r, verdict(r <= limit)))
    for impl in ("ours", "lmdb"):
        one = cache_rows.get("cache/scaling-1/%s" % n, {}).get(impl)
        eight = cache_rows.get("cache/scaling-8/%s" % n, {}).get(impl)
        if one and eight:
            r = one["ns"] / eight["ns"]
            # Under the writer's load only: a writer that fell behind left
            # the readers a lighter one.
            rate = eight.get("writer_per_s", 0)
            kept = rate >= 950
            print("  %s: per-reader throughput with 8 readers at least 0.8 of 1 reader (%s records): %.2f, %s%s"
                  % (impl, n, r, verdict(r >= 0.8 and kept),
                     "" if kept else " (the writer kept only %.0f of 1000 updates/s)" % rate))
