"""Checks what values-check.lua did in Ardour: for each preset load, Ardour's values right after
the load and a second later (the plug-in's value as Ardour reads it, and its control's), the
snapshot of the session saved right after the load (Ardour's controls, and the plug-in's own state
in its chunk) and the level heard in the recording made afterwards, against the preset's. Prints one
line per load and a count per case, and fails unless every load kept every value.

    values.py <Ardour's log> <session folder>"""
import base64, collections, glob, math, re, sys

from measure import parts

# The hall at +9 dB (0.6875 of the volume's range), on or switched off; the room is the factory
# set's room 3.
EXPECTED = {
    'HallLoud': (0.6875, 1.0), 'OwnHallLoud': (0.6875, 1.0),
    'HallOff': (0.6875, 0.0), 'OwnHallOff': (0.6875, 0.0),
}
PLUGIN_DB = {0.6875: 9.0}
TOLERANCE_DB = 1.5

log_file, session = sys.argv[1], sys.argv[2]
log = open(log_file).read()

READING = re.compile(r'^(after load|a second later) (\S+): volume (\S+) control (\S+) state (\S+) control (\S+)', re.M)
readings = collections.defaultdict(dict)
for moment, name, *numbers in READING.findall(log):
    readings[name][moment] = [float(n) for n in numbers]

recorded = re.findall(r'^recording:\s+true\s+(\S+(?: \S+)?)$', log, re.M)
takes = sorted(glob.glob(session + '/interchange/session/audiofiles/Take*_B-1%L.wav'),
               key=lambda f: int(re.search(r'Take(\d+)_', f).group(1)))
if len(takes) != len(recorded):
    sys.exit('%d recordings in the log, %d takes' % (len(recorded), len(takes)))


def heard(path):
    """(level while the impulses played in dBFS, decay 0.25-0.75 s after they stopped in dB)."""
    found = list(parts(path))
    return (found[-1][1], found[-1][2]) if found else (-180.0, 0.0)


level = dict(zip(recorded, (heard(t) for t in takes)))
hall_db, dry_db = level['calibration hall'][0], level['calibration dry'][0]
print('calibration: the hall at 0 dB %.1f dBFS, the plug-in left out %.1f dBFS' % (hall_db, dry_db))


def saved(name):
    """From the snapshot: Ardour's Volume and Plugin State controls, and the plug-in's own
    Volume (dB), PluginState and room in its chunk."""
    text = open('%s/%s.ardour' % (session, name)).read()
    processor = text[text.index('name="Venue Simulacrum"'):]
    processor = processor[:processor.index('</Processor>')]
    control = lambda label: float(re.search(r'<Controllable name="%s"[^>]* value="([^"]*)"' % label, processor).group(1))
    chunk = base64.b64decode(re.search(r'<chunk>([^<]*)</chunk>', processor).group(1)).decode('latin-1')
    own = lambda key: float(re.search(r'<PARAM id="%s" value="([^"]*)"' % key, chunk).group(1))
    room = re.search(r'kSelectedEnvironment="([^"]*)"', chunk).group(1)
    return control('Volume'), control('Plugin State'), own('Volume'), own('PluginState'), room


counts = collections.Counter()
totals = collections.Counter()
for name in sorted(readings, key=lambda n: (n.split('-')[0], n.split('-')[1], int(n.split('-')[2]))):
    label, when, _ = name.split('-')
    case = '%s, %s' % (label, when)
    volume, state = EXPECTED[label]
    faults = []
    for moment in ('after load', 'a second later'):
        values = readings[name].get(moment)
        if values is None or any(abs(v - e) > 1e-3 for v, e in zip(values, (volume, volume, state, state))):
            faults.append('%s: %s' % (moment, values))
    control_volume, control_state, own_volume, own_state, room = saved(name)
    if abs(control_volume - volume) > 1e-3 or abs(control_state - state) > 1e-3 \
            or abs(own_volume - PLUGIN_DB[volume]) > 0.01 or abs(own_state - state) > 1e-3 or room != '3':
        faults.append('saved: controls %.4f %.0f, own %.2f dB %.0f room %s' % (control_volume, control_state, own_volume, own_state, room))
    playing_db, decay = level[name]
    # On: the hall, 9 dB above its level at 0 dB; off: the signal as it came in, 9 dB louder, without
    # the hall.
    expected_db = (hall_db if state else dry_db) + PLUGIN_DB[volume]
    room_heard = decay > -40.0 if state else decay <= -40.0
    if abs(playing_db - expected_db) > TOLERANCE_DB or not room_heard:
        faults.append('heard %.1f dBFS (expected %.1f), decay %.1f dB' % (playing_db, expected_db, decay))
    totals[case] += 1
    counts[case] += not faults
    print('%s: %s' % (name, 'kept: %.1f dBFS heard' % playing_db if not faults else 'FAILED ' + '; '.join(faults)))

for case in sorted(totals):
    print('%s: %d of %d kept every value' % (case, counts[case], totals[case]))
sys.exit(0 if totals and counts == totals else 1)
