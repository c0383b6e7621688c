#!/usr/bin/env python3
"""Times the program against the tools an analyst would otherwise use.

    bench/peers/run.py [--program PATH] [--repeat N] [--keep DIR] [FILTER]

Every other module in this folder whose name does not start with "_" and
that defines rows() is picked up. rows() returns a list of dicts:

    kernel   text of the row ("airline table")
    size     text of the size ("n = 5000")
    setup    callable(folder): writes the inputs (not timed); it may call
             _common.run_program(folder, log_text) to prepare with the program
    log      callable(folder) -> text of the Full log that the program replays
             (`quorvan /DIR folder /RUN folder/bench.flg /MUTE`, timed)
    peer     name of the peer ("scipy cdist")
    needs    Python modules and programs the peer needs; when one is missing
             the peer is skipped with a line saying so
    command  callable(folder) -> argv of the peer's run (timed), or None for
             a row of the program alone
    clean    optional list of file names removed before every timed run
    reset    optional callable(folder) run before every timed run of the
             program (to put back a table it changes in place)
    check    optional callable(folder) -> text added after the peer's name,
             once both have run (whether they agree)
    writes   what the program and the peer write: (program's, peer's)
    syncs    optional, False for a peer that writes nothing to sync

The program and the peer run in alternation, `--repeat` times each (5 by
default, at least 5), as whole processes under /usr/bin/time -v. A peer runs
twice in each round: once with QUORVAN_PEER_SYNC=1 in its environment, which
has it sync every output to the disk before renaming it into place as the
program does, and once without. Every timed run starts after a sync of
what the runs before it left unwritten. A row shows the least and the median wall
time of the program, of the synced peer and of the unsynced peer, the
largest peak resident memory of each side, the ratios of the program's
median to each peer median and the one-minute load average at its end,
then on a second line what each side writes. FILTER keeps the rows whose
kernel contains it. The machine's load average is printed before the table,
and the rate at which the disk takes a 2 GiB file written and synced before
and after it, beside the rate of 1 GiB written past the page cache (O_DIRECT)
with eight writes in flight: what the disk itself takes, the most a synced
output of that size can reach.
With QUORVAN_BENCH_LARGE=1 in the environment the network distance table
also gets a row of 2M edges, and the greedy models rows of 20,000 places.
"""
import argparse
import importlib.util
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import _common  # noqa: E402


def load_rows():
    rows = []
    for path in sorted(HERE.glob("*.py")):
        if path.name == "run.py" or path.name.startswith("_"):
            continue
        module_spec = importlib.util.spec_from_file_location("peers_" + path.stem, path)
        module = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(module)
        if hasattr(module, "rows"):
            rows.extend(module.rows())
    return rows


def missing_needs(needs):
    missing = []
    for need in needs:
        if need.startswith("/") or shutil.which(need):
            if need.startswith("/") and not os.path.exists(need):
                missing.append(need)
            continue
        # The peers run under the system interpreter, where Debian installs them.
        probe = subprocess.run([_common.PYTHON, "-c", f"import {need}"], capture_output=True)
        if probe.returncode != 0:
            missing.append(need)
    return missing


def disk_text(folder):
    """The disk's rates: a synced file through the page cache, as the
    program and the peers write, and the ceiling past it."""
    ceiling = _common.disk_ceiling(folder)
    return "a 2 GiB file written and synced at %.2f GB/s; 1 GiB past the page cache, 8 writes in flight, at %s" % (
        _common.disk_rate(folder), "%.2f GB/s" % ceiling if ceiling else "- (refused here)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=str(HERE.parent.parent / "build-bench" / "quorvan"))
    parser.add_argument("--repeat", type=int, default=5, help="runs of each side, at least 5")
    parser.add_argument("--keep", help="work in this folder and leave it behind")
    parser.add_argument("filter", nargs="?", default="")
    args = parser.parse_args()
    args.repeat = max(args.repeat, 5)
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}")

    base = args.keep or tempfile.mkdtemp(prefix="quorvan-peers-")
    os.makedirs(base, exist_ok=True)
    print("load average %.2f %.2f %.2f on %d cores; %d alternating runs of each side, wall seconds"
          % (*os.getloadavg(), os.cpu_count() or 0, args.repeat))
    print("disk: %s" % disk_text(base), flush=True)
    header = (f"{'kernel':<30} {'size':<27} {'program min/med':>15} {'MiB':>6} {'synced min/med':>14} "
              f"{'unsynced min/med':>16} {'MiB':>6} {'ratio':>5} {'unsyn':>5} {'load':>5}  peer")
    print(header)
    print("-" * len(header), flush=True)
    try:
        for number, row in enumerate(load_rows()):
            if args.filter and args.filter not in row["kernel"]:
                continue
            folder = os.path.join(base, f"row{number:02d}")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            _common.link_program(program, folder)
            _common.prepared(row["setup"], folder)
            flg = os.path.join(folder, "bench.flg")
            with open(flg, "w", newline="") as f:
                f.write(row["log"](folder))
            missing = missing_needs(row.get("needs", []))
            command = None if missing else row["command"](folder)
            syncs = row.get("syncs", True)
            ours, synced, bare = [], [], []
            for _ in range(args.repeat):
                for name in row.get("clean", []):
                    pathlib.Path(folder, name).unlink(missing_ok=True)
                if "reset" in row:
                    row["reset"](folder)
                ours.append(_common.timed([_common.program_in(folder), "/DIR", folder, "/RUN", flg, "/MUTE"],
                                          folder, "program.txt"))
                if command:
                    if syncs:
                        synced.append(_common.timed(command, folder, "peer.txt", {"QUORVAN_PEER_SYNC": "1"}))
                    bare.append(_common.timed(command, folder, "peer.txt"))
            t = statistics.median(s for s, _ in ours)
            m = max(p for _, p in ours)
            ours_text = f"{min(s for s, _ in ours):7.3f}/{t:<7.3f}"
            load = os.getloadavg()[0]

            def times(runs, width):
                if not runs:
                    return f"{'-':>{width}}", None
                median = statistics.median(s for s, _ in runs)
                return f"{min(s for s, _ in runs):{width // 2}.3f}/{median:<{width - width // 2 - 1}.3f}", median

            if command:
                synced_text, st = times(synced, 14)
                bare_text, bt = times(bare, 16)
                pm = max(p for _, p in synced + bare)
                ratio = f"{t / st:5.2f}" if st else f"{'-':>5}"
                note = f", {row['check'](folder)}" if "check" in row else ""
                print(f"{row['kernel']:<30} {row['size']:<27} {ours_text} {m:6.0f} {synced_text} {bare_text} "
                      f"{pm:6.0f} {ratio} {t / bt:5.2f} {load:5.2f}  {row['peer']}{note}", flush=True)
            else:
                why = f" skipped: {', '.join(missing)} not installed" if missing else ""
                print(f"{row['kernel']:<30} {row['size']:<27} {ours_text} {m:6.0f} {'-':>14} {'-':>16} {'-':>6} "
                      f"{'-':>5} {'-':>5} {load:5.2f}  {row['peer']}{why}", flush=True)
            if "writes" in row:
                program_writes, peer_writes = row["writes"]
                print(f"{'':<4}writes: program {program_writes}; peer {peer_writes}", flush=True)
            if not args.keep:
                shutil.rmtree(folder, ignore_errors=True)
        print("disk: %s; load average %.2f %.2f %.2f" % (disk_text(base), *os.getloadavg()), flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
