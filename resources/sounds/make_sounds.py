#!/usr/bin/env python3
"""Writes the program's WAVE sounds (16-bit mono PCM) into the folder given.

Every sound is synthesised here, so the tree holds no recorded clips.
Usage: make_sounds.py OUTPUT_FOLDER
"""
import math
import os
import struct
import sys
import wave

RATE = 16000
FULL = 32767

# Keypad tones: (row, column) frequencies of the telephone keypad.
KEY_ROWS = {"1": 697, "2": 697, "3": 697, "4": 770, "5": 770, "6": 770,
            "7": 852, "8": 852, "9": 852, "*": 941, "0": 941, "#": 941}
KEY_COLUMNS = {"1": 1209, "2": 1336, "3": 1477, "4": 1209, "5": 1336, "6": 1477,
               "7": 1209, "8": 1336, "9": 1477, "*": 1209, "0": 1336, "#": 1477}
KEY_IDS = {"0": 136, "1": 137, "2": 138, "3": 139, "4": 140, "5": 141, "6": 142,
           "7": 143, "8": 144, "9": 145, "*": 146, "#": 147}


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def tone(freqs, seconds, level=0.35, fade=0.008, decay=0.0):
    """A sum of sines with short fades, so no sound starts or ends in a click."""
    count = int(RATE * seconds)
    ramp = max(1, int(RATE * fade))
    out = []
    for n in range(count):
        t = n / RATE
        value = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        envelope = min(1.0, n / ramp, (count - 1 - n) / ramp)
        if decay:
            envelope *= math.exp(-decay * t)
        out.append(value * envelope * level)
    return out


def click(seconds=0.018, freq=2400, level=0.5):
    return tone([freq, freq * 1.5], seconds, level=level, fade=0.001, decay=250.0)


def ring():
    # Two bursts of a warbled ring, then a pause: about 2 s that loops evenly.
    burst = []
    count = int(RATE * 0.4)
    for n in range(count):
        t = n / RATE
        warble = 0.5 + 0.5 * math.sin(2 * math.pi * 20 * t)
        value = (math.sin(2 * math.pi * 440 * t) + math.sin(2 * math.pi * 480 * t)) / 2
        envelope = min(1.0, n / 80, (count - 1 - n) / 80)
        burst.append(value * (0.55 + 0.45 * warble) * envelope * 0.4)
    return burst + silence(0.2) + burst + silence(1.0)


def jingle():
    notes = [523.25, 659.25, 783.99, 1046.5]
    out = []
    for i, f in enumerate(notes):
        length = 0.11 if i < len(notes) - 1 else 0.32
        out += tone([f, f * 2], length, level=0.3, fade=0.006, decay=3.0)
    return out


def sounds():
    table = {}
    for key, wave_id in KEY_IDS.items():
        table[wave_id] = tone([KEY_ROWS[key], KEY_COLUMNS[key]], 0.12)
    table[148] = tone([350, 440], 0.6, level=0.3)                       # dial
    table[149] = click(0.025, 1800)                                     # backspace
    hangup = []
    for _ in range(3):
        hangup += tone([480, 620], 0.18, level=0.3) + silence(0.12)
    table[153] = hangup                                                 # hang-up
    table[154] = jingle()                                               # start-up
    table[155] = tone([220, 233], 0.18, level=0.35) + silence(0.06) + tone([220, 233], 0.25, level=0.35)  # error
    table[159] = click()                                                # click
    table[169] = ring()                                                 # ring
    return table


def write(path, samples):
    frames = b"".join(struct.pack("<h", max(-FULL, min(FULL, int(s * FULL)))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sounds.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for wave_id, samples in sounds().items():
        write(os.path.join(folder, f"{wave_id}.wav"), samples)


if __name__ == "__main__":
    main()
