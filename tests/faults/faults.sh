#!/usr/bin/env bash
# One fault-injection case for velmora1: faults.sh VELMORA1 CASE. Exit 0 passes, 77 skips.
set -uo pipefail
source "$(dirname "$0")/../support/test_video.sh"
velmora1=$1 case=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-faults-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  chattr -R -i "$work" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case): $*" >&2
  [[ -f $work/err ]] && sed 's/^/  velmora1: /' "$work/err" >&2
  exit 1
}

# Small clips keep the suite quick under ASan; the long one gives signals time to land mid-run.
clip() { # name seconds size
  make_test_video "$work/$1" "$3" 25 "$2" 44100 mpeg4 pcm_s16le -q:v 5 ||
    fail "ffmpeg could not make $1"
}

checksum() { sha256sum <"$1" | cut -d' ' -f1; }

temporaries() { find "$1" -maxdepth 1 -name '.velmora-*' 2>/dev/null; }

expect_clean() { # folder: no temporary file may stay behind
  local left
  left=$(temporaries "$1")
  [[ -z $left ]] || fail "temporary file left behind: $left"
}

# Runs velmora1 to its end; sets rc and leaves stderr in $work/err.
encode() {
  rc=0
  "$velmora1" "$@" </dev/null >/dev/null 2>"$work/err" || rc=$?
}

expect() { # exit code, then a part of the message
  [[ $rc == "$1" ]] || fail "exit code $rc, expected $1"
  grep -qF -- "$2" "$work/err" || fail "message lacks '$2'"
}

# Starts velmora1 in the background, waits until its temporary output exists and grows, then
# stops it (SIGSTOP), so the fault lands while it is visibly mid-run.
start_and_stop() { # folder, then velmora1's arguments
  local folder=$1
  shift
  "$velmora1" "$@" </dev/null >/dev/null 2>"$work/err" &
  pid=$!
  pids+=("$pid")
  local last=-1 size tmp deadline=$((SECONDS + 300))
  while ((SECONDS < deadline)); do
    kill -0 "$pid" 2>/dev/null || fail "velmora1 ended before the fault could be injected"
    tmp=$(temporaries "$folder" | head -n 1)
    if [[ -n $tmp ]]; then
      size=$(stat -c %s "$tmp" 2>/dev/null || echo -1)
      if ((last >= 0 && size > last)); then
        kill -STOP "$pid"
        return
      fi
      last=$size
    fi
    sleep 0.05
  done
  fail "velmora1 did not start writing within 300 s"
}

resume_and_wait() {
  kill -CONT "$pid"
  rc=0
  wait "$pid" || rc=$?
}

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

# The output plays to the end: as long as the input, give or take a frame.
expect_complete() { # output, seconds
  [[ -f $1 ]] || fail "no output $1"
  local d
  d=$(duration "$1")
  awk -v d="$d" -v want="$2" 'BEGIN { exit !(d > want - 0.1 && d < want + 0.1) }' ||
    fail "output lasts $d s, the input $2 s"
}

case $case in
output_folder_missing)
  clip in.avi 1 160x120
  sum=$(checksum "$work/in.avi")
  encode -n "$work/in.avi" "$work/missing/out.m1v"
  expect 3 "資料夾不存在"
  [[ ! -e $work/missing ]] || fail "the missing folder was created"
  [[ $(checksum "$work/in.avi") == "$sum" ]] || fail "input changed"
  ;;

output_folder_read_only)
  clip in.avi 1 160x120
  sum=$(checksum "$work/in.avi")
  mkdir "$work/locked"
  # Root ignores permission bits: the immutable attribute keeps even root out of a folder; where
  # that is not allowed (a container without CAP_LINUX_IMMUTABLE), run as nobody instead
  # (VELMORA_FAULTS_NO_CHATTR=1 takes that path anywhere).
  as=()
  if ((EUID != 0)); then
    chmod a-w "$work/locked"
  elif [[ ${VELMORA_FAULTS_NO_CHATTR:-} != 1 ]] && chattr +i "$work/locked" 2>/dev/null; then
    :
  elif chmod 755 "$work" && chmod 555 "$work/locked" &&
    setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$velmora1" -a -r "$work/in.avi"; then
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  else
    echo "SKIP: root here can neither set chattr +i nor run velmora1 as nobody"
    exit 77
  fi
  rc=0
  "${as[@]}" "$velmora1" -n "$work/in.avi" "$work/locked/out.m1v" </dev/null >/dev/null \
    2>"$work/err" || rc=$?
  expect 3 "無法在資料夾 $work/locked 建立輸出檔"
  grep -qF "沒有寫入權限" "$work/err" || fail "message does not name the missing permission"
  [[ -z $(ls -A "$work/locked") ]] || fail "something was written into the read-only folder"
  [[ $(checksum "$work/in.avi") == "$sum" ]] || fail "input changed"
  ;;

