#!/usr/bin/env bash
# scripts/check_layers on small trees: a clean tree passes; each case adds one
# include to it and the script must pass, or fail naming that file and line.
# Argument: the source folder.
set -euo pipefail
check=$1/scripts/check_layers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
n=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The clean tree: every include a layer may have.
clean() {
  local root=$1
  mkdir -p "$root"/app/ui/{shell,control,panorama,stack,gear,tilt,seams,widgets} "$root"/app/core \
    "$root"/tests/app/ui "$root"/bench
  printf '#include "app/ui/shell/program.h"\n' >"$root/app/main.cpp"
  printf '#include "app/ui/control/control_panel.h"\n#include "app/ui/panorama/pano_panel.h"\n' \
    >"$root/app/ui/shell/main_window.cpp"
  printf '%s\n' '#include "app/ui/control/control_page.h"' '#include "app/ui/gear/gear_box.h"' \
    '#include "app/ui/tilt/tilt_owner.h"' '#include "app/ui/seams/run_page.h"' \
    '#include "app/ui/widgets/qtext.h"' '#include "app/core/json.h"' '#include <QWidget>' \
    >"$root/app/ui/control/control_panel.cpp"
  printf '#include "app/ui/seams/run_page.h"\n' >"$root/app/ui/tilt/tilt_owner.h"
  printf '#include "app/ui/widgets/qtext.h"\n' >"$root/app/ui/gear/gear_box.h"
  # What tests and benchmarks include is theirs; a line that only mentions an include is none.
  printf '#include "app/ui/shell/main_window.h"\n#include "app/ui/stack/stack_panel.h"\n' \
    >"$root/tests/app/ui/window_test.cpp"
  printf '#include "app/ui/panorama/pano_map.h"\n' >"$root/bench/pano_bench.cpp"
  printf '// #include "app/ui/shell/main_window.h" is not for this folder\n' >"$root/app/core/notes.h"
  printf '#include "app/ui/stack/stack_panel.h"\n' >"$root/app/ui/shell/notes.txt"
}

# file | the line added to it | what the failure says (nothing: the tree passes)
cases=(
  'app/ui/stack/stack_panel.cpp|#include "app/ui/stack/stack_page.h"|'
  'app/ui/panorama/pano_panel.cpp|#include "app/ui/panorama/pano_map.h"|'
  'app/ui/stack/stack_panel.cpp|#include "app/ui/control/control_panel.h"|the tab stack includes the tab control'
  'app/ui/panorama/pano_map.h|  #  include <app/ui/stack/stack_page.h>|the tab panorama includes the tab stack'
  'app/ui/trial/trial_panel.cpp|#include "app/ui/motion/motion_panel.h"|the tab trial includes the tab motion'
  'app/ui/control/control_panel.cpp|#include "app/ui/trial/trial_panel.h"|the tab control includes the tab trial'
  'app/ui/stack/stack_panel.cpp|#include "app/ui/shell/main_window.h"|includes the shell'
  'app/ui/gear/unit_tile.cpp|#include "app/ui/control/control_panel.h"|includes the tab control'
  'app/ui/widgets/run_group.cpp|#include "app/ui/shell/services.h"|includes the shell'
  'app/ui/seams/session_target.h|#include "app/ui/export/export_panel.h"|includes the tab export'
  'app/core/bridge.cpp|#include "app/ui/shell/main_window.h"|includes the shell'
  'capture/dcc_client.cpp|#include "app/ui/turntable/turntable_panel.h"|includes the tab turntable'
)

for entry in "${cases[@]}"; do
  IFS='|' read -r file added want <<<"$entry"
  root=$work/$((++n))
  clean "$root"
  mkdir -p "$root/$(dirname "$file")"
  [[ -f $root/$file ]] || printf '// %s\n' "$(basename "$file")" >"$root/$file"
  echo "$added" >>"$root/$file"
  line=$(wc -l <"$root/$file")
  if out=$(bash "$check" "$root" 2>&1); then
    [[ -z $want ]] || fail "$file: '$added' passed; wanted '$want'"
  elif [[ -z $want ]]; then
    fail "$file: '$added' failed: $out"
  elif ! grep -qxF "$file:$line: $want: ${added#"${added%%[![:space:]]*}"}" <<<"$out"; then
    fail "$file: '$added' did not name $file:$line ($want): $out"
  fi
done

# The clean tree alone, and a tree with two crossings: both named, nothing else.
clean "$work/clean"
out=$(bash "$check" "$work/clean" 2>&1) || fail "the clean tree failed: $out"
clean "$work/two"
echo '#include "app/ui/stack/stack_panel.h"' >>"$work/two/app/ui/control/control_panel.cpp"
echo '#include "app/ui/shell/program.h"' >"$work/two/app/ui/tilt/tilt_dialog.cpp"
if out=$(bash "$check" "$work/two" 2>&1); then
  fail "two crossings passed"
else
  [[ $(grep -c '^app/' <<<"$out") == 2 ]] || fail "two crossings, not two lines: $out"
  grep -q '^app/ui/control/control_panel.cpp:8: the tab control includes the tab stack' <<<"$out" ||
    fail "control's crossing not named: $out"
  grep -q '^app/ui/tilt/tilt_dialog.cpp:1: includes the shell' <<<"$out" || fail "tilt's crossing not named: $out"
fi

n=$((${#cases[@]} + 2))
echo "$((n - failures)) passed, $failures failed"
[[ $failures == 0 ]]
