#!/usr/bin/env python3
"""Runs the benchmarks and their peers, printing one line per benchmark:

    BENCH <name> ours=<s> peer=<s> ratio=<ours/peer> [key=value ...]

A benchmark names its peer through its label, "peer=<program> <args...>" (several
split by ";", the ratio then against the fastest); the
peer program is run with "--reps N --threads T" and prints "seconds=<median>",
optionally followed by more key=value pairs, reported as peer_<key>. When both the
benchmark and its peer report "bytes", bytes_ratio is ours / peer; when both report
"edge" (a fill's step across its edge), seam is ours / peer. A peer marked "?" (as in
"peer=?<program> ...") may be missing on this computer: when it was not built or fails, the
line names it in peer_missing=<program>,... instead of failing the run.

Each family (a name's first part) runs in a process of its own, so the pictures one keeps in
statics are gone before the next starts; the last line, "BENCH bench_peak_rss ours=<GB>", is
the largest of those processes' peak resident memory.
"""
import json
import os
import subprocess
import sys

REPS = 5


def fmt(v):
    return f"{v:.6g}"


def split_filter(args):
    """The user's --benchmark_filter (the last one given wins) and the other arguments."""
    pattern = None
    rest = []
    it = iter(args)
    for arg in it:
        if arg.startswith("--benchmark_filter="):
            pattern = arg.split("=", 1)[1]
        elif arg == "--benchmark_filter":
            pattern = next(it, "")
        else:
            rest.append(arg)
    return pattern, rest


def exact(names):
    """A filter matching these benchmark names only (POSIX extended regex)."""
    special = set(".[]()*+?{}|^$\\")
    return "^(" + "|".join("".join("\\" + c if c in special else c for c in name) for name in names) + ")$"


def families(bench, pattern):
    """The benchmarks to run, grouped by family in the order they are registered."""
    argv = [bench, "--benchmark_list_tests"]
    if pattern is not None:
        argv.append(f"--benchmark_filter={pattern}")
    listed = subprocess.run(argv, check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    groups = {}
    for name in listed:
        groups.setdefault(name.split("/", 1)[0], []).append(name)
    return groups


def run_family(argv):
    """Runs one family's process: its benchmarks' results, exit code and peak RSS in bytes."""
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
    out = proc.stdout.read()
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    results = json.loads(out)["benchmarks"] if proc.returncode == 0 else []
    return results, proc.returncode, usage.ru_maxrss * 1024


def main():
    build = sys.argv[1]
    pattern, extra = split_filter(sys.argv[2:])
    # The CPUs this process may run on (taskset), not all the machine has.
    threads = len(os.sched_getaffinity(0)) or 1
    bench = os.path.join(build, "Bench", "VintorBench")
    failed = False
    peak = 0
    for family, names in families(bench, pattern).items():
        results, code, rss = run_family(
            [bench, f"--benchmark_repetitions={REPS}", "--benchmark_format=json",
             "--benchmark_report_aggregates_only=true", *extra, f"--benchmark_filter={exact(names)}"])
        peak = max(peak, rss)
        if code != 0:
            print(f"VintorBench failed on {family} (exit {code})", file=sys.stderr, flush=True)
            failed = True
        failed = report(build, threads, results) or failed
    print(f"BENCH bench_peak_rss ours={fmt(peak / 1e9)}", flush=True)
    return 1 if failed else 0


def report(build, threads, results):
    """Prints one BENCH line per benchmark of a family's results; true when a peer failed."""
    failed = False
    errors = set()
    for b in results:
        # A benchmark that failed has no median; say why once.
        if b.get("error_occurred") and b["run_name"] not in errors:
            errors.add(b["run_name"])
            print(f"{b['run_name']} failed: {b.get('error_message', '')}", file=sys.stderr, flush=True)
        if b.get("aggregate_name") != "median":
            continue
        # Registration details are not part of the name.
        name = "/".join(part for part in b["run_name"].split("/")
                        if not part.startswith("iterations:") and part not in ("real_time", "process_time", "manual_time"))
        ours = b["real_time"]
        unit = b.get("time_unit", "s")
        ours *= {"s": 1, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}[unit]
        fields = [f"ours={fmt(ours)}"]
        peer_extra = {}
        label = b.get("label", "")
        if label.startswith("peer="):
            # Several peers are split by ";": the ratio is against the fastest of them.
            runs = []
            missing = []
            for spec in label[len("peer="):].split(";"):
                optional = spec.startswith("?")
                argv = spec.lstrip("?").split()
                program = os.path.join(build, "Bench", "peers", argv[0])
                if not os.path.exists(program):
                    print(f"peer program {argv[0]} was not built", file=sys.stderr)
                    if optional:
                        missing.append(argv[0])
                    else:
                        failed = True
                    continue
                peer_run = subprocess.run(
                    [program, *argv[1:], "--reps", str(REPS), "--threads", str(threads)],
                    check=not optional, stdout=subprocess.PIPE, text=True)
                if peer_run.returncode != 0 or "seconds=" not in peer_run.stdout:
                    print(f"peer program {argv[0]} failed", file=sys.stderr)
                    missing.append(argv[0])
                    continue
                peer_out = peer_run.stdout
                tail = peer_out.split("seconds=", 1)[1].splitlines()[0]
                pairs = dict(item.split("=", 1) for item in ("seconds=" + tail).split() if "=" in item)
                peer = float(pairs.pop("seconds"))
                runs.append((peer, argv[0], {key: float(value) for key, value in pairs.items()}))
            if runs:
                peer, peer_name, peer_extra = min(runs, key=lambda run: run[0])
                fields += [f"peer={fmt(peer)}", f"ratio={fmt(ours / peer)}", f"peer_name={peer_name}"]
                fields += [f"peer_{key}={fmt(value)}" for key, value in peer_extra.items()]
                if len(runs) > 1:
                    fields += [f"{name}={fmt(seconds)}" for seconds, name, _ in runs]
            if missing:
                fields.append("peer_missing=" + ",".join(missing))
        skip = {"name", "run_name", "run_type", "aggregate_name", "aggregate_unit", "repetitions",
                "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
                "family_index", "per_family_instance_index", "repetition_index"}
        for key, value in b.items():
            if key not in skip and isinstance(value, (int, float)):
                fields.append(f"{key}={fmt(value)}")
        if peer_extra.get("bytes") and isinstance(b.get("bytes"), (int, float)):
            fields.append(f"bytes_ratio={fmt(b['bytes'] / peer_extra['bytes'])}")
        if peer_extra.get("edge") and isinstance(b.get("edge"), (int, float)):
            fields.append(f"seam={fmt(b['edge'] / peer_extra['edge'])}")
        fields.append(f"threads={threads}")
        print(f"BENCH {name} " + " ".join(fields), flush=True)
    return failed


if __name__ == "__main__":
    sys.exit(main())
