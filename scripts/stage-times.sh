# Sourced by scripts/test: `step NAME` starts a stage (and ends the one before); when the script
# ends, however it ends, each stage's time and the total are printed.
stage_names=()
stage_seconds=()
stage_current=""
stage_started=0

stage_end() {
  [ -n "$stage_current" ] || return 0
  stage_names+=("$stage_current")
  stage_seconds+=($((SECONDS - stage_started)))
  stage_current=""
}

step() {
  stage_end
  stage_current="$*"
  stage_started=$SECONDS
  echo "== $* ($(date +%T))"
}

stage_report() {
  stage_end
  [ ${#stage_names[@]} -gt 0 ] || return 0
  local i total=0
  echo "== time per stage"
  for i in "${!stage_names[@]}"; do
    printf '%3dm%02ds  %s\n' $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60)) "${stage_names[i]}"
    total=$((total + stage_seconds[i]))
  done
  printf '%3dm%02ds  total\n' $((total / 60)) $((total % 60))
}
trap stage_report EXIT
