#include "AdminTool.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The first line only, and no more of it than a password can take.
    auto readPassword = [] {
        std::string line;
        char c = 0;
        while (line.size() < std::size_t(admin::passwordLineBytes) && std::cin.get(c) && c != '\n')
            line += c;
        return QByteArray::fromStdString(line);
    };
    return admin::run(app.arguments().mid(1), readPassword, std::cout, std::cerr);
}
