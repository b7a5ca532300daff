/*
 * Both functions are pure: the caller keeps the connection's state and carries out the step
 * returned. The session name from iceSessionOf, compared with the last one received, is what tells
 * the caller whether to pass `restarted`.
 */
#include "services/calls/call_negotiation.h"

#include <QStringView>

namespace qv::calls {

DescriptionStep descriptionStep(const QString& type, std::optional<Signaling> state, bool offering, bool polite,
                                bool described, bool restarted)
{
    if (type == QLatin1String("answer"))
        return state == Signaling::LocalOffer ? DescriptionStep::Apply : DescriptionStep::Ignore;
    if (type != QLatin1String("offer"))
        return DescriptionStep::Ignore;
    if (!state)
        return DescriptionStep::Apply;
    // `offering` covers the time when an own offer is being made but the state does not say
    // LocalOffer yet.
    const bool collision = offering || *state == Signaling::LocalOffer;
    if (collision && !polite)
        return DescriptionStep::Ignore;
    // A first offer taken back leaves nothing worth keeping: a fresh connection is the sure way.
    if (collision)
        return described ? DescriptionStep::RollBack : DescriptionStep::Replace;
    return restarted ? DescriptionStep::Replace : DescriptionStep::Apply;
}

QString iceSessionOf(const QString& sdp)
{
    static const QLatin1String key("a=ice-ufrag:");
    const qsizetype at = sdp.indexOf(key);
    if (at < 0)
        return {};
    // The value runs to the line's end: "a=ice-ufrag:Ab3" followed by CR LF gives "Ab3".
    qsizetype end = at + key.size();
    while (end < sdp.size() && sdp.at(end) != QLatin1Char('\r') && sdp.at(end) != QLatin1Char('\n'))
        ++end;
    return sdp.mid(at + key.size(), end - at - key.size()).trimmed();
}

} // namespace qv::calls
