#!/usr/bin/env python3
"""Runs velmora1 over a broad corpus of AVI kinds that the ffmpeg tool makes on the spot.

Each input is converted in a few modes; every run is checked against what the input holds
(streams, durations, A/V start) and what the mode promises (sizes, rates, a Video CD that
vcdimager takes without a warning), and anything suspicious is flagged. The last line reads
"N passed, M failed" with M the flagged runs. Only --strict turns flags into a failing exit.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from late_pictures import late_pictures  # noqa: E402

SKIP = 77  # ctest's skip code: a tool is missing

SYSTEM = ["-e", "-m", "0", "-s", "1200", "-y", "20", "-l", "2", "-a", "128"]
# Mode name → (velmora1 options, output extension). Modes beyond these are built per case.
MODES = {
    "sys": (SYSTEM, ".mpg"),
    "noe": (SYSTEM[1:], ".mpg"),  # the same without -e: damage must be refused
    "n": (["-e", "-m", "0", "-n", "-s", "1200", "-y", "20"], ".m1v"),
    "v": (["-e", "-m", "0", "-v"], ".mpg"),
    "l1": (SYSTEM[:8] + ["1", "-a", "128"], ".mpg"),
    "j": (SYSTEM + ["-j"], ".mpg"),
    "f0": (SYSTEM + ["-f", "0"], ".mpg"),
}
FORCED_RATES = {1: Fraction(24000, 1001), 2: Fraction(24), 3: Fraction(25),
                4: Fraction(30000, 1001), 5: Fraction(30)}
MPEG1_RATES = [Fraction(24000, 1001), Fraction(24), Fraction(25), Fraction(30000, 1001),
               Fraction(30), Fraction(50), Fraction(60000, 1001), Fraction(60)]
RUN_TIMEOUT = 300
AUDIO_TOLERANCE = 0.1
AV_TOLERANCE = 0.1
LEVEL_TOLERANCE_DB = 1.5

SKIPPED_RE = re.compile(r"skipped (\d+) input errors")
PROGRESS_RE = re.compile(r"^\s*(\d+)%\s+(\d+)/(\d+) ")


# ---------------------------------------------------------------- the corpus, as data

@dataclass
class Track:
    codec: list  # ffmpeg output options for this track, without stream specifiers
    rate: int = 44100
    channels: int = 2


@dataclass
class Case:
    name: str
    kind: str
    video: list = field(default_factory=lambda: ["-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5"])
    size: str = "320x240"
    rate: str = "25"
    seconds: float = 2
    audio: list = field(default_factory=lambda: [MP3])
    modes: list = field(default_factory=lambda: ["sys"])
    damage: object = None  # function(bytes) -> bytes, applied to the made file
    expect: str = "good"  # good | damaged (refused without -e) | refuse (always, exit 2)
    file_name: str = ""  # the input's name when the name is the point
    bare_args: bool = False  # run in the output folder with bare names (a leading dash)
    quick: bool = False
    extra: list = field(default_factory=list)  # (mode name, velmora1 options) beyond MODES
    container: str = "avi"
    rotate: int = 0  # a display matrix as phones write it, degrees counterclockwise


MP3 = Track(["-c:a", "libmp3lame", "-b:a", "128k"])
PCM = Track(["-c:a", "pcm_s16le"])


def pcm(fmt, rate=44100, channels=2):
    return Track(["-c:a", fmt], rate, channels)


# ---------------------------------------------------------------- RIFF surgery for damage

def riff_chunks(data, start, end):
    """Yields (fourcc, list type or b'', header offset, size) depth first."""
    pos = start
    while pos + 8 <= end:
        fourcc = data[pos:pos + 4]
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        if fourcc in (b"RIFF", b"LIST"):
            kind = data[pos + 8:pos + 12]
            yield fourcc, kind, pos, size
            yield from riff_chunks(data, pos + 12, min(end, pos + 8 + size))
        else:
            yield fourcc, b"", pos, size
        pos += 8 + size + (size & 1)


def movi_chunks(data, tag):
    movi = next(c for c in riff_chunks(data, 0, len(data)) if c[1] == b"movi")
    return [c for c in riff_chunks(data, movi[2] + 12, movi[2] + 8 + movi[3]) if c[0] == tag]


def cut_fraction(share):
    return lambda data: data[:int(len(data) * share)]


def cut_at_chunk(tag, inside):
    """Cuts at the first chunk with the tag past 60 % of the file: at its header or halfway in."""
    def damage(data):
        chunk = next(c for c in movi_chunks(data, tag) if c[2] >= len(data) * 0.6)
        return data[:chunk[2] + (8 + chunk[3] // 2 if inside else 0)]
    return damage


def flip_bits(data):
    data = bytearray(data)
    frames = movi_chunks(data, b"00dc")
    middle = [c for c in frames if len(data) * 0.4 <= c[2] <= len(data) * 0.6 and c[3] > 64]
    for _, _, pos, size in middle[:20]:
        for at in (size // 3, 2 * size // 3):
            data[pos + 8 + at] ^= 0x10
    return bytes(data)


def zero_index(data):
    data = bytearray(data)
    for fourcc, _, pos, size in riff_chunks(data, 0, len(data)):
        if fourcc == b"idx1" or fourcc.startswith(b"ix"):
            data[pos + 8:pos + 8 + size] = bytes(size)
    return bytes(data)


def frame_count(make_count):
    """Rewrites the declared picture count in avih and the video strh."""
    def damage(data):
        data = bytearray(data)
        chunks = list(riff_chunks(data, 0, len(data)))
        video_strh = next(c for c in chunks
                          if c[0] == b"strh" and data[c[2] + 8:c[2] + 12] == b"vids")
        length_at = video_strh[2] + 8 + 32
        count = make_count(int.from_bytes(data[length_at:length_at + 4], "little"))
        data[length_at:length_at + 4] = count.to_bytes(4, "little")
        for fourcc, _, pos, _ in chunks:
            if fourcc in (b"avih", b"dmlh"):
                at = pos + 8 + (16 if fourcc == b"avih" else 0)
                data[at:at + 4] = count.to_bytes(4, "little")
        return bytes(data)
    return damage


def shorten_first_audio_chunk(data):
    """Keeps the last 40 % of the first audio chunk: a recording cut inside a frame."""
    data = bytearray(data)
    chunks = list(riff_chunks(data, 0, len(data)))
    riff, movi = chunks[0], next(c for c in chunks if c[1] == b"movi")
    _, _, pos, size = movi_chunks(data, b"01wb")[0]
    drop = (size * 6 // 10) & ~1  # even, so the padding of the chunk stays as it was
    del data[pos + 8:pos + 8 + drop]
    data[pos + 4:pos + 8] = (size - drop).to_bytes(4, "little")
    for at, was in ((movi[2] + 4, movi[3]), (riff[2] + 4, riff[3])):
        data[at:at + 4] = (was - drop).to_bytes(4, "little")
    index = next(c for c in riff_chunks(data, 0, len(data)) if c[0] == b"idx1")
    for entry in range(index[2] + 8, index[2] + 8 + index[3], 16):
        offset = int.from_bytes(data[entry + 8:entry + 12], "little")
        length = int.from_bytes(data[entry + 12:entry + 16], "little")
        if offset + movi[2] + 8 == pos:
            data[entry + 12:entry + 16] = (length - drop).to_bytes(4, "little")
        elif offset + movi[2] + 8 > pos:
            data[entry + 8:entry + 12] = (offset - drop).to_bytes(4, "little")
    return bytes(data)


def audio_tag(tag):
    def damage(data):
        data = bytearray(data)
        chunks = list(riff_chunks(data, 0, len(data)))
        for i, (fourcc, _, pos, _) in enumerate(chunks):
            if fourcc == b"strh" and data[pos + 8:pos + 12] == b"auds":
                strf = chunks[i + 1]
                data[strf[2] + 8:strf[2] + 10] = tag.to_bytes(2, "little")
                return bytes(data)
        raise ValueError("no audio stream header")
    return damage


def corpus():
    cases = []
    add = cases.append
    xvid = ["-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5"]
    # Video codecs, with MP3 audio as the common AVI pairing.
    for name, opts, extra in [
        ("xvid", xvid, {"quick": True, "modes": ["sys", "n", "v", "l1", "f0"]}),
        ("xvid_bframes", xvid + ["-bf", "2"], {"modes": ["sys", "n", "v"]}),
        ("xvid_qpel", xvid + ["-flags", "+qpel"], {}),
        ("libxvid", ["-c:v", "libxvid", "-q:v", "5"], {}),
        ("divx_fmp4", ["-c:v", "mpeg4", "-vtag", "DX50", "-q:v", "5"], {}),
        ("msmpeg4v2", ["-c:v", "msmpeg4v2", "-q:v", "5"], {}),
        ("msmpeg4v3", ["-c:v", "msmpeg4", "-q:v", "5"], {}),
        ("mjpeg", ["-c:v", "mjpeg", "-q:v", "5", "-pix_fmt", "yuvj420p"], {}),
        ("mjpeg_422", ["-c:v", "mjpeg", "-q:v", "5", "-pix_fmt", "yuvj422p"], {}),
        ("huffyuv", ["-c:v", "huffyuv"], {}),
        ("ffvhuff", ["-c:v", "ffvhuff"], {}),
        ("ffv1", ["-c:v", "ffv1"], {}),
        ("utvideo", ["-c:v", "utvideo"], {}),
        ("raw_yuv420p", ["-c:v", "rawvideo", "-pix_fmt", "yuv420p"], {}),
        ("raw_bgr24", ["-c:v", "rawvideo", "-pix_fmt", "bgr24"], {}),
        ("h264", ["-c:v", "libx264", "-preset", "veryfast", "-crf", "26"], {"quick": True}),
        ("h264_no_b", ["-c:v", "libx264", "-preset", "veryfast", "-bf", "0"], {}),
        ("dvvideo_pal", ["-c:v", "dvvideo", "-pix_fmt", "yuv420p"],
         {"size": "720x576", "seconds": 2, "audio": [pcm("pcm_s16le", 48000)]}),
        ("dvvideo_ntsc", ["-c:v", "dvvideo", "-pix_fmt", "yuv411p"],
         {"size": "720x480", "rate": "30000/1001", "seconds": 2,
          "audio": [pcm("pcm_s16le", 48000)]}),
        ("cinepak", ["-c:v", "cinepak"], {"size": "160x120", "seconds": 2}),
        ("msvideo1", ["-c:v", "msvideo1"], {"size": "160x120", "seconds": 2}),
        ("flv1", ["-c:v", "flv", "-q:v", "5"], {}),
        ("h263p", ["-c:v", "h263p", "-q:v", "5"], {}),
        ("mpeg1video", ["-c:v", "mpeg1video", "-q:v", "5"], {}),
        ("mpeg2video", ["-c:v", "mpeg2video", "-q:v", "5"], {}),
        ("wmv1", ["-c:v", "wmv1", "-q:v", "5"], {}),
        ("wmv2", ["-c:v", "wmv2", "-q:v", "5"], {}),
        ("zlib", ["-c:v", "zlib"], {}),
        ("png", ["-c:v", "png"], {"seconds": 2}),
        ("vp8", ["-c:v", "libvpx", "-b:v", "500k"], {}),
    ]:
        add(Case("video_" + name, "video codec", video=opts, **{"modes": ["sys", "n"], **extra}))

    # Audio formats, with Xvid video.
    audio = [
        ("pcm_s16_44k_stereo", PCM, {"quick": True, "modes": ["sys", "v", "l1"]}),
        ("pcm_u8_11k_mono", pcm("pcm_u8", 11025, 1), {"modes": ["sys", "j", "v"]}),
        ("pcm_u8_22k_stereo", pcm("pcm_u8", 22050), {}),
        ("pcm_s24_48k", pcm("pcm_s24le", 48000), {}),
        ("pcm_f32_48k", pcm("pcm_f32le", 48000), {}),
        ("pcm_s16_mono_44k", pcm("pcm_s16le", 44100, 1),
         {"quick": True, "modes": ["sys", "j", "v", "l1"]}),
        ("pcm_s16_5.1_48k", pcm("pcm_s16le", 48000, 6), {"modes": ["sys", "v"]}),
        ("pcm_s16_8k", pcm("pcm_s16le", 8000), {}),
        ("pcm_s16_11k", pcm("pcm_s16le", 11025), {}),
        ("pcm_s16_16k", pcm("pcm_s16le", 16000), {}),
        ("pcm_s16_22k", pcm("pcm_s16le", 22050), {"modes": ["sys", "v"]}),
        ("pcm_s16_32k", pcm("pcm_s16le", 32000), {"modes": ["sys", "l1"]}),
        ("pcm_s16_48k", pcm("pcm_s16le", 48000), {"modes": ["sys", "v"]}),
        ("pcm_s16_88k", pcm("pcm_s16le", 88200), {}),
        ("pcm_s16_96k", pcm("pcm_s16le", 96000), {"modes": ["sys", "v"]}),
        ("mp3_cbr_128", MP3, {}),
        ("mp3_vbr", Track(["-c:a", "libmp3lame", "-q:a", "4"]), {}),
        ("mp3_mono_22k", Track(["-c:a", "libmp3lame", "-b:a", "64k"], 22050, 1),
         {"modes": ["sys", "j"]}),
        ("mp3_32k_stereo", Track(["-c:a", "libmp3lame", "-b:a", "96k"], 32000), {}),
        ("ac3_stereo", Track(["-c:a", "ac3", "-b:a", "192k"], 48000), {"quick": True}),
        ("ac3_5.1", Track(["-c:a", "ac3", "-b:a", "448k"], 48000, 6), {"modes": ["sys", "v"]}),
        ("mp2_48k", Track(["-c:a", "mp2", "-b:a", "192k"], 48000), {}),
        ("mp2_44k_mono", Track(["-c:a", "mp2", "-b:a", "96k"], 44100, 1), {}),
        ("adpcm_ms", Track(["-c:a", "adpcm_ms"], 22050), {}),
        ("adpcm_ima_wav", Track(["-c:a", "adpcm_ima_wav"], 22050), {}),
        ("alaw_8k_mono", Track(["-c:a", "pcm_alaw"], 8000, 1), {}),
        ("mulaw_8k_mono", Track(["-c:a", "pcm_mulaw"], 8000, 1), {"modes": ["sys", "v"]}),
        ("wmav2", Track(["-c:a", "wmav2", "-b:a", "128k"]), {}),
        ("wmav1", Track(["-c:a", "wmav1", "-b:a", "128k"]), {}),
        ("aac", Track(["-c:a", "aac", "-b:a", "128k"]), {}),
        ("gsm_ms", Track(["-c:a", "libgsm_ms"], 8000, 1), {}),
    ]
    for name, track, extra in audio:
        add(Case("audio_" + name, "audio format", audio=[track], **extra))
    add(Case("audio_two_tracks", "audio format", audio=[PCM, Track(
        ["-c:a", "libmp3lame", "-b:a", "64k"], 44100, 1)], modes=["sys", "v"], quick=True))
    add(Case("audio_two_tracks_mp3_first", "audio format", audio=[Track(
        ["-c:a", "libmp3lame", "-b:a", "64k"], 44100, 1), PCM]))
    add(Case("audio_ac3_partial_first_frame", "audio format",
             audio=[Track(["-c:a", "ac3", "-b:a", "192k"], 48000)],
             damage=shorten_first_audio_chunk, modes=["sys", "noe"]))
    add(Case("audio_unknown_tag", "audio format", audio=[PCM], damage=audio_tag(0x7777),
             expect="refuse", modes=["sys", "n"]))
    # Long enough for the Video CD muxer's late packets to show.
    add(Case("audio_none", "audio format", audio=[], seconds=4, modes=["sys", "v", "n"],
             quick=True))

    for rate in ["5", "10", "12.5", "15", "15000/1001", "23.976", "24000/1001", "24", "25",
                 "29.97", "30000/1001", "30", "48000/1001", "50", "59.94", "60000/1001", "60"]:
        label = rate.replace("/", "_")
        add(Case("rate_" + label, "frame rate", rate=rate, modes=["sys", "v"],
                 quick=rate == "15"))
    add(Case("rate_25_forced", "frame rate", extra=[("f4", SYSTEM + ["-f", "4"])]))
    add(Case("rate_15_forced", "frame rate", rate="15", extra=[("f1", SYSTEM + ["-f", "1"])]))
    add(Case("rate_2997_forced", "frame rate", rate="30000/1001",
             extra=[("f3", SYSTEM + ["-f", "3"])]))

    for size, extra in [
        ("160x120", {}), ("352x240", {"rate": "30000/1001"}), ("352x288", {"quick": True}),
        ("640x480", {"rate": "30000/1001"}), ("720x405", {"quick": True}),
        ("721x480", {"extra": [("c", SYSTEM + ["-c", "301", "201"])]}),
        ("720x576", {}), ("720x480", {"rate": "30000/1001"}),
        ("1280x720", {"seconds": 2, "extra": [("c", SYSTEM + ["-c", "640", "360"])]}),
        ("1920x1080", {"seconds": 2}), ("480x854", {}), ("175x143", {}), ("16x16", {}),
        ("2000x100", {"seconds": 2}),
    ]:
        add(Case("size_" + size, "picture size", size=size,
                 **{"modes": ["sys", "n", "v"], **extra}))

    damaged = {"seconds": 4, "modes": ["sys", "noe"], "expect": "damaged"}
    for name, damage, extra in [
        ("cut_30", cut_fraction(0.3), {}),
        ("cut_60", cut_fraction(0.6), {"quick": True}),
        ("cut_80", cut_fraction(0.8), {}),
        ("cut_chunk_boundary", cut_at_chunk(b"00dc", False), {"quick": True}),
        ("cut_in_audio_chunk", cut_at_chunk(b"01wb", True), {}),
        ("cut_in_video_chunk", cut_at_chunk(b"00dc", True), {}),
        ("bits_flipped", flip_bits, {}),
        ("index_zeroed", zero_index, {"expect": "good"}),
        ("count_2_31", frame_count(lambda n: 1 << 31), {"expect": "good"}),
        ("count_one_short", frame_count(lambda n: n - 1), {"expect": "good"}),
        ("count_zero", frame_count(lambda n: 0), {"expect": "good"}),
        ("count_one_short_no_index",
         lambda data: zero_index(frame_count(lambda n: n - 1)(data)), {"expect": "good"}),
        ("count_2_31_no_index",
         lambda data: zero_index(frame_count(lambda n: 1 << 31)(data)), {"expect": "good"}),
    ]:
        add(Case("damage_" + name, "damage", damage=damage, **{**damaged, **extra}))

    long_name = "長" * 80 + ".avi"  # 244 bytes: the longest names the file system takes
    for name, file_name, extra in [
        ("blanks", "a clip  with blanks .avi", {}),
        ("chinese", "測試影片 中文名稱.avi", {"modes": ["sys", "v"], "quick": True}),
        ("leading_dash", "-v.avi", {"bare_args": True}),
        ("long_name", long_name, {}),
        ("shell_chars", "it's $HOME; `x` & (1).avi", {}),
        ("colon", "c:clip.avi", {"bare_args": True}),
    ]:
        add(Case("path_" + name, "awkward path", file_name=file_name, **extra))

    # What phones write: MP4, HEVC or H.264, 60 fps or a variable rate, AAC, stored turned.
    aac = Track(["-c:a", "aac", "-b:a", "128k"], 48000)
    hevc = ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"]
    h264 = ["-c:v", "libx264", "-preset", "veryfast"]
    variable = ["-vf", "select='lt(n\\,30)+not(mod(n\\,3))'", "-fps_mode", "vfr"]
    for name, video, rate, rotate in [
        ("hevc_60_turned_90", hevc, "60", 90),
        ("hevc_30_turned_180", hevc, "30", 180),
        ("h264_variable_turned_270", h264 + variable, "60", 270),
    ]:
        add(Case("phone_" + name, "phone", video=video, size="640x360", rate=rate,
                 audio=[aac], modes=["sys", "n", "v"], container="mp4", rotate=rotate))
    return cases


# ---------------------------------------------------------------- making inputs

def make_input(case, folder):
    path = os.path.join(folder, case.file_name or f"{case.name}.{case.container}")
    width, height = (int(side) for side in case.size.split("x"))
    # testsrc2 evens the sides it makes: an odd size is scaled from the next even one.
    even = f"{width + width % 2}x{height + height % 2}"
    cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
           "-i", f"testsrc2=size={even}:rate={case.rate}:duration={case.seconds}"]
    for i, track in enumerate(case.audio):
        cmd += ["-f", "lavfi", "-i", f"sine=frequency={440 * (i + 1)}:beep_factor=4:"
                f"sample_rate={track.rate}:duration={case.seconds}"]
    cmd += ["-map", "0:v"] + [x for i in range(len(case.audio)) for x in ("-map", f"{i + 1}:a")]
    if even != case.size:
        cmd += ["-vf", f"scale={width}:{height}"]
    cmd += case.video
    for i, track in enumerate(case.audio):
        for j in range(0, len(track.codec), 2):
            cmd += [f"{track.codec[j]}:{i}", track.codec[j + 1]]
        cmd += [f"-ac:a:{i}", str(track.channels), f"-ar:a:{i}", str(track.rate)]
    cmd += ["-f", case.container, path]
    commands = [cmd]
    if case.rotate:  # the ffmpeg tool writes the matrix when it copies, not when it encodes
        turned = path + ".turned." + case.container
        commands.append(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path, "-map",
                         "0", "-c", "copy", "-metadata:s:v", f"rotate={case.rotate}", turned])
    for command in commands:
        done = subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(done.stderr.strip().splitlines()[-1] if done.stderr.strip() else
                               f"ffmpeg exit {done.returncode}")
    if case.rotate:
        os.replace(turned, path)
    if case.damage:
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(case.damage(data))
    return path


# ---------------------------------------------------------------- measuring files

def probe(path):
    """Streams with their start and duration as the packets show them."""
    done = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries",
         "stream=index,codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels,"
         "start_time:stream_side_data=rotation:packet=stream_index,pts_time,dts_time,"
         "duration_time",
         "-of", "json", path], capture_output=True, text=True, timeout=RUN_TIMEOUT)
    info = json.loads(done.stdout or "{}")
    streams = {s["index"]: dict(s, packets=0, first=None, end=None, summed=0.0)
               for s in info.get("streams", [])}
    for p in info.get("packets", []):
        s = streams.get(p["stream_index"])
        if s is None:
            continue
        s["packets"] += 1
        t = number(p.get("pts_time")) if number(p.get("pts_time")) is not None else number(
            p.get("dts_time"))
        d = number(p.get("duration_time")) or 0.0
        s["summed"] += d
        if t is not None:
            s["first"] = t if s["first"] is None else min(s["first"], t)
            s["end"] = t + d if s["end"] is None else max(s["end"], t + d)
    result = []
    for s in streams.values():
        if s["codec_type"] == "video":
            # Sizes as the picture shows: a quarter turn swaps them.
            if any(abs(d.get("rotation", 0)) == 90 for d in s.get("side_data_list", [])):
                s["width"], s["height"] = s["height"], s["width"]
            rate = Fraction(s.get("r_frame_rate", "0/1"))
            s["rate"] = rate
            if s["end"] is not None and s["first"] is not None:
                s["duration"] = s["end"] - s["first"]
            else:  # an elementary stream carries no times: count pictures
                s["duration"] = s["packets"] / rate if rate else None
        elif s["codec_type"] == "audio":
            span = (s["end"] - s["first"]) if s["end"] is not None else 0.0
            s["duration"] = max(span, s["summed"])
        else:
            continue
        start = number(s.get("start_time"))
        s["start"] = start if start is not None else s["first"]
        result.append(s)
    return result


def number(text):
    try:
        value = float(text)
    except (TypeError, ValueError):
        return None
    return value if value == value else None


def mean_volume(path):
    """The first audio track's mean level in dB."""
    done = subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-i", path,
                           "-map", "0:a:0", "-af", "volumedetect", "-f", "null", "-"],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT)
    found = re.search(r"mean_volume: (-?[\d.]+) dB", done.stderr)
    return float(found.group(1)) if found else None


