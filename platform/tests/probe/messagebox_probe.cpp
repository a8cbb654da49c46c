// A tiny program that shows one message box through the presenter seam, as
// the real programs do: messagebox_probe <caption> <icon> <buttons> <default> <text>
// (the enum values as numbers). Prints the answer's name and exits with its value.
#include "platform/MessageBox.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: messagebox_probe caption icon buttons default text\n");
        return 64;
    }
    QApplication app(argc, argv);
    using namespace platform;
    const MessageBoxResult r = CurrentMessageBoxPresenter().Show(
        nullptr, argv[1], argv[5], static_cast<MessageBoxIcon>(std::atoi(argv[2])),
        static_cast<MessageBoxButtons>(std::atoi(argv[3])), static_cast<MessageBoxDefaultButton>(std::atoi(argv[4])));
    std::printf("%s\n", ToString(r));
    return static_cast<int>(r);
}
