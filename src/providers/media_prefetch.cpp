#include "providers/media_prefetch.h"

#include "platform/diagnostic_log.h"
#include "services/api_service.h"
#include "services/service_error.h"

namespace pantalla {

QCoro::Task<PrefetchOutcome> prefetchMedia(ApiService& service, std::shared_ptr<Display> display,
                                           PrefetchMode mode) {
    const QString mediaBase = service.addresses().mediaBaseUrl.toString();
    PrefetchOutcome outcome;
    for (const TemplateSection& section : display->template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMediaFile(element)) {
                continue;
            }
            std::optional<QString> failure;
            try {
                element.localPath = co_await service.downloadToTemp(mediaBase + element.value);
                outcome.cachedPaths.insert(*element.localPath);
            } catch (const std::exception& error) {
                failure = failureText(error);
            }
            if (failure) {
                outcome.allCached = false;
                DiagnosticLog::instance().write(QStringLiteral("Error descargando ") +
                                                element.value + QStringLiteral(": ") + *failure);
                if (mode == PrefetchMode::stopAtFirstFailure) {
                    co_return outcome;
                }
            }
        }
    }
    co_return outcome;
}

}  // namespace pantalla
