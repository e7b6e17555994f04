"""The outline (bookmarks) of a PDF as pypdf reads it, one line a bookmark:
its depth as indentation, the page it leads to (1 the first), its title.

    python3 outline.py report.pdf
    Summary -> 1
      Patient -> 1
    Recordings -> 2
      OD 1: od.dat, row 301 -> 2

Exits 77 where pypdf is missing (python3-pypdf).
"""
import sys

try:
    import pypdf
except ImportError:
    print("pypdf not installed (python3-pypdf): skipped")
    sys.exit(77)


def show(reader, items, depth):
    for item in items:
        if isinstance(item, list):
            show(reader, item, depth + 1)
        else:
            print(f"{'  ' * depth}{item.title} -> {reader.get_destination_page_number(item) + 1}")


reader = pypdf.PdfReader(sys.argv[1])
show(reader, reader.outline, 0)
