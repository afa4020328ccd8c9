#pragma once

#include "models/template.h"

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

namespace pantalla {

// Everything one screen shows, as described by the content service's display document.
struct Display {
    Template template_;

    static Display fromJson(const ObjectReader& object);
    // Fails with a type error unless `document` is a JSON object.
    static Display fromJson(const nlohmann::json& document);
};

// Parses UTF-8 text into a display. Text that is not JSON, or nested too deep
// (see parseJsonText), fails with a format error; a document that breaks a key
// rule fails with that rule's error.
[[nodiscard]] Display parseDisplayDocument(const QByteArray& utf8);

}  // namespace pantalla
