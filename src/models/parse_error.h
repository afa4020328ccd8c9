#pragma once

#include <stdexcept>
#include <string>

namespace pantalla {

// A display document that breaks one of its key rules. The text names where
// (a path such as "template.sections[0].x") and what went wrong.
class ParseError : public std::runtime_error {
public:
    enum class Kind { Type, Format };

    ParseError(Kind kind, const std::string& path, const std::string& detail)
        : std::runtime_error(path.empty() ? detail : path + ": " + detail), m_kind(kind) {}

    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

}  // namespace pantalla
