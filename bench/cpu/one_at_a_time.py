#!/usr/bin/env python3
"""CPU of Video CD conversions one process at a time: velmora1 builds against the ffmpeg tool.

The quality lab runs six clips side by side and its CPU figures scatter by about 5 %; this
runs one process at a time, every program once per round in turn, on the lab's own references
(made by a lab run first, in its cache), and prints each program's median user + system CPU
(its rusage, from wait4) and its ratio to the tool's plain Video CD on one thread. Builds given
together must write the same bytes; a difference is reported.
Usage: one_at_a_time.py VELMORA1 [OTHER_VELMORA1 ...] [--clips diver:pal,phone:ntsc]
       [--level 0] [--rounds 9] [--cache ~/.cache/velmora-quality]
"""
import argparse
import filecmp
import glob
import os
import statistics
import subprocess
import sys
import tempfile


def cpu_seconds(argv):
    with subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL) as child:
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{argv[0]} exited with {child.returncode}: {' '.join(argv)}")
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--clips", default="diver:pal,balle-10fps:ntsc,phone:pal,screen:ntsc")
    parser.add_argument("--level", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cache", default=os.path.expanduser("~/.cache/velmora-quality"))
    args = parser.parse_args()
    out = tempfile.mkdtemp(prefix="velmora-cpu-")
    print(f"{'clip':22}" + "".join(f"{os.path.basename(p):>20}" for p in args.programs)
          + f"{'ffmpeg plain':>14}")
    for spec in args.clips.split(","):
        clip, system = spec.split(":")
        found = sorted(glob.glob(os.path.join(args.cache, "work", f"{clip}-{system}-*.avi")))
        if not found:
            sys.exit(f"no reference for {clip} in {system}: run bench/quality/lab.py first")
        avi = found[-1]
        y4m = avi[:-len(".avi")] + ".y4m"
        jobs = [[program, "--overwrite", "-v", "-m", str(args.level), avi,
                 os.path.join(out, f"{i}.mpg")] for i, program in enumerate(args.programs)]
        jobs.append(["ffmpeg", "-v", "error", "-y", "-i", y4m, "-f", "lavfi", "-i",
                     "anullsrc=r=44100:cl=stereo", "-shortest", "-target", f"{system}-vcd",
                     "-threads", "1", os.path.join(out, "plain.mpg")])
        times = [[] for _ in jobs]
        for _ in range(args.rounds):
            for job, spent in zip(jobs, times):
                spent.append(cpu_seconds(job))
        medians = [statistics.median(t) for t in times]
        plain = medians[-1]
        row = f"{clip + ', ' + system.upper():22}"
        row += "".join(f"{m:9.3f} s ({m / plain:4.2f}×)" for m in medians[:-1])
        row += f"{plain:12.3f} s"
        same = all(filecmp.cmp(os.path.join(out, "0.mpg"), os.path.join(out, f"{i}.mpg"),
                               shallow=False) for i in range(1, len(args.programs)))
        print(row + ("" if same else "  (the builds' outputs differ)"), flush=True)


if __name__ == "__main__":
    main()
