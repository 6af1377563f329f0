# Helpers for driving the real window under Xvfb with xdotool, as a person would.

# wait_window REGEX [SECONDS [EXCEPT_ID]]: prints the id of the first visible window whose
# name matches (other than EXCEPT_ID), or fails after the timeout.
wait_window() {
  local pattern=$1 limit=${2:-20} except=${3:-none} id
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | grep -vx "$except" |
      head -n1 || true)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  echo "no window named /$pattern/ within ${limit}s" >&2
  return 1
}

# wait_gone REGEX [SECONDS]: waits until no visible window matches.
wait_gone() {
  local pattern=$1 limit=${2:-20}
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    if ! xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.05
  done
  echo "window /$pattern/ still open after ${limit}s" >&2
  return 1
}

# wait_file PATH [SECONDS]
wait_file() {
  local path=$1 limit=${2:-20}
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    [[ -e $path ]] && return 0
    sleep 0.05
  done
  echo "no file $path within ${limit}s" >&2
  return 1
}

# keys WINDOW KEY...: focuses the window and presses the keys.
keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id"
  xdotool key --delay 30 "$@"
}

# type_text WINDOW TEXT: focuses the window and types the text.
type_text() {
  xdotool windowfocus --sync "$1"
  xdotool type --delay 20 "$2"
}

# wait_exit PID [SECONDS]: waits for the process to end and prints its exit code.
wait_exit() {
  local pid=$1 limit=${2:-20}
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      return $?
    fi
    sleep 0.05
  done
  echo "process $pid still running after ${limit}s" >&2
  kill "$pid"
  return 124
}

# bind_keys TEXT: gives every non-ASCII character of TEXT a key of its own, so that
# xdotool types it without remapping the keyboard under the running program.
bind_keys() {
  local -a free
  mapfile -t free < <(xmodmap -pke | awk 'NF == 2 || (NF == 3 && $3 == "=") {print $2}')
  local i=0 ch code
  while IFS= read -r ch; do
    [[ -n $ch ]] || continue
    printf -v code 'U%04X' "'$ch"
    xmodmap -e "keycode ${free[i]} = $code $code"
    i=$((i + 1))
  done < <(printf '%s' "$1" | grep -o '[^ -~]' | sort -u)
}
