#pragma once
// The context menu of the composer's text field: the field's own entries, whose Paste is replaced by one
// that tries the clipboard's images first and pastes text only when there is none. The entries' labels are
// the French source texts; the menu translates them when it shows them.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace qv::shell {

struct TextFieldMenuEntry {
    QString action;  // "cut", "copy", "paste", "selectAll"
    QString label;
    bool operator==(const TextFieldMenuEntry&) const = default;
};

struct TextFieldMenuState {
    bool readOnly = false;
    int textLength = 0;
    int selectionLength = 0;
};

// The entries a text field offers in its context menu, in their usual order.
std::vector<TextFieldMenuEntry> defaultTextFieldMenu(const TextFieldMenuState& state);
// Every Paste entry removed, then one appended last: the one that tries images first.
std::vector<TextFieldMenuEntry> withImagePaste(std::vector<TextFieldMenuEntry> entries);

class ImagePasteMenuEntries : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The menu's rows ({action, label}) for the field's state.
    Q_INVOKABLE static QVariantList entries(bool readOnly, int textLength, int selectionLength);
};

} // namespace qv::shell
