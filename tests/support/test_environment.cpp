#include "support/test_environment.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QFile>

Q_IMPORT_QML_PLUGIN(PantallaPlugin)

namespace pantalla::test {

ConsoleCapture::ConsoleCapture()
    : m_previous(Console::installSink([this](const QString& line) { m_lines.append(line); })) {}

ConsoleCapture::~ConsoleCapture() {
    Console::installSink(std::move(m_previous));
}

PrivateTmpDir::PrivateTmpDir()
    : m_previous(qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR"))
                                                     : std::nullopt) {
    qputenv("TMPDIR", m_dir.path().toUtf8());
}

PrivateTmpDir::~PrivateTmpDir() {
    if (m_previous) {
        qputenv("TMPDIR", *m_previous);
    } else {
        qunsetenv("TMPDIR");
    }
}

QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray patternedBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

std::shared_ptr<Display> displayFrom(const char* json) {
    return std::make_shared<Display>(parseDisplayDocument(QByteArray(json)));
}

}  // namespace pantalla::test
