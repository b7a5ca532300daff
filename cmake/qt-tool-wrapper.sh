#!/bin/sh
# Runs one of Qt's build tools (the Qt build scripts put this in front of each tool's command). The QML
# compiler declares each function's temporary variables in an order that depends on memory addresses, so
# the same QML file gives a differently ordered C++ file in each clone and the compiler cache misses it.
# Its output is made stable by sorting each run of such plain declarations (no initialiser: their order
# does not matter); every other tool runs untouched.
set -e
case "$(basename "$1")" in
  qmlcachegen|qmlsc) ;;
  *) exec "$@" ;;
esac
"$@"
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
[ -n "$out" ] && [ -f "$out" ] || exit 0
LC_ALL=C awk '
  function flush(   i, j, t) {
    for (i = 2; i <= n; i++) { t = run[i]; for (j = i - 1; j >= 1 && run[j] > t; j--) run[j + 1] = run[j]; run[j + 1] = t }
    for (i = 1; i <= n; i++) print run[i]
    n = 0
  }
  /^[A-Za-z_][A-Za-z0-9_:<>*& ]*[ *&]r[0-9]+_[0-9]+;$/ { run[++n] = $0; next }
  { flush(); print }
  END { flush() }
' "$out" > "$out.sorted"
mv "$out.sorted" "$out"
