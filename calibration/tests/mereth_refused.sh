#!/usr/bin/env bash
# mereth on input it cannot use, a row each, headless:
#   at start  a setting, or a file or folder a setting names: exit status 2
#             and one line on stderr that names the setting, shows the value
#             (bytes that do not print escaped, a long one cut) and says
#             why, before a folder is made or a screen opens; a rack file's
#             bad line named by its number, echoed and why
#   running   a simulated chip's state file: named at start, with why, in
#             the alert (stderr) and in the notebook the operator saves; the
#             program runs on. A setting the start procedure finds it cannot
#             use after all: named in the alert, exit status 2
# In every row nothing stored changes: the row's folder is as it was after
# a refusal at start, the refused state file is left as it is. No row may
# end the program by a signal or run past its bound, and one that does is
# named. Each setting of the README's table has a row at start (but
# MERETH_UI_HEADLESS, which takes any value), and the values an operator may
# legitimately give, all at once, start the program.
# A file the program may not read is tried as another user where the tests
# run as root and setpriv can give up root's rights.
# usage: mereth_refused.sh MERETH README
set -euo pipefail
mereth="$(realpath "$1")" readme="$2"
out="$(mktemp -d)"
trap 'chmod -R u+rwX "$out"; rm -rf "$out"' EXIT
unset MERETH_HOME MERETH_HARDWARE MERETH_SIM_RACK MERETH_SIM_STATE MERETH_QRN55_VOLUMES MERETH_ZRV_LIBRARY \
      MERETH_TLV6_VENDOR_ID MERETH_TLV6_PORT MERETH_UI_HEADLESS MERETH_UI_SCRIPT
# Seconds a row may take: a refusal at start comes at once; a run takes a
# few seconds, under the sanitizers on a busy machine some more.
start_bound=20
run_bound=120
mkdir "$out/logs"
printf 'wait 2\nquit\n' >"$out/quit.steps"

fail() { echo "$1: $2"; exit 1; }

# run NAME BOUND COMMAND...: COMMAND bounded by BOUND seconds, its stdout and
# stderr in $out/logs/NAME.out and .err, its exit status in `status`. A row
# that hangs or that a signal ends fails here.
run() {
  local name="$1" bound="$2"
  shift 2
  status=0
  timeout -k 5 "$bound" "$@" >"$out/logs/$name.out" 2>"$out/logs/$name.err" </dev/null || status=$?
  if ((status == 124 || status == 137)); then
    fail "$name" "hung: no end within $bound s"
  elif ((status > 128)); then
    tail -c 2000 "$out/logs/$name.err" | tr -d '\000'
    fail "$name" "ended by signal $((status - 128))"
  fi
}

# What the folder holds: each entry's name, type and mode, and every
# plain file's bytes.
stored() {
  (cd "$1" && find . -printf '%p %y %m\n' | sort && find . -type f -readable -exec md5sum {} + | sort)
}

# ---- Refused at start ------------------------------------------------------------

