#!/usr/bin/env python3
"""Real torrent files for the tests, made the same way on every run.

  torrents.py write DIR    writes v1.torrent, hybrid.torrent, v2.torrent,
                           trackers.torrent and passkey.torrent into DIR

Each file describes two small files (a film and a sample) of made-up content:

  v1        BitTorrent v1: SHA-1 piece hashes, "files" list, "announce-list"
  hybrid    v1 and v2 in one info dictionary (BEP 52): "meta version" 2, "file tree"
            with SHA-256 merkle roots over 16 KiB blocks, "piece layers", and the
            v1 fields with a padding file that aligns the second file to a piece
  v2        v2 only: no v1 info-hash at all
  trackers  v1 with MANY_TRACKERS (200, each a tier of its own: a magnet link of 10 KB)
  passkey   v1 whose trackers carry a passkey and an authkey (PRIVATE_TRACKERS)

DAMAGED holds two broken copies of the v1 file: "v1-truncated" (its last byte
missing) and "v1-garbled" (one byte in the middle changed).

The binary hashes hold NUL bytes in every file (the content is salted until
they do), as nearly every real torrent does. The v1 info-hash of a file is the
SHA-1 of the exact bytes of its "info" dictionary, which is bencode(info).
"""
import hashlib
import os
import sys

BLOCK = 16 * 1024  # v2 merkle leaf size
PIECE = 32 * 1024  # two blocks a piece, so the v2 piece layer sits above the leaves
TRACKERS = ["udp://tracker.example:6969/announce", "https://tracker.example/announce?x=1&y=2"]
MANY_TRACKERS = ["udp://tracker%03d.example:6969/announce" % i for i in range(200)]
PRIVATE_TRACKERS = ["https://tracker.example/announce?passkey=SECRETPASSKEY",
                    "udp://tracker.example:6969/announce?authkey=SECRETAUTHKEY"]


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, list):
        return b"l" + b"".join(bencode(v) for v in value) + b"e"
    keys = sorted(value, key=lambda k: k.encode() if isinstance(k, str) else k)
    return b"d" + b"".join(bencode(k) + bencode(value[k]) for k in keys) + b"e"


def content(label, size, salt):
    out = bytearray()
    i = 0
    while len(out) < size:
        out += hashlib.sha256(b"%s/%d/%d" % (label.encode(), salt, i)).digest()
        i += 1
    return bytes(out[:size])


def v1_pieces(data):
    return b"".join(hashlib.sha1(data[i:i + PIECE]).digest() for i in range(0, len(data), PIECE))


def v2_tree(data):
    """(pieces root, piece layer) of one file: leaves are SHA-256 of 16 KiB blocks,
    padded with zero hashes to a power of two; the layer is empty for a file of
    one piece or less."""
    leaves = [hashlib.sha256(data[i:i + BLOCK]).digest() for i in range(0, len(data), BLOCK)]
    count = 1
    while count < len(leaves):
        count *= 2
    layer = leaves + [bytes(32)] * (count - len(leaves))
    width, piece_layer = 1, b""
    while len(layer) > 1:
        layer = [hashlib.sha256(layer[i] + layer[i + 1]).digest() for i in range(0, len(layer), 2)]
        width *= 2
        if width == PIECE // BLOCK and len(data) > PIECE:
            pieces = (len(data) + PIECE - 1) // PIECE
            piece_layer = b"".join(layer[:pieces])
    return layer[0], piece_layer


def build(kind, name, salt, trackers):
    """(torrent bytes, info dictionary) of one kind: "v1", "hybrid" or "v2"."""
    files = [(name + ".mkv", content(name, 100000, salt)), ("Sample.mkv", content(name + "/sample", 20000, salt))]
    info = {"name": name, "piece length": PIECE}
    top = {"announce": trackers[0], "comment": "vorn test fixture", "creation date": 1700000000}
    if kind == "v1":
        info["files"] = [{"length": len(d), "path": [n]} for n, d in files]
        info["pieces"] = v1_pieces(b"".join(d for _, d in files))
        top["announce-list"] = [[t] for t in trackers]
    else:
        info["meta version"] = 2
        info["file tree"] = {}
        top["piece layers"] = {}
        for n, d in files:
            root, layer = v2_tree(d)
            info["file tree"][n] = {"": {"length": len(d), "pieces root": root}}
            if layer:
                top["piece layers"][root] = layer
        if kind == "hybrid":
            # The v1 view of the same files: each file but the last padded to a
            # piece boundary with a padding file, so v1 pieces line up with v2 ones.
            v1_files, data = [], b""
            for i, (n, d) in enumerate(files):
                v1_files.append({"length": len(d), "path": [n]})
                data += d
                pad = -len(d) % PIECE
                if pad and i + 1 < len(files):
                    v1_files.append({"attr": "p", "length": pad, "path": [".pad", str(pad)]})
                    data += bytes(pad)
            info["files"] = v1_files
            info["pieces"] = v1_pieces(data)
    top["info"] = info
    return bencode(top), info


class Fixture:
    def __init__(self, kind, name, label=None, trackers=TRACKERS):
        salt = 0
        while True:  # salted until a binary hash holds a NUL byte
            data, info = build(kind, name, salt, trackers)
            if b"\x00" in data:
                break
            salt += 1
        self.kind = label or kind
        self.name = name
        self.data = data
        self.trackers = trackers if kind == "v1" else trackers[:1]
        self.btih = hashlib.sha1(bencode(info)).hexdigest() if kind != "v2" else None
        if self.btih is not None and data.count(bencode(info)) != 1:
            raise ValueError("the info dictionary of %s is not found once in the file" % self.kind)


FIXTURES = {f.kind: f for f in (Fixture("v1", "Fixture.V1.Movie.2023"),
                                Fixture("hybrid", "Fixture.Hybrid.Movie.2022"),
                                Fixture("v2", "Fixture.V2.Movie.2024"),
                                Fixture("v1", "Fixture.Trackers.Movie.2021", "trackers", MANY_TRACKERS),
                                Fixture("v1", "Fixture.Private.Movie.2020", "passkey", PRIVATE_TRACKERS))}

_V1 = FIXTURES["v1"].data
DAMAGED = {"v1-truncated": _V1[:-1], "v1-garbled": _V1[:len(_V1) // 2] + b"x" + _V1[len(_V1) // 2 + 1:]}


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "write":
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(sys.argv[2], exist_ok=True)
    for kind, f in FIXTURES.items():
        with open(os.path.join(sys.argv[2], kind + ".torrent"), "wb") as out:
            out.write(f.data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
