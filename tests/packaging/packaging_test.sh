#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packaging tests: the Debian package, an install into a DESTDIR, the man pages and the bash
# completions, checked on what the build tree holds. CTest runs one case a test:
#   packaging_test.sh CASE BUILD_DIR SOURCE_DIR VERSION PROGRAM...
# CASE is package, install or completion; the PROGRAMs are those built in this tree.
set -euo pipefail

case_name=${1:?usage: packaging_test.sh CASE BUILD_DIR SOURCE_DIR VERSION PROGRAM...}
build=$(cd "${2:?}" && pwd) source=$(cd "${3:?}" && pwd) version=${4:?}
shift 4
programs=("$@")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-packaging.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
has_program() {
  local p
  for p in "${programs[@]}"; do [[ $p == "$1" ]] && return 0; done
  return 1
}

# What the package and the install must hold, relative to the prefix /usr: the programs with
# their man pages, the recorder's unit, the completions of the programs with options, and the
# documents.
expected_files() {
  local p
  for p in "${programs[@]}"; do
    echo "usr/bin/$p"
    echo "usr/share/man/man1/$p.1.gz"
    [[ $p == veltrano ]] || echo "usr/share/bash-completion/completions/$p"
  done
  if has_program veltrano-record && [[ -f $source/contrib/veltrano-record@.service.in ]]; then
    echo "usr/lib/systemd/system/veltrano-record@.service"
  fi
  if has_program veltrano-serve; then
    echo "usr/lib/systemd/system/veltrano-serve.service"
  fi
  # The modules the programs load when they draw, use libsigrok or open a capture.
  echo usr/lib/veltrano/modules/veltrano-draw.so
  echo usr/lib/veltrano/modules/veltrano-sigrok.so
  echo usr/lib/veltrano/modules/veltrano-pcap.so
  if [[ -d $source/contrib/sigrok/veltrano ]]; then
    local file
    for file in __init__.py pd.py tables.py; do
      echo "usr/share/libsigrokdecode/decoders/veltrano/$file"
    done
  fi
  # The shipped variants of the signalling systems.
  local variant
  for variant in "$source"/data/systems/*.json; do
    echo "usr/share/veltrano/systems/$(basename "$variant")"
  done
  echo usr/share/doc/veltrano/README.md
  echo usr/share/doc/veltrano/copyright
  echo usr/share/doc/veltrano/changelog.Debian.gz
  echo usr/share/doc/veltrano/examples/r2-call.trace
  echo usr/share/doc/veltrano/examples/cl-ocl-dialling.trace
}

# A man page formats without a single warning from man and groff.
check_man_page() {
  local page=$1 warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    fail "man could not format $page"
  [[ -z $warnings ]] || fail "man warns on $page: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME' ||
    fail "$page has no NAME section"
}

case_package() {
  (cd "$build" && cpack -B "$scratch" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log" >&2
    fail "cpack failed"
    return
  }
  local debs=("$scratch"/veltrano_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { fail "no single package: ${debs[*]}"; return; }
  local deb=${debs[0]} arch
  arch=$(dpkg --print-architecture)
  [[ $(basename "$deb") == "veltrano_${version}-1_${arch}.deb" ]] || fail "package name $deb"

  # The control fields.
  local field value
  for field in Package:veltrano "Version:$version-1" "Architecture:$arch" Section:comm; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [[ $value == "${field#*:}" ]] || fail "${field%%:*} is '$value', not '${field#*:}'"
  done
  for field in Maintainer Description Depends; do
    [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "no $field"
  done
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends lacks the C library (shlibdeps)"
  [[ $(dpkg-deb -f "$deb" Description | wc -l) -gt 2 ]] || fail "no long description"
  # No maintainer scripts.
  dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq 'inst$|rm$' && fail "maintainer scripts"

  # The file list, owned by root.
  dpkg-deb -c "$deb" >"$scratch/contents"
  local path
  while read -r path; do
    grep -q " \./$path\$" "$scratch/contents" || fail "the package lacks /$path"
  done < <(expected_files)
  awk '$2 != "root/root"' "$scratch/contents" | grep . && fail "files not owned by root"

  # lintian: no error. The warnings and notes that remain are in docs/architecture.md.
  lintian --allow-root --fail-on error --info "$deb" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian failed"
  if grep -q '^E:' "$scratch/lintian.log" || [[ $failures -gt 0 ]]; then
    cat "$scratch/lintian.log" >&2
    grep -q '^E:' "$scratch/lintian.log" && fail "lintian reports errors"
  fi
  # What it still says, for the log of the test.
  grep -E '^[WI]:' "$scratch/lintian.log" | sort -u || true
}

case_install() {
  local root=$scratch/root
  DESTDIR=$root cmake --install "$build" --prefix /usr --strip >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
    return
  }
  local path
  while read -r path; do
    [[ -e $root/$path ]] || fail "the install lacks /$path"
  done < <(expected_files)
  # The unit starts the recorder where the install put it.
  local unit=$root/usr/lib/systemd/system/veltrano-record@.service
  if [[ -f $unit ]]; then
    grep -q '^ExecStart=/usr/bin/veltrano-record ' "$unit" || fail "the unit does not start /usr/bin/veltrano-record"
  fi
  unit=$root/usr/lib/systemd/system/veltrano-serve.service
  if [[ -f $unit ]]; then
    grep -q '^ExecStart=/usr/bin/veltrano-serve ' "$unit" || fail "the unit does not start /usr/bin/veltrano-serve"
  fi

  # sigrok-cli finds the installed protocol decoder where the install put it.
  local decoders=$root/usr/share/libsigrokdecode/decoders
  if [[ -d $decoders/veltrano ]] && command -v sigrok-cli >/dev/null; then
    SIGROKDECODE_DIR=$decoders sigrok-cli -L 2>/dev/null |
      grep '^ *veltrano  *Telephone trunk line signalling' >/dev/null ||
      fail "sigrok-cli does not find the installed decoder"
  fi

  # The monitor on the demo line: the two replies, then a key that ends the capture.
  local drive_c=$scratch/drive-c
  mkdir -p "$drive_c/DECODE"
  printf 'r1\r1\rx' >"$scratch/replies"
  VELTRANO_DRIVE_C=$drive_c VELTRANO_PORT=demo "$root/usr/bin/veltrano" \
    <"$scratch/replies" >"$scratch/demo.out" 2>"$scratch/demo.err" ||
    fail "the installed monitor exits $? on the demo line: $(cat "$scratch/demo.err")"
  [[ -s $drive_c/DECODE/R1.TXT ]] || fail "the demo run wrote no log file"
  grep -q 'R2_DIGITAL_INTNAT' "$drive_c/DECODE/R1.TXT" || fail "the demo log has no R2 heading"

  # The installed example traces are traces the installed monitor accepts (a malformed one
  # refuses the start with exit 2).
  local trace
  for trace in "$root"/usr/share/doc/veltrano/examples/*.trace; do
    printf 'x\r1\rx' >"$scratch/replies"
    VELTRANO_DRIVE_C=$drive_c VELTRANO_PORT=replay:$trace "$root/usr/bin/veltrano" \
      <"$scratch/replies" >/dev/null 2>"$scratch/replay.err" ||
      fail "the monitor refuses $(basename "$trace"): $(cat "$scratch/replay.err")"
  done

  # The installed analysis finds the installed modules: it draws, writes a session file and
  # reads it back.
  if has_program veltrano-analyze; then
    local example=$root/usr/share/doc/veltrano/examples/r2-call.trace
    local analyze=$root/usr/bin/veltrano-analyze
    "$analyze" --system 1 --diagram "$scratch/call.svg" "$example" >/dev/null \
      2>"$scratch/draw.err" && [[ -s $scratch/call.svg ]] ||
      fail "the installed analysis does not draw: $(cat "$scratch/draw.err")"
    "$analyze" --system 1 --format sr -o "$scratch/call.sr" "$example" 2>"$scratch/sr.err" &&
      "$analyze" --system 1 "$scratch/call.sr" >/dev/null 2>>"$scratch/sr.err" ||
      fail "the installed analysis does not write and read a session file:" \
        "$(cat "$scratch/sr.err")"
    # It finds the shipped variants of the signalling systems where the install put them.
    "$analyze" --system r2-ack00 "$example" >/dev/null 2>"$scratch/variant.err" ||
      fail "the installed analysis does not find its variant r2-ack00: $(cat "$scratch/variant.err")"
  fi

  # The programs run and carry the project's version.
  local p out
  for p in "${programs[@]}"; do
    out=$("$root/usr/bin/$p" --version 2>&1) || fail "$p --version exits $?"
    grep -qF -- "$version" <<<"$out" || fail "$p --version says '$out', not $version"
    "$root/usr/bin/$p" --help >/dev/null 2>&1 || fail "$p --help exits $?"
  done

  # Every installed man page, and every page the build made (those of programs still to come
  # included), formats without a warning.
  for path in "$root"/usr/share/man/man1/*.1.gz "$build"/man/*.1; do
    check_man_page "$path"
  done
}

# Completes LINE with the completion in FILE as bash does at the end of the line: the words
# split at blanks, each ':' or '=' a word of its own (COMP_WORDBREAKS); prints the candidates.
complete_line() {
  local file=$1 line=$2
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    line=$2
    COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=() word=
    for ((i = 0; i < ${#line}; i++)); do
      c=${line:i:1}
      case $c in
        " ") [[ -n $word ]] && COMP_WORDS+=("$word"); word= ;;
        ":" | "=") [[ -n $word ]] && COMP_WORDS+=("$word"); COMP_WORDS+=("$c"); word= ;;
        *) word+=$c ;;
      esac
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    fn=$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \([^ ]*\).*/\1/p")
    "$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" \
      2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' complete_line "$file" "$line"
}

