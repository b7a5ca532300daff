/*
 * Holds the question and choices of a poll being written and sends them through the controller.
 * Edits go straight into the fields and emit changed, the one notify signal behind the QML
 * properties. publish checks the input, then starts send, a coroutine that keeps _publishing true
 * until the controller answers. A poll that went out ends in published, an API failure in a
 * notice.
 */
#include "ui/conversations/pickers/poll_dialog_model.h"

#include "core/text_cut.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "state/app_controller.h"
#include "ui/conversations/pickers/picker_support.h"

namespace qv::pickers {

PollDialogModel::PollDialogModel(QObject* parent) : QObject(parent)
{
    // addLabel is translated when it is read, so a language change must emit changed for QML to
    // read it again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &PollDialogModel::changed);
}

QObject* PollDialogModel::controllerObject() const
{
    return _controller.data();
}

void PollDialogModel::setControllerObject(QObject* controller)
{
    _controller = pickerControllerOf(controller);
    emit changed();
}

void PollDialogModel::setQuestion(const QString& question)
{
    if (_question == question)
        return;
    _question = question;
    emit changed();
}

QString PollDialogModel::addLabel() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Ajouter un choix ({count}/{max})")),
                                       {{QStringLiteral("count"), QString::number(_choices.size())},
                                        {QStringLiteral("max"), QString::number(maxChoices)}});
}

void PollDialogModel::setChoice(int index, const QString& text)
{
    if (index < 0 || index >= _choices.size() || _choices[index] == text)
        return;
    _choices[index] = text;
    emit changed();
}

void PollDialogModel::addChoice()
{
    if (!canAdd())
        return;
    _choices.push_back(QString());
    emit changed();
}

void PollDialogModel::removeChoice(int index)
{
    // With three choices one may go, with two none, so the list keeps at least minChoices rows.
    if (_publishing || !removable() || index < 0 || index >= _choices.size())
        return;
    _choices.removeAt(index);
    emit changed();
}

QStringList PollDialogModel::publishedChoices() const
{
    QStringList kept;
    for (const QString& choice : _choices)
        if (const QString trimmed = choice.trimmed(); !trimmed.isEmpty())
            kept.push_back(trimmed);
    return kept;
}

void PollDialogModel::publish()
{
    if (_publishing || !_controller)
        return;
    const QStringList choices = publishedChoices();
    // Lengths are taken after trimming: "Why?" counts 4 and passes, " Ok? " counts 3 and gets the
    // notice. Blank choices were already dropped, so two filled rows are needed.
    if (codePointCount(_question.trimmed()) < 4 || choices.size() < minChoices) {
        emit notice(QStringLiteral(QV_TR_KEY("Ajoutez une question et au moins deux choix.")));
        return;
    }
    startPickerWork(send(_question, choices), "poll creation");
}

QCoro::Task<void> PollDialogModel::send(QString question, QStringList choices)
{
    // The dialog can be destroyed during the wait, so members are touched after co_await only
    // while self is set.
    const QPointer<PollDialogModel> self(this);
    const QPointer<AppController> controller = _controller;
    _publishing = true;
    _error.clear();
    emit changed();
    bool sent = false;
    try {
        sent = co_await controller->createPoll(question, choices);
        if (self && !sent)
            _error = QStringLiteral(QV_TR_KEY("Aucune discussion ouverte : rien n’a été envoyé."));
    } catch (const QvApiException& error) {
        if (self)
            emit notice(error.message());
    } catch (...) {
        // The rethrow skips the reset at the end, so the flag is cleared here first.
        if (self) {
            _publishing = false;
            emit changed();
        }
        throw;
    }
    if (self) {
        _publishing = false;
        emit changed();
        if (sent)
            emit published();
    }
}

} // namespace qv::pickers