output_folder_removed_mid_run)
  clip in.avi 20 320x240
  mkdir "$work/out"
  start_and_stop "$work/out" -n "$work/in.avi" "$work/out/out.m1v"
  rm -rf "$work/out"
  resume_and_wait
  expect 3 "無法寫入輸出檔"
  [[ ! -e $work/out ]] || fail "the removed folder came back"
  ;;

disk_full)
  # A 64 KiB file-size limit stands in for a full disk: SIGXFSZ must not end the run with a
  # partial file, and an existing output must survive a failed replacement.
  clip in.avi 2 320x240
  sum=$(checksum "$work/in.avi")
  mkdir "$work/out"
  for existing in no yes; do
    args=()
    if [[ $existing == yes ]]; then
      echo "keep me" >"$work/out/out.mpg"
      args=(--overwrite)
    fi
    rc=0
    prlimit --fsize=65536 "$velmora1" "${args[@]}" "$work/in.avi" "$work/out/out.mpg" \
      </dev/null >/dev/null 2>"$work/err" || rc=$?
    expect 3 "無法寫入輸出檔"
    grep -qE "檔案超過允許的大小|磁碟已滿" "$work/err" || fail "message does not say the disk is full"
    expect_clean "$work/out"
    if [[ $existing == yes ]]; then
      [[ $(cat "$work/out/out.mpg") == "keep me" ]] || fail "existing output was damaged"
    else
      [[ ! -e $work/out/out.mpg ]] || fail "partial output left"
    fi
  done
  [[ $(checksum "$work/in.avi") == "$sum" ]] || fail "input changed"
  ;;

sigint_mid_run | sigterm_mid_run | sighup_mid_run | second_signal)
  clip in.avi 20 320x240
  sum=$(checksum "$work/in.avi")
  mkdir "$work/out"
  echo "keep me" >"$work/out/out.mpg"
  start_and_stop "$work/out" --overwrite -m 4 "$work/in.avi" "$work/out/out.mpg"
  case $case in
  sigint_mid_run) kill -INT "$pid" ;;
  sigterm_mid_run) kill -TERM "$pid" ;;
  sighup_mid_run) kill -HUP "$pid" ;;
  second_signal) kill -INT "$pid" && kill -CONT "$pid" && kill -TERM "$pid" ;;
  esac
  resume_and_wait
  # A second signal ends the process at once, from the handler: the exit code says it.
  if [[ $case == second_signal ]]; then
    [[ $rc == 5 ]] || fail "exit code $rc, expected 5"
  else
    expect 5 "已取消"
  fi
  expect_clean "$work/out"
  [[ $(cat "$work/out/out.mpg") == "keep me" ]] || fail "the existing output was replaced"
  [[ $(checksum "$work/in.avi") == "$sum" ]] || fail "input changed"
  ;;

two_encoders_same_output)
  clip in.avi 3 160x120
  sum=$(checksum "$work/in.avi")
  mkdir "$work/out"
  for overwrite in no yes; do
    rm -f "$work/out/out.mpg"
    args=()
    [[ $overwrite == yes ]] && args=(--overwrite)
    "$velmora1" "${args[@]}" "$work/in.avi" "$work/out/out.mpg" </dev/null >/dev/null 2>"$work/err1" &
    first=$!
    "$velmora1" "${args[@]}" "$work/in.avi" "$work/out/out.mpg" </dev/null >/dev/null 2>"$work/err2" &
    second=$!
    pids+=("$first" "$second")
    rc1=0 rc2=0
    wait "$first" || rc1=$?
    wait "$second" || rc2=$?
    codes=$(printf '%s\n' "$rc1" "$rc2" | sort | tr '\n' ' ')
    # One wins; the other is refused while the first writes (or, starting after it finished,
    # refuses to replace its output unless --overwrite).
    cat "$work/err1" "$work/err2" >"$work/err"
    if [[ $codes == "0 3 " ]]; then
      grep -qE "另一個轉換正在寫入|已存在" "$work/err" || fail "the loser does not say why"
      [[ $overwrite == no ]] || grep -qF "另一個轉換正在寫入" "$work/err" \
        || fail "with --overwrite the loser does not say another run is writing"
    elif [[ $codes != "0 0 " || $overwrite == no ]]; then
      fail "exit codes $codes (--overwrite: $overwrite)"
    fi
    expect_complete "$work/out/out.mpg" 3
    expect_clean "$work/out"
  done
  [[ $(checksum "$work/in.avi") == "$sum" ]] || fail "input changed"
  ;;

output_appears_mid_run)
  clip in.avi 20 320x240
  mkdir "$work/out"
  start_and_stop "$work/out" -n "$work/in.avi" "$work/out/out.m1v"
  echo "keep me" >"$work/out/out.m1v"
  resume_and_wait
  expect 3 "已存在"
  [[ $(cat "$work/out/out.m1v") == "keep me" ]] || fail "a file that appeared meanwhile was replaced"
  expect_clean "$work/out"
  ;;

