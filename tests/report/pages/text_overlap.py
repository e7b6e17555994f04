#!/usr/bin/python3
"""Fails when two words of a PDF overlap on a page.

    text_overlap.py REPORT.pdf       -> status 0, or each overlapping pair named
    text_overlap.py --self-test DIR  -> status 0 when a PDF with two words drawn
                                        over each other is caught, and one with
                                        the same words apart is not

The word boxes are those pdftotext -bbox gives: the advance of the glyphs
across, the font's ascent and descent up and down.  Two boxes overlap when
they share more than a sliver (TOLERANCE points) in both directions.
"""
import html
import re
import subprocess
import sys

TOLERANCE = 0.05  # points: a shared edge is not an overlap
WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>')


def pages_of(pdf):
    text = subprocess.run(["pdftotext", "-bbox", pdf, "-"], check=True, capture_output=True, text=True).stdout
    for number, page in enumerate(text.split("<page ")[1:], start=1):
        yield number, [(float(a), float(b), float(c), float(d), html.unescape(w)) for a, b, c, d, w in WORD.findall(page)]


def overlaps(words):
    words = sorted(words)  # by xMin: only words that start before one ends can meet it
    found = []
    for i, a in enumerate(words):
        for b in words[i + 1:]:
            if b[0] >= a[2] - TOLERANCE:
                break
            if min(a[3], b[3]) - max(a[1], b[1]) > TOLERANCE and min(a[2], b[2]) - max(a[0], b[0]) > TOLERANCE:
                found.append((a, b))
    return found


def check(pdf):
    bad = 0
    for number, words in pages_of(pdf):
        for a, b in overlaps(words):
            print(f"{pdf}: page {number}: {a[4]!r} {a[:4]} overlaps {b[4]!r} {b[:4]}")
            bad += 1
    return bad


def tiny_pdf(path, second_x):
    """A one-page PDF with "overlap" at x 100 and "test" at second_x, one line."""
    content = f"BT /F1 12 Tf 100 700 Td (overlap) Tj ET BT /F1 12 Tf {second_x} 700 Td (test) Tj ET".encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = b"%PDF-1.4\n"
    offsets = []
    for n, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def self_test(folder):
    tiny_pdf(f"{folder}/over.pdf", 120)
    tiny_pdf(f"{folder}/apart.pdf", 200)
    caught = overlaps(next(pages_of(f"{folder}/over.pdf"))[1])
    clear = overlaps(next(pages_of(f"{folder}/apart.pdf"))[1])
    if not caught:
        print("self-test: two words drawn over each other were not caught")
    if clear:
        print("self-test: two words apart were taken for an overlap")
    return 0 if caught and not clear else 1


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--self-test":
        sys.exit(self_test(sys.argv[2]))
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    sys.exit(1 if check(sys.argv[1]) else 0)
