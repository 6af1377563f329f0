#!/usr/bin/python3
"""Quality lab: real clips from Debian packages, encoded at the Video CD rate by velmora1 at every
-m level, by the ffmpeg tool with its usual option sets and by mjpegtools' mpeg2enc, all from one
reference per clip and system, so the comparison measures the encoders and not the scaler.

Prints a markdown table (PSNR-Y, SSIM-Y, CPU seconds of the encoder process, bits) and, for
system streams, the BD-rate of each velmora1 level against the ffmpeg tool with -bf 2 at the same
video rate; draws quality against CPU per clip into a PNG.

Usage: lab.py VELMORA1 [--quick] [--cache DIR] [--out DIR] [--clips a,b] [--systems pal,ntsc]
       lab.py VELMORA1 --merge A/quality.json B/quality.json ... --out DIR
The clips are fetched with apt-get download into the cache (default ~/.cache/velmora-quality).
"""
import argparse
import hashlib
import json
import math
import os
import re
import subprocess
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
from late_pictures import late_pictures  # noqa: E402


@dataclass(frozen=True)
class Clip:
    package: str  # the Debian package that holds it
    path: str  # inside the package
    start: float  # seconds
    seconds: float
    shows: str
    # The clip's own rate, where it is made into one first: its pictures then repeat on a Video CD.
    source_rate: str = ""


FREECOL = "usr/share/games/freecol/default/resources/video/freecol-opening.video.ogg"
FILLETS = "usr/share/games/fillets-ng/images/menu/intro.mpg"
COCKATOO = "usr/lib/python3/dist-packages/imageio/resources/images/cockatoo.mp4"
BALLE = "usr/share/pymecavideo/data/video/balle-jbart.mp4"
SHEPARD = ("usr/share/doc/python-nbsphinx/html/www/wikimediacommons/"
           "Shepard_Calais_1906_FrenchGP.ogv")
# opencv-doc and python-kivy-examples are kept out: they are the independent check.
CLIPS = {
    "cockatoo": Clip("python3-imageio", COCKATOO, 0, 14, "handheld camera close-up, 16:9, 20 fps"),
    "freecol-film": Clip("freecol", FREECOL, 8, 15, "old colour film, grain, 25 fps"),
    "freecol-cuts": Clip("freecol", FREECOL, 50, 15, "film with cuts and fades"),
    "fillets-texture": Clip("fillets-ng-data", FILLETS, 0, 15,
                            "3D animation, fine texture, 30 fps"),
    "fillets-flight": Clip("fillets-ng-data", FILLETS, 40, 15, "3D animation, fast fly-over"),
    "screen": Clip("gnome-user-docs",
                   "usr/share/help/C/gnome-help/figures/display-dual-monitors.webm", 0, 15,
                   "screen capture, sharp text, 15 fps"),
    "boswars": Clip("boswars-data", "usr/share/games/boswars/intro/boswars_intro.ogg", 0, 8.5,
                    "glowing logo on black, 24 fps"),
    "balle": Clip("python3-mecavideo", BALLE, 0, 10.2,
                  "fixed camera in a dim room, a thrown ball, sensor noise, 25 fps"),
    # Low frame rates, as webcams and old captures have them: every picture shows two or three
    # times on a Video CD.
    "cockatoo-10fps": Clip("python3-imageio", COCKATOO, 0, 14, "the camera close-up at 10 fps",
                           "10"),
    "freecol-12fps": Clip("freecol", FREECOL, 8, 15, "the grainy film at 12.5 fps", "12.5"),
    "balle-10fps": Clip("python3-mecavideo", BALLE, 0, 10.2, "the fixed camera at 10 fps", "10"),
    # Sources at their own low rate and phone or webcam footage, as people have them today.
    "phone": Clip("node-opencv", "usr/share/doc/node-opencv/examples/files/motion.mov", 0, 8,
                  "phone clip, 16:9, a coin pushed across a table, 30 fps"),
    "diver": Clip("pd-extendedview", "usr/share/doc/pd-extendedview/media/diver.mov", 0, 14,
                  "handheld camera under water, particles, earlier JPEG blocks, 25 fps"),
    "webcam": Clip("kphotoalbum", "usr/share/kphotoalbum/demo/movie.avi", 0, 4.5,
                   "webcam in a dim room, head and shoulders, 160x120 at 15 fps"),
    "film-1906": Clip("python-nbsphinx-doc", SHEPARD, 1, 15,
                      "1906 film from a fixed camera, grain and flicker, 214x160 at 15 fps"),
    "film-1906-10fps": Clip("python-nbsphinx-doc", SHEPARD, 1, 15,
                            "the 1906 fixed camera at 10 fps", "10"),
}
# The independent check: never used to choose settings, run with --independent.
OPENCV_DATA = "usr/share/doc/opencv-doc/examples/data/"
CHECK_CLIPS = {
    "megamind": Clip("opencv-doc", OPENCV_DATA + "Megamind.avi", 0, 15,
                     "dark animated film trailer"),
    "vtest": Clip("opencv-doc", OPENCV_DATA + "vtest.avi", 0, 15,
                  "768x576 surveillance camera, 10 fps"),
    "tree": Clip("opencv-doc", OPENCV_DATA + "tree.avi", 0, 15, "nature clip, 15 fps"),
    "city": Clip("python-kivy-examples", "usr/share/kivy-examples/widgets/cityCC0.mpg", 0, 15,
                 "camera footage of a city"),
}
QUICK_CLIPS = ["cockatoo", "freecol-film", "screen"]
QUICK_SECONDS = 5
SYSTEMS = {"pal": (288, "25", "pal-vcd"), "ntsc": (240, "30000/1001", "ntsc-vcd")}
LEVELS = [0, 1, 2, 3, 4]
# The tool codes one slice per thread it starts, as many as the machine has cores: more CPU and
# less quality the more cores there are. One thread is its cheapest and best, on any machine.
FFMPEG_ONE_THREAD = ["-threads", "1"]
FFMPEG_SETS = {
    "ffmpeg plain": [],
    "ffmpeg -bf 2": ["-bf", "2"],
    "ffmpeg best": ["-bf", "2", "-mbd", "rd", "-trellis", "1", "-cmp", "2", "-subcmp", "2",
                    "-mpv_flags", "+qp_rd+cbp_rd+mv0"],
}
# System streams: the window's default line at a ladder of rates.
SYSTEM_KBITS = [800, 1200, 1700, 2400]  # the window's default, 1200, second
SYSTEM_AUDIO_KBITS = 128
SYSTEM_FFMPEG_SETS = {"ffmpeg defaults": [], "ffmpeg -bf 2": ["-bf", "2"]}
SYSTEM_VBV_UNITS = 20
# The share of a system stream's rate velmora1 leaves to pack and packet headers (its plan's
# kSystemOverhead, encoder/setup/plan.h); the ffmpeg tool is given the video rate that remains.
SYSTEM_PACKET_OVERHEAD = 0.025


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs)


