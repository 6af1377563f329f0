#!/usr/bin/env python3
"""Encodes one 60-second 720x480 input with velmora1 and with the ffmpeg command-line tool at
matching settings (mux rate, video rate and VBV, audio, GOP, B-frames, motion settings, encoder
threads), alternating the runs, and prints the frames/s ratio, the PSNR and size differences,
the peak RSS and the CPU time of both, for every -m level. On a machine shared with other work
the CPU time is the steadier measure of each level's cost.

Usage: compare_ffmpeg.py VELMORA1 [--runs N] [--levels 0,1,2,3,4] [--seconds 60] [--work DIR]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
from late_pictures import late_pictures  # noqa: E402

# The motion search table of velmora1 (encoder/setup/plan.cpp), given to ffmpeg as the same options.
_TYPED_BY_SATD = ["-motion_est", "epzs", "-mbd", "simple", "-mbcmp", "satd"]
_SATD = _TYPED_BY_SATD + ["-trellis", "1", "-cmp", "satd", "-subcmp", "satd"]
MOTION_LEVELS = {
    0: _TYPED_BY_SATD + ["-bidir_refine", "0"],
    1: _TYPED_BY_SATD + ["-trellis", "1"],
    2: _SATD,
    3: _SATD + ["-dia_size", "4", "-last_pred", "3"],
    4: _SATD + ["-dia_size", "4", "-last_pred", "3", "-mbd", "rd", "-mpv_flags", "+mv0+cbp_rd"],
}
SYSTEM_KBITS = 1200
AUDIO_KBITS = 128
VBV_UNITS = 20
# At this picture and buffer (720x480, -y 20: 8 coarsest I-pictures) velmora1 lets one picture use
# at most a quarter of the VBV buffer's fullness.
# What velmora1 leaves for video at these settings (2.5 % packet overhead, 400 bit/s units).
VIDEO_BITS = (int(SYSTEM_KBITS * 1000 * 0.975) - AUDIO_KBITS * 1000) // 400 * 400
GOP = 15
B_FRAMES = 1
TEST_VIDEO_SH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                             "support", "test_video.sh")


def run_measured(argv):
    """Runs a program; returns (wall seconds, peak RSS in MiB, stderr, CPU seconds)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    if proc.returncode != 0:
        sys.exit(f"failed ({proc.returncode}): {' '.join(argv)}\n{err}")
    return wall, usage.ru_maxrss / 1024.0, err, usage.ru_utime + usage.ru_stime


def psnr(encoded, source):
    out = subprocess.run(["ffmpeg", "-nostats", "-i", encoded, "-i", source, "-lavfi",
                          "[0:v][1:v]psnr", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    match = re.search(r"average:([0-9.]+)", out)
    return float(match.group(1)) if match else float("nan")


def frames_of(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout.strip()
    return int(out)


def make_input(path, seconds):
    if os.path.exists(path):
        return
    print(f"making the {seconds} s 720x480 input ...", flush=True)
    # The tests' own maker of videos; bash only runs the function, the arguments stay a list.
    subprocess.run(["bash", "-c", 'source "$0" && make_test_video "$@"', TEST_VIDEO_SH, path,
                    "720x480", "30000/1001", str(seconds), "48000", "mpeg4", "pcm_s16le",
                    "-vf", "noise=alls=8:allf=t", "-ac", "2", "-q:v", "3"],
                   check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmora1")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--levels", default="0,1,2,3,4")
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "velmora-bench"))
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    source = os.path.join(args.work, f"input-{args.seconds}s.avi")
    make_input(source, args.seconds)

    print(f"settings: -s {SYSTEM_KBITS} -y {VBV_UNITS} -l 2 -a {AUDIO_KBITS}; video "
          f"{VIDEO_BITS} bit/s, GOP {GOP}, {B_FRAMES} B-frames, 2 encoder threads; "
          f"{args.runs} alternating runs each, best run counted")
    header = (f"{'-m':>2} {'velmora fps':>11} {'ffmpeg fps':>10} {'ratio':>6} "
              f"{'PSNR v':>7} {'PSNR f':>7} {'dPSNR':>6} {'size v':>8} {'size f':>8} "
              f"{'dsize':>6} {'RSS v':>6} {'RSS f':>6} {'late v':>6} {'late f':>6} "
              f"{'CPU v':>6} {'CPU f':>6}")
    print(header)
    for level in [int(x) for x in args.levels.split(",")]:
        ours = os.path.join(args.work, f"velmora-m{level}.mpg")
        theirs = os.path.join(args.work, f"ffmpeg-m{level}.mpg")
        velmora_cmd = [args.velmora1, "--overwrite", "-m", str(level), "-s", str(SYSTEM_KBITS),
                       "-y", str(VBV_UNITS), "-l", "2", "-a", str(AUDIO_KBITS), source, ours]
        ffmpeg_cmd = (["ffmpeg", "-v", "error", "-y", "-i", source, "-c:v", "mpeg1video",
                       "-b:v", str(VIDEO_BITS), "-maxrate", str(VIDEO_BITS),
                       "-bufsize", str(VBV_UNITS * 16384), "-rc_max_vbv_use", "0.25",
                       "-g", str(GOP), "-bf", str(B_FRAMES),
                       "-threads", "2"] + MOTION_LEVELS[level] +
                      ["-c:a", "mp2", "-b:a", f"{AUDIO_KBITS}k", "-f", "mpeg",
                       "-muxrate", str(SYSTEM_KBITS * 1000), theirs])
        best = {"v": (1e9, 0), "f": (1e9, 0)}
        cpu = {"v": 1e9, "f": 1e9}
        late = {"v": 0, "f": 0}
        for _ in range(args.runs):
            for key, cmd in (("v", velmora_cmd), ("f", ffmpeg_cmd)):
                wall, rss, err, seconds = run_measured(cmd)
                cpu[key] = min(cpu[key], seconds)
                if key == "v":
                    late["v"] = late_pictures(err)
                else:
                    late["f"] = err.count("buffer underflow")
                if wall < best[key][0]:
                    best[key] = (wall, rss)
        frames_v, frames_f = frames_of(ours), frames_of(theirs)
        fps_v = frames_v / best["v"][0]
        fps_f = frames_f / best["f"][0]
        psnr_v, psnr_f = psnr(ours, source), psnr(theirs, source)
        size_v, size_f = os.path.getsize(ours), os.path.getsize(theirs)
        print(f"{level:>2} {fps_v:>11.1f} {fps_f:>10.1f} {fps_v / fps_f:>5.2f}x "
              f"{psnr_v:>7.2f} {psnr_f:>7.2f} {psnr_v - psnr_f:>+6.2f} "
              f"{size_v / 1e6:>7.2f}M {size_f / 1e6:>7.2f}M "
              f"{100.0 * (size_v - size_f) / size_f:>+5.1f}% "
              f"{best['v'][1]:>5.0f}M {best['f'][1]:>5.0f}M {late['v']:>6} {late['f']:>6} "
              f"{cpu['v']:>5.1f}s {cpu['f']:>5.1f}s", flush=True)


if __name__ == "__main__":
    main()
