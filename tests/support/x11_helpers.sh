# Helpers for driving the real window under Xvfb with xdotool, as a person would.

# until_true SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; fails after SECONDS.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# visible_window REGEX [EXCEPT_ID]: prints the id of the first visible window whose name
# matches (other than EXCEPT_ID), or fails.
visible_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${2:-none}" |
    head -n1 || true)
  [[ -n $id ]] && echo "$id"
}

# wait_window REGEX [SECONDS [EXCEPT_ID]]: prints the id of the first visible window whose name
# matches (other than EXCEPT_ID), or fails after the timeout.
wait_window() {
  local pattern=$1 limit=${2:-20} except=${3:-none}
  until_true "$limit" visible_window "$pattern" "$except" && return 0
  echo "no window named /$pattern/ within ${limit}s" >&2
  return 1
}

# wait_gone REGEX [SECONDS]: waits until no visible window matches.
wait_gone() {
  local pattern=$1 limit=${2:-20}
  until_true "$limit" eval '! visible_window "$pattern" >/dev/null' && return 0
  echo "window /$pattern/ still open after ${limit}s" >&2
  return 1
}

# wait_file PATH [SECONDS]
wait_file() {
  local path=$1 limit=${2:-20}
  until_true "$limit" test -e "$path" && return 0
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

# wait_exit PID [SECONDS]: waits for the process to end and returns its exit code.
wait_exit() {
  local pid=$1 limit=${2:-20}
  if until_true "$limit" eval '! kill -0 "$pid" 2>/dev/null'; then
    wait "$pid"
    return $?
  fi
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
