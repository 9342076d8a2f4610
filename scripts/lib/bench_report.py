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
        case, _, impl = b["run_name"].rpartition("/")
        if impl not in impls:
            impls.append(impl)
        rows.setdefault(case, {})[impl] = b
        b["ns"] = b["real_time"] * scale[b.get("time_unit", "ns")]

peers = [i for i in impls if i != "ours"]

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
print()
print(line("case", head))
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

for case in rows:
    print(line(case, emit(case, lambda b: b and b["ns"], fmt_time, True)))
for case in rows:
    if any(b and "allocs" in b for b in rows[case].values()) and case.startswith("record/"):
        print(line(case + " allocs", emit(case, lambda b: b and b.get("allocs"), lambda v: "%.0f" % v)))

print()
print("Targets (goals, not tests):")
def verdict(ok):
    return "met" if ok else "missed"
for peer, limit in (("msgpack", 1.0), ("protobuf", 1.5)):
    r = ratios.get(("record/whole", peer))
    if r is not None:
        print("  record round trip within %.1fx %s: %.2fx, %s" % (limit, peer, r, verdict(r <= limit)))
for case, peer, limit in (("region/alloc+free", "boost-bestfit", 2.0),
                          ("region/findIndex", "lower_bound", 1.5)):
    r = ratios.get((case, peer))
    if r is not None:
        print("  %s within %.1fx %s: %.2fx, %s" % (case, limit, peer, r, verdict(r <= limit)))
for case in rows:
    if case.startswith("registry/") and case.endswith("lookup") and "ours" in rows[case]:
        ns = rows[case]["ours"]["ns"]
        print("  %s under 100 ns: %.0f ns, %s" % (case, ns, verdict(ns < 100)))
