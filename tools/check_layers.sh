#!/usr/bin/env bash
# Checks that the folders of src/ depend on each other one way only: a file may include headers of
# its own folder and of the folders below it in LAYERS, never of a folder above it. An upward
# include is allowed only when tools/layers_allow.txt names it, with a comment saying why.
#
#   bash tools/check_layers.sh           list the upward includes not allowed, print the counts,
#                                        exit 1 when there is any
#   bash tools/check_layers.sh --all     also list the allowed ones and every folder arrow
#
# ARCHITECTURE.md describes the layers and how a lower layer calls up through a seam.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first. A folder of src/ that is not here is an error: place it in the order.
LAYERS=(platform core ui results document netlist analog devices digital plots analyses schematic app)
ALLOW_FILE=tools/layers_allow.txt

SHOW_ALL=0
for a in "$@"; do
  case "$a" in
    --all) SHOW_ALL=1 ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done

declare -A RANK
for i in "${!LAYERS[@]}"; do RANK[${LAYERS[$i]}]=$i; done

status=0
for dir in src/*/; do
  d=$(basename "$dir")
  if [ -z "${RANK[$d]+x}" ]; then
    echo "src/$d is in no layer: add it to LAYERS in tools/check_layers.sh and to ARCHITECTURE.md" >&2
    status=1
  fi
done

# Allow-list entries: "<file> <included header>  # why". An entry without its reason, or one that
# no longer matches an upward include, is an error, so the list only ever shrinks with the code.
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' src \
    | grep -v '^src/main\.cpp:' | sort -t: -k1,1 -k2,2n \
    | awk -v layers="${LAYERS[*]}" -v allow_file="$ALLOW_FILE" -v show_all="$SHOW_ALL" '
  BEGIN {
    n = split(layers, order, " ")
    for (i = 1; i <= n; i++) rank[order[i]] = i
    bad = 0
    while ((getline line < allow_file) > 0) {
      lineno++
      entry = line; sub(/#.*/, "", entry); gsub(/^[ \t]+|[ \t]+$/, "", entry); gsub(/[ \t]+/, " ", entry)
      if (entry == "") continue
      why = line; if (index(why, "#") == 0) why = ""; else { sub(/^[^#]*#/, "", why); gsub(/[ \t]/, "", why) }
      if (why == "") { printf "%s:%d: entry without a comment saying why: %s\n", allow_file, lineno, entry > "/dev/stderr"; bad = 1 }
      allowed[entry] = lineno
    }
  }
  {
    # file:line:text
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2); ln = rest; sub(/:.*/, "", ln)
    header = rest; sub(/^[^"]*"/, "", header); sub(/".*/, "", header)
    from = file; sub(/^src\//, "", from); sub(/\/.*/, "", from)
    if (index(header, "/") == 0) next
    to = header; sub(/\/.*/, "", to)
    if (!(from in rank) || !(to in rank) || from == to) next
    arrows[from " " to]++
    if (rank[to] > rank[from]) {
      upward++
      key = file " " header
      if (key in allowed) {
        nallowed++; used[key] = 1
        alist[nallowed] = sprintf("%s:%s: %s -> %s: %s (allowed)", file, ln, from, to, header)
      } else {
        nrefused++
        rlist[nrefused] = sprintf("%s:%s: %s -> %s: %s", file, ln, from, to, header)
      }
    }
  }
  END {
    for (k in allowed) if (!(k in used)) {
      printf "%s:%d: no such upward include any more, remove the entry: %s\n", allow_file, allowed[k], k > "/dev/stderr"
      bad = 1
    }
    if (nrefused > 0) {
      print "Upward includes (a lower folder including a header of a higher one):"
      for (i = 1; i <= nrefused; i++) print "  " rlist[i]
    }
    if (show_all && nallowed > 0) {
      print "Allowed upward includes:"
      for (i = 1; i <= nallowed; i++) print "  " alist[i]
    }
    narrows = 0; nup = 0
    if (show_all) print "Folder arrows (include lines):"
    for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) {
      k = order[i] " " order[j]
      if (!(k in arrows)) continue
      narrows++
      if (j > i) nup++
      if (show_all) printf "  %-10s -> %-10s %5d%s\n", order[i], order[j], arrows[k], (j > i) ? "  UP" : ""
    }
    printf "Layers: %s\n", layers
    printf "Upward include lines: %d (%d allowed, %d not allowed)\n", upward, nallowed, nrefused
    printf "Folder arrows: %d, of which upward: %d\n", narrows, nup
    exit (bad || nrefused > 0) ? 1 : 0
  }' || status=1
# The kernel names no device family: each family declares what the kernel needs in its row
# (analog/device_family.h), so neither a family's record headers nor any name of a family stay
# in src/analog. The families' words are read from what names the families: their device lists
# (core/device_lists.h, kDiodeDeviceList) and their places in the orders
# (devices/family_order.h, kLossyLineLoadOrder). An identifier of the kernel's code (comments
# aside) holding one of them as a word of its own (kDiodeList, kSlotDiodes,
# lossyLineStepLimit, ResistorStamps) names a family, unless tools/kernel_names_allow.txt
# names it with its reason; an entry no longer in the kernel is an error too, so that list
# only shrinks.
KERNEL_ALLOW=tools/kernel_names_allow.txt
kernel_includes=$(grep -rnE '#[[:space:]]*include[[:space:]]*"netlist/[a-z_]*_devices?\.h"' src/analog || true)
if [ -n "$kernel_includes" ]; then
  echo "The kernel (src/analog) includes a device family's record header; declare what it needs in the family's row:"
  echo "$kernel_includes" | sed 's/^/  /'
  status=1
fi
family_words=$( { grep -ohE '\bk[A-Z][A-Za-z0-9]*DeviceList\b' src/core/device_lists.h | sed -E 's/^k(.*)DeviceList$/\1/'
                  grep -ohE '\bk[A-Z][A-Za-z0-9]*(LoadOrder|AcOrder|AcCurrentOrder|NoiseOrder|RowOrder|RunDataOrder|StateOrder|BreakpointOrder|LoopOrder)\b' \
                    src/devices/family_order.h |
                    sed -E 's/^k(.*)(LoadOrder|AcCurrentOrder|AcOrder|NoiseOrder|RowOrder|RunDataOrder|StateOrder|BreakpointOrder|LoopOrder)$/\1/'
                } | grep -vxE 'First|Last' | sort -u)
if [ -z "$family_words" ]; then
  echo "No family words found in src/core/device_lists.h and src/devices/family_order.h"
  status=1
fi
# The words of the families' names (their rows' names, device lists and places in the orders),
# split at capitals and blanks. A word that says what kind of element or quantity a family deals
# in, not which family, is every family's word and passes: a source, a current, a voltage, a
# value, a node, an output, linear, initial, controlled, digital, analog, a level, a FET.
shared_words='source current voltage value node output linear initial controlled digital analog level fet to and'
seam_words=$( { echo "$family_words"
                grep -ohE '^[[:space:]]*\.name = "[^"]*"' src/devices/*.cpp | sed -E 's/^[^"]*"(.*)"$/\1/'
              } | sed -E 's/([a-z0-9])([A-Z])/\1 \2/g; s/[^A-Za-z]+/ /g' | tr ' ' '\n' | tr 'A-Z' 'a-z' |
              sed -E 's/s$//' | grep -E '^[a-z]{2,}$' | grep -vxF -f <(echo "$shared_words" | tr ' ' '\n') | sort -u)
upper=$(echo "$family_words" | paste -sd'|')
lower=$(echo "$family_words" | sed -E 's/^(.)/\L\1/' | paste -sd'|')
# Each identifier once per file, as file:identifier (comments and include lines aside).
all_kernel_identifiers=$(for f in $(find src/analog -name '*.h' -o -name '*.cpp' | sort); do
    sed -E 's://.*$::; /^[[:space:]]*#[[:space:]]*include/d' "$f" | grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\b' | sort -u | sed "s|^|$f:|"
  done)
# An identifier names a family when it holds a family's whole name (kDiodeList, ResistorStamps),
# or, split into words, a word of a family's name (coreStepBound: the magnetic core). Some words
# of the families' names are the kernel's own in their everyday sense and pass in the split
# reading (the whole names still count): a line of text or of a file, a table, a frequency of an
# AC sweep, the user, a pulse of the run's questions, a hold, a segment of a curve, op(erator).
kernel_general_words='line table frequency user pulse hold segment op'
split_words=$(echo "$seam_words" | grep -vxF -f <(echo "$kernel_general_words" | tr ' ' '\n') | paste -sd' ')
kernel_identifiers=$( { echo "$all_kernel_identifiers" |
    grep -E ":([A-Za-z0-9_]*[a-z0-9_])?($upper)([^a-z]|s([^a-z]|\$)|\$)|:($lower)([A-Z0-9_]|s([A-Z0-9_]|\$))"
  echo "$all_kernel_identifiers" | awk -F: -v words="$split_words" '
    BEGIN { n = split(words, w, " "); for (i = 1; i <= n; i++) family[w[i]] = 1 }
    $2 == "switch" { next }  # the keyword
    { t = $2; out = ""
      for (i = 1; i <= length(t); i++) {
        c = substr(t, i, 1); p = (i > 1) ? substr(t, i - 1, 1) : ""; nx = substr(t, i + 1, 1)
        if (c == "_") { out = out " "; continue }
        if (c ~ /[A-Z]/ && (p ~ /[a-z0-9]/ || (p ~ /[A-Z]/ && nx ~ /[a-z]/))) out = out " "
        out = out tolower(c)
      }
      k = split(out, part, " ")
      for (i = 1; i <= k; i++) { x = part[i]; sub(/s$/, "", x); if (x in family) { print; break } } }'
  } | sort -u || true)
# The command line's switches (/T, /PC) are not the switch family: the functions the
# command-line words file defines with "Switch" in their names read that sense of the word.
command_line_switches=$(sed -E 's://.*$::' src/analog/command_line_words.h src/analog/command_line_words.cpp |
    grep -oE '\b[A-Za-z_][A-Za-z0-9_]*Switch[A-Za-z0-9_]*[[:space:]]*\(' | grep -oE '^[A-Za-z_][A-Za-z0-9_]*' | sort -u | paste -sd'|')
if [ -z "$command_line_switches" ]; then
  echo "No switch functions found in src/analog/command_line_words.h: the command line's words moved; name them here"
  status=1
fi
kernel_identifiers=$(echo "$kernel_identifiers" | grep -vE ":($command_line_switches)\$" || true)
allowed_names=$(sed -E 's/#.*$//; s/[[:space:]]+$//' "$KERNEL_ALLOW" 2>/dev/null | grep -v '^$' || true)
unlisted=$(echo "$kernel_identifiers" | grep -v '^$' | grep -vxFf <(echo "$allowed_names" | awk '{print $1":"$2}') || true)
if [ -n "$unlisted" ]; then
  echo "The kernel (src/analog) names a device family; declare it in the family's row instead:"
  echo "$unlisted" | sed 's/^/  /'
  status=1
fi
stale=$(echo "$allowed_names" | grep -v '^$' | awk '{print $1":"$2}' | grep -vxFf <(echo "$kernel_identifiers") || true)
if [ -n "$stale" ]; then
  echo "$KERNEL_ALLOW names what the kernel no longer names; remove these entries:"
  echo "$stale" | sed 's/^/  /'
  status=1
fi
seam_members() {  # file struct: the member names of the struct, one a line
  awk -v head="struct $2 {" 'index($0, head) == 1 { on = 1; next } on && /^};/ { on = 0 } on' "$1" |
    sed -E 's://.*$::; s/=.*$/;/' |
    grep -oE '\(\*[A-Za-z_][A-Za-z0-9_]*\)|[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(;|\{|\[)' | grep -oE '[A-Za-z_][A-Za-z0-9_]*'
}
seam_names=""
for seam in "src/analog/device_family.h DeviceFamily" "src/analog/device_run_services.h DeviceRunServices"; do
  set -- $seam
  members=$(seam_members "$1" "$2")
  if [ -z "$members" ]; then
    echo "No members of $2 found in $1: the seam moved; name it here"
    status=1
  fi
  for m in $members; do
    for w in $(echo "$m" | sed -E 's/([a-z0-9])([A-Z])/\1 \2/g' | tr 'A-Z' 'a-z' | sed -E 's/s( |$)/\1/g'); do
      if echo "$seam_words" | grep -qxF "$w"; then seam_names+="  $1: $2::$m (\"$w\" names a family)"$'\n'; break; fi
    done
  done
done
if [ -n "$seam_names" ]; then
  echo "A member of a seam between the kernel and the families names a family; name the moment or the duty instead:"
  printf '%s' "$seam_names"
  status=1
fi
echo "Family names in the kernel: $(echo "$kernel_identifiers" | grep -c . || true) ($(echo "$allowed_names" | grep -c . || true) listed in $KERNEL_ALLOW)"
exit $status
