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

phase_allocs = []
for phase in ("write", "serialize", "parse", "read"):
    b = rows.get("record/" + phase, {}).get("ours")
    if b and "allocs" in b:
        phase_allocs.append("%s %.0f" % (phase, b["allocs"]))
if phase_allocs:
    print()
    print("Our allocations per phase: " + ", ".join(phase_allocs))

print()
print("Targets (goals, not tests):")
def verdict(ok):
    return "met" if ok else "missed"
# The goal is measured on the same data model (every library from a
# QRLToken to a QRLToken); the peers' own model is for orientation.
for case, label, goals in (
        ("record/whole", "same data model",
         (("msgpack", 0.7), ("protobuf", 0.7), ("protobuf-arena", 0.7))),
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