def run_cpu(argv, stdin=None):
    """Runs an encoder; returns its CPU seconds (user + system of the process and its threads)."""
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as inp:
        proc = subprocess.Popen(argv, stdin=inp, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        err = proc.stderr.read().decode(errors="replace")
        _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{err[-2000:]}")
    return usage.ru_utime + usage.ru_stime, err


def fetch(cache, clips):
    debs = os.path.join(cache, "debs")
    root = os.path.join(cache, "root")
    os.makedirs(debs, exist_ok=True)
    for clip in clips:
        package, path = clip.package, clip.path
        if os.path.exists(os.path.join(root, path)):
            continue
        if not any(f.startswith(package + "_") for f in os.listdir(debs)):
            print(f"fetching {package} ...", flush=True)
            run(["apt-get", "download", package], cwd=debs)
        deb = next(f for f in os.listdir(debs) if f.startswith(package + "_"))
        run(["dpkg-deb", "-x", os.path.join(debs, deb), root])
    return root


def frames_of(path):
    out = run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
               "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path]).stdout
    return int(out.strip().split(",")[0])


def video_bits(path):
    out = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
               "packet=size", "-of", "csv=p=0", path]).stdout
    return 8 * sum(int(x) for x in out.split())


def picture_box(height, src_w, src_h, sar):
    """Where the source lands in the 352-wide Video CD picture, shown at 4:3."""
    aspect = sar * src_w / src_h
    w, h = 352, height
    if aspect > 4 / 3:
        h = int(round(height * (4 / 3) / aspect)) & ~1
    else:
        w = int(round(352 * aspect / (4 / 3))) & ~1
    return w, h, ((352 - w) // 2) & ~1, ((height - h) // 2) & ~1


def ffmpeg_with_silence(y4m):
    """The ffmpeg tool reading the reference pictures with silent stereo beside them, as the
    lossless AVI carries for velmora1, so that every encoder codes sound too."""
    return ["ffmpeg", "-v", "error", "-y", "-i", y4m, "-f", "lavfi", "-i",
            "anullsrc=r=44100:cl=stereo", "-shortest"]


def make_reference(src, name, clip, system, seconds, work):
    """The clip scaled and letterboxed once into the Video CD picture: y4m for every encoder
    and a lossless AVI (raw 4:2:0 with silent audio) for velmora1, which reads AVI only."""
    height, rate, _ = SYSTEMS[system]
    info = json.loads(run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "stream=width,height,sample_aspect_ratio,color_space:"
                           "stream_side_data=rotation", "-of", "json",
                           src]).stdout)["streams"][0]
    sar_text = info.get("sample_aspect_ratio", "1:1")
    num, den = (int(x) for x in sar_text.split(":")) if sar_text not in ("0:1", "N/A") else (1, 1)
    # As velmora1 sees the source: turned as shown (the ffmpeg tool turns it too), decoded with
    # its matrix (untagged: BT.709 from 720 lines) and written in BT.601 as players decode it.
    src_w, src_h = info["width"], info["height"]
    stored_lines = src_h
    if any(abs(d.get("rotation", 0)) == 90 for d in info.get("side_data_list", [])):
        src_w, src_h, num, den = src_h, src_w, den, num
    matrix = {"bt709": "bt709", "bt470bg": "bt601", "smpte170m": "bt601", "fcc": "fcc",
              "smpte240m": "smpte240m", "bt2020nc": "bt2020", "bt2020c": "bt2020"}.get(
        info.get("color_space"), "bt709" if stored_lines >= 720 else "bt601")
    w, h, x, y = picture_box(height, src_w, src_h, num / den)
    vcd_sar = f"{4 * height}/{3 * 352}"
    source_rate = f"fps={clip.source_rate}," if clip.source_rate else ""
    picture = (f"{source_rate}fps={rate},scale={w}:{h}:flags=lanczos:"
               f"in_color_matrix={matrix}:out_color_matrix=bt601,format=yuv420p,"
               f"pad=352:{height}:{x}:{y}:black,setsar={vcd_sar}")
    # Named after the whole recipe, so a changed clip, length or picture is made anew.
    recipe = hashlib.sha1(f"{src}|{clip.start}|{seconds}|{picture}".encode()).hexdigest()[:10]
    y4m = os.path.join(work, f"{name}-{system}-{recipe}.y4m")
    avi = os.path.join(work, f"{name}-{system}-{recipe}.avi")
    if os.path.exists(y4m) and os.path.exists(avi):
        return y4m, avi
    # -ss after -i: some sources (H.264 in cockatoo) only decode cleanly from the start.
    run(["ffmpeg", "-v", "error", "-y", "-i", src, "-ss", str(clip.start), "-t", str(seconds),
         "-an", "-vf", picture, "-f", "yuv4mpegpipe", y4m])
    run(ffmpeg_with_silence(y4m) + ["-c:v", "rawvideo", "-pix_fmt", "yuv420p", "-c:a",
                                    "pcm_s16le", "-f", "avi", avi])
    if frames_of(avi) != frames_of(y4m):
        sys.exit(f"{avi}: frame count differs from the reference")
    return y4m, avi


