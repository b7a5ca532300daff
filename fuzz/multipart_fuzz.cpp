// A multipart/form-data upload as the stand-in server receives it: the first line is the request's
// Content-Type, the rest its body. A body either parses or is refused, and the parts never hold more bytes
// than the body.
#include "fuzz_check.h"

#include "standin_server/multipart.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? input : input.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const auto parts = qv::standin::parseMultipart(contentType, body);
    if (!parts)
        return 0;
    qsizetype held = 0;
    for (const qv::standin::FormPart& part : *parts)
        held += part.data.size();
    check(held <= body.size());
    return 0;
}
