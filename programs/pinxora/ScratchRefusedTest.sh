#!/usr/bin/env bash
# The painting program started with a caches folder that others may use: the scratch folder is refused,
# and the painter is told what that caused (no painting can start) in one message that names the
# folder, never with a bare "start-up failed". The window opens on SDL's dummy video driver; the test
# waits for the program's ready line, then SIGTERM ends it.
#   ScratchRefusedTest.sh PROGRAM WORK
set -u
program=$1
work=$2
rm -rf "$work"
mkdir -p "$work/home/cache"
chmod 777 "$work/home/cache"
export PINXORA_HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
"$program" >"$work/out" 2>"$work/err" &
pid=$!
# Waits for the ready line (or the program's end, which fails below).
while kill -0 "$pid" 2>/dev/null && ! grep -q "^tablet screen" "$work/out"; do
    sleep 0.1
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=0
fail() {
    echo "FAIL: $1" >&2
    status=1
}
grep -q "^tablet screen" "$work/out" || fail "the program never said it was ready"
grep -q "start-up failed" "$work/err" && fail "a bare 'start-up failed' was printed"
grep -q "$work/home/cache: the scratch folder is not used because others may use it.*no painting can be started" \
    "$work/err" || fail "the refused folder and what it caused were not told"
[ "$(grep -c "scratch folder" "$work/err")" = 1 ] || fail "the refused folder was not told exactly once"
if [ $status -ne 0 ]; then
    echo "--- stdout" >&2
    cat "$work/out" >&2
    echo "--- stderr" >&2
    cat "$work/err" >&2
fi
exit $status
