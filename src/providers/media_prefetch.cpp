#include "providers/media_prefetch.h"

#include "platform/diagnostic_log.h"
#include "services/api_service.h"
#include "services/media_cache.h"
#include "services/service_error.h"

#include <QFileInfo>
#include <QHash>

namespace pantalla {

// An address that several elements share is fetched once per load: each of
// them takes its copy, or its failure.
QCoro::Task<PrefetchOutcome> prefetchMedia(ApiService& service, std::shared_ptr<Display> display,
                                           PrefetchMode mode) {
    const QString mediaBase = service.addresses().mediaBaseUrl.toString();
    PrefetchOutcome outcome;
    QHash<QString, QString> copies;    // address → cached path
    QHash<QString, QString> failures;  // address → why it failed
    for (const TemplateSection& section : display->template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMediaFile(element)) {
                continue;
            }
            const QString url = mediaBase + element.value;
            if (!copies.contains(url) && !failures.contains(url)) {
                try {
                    const QString copy = co_await service.downloadToTemp(url);
                    copies.insert(url, copy);
                } catch (const std::exception& error) {
                    failures.insert(url, failureText(error));
                }
            }
            if (const auto copy = copies.constFind(url); copy != copies.cend()) {
                element.localPath = *copy;
                outcome.cachedPaths.insert(*copy);
                continue;
            }
            outcome.allCached = false;
            DiagnosticLog::instance().write(QStringLiteral("Error descargando ") + element.value +
                                            QStringLiteral(": ") + failures.value(url));
            if (mode == PrefetchMode::stopAtFirstFailure) {
                co_return outcome;
            }
        }
    }
    co_return outcome;
}

bool useCachedMedia(const QString& mediaBase, Display& display) {
    for (const TemplateSection& section : display.template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMediaFile(element)) {
                continue;
            }
            const auto path = MediaCache::pathFor(mediaBase + element.value);
            if (!path || !QFileInfo(*path).isFile()) {
                return false;
            }
            element.localPath = *path;
        }
    }
    return true;
}

}  // namespace pantalla
