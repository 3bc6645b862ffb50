# Sourced by the build and test scripts: `phase NAME command...` runs the command and, when
# VORTANE_PHASE_LOG names a file (.ci/run sets it), appends the phase's name, wall time in seconds
# and exit status to it, so that a run can end with a table of where its time went.
phase() {
  local name="$1"; shift
  local start status=0
  start=$(date +%s)
  "$@" || status=$?
  if [ -n "${VORTANE_PHASE_LOG:-}" ]; then
    printf '%s\t%s\t%s\n' "$name" "$(($(date +%s) - start))" "$status" >>"$VORTANE_PHASE_LOG"
  fi
  return "$status"
}
