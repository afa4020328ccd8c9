/*
 * Gives a test its own console sink, environment folders and sample data. The capture and
 * directory guards follow one pattern: the constructor stores the process-wide state it replaces
 * and the destructor puts it back, so overlapping guards of one kind must end in reverse order.
 */
#include "support/test_environment.h"

#include "platform/message_handler.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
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
    // Unset and set-but-empty are kept apart, so that restoring does not turn one into the other.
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

PrivateTmpDir::PrivateTmpDir() {
    QDir(m_dir.path()).mkpath(QStringLiteral("runtime"));
    // The XDG rules want the runtime folder accessible to its owner alone.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const auto& [name, folder] :
         {std::pair{"TMPDIR", ""}, std::pair{"XDG_CACHE_HOME", "cache"},
          std::pair{"XDG_STATE_HOME", "state"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        // The old value has to be read before qputenv overwrites it.
        m_previous.emplace_back(name, variable(name));
        const QString path =
            *folder == '\0' ? m_dir.path() : m_dir.filePath(QString::fromLatin1(folder));
        qputenv(name, path.toUtf8());
    }
}

PrivateTmpDir::~PrivateTmpDir() {
    for (const auto& [name, value] : m_previous) {
        restore(name, value);
    }
}

QByteArray fileContents(const QString& path) {
    QFile file(path);
    // An existing empty file gives an empty array, which differs from the marker.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray patternedBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // The i / 251 term shifts the pattern: byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

std::shared_ptr<Display> displayFrom(const char* json) {
    return std::make_shared<Display>(parseDisplayDocument(QByteArray(json)));
}

}  // namespace pantalla::test
