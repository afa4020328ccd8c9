#include "utils/local_storage_util.h"

#include "utils/store_faults.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace pantalla {

using namespace Qt::StringLiterals;

namespace {

struct StoreState {
    std::unique_ptr<QSettings> settings;
    QString iniPath;  // empty: the user's own file
};

StoreState& state() {
    static StoreState store;
    return store;
}

std::unique_ptr<QSettings> openSettings(const QString& iniPath) {
    if (!iniPath.isEmpty()) {
        return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    }
    // Fixed names rather than the application's, so every tool of the program
    // finds the same file: <user config>/pantalla/pantalla.ini.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, u"pantalla"_s,
                                       u"pantalla"_s);
}

// Opens the store on first use; a failed opening leaves it closed so the next
// call tries again.
QSettings& openStore() {
    StoreState& store = state();
    if (!store.settings) {
        auto settings = openSettings(store.iniPath);
        if (settings->status() != QSettings::NoError) {
            const QString file = settings->fileName();
            throw StoreError(u"No se pudo abrir el almacén de preferencias %1: %2"_s
                                 .arg(file, whyUnreadable(file, settings->status()))
                                 .toStdString());
        }
        store.settings = std::move(settings);
    }
    return *store.settings;
}

QString key() {
    return QString::fromLatin1(LocalStorageUtil::kDisplayIdKey);
}

}  // namespace

QCoro::Task<std::optional<QString>> LocalStorageUtil::getDisplayId() {
    const QVariant value = openStore().value(key());
    if (!value.isValid()) {
        co_return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) {
        throw StoreError(std::string("El valor guardado en display_id no es texto, es ") +
                         value.typeName());
    }
    co_return value.toString();
}

// Each write has a handle of its own: a QSettings keeps the first error it
// meets for its whole life, so only a new one tells whether this write failed.
// Handles of one file share its copy in memory, so the open store sees the new
// value at once, written or not.
QCoro::Task<void> LocalStorageUtil::saveDisplayId(QString displayId) {
    const QString file = openStore().fileName();
    QSettings writer(file, QSettings::IniFormat);
    writer.setValue(key(), displayId);
    writer.sync();
    if (writer.status() != QSettings::NoError) {
        throw StoreError(u"No se pudo guardar display_id en %1: %2"_s
                             .arg(QFileInfo(file).absolutePath(), whyUnwritable(file))
                             .toStdString());
    }
    co_return;
}

void LocalStorageUtil::relocate(const QString& iniPath) {
    state().settings.reset();
    state().iniPath = iniPath;
}

}  // namespace pantalla
