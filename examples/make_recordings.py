#!/usr/bin/env python3
"""Writes the example session as an EEG lab stores it, from od.dat and
os.dat beside this script:

    ./make_recordings.py   -> vep.bdf, and vep.vhdr, vep.vmrk, vep.eeg

One recording of 2 s at 1000 Hz: the OD sweep (od.dat's 800 rows, the
stimulus at row 301), 400 rows of rest, the OS sweep (os.dat's rows, the
stimulus at row 1601).  Every electrode is recorded against the amplifier's
common reference, as research systems do: Fz carries a slow common rhythm,
O4 and O3 carry it plus od.dat's or os.dat's column 1 and 2, so that O4-Fz
and O3-Fz give the data files' values again (to the amplifier's step of
1/32 uV).

- vep.bdf: a BDF as BioSemi's acquisition software writes it (channels Fz,
  O4, O3 and Status; the number of records written with leading blanks).
  Status holds code 1 for the OD stimulus and 2 for the OS stimulus in its
  low 16 bits, each for 5 samples, and the amplifier's own state in the
  upper bits (0x7F0000, changing to 0x3F0000 at row 1000 without a stimulus).
- vep.vhdr, vep.vmrk, vep.eeg: the same samples in the BrainVision Core
  Data Format 1.0 (INT_32, MULTIPLEXED, resolution 0.03125 uV), the stimuli
  as markers "Stimulus,S  1" at row 301 and "Stimulus,S  2" at row 1501.

Only Python's standard library; the output is the same on every run.
"""
import math
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
RATE = 1000
STEP = 32  # digital steps per uV: BioSemi's 31.25 nV
ROWS = 800
REST = 400
OD_STIMULUS, OS_STIMULUS = 301, ROWS + REST + 301


def rows_of(name):
    rows = []
    for line in (HERE / name).read_text().splitlines()[:ROWS]:
        right, left = line.split()
        rows.append((float(right), float(left)))
    return rows


def samples():
    """Fz, O4, O3 and Status digital values, row by row."""
    od, os = rows_of("od.dat"), rows_of("os.dat")
    hemispheres = od + [(0.0, 0.0)] * REST + os
    channels = ([], [], [], [])
    for k, (right, left) in enumerate(hemispheres):
        fz = round(STEP * (25 * math.sin(2 * math.pi * 0.7 * k / RATE) + 8 * math.sin(2 * math.pi * 10 * k / RATE)))
        channels[0].append(fz)
        channels[1].append(fz + round(STEP * right))
        channels[2].append(fz + round(STEP * left))
        status = 0x7F0000 if k < 999 else 0x3F0000
        row = k + 1
        if OD_STIMULUS <= row < OD_STIMULUS + 5:
            status |= 1
        if OS_STIMULUS <= row < OS_STIMULUS + 5:
            status |= 2
        channels[3].append(status)
    return channels


def field(text, width):
    return text.encode("ascii").ljust(width)


def write_bdf(channels):
    labels = ["Fz", "O4", "O3", "Status"]
    n, count = len(labels), len(channels[0])
    records = math.ceil(count / RATE)
    header = b"\xffBIOSEMI" + field("X X X X", 80) + field("Startdate 04-JAN-2027 X X X", 80)
    header += b"04.01.2709.30.00" + field(str(256 * (n + 1)), 8) + field("24BIT", 44)
    header += b"  " + field(str(records), 6) + field("1", 8) + field(str(n), 4)
    header += b"".join(field(label, 16) for label in labels)
    header += b"".join(field("Active Electrode" if label != "Status" else "Triggers and Status", 80)
                       for label in labels)
    header += b"".join(field("uV" if label != "Status" else "Boo", 8) for label in labels)
    header += b"".join(field("-262144" if label != "Status" else "-8388608", 8) for label in labels)
    header += b"".join(field("262143" if label != "Status" else "8388607", 8) for label in labels)
    header += field("-8388608", 8) * n + field("8388607", 8) * n
    header += b"".join(field("HP:DC; LP:417 Hz" if label != "Status" else "No filtering", 80) for label in labels)
    header += field(str(RATE), 8) * n + field("Reserved", 32) * n
    data = bytearray()
    for record in range(records):
        for values in channels:
            for k in range(record * RATE, (record + 1) * RATE):
                value = values[k] if k < count else 0
                data += struct.pack("<i", value)[:3]
    (HERE / "vep.bdf").write_bytes(header + bytes(data))


def write_brainvision(channels):
    labels = ["Fz", "O4", "O3"]
    (HERE / "vep.vhdr").write_text(
        "Brain Vision Data Exchange Header File Version 1.0\n"
        "; the example session (make_recordings.py)\n\n"
        "[Common Infos]\nCodepage=UTF-8\nDataFile=vep.eeg\nMarkerFile=vep.vmrk\n"
        "DataFormat=BINARY\nDataOrientation=MULTIPLEXED\n"
        f"NumberOfChannels={len(labels)}\nSamplingInterval={1000000 // RATE}\n\n"
        "[Binary Infos]\nBinaryFormat=INT_32\n\n[Channel Infos]\n"
        + "".join(f"Ch{k + 1}={label},,0.03125,µV\n" for k, label in enumerate(labels)),
        encoding="utf-8")
    (HERE / "vep.vmrk").write_text(
        "Brain Vision Data Exchange Marker File, Version 1.0\n\n"
        "[Common Infos]\nCodepage=UTF-8\nDataFile=vep.eeg\n\n[Marker Infos]\n"
        "Mk1=New Segment,,1,1,0,20270104093000000000\n"
        f"Mk2=Stimulus,S  1,{OD_STIMULUS},1,0\n"
        f"Mk3=Stimulus,S  2,{OS_STIMULUS},1,0\n",
        encoding="utf-8")
    data = bytearray()
    for k in range(len(channels[0])):
        for values in channels[:3]:
            data += struct.pack("<i", values[k])
    (HERE / "vep.eeg").write_bytes(bytes(data))


def main():
    channels = samples()
    write_bdf(channels)
    write_brainvision(channels)


if __name__ == "__main__":
    main()