input_removed_mid_run)
  # The open input stays readable after its name is gone: the run completes.
  clip in.avi 20 320x240
  mkdir "$work/out"
  # The slowest motion search keeps the run long enough to be caught mid-way.
  start_and_stop "$work/out" -m 4 "$work/in.avi" "$work/out/out.mpg"
  rm "$work/in.avi"
  resume_and_wait
  [[ $rc == 0 ]] || fail "exit code $rc"
  expect_complete "$work/out/out.mpg" 20
  expect_clean "$work/out"
  ;;

input_truncated_mid_run)
  # Both with audio and video-only (-n skips the audio packets, where a cut may fall): a shorter
  # output must never be reported as done.
  clip full.avi 20 320x240
  mkdir "$work/out"
  for args in "" "-n"; do
    cp "$work/full.avi" "$work/in.avi"
    start_and_stop "$work/out" $args "$work/in.avi" "$work/out/out.mpg"
    truncate -s $(($(stat -c %s "$work/in.avi") * 4 / 10)) "$work/in.avi"
    resume_and_wait
    expect 2 "輸入檔 $work/in.avi"
    grep -qF -- "-e" "$work/err" || fail "message does not suggest -e"
    [[ ! -e $work/out/out.mpg ]] || fail "a shortened output was left"
    expect_clean "$work/out"
  done
  ;;

input_cut_in_skipped_stream)
  # A file cut off inside an audio packet, converted video-only (-n): the audio is skipped, yet
  # the cut means pictures are lost, so the run must not report a shorter output as done.
  clip full.avi 4 160x120
  mkdir "$work/out"
  cut=$(ffprobe -v error -select_streams a -show_entries packet=pos,size -of default=nw=1 \
    "$work/full.avi" | awk -F= '$1 == "size" { size = $2 } $1 == "pos" && ++n == 50 {
      print $2 + int(size / 2) }')
  [[ -n $cut ]] || fail "ffprobe found no audio packet to cut"
  head -c "$cut" "$work/full.avi" >"$work/in.avi"
  sum=$(checksum "$work/in.avi")
  encode -n "$work/in.avi" "$work/out/out.m1v"
  expect 2 "輸入檔 $work/in.avi"
  grep -qF -- "-e" "$work/err" || fail "message does not suggest -e"
  [[ -z $(ls -A "$work/out") ]] || fail "output or temporary file left"
  # With -e the damage is skipped and counted.
  encode -e -n "$work/in.avi" "$work/out/out.m1v"
  expect 0 "個輸入錯誤"
  [[ $(checksum "$work/in.avi") == "$sum" ]] || fail "input changed"
  ;;

output_is_input)
  # An AVI named .mpg, so that the output derived from its name is the input itself.
  clip in.avi 1 160x120
  mv "$work/in.avi" "$work/in.mpg"
  sum=$(checksum "$work/in.mpg")
  mkdir "$work/out" "$work/real"
  ln -s "$work/in.mpg" "$work/out/symlink.mpg"
  ln "$work/in.mpg" "$work/out/hardlink.mpg"
  ln -s "$work" "$work/folder-link"
  mv "$work/in.mpg" "$work/real/in.mpg" && ln -s "$work/real/in.mpg" "$work/in.mpg"
  # name of the output | why it is the input
  while IFS='|' read -r output why; do
    encode --overwrite -n "$work/real/in.mpg" "$output"
    expect 3 "就是輸入檔"
    [[ $(checksum "$work/real/in.mpg") == "$sum" ]] || fail "input changed ($why)"
    expect_clean "$work/out"
    expect_clean "$work/real"
    expect_clean "$work"
  done <<CASES
$work/real/in.mpg|the same path
$work/out/symlink.mpg|a symbolic link to the input
$work/out/hardlink.mpg|a hard link to the input
$work/folder-link/real/in.mpg|a path through a linked folder
$work/in.mpg|a symbolic link to the input's folder entry
|derived from the input's name (.mpg)
CASES
  [[ -L $work/out/symlink.mpg && $(stat -c %h "$work/real/in.mpg") == 2 ]] ||
    fail "a link to the input was replaced"
  ;;

window_program_missing)
  # A copy of velmora1 with no window program where it looks for one: the show mode must say so
  # and fail, not convert unseen on the terminal.
  clip in.avi 1 160x120
  sum=$(checksum "$work/in.avi")
  mkdir "$work/bin" "$work/out"
  cp "$velmora1" "$work/bin/velmora1"
  velmora1=$work/bin/velmora1
  VELMORA_SHOW_MODE=5 QT_QPA_PLATFORM=offscreen encode "$work/in.avi" "$work/out/out.mpg"
  expect 4 "無法開啟進度視窗"
  grep -qF "velmora1-window" "$work/err" || fail "message does not name the window program"
  [[ -z $(ls -A "$work/out") ]] || fail "converted without the window"
  [[ $(checksum "$work/in.avi") == "$sum" ]] || fail "input changed"
  ;;

*)
  fail "unknown case"
  ;;
esac
echo "PASS ($case)"
