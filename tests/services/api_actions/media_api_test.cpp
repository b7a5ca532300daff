// Media read with the session: the voice-note playback file.

#include "action_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qv::test {
namespace {

// ---- voice-note playback ----

// A temporary folder of this test's own: suites of other processes run at the same time and make and remove
// playback folders in the shared one.
class PrivateTempFolder
{
public:
    // The folder is created during member initialisation, so it still lands in the old temporary
    // location; only then does TMPDIR point at it.
    PrivateTempFolder() : _previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", _folder.path().toLocal8Bit()); }
    // The variable is restored before the members are destroyed, which then removes the folder. An
    // empty previous value counts as unset.
    ~PrivateTempFolder()
    {
        if (_previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", _previous);
    }

private:
    // Removes itself and its contents when destroyed, including playback folders a failed
    // assertion left behind.
    QTemporaryDir _folder;
    QByteArray _previous;
};

// Looks in the current temporary folder, so a PrivateTempFolder must already exist for the result
// to be isolated.
QStringList playbackFolders()
{
    return QDir::temp().entryList({QStringLiteral("quorvane-voice-playback-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST_F(UploadTest, VoiceNotePlaybackFileIsPrivateAndNamedByItsType)
{
    const PrivateTempFolder temp;
    struct Case {
        const char* path;
        const char* name;
    };
    // The extension is lowercased, and ogg and opus are kept. Here flac, a php address with a
    // query and a name without extension all fall back to m4a.
    const std::vector<Case> cases = {
        {"uploads/chat/0123456789abcdef.OGG", "voice.ogg"},
        {"uploads/chat/note.opus", "voice.opus"},
        {"uploads/chat/note.flac", "voice.m4a"},
        {"api/message-media.php?id=4", "voice.m4a"},
        {"uploads/chat/note", "voice.m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.enqueue(FakeReply::text("VOICE"));
        const QString path = run(api->media.voiceNotePlaybackFile(QString::fromUtf8(c.path)));
        const QFileInfo info(path);
        EXPECT_EQ(info.fileName(), QString::fromUtf8(c.name));
        EXPECT_TRUE(info.dir().dirName().startsWith(QStringLiteral("quorvane-voice-playback-")));
        // The playback folder must sit directly under the temporary one.
        EXPECT_EQ(info.dir().absolutePath(), QDir::temp().filePath(info.dir().dirName()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("VOICE"));
        // The mask keeps only group and other bits, so an empty result means owner-only access.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        EXPECT_EQ(QFileInfo(info.dir().absolutePath()).permissions()
                      & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        QDir(info.dir()).removeRecursively();
    }
}

TEST_F(UploadTest, AFailedVoiceNoteDownloadLeavesNoFolder)
{
    const PrivateTempFolder temp;
    // Comparing listings before and after the 404 shows whether a folder was left behind.
    const QStringList before = playbackFolders();
    server.enqueue(FakeReply::text("", 404));
    EXPECT_ANY_THROW(run(api->media.voiceNotePlaybackFile(QStringLiteral("uploads/chat/note.ogg"))));
    EXPECT_EQ(playbackFolders(), before);
}

} // namespace
} // namespace qv::test
