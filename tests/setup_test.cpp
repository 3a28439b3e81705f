// The set-up script run against stand-ins for apt-get, apt-mark, dpkg-query, id and sudo that keep a
// package set in a file, as a user's desktop or a fresh machine holds one: what it installs for each
// command, that it never removes or replaces a package, and that each stop says why and what to do.
#include "support/made.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kRunPackages = {"g++",        "cmake",       "make",          "pkg-config",
                                               "qt6-base-dev", "qt6-svg-dev", "libgl-dev",     "libxcb1-dev",
                                               "libsdl2-dev", "libmpg123-dev", "libmp3lame-dev", "fonts-dejavu-core"};
const std::vector<std::string> kTestPackages = {"googletest", "libgtest-dev"};
const std::vector<std::string> kBenchPackages = {"xvfb", "pulseaudio-utils", "pipewire-bin"};
// Debian 12's GNOME desktop: its sound server is PipeWire, which the PulseAudio server would replace.
const std::vector<std::string> kGnomeDesktop = {"gnome-core", "task-gnome-desktop", "pipewire", "pipewire-audio",
                                                "pipewire-pulse", "pipewire-alsa", "wireplumber"};
const std::string kPulseReplacesPipeWire = "pulseaudio: pipewire-audio pipewire-alsa gnome-core task-gnome-desktop";

// What the stand-ins do. apt-get's archive installs anything; a line of `removes` reads
// "package: what installing it removes", one of `needs` "package: what it brings along". A held
// package is left as it is, as apt leaves it: named, it is changed only without -y; needed, what
// needs it cannot be installed. Offline, fetching a package fails at length, as apt's does.
const char* kAptGet = R"sh(#!/bin/bash
state=$STANDIN_STATE
echo "apt-get $*" >> "$state/log"
simulate=no noremove=no update=no download=no yes=no pkgs=()
for a in "$@"; do
  case $a in
    -s) simulate=yes ;;
    -y) yes=yes ;;
    --no-remove) noremove=yes ;;
    --download-only) download=yes ;;
    update) update=yes ;;
    install|-q|--no-install-recommends) ;;
    *) pkgs+=("$a") ;;
  esac
done
if [ $update = yes ]; then
  case $STANDIN_UPDATE in
    lock) echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2; exit 100 ;;
    offline) echo "W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'"
             echo "W: Some index files failed to download. They have been ignored, or old ones used instead."; exit 0 ;;
    unsigned) echo "E: The repository 'http://example.org/debian bookworm Release' is not signed." >&2; exit 100 ;;
    *) echo "Hit:1 http://deb.debian.org/debian bookworm InRelease"; exit 0 ;;
  esac
fi
echo "Reading package lists..."
echo "Building dependency tree..."
echo "Reading state information..."
for p in "${pkgs[@]}"; do
  for n in $(sed -n "s/^$p: //p" "$state/needs"); do
    if grep -qx "$n" "$state/held-missing"; then
      echo "The following packages have unmet dependencies:"
      echo " $p : Depends: $n but it is not going to be installed"
      echo "E: Unable to correct problems, you have held broken packages." >&2; exit 100
    fi
    grep -qx "$n" "$state/installed" || [[ " ${pkgs[*]} " == *" $n "* ]] || pkgs+=("$n")
  done
