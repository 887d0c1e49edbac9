#include "platform/io/error_line.h"

#include "platform/io/write_all.h"
#include "platform/text/text.h"

#include <unistd.h>

namespace portivo {

void WriteErrorLine(const std::string& text) {
    const std::string line = "portivo: " + text;
    WriteAll(STDERR_FILENO, ShowControls(line) + "\n");
}

}  // namespace portivo
