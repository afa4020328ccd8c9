#include "platform/message_handler.h"

#include "platform/diagnostic_log.h"
#include "platform/log_output.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QThread>

namespace pantalla {

namespace {

QtMessageHandler forwardTo = nullptr;

// Whoever runs the player may shape every line but the console's with
// QT_MESSAGE_PATTERN (a time stamp, the thread), as for any Qt program.
bool patterned = false;

// Set while this thread is inside the handler: a message said from within it
// (by Qt, while the handler writes) goes straight out instead of round again.
thread_local bool handling = false;

LogPriority priorityOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return LogPriority::debug;
        case QtInfoMsg:
            return LogPriority::info;
        case QtWarningMsg:
            return LogPriority::warning;
        case QtCriticalMsg:
            return LogPriority::error;
        case QtFatalMsg:
            return LogPriority::critical;
    }
    return LogPriority::info;
}

bool isPlayers(QByteArrayView category) {
    return category == "pantalla" || category.startsWith("pantalla.");
}

bool saidAsItIs(QByteArrayView category) {
    return category == "pantalla" || category == "pantalla.console" || category == "default";
}

// The line a message becomes: the console's and the player's own lines as they
// were said, an area's report after its name ("pantalla.video: ..."), and Qt's
// messages after their category unless it is the default one.
LogLine lineOf(QtMsgType type, QByteArrayView category, const QString& message) {
    LogLine line{.text = message, .priority = priorityOf(type)};
    if (!saidAsItIs(category)) {
        line.text = QString::fromLatin1(category) + QStringLiteral(": ") + message;
    }
    return line;
}

bool onGuiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// Lines from another thread join the log on the GUI thread, in the order said.
void toDiagnosticLog(LogLine line) {
    if (onGuiThread()) {
        DiagnosticLog::instance().write(std::move(line));
    } else if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [line = std::move(line)]() mutable {
                DiagnosticLog::instance().write(std::move(line));
            },
            Qt::QueuedConnection);
    } else {
        LogOutput::standardOutput().write(line);
    }
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArrayView category = context.category != nullptr ? context.category : "default";
    if (forwardTo != nullptr && !isPlayers(category)) {
        forwardTo(type, context, message);
        return;
    }
    LogLine line = patterned && category != "pantalla.console"
                       ? LogLine{qFormatLogMessage(type, context, message), priorityOf(type)}
                       : lineOf(type, category, message);
    if (handling || type == QtFatalMsg) {
        // The last word before an abort goes after everything said before it.
        if (type == QtFatalMsg && onGuiThread()) {
            DiagnosticLog::instance().flush();
        }
        LogOutput::standardOutput().write(line);
        return;
    }
    handling = true;
    if (category == "pantalla.console") {
        LogOutput::standardOutput().write(line);
    } else {
        toDiagnosticLog(std::move(line));
    }
    handling = false;
}

}  // namespace

void installMessageHandler(ForeignMessages foreign) {
    LogOutput::standardOutput().readEnvironment();
    patterned = qEnvironmentVariableIsSet("QT_MESSAGE_PATTERN");
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    if (previous != handleMessage) {
        forwardTo = foreign == ForeignMessages::forward ? previous : nullptr;
    }
}

}  // namespace pantalla
