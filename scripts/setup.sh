#!/usr/bin/env bash
# Installs the Debian packages a make command needs: `run` what building and running the program
# need, `test` the test tools as well, `bench` the bench's tools as well. Quiet when they are all
# there. It never removes a package or replaces one with another: where apt would, it stops before
# changing anything and says which packages, and why. apt may upgrade one to the version a new
# package needs. Every stop ends with a line that says why and what to do.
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
# pulseaudio: the bench runs the daemon itself, privately, for its PulseAudio rows. The package
# also starts a PulseAudio server at every login (a user service, and an autostart entry in
# desktop sessions), which is said when it is installed. Installed only where that removes
# nothing: on a desktop whose sound server is PipeWire it would replace it, and the bench leaves
# its PulseAudio rows out there.
bench_optional=(pulseaudio)

case $command_ in
  run) wanted=("${run_packages[@]}"); optional=() ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}"); optional=() ;;
  bench) wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"); optional=("${bench_optional[@]}") ;;
  *) echo "setup: usage: $0 run|test|bench" >&2; exit 2 ;;
esac

say() { echo "setup: $*"; }
fail() { echo "setup: $*" >&2; exit 1; }
status() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null; }

as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo "
# How to release held packages, and what comes then.
unhold() { echo "run \`${as_root}apt-mark unhold $*\`, then \`make $command_\` again."; }

# A held package ("hold ok installed") is as installed as any other. One held by the user
# (`apt-mark hold`) and not installed, apt-get -y does not install.
missing=() optional_missing=() held_missing=() told=" "
for p in "${wanted[@]}"; do
  s=$(status "$p")
  [[ $s == *" ok installed" ]] && continue
  missing+=("$p")
  [[ $s != "hold "* ]] || held_missing+=("$p")