# at_start_row NAME EXPECTED [-u VARIABLE]... [VARIABLE=VALUE]...: mereth in
# the row's folder $out/NAME, its home and state folders in it (not made
# yet) unless the row says otherwise, ends with status 2 and the one line
# "mereth: EXPECTED" on stderr (an EXPECTED ending in '*': a line that
# begins so), and the folder is as it was.
at_start_row() {
  local name="$1" expected="$2" unset=() set=() before err
  local row="$out/$name"
  shift 2
  while (($#)); do
    if [[ $1 == -u ]]; then unset+=(-u "$2"); shift 2; else set+=("$1"); shift; fi
  done
  # The row's folders, but for a setting the row unsets.
  local defaults=() assignment
  for assignment in MERETH_HOME="$row/home" MERETH_SIM_STATE="$row/state" MERETH_UI_SCRIPT="$out/quit.steps"; do
    [[ " ${unset[*]} " == *" ${assignment%%=*} "* ]] || defaults+=("$assignment")
  done
  mkdir -p "$row"
  before="$(stored "$row")"
  run "$name" "$start_bound" env ${unset[@]+"${unset[@]}"} "${defaults[@]}" ${set[@]+"${set[@]}"} "$mereth"
  err="$(head -c 2000 "$out/logs/$name.err" | cat -v)"
  ((status == 2)) || { echo "$err"; fail "$name" "status $status, not 2"; }
  local line
  line="$(cat "$out/logs/$name.err")"
  # A row whose reason the host words (its file systems, its loader) gives
  # the reason as a pattern.
  if [[ $expected == *'*' ]]; then
    [[ $line == "mereth: "${expected%\*}* && $line != *$'\n'* ]]
  else
    [[ $line == "mereth: $expected" ]]
  fi || { echo "  expected: mereth: $expected"; echo "  got:      $err"; fail "$name" "stderr is not the one line"; }
  [[ "$(stored "$row")" == "$before" ]] || fail "$name" "the row's folder changed: $(diff <(echo "$before") <(stored "$row"))"
}

# aside ROW NAME ARGUMENTS...: the row ROW NAME ARGUMENTS... runs beside
# the others, four at a time (each is a run of the program, and one after
# the other they add up to minutes on a busy machine); its output goes to
# $out/logs/NAME.verdict. rows_ended waits for them all and shows the
# failures.
aside() {
  local name="$2"
  while (($(jobs -rp | wc -l) >= 4)); do wait -n || true; done
  # The row is a job of its own, so that under set -e a step of it that
  # fails ends it (a row run as `row || ...` runs with set -e off), and its
  # status is written whatever it is: a row without one has failed.
  {
    local row_status=0
    ("$@") >"$out/logs/$name.verdict" 2>&1 &
    wait $! || row_status=$?
    echo "$row_status" >"$out/logs/$name.status"
  } &
}

# A row that passes says nothing.
rows_ended() {
  wait
  local verdict failed=0
  for verdict in "$out"/logs/*.verdict; do
    if [[ "$(cat "${verdict%.verdict}.status" 2>/dev/null)" != 0 || -s "$verdict" ]]; then
      cat "$verdict"
      failed=1
    fi
  done
  ((failed == 0)) || exit 1
}

at_start() { aside at_start_row "$@"; }

# rack NAME TEXT EXPECTED: the rack file of TEXT is refused at start with
# EXPECTED after the file's name.
rack() {
  local name="$1" text="$2" expected="$3"
  local file="$out/$name/rack.txt"
  mkdir -p "$out/$name"
  printf '%s' "$text" >"$file"
  at_start "$name" "MERETH_SIM_RACK: \"$file\" is refused: $expected" MERETH_SIM_RACK="$file"
}

: >"$out/afile"
mkdir "$out/afolder"
printf 'wait 2\nclick 295\nquit\n' >"$out/bad.steps"
long="$(printf 'x%.0s' {1..300})"

# Each setting of the README's table.
at_start home_file "MERETH_HOME: \"$out/afile\" is not a folder" MERETH_HOME="$out/afile"
at_start home_through_file "MERETH_HOME: \"$out/afile/home\" cannot be made: Not a directory" \
  MERETH_HOME="$out/afile/home"
at_start hardware_word "MERETH_HARDWARE: \"simulator\" is neither \"real\" nor \"simulated\"" MERETH_HARDWARE=simulator
at_start state_file "MERETH_SIM_STATE: \"$out/afile\" is not a folder" MERETH_SIM_STATE="$out/afile"
at_start state_through_file "MERETH_SIM_STATE: \"$out/afile/state\" cannot be made: Not a directory" \
  MERETH_SIM_STATE="$out/afile/state"
at_start volumes_file "MERETH_QRN55_VOLUMES: \"$out/afile\" is not a folder" MERETH_QRN55_VOLUMES="$out/afile"
at_start volumes_through_file \
  "MERETH_QRN55_VOLUMES: \"$out/afile/volumes\" cannot be reached: Not a directory" \
  MERETH_QRN55_VOLUMES="$out/afile/volumes"
at_start library_none "MERETH_ZRV_LIBRARY: \"$out/libZRV.so\" names no file" MERETH_ZRV_LIBRARY="$out/libZRV.so"
at_start library_folder "MERETH_ZRV_LIBRARY: \"$out/afolder\" is a folder, not a library file" \
  MERETH_ZRV_LIBRARY="$out/afolder"
vendor_why="is no USB vendor id (0 to 65535, decimal or 0x hex)"
at_start vendor_word "MERETH_TLV6_VENDOR_ID: \"zz\" $vendor_why" MERETH_TLV6_VENDOR_ID=zz
at_start vendor_large "MERETH_TLV6_VENDOR_ID: \"0x10000\" $vendor_why" MERETH_TLV6_VENDOR_ID=0x10000
at_start vendor_negative "MERETH_TLV6_VENDOR_ID: \"-1\" $vendor_why" MERETH_TLV6_VENDOR_ID=-1
at_start vendor_blank "MERETH_TLV6_VENDOR_ID: \" 5824\" $vendor_why" "MERETH_TLV6_VENDOR_ID= 5824"
at_start port_word "MERETH_TLV6_PORT: \"bogus\" is neither \"hidraw\" nor \"sim\"" MERETH_TLV6_PORT=bogus
at_start port_escaped \
  "MERETH_TLV6_PORT: \"\\x1B[2J\\\\${long:0:111}...\" is neither \"hidraw\" nor \"sim\"" \
  "MERETH_TLV6_PORT=$(printf '\033[2J\\')$long"
at_start script_none "MERETH_UI_SCRIPT: \"$out/none.steps\" cannot be read: No such file or directory" \
  MERETH_UI_SCRIPT="$out/none.steps"
at_start script_folder "MERETH_UI_SCRIPT: \"$out/afolder\" cannot be read: Is a directory" \
  MERETH_UI_SCRIPT="$out/afolder"
at_start script_bad_line "MERETH_UI_SCRIPT: \"$out/bad.steps\" is refused: line 2 is no step" \
  MERETH_UI_SCRIPT="$out/bad.steps"
at_start rack_none "MERETH_SIM_RACK: \"$out/none.rack\" is refused: cannot be read: No such file or directory" \
  MERETH_SIM_RACK="$out/none.rack"

# The rack file: a bad line is refused with its number, its echo and why.
rack rack_out_of_range $'racks = 9\n' 'line 1: racks = 9: out of range (1 to 2)'
rack rack_unknown_key $'racks = 1\nboard.0.letter = T\n' 'line 2: board.0.letter = T: unknown key'
rack rack_bad_number $'boards_per_rack = four\n' 'line 1: boards_per_rack = four: bad number'
rack rack_nan $'# cell\nboards.0.analog.cell.series_ohms = nan\n' \
  'line 2: boards.0.analog.cell.series_ohms = nan: bad number'
rack rack_too_many_boards $'boards_per_rack = 8\n' 'line 1: boards_per_rack = 8: out of range (1 to 4)'
rack rack_twice $'racks = 2\nracks = 2\n' 'line 2: racks = 2: given twice, first on line 1'
# A port record goes only to a file it makes; the file there stays as it is.
mkdir -p "$out/rack_port_taken"
printf 'an operator'"'"'s notes\n' >"$out/rack_port_taken/ports.txt"
rack rack_port_taken "port_record = $out/rack_port_taken/ports.txt" \
  "line 1: port_record = $out/rack_port_taken/ports.txt: there is a file of that name already, and a record is written only to a new file"
rack rack_port_unmade $'port_record = /nonexistent/ports.txt\n' \
  'line 1: port_record = /nonexistent/ports.txt: cannot be made: No such file or directory'
# A line of junk is echoed cut short.
mkdir -p "$out/rack_junk"
{ printf 'analog = true\n\033junk\000'; head -c 10000000 /dev/zero | tr '\0' 'j'; } >"$out/rack_junk/rack.txt"
at_start rack_junk "MERETH_SIM_RACK: \"$out/rack_junk/rack.txt\" is refused: line 2: \\x1Bjunk\\x00$(printf 'j%.0s' {1..108})...: not key = value" \
  MERETH_SIM_RACK="$out/rack_junk/rack.txt"

# What a setting names is looked at, never waited on nor read without end:
# a FIFO, a device, a file too long for its kind.
mkfifo "$out/fifo"
head -c $((2 << 20)) /dev/zero | tr '\0' '#' >"$out/long.steps"
head -c $((17 << 20)) /dev/zero | tr '\0' '#' >"$out/long.rack"
at_start script_fifo "MERETH_UI_SCRIPT: \"$out/fifo\" cannot be read: not a plain file but a FIFO" \
  MERETH_UI_SCRIPT="$out/fifo"
at_start script_endless "MERETH_UI_SCRIPT: \"/dev/zero\" cannot be read: not a plain file but a device" \
  MERETH_UI_SCRIPT=/dev/zero
at_start script_long "MERETH_UI_SCRIPT: \"$out/long.steps\" holds more than 1048576 bytes" \
  MERETH_UI_SCRIPT="$out/long.steps"
at_start rack_fifo "MERETH_SIM_RACK: \"$out/fifo\" is refused: cannot be read: not a plain file but a FIFO" \
  MERETH_SIM_RACK="$out/fifo"
at_start rack_endless "MERETH_SIM_RACK: \"/dev/zero\" is refused: cannot be read: not a plain file but a device" \
  MERETH_SIM_RACK=/dev/zero
at_start rack_long "MERETH_SIM_RACK: \"$out/long.rack\" is refused: holds more than 16777216 bytes" \
  MERETH_SIM_RACK="$out/long.rack"
# The board library is loaded at start: a file that is none is named with
# the loader's reason.
printf 'no library\n' >"$out/text.so"
at_start library_fifo "MERETH_ZRV_LIBRARY: \"$out/fifo\" cannot be read: not a plain file but a FIFO" \
  MERETH_ZRV_LIBRARY="$out/fifo"
at_start library_device "MERETH_ZRV_LIBRARY: \"/dev/null\" cannot be read: not a plain file but a device" \
  MERETH_ZRV_LIBRARY=/dev/null
at_start library_text "MERETH_ZRV_LIBRARY: \"$out/text.so\" does not load: *" MERETH_ZRV_LIBRARY="$out/text.so"
libm="$(ldconfig -p 2>/dev/null | awk '$1 == "libm.so.6" && !found { found = $NF } END { print found }')"
if [[ -f "$libm" ]]; then
  at_start library_other "MERETH_ZRV_LIBRARY: \"$libm\" is no board library: it has none of the ZRV24_, ZRV28_ and ZRV_ functions" \
    MERETH_ZRV_LIBRARY="$libm"
else
  echo "no libm.so.6 found: a library of other functions is not tried"
fi
# A folder the program cannot write in or make, named or the default of
# HOME or an XDG base directory: /proc/self takes no files, /sys no
# folders, whoever asks; a name too long for the host cannot be looked at.
at_start home_unwritable "MERETH_HOME: \"/proc/self\" cannot be written: *" MERETH_HOME=/proc/self
at_start home_unmakeable "MERETH_HOME: \"/sys/mereth\" cannot be made: *" MERETH_HOME=/sys/mereth
at_start state_unmakeable "MERETH_SIM_STATE: \"/sys/mereth\" cannot be made: *" MERETH_SIM_STATE=/sys/mereth
too_long="$out/home_default_too_long/$(printf 'y%.0s' {1..300})"
at_start home_default_too_long \
  "MERETH_HOME: not set, and the folder HOME gives, \"$(printf '%s' "$too_long/.local/share/mereth" | cut -c1-120)...\", cannot be made: File name too long" \
  -u MERETH_HOME -u XDG_DATA_HOME HOME="$too_long"
at_start state_default_too_long \
  "MERETH_SIM_STATE: not set, and the folder XDG_STATE_HOME gives, \"$(printf '%s' "$too_long/mereth" | cut -c1-120)...\", cannot be made: File name too long" \
  -u MERETH_SIM_STATE XDG_STATE_HOME="$too_long"
at_start home_default_none "MERETH_HOME: not set, nor HOME, so there is no folder to take" \
  -u MERETH_HOME -u XDG_DATA_HOME -u HOME
# A folder the host takes but whose path leaves the program's file names no
# room.
long_home="$out/home_too_long/$(printf 'h%.0s' {1..250})"
at_start home_too_long \
  "MERETH_HOME: \"$(printf '%s' "$long_home" | cut -c1-120)...\" is too long a path: ${#long_home} characters, at most 254" \
  MERETH_HOME="$long_home"
# Real hardware keeps no simulated chips: their folder's default is not
# looked at.
run state_default_real "$run_bound" env -u MERETH_SIM_STATE MERETH_HOME="$out/state_default_real/home" \
  XDG_STATE_HOME="$too_long" MERETH_HARDWARE=real MERETH_UI_SCRIPT="$out/quit.steps" "$mereth"
((status == 0)) || { cat "$out/logs/state_default_real.err"; fail state_default_real "status $status, not 0"; }
# Another user's home, where the tests run as root and can give its rights
# up: the folder cannot be looked into.
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null &&
   setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null &&
   ! setpriv --reuid=65534 --regid=65534 --clear-groups test -w /root 2>/dev/null; then
  chmod 755 "$out"
  chmod 644 "$out/quit.steps"
  mkdir -m 777 "$out/open"
  at_start home_of_root "MERETH_HOME: not set, and the folder HOME gives, \"/root/.local/share/mereth\", cannot be made: Permission denied" \
    -u MERETH_HOME -u XDG_DATA_HOME HOME=/root MERETH_SIM_STATE="$out/open/state" \
    setpriv --reuid=65534 --regid=65534 --clear-groups
else
  echo "no other user's home to try here: the home of root is not tried"
fi

# A rack file's lines that each hold a value the key takes but together ask
# for what the rack cannot have.
rack rack_second_zrv24 $'interface = zrv24\nracks = 2\n' 'line 2: racks = 2: the ZRV-24 has no second rack'
rack rack_board_beyond $'boards_per_rack = 2\nboards.7.letter = T\n' \
  'line 2: boards.7.letter = T: names a board the racks do not have (racks = 1, boards_per_rack = 2)'
rack rack_selector_gap $'selectors.63.probes = 4\n' \
  'line 1: selectors.63.probes = 4: no key gives selector 0, and selectors are numbered from 0 on'
rack rack_selector_beyond $'selectors.0.boards = 2\n' \
  'line 1: selectors.0.boards = 2: selector 0 serves boards 0 to 1, beyond boards_per_rack = 1'
rack rack_selector_shared $'boards_per_rack = 2\nselectors.0.boards = 2\nselectors.1.first_board = 1\n' \
  'line 3: selectors.1.first_board = 1: selector 1 serves board 1 of rack 0, which selector 0 serves'
# The PK 518's PK 510 is in board 0's place: beside a board 0 it is no PK
# 518, and the bench would serve the board the PK 518 never uses.
rack rack_pk510_beside_board_0 $'boards_per_rack = 2\nboards.1.version = 123456R\npotentiostat.pk510.present = true\n' \
  "line 3: potentiostat.pk510.present = true: the PK 510 takes board 0's place, as in the PK 518: give boards.0.present = false"
rack rack_image_short $'boards.0.image = 4545\n' \
  'line 1: boards.0.image = 4545: holds 2 bytes, not the 131072 of its page chip'
mkdir -p "$out/rack_image_long"
{ printf 'boards.0.image = '; head -c $((2 << 20)) /dev/zero | tr '\0' 'F'; head -c $((2 << 20)) /dev/zero | tr '\0' 'F'; } \
  >"$out/rack_image_long/rack.txt"
at_start rack_image_long "MERETH_SIM_RACK: \"$out/rack_image_long/rack.txt\" is refused: line 1: boards.0.image = $(printf 'F%.0s' {1..103})...: holds 2097152 bytes, not the 131072 of its page chip" \
  MERETH_SIM_RACK="$out/rack_image_long/rack.txt"

rows_ended

# Each setting of the README's table has its rows.
listed="$(awk '/^## Settings/ { on = 1; next } /^## / { on = 0 } on' "$readme" |
          grep -oE '^\| `MERETH_[A-Z0-9_]+`' | grep -oE 'MERETH_[A-Z0-9_]+' | sort -u)"
[[ -n "$listed" ]] || { echo "no settings table in $readme"; exit 1; }
tried="$(cat "$out"/logs/*.err | grep -oE '^mereth: MERETH_[A-Z0-9_]+' | cut -c9- | sort -u)"
for setting in $listed; do
  [[ $setting == MERETH_UI_HEADLESS ]] && continue
  grep -qx "$setting" <<<"$tried" || { echo "no bad value of $setting is tried"; exit 1; }
done

# What is legitimately given: folders not made yet (the volumes' folder
# too, where units are mounted later), an id in hex, the simulated TLV 6,
# headless asked for by an empty value; an empty rack file is the default
# rack.
legitimate_row() {
  : >"$out/empty.rack"
  run legitimate "$run_bound" env MERETH_HOME="$out/new/home" MERETH_SIM_STATE="$out/new/state" \
    MERETH_QRN55_VOLUMES="$out/new/volumes" MERETH_TLV6_VENDOR_ID=0x16C0 MERETH_TLV6_PORT=sim MERETH_UI_HEADLESS= \
    MERETH_HARDWARE=simulated MERETH_SIM_RACK="$out/empty.rack" MERETH_UI_SCRIPT="$out/quit.steps" "$mereth"
  ((status == 0)) || { cat "$out/logs/legitimate.err"; fail legitimate "the legitimate settings are refused"; }
  [[ -f "$out/new/home/Selftest_9x8.TLV" ]] || fail legitimate "the program did not start in its new folder"
  ls "$out/new/state/"*.eeprom >/dev/null 2>&1 || fail legitimate "the empty rack file did not run the default rack"
}
aside legitimate_row legitimate

# ---- Named once running ----------------------------------------------------------

# running NAME ROW [VARIABLE=VALUE]...: mereth headless on the simulated
# hardware with the row's folders ROW/home and ROW/state unless given, and
# the rack file ROW/rack.txt where there is one; it must end with status 0.
running() {
  local name="$1" row="$2"
  shift 2
  local rack=()
  [[ -f "$row/rack.txt" ]] && rack=(MERETH_SIM_RACK="$row/rack.txt")
  run "$name" "$run_bound" env MERETH_HARDWARE=simulated MERETH_HOME="$row/home" MERETH_SIM_STATE="$row/state" \
      ${rack[@]+"${rack[@]}"} "$@" "$mereth"
  ((status == 0)) || { tr -d '\000' <"$out/logs/$name.err" | tail -20; fail "$name" "status $status, not 0"; }
}

# A FIFO where a board's scale file belongs: Initialize does not wait on
# it, names the file, and the FIFO is left as it is.
scale_fifo_row() {
  local row="$out/scale_fifo"
  mkdir -p "$row/home"
  mkfifo "$row/home/SCALE-123456.TLV"
  printf 'boards.0.eeprom = small\n' >"$row/rack.txt"
  # Each Open takes the FIFO again, and the chooser comes back: the
  # operator quits there.
  printf 'wait 2\nclick 295 78\nawait\nitem 1\nawait\nitem 1\nawait\nitem 1\nawait\nquit\n' >"$row/initialize.steps"
  running scale_fifo "$row" MERETH_UI_SCRIPT="$row/initialize.steps"
  grep -qF 'SCALE-123456.TLV' "$out/logs/scale_fifo.err" ||
    { cat "$out/logs/scale_fifo.err"; fail scale_fifo "the scale file is not named"; }
  [[ -p "$row/home/SCALE-123456.TLV" ]] || fail scale_fifo "the FIFO is gone"
}
aside scale_fifo_row scale_fifo

# A unit's firmware update backs its calibration up first; where a backup
# is kept already, it is compared with the unit's record through a file of
# its own in the temporary folder. A TMPDIR that names no folder leaves the
# backup kept and saves the record anew beside it; a temporary folder that
# serves keeps nothing of the comparison; an empty TMPDIR is unset.
qrn55_backup_row() {
  local row="$out/qrn55_backup" kept backup dated
  mkdir -p "$row/tmp"
  printf 'qrn55.firmware = 6\n' >"$row/rack.txt"
  printf 'wait 2\nclick 295 78\nawait\nitem 1\nawait\nkey return\n' >"$row/update.steps"
  updated() {
    running "$1" "$row" MERETH_SIM_STATE="$row/$1" MERETH_UI_SCRIPT="$row/update.steps" TMPDIR="$2"
    grep -qF 'QRN5+5 Firmware has been updated.' "$out/logs/$1.err" || { cat "$out/logs/$1.err"; fail "$1" "no update"; }
  }
  updated qrn55_first_backup "$row/tmp"
  kept="$(ls "$row/home"/QRN55Calib_??????.txt)"
  backup="$(md5sum <"$kept")"
  updated qrn55_no_temporary_folder "$row/none"
  [[ "$(md5sum <"$kept")" == "$backup" ]] || fail qrn55_no_temporary_folder "the kept backup changed"
  dated="$(ls "$row/home"/QRN55Calib_??????_*.txt)" || fail qrn55_no_temporary_folder "no backup saved anew"
  updated qrn55_backup_current "$row/tmp"
  [[ "$(ls "$row/home"/QRN55Calib_*.txt)" == "$(printf '%s\n' "$kept" "$dated" | sort)" ]] ||
    fail qrn55_backup_current "a current backup was saved again: $(ls "$row/home")"
  [[ -z "$(ls -A "$row/tmp")" ]] || fail qrn55_backup_current "the comparison left $(ls -A "$row/tmp")"
  # An empty TMPDIR counts as unset: the system's folder serves.
  updated qrn55_empty_temporary_setting ""
  [[ "$(ls "$row/home"/QRN55Calib_*.txt)" == "$(printf '%s\n' "$kept" "$dated" | sort)" ]] ||
    fail qrn55_empty_temporary_setting "an empty TMPDIR was taken for a folder: $(ls "$row/home")"
}
aside qrn55_backup_row qrn55_backup

# A rack file whose port record names the program's own folder, which the
# start makes once the settings are checked: the start procedure, reading
# the rack file again, refuses it in an alert and the program cannot go on.
# It ends as a refused setting does, with exit status 2, not as after a
# quit.
port_home_row() {
  local row="$out/port_home" log="$out/logs/port_home.err"
  mkdir -p "$row"
  printf 'port_record = %s\n' "$row/home" >"$row/rack.txt"
  run port_home "$run_bound" env MERETH_HARDWARE=simulated MERETH_HOME="$row/home" MERETH_SIM_STATE="$row/state" \
      MERETH_SIM_RACK="$row/rack.txt" MERETH_UI_SCRIPT="$out/quit.steps" "$mereth"
  ((status == 2)) || { tr -d '\000' <"$log" | tail -20; fail port_home "status $status, not 2"; }
  local said="MERETH_SIM_RACK: \"$row/rack.txt\" is refused: line 1: port_record = $row/home: there is a file"
  grep -qF -- "$said" "$log" || { tr -d '\000' <"$log"; fail port_home "not in the alert: $said"; }
}
aside port_home_row port_home

# OK to the start's alert, Notebook > Save, quit.
printf 'wait 2\nawait\nwait 1\nitem 1\nawait\nwait 1\nmove 185 10\ndown\nmove 200 30\nup\nawait\nwait 1\nkey q cmd\n' \
  >"$out/state.steps"

# What the file in the state folder is: its mode and size, its bytes.
state_file() {
  (cd "$1" && ls -ld --time-style=+ "$2" | cut -d' ' -f1,5; [[ -f "$2" && -r "$2" ]] && md5sum <"$2" || true)
}

# in_state_row NAME FILE SETUP EXPECTED [AS...]: FILE (in the state folder)
# made by SETUP (run there), then mereth (run by AS... when given) says
# "The simulated EXPECTED" in the alert and the notebook, ends with status
# 0, and the file is left as it is.
in_state_row() {
  local name="$1" file="$2" setup="$3" expected="$4" before notebook
  local row="$out/$name"
  shift 4
  mkdir -p "$row/home" "$row/state"
  (cd "$row/state" && eval "$setup")
  before="$(state_file "$row/state" "$file")"
  run "$name" "$run_bound" env MERETH_HARDWARE=simulated MERETH_UI_SCRIPT="$out/state.steps" \
      MERETH_HOME="$row/home" MERETH_SIM_STATE="$row/state" "$@" "$mereth"
  local log="$out/logs/$name.err"
  ((status == 0)) || { tr -d '\000' <"$log" | tail -20; fail "$name" "status $status, not 0"; }
  local said="The simulated $expected"
  grep -qF -- "$said" "$log" || { tr -d '\000' <"$log"; fail "$name" "not in the alert: $said"; }
  grep -qF -- '-> OK' "$log" || { tr -d '\000' <"$log"; fail "$name" "no alert"; }
  notebook="$(ls "$row/home"/Notebook_*.txt 2>/dev/null | head -n 1)"
  [[ -n "$notebook" ]] || fail "$name" "no notebook saved"
  tr -d '\000' <"$notebook" | grep -qF -- "$said" || { cat "$notebook"; fail "$name" "not in the notebook: $said"; }
  [[ "$(state_file "$row/state" "$file")" == "$before" ]] ||
    fail "$name" "$file changed: $before -> $(state_file "$row/state" "$file")"
}

in_state() { aside in_state_row "$@"; }

board="chip's state file \"$out"
unit="QRN 5+5 unit's state file \"$out"
no_version="is refused (holds no board version: its first page does not begin with \"EEPROM_Tlv\") and left as it is."
# The unit's record begins at 0x3E00 of its chip (a length byte, a type
# byte 3, ...); junk is a fixed byte, so that the record is refused for its
# length byte, the first thing looked at, on every run.
record=$((0x3E00))
junk() { head -c "$1" /dev/zero | tr '\0' '\245'; }
in_state board_empty board0-0.eeprom ': >board0-0.eeprom' \
  "$board/board_empty/state/board0-0.eeprom\" is refused (holds 0 bytes, not 131072) and left as it is."
in_state board_short board0-0.eeprom 'junk 100 >board0-0.eeprom' \
  "$board/board_short/state/board0-0.eeprom\" is refused (holds 100 bytes, not 131072) and left as it is."
in_state board_long board0-0.eeprom 'head -c 10000000 /dev/zero >board0-0.eeprom' \
  "$board/board_long/state/board0-0.eeprom\" is refused (holds 10000000 bytes, not 131072) and left as it is."
in_state board_zeros board0-0.eeprom 'head -c 131072 /dev/zero >board0-0.eeprom' \
  "$board/board_zeros/state/board0-0.eeprom\" $no_version"
in_state board_junk board0-0.eeprom 'junk 131072 >board0-0.eeprom' \
  "$board/board_junk/state/board0-0.eeprom\" $no_version"
in_state board_folder board0-0.eeprom 'mkdir board0-0.eeprom' \
  "$board/board_folder/state/board0-0.eeprom\" is refused (cannot be read: Is a directory) and left as it is."
in_state unit_short qrn55-0.eeprom 'head -c 1000 /dev/zero >qrn55-0.eeprom' \
  "$unit/unit_short/state/qrn55-0.eeprom\" is refused (holds 1000 bytes, not 16384; the unit stays off)"
in_state unit_junk qrn55-0.eeprom '{ junk $record; printf "\\x07"; junk $((16384 - record - 1)); } >qrn55-0.eeprom' \
  "$unit/unit_junk/state/qrn55-0.eeprom\" is refused (holds no unit record: its unit serial number's length byte is 7, not an even 26 to 32; the unit stays off) and left as it is."
in_state unit_zeros qrn55-0.eeprom 'head -c 16384 /dev/zero >qrn55-0.eeprom' \
  "$unit/unit_zeros/state/qrn55-0.eeprom\" is refused (holds no unit record: its unit serial number's length byte is 0, not an even 26 to 32; the unit stays off) and left as it is."

# Root reads and writes every file: the runs that may not read one, or
# write in the state folder, give root's rights up, where they can. A
# state folder that cannot be written is still read: the unit's file in it
# is taken, here refused for what it holds.
unreadable='head -c 131072 /dev/zero >board0-0.eeprom; chmod 0 board0-0.eeprom'
permission="$board/board_unreadable/state/board0-0.eeprom\" is refused (cannot be read: Permission denied) and left as it is."
read_only='head -c 16384 /dev/zero >qrn55-0.eeprom; chmod 555 .'
read_only_said="$unit/state_read_only/state/qrn55-0.eeprom\" is refused (holds no unit record"
if [[ $(id -u) -ne 0 ]]; then
  in_state board_unreadable board0-0.eeprom "$unreadable" "$permission"
  in_state state_read_only qrn55-0.eeprom "$read_only" "$read_only_said"
elif command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  chmod 755 "$out"
  chmod 644 "$out/state.steps"
  mkdir -p "$out/board_unreadable" "$out/state_read_only"
  in_state board_unreadable board0-0.eeprom "$unreadable; chmod 777 . ../home .." "$permission" \
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$out/board_unreadable"
  in_state state_read_only qrn55-0.eeprom "chmod 777 ../home ..; $read_only" "$read_only_said" \
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$out/state_read_only"
else
  echo "root's rights cannot be given up here: the unreadable file and the read-only folder are not tried"
fi

rows_ended
echo "each input the program cannot use is refused, named with why, and left as it is; the legitimate settings are taken"
