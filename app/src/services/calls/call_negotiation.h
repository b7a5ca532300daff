#pragma once
// The rule both ends of a connection follow when descriptions cross, so that the mesh settles whatever the
// order in which offers, answers and candidates arrive. The member with the smaller id is the impolite
// end: its own offer wins a collision and it is the one that starts the connection again when it was
// lost. The other end (polite) gives its own offer up and takes the one it received.
#include <QString>

#include <optional>

namespace qv::calls {

// Where one connection is in its exchange of descriptions.
enum class Signaling { Stable, LocalOffer, RemoteOffer };

// What becomes of a received offer or answer.
enum class DescriptionStep {
    Apply,   // set it on the connection (an offer is then answered)
    Replace, // a fresh connection takes it: the polite end's first offer is dropped, or the sender started anew
    RollBack, // the polite end takes its own offer back (a later negotiation), then applies it
    Ignore,  // dropped: an answer to nothing, or the polite end's offer crossing the impolite end's
};

// True when `self` gives way to `member` (it has the greater id).
inline bool politeTowards(qint64 self, qint64 member)
{
    return self > member;
}

// `type`: "offer" or "answer". `state`: the connection's, none when there is none yet. `offering`: an own
// offer is being made on it. `described`: a remote description was applied on it before. `restarted`: the
// description opens another ICE session than the last one received on it (webrtcbin cannot restart ICE on
// a connection, so a fresh one takes it).
DescriptionStep descriptionStep(const QString& type, std::optional<Signaling> state, bool offering, bool polite,
                                bool described, bool restarted);

// The ICE session ("a=ice-ufrag") a description opens, empty when it names none.
QString iceSessionOf(const QString& sdp);

} // namespace qv::calls
