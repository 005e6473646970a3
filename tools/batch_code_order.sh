#!/usr/bin/env bash
# Writes cmake/batch_code_order.txt: the functions a short batch job runs, in the order it first
# runs them, by the names the linker (lld) lays side by side in the program's code.
# A short job is mostly page faults, and its code scattered over the whole program was a third of
# them. A function missing from the list (new, renamed) only lies where the linker puts it.
#
#   bash tools/batch_code_order.sh [PROGRAM]    PROGRAM: an optimised build's kq5 (build/kq5)
#
# Needs valgrind (its lackey tool lists every instruction run) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
PROGRAM=$(realpath "${1:-build/kq5}")
OUT=cmake/batch_code_order.txt
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The jobs of the start-up bench: one V and one R over a transient, and the same with a diode,
# a transistor and an AC sweep, so that the common devices' code lies with the rest.
# The C and drawing libraries come from their archives without a section per function: naming one
# of their functions brings its whole object along. Only the objects the one-V-one-R transient
# runs are named, which every batch job runs (the small job's AC sweep also lays out a plot
# with fonts, whose libraries would bring some megabytes).
cat > "$WORK/empty.ckt" <<'EOF'
Empty job
V1 1 0 DC 1
R1 1 0 1K
.TRAN 1US 10US
.PRINT TRAN V(1)
.END
EOF
cat > "$WORK/small.ckt" <<'EOF'
Small job
V1 1 0 SIN(0 5 1K) AC 1
R1 1 2 1K
D1 2 3 DMOD
C1 3 0 1U
Q1 4 3 0 QMOD
R2 5 4 10K
V2 5 0 DC 5
.MODEL DMOD D
.MODEL QMOD NPN
.TRAN 10US 2MS
.AC DEC 10 10 1MEG
.PRINT TRAN V(3) V(4)
.PRINT AC VM(4)
.END
EOF

(cd "$WORK" && valgrind --tool=lackey --trace-mem=yes --log-file=empty.trace "$PROGRAM" empty.ckt /T > /dev/null 2>&1)
(cd "$WORK" && valgrind --tool=lackey --trace-mem=yes --log-file=small.trace "$PROGRAM" small.ckt /T /A > /dev/null 2>&1)
nm --defined-only -S "$PROGRAM" > "$WORK/symbols"

python3 - "$WORK" "$OUT" <<'EOF'
import bisect, sys
work, out = sys.argv[1], sys.argv[2]
functions = []
for line in open(f"{work}/symbols"):
    parts = line.split(" ", 3)
    if len(parts) == 4 and parts[2] in "tTwWiI":
        functions.append((int(parts[0], 16), int(parts[1], 16), parts[3].strip()))
functions.sort()
starts = [f[0] for f in functions]
order, seen = [], set()
for job in ("empty", "small"):
    for line in open(f"{work}/{job}.trace"):
        if not line.startswith("I"):
            continue
        address = int(line.split()[1].split(",")[0], 16)
        i = bisect.bisect_right(starts, address) - 1
        if i < 0 or address >= functions[i][0] + functions[i][1]:
            continue
        name = functions[i][2]
        # A library's function brings its whole object: those of the one-V-one-R job only.
        if job != "empty" and not name.startswith(("_Z", "_GLOBAL__sub_I_")):
            continue
        if name not in seen:
            seen.add(name)
            order.append(name)
# Two marks that are never run lie first and last: the start maps in the pages between them at
# once (core/program_pages.cpp), and the function that does so lies just after the first.
first, mapper, last = "_ZN3kq514BatchCodeFirstEv", "_ZN3kq520MapProgramPagesAheadEv", "_ZN3kq513BatchCodeLastEv"
order = [first, mapper] + [name for name in order if name not in (first, mapper, last)] + [last]
with open(out, "w") as f:
    for name in order:
        f.write(name + "\n")
print(f"{out}: {len(order)} functions")
EOF
