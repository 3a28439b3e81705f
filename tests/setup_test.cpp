// The set-up script run against stand-ins for apt-get, dpkg-query, id and sudo that keep a package
// set in a file, as a user's desktop or a fresh machine holds one: what it installs for each
// command, and that it never removes or replaces a package.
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
// "package: what installing it removes".
const char* kAptGet = R"sh(#!/bin/bash
state=$STANDIN_STATE
echo "apt-get $*" >> "$state/log"
simulate=no noremove=no update=no pkgs=()
for a in "$@"; do
  case $a in
    -s) simulate=yes ;;
    --no-remove) noremove=yes ;;
    update) update=yes ;;
    install|-q|-y|--no-install-recommends) ;;
    *) pkgs+=("$a") ;;
  esac
done
if [ $update = yes ]; then
  case $STANDIN_UPDATE in
    lock) echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2; exit 100 ;;
    offline) echo "W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'"
             echo "W: Some index files failed to download. They have been ignored, or old ones used instead."; exit 0 ;;
    *) echo "Hit:1 http://deb.debian.org/debian bookworm InRelease"; exit 0 ;;
  esac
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
  offline) echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/x/x.deb  Temporary failure resolving 'deb.debian.org'" >&2
           echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?" >&2; exit 100 ;;
esac
if [ ${#remv[@]} -gt 0 ]; then
  [ $noremove = yes ] && { echo "E: Packages need to be removed but remove is disabled." >&2; exit 100; }
  for r in "${remv[@]}"; do sed -i "/^$r\$/d" "$state/installed"; done
fi
for p in "${pkgs[@]}"; do echo "Setting up $p (1.0) ..."; echo "$p" >> "$state/installed"; done
)sh";
const char* kDpkgQuery = R"sh(#!/bin/bash
p=${!#}
grep -qx "$p" "$STANDIN_STATE/held" && { printf 'hold ok installed'; exit 0; }
grep -qx "$p" "$STANDIN_STATE/installed" && { printf 'install ok installed'; exit 0; }
echo "dpkg-query: no packages found matching $p" >&2; exit 1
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
    std::vector<std::string> removes; // "package: what installing it removes"
    bool root = true;
    bool sudo = false;      // sudo is there
    std::string sudoMode;   // "refuses"
    std::string update;     // "lock", "offline"
    std::string install;    // "lock", "offline"
};

struct Ran {
    int status = -1;
    std::string said;                  // stdout and stderr together
    std::vector<std::string> aptCalls; // every apt-get and sudo call, in order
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
    for (const char* tool : {"bash", "env", "grep", "sed", "tr", "tee", "mktemp", "rm", "cat"}) {
        const QString found = QStandardPaths::findExecutable(tool);
        EXPECT_FALSE(found.isEmpty()) << tool;
        fs::create_symlink(found.toStdString(), bin / tool);
    }
    write(bin / "apt-get", kAptGet, true);
    write(bin / "dpkg-query", kDpkgQuery, true);
    write(bin / "id", kId, true);
    if (m.sudo)
        write(bin / "sudo", kSudo, true);
    std::string installed, held, removes;
    for (const std::string& p : m.installed)
        installed += p + "\n";
    for (const std::string& p : m.held)
        held += p + "\n";
    for (const std::string& r : m.removes)
        removes += r + "\n";
    write(state / "installed", installed);
    write(state / "held", held);
    write(state / "removes", removes);
    write(state / "log", "");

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

// The real installs asked of apt, apart from simulations and list updates.
std::vector<std::string> installs(const Ran& ran)
{
    std::vector<std::string> out;
    for (const std::string& call : ran.aptCalls)
        if (call.starts_with("apt-get") && call.find(" install ") != std::string::npos && call.find(" -s ") == std::string::npos)
            out.push_back(call);
    return out;
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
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
    for (const std::string& p : kBenchPackages)
        EXPECT_TRUE(ran.after.contains(p)) << p;

    // A package the command needs that would remove one: it stops before changing anything, and
    // says which package would remove which.
    gnome.removes.push_back("libsdl2-dev: pipewire-audio gnome-core");
    for (const char* command : {"run", "test", "bench"}) {
        SCOPED_TRACE(command);
        ran = runSetup(gnome, command);
        EXPECT_NE(ran.status, 0) << ran.said;
        EXPECT_TRUE(has(ran.said, "libsdl2-dev alone would remove pipewire-audio gnome-core")) << ran.said;
        EXPECT_TRUE(has(ran.said, "nothing was installed or removed")) << ran.said;
        EXPECT_TRUE(installs(ran).empty()) << ran.said;
        EXPECT_EQ(ran.after, ran.before);
    }
}

TEST(Setup, WhereItCannotInstallItSaysWhyAndChangesNothing)
{
    const auto machine = [](auto change) { return test::made<Machine>(change); };
    const struct {
        const char* what;
        Machine machine;
        std::string says;
    } cases[] = {
        {"no root and no sudo", machine([](Machine& m) { m.root = false; }), "run `make run` as root, or install sudo"},
        {"sudo refuses the user", machine([](Machine& m) { m.root = false, m.sudo = true, m.sudoMode = "refuses"; }),
         "sudo did not let this user install packages"},
        {"another install holds apt's lists", machine([](Machine& m) { m.update = "lock"; }),
         "another program is installing packages right now"},
        {"another install holds dpkg", machine([](Machine& m) { m.install = "lock"; }),
         "another program is installing packages right now"},
        {"no network", machine([](Machine& m) { m.update = "offline", m.install = "offline"; }),
         "the package archive could not be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = runSetup(c.machine, "run");
        EXPECT_NE(ran.status, 0) << ran.said;
        EXPECT_TRUE(has(ran.said, c.says)) << ran.said;
        EXPECT_TRUE(has(ran.said, "nothing was installed") || has(ran.said, "Nothing was installed")) << ran.said;
        EXPECT_EQ(ran.after, ran.before);
    }
    // With sudo, a user who may use it installs through it.
    const Ran ran = runSetup(machine([](Machine& m) { m.root = false, m.sudo = true; }), "run");
    EXPECT_EQ(ran.status, 0) << ran.said;
    ASSERT_FALSE(ran.aptCalls.empty());
    EXPECT_TRUE(std::any_of(ran.aptCalls.begin(), ran.aptCalls.end(),
                            [](const std::string& c) { return c.starts_with("sudo apt-get -q install"); }))
        << ::testing::PrintToString(ran.aptCalls);
}

} // namespace
} // namespace quorvel
