#!/usr/bin/env bash
# Runs the program test's window case in a Wine prefix of its own whose screen is set
# to another DPI (the user's LogPixels value), and tells the test which DPI to expect.
#   program_at_dpi.sh HOST_PROGRAM_TESTS.exe WINE_RUN PREFIX DPI
# Needs the display that the other Windows tests use. The prefix is made on first use
# and kept; its wineserver runs only while this script does.
set -euo pipefail
tests=$1
wine_run=$2
prefix=$3
dpi=$4
export TOVELA_WINEPREFIX=$prefix

stop_server() { WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; }
trap stop_server EXIT

# Make the prefix and set its DPI with the wineserver's output going nowhere: the
# processes that Wine starts on first use would otherwise hold the test runner's pipe.
"$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
  </dev/null >/dev/null 2>&1 ||
  { echo "program_at_dpi: could not make the prefix $prefix or set its DPI" >&2; exit 1; }
WINEPREFIX=$prefix WINEDEBUG=-all wineserver -w
WINEPREFIX=$prefix WINEDEBUG=-all wineserver -p </dev/null >/dev/null 2>&1
"$wine_run" cmd /c exit </dev/null >/dev/null 2>&1

# Exactly the one window case must run and pass: a filter that matches nothing passes too.
output=$(TOVELA_EXPECTED_DPI=$dpi "$wine_run" "$tests" --gtest_color=no --gtest_brief=1 \
  --gtest_filter='ProgramTest.ShowsItsScaledWindow*' 2>&1) && status=0 || status=$?
echo "$output"
[ "$status" -eq 0 ] || exit "$status"
grep -q '^\[  PASSED  \] 1 test\.' <<<"$output" || { echo "program_at_dpi: the window case did not run" >&2; exit 1; }
