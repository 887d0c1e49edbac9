/*
 * Builds the screen side first, then the input side, which is handed its address.
 */
#include "terminal/session.h"

namespace portivo {

// The temporary entry lives until the delegated constructor returns, so both members can read it.
TerminalSession::TerminalSession(VideoMemory& video, int inFd, int outFd)
    : TerminalSession(video, inFd, outFd, ReadTerminfo(TermName(), outFd)) {}

TerminalSession::TerminalSession(VideoMemory& video, int inFd, int outFd, const TerminfoEntry& entry)
    : terminal_(video, inFd, outFd, entry.caps), input_(inFd, entry, &terminal_) {}

}  // namespace portivo
