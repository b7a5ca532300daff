#pragma once
// The poll dialog: a question and two to twelve choices, published at once in the open room.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class AppController;

namespace qv::pickers {

class PollDialogModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PollDialogState)
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY changed)
    Q_PROPERTY(QStringList choices READ choices NOTIFY changed)
    Q_PROPERTY(bool removable READ removable NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(bool publishing READ publishing NOTIFY changed)
    // The dialog's error line: the poll was not published because no room is open.
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    static constexpr int minChoices = 2;
    static constexpr int maxChoices = 12;
    static constexpr int questionLength = 240;
    static constexpr int choiceLength = 160;

    explicit PollDialogModel(QObject* parent = nullptr);

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    const QString& question() const { return _question; }
    void setQuestion(const QString& question);
    const QStringList& choices() const { return _choices; }
    bool removable() const { return _choices.size() > minChoices; }
    bool canAdd() const { return !_publishing && _choices.size() < maxChoices; }
    QString addLabel() const;
    bool publishing() const { return _publishing; }
    const QString& error() const { return _error; }

    Q_INVOKABLE void setChoice(int index, const QString& text);
    Q_INVOKABLE void addChoice();
    Q_INVOKABLE void removeChoice(int index);
    Q_INVOKABLE void publish();

    // The choices sent: trimmed, blank ones left out, repeats kept.
    QStringList publishedChoices() const;

signals:
    void changed();
    void published();
    void notice(const QString& text);

private:
    QCoro::Task<void> send(QString question, QStringList choices);

    QPointer<AppController> _controller;
    QString _question;
    QStringList _choices{QString(), QString()};
    bool _publishing = false;
    QString _error;
};

} // namespace qv::pickers
