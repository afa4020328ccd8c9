#include "services/kept_display.h"

#include "models/json_text.h"
#include "services/background_file_writer.h"

#include <QFile>
#include <QStandardPaths>

namespace pantalla::KeptDisplay {

QString defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/pantalla/last-display.json");
}

QCoro::Task<void> keep(QThreadPool& lane, QString path, QString displayId,
                       nlohmann::json document) {
    // The identifier on a line of its own, so the document keeps its own depth.
    const QByteArray kept = displayId.toUtf8() + '\n' + QByteArray::fromStdString(document.dump());
    BackgroundFileWriter writer(path, lane);
    writer.take(kept);
    co_await writer.commit();
}

std::optional<nlohmann::json> read(const QString& path, const QString& displayId) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray kept = file.readAll();
    const qsizetype lineEnd = kept.indexOf('\n');
    if (lineEnd < 0 || kept.left(lineEnd) != displayId.toUtf8()) {
        return std::nullopt;
    }
    try {
        return parseJsonText(kept.mid(lineEnd + 1).toStdString());
    } catch (const std::exception&) {
        return std::nullopt;  // a cut file is no copy: the start goes on as if there were none
    }
}

}  // namespace pantalla::KeptDisplay
