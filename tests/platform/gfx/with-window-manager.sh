#!/bin/sh
# with-window-manager.sh WM PROGRAM ARGS...: runs the program on the current
# X display while window manager WM runs, and ends the manager afterwards.
wm=$1
shift
"$wm" >/dev/null 2>&1 &
wm_pid=$!
# The manager has taken the screen once the root window names it.
i=0
while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do
  sleep 0.1
  i=$((i + 1))
done
"$@"
status=$?
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
exit $status
