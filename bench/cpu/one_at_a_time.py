#!/usr/bin/env python3
"""CPU of Video CD conversions one process at a time: velmora1 builds against the ffmpeg tool.

The quality lab runs six clips side by side when asked to, and its CPU figures then scatter by
about 5 %; this runs one process at a time, every program once per round in turn, on the lab's
own references and with the lab's own commands (bench/quality/lab.py), and prints each
program's median CPU and its ratio to the tool's plain Video CD on one thread. Builds given
together must write the same bytes; a difference is reported.
Usage: one_at_a_time.py VELMORA1 [OTHER_VELMORA1 ...] [--clips diver:pal,phone:ntsc]
       [--level 0] [--rounds 9] [--cache ~/.cache/velmora-quality]
"""
import argparse
import filecmp
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "quality"))
import lab  # noqa: E402


def jobs_for(programs, level, clip, system, root, work):
    """(argv, output) of each velmora1 build, then of the tool's plain Video CD, as the lab
    runs them."""
    entry = lab.CLIPS[clip]
    y4m, avi = lab.make_reference(os.path.join(root, entry.path), clip, entry, system,
                                  entry.seconds, work)
    jobs = []
    for i, program in enumerate(programs):
        out = os.path.join(work, f"{clip}-{system}-cpu{i}.mpg")
        jobs.append(([os.path.abspath(program), "--overwrite", "-m", str(level), "-v", avi, out],
                     out))
    plain = [(argv, out) for name, argv, _, out in
             lab.vcd_encoders(None, system, y4m, avi, work, os.path.join(work, f"{clip}-{system}"),
                              [], {"ffmpeg plain": []}) if name == "ffmpeg plain"]
    return jobs + plain


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--clips", default="diver:pal,balle-10fps:ntsc,phone:pal,screen:ntsc")
    parser.add_argument("--level", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cache", default=os.path.expanduser("~/.cache/velmora-quality"))
    args = parser.parse_args()
    specs = [spec.split(":") for spec in args.clips.split(",")]
    root = lab.fetch(args.cache, [lab.CLIPS[clip] for clip, _ in specs])
    work = os.path.join(args.cache, "work")
    os.makedirs(work, exist_ok=True)
    print(f"{'clip':22}" + "".join(f"{os.path.basename(p):>20}" for p in args.programs)
          + f"{'ffmpeg plain':>14}")
    for clip, system in specs:
        jobs = jobs_for(args.programs, args.level, clip, system, root, work)
        times = [[] for _ in jobs]
        for _ in range(args.rounds):
            for (argv, _), spent in zip(jobs, times):
                spent.append(lab.run_cpu(argv)[0])
        medians = [statistics.median(t) for t in times]
        plain = medians[-1]
        row = f"{clip + ', ' + system.upper():22}"
        row += "".join(f"{m:9.3f} s ({m / plain:4.2f}×)" for m in medians[:-1])
        row += f"{plain:12.3f} s"
        builds = [out for _, out in jobs[:-1]]
        same = all(filecmp.cmp(builds[0], out, shallow=False) for out in builds[1:])
        print(row + ("" if same else "  (the builds' outputs differ)"), flush=True)


if __name__ == "__main__":
    main()
