#pragma once
// The attachments of the message being written in the home window's composer field: images pasted from the
// clipboard (kept as temporary files until they are removed or the composer goes) and files dropped on the
// window. Paste tries images first and asks the field to paste text when the clipboard holds none.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

class WindowsClipboardService;
class WindowsFileDropService;

namespace qv::shell {

class ComposerAttachments : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
    Q_PROPERTY(QStringList files READ files NOTIFY changed)
public:
    static constexpr int maxImages = 4;

    // Either service may be missing (no host); the clipboard service is owned by the caller.
    ComposerAttachments(WindowsClipboardService* clipboard, WindowsFileDropService* drops, QObject* parent = nullptr);
    ~ComposerAttachments() override;

    QStringList names() const;
    const QStringList& files() const { return _files; }

    // The field's paste: images when the clipboard holds some, else pasteText() is emitted.
    Q_INVOKABLE void paste();
    Q_INVOKABLE void remove(int index);
    // The message was sent or discarded: every attachment goes, pasted images are deleted.
    Q_INVOKABLE void clear();

signals:
    void changed();
    void pasteText();

private:
    void add(const QStringList& files);
    QCoro::Task<void> pasteImages(std::shared_ptr<bool> alive);

    WindowsClipboardService* _clipboard;
    QStringList _files;
    QStringList _pasted;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace qv::shell
