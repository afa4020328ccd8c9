#include "providers/media_prefetch.h"

#include "platform/diagnostic_log.h"
#include "services/api_service.h"
#include "services/service_error.h"

namespace pantalla {

namespace {

bool hasMedia(const ElementItem& element) {
    return element.type == ElementType::picture || element.type == ElementType::video;
}

}  // namespace

QCoro::Task<bool> prefetchMedia(ApiService& service, std::shared_ptr<Display> display,
                                PrefetchMode mode) {
    const QString mediaBase = service.addresses().mediaBaseUrl.toString();
    bool downloaded = false;
    for (const TemplateSection& section : display->template_.sections) {
        for (ElementItem& element : section.playlist->elements) {
            if (!hasMedia(element)) {
                continue;
            }
            std::optional<QString> failure;
            try {
                element.localPath = co_await service.downloadToTemp(mediaBase + element.value);
                downloaded = true;
            } catch (const std::exception& error) {
                failure = failureText(error);
            }
            if (failure) {
                DiagnosticLog::instance().write(QStringLiteral("Error descargando ") +
                                                element.value + QStringLiteral(": ") + *failure);
                if (mode == PrefetchMode::stopAtFirstFailure) {
                    co_return downloaded;
                }
            }
        }
    }
    co_return downloaded;
}

}  // namespace pantalla
