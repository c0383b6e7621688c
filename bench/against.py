#!/usr/bin/env python3
"""Times this build of the program against another build of it, row by row.

    bench/against.py --program PATH --other PATH [--label REV] [--repeat N] [FILTER]

The rows are those of bench/peers (their inputs and the Full log each
replays); both programs replay the same log in the same folder, in
alternation, `--repeat` times each (5 by default, at least 5). A row shows
the least and the median wall time and the largest peak resident memory of
each, and the ratio of the medians (this build over the other: below 1 is
faster). bench/run --against REV builds the other revision and runs this.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "peers"))
import _common  # noqa: E402
import run as peers  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="this build's program")
    parser.add_argument("--other", required=True, help="the program it is timed against")
    parser.add_argument("--label", default="other", help="what the other build is called in the table")
    parser.add_argument("--repeat", type=int, default=5, help="runs of each side, at least 5")
    parser.add_argument("filter", nargs="?", default="")
    args = parser.parse_args()
    args.repeat = max(args.repeat, 5)
    programs = [os.path.abspath(args.program), os.path.abspath(args.other)]
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit(f"no program at {program}")

    base = tempfile.mkdtemp(prefix="quorvan-against-")
    print("load average %.2f %.2f %.2f on %d cores; %d alternating runs of each side, wall seconds"
          % (*os.getloadavg(), os.cpu_count() or 0, args.repeat))
    label = args.label[:13]
    header = (f"{'kernel':<30} {'size':<27} {label + ' min/med':>17} {'MiB':>6} {'this min/med':>17} {'MiB':>6} "
              f"{'ratio':>5} {'load':>5}")
    print(header)
    print("-" * len(header), flush=True)
    try:
        for number, row in enumerate(peers.load_rows()):
            if args.filter and args.filter not in row["kernel"]:
                continue
            folder = os.path.join(base, f"row{number:02d}")
            os.makedirs(folder)
            # Each program keeps its settings beside itself: one folder each.
            sides = []
            for side, program in enumerate(programs):
                home = os.path.join(folder, f"side{side}")
                _common.link_program(program, home)
                sides.append(_common.program_in(home))
            # The inputs are prepared by this build, in the place of the first side.
            _common.link_program(programs[0], folder)
            _common.prepared(row["setup"], folder)
            flg = os.path.join(folder, "bench.flg")
            with open(flg, "w", newline="") as f:
                f.write(row["log"](folder))
            times = [[], []]
            for _ in range(args.repeat):
                for side in (1, 0):
                    for name in row.get("clean", []):
                        pathlib.Path(folder, name).unlink(missing_ok=True)
                    if "reset" in row:
                        row["reset"](folder)
                    times[side].append(_common.timed([sides[side], "/DIR", folder, "/RUN", flg, "/MUTE"], folder,
                                                     f"side{side}.txt"))
            texts, medians = [], []
            for side in (1, 0):
                median = statistics.median(s for s, _ in times[side])
                medians.append(median)
                texts.append(f"{min(s for s, _ in times[side]):8.3f}/{median:<8.3f} "
                             f"{max(p for _, p in times[side]):6.0f}")
            print(f"{row['kernel']:<30} {row['size']:<27} {texts[0]} {texts[1]} {medians[1] / medians[0]:5.2f} "
                  f"{os.getloadavg()[0]:5.2f}", flush=True)
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
