"""The late-picture warning as velmora1 really prints it, read by the pattern the corpus and the
quality lab share: a run that starves the decoder must be counted, a roomy one must not.

Usage: late_pictures_test.py --velmora1 PATH [unittest options]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from late_pictures import late_pictures  # noqa: E402

SKIP = 77  # ctest's skip code: a tool is missing
VELMORA1 = None

# Heavy noise at a tiny picture: at 100 kbit/s no quantiser keeps it in the buffer, at 3000 with
# a buffer sized for the picture every picture arrives in time.
CASES = [
    ("system stream, starved", ["-s", "100", "-a", "32"], True),
    ("video only, starved", ["-n", "-s", "100"], True),
    ("system stream, roomy", ["-s", "3000", "-y", "0", "-a", "32"], False),
    ("video only, roomy", ["-n", "-s", "3000", "-y", "0"], False),
]


class LatePictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="velmora-late-")
        cls.source = os.path.join(cls.folder, "noise.avi")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=160x120:r=25:d=1,noise=alls=100:allf=t", "-f", "lavfi", "-i",
                        "sine=d=1", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le",
                        cls.source], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_pattern_reads_what_velmora1_prints(self):
        for name, options, starved in CASES:
            with self.subTest(name):
                output = os.path.join(self.folder, "out.mpg")
                done = subprocess.run([VELMORA1, "--overwrite", "-m", "0"] + options +
                                      [self.source, output], stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                count = late_pictures(done.stderr)
                if starved:
                    self.assertGreater(count, 0, f"no late pictures read from:\n{done.stderr}")
                else:
                    self.assertEqual(count, 0, done.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--velmora1", required=True)
    args, rest = parser.parse_known_args()
    if shutil.which("ffmpeg") is None:
        print("ffmpeg is missing")
        sys.exit(SKIP)
    VELMORA1 = os.path.abspath(args.velmora1)
    unittest.main(argv=[sys.argv[0]] + rest)
