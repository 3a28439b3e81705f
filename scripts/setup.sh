#!/usr/bin/env bash
# Installs the Debian packages a make command needs: `run` what building and running the program
# need, `test` the test tools as well, `bench` the bench's tools as well. Quiet when they are all
# there. It never removes a package or replaces one with another: where apt would, it stops before
# changing anything and says which packages, and why. apt may upgrade one to the version a new
# package needs.
set -uo pipefail
# apt's and sudo's messages are read below: in their own words, whatever the user's language.
export LC_ALL=C

command_=${1:-run}
run_packages=(g++ cmake make pkg-config qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev
  libsdl2-dev libmpg123-dev libmp3lame-dev fonts-dejavu-core)
test_packages=(googletest libgtest-dev)
# xvfb: start-up is timed against a real X server. pulseaudio-utils: parec records what a null
# sink played, pactl asks its server. pipewire-bin: the PipeWire the bench runs for itself. None
# of them starts anything at login.
bench_packages=(xvfb pulseaudio-utils pipewire-bin)
# Installed only where that removes nothing: on a desktop whose sound server is PipeWire it would
# replace it, and the bench leaves its PulseAudio rows out there.
bench_optional=(pulseaudio)

case $command_ in
  run) wanted=("${run_packages[@]}"); optional=() ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}"); optional=() ;;
  bench) wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"); optional=("${bench_optional[@]}") ;;
  *) echo "setup: usage: $0 run|test|bench" >&2; exit 2 ;;
esac

say() { echo "setup: $*"; }
fail() { echo "setup: $*" >&2; exit 1; }
# A held package ("hold ok installed") is as installed as any other.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' ok installed$'; }

missing=() optional_missing=()
for p in "${wanted[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${optional[@]}"; do installed "$p" || optional_missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#optional_missing[@]} -eq 0 ] && exit 0

command -v apt-get >/dev/null ||
  fail "\`make $command_\` needs ${missing[*]} ${optional_missing[*]}; this set-up installs with apt-get, as on Debian 12: install them by hand."
export DEBIAN_FRONTEND=noninteractive
out=$(mktemp) || fail "cannot make a temporary file"
trap 'rm -f "$out"' EXIT

# apt's own words, indented under ours.
show() { sed 's/^/  apt: /' "$1"; }
# Simulates installing `$@`, which takes no root and changes nothing; apt's plan is left in $out.
simulate() { apt-get -s install --no-install-recommends "$@" >"$out" 2>&1; }
removed() { sed -n 's/^\(Remv\|Purg\) \([^ ]*\).*/\2/p' "$out" | tr '\n' ' '; }

# The optional packages that would remove others are left out, and said so once.
accepted=() told=" "
take_optional() {
  accepted=()
  for p in "${optional_missing[@]}"; do
    if simulate "$p" && [ -z "$(removed)" ]; then
      accepted+=("$p")
    elif [[ $told != *" $p "* ]]; then
      told+="$p "
      if [ -n "$(removed)" ]; then
        say "$p is left out: installing it would remove $(removed)(apt removes what conflicts with it, and what needs those). What needs it is left out of \`make $command_\`."
      else
        say "$p is left out: apt cannot install it here. What needs it is left out of \`make $command_\`."
      fi
    fi
  done
}
take_optional
[ ${#missing[@]} -eq 0 ] && [ ${#accepted[@]} -eq 0 ] && exit 0

say "\`make $command_\` needs these packages, which are not installed: ${missing[*]}${accepted[*]:+ ${accepted[*]}}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null ||
    fail "installing them takes root: run \`make $command_\` as root, or install sudo. Nothing was installed."
  sudo=(sudo)
fi

# Why apt failed, from what it said, where that is a reason of the machine's; none of these leaves
# anything changed.
lists_stale=""
why_failed() {
  if grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$1"; then
    echo "another program is installing packages right now (apt's lock is held); run \`make $command_\` again once it has finished."
  elif grep -qE 'Temporary failure resolving|Could not resolve|Failed to fetch|Unable to fetch|Network is unreachable|Could not connect' "$1" ||
       { [ -n "$lists_stale" ] && grep -qE 'Unable to locate package|has no installation candidate' "$1"; }; then
    echo "the package archive could not be reached (is the network down?)."
  elif grep -qE 'not in the sudoers|incorrect password|a password is required|a terminal is required' "$1"; then
    echo "sudo did not let this user install packages; run \`make $command_\` as root."
  fi
}

say "updating the package lists: ${sudo[*]}${sudo:+ }apt-get update"
if ! "${sudo[@]}" apt-get -q update >"$out" 2>&1; then
  show "$out"
  reason=$(why_failed "$out")
  fail "${reason:-apt could not update its package lists.} Nothing was installed."
fi
if grep -qE '^W: (Failed to fetch|Some index files failed)' "$out"; then
  show "$out"
  lists_stale=yes
fi

# The lists may have changed what an install brings.
take_optional
missing+=("${accepted[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0
if ! simulate "${missing[@]}"; then
  show "$out"
  reason=$(why_failed "$out")
  fail "${reason:-apt cannot install ${missing[*]}.} Nothing was installed."
fi
if [ -n "$(removed)" ]; then
  echo "setup: installing ${missing[*]} would remove $(removed)(apt removes what conflicts with a package it installs, and what needs those):" >&2
  for p in "${missing[@]}"; do
    simulate "$p" && [ -n "$(removed)" ] && echo "setup:   $p alone would remove $(removed)" >&2
  done
  fail "this set-up never removes or replaces a package, so nothing was installed or removed."
fi
say "apt-get installs: $(sed -n 's/^Inst \([^ ]*\) (.*/\1/p' "$out" | tr '\n' ' ')"
upgraded=$(sed -n 's/^Inst \([^ ]*\) \[.*/\1/p' "$out" | tr '\n' ' ')
[ -z "$upgraded" ] || say "and upgrades, to the versions those need: $upgraded"

# --no-remove: should apt still find something to remove, it stops instead.
if ! "${sudo[@]}" apt-get -q install -y --no-install-recommends --no-remove "${missing[@]}" 2>&1 | tee "$out"; then
  reason=$(why_failed "$out")
  [ -z "$reason" ] ||
    fail "$reason apt unpacks nothing before it has every package and the lock, so nothing was installed."
  fail "apt failed while installing ${missing[*]} (what it said is above); \`dpkg --audit\` tells what it left half-installed."
fi
say "installed: ${missing[*]}"
