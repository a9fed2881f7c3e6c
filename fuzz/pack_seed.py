#!/usr/bin/env python3
"""Packs files into one seed for the targets that read their input as files
(fuzzengine::Unpack): pack_seed.py OUT INDEX=FILE ... where INDEX is the file's
place in the target's list of names. FILE may be '-' for an empty file, or
'text:...' for the text itself."""
import struct
import sys

out = bytearray()
for arg in sys.argv[2:]:
    index, path = arg.split('=', 1)
    if path == '-':
        data = b''
    elif path.startswith('text:'):
        data = path[5:].encode().decode('unicode_escape').encode('latin-1')
    else:
        data = open(path, 'rb').read()
    if len(data) > 0xFFFF:
        sys.exit(f'{path}: more than 65535 bytes')
    out += bytes([int(index)]) + struct.pack('<H', len(data)) + data
open(sys.argv[1], 'wb').write(out)
