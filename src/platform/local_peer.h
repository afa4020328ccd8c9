#pragma once

#include <QtGlobal>

#include <optional>

namespace pantalla {

// The user id of the process at the other end of the local socket
// `descriptor`, as the kernel saw it connect (SO_PEERCRED); none where it
// cannot be told. On Windows local sockets are named pipes that only their
// user may open, and the id is not told.
[[nodiscard]] std::optional<quint32> peerUserId(qintptr descriptor);

// This process's effective user id; none on Windows.
[[nodiscard]] std::optional<quint32> ownUserId();

}  // namespace pantalla
