#!/usr/bin/env python3
"""Times the build of long netlists at two lengths, four times apart, to show that the time grows
with the length and not with its square:

  params     separate .PARAM lines (25,000 and 100,000), each name new; a resistor takes the last
             (each name was once checked against every earlier line: 100,000 took minutes)
  chain      a chain of nested subcircuit definitions (depth 1,500 and 6,000), each calling the
             next, a resistor at the bottom (each level once read again every definition nested
             in it: depth 4,000 took 20 s)
  continued  a PWL statement continued over 20,000 and 80,000 lines whose last line is wrong: the
             error shows the statement from its first line (each line's place was once found
             by counting every line from the top: 40,000 lines took 19 s); the run fails, as it
             should

Each deck runs as a whole process, as a user runs it ("kq5 deck.cir /T" or "/D"), --repeat times;
the figures are the least CPU seconds (user + system) of the child over the repeats, so that the
load of the machine says little. The ratio is long / short: about 4 is linear growth, 16 square.
A ratio above 8 is printed as GROWS and makes the exit status 1.

  long_netlist_bench.py [--kq5 PATH] [--repeat N] [--only NAME] [--keep]
"""
import argparse
import os
import shutil
import sys
import tempfile

from sweep_source_bench import cpu_run

HERE = os.path.dirname(os.path.abspath(__file__))


def params_deck(lines):
    text = ["params"]
    text += [".PARAM P%d=%d" % (i, i % 7) for i in range(lines)]
    text += ["R1 1 0 {P%d+1}" % (lines - 1), "V1 1 0 1", ".TRAN 1N 1U", ".END"]
    return "\n".join(text) + "\n", "/T", 0


def continued_deck(lines):
    text = ["long pwl", "R1 1 0 1K", "V1 1 0 PWL(0 0"]
    text += ["+ %dN 1" % i for i in range(1, lines)]
    text += ["+ 1U X)", ".TRAN 1N 1U", ".PRINT TRAN V(1)", ".END"]
    return "\n".join(text) + "\n", "/T", 1


def chain_deck(depth):
    text = ["chain", "X1 1 0 S1", "V1 1 0 1"]
    for k in range(1, depth + 1):
        text.append(".SUBCKT S%d A B" % k)
        text.append("X1 A B S%d" % (k + 1) if k < depth else "R1 A B 5")
    text += [".ENDS S%d" % k for k in range(depth, 0, -1)]
    text += [".DC V1 0 1 0.5", ".PRINT DC I(V1)", ".END"]
    return "\n".join(text) + "\n", "/D", 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--kq5", default=os.path.join(HERE, "..", "build", "kq5"))
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--only")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    kq5 = os.path.abspath(a.kq5)
    benches = [("params", params_deck, 25000, 100000), ("chain", chain_deck, 1500, 6000),
               ("continued", continued_deck, 20000, 80000)]
    work = tempfile.mkdtemp(prefix="long_netlist_bench.")
    failed = False
    print("%-9s %9s %9s %9s %9s %7s" % ("deck", "short", "short s", "long", "long s", "ratio"))
    for name, make, short, long in benches:
        if a.only and a.only != name:
            continue
        seconds = []
        for size in (short, long):
            deck, switch, expected = make(size)
            path = "%s%d.cir" % (name, size)
            with open(os.path.join(work, path), "w") as f:
                f.write(deck)
            best = None
            for _ in range(max(1, a.repeat)):
                t, rc, _ = cpu_run([kq5, path, switch], work)
                if rc != expected:
                    print("%s: kq5 ended with %d" % (path, rc), file=sys.stderr)
                    failed = True
                    break
                best = t if best is None else min(best, t)
            seconds.append(best)
        if None in seconds:
            continue
        ratio = seconds[1] / seconds[0] if seconds[0] > 0 else float("inf")
        grows = ratio > 8.0
        failed = failed or grows
        print("%-9s %9d %9.3f %9d %9.3f %7.2f%s" % (name, short, seconds[0], long, seconds[1], ratio,
                                                   "  GROWS" if grows else ""))
        sys.stdout.flush()
    if a.keep:
        print("decks kept in", work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
