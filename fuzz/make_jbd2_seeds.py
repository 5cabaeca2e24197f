#!/usr/bin/env python3
"""Writes small ext3/ext4 journals (1 KiB blocks) into DIR as fuzz seeds:
tags without checksums (32- and 64-bit block numbers), with checksums v3, an
escaped copy, a revoke block and a transaction without its commit.

    make_jbd2_seeds.py DIR
"""
import os
import struct
import sys

MAGIC = 0xC03B3998
BLOCK = 1024


def crc32c(crc, data):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x82F63B78 if crc & 1 else crc >> 1
    return crc


def header(kind, seq):
    return bytearray(struct.pack(">III", MAGIC, kind, seq) + bytes(BLOCK - 12))


def journal(incompat, blocks=16):
    uuid = b"0123456789abcdef"
    ring = [bytearray(BLOCK) for _ in range(blocks)]
    sb = header(4, 0)
    struct.pack_into(">III", sb, 12, BLOCK, blocks, 1)
    struct.pack_into(">I", sb, 0x28, incompat)
    sb[0x30:0x40] = uuid
    ring[0] = sb
    seed = crc32c(0xFFFFFFFF, uuid)
    pos = 1
    for seq, copies, commit in ((5, [(100, b"a"), (1 << 33, b"\xc0\x3b\x39\x98x")], True),
                                (6, [(100, b"b")], True), (7, [(200, b"c")], False)):
        desc = header(1, seq)
        off = 12
        at = pos
        for i, (fs_block, fill) in enumerate(copies):
            data = bytearray(fill * (BLOCK // len(fill)) + bytes(BLOCK % len(fill)))
            flags = (0 if i == 0 else 2) | (8 if i == len(copies) - 1 else 0)
            if data[:4] == struct.pack(">I", MAGIC):
                flags |= 1
                data[:4] = bytes(4)
            csum = crc32c(crc32c(seed, struct.pack(">I", seq)), data)
            if incompat & 0x10:
                struct.pack_into(">IIII", desc, off, fs_block & 0xFFFFFFFF, flags, fs_block >> 32, csum)
                off += 16
            else:
                struct.pack_into(">IHH", desc, off, fs_block & 0xFFFFFFFF, 0, flags)
                off += 8
                if incompat & 0x2:
                    struct.pack_into(">I", desc, off, fs_block >> 32)
                    off += 4
            if not flags & 2:
                desc[off:off + 16] = uuid
                off += 16
            at += 1
            ring[at] = data
        ring[pos] = desc
        at += 1
        if seq == 6:
            rev = header(5, seq)
            struct.pack_into(">II", rev, 12, 24, 100)
            ring[at] = rev
            at += 1
        if commit:
            ring[at] = header(2, seq)
            at += 1
        pos = at
    return b"".join(ring)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, incompat in (("plain32", 0x1), ("plain64", 0x3), ("csum3", 0x13)):
        with open(os.path.join(out, f"journal_{name}.jbd2"), "wb") as f:
            f.write(journal(incompat))


if __name__ == "__main__":
    main()
