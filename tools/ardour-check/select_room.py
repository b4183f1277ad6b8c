"""Writes a copy of a state file of the headless host (tools/vst3-host --save-state) in which the
plug-in's saved selection names another room (its default playback system):

    select_room.py <state file> <copy> <room id>

The host's file is the framework's binary XML ("VC2!", length, text); its "IComponent" element
holds the component state in the framework's own base-64 form ("<size>.<characters>", 6 bits per
character, least significant first), which starts with the plug-in's block, binary XML again."""
import re, struct, sys

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

def decode(text):
    size, characters = text.split('.', 1)
    value = 0
    for i, c in enumerate(characters):
        value |= ALPHABET.index(c) << (6 * i)
    return value.to_bytes(int(size) + 8, 'little')[:int(size)]

def encode(data):
    value = int.from_bytes(data, 'little')
    return str(len(data)) + '.' + ''.join(ALPHABET[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))

def unwrap(block):
    if block[:4] != b'VC2!':
        sys.exit('not a binary XML block')
    size = struct.unpack('<I', block[4:8])[0]
    return block[8:8 + size].rstrip(b'\0').decode(), block[8 + size:]

def wrap(text):
    data = text.encode() + b'\0'
    return b'VC2!' + struct.pack('<I', len(data)) + data

source, copy, room = sys.argv[1], sys.argv[2], sys.argv[3]
host, _ = unwrap(open(source, 'rb').read())
encoded = re.search(r'<IComponent>([^<]*)</IComponent>', host).group(1)
plugin, rest = unwrap(decode(encoded))
plugin = re.sub(r'kSelectedEnvironment="[^"]*"', 'kSelectedEnvironment="%s"' % room, plugin)
plugin = re.sub(r'kSelectedSpacePlaybackSystem="[^"]*"', 'kSelectedSpacePlaybackSystem="0"', plugin)
open(copy, 'wb').write(wrap(host.replace(encoded, encode(wrap(plugin) + rest))))
