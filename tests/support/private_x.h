#pragma once
// Xvfb on the first free display, which it names when it is ready (-displayfd): the display is empty when Xvfb is
// not installed or did not start, and the tests that need one are skipped.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace qv::test {

class PrivateX
{
public:
    PrivateX()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        _server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        if (!_server.waitForStarted(3000))
            return;
        while (!_server.canReadLine() && _server.waitForReadyRead(5000)) {
        }
        const QByteArray number = _server.readLine().trimmed();
        if (!number.isEmpty())
            _display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~PrivateX()
    {
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            _server.waitForFinished(3000);
        }
    }
    PrivateX(const PrivateX&) = delete;
    PrivateX& operator=(const PrivateX&) = delete;
    const QString& display() const { return _display; }

private:
    QProcess _server;
    QString _display;
};

// A probe's environment on `display`: drawn through Qt Quick's OpenGL backend with Mesa's llvmpipe, the driver a
// member without a GPU gets.
inline QProcessEnvironment softwareGlEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.insert(QStringLiteral("GALLIUM_DRIVER"), QStringLiteral("llvmpipe"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    return env;
}

} // namespace qv::test
