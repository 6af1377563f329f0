#!/usr/bin/env python3
"""CPU time of `velmora1 --help`: what every run pays before it converts anything.

Runs each given program alternately, RUNS times each, and prints the median user + system CPU
of the process (its own rusage, from wait4) in milliseconds, and its ratio to the first.
Usage: encoder_startup.py VELMORA1 [OTHER_VELMORA1 ...] [--runs N]
"""
import argparse
import os
import statistics
import subprocess


def cpu_ms(program, env):
    with subprocess.Popen([program, "--help"], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) as child:
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"{program} --help exited with {child.returncode}")
    return 1000 * (usage.ru_utime + usage.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--runs", type=int, default=40)
    args = parser.parse_args()
    # The terminal path, whatever the shell that runs this has set.
    env = {k: v for k, v in os.environ.items() if k != "VELMORA_SHOW_MODE"}
    times = {program: [] for program in args.programs}
    for _ in range(args.runs):
        for program in args.programs:
            times[program].append(cpu_ms(program, env))
    first = statistics.median(times[args.programs[0]])
    for program in args.programs:
        median = statistics.median(times[program])
        print(f"{median:6.1f} ms  {median / first:5.2f}×  {program}")


if __name__ == "__main__":
    main()