# The options a completion offers: its list for a word that starts with '-'.
completion_options() {
  local program=$1
  complete_line "$source/contrib/bash-completion/$program" "$program -" | tr ' ' '\n' | grep .
}

case_completion() {
  local dir=$source/contrib/bash-completion
  mkdir -p "$scratch/work/day" && touch "$scratch/work/day.trace" "$scratch/work/call.png" \
    "$scratch/work/call.txt"
  cd "$scratch/work"
  # program | line | the candidates, sorted
  local cases=(
    "veltrano-record|veltrano-record --|--append --daily --help --port --trunk --version"
    "veltrano-record|veltrano-record --port |demo e1raw: gpio: parport parport: play: replay: satop-live: satop: serial: sigrok:"
    "veltrano-record|veltrano-record --port satop:da|day day.trace"
    "veltrano-record|veltrano-record --port re|replay:"
    "veltrano-record|veltrano-record --port satop:day.trace,|day.trace,bwd= day.trace,channel= day.trace,fwd="
    "veltrano-record|veltrano-record --port satop-live:lo,f|lo,fwd="
    "veltrano-record|veltrano-record --port e1raw:day.trace,da|day.trace,day day.trace,day.trace"
    "veltrano-record|veltrano-record --port e1raw:day.trace,day.trace,s|day.trace,day.trace,start="
    "veltrano-analyze|veltrano-analyze --port satop:day.trace,c|day.trace,channel="
    "veltrano-analyze|veltrano-analyze --port e1raw:day.trace,day.trace,|day.trace,day.trace,channel= day.trace,day.trace,start="
    "veltrano-record|veltrano-record --port sigrok:f|fx2lafw"
    "veltrano-record|veltrano-record --port sigrok:demo,r|demo,rate="
    "veltrano-record|veltrano-record --port replay:da|day day.trace"
    "veltrano-record|veltrano-record --port play:day.|day.trace"
    "veltrano-record|veltrano-record --daily d|day"
    "veltrano-record|veltrano-record --port demo c|call.png call.txt"
    "veltrano-analyze|veltrano-analyze --f|--findings-only --follow --format --from"
    "veltrano-analyze|veltrano-analyze --format |calls-csv csv jsonl report sr vcd"
    "veltrano-analyze|veltrano-analyze --format=j|jsonl"
    "veltrano-analyze|veltrano-analyze --system |1 2 3 cl day r2 r2-ack00 tcl"
    "veltrano-analyze|veltrano-analyze --system r2|r2 r2-ack00"
    "veltrano-analyze|veltrano-analyze --timescale 1|100us 10us 1ms 1us"
    "veltrano-analyze|veltrano-analyze --diagram c|call.png"
    "veltrano-analyze|veltrano-analyze --limit re|release-guard="
    "veltrano-analyze|veltrano-analyze --limit b|blocking= break-max= break-min="
    "veltrano-analyze|veltrano-analyze --limit=se|seizure-ack="
    "veltrano-analyze|veltrano-analyze -o c|call.png call.txt"
    "veltrano-analyze|veltrano-analyze --output c|call.png call.txt"
    "veltrano-analyze|veltrano-analyze --s|--samplerate --size --strict --system"
    "veltrano-analyze|veltrano-analyze --size |"
    "veltrano-analyze|veltrano-analyze --system 1 da|day day.trace"
    "veltrano-serve|veltrano-serve --|--help --limit --listen --max-connections --name --system --version"
    "veltrano-serve|veltrano-serve --system |1 2 3 cl day r2 r2-ack00 tcl"
    "veltrano-serve|veltrano-serve --listen |"
    "veltrano-serve|veltrano-serve --system 1 da|day day.trace"
  )
  local entry program line expected got
  for entry in "${cases[@]}"; do
    IFS='|' read -r program line expected <<<"$entry"
    got=$(complete_line "$dir/$program" "$line")
    [[ ${got% } == "$expected" ]] || fail "'$line' completes to '${got% }', not '$expected'"
  done

  # Each option a completion offers is one its man page documents and, once the program is in
  # this tree, one its --help names.
  local option help
  for program in veltrano-record veltrano-analyze veltrano-serve; do
    for option in $(completion_options "$program"); do
      grep -qF -- "**${option//-/\\-}" "$source/man/$program.1.md" ||
        grep -qF -- "**$option**" "$source/man/$program.1.md" ||
        fail "man/$program.1.md does not document $option"
    done
    has_program "$program" || continue
    help=$("$build/$program" --help 2>&1) || true
    for option in $(completion_options "$program"); do
      grep -qE -- "(^|[ ,])$option([ ,=]|\$)" <<<"$help" || fail "$program --help lacks $option"
    done
    # And the other way: every long option --help lists is offered and documented.
    for option in $(grep -oE -- "^ +(-[a-zA-Z],)?--[a-z-]+" <<<"$help" | grep -oE -- "--[a-z-]+"); do
      completion_options "$program" | grep -qxF -- "$option" ||
        fail "the completion of $program lacks $option"
      grep -qF -- "**${option//-/\\-}" "$source/man/$program.1.md" ||
        fail "man/$program.1.md does not document $option"
    done
  done
}

"case_$case_name"
if [[ $failures -gt 0 ]]; then
  echo "$case_name: $failures failure(s)" >&2
  exit 1
fi
echo "$case_name: passed"
