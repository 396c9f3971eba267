#!/usr/bin/env python3
"""Writes the golden files of the JSON and CSV tests from the inputs beside it.

JSON: each member of json/cases.json as json.dumps(indent=2) writes it, with NaN
and infinities as null (the application's files never hold them), into
json/<name>.json. CSV: the rows of csv/rows.json written by csv.writer into
csv/written.csv; csv.reader's rows of that file and of every csv/read_*.csv input
into <file>.rows.json. Run it from anywhere; it rewrites only these files.
"""
import csv
import json
import math
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def finite(value):
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, list):
        return [finite(v) for v in value]
    if isinstance(value, dict):
        return {k: finite(v) for k, v in value.items()}
    return value


def main():
    cases = json.loads((HERE / "json" / "cases.json").read_text(encoding="utf-8"))
    for name, value in cases.items():
        (HERE / "json" / f"{name}.json").write_bytes(json.dumps(finite(value), indent=2).encode("ascii"))

    rows = json.loads((HERE / "csv" / "rows.json").read_text(encoding="utf-8"))
    with open(HERE / "csv" / "written.csv", "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        for row in rows:
            writer.writerow(row)

    inputs = sorted((HERE / "csv").glob("read_*.csv")) + [HERE / "csv" / "written.csv"]
    for path in inputs:
        with open(path, newline="", encoding="utf-8") as f:
            read = list(csv.reader(f))
        path.with_name(path.name + ".rows.json").write_text(json.dumps(read, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
