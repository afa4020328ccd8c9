/*
 * Saves the picture as a temporary PNG and has the zbarimg program read it.
 */
#include "support/qr_reader.h"

#include <QProcess>
#include <QTemporaryDir>

namespace pantalla::test {

using namespace Qt::StringLiterals;

QByteArray readQrCodes(const QImage& image) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"code.png"_s);
    if (!dir.isValid() || !image.save(file)) {
        // Failures come back as text in parentheses, so a failed comparison shows the reason
        // instead of an empty result.
        return "(the picture could not be saved)";
    }
    QProcess zbar;
    zbar.start(u"zbarimg"_s, {u"--quiet"_s, u"--raw"_s, u"-Stest-inverted"_s, file});
    if (!zbar.waitForFinished(30000)) {
        return "(zbarimg did not finish; it comes with zbar-tools)";
    }
    return zbar.readAllStandardOutput().trimmed();
}

}  // namespace pantalla::test