def grey_bar_lines(path, width, height):
    """Lines of a bar (flat lines reached from an edge) that are neutral but not black."""
    done = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-ss", "1", "-i", path,
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv444p", "-"],
                          capture_output=True, timeout=RUN_TIMEOUT)
    area = width * height
    if len(done.stdout) != 3 * area:
        return None
    planes = [done.stdout[i * area:(i + 1) * area] for i in range(3)]
    rows = [[p[y * width:(y + 1) * width] for p in planes] for y in range(height)]
    columns = [[p[x::width] for p in planes] for x in range(width)]

    def median(plane):
        return sorted(plane)[len(plane) // 2]

    def flat(line):  # compression ringing allowed: most of the line near its median
        middle = median(line[0])
        return sum(abs(v - middle) <= 12 for v in line[0]) >= 0.9 * len(line[0])

    def black(line):
        return median(line[0]) <= 24

    def grey(line):
        luma, u, v = map(median, line)
        return luma > 40 and abs(u - 128) <= 8 and abs(v - 128) <= 8

    count = 0
    for lines in (rows, columns):
        for ordered in (lines, lines[::-1]):
            bar = []
            for line in ordered:
                if not flat(line):
                    break
                bar.append(line)
            if any(map(black, bar)) and len(bar) < len(ordered):
                count += sum(map(grey, bar))
    return count


def pictures_unlike_decoder(output, source, scratch):
    """Pictures of the output far from what the decoder makes of the source (PSNR below 30 dB):
    with -e a damaged picture should keep the decoder's concealment, not become another one."""
    stats = os.path.join(scratch, "psnr.txt")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", output, "-threads", "1",
                    "-i", source, "-lavfi", "[0:v]setpts=PTS-STARTPTS[a];"
                    f"[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr=stats_file={stats}",
                    "-f", "null", "-"], capture_output=True, timeout=RUN_TIMEOUT)
    if not os.path.exists(stats):
        return None
    with open(stats, encoding="ascii") as f:
        values = re.findall(r"psnr_y:(\S+)", f.read())
    os.remove(stats)
    return sum(1 for v in values if v != "inf" and float(v) < 30)


