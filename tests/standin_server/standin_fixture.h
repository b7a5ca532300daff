#pragma once

// A stand-in server on a loopback port with its own data folder and a settable clock, and clients that
// speak to it.
#include "standin_client.h"

#include "standin_server/standin_server.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::standin::test {

inline const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\0\0\rIHDR-fake-image-bytes", 24);
inline constexpr qint64 kImageCap = 4096;
inline constexpr qint64 kAttachmentCap = 8192;

class StandinFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        StandinOptions options;
        options.dataDir = _dir.path();
        options.passwordIterations = 1000; // keeps the suite fast; the record format carries the count
        options.chatImageMaxBytes = kImageCap;
        options.chatAttachmentMaxBytes = kAttachmentCap;
        options.now = [this] { return clock; };
        configure(options);
        server = std::make_unique<StandinServer>(options);
        ASSERT_NE(server->listenLoopback(0), 0);
        ASSERT_EQ(server->baseUrl().host(), QStringLiteral("127.0.0.1"));
    }

    // Lets a test change the server's options before it starts.
    virtual void configure(StandinOptions&) {}

    std::unique_ptr<StandinClient> client() { return std::make_unique<StandinClient>(server->baseUrl()); }

    qint64 count(const char* table)
    {
        return server->service().database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
    }

    qint64 storedFiles() { return QDir(_dir.filePath(QStringLiteral("uploads/chat"))).entryList(QDir::Files).size(); }

    static Json roomNamed(const Json& rooms, const std::string& list, const std::string& name)
    {
        for (const auto& room : rooms[list]) {
            if (room["name"] == name)
                return room;
        }
        return nullptr;
    }

    QTemporaryDir _dir;
    QDateTime clock = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    std::unique_ptr<StandinServer> server;
};


} // namespace qv::standin::test
