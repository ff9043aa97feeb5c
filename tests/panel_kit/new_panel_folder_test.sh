#!/usr/bin/env bash
# A panel just made by scripts/new-panel sits among its siblings as they do:
# its folder takes the mode the umask gives, and scripts/check-format checks
# its sources before anything of it is committed.
#   new_panel_folder_test.sh PROJECT WORK
set -uo pipefail
project=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# umask|the folder's mode
for case in "022|755" "027|750" "077|700"; do
  mask=${case%|*}
  mode=${case#*|}
  panels=$work/panels-$mask
  mkdir -p "$panels"
  (umask "$mask" && bash "$project/scripts/new-panel" TEST Widget --panels "$panels" >/dev/null) ||
    fail "new-panel under umask $mask did not write the panel"
  got=$(stat -c %a "$panels/TEST/Widget" 2>/dev/null)
  [ "$got" == "$mode" ] || fail "under umask $mask the panel's folder has mode $got, not $mode"
done

# check-format in a copy of the project's layout: a tracked, clean source,
# and a panel made after the last commit with a line clang-format would move.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/framework" "$tree/panels"
cp "$project/scripts/check-format" "$tree/scripts/"
cp "$project/.clang-format" "$tree/"
echo 'int clean();' >"$tree/framework/clean.h"
git -C "$tree" init -q && git -C "$tree" add -A &&
  git -C "$tree" -c user.name=test -c user.email=test@localhost commit -qm start ||
  fail "cannot make the copy's repository"
"$tree/scripts/check-format" >/dev/null 2>&1 || fail "check-format fails on a clean tree"
bash "$project/scripts/new-panel" TEST Widget --panels "$tree/panels" >/dev/null ||
  fail "new-panel did not write the untracked panel"
"$tree/scripts/check-format" >/dev/null 2>&1 || fail "check-format fails on the panel new-panel wrote"
echo 'int   misplaced ( );' >>"$tree/panels/TEST/Widget/Widget.h"
said=$("$tree/scripts/check-format" 2>&1) && fail "check-format passed an untracked panel it would change"
[[ $said == *"panels/TEST/Widget/Widget.h"* ]] || fail "check-format did not name the file: $said"

[ "$failures" -eq 0 ] && echo "the new panel's folder takes the umask's mode, and check-format checks it"
exit $((failures > 0))
