#!/usr/bin/env bash
# scripts/new-panel refuses input that would not give a panel that builds,
# with a clear message and exit status 2, and writes nothing.
#   new_panel_input_test.sh NEW_PANEL WORK
set -uo pipefail
new_panel=$1
work=$2
panels=$work/panels
rm -rf "$work"
mkdir -p "$panels/CAR/Taken"
echo 'vorn_panel_library(Taken Taken.cpp)' >"$panels/CAR/Taken/CMakeLists.txt"
before=$(find "$panels" | sort)

# ARGUMENTS|what the message says. Each case runs with --panels $panels.
cases=(
  "CAR Taken|exists already; nothing written"
  "TEST taken|a panel Taken stands in"
  "TEST 9lives|name \"9lives\" is not a C++ identifier"
  "TEST my-panel|name \"my-panel\" is not a C++ identifier"
  "TEST Widget.dll|is not a C++ identifier"
  "TEST class|name \"class\" is a C++ keyword"
  "TEST __widget|is reserved in C++"
  "TEST _Widget|is reserved in C++"
  "TEST ButtonEvent|is already a name of the framework or the string library"
  "TEST BUTTON|is already a name of the framework or the string library"
  "TEST VornWidget|begins with \"vorn\""
  "TEST Con|is a device name on Windows"
  "TEST Widget --panel 0|panel \"0\" is not a panel number"
  "TEST Widget --panel 02|panel \"02\" is not a panel number"
  "TEST Widget --panel -1|panel \"-1\" is not a panel number"
  "TEST Widget --panel one|panel \"one\" is not a panel number"
  "TEST Widget --panel 1000000000|panel \"1000000000\" is not a panel number"
  "../TEST Widget|group \"../TEST\" is not a folder name"
  ".TEST Widget|group \".TEST\" is not a folder name"
  "TEST Widget --author a\"b|author \"a\"b\" must be printable ASCII"
  "TEST|write GROUP and NAME"
  "TEST Widget Extra|write GROUP and NAME"
  "TEST Widget --colour red|unknown option \"--colour\""
  "TEST Widget --panel|--panel needs a value"
)
failures=0
for case in "${cases[@]}"; do
  arguments=${case%%|*}
  expected=${case#*|}
  read -r -a words <<<"$arguments"
  message=$("$new_panel" --panels "$panels" "${words[@]}" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 2 ]; then
    echo "FAIL new-panel $arguments: exit status $status, not 2 ($message)"
    failures=$((failures + 1))
  elif [[ $message != *"$expected"* ]]; then
    echo "FAIL new-panel $arguments: said \"$message\", which lacks \"$expected\""
    failures=$((failures + 1))
  fi
  if [ "$(find "$panels" | sort)" != "$before" ]; then
    echo "FAIL new-panel $arguments: wrote into $panels"
    failures=$((failures + 1))
    rm -rf "$work" && mkdir -p "$panels/CAR/Taken" &&
      echo 'vorn_panel_library(Taken Taken.cpp)' >"$panels/CAR/Taken/CMakeLists.txt"
  fi
done
[ "$failures" -eq 0 ] && echo "new-panel refused every bad input, and wrote nothing"
exit $((failures > 0))
