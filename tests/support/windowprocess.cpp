#include "support/windowprocess.h"

#include "support/customcheck.h"
#include "support/rig.h"

#include <QApplication>

#include <grp.h>
#include <unistd.h>

#include <iostream>

namespace quorvel::test {

namespace {

// One field of a reply line: tabs and line ends would split it.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
        out.push_back(unescaped(line.substr(from, tab - from)));
        from = tab + 1;
    }
    out.push_back(unescaped(line.substr(from)));
    return out;
}

} // namespace

WindowProcess::WindowProcess(const std::filesystem::path& programDir, User user)
{
    QStringList arguments{kWindowProcessFlag, QString::fromStdString(programDir.string())};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    if (user == User::Unprivileged) {
        arguments << "nobody";
        // Root's home and runtime folder are not nobody's.
        environment.insert("HOME", "/tmp");
        environment.remove("XDG_RUNTIME_DIR");
    }
    process_.setProcessEnvironment(environment);
    process_.start(QCoreApplication::applicationFilePath(), arguments);
    process_.waitForStarted();
}

WindowProcess::~WindowProcess()
{
    process_.closeWriteChannel();
    if (!process_.waitForFinished(30000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

WindowProcess::Reply WindowProcess::startUp()
{
    send("start");
    return receive();
}

WindowProcess::Reply WindowProcess::show()
{
    send("show");
    return receive();
}

WindowProcess::Reply WindowProcess::saveAs(const std::string& name)
{
    sendSaveAs(name);
    return receive();
}

void WindowProcess::sendSaveAs(const std::string& name)
{
    send("save " + name);
}

std::string WindowProcess::errors()
{
    return process_.readAllStandardError().toStdString();
}

void WindowProcess::send(const std::string& command)
{
    process_.write((command + "\n").c_str());
    process_.waitForBytesWritten();
}

WindowProcess::Reply WindowProcess::receive()
{
    Reply reply;
    for (;;) {
        // Bounds a child that died or hangs; a reply comes as soon as the command is done.
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000))
                return reply;
        QByteArray line = process_.readLine();
        line.chop(1);
        const std::vector<std::string> parts = fields(line.toStdString());
        if (parts[0] == "end") {
            reply.answered = true;
            return reply;
        }
        if (parts[0] == "message" && parts.size() == 3)
            reply.messages.emplace_back(parts[1], parts[2]);
        else if (parts[0] == "entry" && parts.size() == 2)
            reply.entries.push_back(parts[1]);
    }
}

int windowProcessMain(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::filesystem::path programDir = argv[2];
    if (argc >= 4 && std::string(argv[3]) == "nobody" && ::geteuid() == 0) {
        if (!becomeNobody())
            return 3;
    }
    QApplication app(argc, argv);
    Rig rig(Rig::Options{.soundSets = {}, .load = false, .programDir = programDir});
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "start") {
            startUp(rig);
        } else if (line == "show") {
            if (!rig.show())
                return 5;
        } else if (line.starts_with("save ")) {
            saveAs(rig, line.substr(5));
        } else {
            return 4;
        }
        for (const auto& shown : rig.messages.shown)
            std::cout << "message\t" << escaped(shown.title.toStdString()) << '\t' << escaped(shown.text.toStdString())
                      << '\n';
        rig.messages.shown.clear();
        for (const std::string& entry : rootEntries(rig, 74))
            std::cout << "entry\t" << escaped(entry) << '\n';
        std::cout << "end" << std::endl;
    }
    return 0;
}

} // namespace quorvel::test
