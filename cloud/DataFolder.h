#pragma once

#include <QString>

namespace cloud {

// The absolute path of the data folder, made (private to the user) when it is missing. Throws CloudError
// "unavailable" when no folder is set or it cannot be made.
QString preparedDataFolder(const QString& path);

} // namespace cloud