def vcdimager_verdict(path, scratch):
    done = subprocess.run(["vcdimager", "-t", "vcd2", "-c", os.path.join(scratch, "x.cue"),
                           "-b", os.path.join(scratch, "x.bin"), path],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT, cwd=scratch)
    lines = (done.stdout + done.stderr).splitlines()
    bad = [l for l in lines if "WARN" in l or "ERROR" in l or l.startswith("**")]
    if done.returncode != 0 and not bad:
        bad = [f"exit {done.returncode}"] + lines[-1:]
    for name in ("x.cue", "x.bin"):
        if os.path.exists(os.path.join(scratch, name)):
            os.remove(os.path.join(scratch, name))
    return bad


# ---------------------------------------------------------------- one run and its checks

@dataclass
class Result:
    case: Case
    mode: str
    exit: object = None
    message: str = ""
    stderr: str = ""
    streams: str = ""
    video: str = ""
    audio: str = ""
    offset: str = ""
    late: int = 0
    skipped: int = 0
    vcd: str = ""
    flags: list = field(default_factory=list)
    seconds: float = 0.0


def expected_sample_rate(rate):
    if rate in (32000, 44100, 48000):
        return rate
    if rate in (11025, 22050, 88200):
        return 44100
    return min((32000, 44100, 48000), key=lambda r: abs(r - rate))


