/*
 * Reads and replaces one small preference file for the services built on it. Reading goes from
 * readDocument() through readText() to readUnbounded(), and a failure on the way becomes an empty
 * result. Writing shares the path lookup with reading but lets its failures reach the caller as
 * exceptions. A path is kept only when the rules ask for it; otherwise each read or write looks
 * the folder up again.
 */
#include "services/preferences/preference_file.h"

#include "core/atomic_file.h"
#include "core/time_limit.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace qv::prefs {

namespace {

class StandardFolder final : public AppSupportFolder {
public:
    QCoro::Task<QString> path() override
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (folder.isEmpty())
            throw PreferenceError(QStringLiteral("no application-support folder"));
        co_return folder;
    }
};

} // namespace

AppSupportFolder& AppSupportFolder::standard()
{
    // One object for the whole program, so the references that preference files keep to it stay
    // valid.
    static StandardFolder folder;
    return folder;
}

QCoro::Task<QString> FixedFolder::path()
{
    // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the member.
    co_return QString(_path);
}

// ---------------------------------------------------------------------------------------------------------

PreferenceFile::PreferenceFile(PreferenceFileRules rules, AppSupportFolder& folder, Clock& clock)
    : _rules(std::move(rules)), _folder(folder), _clock(clock)
{
}

QCoro::Task<QString> PreferenceFile::resolve()
{
    if (_path)
        co_return QString(*_path);
    QCoro::Task<QString> lookup = withTimeout(_clock, _rules.lookupTimeoutMs, _folder.path());
    const QString folder = co_await std::move(lookup);
    const QString path = QDir(folder).filePath(_rules.fileName);
    // Reached only after a successful lookup, so one that failed or timed out is tried again next
    // time.
    if (_rules.keepPath)
        _path = path;
    co_return path;
}

QCoro::Task<std::optional<QString>> PreferenceFile::readUnbounded()
{
    const QString path = co_await resolve();
    const std::optional<QByteArray> bytes = readFileCapped(path, _rules.sizeCap);
    if (!bytes)
        co_return std::nullopt;
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        co_return std::nullopt;
    if (_rules.textCap && text.size() > *_rules.textCap)
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<QString> PreferenceFile::readOrEmpty(PreferenceFile* self)
{
    // A failed read is not turned into an empty text here: the exception passes on to readText().
    const std::optional<QString> read = co_await self->readUnbounded();
    co_return read.value_or(QString());
}

QCoro::Task<std::optional<qv::Json>> PreferenceFile::readDocument()
{
    const std::optional<QString> text = co_await readText();
    if (!text)
        co_return std::nullopt;
    // Text that is not JSON gives none, as a missing file does, so callers need one test.
    co_return qv::tryParseJson(text->toUtf8());
}

QCoro::Task<std::optional<QString>> PreferenceFile::readText()
{
    // The tasks are awaited inside the block, so a failed lookup, a time-out or a read error ends
    // in the catch below.
    try {
        if (!_rules.readTimeoutMs)
            co_return co_await readUnbounded();
        // The bounded form goes through a QString task; an empty marker cannot collide with a real text
        // because a valid preference file is never empty.
        QCoro::Task<QString> bounded = withTimeout(_clock, *_rules.readTimeoutMs, readOrEmpty(this));
        const QString text = co_await std::move(bounded);
        if (text.isEmpty())
            co_return std::nullopt;
        co_return text;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> PreferenceFile::write(Json document)
{
    const QString path = co_await resolve();
    if (!_rules.unavailableMessage.isEmpty()) {
        // The second candidate must use the suffix given to the writer below. A path that does not
        // exist passes, since the first write has to create the file.
        for (const QString& candidate : {path, path + QStringLiteral(".next")}) {
            const QFileInfo info(candidate);
            if (info.exists() && !info.isFile())
                throw PreferenceError(_rules.unavailableMessage);
        }
    }
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw PreferenceError(QStringLiteral("cannot create the preference folder"));
    // The writer gets the complete text, so a write replaces the whole document and does not merge
    // with the old one.
    QCoro::Task<void> write = AtomicFileWriter::instance().write(path, dumpJson(document), QStringLiteral(".next"));
    co_await std::move(write);
}

bool isVersionOne(const Json& document)
{
    if (!document.is_object())
        return false;
    const auto it = document.find("version");
    // The number test comes before the comparison, so the string "1" and the value true are
    // refused.
    return it != document.end() && it->is_number() && *it == 1;
}

} // namespace qv::prefs
