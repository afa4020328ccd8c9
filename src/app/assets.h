#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

namespace pantalla {

// The pictures and fonts of the deployment. They live in share/pantalla/assets
// beside the executable's folder, in a build tree as in an installation; a
// binary run from elsewhere falls back to the source tree's assets/. A missing
// file is not an error: its picture simply does not show.
class Assets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl pairingBackground READ pairingBackground CONSTANT FINAL)
    Q_PROPERTY(QUrl errorSplash READ errorSplash CONSTANT FINAL)
    Q_PROPERTY(QUrl qrCentre READ qrCentre CONSTANT FINAL)

public:
    using QObject::QObject;

    [[nodiscard]] static QString directory();
    // Uses `directory` instead (tests); an empty text returns to the rule above.
    static void setDirectory(const QString& directory);

    [[nodiscard]] static QUrl url(const QString& name);
    [[nodiscard]] static QUrl pairingBackground() { return url(QStringLiteral("initial.jpeg")); }
    [[nodiscard]] static QUrl errorSplash() { return url(QStringLiteral("torvaned.png")); }
    [[nodiscard]] static QUrl qrCentre() { return url(QStringLiteral("centro6.png")); }

    // Makes the font files (.ttf, .otf) of "fonts/" available to the views.
    // Returns the families they brought; none without the folder.
    static QStringList loadFonts();
};

}  // namespace pantalla