def first_message(stderr):
    for line in stderr.splitlines():
        text = line.removeprefix("velmora1: ")
        if " → " in text or PROGRESS_RE.match(line) or "幀 frames" in line:
            continue
        if text.startswith("完成："):
            return "done"
        return text.strip()
    return ""


def run_case(case, mode, options, extension, velmora1, source, source_streams, work):
    result = Result(case, mode)
    folder = os.path.join(work, "runs", f"{case.name}.{mode}")
    os.makedirs(folder)
    stem = os.path.splitext(os.path.basename(source))[0]
    output_name = stem + extension
    output = os.path.join(folder, output_name)
    ignore = set()
    if case.bare_args:
        os.symlink(source, os.path.join(folder, os.path.basename(source)))
        ignore.add(os.path.basename(source))
        args = [os.path.basename(source), output_name]
    else:
        args = [source, output]
    before = os.stat(source)
    env = {k: v for k, v in os.environ.items()
           if k not in ("VELMORA_SHOW_MODE", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    started = time.monotonic()
    try:
        done = subprocess.run([velmora1] + options + args, cwd=folder, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=RUN_TIMEOUT)
        result.exit = done.returncode
        stderr = done.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        result.exit = "hang"
        stderr = ""
        result.flags.append(f"no end after {RUN_TIMEOUT} s")
    result.seconds = time.monotonic() - started
    result.message = first_message(stderr)
    result.stderr = stderr
    with open(os.path.join(folder, "stderr.txt"), "w", encoding="utf-8") as f:
        f.write(stderr)
    ignore.add("stderr.txt")
    flags = result.flags

    after = os.stat(source)
    if (before.st_size, before.st_mtime_ns) != (after.st_size, after.st_mtime_ns):
        flags.append("input changed")
    if isinstance(result.exit, int) and result.exit < 0:
        flags.append(f"killed by signal {-result.exit}")
    result.late = late_pictures(stderr)
    if result.late:
        flags.append(f"{result.late} late pictures or packets")
    skipped = SKIPPED_RE.search(stderr)
    result.skipped = int(skipped.group(1)) if skipped else 0
    progress = [tuple(map(int, m.groups())) for m in map(PROGRESS_RE.match, stderr.splitlines())
                if m]
    if any(frames > total > 0 for _, frames, total in progress):
        flags.append("progress past its total")
    if result.exit == 0 and progress and progress[-1][2] > 0 and progress[-1][0] < 90:
        flags.append(f"progress ended at {progress[-1][0]}%")

    names = set(os.listdir(folder)) - ignore
    produced = output_name in names
    leftovers = sorted(names - {output_name})
    if leftovers:
        flags.append("left behind: " + ", ".join(leftovers))
    if result.exit != 0 and produced:
        flags.append("output written on failure")
    if result.exit == 0 and not produced:
        flags.append("exit 0 without output")

    wants_refusal = case.expect == "refuse" and mode != "n" or (
        case.expect == "damaged" and "-e" not in options)
    if wants_refusal:
        if result.exit == 0:
            flags.append("exit 0 on " + ("damage without -e" if case.expect == "damaged"
                                         else "an audio track it cannot decode"))
        elif result.exit != 2 and isinstance(result.exit, int) and result.exit > 0:
            flags.append(f"refused with exit {result.exit}, not 2")
        return result
    if result.exit != 0:
        if result.exit != "hang":
            flags.append(f"exit {result.exit}" + (" with -e on damage"
                                                  if case.expect == "damaged" else ""))
        return result
    if produced:
        try:
            check_output(result, options, output, source, source_streams, folder)
        except Exception as error:  # noqa: BLE001 - one odd output must not end the report
            flags.append(f"not measured: {type(error).__name__}: {error}")
    return result


def check_output(result, options, output, source, source_streams, scratch):
    flags = result.flags
    streams = probe(output)
    in_video = next((s for s in source_streams if s["codec_type"] == "video"), None)
    in_audio = [s for s in source_streams if s["codec_type"] == "audio"]
    out_video = [s for s in streams if s["codec_type"] == "video"]
    out_audio = [s for s in streams if s["codec_type"] == "audio"]
    result.streams = " ".join(
        f"{s.get('codec_name', '?')} {s['width']}x{s['height']}@{float(s['rate']):.3g}"
        if s["codec_type"] == "video" else
        f"{s.get('codec_name', '?')} {int(s['sample_rate']) // 1000}k{s['channels']}ch"
        for s in streams)
    video_cd = "-v" in options
    video_only = "-n" in options
    if len(out_video) != 1 or out_video[0].get("codec_name") != "mpeg1video":
        flags.append("no MPEG-1 video stream")
        return
    video = out_video[0]

    # Picture size and rate against what the mode promises.
    if video_cd:
        pal = (video["width"], video["height"]) == (352, 288)
        ntsc = (video["width"], video["height"]) == (352, 240)
        if not (pal and video["rate"] == 25 or ntsc and video["rate"] in (
                Fraction(30000, 1001), Fraction(24000, 1001))):
            flags.append(f"not a Video CD picture: {video['width']}x{video['height']}"
                         f"@{float(video['rate']):.3f}")
        grey = grey_bar_lines(output, video["width"], video["height"])
        if grey:
            flags.append(f"{grey} grey lines in the black bars")
    elif in_video:
        want = [in_video["width"], in_video["height"]]
        if "-c" in options:
            i = options.index("-c")
            want = [min(int(options[i + 1]), want[0]) or want[0],
                    min(int(options[i + 2]), want[1]) or want[1]]
        if [video["width"], video["height"]] != want:
            flags.append(f"size {video['width']}x{video['height']}, source "
                         f"{in_video['width']}x{in_video['height']}"
                         + (f", clip asks {want[0]}x{want[1]}" if "-c" in options else ""))
        if "-f" in options and options[options.index("-f") + 1] != "0":
            wanted_rate = FORCED_RATES[int(options[options.index("-f") + 1])]
        else:
            wanted_rate = in_video["rate"] if in_video["rate"] in MPEG1_RATES else None
        if wanted_rate and video["rate"] != wanted_rate:
            flags.append(f"rate {float(video['rate']):.3f}, wanted {float(wanted_rate):.3f}")
        if video["rate"] not in MPEG1_RATES:
            flags.append(f"rate {video['rate']} is not an MPEG-1 rate")

    if result.case.kind == "damage" and not video_cd and "-c" not in options:
        unlike = pictures_unlike_decoder(output, source, scratch)
        if unlike:
            flags.append(f"{unlike} pictures unlike the decoder's (PSNR < 30 dB)")

    if in_video and in_video.get("duration") and video.get("duration") is not None:
        frame = max(1 / video["rate"], 1 / in_video["rate"] if in_video["rate"] else 0)
        off = video["duration"] - in_video["duration"]
        result.video = f"{in_video['duration']:.2f}→{video['duration']:.2f}"
        if abs(off) > frame + 0.002:
            flags.append(f"video {off:+.2f} s")

    # Audio: present, shaped as documented, as long as the source's and in step with the video.
    if video_only:
        if out_audio:
            flags.append("audio in a video-only stream")
        return
    if in_audio and not out_audio:
        flags.append("audio missing (the input has audio)")
    if video_cd and not out_audio:
        if not in_audio:
            flags.append("Video CD without audio")
    if len(out_audio) > 1:
        flags.append(f"{len(out_audio)} audio streams")
    if out_audio and in_audio:
        first, audio = in_audio[0], out_audio[0]
        layer = options[options.index("-l") + 1] if "-l" in options else "2"
        want_codec = "mp1" if layer == "1" else "mp2"
        if audio.get("codec_name") != want_codec:
            flags.append(f"audio {audio.get('codec_name')}, wanted {want_codec}")
        want_channels = 2 if video_cd or "-j" in options else min(first["channels"], 2)
        if audio["channels"] != want_channels:
            flags.append(f"{audio['channels']} audio channels, wanted {want_channels}"
                         + (" (not the first track)" if len(in_audio) > 1 else ""))
        want_rate = 44100 if video_cd else expected_sample_rate(int(first["sample_rate"]))
        if int(audio["sample_rate"]) != want_rate:
            flags.append(f"audio at {audio['sample_rate']} Hz, wanted {want_rate}")
        result.audio = f"{first['duration']:.2f}→{audio['duration']:.2f}"
        # Silence may carry the audio on to the video's end; beyond that, or short, is wrong.
        longest = max(first["duration"], video.get("duration") or 0)
        if audio["duration"] < first["duration"] - AUDIO_TOLERANCE:
            flags.append(f"audio {audio['duration'] - first['duration']:+.2f} s")
        elif audio["duration"] > longest + AUDIO_TOLERANCE:
            flags.append(f"audio {audio['duration'] - longest:+.2f} s past the end")
        if in_video and video.get("start") is not None and audio.get("start") is not None:
            source_offset = (in_video["start"] or 0) - (first["start"] or 0)
            offset = video["start"] - audio["start"] - source_offset
            result.offset = f"{offset:+.3f}"
            if abs(offset) > AV_TOLERANCE:
                flags.append(f"A/V start {offset:+.2f} s")
        if len(in_audio) > 1 and "note:" not in result.stderr:
            flags.append("no note on the audio tracks left out")
        if first["channels"] < audio["channels"]:  # doubled mono keeps its level
            source_level = mean_volume(source)
            level = mean_volume(output)
            if source_level is not None and level is not None and \
                    abs(level - source_level) > LEVEL_TOLERANCE_DB:
                flags.append(f"audio level {level - source_level:+.1f} dB")
    if video_cd:
        verdict = vcdimager_verdict(output, scratch)
        result.vcd = "ok" if not verdict else "warn"
        flags.extend("vcdimager: " + line.strip() for line in verdict[:2])


# ---------------------------------------------------------------- driver

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velmora1", default=shutil.which("velmora1"),
                        help="the encoder to run (default: velmora1 on PATH)")
    parser.add_argument("--quick", action="store_true", help="a small subset, for CI")
    parser.add_argument("--only", metavar="REGEX", help="inputs whose name matches")
    parser.add_argument("--keep", metavar="DIR", help="keep inputs, outputs and logs in DIR")
    parser.add_argument("--jobs", type=int, default=2, help="runs at once (default 2)")
    parser.add_argument("--strict", action="store_true", help="exit 1 when anything is flagged")
    args = parser.parse_args()

    missing = [t for t in ("ffmpeg", "ffprobe", "vcdimager") if not shutil.which(t)]
    if not args.velmora1 or not os.access(args.velmora1, os.X_OK):
        missing.append("velmora1 (--velmora1)")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    velmora1 = os.path.abspath(args.velmora1)

    cases = [c for c in corpus() if (c.quick or not args.quick)
             and (not args.only or re.search(args.only, c.name))]
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        work = tempfile.mkdtemp(prefix="corpus-", dir=args.keep)
    else:
        work = tempfile.mkdtemp(prefix="velmora-corpus-")
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs)
    os.makedirs(os.path.join(work, "runs"))
    started = time.monotonic()

    skipped = []
    made = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(make_and_probe, c, inputs): c for c in cases}
        for future in concurrent.futures.as_completed(futures):
            case = futures[future]
            try:
                made[case.name] = future.result()
            except Exception as error:  # noqa: BLE001 - a kind this ffmpeg cannot make
                skipped.append((case.name, str(error)))
        runs = []
        for case in cases:
            if case.name not in made:
                continue
            source, streams = made[case.name]
            for mode in case.modes:
                options, extension = MODES[mode]
                runs.append(pool.submit(run_case, case, mode, options, extension, velmora1,
                                        source, streams, work))
            for mode, options in case.extra:
                runs.append(pool.submit(run_case, case, mode, options, ".mpg", velmora1, source,
                                        streams, work))
        results = [r.result() for r in runs]

    report(results, skipped, time.monotonic() - started)
    if args.keep:
        print(f"kept in {work}")
    else:
        shutil.rmtree(work, ignore_errors=True)
    failed = sum(1 for r in results if r.flags)
    return 1 if args.strict and failed else 0


