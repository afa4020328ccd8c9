#include "support/test_environment.h"

#include "platform/message_handler.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QFile>

Q_IMPORT_QML_PLUGIN(PantallaPlugin)

namespace pantalla::test {

namespace {

// The player's lines through its own handler; Qt's own to the test framework's.
LogOutput& playersOutput() {
    installMessageHandler(ForeignMessages::forward);
    return LogOutput::standardOutput();
}

}  // namespace

ConsoleCapture::ConsoleCapture()
    : m_previous(
          playersOutput().installSink([this](const LogLine& line) { m_lines.append(line.text); })) {
}

ConsoleCapture::~ConsoleCapture() {
    LogOutput::standardOutput().installSink(std::move(m_previous));
}

namespace {

std::optional<QByteArray> variable(const char* name) {
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

}  // namespace

PrivateTmpDir::PrivateTmpDir()
    : m_previousTmp(variable("TMPDIR")), m_previousCache(variable("XDG_CACHE_HOME")) {
    qputenv("TMPDIR", m_dir.path().toUtf8());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
}

PrivateTmpDir::~PrivateTmpDir() {
    restore("TMPDIR", m_previousTmp);
    restore("XDG_CACHE_HOME", m_previousCache);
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
