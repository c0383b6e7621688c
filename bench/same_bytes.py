#!/usr/bin/env python3
"""Whether the program writes the same bytes whatever the number of cores.

    bench/same_bytes.py [--program PATH] [--cores 1,3,8] [--no-four-lanes] [FILTER]

Each row of bench/peers (FILTER keeps the rows whose kernel contains it) is
set up once, then replayed with QUORVAN_CORES set to each count in turn,
and at the last count with QUORVAN_LANES=4 (the kernels' four-lane path),
from the same inputs. After each replay every file of the folder is
hashed, but for the replay's own log, report and console text; a row
passes when every count leaves the same files with the same bytes. Exits 1
when a row differs, and stops at a replay that fails (its folder kept).
"""
import argparse
import hashlib
import os
import pathlib
import shutil
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "peers"))
import _common  # noqa: E402
import run as peers  # noqa: E402

# What a replay writes about itself rather than as its result.
OWN = {"bench.flg", "bench_run.txt", "console.txt", "time.txt"}


def files_of(folder):
    """name -> sha256 of every regular file under `folder` but the replay's own."""
    found = {}
    for path in sorted(pathlib.Path(folder).rglob("*")):
        relative = path.relative_to(folder)
        if relative.parts[0] in ("bin", "runtime", "inputs") or relative.name in OWN or not path.is_file():
            continue
        found[str(relative)] = hashlib.sha256(path.read_bytes()).hexdigest()
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", default=str(HERE.parent / "build-bench" / "quorvan"))
    parser.add_argument("--cores", default="1,3,8")
    parser.add_argument("--no-four-lanes", action="store_true",
                        help="leave out the replay with the kernels' four-lane path forced")
    parser.add_argument("filter", nargs="?", default="")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    counts = [c.strip() for c in args.cores.split(",") if c.strip()]
    # Each replay: its name and its settings; the last count again with the
    # four-lane path forced, as on a processor without wider vectors.
    replays = [(count, {"QUORVAN_CORES": count}) for count in counts]
    if not args.no_four_lanes:
        replays.append((counts[-1] + " (four lanes)", {"QUORVAN_CORES": counts[-1], "QUORVAN_LANES": "4"}))
    base = tempfile.mkdtemp(prefix="quorvan-same-bytes-")
    differing = 0
    for number, row in enumerate(peers.load_rows()):
        if args.filter and args.filter not in row["kernel"]:
            continue
        folder = os.path.join(base, f"row{number:02d}")
        _common.link_program(program, folder)
        row["setup"](folder)
        # The inputs as set up, put back before every replay.
        inputs = os.path.join(folder, "inputs")
        shutil.copytree(folder, inputs, ignore=shutil.ignore_patterns("bin", "runtime", "inputs"))
        flg = os.path.join(folder, "bench.flg")
        with open(flg, "w", newline="") as f:
            f.write(row["log"](folder))
        results = {}
        for count, settings in replays:
            for path in pathlib.Path(folder).iterdir():
                if path.name not in ("bin", "runtime", "inputs", "bench.flg"):
                    shutil.rmtree(path) if path.is_dir() else path.unlink()
            shutil.copytree(inputs, folder, dirs_exist_ok=True)
            _common.timed([_common.program_in(folder), "/DIR", folder, "/RUN", flg, "/MUTE"], folder,
                          "console.txt", settings)
            with open(os.path.join(folder, "console.txt"), errors="replace") as console:
                if "processed successfully" not in console.read():
                    sys.exit(f"{row['kernel']} ({row['size']}) failed on {count} cores; see {folder}")
            results[count] = files_of(folder)
        names = [name for name, _ in replays]
        first = results[names[0]]
        differ = sorted({name for count in names[1:] for name in set(first) | set(results[count])
                         if first.get(name) != results[count].get(name)})
        differing += bool(differ)
        print(f"{row['kernel']:<32} {row['size']:<24} {len(first):3d} files "
              + ("same bytes on " + ", ".join(names) + " cores" if not differ
                 else "DIFFER: " + ", ".join(differ)), flush=True)
    shutil.rmtree(base, ignore_errors=True)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
