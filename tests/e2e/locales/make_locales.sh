#!/usr/bin/env bash
# The desktop locales the end-to-end tests run the program under, built into
# a folder of their own (the machine itself may have only C.UTF-8): run the
# program with LOCPATH=DIR and LANG=ja_JP.UTF-8 or en_US.UTF-8.
#   make_locales.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$(realpath -m "$1")
mkdir -p "$dir"
for locale in ja_JP en_US; do
  # An absolute path: a bare name would go into the system's locale archive.
  [ -f "$dir/$locale.UTF-8/LC_CTYPE" ] || localedef -i "$locale" -f UTF-8 "$dir/$locale.UTF-8"
done
