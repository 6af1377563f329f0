"""velmora1's warning about pictures that reached the decoder late, read one way by every script
that looks for it (the corpus, the quality lab)."""
import re

# The English line of the warning (the Chinese line before it says the same): with a system layer
# the encoder or the muxer counted pictures or packets late, without one the encoder counted
# pictures that overran the VBV buffer.
_LATE = re.compile(r"warning: (\d+) pictures (?:or packets late|overran the VBV buffer)")


def late_pictures(stderr):
    """How many pictures or packets velmora1 reported late in its messages; 0 when none."""
    match = _LATE.search(stderr)
    return int(match.group(1)) if match else 0