def make_and_probe(case, folder):
    path = make_input(case, folder)
    streams = probe(path)
    video = next(s for s in streams if s["codec_type"] == "video")
    # probe gives the size as shown, which a quarter turn swaps.
    shown = case.size if case.rotate % 180 == 0 else "x".join(reversed(case.size.split("x")))
    if f"{video['width']}x{video['height']}" != shown:
        raise RuntimeError(f"made {video['width']}x{video['height']}, not {shown}")
    return path, streams


def report(results, not_made, elapsed):
    header = ["input", "mode", "exit", "output streams", "video s", "audio s", "A/V", "late",
              "skip", "vcd", "flags", "first message"]
    rows = [[r.case.name, r.mode, str(r.exit), r.streams, r.video, r.audio, r.offset,
             str(r.late or ""), str(r.skipped or ""), r.vcd, "; ".join(r.flags) or "ok",
             r.message[:90]]
            for r in results]
    widths = [max(len(h), *(len(row[i]) for row in rows)) if rows else len(h)
              for i, h in enumerate(header)]
    widths[10] = min(widths[10], 60)
    for row in [header] + rows:
        cells = [row[i].ljust(widths[i]) if i < len(row) - 1 else row[i] for i in range(len(row))]
        print("  ".join(cells).rstrip())
    print()
    kinds = {}
    for r in results:
        total, bad = kinds.get(r.case.kind, (0, 0))
        kinds[r.case.kind] = (total + 1, bad + bool(r.flags))
    for kind, (total, bad) in kinds.items():
        print(f"{kind}: {total} runs, {bad} flagged")
    for name, why in sorted(not_made):
        print(f"not made: {name}: {why}")
    inputs = len({r.case.name for r in results})
    print(f"{inputs} inputs, {len(results)} runs in {elapsed:.0f} s")
    failed = sum(1 for r in results if r.flags)
    print(f"{len(results) - failed} passed, {failed} failed")


if __name__ == "__main__":
    sys.exit(main())
