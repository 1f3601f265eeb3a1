#!/bin/sh
# A console copied on its own into a directory that holds no library script
# "standard", neither beside it nor in its library directory: `do` names the
# script and the places it looked for it, and the session goes on. Once the
# library directory has the script, the next `do` works.
# Usage: query_without_standard.sh CONSOLE STANDARD_SCRIPT
set -u
console=$(realpath "$1") && standard=$(realpath "$2") || exit 1
w=$(mktemp -d) || exit 1
trap 'rm -rf "$w"' EXIT
cp "$console" "$w/vek-console" && mkdir "$w/lib" && echo "$w/lib" > "$w/path.txt" || exit 1
cd "$w" || exit 1
session() { printf "t<-([] a<-1 2 3)\ndo 'EXEC a FROM t WHERE a>1'\n1+2\n" | ./vek-console; }

got=$(session)
want="Error: the query layer needs the script standard.vkp, not found as $w/lib/standard.vkp nor as $w/standard.vkp"
case "$got" in
*"$want
      do 'EXEC a FROM t WHERE a>1'
      ^
      3
"*) ;;
*) echo "without standard:"; echo "$got"; exit 1 ;;
esac

cp "$standard" lib/standard.vkp || exit 1
got=$(session)
case "$got" in
*"      2 3
      3
"*) echo "passed" ;;
*) echo "with standard in the library:"; echo "$got"; exit 1 ;;
esac
