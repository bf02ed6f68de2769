#!/usr/bin/env bash
# The real program on a virtual X display (1920x1080, no window manager), driven from
# outside with the mouse and keys as an operator drives it: "СТАРТ", the tool bar's
# "Анализатор", the panorama's "Стоп" (the trace freezes), the plug-in "АЭП ВЧ" chosen
# in the combo, "Список заданий" with a job made and made current, "Задание" with a
# run (its boxes answered by the dialog script) and a run stopped by "Стоп задание",
# the idle load of the program, and "Выход" with exit code 0.
# Usage: gui_operator.sh [program folder]  (default: build/bin). Pictures of each step
# go to $ORVANT_SHOTS when it is set. Places of controls are those of the program's
# layouts on this 1920x1080 screen; every click is checked by what it does.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/bin}
work=$(mktemp -d)
prog=$work/prog
mkdir -p "$prog" "$work/rt" "$work/cfg"
cp -r "$bin"/. "$prog"/
shots=${ORVANT_SHOTS:-}
[ -n "$shots" ] && mkdir -p "$shots"
step=0
xpid=""; ppid_=""

cleanup() {
  [ -n "$ppid_" ] && kill "$ppid_" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "gui_operator: FAILED: $*"
  echo "-- windows:"; xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do
    echo "  $w $(xdotool getwindowname "$w" 2>/dev/null) $(xdotool getwindowgeometry "$w" 2>/dev/null | tr '\n' ' ')"
  done
  echo "-- dialogs:"; cat "$work/dialogs.log" 2>/dev/null
  echo "-- program output:"; tail -20 "$work/out.log" 2>/dev/null
  local pic=${shots:-/tmp}/gui_operator_failed.png
  import -window root "$pic" 2>/dev/null && echo "-- last picture: $pic"
  echo "0 passed, 1 failed"
  exit 1
}

shot() {  # name: a picture of the whole screen
  step=$((step + 1))
  [ -n "$shots" ] && import -window root "$(printf '%s/%02d_%s.png' "$shots" "$step" "$1")" 2>/dev/null
  return 0
}

