// The signals other members of a call send through the server (offers and answers with their SDP,
// trickled candidates, screen announcements, soundboard and entrance sounds), as the call engine reads
// them from a state poll: the input is the poll's "signals" value. Member 2 is in a voice channel with
// members 1 and 3; whatever the signals say, the engine keeps connections to those two only, and a signal
// that fails is reported as the call's error, never thrown out of the poll. The media stack is the tests'
// fake: the readers of the signals are the engine's, the SDP text is handed on as it came.
#include "fuzz_check.h"
#include "fuzz_qt.h"

#include "services/calls/call_engine_fixture.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ensureCoreApplication();
    const auto signalList = qv::tryParseJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!signalList)
        return 0;

    qv::test::CallEngineHarness call(2);
    const qv::Json channel{{"id", 4}, {"name", "Salon"}, {"participants", qv::test::members({1, 2, 3})}};
    call.enter(channel, true);
    qv::Json state = channel;
    state["signals"] = *signalList;
    state["last_signal_id"] = 1;
    call.enter(state, true);
    call.settle();
    for (qint64 member = -1; member <= 5; ++member)
        check(member == 1 || member == 3 || !call.calls->hasPeer(member));
    awaitTask(call.calls->leave(false));
    call.settle();
    return 0;
}
