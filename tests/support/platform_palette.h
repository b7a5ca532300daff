#pragma once
// The platform's palette turned light or dark (its window colour), as a change of the system's theme sets it;
// the palette in force before is given back when the object goes.
#include <QGuiApplication>
#include <QPalette>

namespace qv::test {

class PlatformPalette {
public:
    PlatformPalette() : _before(QGuiApplication::palette()) {}
    ~PlatformPalette() { QGuiApplication::setPalette(_before); }
    PlatformPalette(const PlatformPalette&) = delete;
    PlatformPalette& operator=(const PlatformPalette&) = delete;

    void set(bool dark)
    {
        QPalette palette = _before;
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x24) : QColor(0xF2, 0xF2, 0xF2));
        QGuiApplication::setPalette(palette);
    }

private:
    QPalette _before;
};

} // namespace qv::test
