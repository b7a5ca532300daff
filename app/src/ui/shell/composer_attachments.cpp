/*
 * Gathers file paths from two sources, window drops and pasted clipboard images, into one list. A
 * second list marks the pasted ones, and only those are handed back to the clipboard service when
 * they leave. A paste runs as a detached coroutine that may outlive the object, so both share a
 * flag that the destructor turns false.
 */
#include "composer_attachments.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "services/desktop/windows_clipboard_service.h"
#include "services/desktop/windows_file_drop_service.h"
#include "services/native_channels/native_channel_error.h"

#include <QFileInfo>

namespace qv::shell {

ComposerAttachments::ComposerAttachments(WindowsClipboardService* clipboard, WindowsFileDropService* drops,
                                         QObject* parent)
    : QObject(parent), _clipboard(clipboard)
{
    if (drops)
        connect(&drops->drops(), &WindowsFileDropService::dropped, this, &ComposerAttachments::add);
}

ComposerAttachments::~ComposerAttachments()
{
    *_alive = false;
}

QStringList ComposerAttachments::names() const
{
    QStringList out;
    for (const QString& file : _files)
        out << QFileInfo(file).fileName();
    return out;
}

void ComposerAttachments::add(const QStringList& files)
{
    if (files.isEmpty())
        return;
    _files << files;
    emit changed();
}

void ComposerAttachments::paste()
{
    // Without a clipboard service there is nothing to wait for, so the field is asked for text at
    // once.
    if (!_clipboard) {
        emit pasteText();
        return;
    }
    qv::startDetached(pasteImages(_alive));
}

QCoro::Task<void> ComposerAttachments::pasteImages(std::shared_ptr<bool> alive)
{
    bool textInstead = false;
    try {
        // Only pasted images count towards the limit: with one already held, 4 - 1 = 3 may still
        // be read, however many files were dropped.
        const ClipboardImages images = co_await _clipboard->readImages(maxImages - static_cast<int>(_pasted.size()));
        // The object may have gone during the wait. The flag is the coroutine's own copy of the
        // pointer, so it is read before any member.
        if (!*alive)
            co_return;
        _pasted << images.files;
        add(images.files);
        // An image that is present but gave no file does not fall back to text.
        textInstead = images.files.isEmpty() && !images.hasImage;
    } catch (const NativeChannelError& error) {
        if (!*alive)
            co_return;
        qCWarning(lcUi) << "clipboard images unavailable:" << error.code().c_str();
        textInstead = error.notImplemented();
    } catch (const std::exception& error) {
        if (!*alive)
            co_return;
        qCWarning(lcUi) << "pasted images could not be kept:" << error.what();
    }
    if (textInstead)
        emit pasteText();
}

void ComposerAttachments::remove(int index)
{
    if (index < 0 || index >= _files.size())
        return;
    const QString file = _files.takeAt(index);
    // A dropped file only leaves the list; its file is not released.
    if (_pasted.removeAll(file) > 0 && _clipboard)
        _clipboard->release({file});
    emit changed();
}

void ComposerAttachments::clear()
{
    if (_clipboard && !_pasted.isEmpty())
        _clipboard->release(_pasted);
    _pasted.clear();
    _files.clear();
    emit changed();
}

} // namespace qv::shell
