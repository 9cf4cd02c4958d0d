/*
 * Runs the admin tool on the arguments after the program name, with a callback that reads the
 * password from standard input.
 */
#include "AdminTool.h"

#include <QCoreApplication>

#include <iostream>
#include <iterator>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto readPassword = [] {
        // Takes every byte up to the end of input, line breaks included.
        std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        return QByteArray::fromStdString(all);
    };
    return cloud::admin::run(app.arguments().mid(1), readPassword, std::cout, std::cerr);
}
