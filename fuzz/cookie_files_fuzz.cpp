// The cookie jar's files as found on disk (another program or a damaged disk may have written them): the
// first byte picks the file (".domains" or the host file listed in ".index"), the rest is its content. A
// request then reads the jar: cookies come out, or the store's own error, and nothing else. The platform's
// box here keeps files as they are, so the fuzzer's bytes are exactly what the jar reads.
#include "core/clock.h"
#include "services/api/persistent_cookie_jar.h"
#include "services/api/persistent_session_storage.h"
#include "services/api/session_secret_box.h"

#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

const QString host = QStringLiteral("chat.quorvane.example");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    if (size < 1 || !folder.isValid())
        return 0;
    const QString content =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    std::shared_ptr<SessionSecretBox> box = makePlatformSecretBox();
    auto storage = std::make_shared<PersistentSessionStorage>(folder.path(), box);
    storage->init(true, false);
    storage->removeAll({QStringLiteral(".index"), QStringLiteral(".domains"), host});
    storage->write(QStringLiteral(".index"), QStringLiteral("[\"%1\"]").arg(host));
    storage->write((data[0] & 1) ? host : QStringLiteral(".domains"), content);

    PersistentCookieJar jar(storage, true, qv::Clock::system());
    for (const char* address : {"https://chat.quorvane.example/api/x", "http://chat.quorvane.example/",
                                "https://quorvane.example/a/b"}) {
        try {
            jar.load(QUrl(QString::fromLatin1(address)));
        } catch (const SessionStorageError&) {
        }
    }
    return 0;
}