done
changed=()
for p in "${pkgs[@]}"; do grep -qx "$p" "$state/held-missing" && changed+=("$p"); done
if [ ${#changed[@]} -gt 0 ]; then
  echo "The following held packages will be changed:"
  echo "  ${changed[*]}"
  [ $yes = yes ] && { echo "E: Held packages were changed and -y was used without --allow-change-held-packages." >&2; exit 100; }
fi
remv=()
for p in "${pkgs[@]}"; do
  for r in $(sed -n "s/^$p: //p" "$state/removes"); do
    grep -qx "$r" "$state/installed" && [[ " ${remv[*]} " != *" $r "* ]] && remv+=("$r")
  done
done
if [ $simulate = yes ]; then
  for r in "${remv[@]}"; do echo "Remv $r [1.0]"; done
  for p in "${pkgs[@]}"; do grep -qx "$p" "$state/installed" || echo "Inst $p (1.0 Debian:12.11/stable [amd64])"; done
  exit 0
fi
case $STANDIN_INSTALL in
  lock) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2; exit 100 ;;
esac
[ ${#remv[@]} -gt 0 ] && [ $noremove = yes ] && { echo "E: Packages need to be removed but remove is disabled." >&2; exit 100; }
if [ $download = yes ]; then
  n=0
  for p in "${pkgs[@]}"; do
    n=$((n + 1))
    if [ "$STANDIN_INSTALL" = offline ]; then
      echo "Ign:$n http://deb.debian.org/debian bookworm/main amd64 $p amd64 1.0"
      echo "Err:$n http://deb.debian.org/debian bookworm/main amd64 $p amd64 1.0"
      echo "  Temporary failure resolving 'deb.debian.org'"
    else
      echo "Get:$n http://deb.debian.org/debian bookworm/main amd64 $p amd64 1.0 [1000 B]"
      echo "$p" >> "$state/fetched"
    fi
  done
  if [ "$STANDIN_INSTALL" = offline ]; then
    for p in "${pkgs[@]}"; do echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/$p.deb  Temporary failure resolving 'deb.debian.org'" >&2; done
    echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?" >&2; exit 100
  fi
  echo "Download complete and in download only mode"; exit 0
fi
for p in "${pkgs[@]}"; do
  grep -qx "$p" "$state/fetched" || { echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/$p.deb  Temporary failure resolving 'deb.debian.org'" >&2; exit 100; }
done
for r in "${remv[@]}"; do sed -i "/^$r\$/d" "$state/installed"; done
for p in "${pkgs[@]}"; do echo "Setting up $p (1.0) ..."; echo "$p" >> "$state/installed"; done
)sh";
const char* kDpkgQuery = R"sh(#!/bin/bash
p=${!#}
grep -qx "$p" "$STANDIN_STATE/held" && { printf 'hold ok installed'; exit 0; }
grep -qx "$p" "$STANDIN_STATE/held-missing" && { printf 'hold ok not-installed'; exit 0; }
grep -qx "$p" "$STANDIN_STATE/installed" && { printf 'install ok installed'; exit 0; }
echo "dpkg-query: no packages found matching $p" >&2; exit 1
)sh";
const char* kAptMark = R"sh(#!/bin/bash
echo "apt-mark $*" >> "$STANDIN_STATE/log"
[ "$1" = showhold ] && cat "$STANDIN_STATE/held" "$STANDIN_STATE/held-missing"
)sh";
const char* kId = "#!/bin/bash\necho \"$STANDIN_UID\"\n";
const char* kSudo = R"sh(#!/bin/bash
echo "sudo $*" >> "$STANDIN_STATE/log"
[ "$STANDIN_SUDO" = refuses ] && { echo "standin is not in the sudoers file.  This incident will be reported." >&2; exit 1; }
exec "$@"
)sh";

// A machine: its package set and how its apt and sudo behave.
struct Machine {
    std::vector<std::string> installed;
    std::vector<std::string> held; // installed, and held at their version
    std::vector<std::string> heldMissing; // held, and not installed
    std::vector<std::string> removes; // "package: what installing it removes"
    std::vector<std::string> needs;   // "package: what it brings along"
    bool root = true;
    bool sudo = false;      // sudo is there
    std::string sudoMode;   // "refuses"
    std::string update;     // "lock", "offline", "unsigned"
    std::string install;    // "lock", "offline"
};

struct Ran {
    int status = -1;
    std::string said;                  // stdout and stderr together
    std::vector<std::string> aptCalls; // every apt-get, apt-mark and sudo call, in order
    std::set<std::string> before, after;
};

std::string read(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

void write(const fs::path& file, const std::string& text, bool executable = false)
{
    std::ofstream(file) << text;
    if (executable)
        fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Runs the set-up for `command` with nothing on its PATH but the stand-ins and the shell's tools.
Ran runSetup(const Machine& m, const std::string& command)
{
    QTemporaryDir temp;
    const fs::path root = temp.path().toStdString();
    const fs::path bin = root / "bin", state = root / "state";
    fs::create_directories(bin);
    fs::create_directories(state);
    for (const char* tool : {"bash", "env", "grep", "sed", "tr", "tee", "mktemp", "rm", "cat", "awk"}) {
        const QString found = QStandardPaths::findExecutable(tool);
        EXPECT_FALSE(found.isEmpty()) << tool;
        fs::create_symlink(found.toStdString(), bin / tool);
    }
    write(bin / "apt-get", kAptGet, true);
    write(bin / "dpkg-query", kDpkgQuery, true);
    write(bin / "apt-mark", kAptMark, true);
    write(bin / "id", kId, true);
    if (m.sudo)
        write(bin / "sudo", kSudo, true);
    const auto file = [&state](const char* name, const std::vector<std::string>& rows) {
        std::string text;
        for (const std::string& row : rows)
            text += row + "\n";
        write(state / name, text);
    };
    file("installed", m.installed);
    file("held", m.held);
    file("held-missing", m.heldMissing);
    file("removes", m.removes);
    file("needs", m.needs);
    file("fetched", {});
    file("log", {});

    QProcess process;
    QProcessEnvironment env;
    env.insert("PATH", QString::fromStdString(bin.string()));
    env.insert("STANDIN_STATE", QString::fromStdString(state.string()));
    env.insert("STANDIN_UID", m.root ? "0" : "1000");
    env.insert("STANDIN_SUDO", QString::fromStdString(m.sudoMode));
    env.insert("STANDIN_UPDATE", QString::fromStdString(m.update));
    env.insert("STANDIN_INSTALL", QString::fromStdString(m.install));
    env.insert("TMPDIR", temp.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString((bin / "bash").string()), {QStringLiteral(QUORVEL_TEST_SETUP), QString::fromStdString(command)});
    Ran ran;
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << "the set-up did not end";
        return ran;
    }
    ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.said = process.readAll().toStdString();
    ran.aptCalls = lines(read(state / "log"));
    const auto now = lines(read(state / "installed"));
    ran.before = {m.installed.begin(), m.installed.end()};
    ran.after = {now.begin(), now.end()};
    return ran;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The real installs asked of apt, apart from simulations, fetches and list updates.
std::vector<std::string> installs(const Ran& ran)
{
    std::vector<std::string> out;
    for (const std::string& call : ran.aptCalls)
        if (call.starts_with("apt-get") && call.find(" install ") != std::string::npos && call.find(" -s ") == std::string::npos
            && call.find(" --download-only") == std::string::npos)
            out.push_back(call);
    return out;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string lastLine(const Ran& ran)
{
    const std::vector<std::string> said = lines(ran.said);
    return said.empty() ? std::string() : said.back();
}

const std::string kPulseAtLogin = "pulseaudio also starts a PulseAudio server at every login";

// A stop: its last line says why, what to do and that nothing was installed, and nothing was.
void expectStop(const Ran& ran, const std::vector<std::string>& says)
{
    EXPECT_NE(ran.status, 0) << ran.said;
    const std::string last = lastLine(ran);
    EXPECT_TRUE(last.starts_with("setup: ")) << ran.said;
    for (const std::string& part : says)
        EXPECT_TRUE(has(last, part)) << "not in the last line: " << part << "\n" << ran.said;
    EXPECT_TRUE(has(last, "othing was installed")) << ran.said;
    EXPECT_TRUE(installs(ran).empty()) << ran.said;
    EXPECT_EQ(ran.after, ran.before);
}

TEST(Setup, EachCommandInstallsWhatItNeedsAndNothingElse)
{
    // A fresh machine with nothing of the build's.
    const struct {
        std::string command;
        std::vector<std::string> wanted, notWanted;
    } cases[] = {
        {"run", kRunPackages, kTestPackages + kBenchPackages + std::vector<std::string>{"pulseaudio"}},
        {"test", kRunPackages + kTestPackages, kBenchPackages + std::vector<std::string>{"pulseaudio"}},
        {"bench", kRunPackages + kTestPackages + kBenchPackages + std::vector<std::string>{"pulseaudio"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("make " + c.command);
        const Ran ran = runSetup(Machine{}, c.command);
        EXPECT_EQ(ran.status, 0) << ran.said;
        ASSERT_EQ(installs(ran).size(), 1u) << ran.said;
        const std::string call = installs(ran)[0];
        EXPECT_TRUE(has(call, "--no-remove")) << call;
        EXPECT_TRUE(has(call, "--no-install-recommends")) << call;
        for (const std::string& p : c.wanted) {
            EXPECT_TRUE(ran.after.contains(p)) << p;
            EXPECT_TRUE(has(ran.said, p)) << "what it installs is said: " << p << "\n" << ran.said;
        }
        for (const std::string& p : c.notWanted)
            EXPECT_FALSE(ran.after.contains(p)) << p;
        EXPECT_TRUE(has(ran.said, "Setting up")) << "apt's own words are shown\n" << ran.said;
        EXPECT_EQ(has(ran.said, kPulseAtLogin), c.command == "bench") << ran.said;
    }
    // Everything there, also where the user holds a package at its version: nothing is said,
    // nothing asked of apt, no root needed.
    Machine ready;
    ready.installed = kRunPackages + kTestPackages + kBenchPackages + std::vector<std::string>{"pulseaudio"};
    ready.root = false;
    Machine holding = ready;
    std::erase(holding.installed, "libsdl2-dev");
    holding.held = {"libsdl2-dev"};
    for (const Machine& machine : {ready, holding})
        for (const char* command : {"run", "test", "bench"}) {
            const Ran ran = runSetup(machine, command);
            EXPECT_EQ(ran.status, 0) << ran.said;
            EXPECT_EQ(ran.said, "");
            EXPECT_TRUE(ran.aptCalls.empty());
        }
}

TEST(Setup, OnAPipeWireDesktopNothingIsRemovedOrReplaced)
{
    Machine gnome;
    gnome.installed = kGnomeDesktop;
    gnome.removes = {kPulseReplacesPipeWire};

    // The bench leaves the PulseAudio server out, says why, and installs the rest.
    Ran ran = runSetup(gnome, "bench");
    EXPECT_EQ(ran.status, 0) << ran.said;
    EXPECT_TRUE(has(ran.said, "pulseaudio is left out: installing it would remove pipewire-audio pipewire-alsa gnome-core task-gnome-desktop"))
        << ran.said;
    for (const std::string& p : kGnomeDesktop)
        EXPECT_TRUE(ran.after.contains(p)) << p << " was removed";
    EXPECT_FALSE(ran.after.contains("pulseaudio"));
    EXPECT_FALSE(has(ran.said, kPulseAtLogin)) << ran.said;
    for (const std::string& p : kBenchPackages)
        EXPECT_TRUE(ran.after.contains(p)) << p;

    // A package the command needs that would remove one: it stops before changing anything, and
    // says which package would remove which.
    gnome.removes.push_back("libsdl2-dev: pipewire-audio gnome-core");
    for (const char* command : {"run", "test", "bench"}) {
        SCOPED_TRACE(command);
        ran = runSetup(gnome, command);
        EXPECT_TRUE(has(ran.said, "libsdl2-dev alone would remove pipewire-audio gnome-core")) << ran.said;
        expectStop(ran, {"never removes or replaces a package", "nothing was installed or removed",
                         "install them yourself where you mean apt to remove those"});
    }
}

TEST(Setup, WhereItCannotInstallItSaysWhyAndChangesNothing)
{
    const auto machine = [](auto change) { return test::made<Machine>(change); };
    const std::string lock = "another program is installing packages right now (apt's lock is held); run `make run` again once it has finished.";
    const struct {
        const char* what;
        Machine machine;
        std::string says;
    } cases[] = {
        {"no root and no sudo", machine([](Machine& m) { m.root = false; }), "run `make run` as root, or install sudo"},
        {"sudo refuses the user", machine([](Machine& m) { m.root = false, m.sudo = true, m.sudoMode = "refuses"; }),
         "sudo did not let this user install packages; run `make run` as root."},
        {"another install holds apt's lists", machine([](Machine& m) { m.update = "lock"; }), lock},
        {"another install holds dpkg", machine([](Machine& m) { m.install = "lock"; }), lock},
        {"no network", machine([](Machine& m) { m.update = "offline", m.install = "offline"; }),
         "the package archive could not be reached (is the network down?); run `make run` again once it can be."},
        {"apt refuses a package source", machine([](Machine& m) { m.update = "unsigned"; }),
         "apt could not update its package lists (what it said is above): mend what it names and run `make run` again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectStop(runSetup(c.machine, "run"), {c.says});
    }
    // With sudo, a user who may use it installs through it.
    const Ran ran = runSetup(machine([](Machine& m) { m.root = false, m.sudo = true; }), "run");
    EXPECT_EQ(ran.status, 0) << ran.said;
    ASSERT_FALSE(ran.aptCalls.empty());
    EXPECT_TRUE(std::any_of(ran.aptCalls.begin(), ran.aptCalls.end(),
                            [](const std::string& c) { return c.starts_with("sudo apt-get -q install"); }))
        << ::testing::PrintToString(ran.aptCalls);
}

// A package the user holds (apt-mark hold) and that is not installed: apt-get -y installs none, and
// refuses the whole install when one is named. The stop says which are held and how to release
// them, before anything is asked of apt where it can tell alone.
TEST(Setup, HeldPackagesAreNamedWithHowToReleaseThem)
{
    const auto machine = [](auto change) { return test::made<Machine>(change); };
    const struct {
        const char* what;
        Machine machine;
        std::vector<std::string> says;
        bool askedApt; // whether apt was asked anything before the stop
    } cases[] = {
        {"a wanted package held", machine([](Machine& m) { m.heldMissing = {"cmake"}; }),
         {"`make run` needs cmake, held (apt-mark hold) and not installed", "run `apt-mark unhold cmake`, then `make run` again."},
         false},
        {"two, for a user with sudo", machine([](Machine& m) { m.heldMissing = {"cmake", "libgl-dev"}, m.root = false, m.sudo = true; }),
         {"needs cmake libgl-dev, held", "run `sudo apt-mark unhold cmake libgl-dev`, then `make run` again."}, false},
        {"a package a wanted one brings along, held",
         machine([](Machine& m) { m.needs = {"libsdl2-dev: libsdl2-2.0-0"}, m.heldMissing = {"libsdl2-2.0-0"}; }),
         {"apt cannot install", "they need packages held (apt-mark hold), which apt neither installs nor changes: libsdl2-2.0-0",
          "run `apt-mark unhold libsdl2-2.0-0`, then `make run` again."},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = runSetup(c.machine, "run");
        expectStop(ran, c.says);
        EXPECT_EQ(!ran.aptCalls.empty(), c.askedApt) << ::testing::PrintToString(ran.aptCalls);
    }

    // The bench's PulseAudio server, held or bringing along a held package, is left out like one
    // that would remove others; the rest is installed.
    const struct {
        const char* what;
        Machine machine;
        std::string says;
    } optional[] = {
        {"pulseaudio held", machine([](Machine& m) { m.heldMissing = {"pulseaudio"}; }),
         "pulseaudio is left out: it is held (apt-mark hold) and not installed."},
        {"a package it brings along held",
         machine([](Machine& m) { m.needs = {"pulseaudio: libpulse0"}, m.heldMissing = {"libpulse0"}; }),
         "pulseaudio is left out: it needs packages held (apt-mark hold), which apt neither installs nor changes: libpulse0"},
    };
    for (const auto& c : optional) {
        SCOPED_TRACE(c.what);
        const Ran ran = runSetup(c.machine, "bench");
        EXPECT_EQ(ran.status, 0) << ran.said;
        EXPECT_TRUE(has(ran.said, c.says)) << ran.said;
        EXPECT_FALSE(ran.after.contains("pulseaudio"));
        EXPECT_FALSE(has(ran.said, kPulseAtLogin)) << ran.said;
        for (const std::string& p : kBenchPackages)
            EXPECT_TRUE(ran.after.contains(p)) << p;
    }
}

// Without a network, on lists an earlier update left: apt's update only warns, its plan still
// stands, and fetching every package fails at length. That is said before the plan, and of apt's
// many words only the first and the last few show, with their count: the cause is in sight.
TEST(Setup, WithoutANetworkTheCauseShowsWithoutScrolling)
{
    Machine offline;
    offline.update = "offline";
    offline.install = "offline";
    const Ran ran = runSetup(offline, "bench");
    expectStop(ran, {"the package archive could not be reached (is the network down?)",
                     "apt unpacks nothing before it has every package, so nothing was installed."});
    const std::vector<std::string> said = lines(ran.said);
    EXPECT_LE(said.size(), 35u) << ran.said;
    EXPECT_TRUE(has(ran.said, "lines left out of")) << ran.said;
    const auto at = [&](const std::string& part) {
        return std::find_if(said.begin(), said.end(), [&](const std::string& l) { return has(l, part); }) - said.begin();
    };
    EXPECT_LT(at("apt could not update every package list (is the network down?)"), at("apt-get installs:")) << ran.said;
    // apt's last words, the reason, are among the lines shown just above the stop.
    ASSERT_GE(said.size(), 2u);
    EXPECT_TRUE(has(said[said.size() - 2], "E: Unable to fetch some archives")) << ran.said;
}

} // namespace
} // namespace quorvel
