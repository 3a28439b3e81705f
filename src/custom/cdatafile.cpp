#include "custom/cdatafile.h"

#include "custom/customrules.h"

#include <QFile>
#include <QSaveFile>

#include <system_error>

namespace quorvel::custom {
namespace {

QString qtPath(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

} // namespace

CdataFile::CdataFile(const std::filesystem::path& programDir) : path_(programDir / kCdataFileName) {}

CdataTable CdataFile::load() const
{
    CdataTable unread;
    unread.markIncomplete();
    std::error_code error;
    if (!std::filesystem::exists(path_, error))
        return error ? unread : CdataTable{};
    QFile file(qtPath(path_));
    if (!file.open(QIODevice::ReadOnly))
        return unread;
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxFileBytes) + 1);
    if (file.error() != QFileDevice::NoError)
        return unread;
    return parseCdata(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::optional<std::string> CdataFile::fault(Step step) const
{
    return faultHook_ ? faultHook_(step) : std::nullopt;
}

std::optional<std::string> CdataFile::save(const CdataTable& cdata) const
{
    const std::string where = path_.string();
    if (!cdata.complete())
        return where + " was not read completely and is kept as it is.";
    if (auto reason = fault(Step::Open))
        return "Could not create " + where + ": " + *reason + ".";
    QSaveFile file(qtPath(path_));
    file.setDirectWriteFallback(false); // never truncate the old file in place
    if (!file.open(QIODevice::WriteOnly))
        return "Could not create " + where + ": " + file.errorString().toStdString() + ".";

    const std::string bytes = encodeCdata(cdata);
    std::optional<std::string> failed = fault(Step::Write);
    if (!failed && file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        failed = file.errorString().toStdString();
    if (failed) {
        file.cancelWriting(); // the temporary file goes, the old file stays
        return "Could not write " + where + ": " + *failed + ".";
    }

    failed = fault(Step::Commit);
    if (failed)
        file.cancelWriting(); // so the commit below fails as a failed flush or rename would
    if (!file.commit())
        return "Could not replace " + where + ": " + (failed ? *failed : file.errorString().toStdString()) + ".";
    return std::nullopt;
}

SaveOutcome saveChord(CdataTable& cdata, const CdataFile& file, bool customChosen, std::string_view typed,
                      const PerString<std::string>& tabfret)
{
    SaveCheck check = checkSave(cdata, customChosen, typed, tabfret);
    if (check.refusal)
        return {false, *check.refusal, {}};
    CdataTable next = cdata;
    if (!next.add(check.row))
        return {false, saveChordMessage(kTableFullText), {}};
    if (auto reason = file.save(next))
        return {false, notSavedMessage(*reason), {}};
    cdata = std::move(next);
    return {true, saveChordMessage(kSavedText), cdata.rows().back().name};
}

} // namespace quorvel::custom