def measure(encoded, reference, ref_frames):
    """PSNR-Y and SSIM-Y of the encoded pictures against the reference, paired by their
    position: elementary streams carry no reliable timestamps."""
    n = frames_of(encoded)
    if n != ref_frames:
        return None, None, f"{n} frames, reference {ref_frames}"
    err = run(["ffmpeg", "-nostats", "-i", encoded, "-i", reference, "-lavfi",
               "[0:v]setpts=N/(FRAME_RATE*TB),split[a][b];[1:v]setpts=N/(FRAME_RATE*TB),split[c][d];"
               "[a][c]psnr;[b][d]ssim", "-f", "null", "-"]).stderr
    psnr = float(re.search(r"PSNR y:([0-9.inf]+)", err).group(1))
    ssim = float(re.search(r"SSIM Y:([0-9.]+)", err).group(1))
    return psnr, ssim, ""


def file_part(encoder):
    """An encoder's name as it goes into its output's file name."""
    return re.sub(r"[^a-z0-9]+", "_", encoder)


def vcd_encoders(velmora1, system, y4m, avi, work, stem, levels, ffmpeg_sets):
    """(name, argv, stdin, output) for every Video CD encoder of one clip and system."""
    target = SYSTEMS[system][2]
    jobs = []
    for level in levels:
        out = f"{stem}-m{level}.mpg"
        jobs.append((f"velmora1 -m {level}",
                     [velmora1, "--overwrite", "-m", str(level), "-v", avi, out], None, out))
    for name, extra in ffmpeg_sets.items():
        out = f"{stem}-{file_part(name)}.mpg"
        jobs.append((name, ffmpeg_with_silence(y4m) + ["-target", target] + extra +
                     FFMPEG_ONE_THREAD + [out], None, out))
    out = f"{stem}-mpeg2enc.m1v"
    jobs.append(("mpeg2enc -f 1", ["mpeg2enc", "-v", "0", "-f", "1", "-o", out], y4m, out))
    return jobs


