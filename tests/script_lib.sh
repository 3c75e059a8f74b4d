# Shared by the real-window test scripts; source after setting `work` to a temp dir.
#   check DESCRIPTION COMMAND...   run COMMAND, print ok/FAIL, count failures in `failed`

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
