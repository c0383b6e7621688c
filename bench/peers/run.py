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

The program and the peer run in alternation, `--repeat` times each (5 by
default, at least 5), as whole processes under /usr/bin/time -v; a row shows
the least and the median wall time and the largest peak resident memory of
each, the ratio of the medians and the one-minute load average at its end,
then on a second line what each side writes. FILTER keeps the rows whose
kernel contains it. The machine's load average is printed before the table.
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
    header = (f"{'kernel':<30} {'size':<27} {'program min/med':>15} {'MiB':>6} {'peer min/med':>13} {'MiB':>6} "
              f"{'ratio':>5} {'load':>5}  peer")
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
            row["setup"](folder)
            flg = os.path.join(folder, "bench.flg")
            with open(flg, "w", newline="") as f:
                f.write(row["log"](folder))
            missing = missing_needs(row.get("needs", []))
            command = None if missing else row["command"](folder)
            ours, theirs = [], []
            for _ in range(args.repeat):
                for name in row.get("clean", []):
                    pathlib.Path(folder, name).unlink(missing_ok=True)
                if "reset" in row:
                    row["reset"](folder)
                ours.append(_common.timed([_common.program_in(folder), "/DIR", folder, "/RUN", flg, "/MUTE"],
                                          folder, "program.txt"))
                if command:
                    theirs.append(_common.timed(command, folder, "peer.txt"))
            t = statistics.median(s for s, _ in ours)
            m = max(p for _, p in ours)
            ours_text = f"{min(s for s, _ in ours):7.3f}/{t:<7.3f}"
            load = os.getloadavg()[0]
            if command:
                pt = statistics.median(s for s, _ in theirs)
                pm = max(p for _, p in theirs)
                note = f", {row['check'](folder)}" if "check" in row else ""
                theirs_text = f"{min(s for s, _ in theirs):6.3f}/{pt:<6.3f}"
                print(f"{row['kernel']:<30} {row['size']:<27} {ours_text} {m:6.0f} {theirs_text} {pm:6.0f} "
                      f"{t / pt:5.2f} {load:5.2f}  {row['peer']}{note}", flush=True)
            else:
                why = f" skipped: {', '.join(missing)} not installed" if missing else ""
                print(f"{row['kernel']:<30} {row['size']:<27} {ours_text} {m:6.0f} {'-':>13} {'-':>6} "
                      f"{'-':>5} {load:5.2f}  {row['peer']}{why}", flush=True)
            if "writes" in row:
                program_writes, peer_writes = row["writes"]
                print(f"{'':<4}writes: program {program_writes}; peer {peer_writes}", flush=True)
            if not args.keep:
                shutil.rmtree(folder, ignore_errors=True)
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
