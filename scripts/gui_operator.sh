#!/usr/bin/env bash
# The real program on a virtual X display (1920x1080, no window manager), driven from
# outside with the mouse and keys as an operator drives it: "СТАРТ", the tool bar's
# "Анализатор", the panorama's "Стоп" (the trace freezes), the plug-in "АЭП ВЧ" chosen
# in the combo, "Список заданий" with a job made and made current, "Задание" with a
# run (its boxes answered by the dialog script) and a run stopped by "Стоп задание",
# and "Выход" with exit code 0. A second start at the real time scale measures the
# load of the idle program: the live panorama alone and with the plug-in's windows and
# the frequency list open, and those windows with the panorama closed.
# Usage: gui_operator.sh [program folder]  (default: build/bin). Pictures of each step
# go to $ORVANT_SHOTS when it is set. Where each control stands in its window is read
# from operator_places (built with the tests beside the program folder, or
# $ORVANT_PLACES), which lays the same windows out on the same display; every click is
# checked by what it does.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$top/build/bin}" && pwd)
places_tool=${ORVANT_PLACES:-$(dirname "$bin")/tests/operator_places}
work=$(mktemp -d)
prog=$work/prog
mkdir -p "$prog" "$work/rt" "$work/cfg" "$work/probe" "$work/probe_rt"
cp -r "$bin"/. "$prog"/
cp -r "$bin"/. "$work/probe"/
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
# A control of a window class, by its object name, its text or its class:
# "x y" where a click lands on it, or "left top width height" of it.
spot() {
  awk -F'\t' -v w="$1" -v k="$2" '$1 == w && ($3 == k || $4 == k || $2 == k) { print $5, $6; exit }' "$work/places"
}
box() {
  awk -F'\t' -v w="$1" -v k="$2" '$1 == w && ($3 == k || $4 == k || $2 == k) { print $7, $8, $9, $10; exit }' "$work/places"
}
click() {  # window x y
  xdotool mousemove --window "$1" "$2" "$3" click 1 || fail "click at $2,$3 of $1"
  sleep 0.4
}
press() {  # window id, window class, control: a click on the control
  local at; at=$(spot "$2" "$3")
  [ -n "$at" ] || fail "no place known for \"$3\" in $2"
  # shellcheck disable=SC2086
  click "$1" $at
}
# A picture of a control of a window into a file.
part() {  # window id, window class, control, file
  local b; b=$(box "$2" "$3")
  [ -n "$b" ] || fail "no place known for \"$3\" in $2"
  set -- "$1" $b "$4"
  import -window "$1" -crop "${4}x${5}+${2}+${3}" +repage "$6" 2>/dev/null
}
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" != "0" ]; }
# Seconds of CPU the program used over `secs` seconds of wall time, in hundredths of
# a per cent of a core.
cpu() {
  local secs=$1 a b hz
  hz=$(getconf CLK_TCK)
  a=$(awk '{print $14 + $15}' "/proc/$ppid_/stat")
  sleep "$secs"
  b=$(awk '{print $14 + $15}' "/proc/$ppid_/stat")
  echo $(((b - a) * 10000 / hz / secs))
}
percent() { echo "$(($1 / 100)).$(printf '%02d' $(($1 % 100)))%"; }
wait_log() {  # text, seconds: waits until the dialog log holds the text
  local i
  for i in $(seq 1 $(($2 * 5))); do
    grep -qF "$1" "$work/dialogs.log" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
# Escape to a window, after a click on a control of it that does nothing.
escape() {  # window id, window class, that control
  press "$1" "$2" "$3"
  xdotool key Escape
  sleep 0.4
}

# The display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
for i in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME=$work/cfg SNX_BACKEND=null

# Where the controls stand: the same windows laid out on this display from a copy of
# the program folder.
[ -x "$places_tool" ] || fail "no $places_tool (built with the tests)"
ORVANT_RUNTIME_DIR=$work/probe_rt timeout 120 "$places_tool" "$work/probe" >"$work/places" 2>"$work/places.err" ||
  { cat "$work/places.err"; fail "the places of the controls could not be read"; }

export ORVANT_RUNTIME_DIR=$work/rt
export ORVANT_TIME_SCALE=0.01 ORVANT_DIALOGS=$work/dialogs.log ORVANT_ANSWERS=
# Every box and prompt takes its default button: Yes to the questions, OK to the
# prompts, the link step goes through.

"$prog/Orvant-I" >"$work/out.log" 2>&1 &
ppid_=$!

# 1. The loading window; "СТАРТ".
main=$(win '^Загрузка выполнена!$') || fail "no loading window"
shot loading
press "$main" TMain1 "СТАРТ"
panel=$(win '^Панель управления \(Демо версия\)$') || fail "no panel after СТАРТ"
gone '^Загрузка выполнена!$' || fail "the loading window stays"
shot panel

# 2. "Анализатор": the panorama, live; its "Стоп" freezes the trace.
press "$panel" TForm1 "Анализатор"
pan=$(win '^Анализатор ') || fail "no panorama after Анализатор"
sleep 1
part "$pan" TPnrm1 TPlotImage "$work/a.png"; sleep 1; part "$pan" TPnrm1 TPlotImage "$work/b.png"
differ "$work/a.png" "$work/b.png" || fail "the live trace does not move"
shot panorama_live
press "$pan" TPnrm1 "Стоп"
sleep 0.5
part "$pan" TPnrm1 TPlotImage "$work/c.png"; sleep 1; part "$pan" TPnrm1 TPlotImage "$work/d.png"
differ "$work/c.png" "$work/d.png" && fail "the trace goes on after Стоп"
shot panorama_stopped
press "$pan" TPnrm1 "Показать"  # live again
sleep 0.5
part "$pan" TPnrm1 TPlotImage "$work/e.png"; sleep 1; part "$pan" TPnrm1 TPlotImage "$work/f.png"
differ "$work/e.png" "$work/f.png" || fail "the trace stays frozen after Показать"

# 3. The plug-in "АЭП ВЧ" from the combo: its buttons come.
import -window "$panel" "$work/bar0.png" 2>/dev/null
press "$panel" TForm1 QComboBox
xdotool key Down Return; sleep 1
import -window "$panel" "$work/bar1.png" 2>/dev/null
differ "$work/bar0.png" "$work/bar1.png" || fail "the plug-in's buttons did not come"
shot plugin

# 4. "Список заданий": a job made ("Новое задание"), a sub-job, the job picked in the
# tree (Left from the sub-job goes to its job) and made current.
press "$panel" TForm1 "Список заданий"
jbf=$(win '^Параметры заданий АЭП$') || fail "no job editor"
press "$jbf" TJBF1 btNewJob
press "$jbf" TJBF1 btNewSubJob
shot job_made
press "$jbf" TJBF1 Tv; xdotool key Left; sleep 0.3
press "$jbf" TJBF1 btSelect
sel=$(iconv -f cp1251 -t utf-8 "$prog/orvant.ini" | tr -d '\r' | sed -n '/^\[Brena\]/,/^\[/p' | grep '^Select=' | cut -d= -f2)
[ -n "$sel" ] || fail "no job made current"
[ -f "$prog/brena/$(echo "$sel" | iconv -f utf-8 -t cp1251).jbf" ] || fail "the current job $sel has no file"
shot job_current
echo "gui_operator: job made current: $sel"

# 5. "Задание": a run of search and verification, its boxes answered by default.
res=$(win '^Задание') || { press "$panel" TForm1 "Задание"; res=$(win '^Задание') || fail "no results window"; }
part "$res" TResult1 ListView1 "$work/list0.png"
press "$res" TResult1 cbFind
press "$res" TResult1 cbVer
part "$res" TResult1 btStart "$work/start0.png"
: >"$work/dialogs.log"
press "$res" TResult1 btStart
wait_log "|Задание завершено!" 600 || fail "the run did not end"
sleep 1
part "$res" TResult1 ListView1 "$work/list1.png"
differ "$work/list0.png" "$work/list1.png" || fail "no rows listed"
shot run_done

# 6. The panorama where an earlier session may have left it, over "Стоп задание"; a run
# in which every drawn sweep brings the panorama to the top, stopped by a click on
# "Стоп задание" (it stands where "Старт задания" stood).
press "$panel" TForm1 "Анализатор"
gone '^Анализатор ' || fail "the panorama stays"
eval "$(xdotool getwindowgeometry --shell "$res")"
read -r sx sy <<<"$(spot TResult1 btStart)"
stop_x=$((X + sx)); stop_y=$((Y + sy))
read -r _ _ pw ph <<<"$(box TPnrm1 TPnrm1)"
left=$((stop_x - pw / 2)); top_=$((stop_y - ph / 2))
[ "$left" -gt $((1920 - pw)) ] && left=$((1920 - pw))
[ "$top_" -gt $((1080 - ph)) ] && top_=$((1080 - ph))
[ "$left" -lt 0 ] && left=0
[ "$top_" -lt 0 ] && top_=0
ini_set() {  # section key value: the settings file's key replaced (or added) in place
  awk -v sec="[$1]" -v key="$2" -v val="$3" '
    BEGIN { RS = "\r\n"; ORS = "\r\n" }
    $0 == sec { insec = 1; print; next }
    /^\[/ { if (insec && !done) { print key "=" val; done = 1 } insec = 0 }
    insec && index($0, key "=") == 1 { if (!done) print key "=" val; done = 1; next }
    { print }
    END { if (!done) { if (!insec) print sec; print key "=" val } }' "$prog/orvant.ini" >"$work/ini" &&
    cp "$work/ini" "$prog/orvant.ini"
}
ini_set RPU Left "$left"
ini_set RPU Top "$top_"
press "$panel" TForm1 "Анализатор"
pan=$(win '^Анализатор ') || fail "no panorama after Анализатор"
eval "$(xdotool getwindowgeometry --shell "$pan")"
[ "$stop_x" -ge "$X" ] && [ "$stop_x" -lt $((X + WIDTH)) ] && [ "$stop_y" -ge "$Y" ] && [ "$stop_y" -lt $((Y + HEIGHT)) ] ||
  fail "the panorama ($X,$Y ${WIDTH}x$HEIGHT) does not lie over Стоп задание ($stop_x,$stop_y)"
sleep 1
shot panorama_over_stop
: >"$work/dialogs.log"
press "$res" TResult1 btStart
wait_log "Вы действительно хотите выполнить задание?" 20 || fail "Старт задания under the panorama started no run"
for i in $(seq 1 100); do
  part "$res" TResult1 btStart "$work/start1.png"
  differ "$work/start0.png" "$work/start1.png" && break
  grep -qF "|Задание завершено!" "$work/dialogs.log" && fail "the run ended before it could be stopped"
  sleep 0.1
done
differ "$work/start0.png" "$work/start1.png" || fail "no Стоп задание during the run"
sleep 1  # sweeps drawn meanwhile, each raising the panorama
grep -qF "|Задание" "$work/dialogs.log" && fail "the run ended before it could be stopped"
shot run_running
press "$res" TResult1 btStart
wait_log "|Задание остановлено оператором!" 120 || fail "Стоп задание did not stop the run"
shot run_stopped

# 7. The panorama closed.
press "$panel" TForm1 "Анализатор"
gone '^Анализатор ' || fail "the panorama stays"
shot idle

# 8. "Выход", the question answered Yes: the program ends with code 0.
press "$panel" TForm1 "Выход"
for i in $(seq 1 100); do kill -0 "$ppid_" 2>/dev/null || break; sleep 0.2; done
kill -0 "$ppid_" 2>/dev/null && fail "the program did not end"
wait "$ppid_"; rc=$?
ppid_=""
[ "$rc" -eq 0 ] || fail "exit code $rc"

# 9. Load of the idle program, in a second start at the real time scale: the live
# panorama alone and with the plug-in's windows and the frequency list open; then
# those windows with the panorama closed.
unset ORVANT_TIME_SCALE
"$prog/Orvant-I" >"$work/out.log" 2>&1 &
ppid_=$!
main=$(win '^Загрузка выполнена!$') || fail "no loading window (second start)"
press "$main" TMain1 "СТАРТ"
panel=$(win '^Панель управления \(Демо версия\)$') || fail "no panel (second start)"
sleep 2
# The windows open (those that came back with the start) are closed with Escape.
close_windows() {
  local w
  w=$(xdotool search --onlyvisible --name '^Задание' 2>/dev/null | head -1)
  [ -n "$w" ] && escape "$w" TResult1 LbState
  w=$(xdotool search --onlyvisible --name '^Параметры заданий АЭП$' 2>/dev/null | head -1)
  [ -n "$w" ] && escape "$w" TJBF1 Tv
  w=$(xdotool search --onlyvisible --name '^Список частот$' 2>/dev/null | head -1)
  [ -n "$w" ] && escape "$w" TFList1 TFList1
  gone '^Задание' || fail "the results window stays after Escape"
  gone '^Параметры заданий АЭП$' || fail "the job editor stays after Escape"
  gone '^Список частот$' || fail "the frequency list stays after Escape"
}
open_windows() {
  press "$panel" TForm1 "Задание"
  win '^Задание' >/dev/null || fail "no results window (second start)"
  press "$panel" TForm1 "Список заданий"
  win '^Параметры заданий АЭП$' >/dev/null || fail "no job editor (second start)"
  press "$panel" TForm1 '"F"-список'
  win '^Список частот$' >/dev/null || fail "no frequency list (second start)"
}
close_windows
press "$panel" TForm1 "Анализатор"
win '^Анализатор ' >/dev/null || fail "no panorama (second start)"
# In the order alone, with the windows, with the windows, alone: a load that drifts
# meanwhile weighs on both sides alike.
measure() {  # what is measured
  local a; a=$(cpu 20)
  echo "gui_operator: CPU with $1: $(percent "$a")" >&2
  echo "$a"
}
sleep 3
alone=$(measure "the panorama live alone")
open_windows
sleep 3
live=$(measure "the panorama live and the idle windows open")
live=$((live + $(measure "the panorama live and the idle windows open")))
close_windows
sleep 3
alone=$((alone + $(measure "the panorama live alone")))
open_windows
shot idle_live
press "$panel" TForm1 "Анализатор"
gone '^Анализатор ' || fail "the panorama stays (second start)"
sleep 3
idle=$(measure "the panorama closed and the idle windows open")
shot idle_closed
[ "$idle" -lt 100 ] || fail "idle CPU is not under 1 %"
# What the idle windows add to the live panorama, on the mean of two measurements, stays
# within the spread of these measurements (one of 20 s spreads about half a per cent
# of a core here; a busy animation costs about three).
[ $(((live - alone) / 2)) -lt 100 ] || fail "the idle windows add $(percent $(((live - alone) / 2))) to the panorama's load"
press "$panel" TForm1 "Выход"
for i in $(seq 1 100); do kill -0 "$ppid_" 2>/dev/null || break; sleep 0.2; done
wait "$ppid_"; rc=$?
ppid_=""
[ "$rc" -eq 0 ] || fail "exit code $rc (second start)"
echo "gui_operator: ok"
echo "1 passed, 0 failed"
