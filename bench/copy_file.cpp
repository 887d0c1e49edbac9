// Copies one file with the program's own copy, for timing beside cp.
#include "platform/fs/files.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_file SOURCE DESTINATION\n");
        return 2;
    }
    portivo::FileServices files;
    int status = 0;
    files.CopyFileKeepDate(argv[1], argv[2], status);
    return status == 0 ? 0 : 1;
}