done
for p in "${optional[@]}"; do
  s=$(status "$p")
  [[ $s == *" ok installed" ]] && continue
  if [[ $s == "hold "* ]]; then
    told+="$p "
    say "$p is left out: it is held (apt-mark hold) and not installed. What needs it is left out of \`make $command_\`."
  else
    optional_missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ ${#optional_missing[@]} -eq 0 ] && exit 0

# Said before anything else is asked: apt would only find it out once it installs.
[ ${#held_missing[@]} -eq 0 ] ||
  fail "\`make $command_\` needs ${held_missing[*]}, held (apt-mark hold) and not installed, and apt changes no held package unasked. To release them, $(unhold "${held_missing[@]}") Nothing was installed."

command -v apt-get >/dev/null ||
  fail "\`make $command_\` needs ${missing[*]} ${optional_missing[*]}; this set-up installs with apt-get, as on Debian 12: install them by hand."
export DEBIAN_FRONTEND=noninteractive
out=$(mktemp) ||
  fail "cannot make a temporary file in ${TMPDIR:-/tmp}: make room there, or name a writable folder in TMPDIR, and run \`make $command_\` again. Nothing was installed."
trap 'rm -f "$out"' EXIT

# apt's own words, indented under ours: of many, the first and the last few and how many there were,
# so that the cause, which apt says last, shows without scrolling.
show() {
  local lines
  lines=$(sed -n '$=' "$1")
  if [ "${lines:-0}" -le 14 ]; then
    sed 's/^/  apt: /' "$1"
  else
    sed -n '1,4s/^/  apt: /p' "$1"
    echo "  apt: [... $((lines - 10)) lines left out of $lines ...]"
    sed -n "$((lines - 5)),\$s/^/  apt: /p" "$1"
  fi
}
# Simulates installing `$@`, which takes no root and changes nothing; apt's plan is left in $out.
simulate() { apt-get -s install --no-install-recommends "$@" >"$out" 2>&1; }
removed() { sed -n 's/^\(Remv\|Purg\) \([^ ]*\).*/\2/p' "$out" | tr '\n' ' '; }
# The held packages that apt's words in $out name among the dependencies it cannot meet.
held_named() {
  local holds
  holds=$(apt-mark showhold 2>/dev/null)
  [ -n "$holds" ] || return 0
  sed -n '/^The following packages have unmet dependencies:/,$p' "$out" |
    tr -s ' \t:(),' '\n' | grep -Fx -f <(echo "$holds") | awk '!seen[$0]++' | tr '\n' ' '
}

# The optional packages that would remove others are left out, and said so once.
accepted=()
take_optional() {
  accepted=()
  for p in "${optional_missing[@]}"; do
    if simulate "$p" && [ -z "$(removed)" ]; then
      accepted+=("$p")
    elif [[ $told != *" $p "* ]]; then
      told+="$p "
      if [ -n "$(removed)" ]; then
        say "$p is left out: installing it would remove $(removed)(apt removes what conflicts with it, and what needs those). What needs it is left out of \`make $command_\`."
      elif holds=$(held_named) && [ -n "$holds" ]; then
        say "$p is left out: it needs packages held (apt-mark hold), which apt neither installs nor changes: ${holds% }. What needs it is left out of \`make $command_\`."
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
if [ -n "$as_root" ]; then
  command -v sudo >/dev/null ||
    fail "installing them takes root: run \`make $command_\` as root, or install sudo. Nothing was installed."
  sudo=(sudo)
fi

# Why apt failed, from what it said, where that is a reason of the machine's, with what to do;
# none of these leaves anything changed.
lists_stale=""
why_failed() {
  if grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$1"; then
    echo "another program is installing packages right now (apt's lock is held); run \`make $command_\` again once it has finished."
  elif grep -qE 'Temporary failure resolving|Could not resolve|Failed to fetch|Unable to fetch|Network is unreachable|Could not connect' "$1" ||
       { [ -n "$lists_stale" ] && grep -qE 'Unable to locate package|has no installation candidate' "$1"; }; then
    echo "the package archive could not be reached (is the network down?); run \`make $command_\` again once it can be."
  elif grep -qE 'not in the sudoers|incorrect password|a password is required|a terminal is required' "$1"; then
    echo "sudo did not let this user install packages; run \`make $command_\` as root."
  fi
}

say "updating the package lists: ${as_root}apt-get update"
if ! "${sudo[@]}" apt-get -q update >"$out" 2>&1; then
  show "$out"
  reason=$(why_failed "$out")
  fail "${reason:-apt could not update its package lists (what it said is above): mend what it names and run \`make $command_\` again.} Nothing was installed."
fi
if grep -qE '^W: (Failed to fetch|Some index files failed)' "$out"; then
  show "$out"
  lists_stale=yes
  say "apt could not update every package list (is the network down?), and goes on with the lists it has: where it cannot fetch the packages either, it stops below, having installed nothing."
fi

# The lists may have changed what an install brings.
take_optional
missing+=("${accepted[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0
if ! simulate "${missing[@]}"; then
  show "$out"
  holds=$(held_named)
  [ -z "$holds" ] ||
    fail "apt cannot install ${missing[*]}: they need packages held (apt-mark hold), which apt neither installs nor changes: ${holds% }. To release them, $(unhold $holds) Nothing was installed."
  reason=$(why_failed "$out")
  fail "${reason:-apt cannot install ${missing[*]} (what it said is above): mend what it names and run \`make $command_\` again.} Nothing was installed."
fi
if [ -n "$(removed)" ]; then
  echo "setup: installing ${missing[*]} would remove $(removed)(apt removes what conflicts with a package it installs, and what needs those):" >&2
  for p in "${missing[@]}"; do
    simulate "$p" && [ -n "$(removed)" ] && echo "setup:   $p alone would remove $(removed)" >&2
  done
  fail "this set-up never removes or replaces a package, so nothing was installed or removed: install them yourself where you mean apt to remove those."
fi
say "apt-get installs: $(sed -n 's/^Inst \([^ ]*\) (.*/\1/p' "$out" | tr '\n' ' ')"
upgraded=$(sed -n 's/^Inst \([^ ]*\) \[.*/\1/p' "$out" | tr '\n' ' ')
[ -z "$upgraded" ] || say "and upgrades, to the versions those need: $upgraded"
[[ " ${missing[*]} " != *" pulseaudio "* ]] ||
  say "pulseaudio also starts a PulseAudio server at every login of every user but root (a user service, and an autostart entry in desktop sessions); the bench runs one of its own and uses none of those."

# Every package is fetched before any is unpacked, so that a network that fails midway leaves
# nothing half-installed; then the install needs no network. --no-remove: should apt still find
# something to remove, it stops instead.
apt_install=(apt-get -q install -y --no-install-recommends --no-remove)
say "fetching them all before installing any (apt's words follow once it is through): ${as_root}${apt_install[*]} --download-only"
if ! "${sudo[@]}" "${apt_install[@]}" --download-only "${missing[@]}" >"$out" 2>&1; then
  show "$out"
  reason=$(why_failed "$out")
  fail "${reason:-apt could not fetch ${missing[*]} (what it said is above): mend what it names and run \`make $command_\` again.} apt unpacks nothing before it has every package, so nothing was installed."
fi
show "$out"
if ! "${sudo[@]}" "${apt_install[@]}" "${missing[@]}" 2>&1 | tee "$out"; then
  reason=$(why_failed "$out")
  [ -z "$reason" ] ||
    fail "$reason apt unpacks nothing before it has every package and the lock, so nothing was installed."
  fail "apt failed while installing ${missing[*]} (what it said is above): once that is mended, \`${as_root}dpkg --configure -a\` finishes what it left half-installed (\`dpkg --audit\` names it); then run \`make $command_\` again."
fi
say "installed: ${missing[*]}"
