#include "core/private_clipboard.h"

#include <QByteArray>

namespace qv {

namespace {

// Qt's Windows clipboard maps these mime types to the registered clipboard formats of the same names.
QString windowsFormat(const char* name)
{
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
}

} // namespace

std::unique_ptr<QMimeData> privateClipboardText(const QString& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    // A DWORD 0 says "no"; the exclusion marker's presence alone counts.
    const QByteArray no(4, '\0');
    data->setData(windowsFormat("CanIncludeInClipboardHistory"), no);
    data->setData(windowsFormat("CanUploadToCloudClipboard"), no);
    data->setData(windowsFormat("ExcludeClipboardContentFromMonitorProcessing"), QByteArray(1, '\0'));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    return data;
}

} // namespace qv
