#include "support/test_environment.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(PantallaPlugin)

namespace pantalla::test {

ConsoleCapture::ConsoleCapture()
    : m_previous(Console::installSink([this](const QString& line) { m_lines.append(line); })) {}

ConsoleCapture::~ConsoleCapture() {
    Console::installSink(std::move(m_previous));
}

std::shared_ptr<Display> displayFrom(const char* json) {
    return std::make_shared<Display>(parseDisplayDocument(QByteArray(json)));
}

}  // namespace pantalla::test
