#!/usr/bin/env python3
"""Times two runs that used to trail ngspice, against ngspice on the same circuit, after checking
that both programs give the same waveform:

  acladder   AC of an RC ladder of 5,000 sections (10,000 elements), .AC DEC 100 1 1G
  pwlNNk     a PWL source of NNk points (40k, 80k, 160k) into an RC filter, one point a
             microsecond, printed every 10 us (ngspice with .OPTIONS INTERP, so that both
             print the same rows)

Both sides run as whole processes, as a user runs them: "kq5 deck.ckt /A" (or /T) and
"ngspice -b deck.cir". Each circuit runs in pairs (ours, then ngspice), --pairs times; the
figures are CPU seconds (user + system) of the child, and the ratio is the median of the
ratios pair by pair, so that a change of the machine's load between pairs does not decide it.
ngspice's own PWL source grows with the square of the points (about 35 s at 40k): with
--ngspice-up-to N it is run only for the PWL decks of up to N points (the others print ours
alone, to show the growth).

The waveform check: every printed point of ours, interpolated to ngspice's abscissae, within
2e-3 of ngspice's peak (the magnitudes of the AC probes, the filtered voltage of the PWL decks);
the numeric output file prints three decimals of each value and of the time in ms.

  sweep_source_bench.py [--kq5 PATH] [--ngspice PATH] [--pairs N] [--only NAME]
                        [--ngspice-up-to POINTS] [--keep]
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

SECTIONS = 5000


def ac_ladder():
    lines = ["AC of an RC ladder of %d sections" % SECTIONS, "V1 1 0 AC 1"]
    for k in range(1, SECTIONS + 1):
        lines.append("R%d %d %d 1" % (k, k, k + 1))
        lines.append("C%d %d 0 1P" % (k, k + 1))
    body = "\n".join(lines) + "\n"
    probes = [2, 100, SECTIONS + 1]
    ours = body + ".AC DEC 100 1 1G\n.PRINT AC %s\n.END\n" % " ".join("VM(%d)" % p for p in probes)
    theirs = body + ".ac dec 100 1 1G\n.print ac %s\n.end\n" % " ".join("vm(%d)" % p for p in probes)
    return ours, theirs, "/A", "ANO", len(probes)


def pwl_source(points):
    lines = ["PWL source of %d points into an RC filter" % points, "V1 1 0 PWL("]
    row = []
    for k in range(points):
        v = math.sin(k * 0.0007) + 0.3 * math.sin(k * 0.0031)
        row.append("%.6g %.6g" % (k * 1e-6, v))
        if len(row) == 8:
            lines.append("+ " + " ".join(row))
            row = []
    if row:
        lines.append("+ " + " ".join(row))
    lines += ["+ )", "R1 1 2 1K", "C1 2 0 1N"]
    body = "\n".join(lines) + "\n"
    stop = "%dU" % (points - 1)
    ours = body + ".TRAN 10U %s\n.PRINT TRAN V(2)\n.END\n" % stop
    theirs = body + ".options interp\n.tran 10u %s\n.print tran v(2)\n.end\n" % stop
    return ours, theirs, "/T", "TNO", 1


SCALE = {"f": 1e-15, "p": 1e-12, "n": 1e-9, "u": 1e-6, "m": 1e-3, "k": 1e3, "meg": 1e6, "g": 1e9}


def unit_scale(unit):
    """The factor of a column's unit row, "(KHz)", "(mSec)", "(m)", "(V)" or empty."""
    u = unit.strip("()").lower()
    for word in ("hz", "sec", "v", "a"):
        if u.endswith(word):
            u = u[: -len(word)]
    return SCALE.get(u, 1.0)


def read_ours(path, columns):
    """Rows of (x, values...) of the numeric output file. A column's unit stands under its
    heading, right-aligned with it; a column without a unit leaves blanks there."""
    rows, scales = [], None
    with open(path) as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        words = line.split()
        if scales is None and i > 0 and words and words[0].startswith("("):
            ends = [m.end() for m in re.finditer(r"\S+", lines[i - 1])]
            scales = [1.0] * (columns + 1)
            for u in re.finditer(r"\([^)]*\)", line):
                col = sum(1 for e in ends if e <= u.end()) - 1
                if 0 <= col <= columns:
                    scales[col] = unit_scale(u.group())
            continue
        if scales and len(words) == columns + 1:
            try:
                rows.append([float(w) * k for w, k in zip(words, scales)])
            except ValueError:
                pass
    return rows


