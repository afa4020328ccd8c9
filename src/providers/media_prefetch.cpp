#include "providers/media_prefetch.h"

#include "platform/diagnostic_log.h"
#include "services/api_service.h"
#include "services/service_error.h"

#include <QHash>
#include <QPointer>

namespace pantalla {

namespace {

QString mediaBaseOf(const ApiService& service) {
    return service.addresses().mediaBaseUrl.toString();
}

}  // namespace

QStringList mediaUrlsOf(const Display& display, const QString& mediaBase) {
    QStringList urls;
    QSet<QString> seen;
    for (const TemplateSection& section : display.template_.sections) {
        for (const ElementItem& element : section.playlist->elements) {
            const QString url = mediaBase + element.value;
            if (hasMediaFile(element) && !seen.contains(url)) {
                seen.insert(url);
                urls.append(url);
            }
        }
    }
    return urls;
}

QCoro::Task<LoadResult> prefetchMedia(ApiService& service, std::shared_ptr<Display> display,
                                      PrefetchMode mode) {
    const QPointer<ApiService> alive(&service);
    const QString mediaBase = mediaBaseOf(service);
    LoadResult result{display, {}, mediaUrlsOf(*display, mediaBase), true};
    QHash<QString, QString> copies = co_await service.cachedCopies(result.mediaUrls);
    QSet<QString> failed;
    for (const TemplateSection& section : display->template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMediaFile(element)) {
                continue;
            }
            const QString url = mediaBase + element.value;
            if (!copies.contains(url) && !failed.contains(url) && alive) {
                try {
                    copies.insert(url, co_await service.downloadToTemp(url));
                } catch (const std::exception& error) {
                    failed.insert(url);
                    DiagnosticLog::instance().write(QStringLiteral("Error descargando ") +
                                                    element.value + QStringLiteral(": ") +
                                                    failureText(error));
                }
            }
            if (const auto copy = copies.constFind(url); copy != copies.cend()) {
                element.localPath = *copy;
                result.cachedPaths.insert(*copy);
                continue;
            }
            result.allCached = false;
            if (mode == PrefetchMode::stopAtFirstFailure) {
                co_return result;
            }
        }
    }
    co_return result;
}

QCoro::Task<bool> useCachedMedia(ApiService& service, Display& display) {
    const QString mediaBase = mediaBaseOf(service);
    const QStringList urls = mediaUrlsOf(display, mediaBase);
    const QHash<QString, QString> copies = co_await service.cachedCopies(urls);
    for (const TemplateSection& section : display.template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMediaFile(element)) {
                continue;
            }
            const auto copy = copies.constFind(mediaBase + element.value);
            if (copy == copies.cend()) {
                co_return false;
            }
            element.localPath = *copy;
        }
    }
    co_return true;
}

}  // namespace pantalla
