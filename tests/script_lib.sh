# shellcheck shell=bash
# `work`, `program`, `texture` and `pid` are the sourcing script's; `status`, `pid` and
# `window` are set for it.
# shellcheck disable=SC2034,SC2154
# Shared by the real-window test scripts; source after setting `work` to a temp dir.
#   check DESCRIPTION COMMAND...   run COMMAND, print ok/FAIL, count failures in `failed`
#   started+=(PID)                 a program the script started in the background
#   end_started                    end those (by PID: nothing else), for the EXIT trap
#                                  (which then waits for them, once the X server is stopped)
#   wait_end                       wait up to 5 s for $pid to end; sets status (124 if it
#                                  had to be killed). Not in a subshell: only this shell can
#                                  wait for its child
#   make_dir NAME                  prints a program directory of its own under `work`: the
#                                  program (`program`) and the strip (`texture`) beside it
#   start_program DIR              starts DIR's program (stderr to DIR/err) and waits for its
#                                  window; sets pid and window

# A sanitizer build of the program: libraries SDL brings in keep a little memory until
# the process ends (D-Bus, Mesa's GLX), which is not the program's leak.
printf 'leak:libdbus-1.so\nleak:libGLX_mesa.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

failed=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=$((failed + 1)); fi
}

started=()
end_started() {
  local p
  for p in "${started[@]}"; do kill -9 "$p" 2>/dev/null; done
}

wait_end() {
  status=0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; wait "$pid" 2>/dev/null; status=124; return; fi
  wait "$pid" || status=$?
}

make_dir() {
  local dir=$work/$1
  mkdir -p "$dir"
  cp "$program" "$dir/tarnavel"
  cp "$texture" "$dir/texture.bmp"
  chmod 755 "$dir"
  echo "$dir"
}

start_program() {
  "$1/tarnavel" 2>"$1/err" &
  pid=$!
  started+=("$pid")
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  sleep 0.3
}
