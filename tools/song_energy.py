#!/usr/bin/env python3
"""Per-device contribution table: renders the song with each device muted and compares.

usage: tools/song_energy.py RUVO_SONG SONG.bin

For every device N, `ruvo-song render --mute N` is compared with the full render over the rows
where N plays (the whole song for types that are not gated by rows); the table shows the energy of the difference relative to the full signal there.
A device that changes nothing shows -inf.
"""
import array
import math
import os
import re
import subprocess
import sys
import tempfile

SAMPLES_PER_ROW = 4900
# Types whose start and end rows gate them; every other type plays wherever signal reaches it.
ROW_GATED_TYPES = {1, 3, 7, 17, 18, 20, 21, 23}


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos < len(data):
        chunk, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if chunk == b"data":
            samples = array.array("h")
            samples.frombytes(data[pos + 8:pos + 8 + size])
            return samples
        pos += 8 + size
    raise SystemExit(f"{path}: no data chunk")


def device_rows(tool, song):
    info = subprocess.run([tool, "info", song], capture_output=True, text=True, check=True).stdout
    rows = {}
    for line in info.splitlines():
        m = re.match(r"\s+(\d+)\s+(\d+)\s+(\S+)\s+(\S+)\s+\d+", line)
        if m and m.group(2) != "0":
            start = 0 if m.group(3) == "-" else int(m.group(3))
            end = None if m.group(4) in ("end", "-") else int(m.group(4))
            rows[int(m.group(1))] = (int(m.group(2)), start, end)
    return rows


def energy_db(num, den):
    if num == 0:
        return float("-inf")
    return 10 * math.log10(num / den) if den else float("inf")


def main():
    tool, song = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        full_path = os.path.join(tmp, "full.wav")
        subprocess.run([tool, "render", song, full_path], check=True, capture_output=True)
        full = read_wav(full_path)
        print("| device | type | rows | full level (dBFS RMS) | muted difference (dB re full) |")
        print("|---|---|---|---|---|")
        for index, (dtype, start, end) in sorted(device_rows(tool, song).items()):
            muted_path = os.path.join(tmp, f"mute{index}.wav")
            subprocess.run([tool, "render", song, muted_path, "--mute", str(index)], check=True,
                           capture_output=True)
            muted = read_wav(muted_path)
            if dtype not in ROW_GATED_TYPES:
                start, end = 0, None
            # Rows count from 1: row r is the r-th block of samples.
            first = max(0, start - 1) * SAMPLES_PER_ROW * 2
            last = len(full) if end is None else min(len(full), end * SAMPLES_PER_ROW * 2)
            e_full = sum(full[i] * full[i] for i in range(first, last))
            e_diff = sum((full[i] - muted[i]) ** 2 for i in range(first, last))
            n = max(1, last - first)
            level = 10 * math.log10(e_full / n / 32768.0 ** 2) if e_full else float("-inf")
            span = f"{start}-{'end' if end is None else end}"
            print(f"| {index} | {dtype} | {span} | {level:.1f} | {energy_db(e_diff, e_full):.1f} |")


if __name__ == "__main__":
    main()
