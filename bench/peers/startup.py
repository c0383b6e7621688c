"""Rows of bench/peers for the start-up of an unattended run: the program
replaying a Full log of its header only, against a bare program that starts
Qt as the program does (QApplication on the offscreen platform) and ends.
The first bare program links the Qt libraries the program links, the second
Qt Widgets alone: the first is the floor of the program's start-up with its
libraries, the second what those libraries beyond Qt Widgets cost."""
import os
import subprocess

from _common import write_python

BARE = """#include <QApplication>

#include <cstdio>
#include <cstdlib>

// Starts Qt as the program does and ends as an unattended run does, without
// taking Qt down.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::fflush(nullptr);
    std::_Exit(0);
}
"""

# The program's Qt libraries, and libjpeg, which it links as well.
PROGRAM_LIBRARIES = (["Qt6Widgets", "Qt6Charts", "Qt6Network", "Qt6PrintSupport"], ["-ljpeg"])
WIDGETS_LIBRARIES = (["Qt6Widgets"], [])


def header(folder):
    return ("# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"
            f"# File: {folder}/QVlog001.flg\r\n"
            "# Creation date: 12-13-2026\r\n"
            "# Creation time: 09:10:00\r\n"
            "# ------------------------------------------------------------\r\n")


def build_bare(folder, libraries):
    modules, extra = libraries
    source = write_python(folder, "bare.cpp", BARE)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs"] + modules, capture_output=True, text=True)
    if flags.returncode != 0:
        raise RuntimeError(f"pkg-config does not know {' '.join(modules)}: {flags.stderr.strip()}")
    # Every library named stays needed, as in the program, whether or not
    # this one calls it.
    argv = (["c++", "-O2", "-fPIC", source, "-o", os.path.join(folder, "bare"), "-Wl,--no-as-needed"] +
            flags.stdout.split() + extra)
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"building the bare Qt program failed: {done.stderr.strip()}")


def startup_row(name, libraries):
    return dict(kernel="start-up, unattended run", size="log of its header only", setup=lambda folder: build_bare(
        folder, libraries), log=header, peer=f"bare QApplication, {name}", needs=["c++", "pkg-config"], syncs=False,
                command=lambda folder: [os.path.join(folder, "bare")], clean=["bench_run.txt"],
                writes=("the run's report bench_run.txt and its closing line on standard error", "nothing"))


def rows():
    return [
        startup_row("the program's libraries", PROGRAM_LIBRARIES),
        startup_row("Qt Widgets alone", WIDGETS_LIBRARIES),
    ]
