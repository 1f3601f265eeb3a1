#!/bin/sh
# scripts/run decides from file times whether to run the set-up: in a copy
# of the scripts whose set-up is a stub that counts its calls and whose
# "console" only prints a banner, a second start with nothing changed skips
# the set-up, and a changed or added source file, or other configure
# arguments, bring it back. The help's example files reach ws/ once and a
# user's own copy is never overwritten. The copy lies in a scratch folder
# removed at exit.
# Usage: run_quick_start.sh SOURCE_DIR
set -u
src=$1
w=$(mktemp -d) || exit 1
trap 'rm -rf "$w"' EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$w/scripts" "$w/core" "$w/docs/help/data" || exit 1
cp "$src/scripts/run" "$w/scripts/run"
cat >"$w/scripts/setup" <<'STUB'
#!/bin/sh
cd "$(dirname "$0")/.."
b=${VEK_BUILD_DIR:-build}
mkdir -p "$b"
echo x >>"$b/setup.calls"
printf '%s\n' "${VEK_CMAKE_ARGS:-}" >"$b/setup.stamp.new"
printf '#!/bin/sh\necho banner\n' >"$b/vek-console"
chmod +x "$b/vek-console"
mv "$b/setup.stamp.new" "$b/setup.stamp"
STUB
chmod +x "$w/scripts/setup"
echo 'x<-1' >"$w/core/a.vkp"
echo 'fruit,price' >"$w/docs/help/data/prices.csv"
# Fixed times instead of the clock: every source file and folder dates
# from 10:00 and the last set-up from 11:00, so a file dated 12:00 is newer
# than the set-up however fine or coarse the clock.
settle() {
  find "$w" -mindepth 1 \( -path "$w/build" -o -path "$w/run" -o -path "$w/ws" \) -prune \
       -o -exec touch -d '2026-01-01 10:00:00' {} +
  [ -f "$w/build/setup.stamp" ] && touch -d '2026-01-01 11:00:00' "$w/build/setup.stamp"
}
change() { touch -d '2026-01-01 12:00:00' "$@"; }

fail=0
calls() { [ -f "$w/build/setup.calls" ] && wc -l <"$w/build/setup.calls" | tr -d ' ' || echo 0; }
start() {
  out=$(cd "$w" && env "$@" bash scripts/run --console 2>&1)
  [ "$out" = banner ] || { echo "FAILED: start printed: $out"; fail=1; }
}
expect() { [ "$(calls)" = "$1" ] || { echo "FAILED: $2: $(calls) set-ups, not $1"; fail=1; }; }

settle; start; expect 1 "first start"
settle; start; expect 1 "second start, nothing changed"
[ -f "$w/ws/prices.csv" ] || { echo "FAILED: the example file is not in ws/"; fail=1; }
echo mine >"$w/ws/prices.csv"
change "$w/core/a.vkp"; start; expect 2 "a changed source file"
[ "$(cat "$w/ws/prices.csv")" = mine ] || { echo "FAILED: the user's file was overwritten"; fail=1; }
settle; start; expect 2 "after the set-up of the changed file"
echo 'y<-2' >"$w/core/b.vkp"; settle; change "$w/core"; start; expect 3 "an added source file"
rm "$w/core/b.vkp"; settle; change "$w/core"; start; expect 4 "a removed source file"
settle; start VEK_CMAKE_ARGS=-DX=1; expect 5 "other configure arguments"
settle; start VEK_CMAKE_ARGS=-DX=1; expect 5 "the same arguments again"
change "$w/core/a.vkp"; start VEK_SKIP_SETUP=1; expect 5 "VEK_SKIP_SETUP=1"
[ $fail -eq 0 ] && echo "quick start: set-up only when something changed"
exit $fail