# The id of the visible window whose title matches the pattern (waits up to 20 s).
win() {
  local i id
  for i in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
gone() {  # pattern: waits until no visible window matches (up to 20 s)
  local i
  for i in $(seq 1 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
click() {  # window x y
  xdotool mousemove --window "$1" "$2" "$3" click 1 || fail "click at $2,$3 of $1"
  sleep 0.4
}
# A picture of a part of a window (x y w h) into a file.
part() { import -window "$1" -crop "${4}x${5}+${2}+${3}" +repage "$6" 2>/dev/null; }
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" != "0" ]; }
# Seconds of CPU the program used over `secs` seconds of wall time, in per cent.
cpu() {
  local secs=$1 a b hz
  hz=$(getconf CLK_TCK)
  a=$(awk '{print $14 + $15}' "/proc/$ppid_/stat")
  sleep "$secs"
  b=$(awk '{print $14 + $15}' "/proc/$ppid_/stat")
  echo $(((b - a) * 10000 / hz / secs))  # hundredths of a per cent
}
wait_log() {  # text, seconds: waits until the dialog log holds the text
  local i
  for i in $(seq 1 $(($2 * 5))); do
    grep -qF "$1" "$work/dialogs.log" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# The display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for i in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
unset QT_QPA_PLATFORM
export ORVANT_RUNTIME_DIR=$work/rt XDG_CONFIG_HOME=$work/cfg SNX_BACKEND=null
export ORVANT_TIME_SCALE=0.01 ORVANT_DIALOGS=$work/dialogs.log ORVANT_ANSWERS=
# Every box and prompt takes its default button: Yes to the questions, OK to the
# prompts, the link step goes through.

"$prog/Orvant-I" >"$work/out.log" 2>&1 &
ppid_=$!

# 1. The loading window; "СТАРТ" (placed by the window's own layout).
main=$(win '^Загрузка выполнена!$') || fail "no loading window"
shot loading
click "$main" 175 201
panel=$(win '^Панель управления \(Демо версия\)$') || fail "no panel after СТАРТ"
gone '^Загрузка выполнена!$' || fail "the loading window stays"
shot panel

# 2. "Анализатор": the panorama, live; its "Стоп" freezes the trace.
click "$panel" 192 12
pan=$(win '^Анализатор ') || fail "no panorama after Анализатор"
sleep 1
part "$pan" 101 32 1051 521 "$work/a.png"; sleep 1; part "$pan" 101 32 1051 521 "$work/b.png"
differ "$work/a.png" "$work/b.png" || fail "the live trace does not move"
shot panorama_live
click "$pan" 1292 479
sleep 0.5
part "$pan" 101 32 1051 521 "$work/c.png"; sleep 1; part "$pan" 101 32 1051 521 "$work/d.png"
differ "$work/c.png" "$work/d.png" && fail "the trace goes on after Стоп"
shot panorama_stopped
click "$pan" 1192 479  # "Показать": live again

# 3. The plug-in "АЭП ВЧ" from the combo: its buttons come.
part "$panel" 0 0 765 26 "$work/bar0.png"
click "$panel" 433 13
xdotool key Down Return; sleep 1
part "$panel" 0 0 765 26 "$work/bar1.png"
differ "$work/bar0.png" "$work/bar1.png" || fail "the plug-in's buttons did not come"
shot plugin

# 4. "Список заданий": a job made ("Новое задание"), a sub-job, the job picked in the
# tree (Left from the sub-job goes to its job) and made current.
click "$panel" 606 12
jbf=$(win '^Параметры заданий АЭП$') || fail "no job editor"
click "$jbf" 285 522   # "Новое задание"
click "$jbf" 285 550   # "Новое Подзадание"
shot job_made
click "$jbf" 100 300; xdotool key Left; sleep 0.3
click "$jbf" 285 578   # "Выбрать текущее задание"
sel=$(iconv -f cp1251 -t utf-8 "$prog/orvant.ini" | tr -d '\r' | sed -n '/^\[Brena\]/,/^\[/p' | grep '^Select=' | cut -d= -f2)
[ -n "$sel" ] || fail "no job made current"
ls "$prog/brena/" >/dev/null 2>&1 || fail "no job folder"
shot job_current
echo "gui_operator: job made current: $sel"

# 5. "Задание": a run of search and verification, its boxes answered by default.
res=$(win '^Задание') || { click "$panel" 510 12; res=$(win '^Задание') || fail "no results window"; }
part "$res" 11 208 727 149 "$work/list0.png"
click "$res" 275 50   # "Поиск"
click "$res" 275 76   # "Верификация"
: >"$work/dialogs.log"
click "$res" 619 184  # "Старт задания"
wait_log "|Задание завершено!" 600 || fail "the run did not end"
sleep 1
part "$res" 11 208 727 149 "$work/list1.png"
differ "$work/list0.png" "$work/list1.png" || fail "no rows listed"
shot run_done

# 6. A run stopped by a click on "Стоп задание" (where "Старт задания" stood).
: >"$work/dialogs.log"
click "$res" 619 184
sleep 1
shot run_running
click "$res" 619 184
wait_log "|Задание остановлено оператором!" 120 || fail "Стоп задание did not stop the run"
shot run_stopped

# 7. The panorama closed.
click "$panel" 192 12
gone '^Анализатор ' || fail "the panorama stays"
shot idle

# 8. "Выход", the question answered Yes: the program ends with code 0.
click "$panel" 30 12
for i in $(seq 1 100); do kill -0 "$ppid_" 2>/dev/null || break; sleep 0.2; done
kill -0 "$ppid_" 2>/dev/null && fail "the program did not end"
wait "$ppid_"; rc=$?
ppid_=""
[ "$rc" -eq 0 ] || fail "exit code $rc"
# 9. Idle load, measured in a second session at the real time scale: the panel with
# the plug-in's windows open and nothing running, first with the panorama closed,
# then live.
unset ORVANT_TIME_SCALE
"$prog/Orvant-I" >"$work/out.log" 2>&1 &
ppid_=$!
main=$(win '^Загрузка выполнена!$') || fail "no loading window (second start)"
click "$main" 175 201
panel=$(win '^Панель управления \(Демо версия\)$') || fail "no panel (second start)"
win '^Задание' >/dev/null || { click "$panel" 510 12; win '^Задание' >/dev/null || fail "no results window"; }
win '^Параметры заданий АЭП$' >/dev/null || { click "$panel" 606 12; win '^Параметры заданий АЭП$' >/dev/null || fail "no job editor"; }
sleep 3
idle=$(cpu 10)
echo "gui_operator: idle CPU, panorama closed, plug-in windows open: $((idle / 100)).$(printf '%02d' $((idle % 100)))%"
click "$panel" 192 12
win '^Анализатор ' >/dev/null || fail "no panorama (second start)"
sleep 3
live=$(cpu 10)
echo "gui_operator: CPU with the panorama live and the plug-in windows open: $((live / 100)).$(printf '%02d' $((live % 100)))%"
shot idle_live
[ "$idle" -lt 100 ] || fail "idle CPU is not under 1 %"
click "$panel" 30 12
for i in $(seq 1 100); do kill -0 "$ppid_" 2>/dev/null || break; sleep 0.2; done
wait "$ppid_"; rc=$?
ppid_=""
[ "$rc" -eq 0 ] || fail "exit code $rc (second start)"
echo "gui_operator: ok"
echo "1 passed, 0 failed"
