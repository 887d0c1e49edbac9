#pragma once
// Text for a terminal that must not be obeyed as control sequences.
#include <string>
#include <string_view>

namespace portivo {

// text with every control character made visible: ^[ for ESC, ^? for DEL,
// \x9b for a C1 control (raw or as UTF-8). Everything else stays.
std::string ShowControls(std::string_view text);

}  // namespace portivo
