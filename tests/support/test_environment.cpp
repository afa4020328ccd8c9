#include "support/test_environment.h"

#include <QFile>
#include <QtQml/qqmlextensionplugin.h>

#include <dlfcn.h>

Q_IMPORT_QML_PLUGIN(PantallaPlugin)

namespace pantalla::test {

ConsoleCapture::ConsoleCapture()
    : m_previous(Console::installSink([this](const QString& line) { m_lines.append(line); })) {}

ConsoleCapture::~ConsoleCapture() {
    Console::installSink(std::move(m_previous));
}

void keepGraphicsDriversLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return;
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.contains("/dri/")) {
            // Only marks an already loaded library as never to be unloaded.
            dlopen(line.mid(path).constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }
}

std::shared_ptr<Display> displayFrom(const char* json) {
    return std::make_shared<Display>(parseDisplayDocument(QByteArray(json)));
}

}  // namespace pantalla::test
