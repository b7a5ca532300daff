#pragma once
// The home window's pure look rules: the sections and their labels, the presence tables, and the avatar's
// initials, profile colour, decode size and presence ring. Views reach them through the `HomeLook` QML
// singleton; other C++ code calls the functions directly.
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <qqmlintegration.h>

#include <vector>

class QQmlEngine;
class QJSEngine;

namespace qv::shell {

// The home's sections by number.
enum HomeSection : int {
    sectionChat = 0,
    sectionPrivate = 1,
    sectionCommunity = 2,
    sectionGallery = 3,
    sectionAdvertising = 4,
    sectionSettings = 5,
    sectionStudy = 6,
    sectionWelcome = 7,
};

// Rail and bottom-bar order: 0, 1, 2, 3, 4, 6 (only with study mode), 5, 7.
std::vector<int> homeSectionOrder(bool studyEnabled);
// The French label of a section in the rail and the top bar; section 0 names the server workspace when it is on.
QString homeSectionLabel(int section, bool serverWorkspace);
// The bottom bar's shorter label ("Messages" for the private messages).
QString homeBottomLabel(int section, bool serverWorkspace);
// Below 780 logical pixels the home has a top bar, a drawer and a bottom bar.
bool isNarrowWidth(double width);
// The chat page's navigation pane.
int chatPaneWidth(bool serverWorkspace);

// The statuses a member can choose, in menu order; "offline" is never one of them.
QStringList presenceChoices();
QColor presenceColor(const QString& status);
QString presenceLabel(const QString& status);
// The icon's name in the shell's icon set.
QString presenceIcon(const QString& status);

// Up to two upper-cased first characters of the name's first two words; a character is a whole code point.
QString initials(const QString& name);
// "#RRGGBB" (the "#" anywhere, once) to an opaque colour: the low 24 bits; unreadable text gives 0xFFAAB7FF.
QColor hexColor(const QString& text);
// The diameter times the pixel ratio, rounded up, held between 32 and 512.
int avatarDecodeSize(double diameter, double devicePixelRatio);
// The presence dot's ring: 2 px from a diameter of 36, else 1.5.
double presenceRingWidth(double diameter);

class HomeLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static HomeLook* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE QStringList presenceChoices() const { return qv::shell::presenceChoices(); }
    Q_INVOKABLE QColor presenceColor(const QString& status) const { return qv::shell::presenceColor(status); }
    Q_INVOKABLE QString presenceLabel(const QString& status) const { return qv::shell::presenceLabel(status); }
    Q_INVOKABLE QString presenceIcon(const QString& status) const { return qv::shell::presenceIcon(status); }
    Q_INVOKABLE QString initials(const QString& name) const { return qv::shell::initials(name); }
    Q_INVOKABLE QColor hexColor(const QString& text) const { return qv::shell::hexColor(text); }
    Q_INVOKABLE int decodeSize(double diameter, double ratio) const { return avatarDecodeSize(diameter, ratio); }
    Q_INVOKABLE double ringWidth(double diameter) const { return presenceRingWidth(diameter); }
    Q_INVOKABLE QString icon(const QString& name) const;
};

} // namespace qv::shell
