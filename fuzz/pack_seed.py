#!/usr/bin/env python3
"""Packs files into one seed for the targets that read their input as files
(fuzzengine::Unpack): pack_seed.py OUT INDEX=FILE ... where INDEX is the file's
place in the target's list of names. FILE may be '-' for an empty file, or
'text:...' for the text itself. make_seeds.py packs with pack()."""
import struct
import sys


def pack(files):
    """files: (index, bytes) pairs, in the order the target is to write them."""
    out = bytearray()
    for index, data in files:
        if len(data) > 0xFFFF:
            raise ValueError(f'file {index}: more than 65535 bytes')
        out += bytes([index]) + struct.pack('<H', len(data)) + data
    return bytes(out)


def main():
    files = []
    for arg in sys.argv[2:]:
        index, path = arg.split('=', 1)
        if path == '-':
            data = b''
        elif path.startswith('text:'):
            data = path[5:].encode().decode('unicode_escape').encode('latin-1')
        else:
            data = open(path, 'rb').read()
        files.append((int(index), data))
    try:
        out = pack(files)
    except ValueError as e:
        sys.exit(str(e))
    open(sys.argv[1], 'wb').write(out)


if __name__ == '__main__':
    main()
