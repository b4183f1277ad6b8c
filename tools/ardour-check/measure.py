"""Measures the take that preset-check.lua records: impulses through the studio, their decay once
they stop, then the same after the hall was loaded while playing. Prints, for each part, how far
the output has decayed 0.25 to 0.75 s after the impulses stopped, against its level while they
played: the hall's long reverberation keeps far more of it than the studio."""
import math, struct, sys

def read_float_wav(path):
    data = open(path, 'rb').read()
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif chunk == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[5] != 32:
        sys.exit('%s: not a 32-bit float WAV file' % path)
    return fmt[2], struct.unpack('<%df' % (len(samples) // 4), samples)

def rms_db(x):
    return 10 * math.log10(max(sum(v * v for v in x) / max(1, len(x)), 1e-18))

def parts (path):
    """(end of the impulses in seconds, level while they played, decay 0.25-0.75 s later) for
    each part of the file."""
    rate, left = read_float_wav(path)
    top = max(abs(v) for v in left)
    impulses = [i for i in range(1, len(left) - 1)
                if abs(left[i]) > 0.5 * top and abs(left[i]) >= abs(left[i - 1]) and abs(left[i]) >= abs(left[i + 1])]
    # A part ends where the impulses stop for more than half a second.
    ends = [a for a, b in zip(impulses, impulses[1:] + [len(left)]) if b - a > rate // 2]
    for end in ends:
        playing = rms_db(left[end - rate // 2:end])
        yield end / rate, playing, rms_db(left[end + rate // 4:end + 3 * rate // 4]) - playing

if __name__ == '__main__':
    # Arguments: the expected rooms ("studio" or "hall", in order), "--", then the take files in order.
    split = sys.argv.index('--')
    expected, files = sys.argv[1:split], sys.argv[split + 1:]
    found = [(f, p) for f in files for p in parts(f)]
    failed = len(found) != len(expected)
    for room, (path, (end, playing, decay)) in zip(expected, found):
        # The studio's reverberation has died away by then; the hall's is still there.
        heard = 'hall' if decay > -40.0 else 'studio'
        failed |= heard != room
        print('%s: impulses stop at %.2f s, %.1f dBFS while playing, %.1f dB 0.25-0.75 s later: the %s (expected the %s)'
              % (path.split('/')[-1], end, playing, decay, heard, room))
    if len(found) != len(expected):
        print('found %d recorded parts, expected %d' % (len(found), len(expected)))
    sys.exit(1 if failed else 0)
