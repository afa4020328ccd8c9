#include "widgets/media_source.h"

#include "app/deployment_settings.h"

namespace pantalla {

QUrl mediaSourceFor(const ElementItem& element) {
    if (element.localPath) {
        return QUrl::fromLocalFile(*element.localPath);
    }
    return QUrl(DeploymentSettings::current().mediaBaseUrl.toString() + element.value);
}

}  // namespace pantalla
