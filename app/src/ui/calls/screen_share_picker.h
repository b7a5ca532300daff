#pragma once
// The screen-share picker: the listed sources in two sections filtered by a search text, one selection that
// survives the filter, and the chosen id as the result. It starts no call operation itself.
#include "services/webrtc/webrtc_facility.h"

#include <QObject>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace qv::calls {

// The search: a trimmed, lower-cased query found in the name followed by "ecran screen" or "fenetre window".
bool screenShareSourceMatches(const qv::webrtc::CaptureSource& source, const QString& query);
// The trimmed name, else "Écran N" or "Fenêtre N" with N = position + 1.
QString screenShareSourceLabel(const qv::webrtc::CaptureSource& source, int position);
// The first screen, else the first source; empty for no source.
QString preselectedScreenShareSource(const std::vector<qv::webrtc::CaptureSource>& sources);
// The dialog for a window of that size: width − 40 in 300..820, height − 44 in 400..680.
QSizeF screenSharePickerSize(double windowWidth, double windowHeight);
// Two cards a row from 620 px of section width, else one.
double screenShareCardWidth(double sectionWidth);

} // namespace qv::calls

class ScreenSharePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the call dock")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    // [{title, icon, count, cards: [{id, label, subtitle, icon, selected}]}], the empty sections left out.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare NOTIFY changed)

public:
    explicit ScreenSharePickerModel(std::vector<qv::webrtc::CaptureSource> sources, QObject* parent = nullptr);

    QString query() const { return _query; }
    void setQuery(const QString& query);
    QString selectedId() const { return _selectedId; }
    QVariantList sections() const;
    QString footer() const;
    bool canShare() const { return !_selectedId.isEmpty(); }
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE QSizeF dialogSize(double windowWidth, double windowHeight) const;
    Q_INVOKABLE double cardWidth(double sectionWidth) const;

signals:
    void changed();

private:
    std::vector<qv::webrtc::CaptureSource> _sources;
    QString _query;
    QString _selectedId;
};
