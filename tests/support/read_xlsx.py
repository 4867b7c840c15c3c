#!/usr/bin/python3
# Reads a spreadsheet with a library that did not write it (openpyxl) and prints every cell of its
# first sheet as JSON: a list of rows, each cell [type, value] with type "s" (text), "n" (number)
# or "" (empty).
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    cells = []
    for c in row:
        if c.value is None:
            cells.append(["", ""])
        elif isinstance(c.value, str):
            cells.append(["s", c.value])
        else:
            cells.append(["n", c.value])
    rows.append(cells)
print(json.dumps(rows, ensure_ascii=False))
