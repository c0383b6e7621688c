"""Helpers shared by the rows of bench/peers: dBASE and BNA writers, the
sections of a Full log, and running the program in a row's folder."""
import datetime
import mmap
import os
import shutil
import struct
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor

HEADER = "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"


def program_in(folder):
    return os.path.join(folder, "bin", "quorvan")


def link_program(program, folder):
    """The program gets a folder of its own, as it keeps its settings beside itself."""
    os.makedirs(os.path.join(folder, "bin"), exist_ok=True)
    target = program_in(folder)
    try:
        os.link(program, target)
    except OSError:
        shutil.copy2(program, target)


def program_env(folder):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    runtime = os.path.join(folder, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["XDG_RUNTIME_DIR"] = runtime
    return env


def timed(argv, folder, log_name, extra_env=None):
    """Runs argv under /usr/bin/time -v; returns (seconds, peak MiB). The
    seconds are the monotonic clock's around the run: the report's own wall
    time counts hundredths, too coarse for a run of a tenth of a second."""
    report = os.path.join(folder, "time.txt")
    env = program_env(folder)
    env.update(extra_env or {})
    # What a run before left unsynced (a peer that does not sync) is written
    # out first, untimed: its writeback is not charged to the next run.
    os.sync()
    with open(os.path.join(folder, log_name), "w") as out:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-v", "-o", report] + argv, cwd=folder, stdout=out,
                              stderr=subprocess.STDOUT, env=env)
        seconds = time.perf_counter() - start
    peak = None
    for line in open(report):
        line = line.strip()
        if line.startswith("Maximum resident set size"):
            peak = int(line.rsplit(" ", 1)[1]) / 1024
    if done.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({done.returncode}); see {folder}/{log_name}")
    return seconds, peak


def disk_rate(folder, size=2 << 30):
    """GB/s of writing `size` bytes to a new file in `folder` in blocks of 8
    MiB and syncing it: the most a synced output can reach on this disk."""
    path = os.path.join(folder, "disk-rate.tmp")
    block = b"\x20" * (8 << 20)
    start = time.perf_counter()
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for _ in range(size // len(block)):
            os.write(descriptor, block)
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
    seconds = time.perf_counter() - start
    os.unlink(path)
    return size / seconds / 1e9


def disk_ceiling(folder, size=1 << 30, threads=8, block=4 << 20):
    """GB/s of writing `size` bytes to a new file in `folder` past the page
    cache (O_DIRECT), `threads` blocks in flight, its room reserved first,
    then syncing it: what the disk itself takes, with no copy into the page
    cache on any thread. None where the file system refuses such writes."""
    direct = getattr(os, "O_DIRECT", 0)
    if not direct:
        return None
    path = os.path.join(folder, "disk-ceiling.tmp")
    # One page-aligned block, as O_DIRECT needs; every write only reads it.
    with mmap.mmap(-1, block) as data:
        data.write(b"\x20" * block)
        os.sync()
        start = time.perf_counter()
        try:
            descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | direct, 0o600)
        except OSError:
            return None
        try:
            os.posix_fallocate(descriptor, 0, size)

            def write(part):
                for offset in range(part * block, size, threads * block):
                    os.pwrite(descriptor, data, offset)

            with ThreadPoolExecutor(threads) as pool:
                list(pool.map(write, range(threads)))
            os.fdatasync(descriptor)
            seconds = time.perf_counter() - start
        except OSError:
            return None
        finally:
            os.close(descriptor)
            os.unlink(path)
    return size / seconds / 1e9


def prepared(setup, folder):
    """Runs a row's setup in `folder`, then writes what it made to the disk:
    gigabytes of inputs still being written back would fall on the timed runs."""
    setup(folder)
    os.sync()


def run_program(folder, log, name="setup.flg"):
    """Replays `log` with the program (untimed preparation)."""
    path = os.path.join(folder, name)
    with open(path, "w", newline="") as f:
        f.write(log)
    with open(os.path.join(folder, name + ".txt"), "w") as out:
        done = subprocess.run([program_in(folder), "/DIR", folder, "/RUN", path, "/MUTE"], cwd=folder,
                              stdout=out, stderr=subprocess.STDOUT, env=program_env(folder))
    if done.returncode != 0:
        raise RuntimeError(f"preparing with {path} failed; see {path}.txt")


def section(name, pairs):
    """A section of keys and values; a value may be a list of lines."""
    text = f"# BEGIN {name} SECTION\r\n"
    for key, value in pairs:
        text += f"     # {key}\r\n"
        for line in value if isinstance(value, list) else [value]:
            text += f"        {line}\r\n"
    return text + f"# END {name} SECTION\r\n"


def reply(question_lines, answer):
    return ("     # BEGIN QUESTION\r\n" + "".join(f"        {q}\r\n" for q in question_lines) +
            "     # END QUESTION\r\n     # BEGIN REPLY\r\n" + f"        {answer}\r\n     # END REPLY\r\n")


def open_section(option, name, folder):
    return section("FILE OPEN", [("FILE OPEN OPTION:", option), ("FILE NAME:", name), ("FOLDER NAME:", folder + "/")])


def conversion_section(option, folder, source, target):
    return section("FILE CONVERSION", [("CONVERT OPTION:", option), ("INPUT FOLDER:", folder + "/"),
                                       ("INPUT FILE:", source), ("OUTPUT FOLDER:", folder + "/"),
                                       ("OUTPUT FILE:", target), ("OUTPUT FILE MODE:", "Overwrite")])


def write_dbf(path, fields, columns):
    """A dBASE III table. fields: (name, 'C' or 'N', width, decimals);
    columns: one sequence of values per field, all of the same length."""
    count = len(columns[0]) if columns else 0
    record = 1 + sum(f[2] for f in fields)
    today = datetime.date.today()
    head = struct.pack("<BBBBIHH20x", 3, today.year - 1900, today.month, today.day, count,
                       32 + 32 * len(fields) + 1, record)
    for name, kind, width, decimals in fields:
        head += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, decimals)
    head += b"\r"
    parts = []
    for (name, kind, width, decimals), values in zip(fields, columns):
        if kind == "C":
            parts.append([str(v).ljust(width)[:width] for v in values])
        else:
            parts.append([f"{v:{width}.{decimals}f}" for v in values])
    with open(path, "wb") as f:
        f.write(head)
        chunk = []
        for k in range(count):
            chunk.append(" " + "".join(p[k] for p in parts))
            if len(chunk) == 65536:
                f.write("".join(chunk).encode("latin-1"))
                chunk = []
        f.write("".join(chunk).encode("latin-1"))
        f.write(b"\x1a")


def write_python(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