def timed_rounds(jobs, repeat):
    """Runs every job `repeat` times, the jobs alternating round by round so that whatever else
    the machine does falls on all of them alike; the median CPU seconds of each (mpeg2enc, 30
    times slower than the rest, runs once)."""
    cpus = {name: [] for name, *_ in jobs}
    errs = {}
    for round_ in range(repeat):
        for name, argv, stdin, _ in jobs:
            if round_ > 0 and name.startswith("mpeg2enc"):
                continue
            cpu, errs[name] = run_cpu(argv, stdin)
            cpus[name].append(cpu)
    return {name: sorted(v)[len(v) // 2] for name, v in cpus.items()}, errs


def vcd_part(args, velmora1, root, work, catalogue, clips, seconds):
    rows = []
    for clip in clips:
        for system in args.systems:
            src = os.path.join(root, catalogue[clip].path)
            y4m, avi = make_reference(src, clip, catalogue[clip], system, seconds, work)
            ref_frames = frames_of(y4m)
            stem = os.path.join(work, f"{clip}-{system}")
            jobs = vcd_encoders(velmora1, system, y4m, avi, work, stem, args.levels,
                                args.ffmpeg_sets)
            cpus, errs = timed_rounds(jobs, args.repeat)
            for name, argv, stdin, out in jobs:
                cpu, err = cpus[name], errs[name]
                late = late_pictures(err) > 0
                psnr, ssim, problem = measure(out, y4m, ref_frames)
                rows.append({"clip": clip, "system": system, "encoder": name, "psnr": psnr,
                             "ssim": ssim, "cpu": cpu, "bits": video_bits(out),
                             "note": problem + (" late" if late else "")})
                print(f"{clip:16} {system:4} {name:22} "
                      + (f"{psnr:6.2f} dB {ssim:.4f}" if psnr else problem)
                      + f" {cpu:6.2f} s", flush=True)
    return rows


def bd_rate(anchor, test):
    """Bjøntegaard rate difference (%) of test against anchor, each a list of (bits, PSNR):
    the mean gap of log-rate over the PSNR range both curves cover, interpolated piecewise
    linearly (a cubic fit swings wildly on curves that flatten out). None when the curves share
    less than 0.2 dB: quality saturates and no rate can be read off."""
    import numpy as np
    def curve(points):
        points = sorted(points, key=lambda p: p[1])
        return np.array([p[1] for p in points]), np.log([p[0] for p in points])
    qa, ra = curve(anchor)
    qt, rt = curve(test)
    lo, hi = max(qa.min(), qt.min()), min(qa.max(), qt.max())
    if hi - lo < 0.2:
        return None
    grid = np.linspace(lo, hi, 100)
    return (math.exp(float(np.mean(np.interp(grid, qt, rt) - np.interp(grid, qa, ra)))) - 1) * 100


def system_part(args, velmora1, root, work, catalogue, clips, seconds, ladder):
    """velmora1 without -v at the window's default line against ffmpeg -bf 2 at the same video
    rate and buffer, PAL pictures, over a ladder of mux rates."""
    rows = []
    for clip in clips:
        src = os.path.join(root, catalogue[clip].path)
        y4m, avi = make_reference(src, clip, catalogue[clip], "pal", seconds, work)
        ref_frames = frames_of(y4m)
        curves = {}
        late = set()  # encoders with pictures late at some rate of the ladder
        for kbits in ladder:
            # As velmora1's plan: what the headers and the audio leave, in the header's units
            # of 400 bit/s.
            video = (int(kbits * 1000 * (1 - SYSTEM_PACKET_OVERHEAD)) -
                     SYSTEM_AUDIO_KBITS * 1000) // 400 * 400
            stem = os.path.join(work, f"{clip}-sys{kbits}")
            jobs = [(f"velmora1 -m {level}",
                     [velmora1, "--overwrite", "-e", "-m", str(level), "-s", str(kbits), "-y",
                      str(SYSTEM_VBV_UNITS), "-l", "2", "-a", str(SYSTEM_AUDIO_KBITS), avi,
                      f"{stem}-m{level}.mpg"], f"{stem}-m{level}.mpg") for level in args.levels]
            # The tool with -bf 2 is the BD-rate anchor; with its defaults (no B-pictures) the
            # mark for level 0's CPU and its PSNR-Y at the same bits.
            for name, extra in reversed(SYSTEM_FFMPEG_SETS.items()):
                out = f"{stem}-{file_part(name)}.mpg"
                jobs.insert(0, (name,
                                ffmpeg_with_silence(y4m) +
                                ["-c:v", "mpeg1video", "-b:v", str(video), "-maxrate",
                                 str(video), "-bufsize", str(SYSTEM_VBV_UNITS * 16384), "-g",
                                 "15"] + extra + FFMPEG_ONE_THREAD +
                                ["-c:a", "mp2", "-b:a", f"{SYSTEM_AUDIO_KBITS}k", "-f", "mpeg",
                                 "-muxrate", str(kbits * 1000), out], out))
            for name, argv, out in jobs:
                cpu, err = run_cpu(argv)
                psnr, ssim, problem = measure(out, y4m, ref_frames)
                if psnr is None:
                    sys.exit(f"{out}: {problem}")
                if late_pictures(err):
                    late.add(name)
                curves.setdefault(name, []).append((video_bits(out), psnr, ssim, cpu))
        anchor = [(b, p) for b, p, _, _ in curves["ffmpeg -bf 2"]]
        for name, points in curves.items():
            mid = points[SYSTEM_KBITS.index(1200)] if len(points) > 1 else points[0]
            rows.append({"clip": clip, "encoder": name,
                         "bd_rate": 0.0 if name == "ffmpeg -bf 2" else
                         bd_rate(anchor, [(b, p) for b, p, _, _ in points]),
                         "psnr_default": mid[1], "bits_default": mid[0],
                         "over_defaults": psnr_over(curves["ffmpeg defaults"], mid),
                         "cpu": sum(p[3] for p in points), "late": name in late,
                         "curve": points})
            print(f"{clip:16} system {name:14} BD-rate {bd_text(rows[-1]['bd_rate'])}"
                  + (" LATE" if name in late else ""), flush=True)
    return rows


def psnr_over(curve, point):
    """PSNR-Y of `point` (bits, PSNR, ...) over `curve` at the same bits, read off its
    piecewise-linear log-rate curve; None outside the bits the curve covers."""
    import numpy as np
    points = sorted((math.log(b), p) for b, p, *_ in curve)
    rate = math.log(point[0])
    if not points[0][0] <= rate <= points[-1][0]:
        return None
    return point[1] - float(np.interp(rate, [r for r, _ in points], [p for _, p in points]))


def bd_text(value):
    return "n/a (saturates)" if value is None else f"{value:+.1f} %"


def table(vcd_rows, system_rows):
    lines = ["| clip | system | encoder | PSNR-Y (dB) | SSIM-Y | CPU (s) | video kbit |",
             "|---|---|---|---|---|---|---|"]
    for r in vcd_rows:
        q = (f"{r['psnr']:.2f} | {r['ssim']:.4f}" if r["psnr"] is not None
             else f"– | – ({r['note']})")
        lines.append(f"| {r['clip']} | {r['system']} | {r['encoder']} | {q} | {r['cpu']:.2f} | "
                     f"{r['bits'] // 1000} |")
    if system_rows:
        lines += ["", "| clip | system stream encoder | BD-rate vs ffmpeg -bf 2 | "
                  "PSNR-Y at -s 1200 (dB) | CPU over the ladder (s) |", "|---|---|---|---|---|"]
        for r in system_rows:
            lines.append(f"| {r['clip']} | {r['encoder']} | {bd_text(r['bd_rate'])} | "
                         f"{r['psnr_default']:.2f} | {r['cpu']:.2f} |")
    return "\n".join(lines)


def rank_in(order):
    """A clip's place in the catalogue's order, unknown clips last."""
    return lambda clip: order.index(clip) if clip in order else len(order)


def by_key(vcd_rows, order):
    """The rows by clip and system, the clips in the catalogue's order, PAL first."""
    rank = rank_in(order)
    keys = sorted({(r["clip"], r["system"]) for r in vcd_rows},
                  key=lambda k: (rank(k[0]), k[1] != "pal"))
    return [(key, {r["encoder"]: r for r in vcd_rows if (r["clip"], r["system"]) == key})
            for key in keys]


def encoders_of(rows):
    return list(dict.fromkeys(r["encoder"] for r in rows))


# The target: no level below a lower one by more than this (PSNR-Y, dB).
LEVEL_STEP_MARGIN = 0.1


def level_faults(by):
    """Pairs of levels where the higher one is both slower and worse (PSNR-Y) on this clip, with
    the loss; in bold where it passes the target's margin."""
    ours = sorted((n for n in by if n.startswith("velmora1 -m")), key=lambda n: int(n[-1]))
    faults = []
    for i, a in enumerate(ours):
        for b in ours[i + 1:]:
            loss = by[a]["psnr"] - by[b]["psnr"]
            if loss > 0 and by[b]["cpu"] > by[a]["cpu"]:
                text = f"{a[-1]}>{b[-1]} {loss:.2f}"
                faults.append(f"**{text}**" if loss > LEVEL_STEP_MARGIN else text)
    return faults


def targets(vcd_rows, order):
    """The targets, one row per clip and system: -m 0 against ffmpeg plain and -bf 2, -m 4
    against the best of the three option sets, and levels that are slower and worse."""
    lines = ["| Clip | System | `-m 0` − max(plain, `-bf 2`) | SSIM-Y `-m 0` − plain | CPU `-m 0` / "
             "plain | `-m 4` − best set | CPU `-m 4` / that set | CPU `-m 4` / \"best\" | "
             f"slower and worse (dB; bold: past the {LEVEL_STEP_MARGIN} dB margin) |",
             "|---|---|---|---|---|---|---|---|---|"]
    for key, by in by_key(vcd_rows, order):
        if not {"ffmpeg plain", "velmora1 -m 0"} <= by.keys():
            continue
        plain, bf2 = by["ffmpeg plain"], by.get("ffmpeg -bf 2", by["ffmpeg plain"])
        m0 = by["velmora1 -m 0"]
        row = (f"| {key[0]} | {key[1].upper()} | {m0['psnr'] - max(plain['psnr'], bf2['psnr']):+.2f} "
               f"dB | {m0['ssim'] - plain['ssim']:+.4f} | {m0['cpu'] / plain['cpu']:.2f}× |")
        sets = [by[n] for n in ("ffmpeg plain", "ffmpeg -bf 2", "ffmpeg best") if n in by]
        best = max(sets, key=lambda r: r["psnr"])
        if "velmora1 -m 4" in by and "ffmpeg best" in by:
            m4 = by["velmora1 -m 4"]
            row += (f" {m4['psnr'] - best['psnr']:+.2f} dB ({best['encoder'][7:]}) | "
                    f"{m4['cpu'] / best['cpu']:.2f}× | {m4['cpu'] / by['ffmpeg best']['cpu']:.2f}× |")
        else:
            row += " – | – | – |"
        lines.append(row + f" {', '.join(level_faults(by)) or '–'} |")
    return "\n".join(lines)


def report(vcd_rows, system_rows, order):
    """The report page: means, each clip, the targets and the system-stream BD-rates."""
    names = encoders_of(vcd_rows)
    keys = by_key(vcd_rows, order)
    mean = lambda name, field: sum(by[name][field] for _, by in keys) / len(keys)
    plain = mean("ffmpeg plain", "psnr") if "ffmpeg plain" in names else None
    out = [f"Means over the {len(keys)} Video CD encodes:", "",
           "| Encoder | PSNR-Y (dB) | SSIM-Y | CPU (s) | PSNR-Y over ffmpeg plain |",
           "|---|---|---|---|---|"]
    for name in names:
        over = f"{mean(name, 'psnr') - plain:+.2f}" if plain is not None else "–"
        out.append(f"| {name} | {mean(name, 'psnr'):.2f} | {mean(name, 'ssim'):.4f} | "
                   f"{mean(name, 'cpu'):.2f} | {over} |")
    short = [n.replace("velmora1 ", "").replace("ffmpeg ", "").replace(" -f 1", "") for n in names]
    out += ["", "Per clip, PSNR-Y in dB / CPU seconds:", "",
            "| Clip | System | " + " | ".join(f"`{n}`" for n in short) + " |",
            "|---|---|" + "---|" * len(names)]
    for key, by in keys:
        out.append(f"| {key[0]} | {key[1].upper()} | " + " | ".join(
            f"{by[n]['psnr']:.2f} / {by[n]['cpu']:.2f}" if n in by and by[n]["psnr"] else "–"
            for n in names) + " |")
    out += ["", "Targets per clip:", "", targets(vcd_rows, order)]
    if system_rows:
        encs = encoders_of(system_rows)
        out += ["", "System streams, BD-rate against the ffmpeg tool with `-bf 2` (PSNR-Y at "
                "`-s 1200`):", "", "| Clip | " + " | ".join(f"`{e}`" for e in encs) + " |",
                "|---|" + "---|" * len(encs)]
        clips = sorted(dict.fromkeys(r["clip"] for r in system_rows), key=rank_in(order))
        for clip in clips:
            rs = {r["encoder"]: r for r in system_rows if r["clip"] == clip}
            out.append(f"| {clip} | " + " | ".join(
                f"{bd_text(rs[e]['bd_rate'])} ({rs[e]['psnr_default']:.2f} dB"
                + (", late" if rs[e].get("late") else "") + ")" if e in rs else "–"
                for e in encs) + " |")
        # Over the clips every encoder has a BD-rate on, so that the means compare like with like.
        measurable = [c for c in clips if all(
            r["bd_rate"] is not None for r in system_rows if r["clip"] == c)]
        means = []
        for e in encs:
            vals = [r["bd_rate"] for r in system_rows
                    if r["encoder"] == e and r["clip"] in measurable]
            means.append(f"{sum(vals) / len(vals):+.1f} %" if vals else "–")
        out.append(f"| mean of the {len(measurable)} measurable at every level | "
                   + " | ".join(means) + " |")
        out.append("| CPU over the ladder, mean (s) | " + " | ".join(
            f"{sum(r['cpu'] for r in system_rows if r['encoder'] == e) / len(clips):.2f}"
            for e in encs) + " |")
        out += ["", system_targets(system_rows, clips)]
    return "\n".join(out)


def system_targets(system_rows, clips):
    """Level 0 against the ffmpeg tool with its defaults: PSNR-Y at the same bits (level 0's
    bits at -s 1200, read off the tool's ladder) and CPU over the ladder."""
    lines = ["System streams, `-m 0` against the ffmpeg tool with its defaults (no B-pictures): "
             "PSNR-Y at the same video bits (– where `-m 0` spends less than the tool does at "
             "the ladder's lowest rate) and CPU over the ladder:", "",
             "| Clip | PSNR-Y over the defaults | bits / the defaults' at `-s 1200` | CPU / the "
             "defaults' |", "|---|---|---|---|"]
    for clip in clips:
        rs = {r["encoder"]: r for r in system_rows if r["clip"] == clip}
        if not {"velmora1 -m 0", "ffmpeg defaults"} <= rs.keys():
            continue
        m0, tool = rs["velmora1 -m 0"], rs["ffmpeg defaults"]
        over = m0.get("over_defaults")
        lines.append(f"| {clip} | {'–' if over is None else f'{over:+.2f} dB'} | "
                     f"{m0['bits_default'] / tool['bits_default']:.2f} | "
                     f"{m0['cpu'] / tool['cpu']:.2f}× |")
    return "\n".join(lines)


def plot(vcd_rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    keys = sorted({(r["clip"], r["system"]) for r in vcd_rows})
    cols = 4
    rows = (len(keys) + cols - 1) // cols
    fig, axes = plt.subplots(rows, cols, figsize=(4.2 * cols, 3.4 * rows), squeeze=False)
    for ax, key in zip(axes.flat, keys):
        points = [r for r in vcd_rows if (r["clip"], r["system"]) == key and r["psnr"]]
        ours = sorted((r for r in points if r["encoder"].startswith("velmora1")),
                      key=lambda r: r["encoder"])
        ax.plot([r["cpu"] for r in ours], [r["psnr"] for r in ours], "o-", color="tab:blue",
                label="velmora1 -m 0..4")
        for r in ours:
            ax.annotate(r["encoder"][-1], (r["cpu"], r["psnr"]), fontsize=7)
        for r, marker in zip((r for r in points if not r["encoder"].startswith("velmora1")),
                             "sD^vP*"):
            ax.plot([r["cpu"]], [r["psnr"]], marker, label=r["encoder"])
        ax.set_xscale("log")
        ax.set_title(f"{key[0]} ({key[1]})", fontsize=9)
        ax.set_xlabel("CPU seconds", fontsize=8)
        ax.set_ylabel("PSNR-Y (dB)", fontsize=8)
        ax.tick_params(labelsize=7)
    for ax in list(axes.flat)[len(keys):]:
        ax.axis("off")
    handles, labels = axes.flat[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=6, fontsize=8)
    fig.tight_layout(rect=(0, 0.05, 1, 1))
    fig.savefig(path, dpi=90)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velmora1")
    parser.add_argument("--quick", action="store_true",
                        help=f"{len(QUICK_CLIPS)} clips, {QUICK_SECONDS} s each, PAL, "
                        "no system-stream ladder")
    parser.add_argument("--cache", default=os.environ.get(
        "VELMORA_QUALITY_CACHE", os.path.expanduser("~/.cache/velmora-quality")))
    parser.add_argument("--out", default=".", help="where the table and the picture go")
    parser.add_argument("--clips", help="comma-separated names, default all: " +
                        ",".join(CLIPS))
    parser.add_argument("--systems", default="pal,ntsc")
    parser.add_argument("--levels", default=",".join(map(str, LEVELS)))
    parser.add_argument("--no-system", action="store_true")
    parser.add_argument("--independent", action="store_true",
                        help="the check clips (" + ",".join(CHECK_CLIPS) + ") instead")
    parser.add_argument("--repeat", type=int, default=3,
                        help="CPU seconds: the median of so many alternating rounds")
    parser.add_argument("--extra", action="append", default=[],
                        help="another ffmpeg set, 'name=options'")
    parser.add_argument("--merge", nargs="+", metavar="JSON",
                        help="write one report from the quality.json of runs made clip by clip")
    args = parser.parse_args()
    if args.merge:
        write_outputs(args.out, *merged(args.merge), list(CLIPS) + list(CHECK_CLIPS))
        return
    args.levels = [int(x) for x in args.levels.split(",")]
    args.systems = args.systems.split(",")
    args.ffmpeg_sets = dict(FFMPEG_SETS)
    for extra in args.extra:
        name, _, options = extra.partition("=")
        args.ffmpeg_sets[name] = options.split()
    catalogue = CHECK_CLIPS if args.independent else CLIPS
    clips = (args.clips.split(",") if args.clips else
             QUICK_CLIPS if args.quick else list(catalogue))
    if args.quick:
        args.systems = ["pal"] if not args.clips else args.systems
    velmora1 = os.path.abspath(args.velmora1)
    root = fetch(args.cache, [catalogue[clip] for clip in clips])
    seconds = QUICK_SECONDS if args.quick else None
    work = os.path.join(args.cache, "work-quick" if args.quick else
                        "work-independent" if args.independent else "work")
    os.makedirs(work, exist_ok=True)
    vcd_rows = []
    for clip in clips:
        vcd_rows += vcd_part(args, velmora1, root, work, catalogue, [clip],
                             seconds or catalogue[clip].seconds)
    system_rows = []
    if not args.quick and not args.no_system:
        for clip in clips:
            system_rows += system_part(args, velmora1, root, work, catalogue, [clip],
                                       catalogue[clip].seconds, SYSTEM_KBITS)
    write_outputs(args.out, vcd_rows, system_rows, list(catalogue))


def merged(paths):
    vcd_rows, system_rows = [], []
    for path in paths:
        with open(path) as f:
            run_ = json.load(f)
        # A clip counted twice would skew every mean without a word.
        again = {r["clip"] for r in run_["vcd"] + run_["system"]} & {
            r["clip"] for r in vcd_rows + system_rows}
        if again:
            sys.exit(f"{path}: already merged: {', '.join(sorted(again))}")
        vcd_rows += run_["vcd"]
        system_rows += run_["system"]
    return vcd_rows, system_rows


def write_outputs(out, vcd_rows, system_rows, order):
    text = table(vcd_rows, system_rows)
    summary = report(vcd_rows, system_rows, order)
    print("\n" + summary)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "quality-table.md"), "w") as f:
        f.write(text + "\n")
    with open(os.path.join(out, "quality-report.md"), "w") as f:
        f.write(summary + "\n")
    with open(os.path.join(out, "quality.json"), "w") as f:
        json.dump({"vcd": vcd_rows, "system": system_rows}, f, indent=1)
    plot(vcd_rows, os.path.join(out, "quality.png"))


if __name__ == "__main__":
    main()
