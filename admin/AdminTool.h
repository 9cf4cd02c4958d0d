#pragma once

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <iosfwd>

namespace admin {

// Enough for the longest password in UTF-8, its line end, and one byte to tell that it is longer.
inline constexpr int passwordLineBytes = 4 * 1024 + 3;

// velmora-admin: provisions the accounts of a data folder or of a PostgreSQL database. `args` are the
// arguments after the program name; `readPassword` gives the first line of standard input (at most
// passwordLineBytes of it), read only by the commands that take a password. Returns the exit status: 0 done,
// 1 refused (nothing written), 2 wrong usage.
int run(const QStringList& args, const std::function<QByteArray()>& readPassword, std::ostream& out,
        std::ostream& err);

} // namespace admin
