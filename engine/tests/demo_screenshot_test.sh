#!/usr/bin/env bash
# The demo in a real window on the X display: for English and Persian, waits for the
# engine's test output to show the controls, takes a screenshot with ImageMagick's
# import and checks colours at places taken from that output: the filled button is the
# brand blue, the card behind the English line is white, the Persian line has dark
# (drawn) pixels, and in Persian the button row starts at the right; then closes the
# demo as a person would (a close message) and checks that it ends.
# Each wait is for a condition, with a bound that only a hang exceeds.
#   demo_screenshot_test.sh DEMO_FOLDER WINE_RUN
set -uo pipefail
demo=$1
wine_run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
bound=120  # seconds

check() {  # condition message
  if eval "$1"; then echo "ok: $2"; else echo "FAILED: $2" >&2; failures=$((failures + 1)); fi
}

# Prints "x y width height" in screen pixels of the first entry with role $2 and label $3.
find_entry() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
head = lines[0]
for e in lines[1:]:
    if e.get("role") == sys.argv[2] and e.get("label") == sys.argv[3]:
        print(head["screenX"] + e["x"], head["screenY"] + e["y"], e["width"], e["height"], head["width"])
        break
PY
}

pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }

# True when the hex colour $1 is within $3 per channel of $2.
near() {
  python3 -c "import sys; a,b,t=sys.argv[1],sys.argv[2],int(sys.argv[3]); \
sys.exit(0 if all(abs(int(a[i:i+2],16)-int(b[i:i+2],16))<=t for i in (0,2,4)) else 1)" "$1" "$2" "$3"
}

dark_pixels() {  # image x y w h: how many pixels of the box are dark
  convert "$1" -crop "${4}x${5}+${2}+${3}" -colorspace Gray -threshold 40% -format "%[fx:int(w*h*(1-mean))]" info:
}

run_language() {
  local language=$1 button=$2 latin=$3 persian=$4
  local semantics=$work/semantics-$language.jsonl shot=$work/shot-$language.png
  # The demo ends by itself only should the close below never reach it.
  (cd "$demo" && TOVELA_DEMO_LANGUAGE=$language TOVELA_ENGINE_SEMANTICS_FILE=$semantics \
     exec "$wine_run" ./tovela_demo_host.exe --exit-after $((4 * bound * 1000)) \
     >"$work/log-$language" 2>&1) &
  local pid=$!
  local found="" until=$((SECONDS + bound))
  while [ -z "$found" ] && [ $SECONDS -lt $until ]; do
    if [ -s "$semantics" ]; then found=$(find_entry "$semantics" button "$button" 2>/dev/null); fi
    [ -n "$found" ] || sleep 0.2
  done
  check '[ -n "$found" ]' "$language: the engine reports the button \"$button\""
  if [ -n "$found" ]; then
    read -r bx by bw bh width <<<"$found"
    # The frame reaches the display some time after the engine reports it.
    until=$((SECONDS + bound))
    while :; do
      import -window root "$shot"
      near "$(pixel "$shot" $((bx + 6)) $((by + bh / 2)))" 1565C0 40 || [ $SECONDS -ge $until ] ||
        { sleep 0.2; continue; }
      break
    done
    check 'near "$(pixel "$shot" $((bx + 6)) $((by + bh / 2)))" 1565C0 40' \
      "$language: the filled button is brand blue"
    if [ "$language" = fa ]; then
      check '[ $((bx + bw)) -gt $((width / 2)) ]' "fa: the button row starts at the right"
    fi
    read -r lx ly lw lh _ <<<"$(find_entry "$semantics" text "$latin")"
    check 'near "$(pixel "$shot" $((lx - 6)) $((ly + lh / 2)))" FFFFFF 4' \
      "$language: the card behind the English line is white"
    read -r px py pw ph _ <<<"$(find_entry "$semantics" text "$persian")"
    check '[ "$(dark_pixels "$shot" $px $py $pw $ph)" -gt 30 ]' \
      "$language: the Persian line is drawn"
  fi
  (cd "$demo" && "$wine_run" taskkill.exe /im tovela_demo_host.exe >/dev/null 2>&1)
  until=$((SECONDS + bound))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $until ]; do sleep 0.2; done
  check '! kill -0 "$pid" 2>/dev/null' "$language: the demo ends when its window is closed"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

persian_line=$(printf '\u0633\u0644\u0627\u0645! \u0627\u06cc\u0645\u06cc\u0644 \u0634\u0645\u0627 ali@example.com \u0627\u0633\u062a.')
run_language en "Show message" "Hello! Your e-mail is ali@example.com." "$persian_line"
run_language fa "$(printf '\u0646\u0645\u0627\u06cc\u0634 \u067e\u06cc\u0627\u0645')" \
  "Hello! Your e-mail is ali@example.com." "$persian_line"

[ "$failures" -eq 0 ]
