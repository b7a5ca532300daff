#pragma once
// The GIF dialog: a search through the server and one GIF sent to the open room in a single step.
#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <vector>

class AppController;

namespace qv::pickers {

class GifSearchModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GifSearchState)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    // One map per GIF: id, title (the accessible label), preview (the image source, empty when refused).
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)

public:
    explicit GifSearchModel(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    const QVariantList& results() const { return _results; }
    const QString& error() const { return _error; }
    bool loading() const { return _loading; }
    bool sending() const { return _sending; }

    // Searches the trimmed text; under two UTF-16 units only the short-query message.
    Q_INVOKABLE void search(const QString& text);
    // Sends that GIF; the dialog closes when it went out.
    Q_INVOKABLE void send(const QString& gifId);

    // A preview address is shown only when it is https on the GIF service's media hosts or on the server's
    // own origin; anything else gives no source (the cell shows the broken-image icon).
    static bool previewAllowed(const QUrl& serverBase, const QString& address);

signals:
    void changed();
    void sent();

private:
    QCoro::Task<void> runSearch(QString query);
    QCoro::Task<void> runSend(QString gifId);
    QVariantList resultsOf(const std::vector<qv::Json>& gifs) const;

    QPointer<AppController> _controller;
    QVariantList _results;
    QString _error;
    bool _loading = false;
    bool _sending = false;
};

} // namespace qv::pickers