def read_ngspice(text, columns):
    """ngspice's printed table (split over pages and column groups) as rows by index."""
    table = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0].isdigit():
            try:
                values = [float(w) for w in words[1:]]
            except ValueError:
                continue
            k = int(words[0])
            # Later column groups repeat the abscissa.
            if k in table:
                table[k].extend(values[1:])
            else:
                table[k] = values
    return [table[k][: columns + 1] for k in sorted(table)]


def worst_deviation(ours, theirs, columns, log_x):
    """The largest distance of ours from ngspice at ngspice's abscissae (ours interpolated), per
    column over that column's peak."""
    xs = [r[0] for r in ours]
    worst = 0.0
    for c in range(1, columns + 1):
        peak = max(abs(r[c]) for r in theirs) or 1.0
        j = 0
        for r in theirs:
            x = r[0]
            while j + 1 < len(xs) - 1 and xs[j + 1] < x:
                j += 1
            x0, x1 = xs[j], xs[min(j + 1, len(xs) - 1)]
            y0, y1 = ours[j][c], ours[min(j + 1, len(xs) - 1)][c]
            if log_x and x0 > 0 and x1 > 0 and x > 0:
                w = (math.log(x) - math.log(x0)) / (math.log(x1) - math.log(x0)) if x1 != x0 else 0.0
            else:
                w = (x - x0) / (x1 - x0) if x1 != x0 else 0.0
            w = min(max(w, 0.0), 1.0)
            worst = max(worst, abs(y0 + w * (y1 - y0) - r[c]) / peak)
    return worst


def cpu_run(argv, cwd):
    """CPU seconds (user + system) of one whole run, and its standard output."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode(errors="replace")
    return usage.ru_utime + usage.ru_stime, p.returncode, text


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--kq5", default=os.path.join(HERE, "..", "build", "kq5"))
    ap.add_argument("--ngspice", default="/usr/bin/ngspice")
    ap.add_argument("--pairs", type=int, default=3)
    ap.add_argument("--only")
    ap.add_argument("--ngspice-up-to", type=int, default=40000)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    kq5 = os.path.abspath(a.kq5)
    decks = [("acladder", ac_ladder, None)] + [("pwl%dk" % (n // 1000), lambda n=n: pwl_source(n), n)
                                               for n in (40000, 80000, 160000)]
    work = tempfile.mkdtemp(prefix="sweep_source_bench.")
    failed = False
    print("%-9s %9s %9s %7s  %s" % ("circuit", "ours s", "ngspice s", "ratio", "waveform"))
    for name, make, points in decks:
        if a.only and a.only != name:
            continue
        ours_deck, their_deck, switch, ext, columns = make()
        with open(os.path.join(work, name + ".ckt"), "w") as f:
            f.write(ours_deck)
        with open(os.path.join(work, name + ".cir"), "w") as f:
            f.write(their_deck)
        with_peer = points is None or points <= a.ngspice_up_to
        ours_t, theirs_t, ratios, check = [], [], [], "not compared"
        for _ in range(max(1, a.pairs)):
            t, rc, _ = cpu_run([kq5, name + ".ckt", switch], work)
            if rc != 0:
                print("%s: kq5 ended with %d" % (name, rc), file=sys.stderr)
                failed = True
                break
            ours_t.append(t)
            if not with_peer:
                continue
            t, rc, text = cpu_run([a.ngspice, "-b", name + ".cir"], work)
            theirs_t.append(t)
            ratios.append(ours_t[-1] / t if t > 0 else float("nan"))
            if check == "not compared":
                ours_rows = read_ours(os.path.join(work, "%s.%s" % (name, ext)), columns)
                their_rows = read_ngspice(text, columns)
                if not ours_rows or not their_rows:
                    check = "no rows (%d ours, %d ngspice)" % (len(ours_rows), len(their_rows))
                    failed = True
                else:
                    d = worst_deviation(ours_rows, their_rows, columns, points is None)
                    check = "within %.2g of the peak (%d points)" % (d, len(their_rows))
                    if d > 2e-3:
                        check = "DIFFERS: " + check
                        failed = True
        if not ours_t:
            continue
        print("%-9s %9.3f %9s %7s  %s" % (
            name, statistics.median(ours_t),
            "%.3f" % statistics.median(theirs_t) if theirs_t else "-",
            "%.3f" % statistics.median(ratios) if ratios else "-", check))
        sys.stdout.flush()
    if a.keep:
        print("decks kept in", work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
