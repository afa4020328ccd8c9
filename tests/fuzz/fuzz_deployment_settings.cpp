// The bytes are the values of the deployment variables, separated by NUL bytes
// (which no environment value can hold), in the order of
// DeploymentSettings::kVariables; a variable without a value is left unset.
// Refusal is a SettingsError that names the variable; what is accepted keeps
// the ranges the player relies on.

#include "app/deployment_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

QProcessEnvironment environmentOf(const QByteArray& input) {
    QProcessEnvironment environment;
    const QList<QByteArray> values = input.split('\0');
    const auto& variables = pantalla::DeploymentSettings::kVariables;
    for (std::size_t i = 0; i < variables.size() && i < static_cast<std::size_t>(values.size());
         ++i) {
        environment.insert(QString::fromLatin1(variables[i]),
                           QString::fromLocal8Bit(values[static_cast<qsizetype>(i)]));
    }
    return environment;
}

bool namesAVariable(const std::string& message) {
    for (const char* variable : pantalla::DeploymentSettings::kVariables) {
        if (message.rfind(std::string(variable) + "=", 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer names its entry point
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto settings = pantalla::DeploymentSettings::fromEnvironment(environmentOf(input));
        require(settings.cacheLimitMegabytes >= 1 && settings.cacheLimitMegabytes <= 999999999);
        if (settings.windowSize) {
            require(settings.windowSize->width() >= 1 && settings.windowSize->width() <= 16384);
            require(settings.windowSize->height() >= 1 && settings.windowSize->height() <= 16384);
        }
        for (const QUrl* url :
             {&settings.addresses.contentServiceBaseUrl, &settings.addresses.mediaBaseUrl,
              &settings.addresses.pairingBaseUrl}) {
            require(url->isValid() && !url->host().isEmpty() && !url->hasQuery() &&
                    !url->hasFragment() && url->userInfo().isEmpty());
        }
    } catch (const pantalla::SettingsError& error) {
        require(namesAVariable(error.what()));
    }
    return 0;
}
