#!/usr/bin/env bash
# Merging the three Debian manuals (libtasn1-doc, shared-mime-info, gnutls-doc)
# into one file: velno-doc merge beside qpdf --empty --pages, each as a whole
# process, interleaved (the order turns from round to round). Prints each
# round, the medians and what each wrote.
#   merge_time.sh <build folder> [runs]
set -uo pipefail
build=$(realpath "$1") runs=${2:-10}
manuals=(/usr/share/doc/libtasn1-doc/libtasn1.pdf
         "$(find /usr/share/doc/shared-mime-info -name '*.pdf' 2>/dev/null | head -1)"
         /usr/share/doc/gnutls-doc/gnutls.pdf)
for m in "${manuals[@]}"; do [ -f "$m" ] || { echo "$m is missing (scripts/setup.sh installs it)" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ms() { echo $((($2 - $1) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
velno() { rm -f "$work/velno.pdf"; "$build/velno-doc" merge "$work/velno.pdf" "${manuals[@]}"; }
qpdf_pages() { rm -f "$work/qpdf.pdf"; qpdf --empty --pages "${manuals[@]}" -- "$work/qpdf.pdf"; }
timed() { local t0 t1; t0=$(date +%s%N); "$1" || { echo "$1 failed" >&2; exit 1; }; t1=$(date +%s%N); ms "$t0" "$t1"; }

v=() q=()
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) = 1 ]; then a=$(timed velno); b=$(timed qpdf_pages); else b=$(timed qpdf_pages); a=$(timed velno); fi
  v+=("$a") q+=("$b")
  echo "round $run: velno-doc merge $a ms, qpdf --empty --pages $b ms"
done
pages=$(for m in "${manuals[@]}"; do pdfinfo "$m" | awk '/^Pages:/ { print $2 }'; done | paste -sd+ | bc)
for f in velno qpdf; do
  qpdf --check "$work/$f.pdf" >/dev/null 2>&1 && check=accepted || check=REFUSED
  echo "$f: $(pdfinfo "$work/$f.pdf" | awk '/^Pages:/ { print $2 }') pages (of $pages), $(stat -c %s "$work/$f.pdf") bytes, qpdf --check: $check"
done
echo "median: velno-doc merge $(median "${v[@]}") ms, qpdf --empty --pages $(median "${q[@]}") ms"
