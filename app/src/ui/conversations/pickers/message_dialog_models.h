#pragma once
// The card's message dialogs: who reacted to a message (grouped by emoji) and the edit of the member's own
// message. Each acts through the controller it is given and drops what arrives after it is gone.
#include "core/json.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

class AppController;

namespace qv::pickers {

class ReactionDetailsModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ReactionDetailsState)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // One map per emoji, in the order of its first row: emoji, header, rows (name, color, avatar, userId,
    // subtitle).
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

public:
    explicit ReactionDetailsModel(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    bool loading() const { return _loading; }
    const QString& error() const { return _error; }
    const QVariantList& groups() const { return _groups; }

    // Asks the server once for the message's reactions.
    Q_INVOKABLE void load(qint64 messageId);
    // A row was tapped: the member's profile, for a known member only.
    Q_INVOKABLE void openProfile(qint64 userId);

    // The rows grouped by "emoji" ("🙂" when absent), the name "Membre" and the colour "#94a5ff" when absent.
    static QVariantList groupRows(const std::vector<qv::Json>& rows, const std::function<QUrl(QString)>& media);

signals:
    void changed();
    void profileRequested(qint64 userId);

private:
    QCoro::Task<void> loadFrom(qint64 messageId);

    QPointer<AppController> _controller;
    bool _loading = true;
    QString _error;
    QVariantList _groups;
};

class EditMessageModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(EditMessageState)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    explicit EditMessageModel(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    bool saving() const { return _saving; }

    // Sends the text as typed (the server client trims it); closes on success, keeps the dialog otherwise.
    Q_INVOKABLE void save(qint64 messageId, const QString& text);

signals:
    void changed();
    void saved();
    // A transient message: the server's refusal.
    void notice(const QString& text);

private:
    QCoro::Task<void> saveText(qint64 messageId, QString text);

    QPointer<AppController> _controller;
    bool _saving = false;
};

} // namespace qv::pickers
