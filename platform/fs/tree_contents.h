#pragma once
// What a tree holds that no work directory may (links leading out of it,
// device nodes, sockets, FIFOs), and emptying one, all without ever
// following a link out of it. Statuses are 0 or an errno value; device
// failures throw DeviceFailure.
#include <cstdint>
#include <string>

namespace portivo {

// The first symbolic link below root whose target is absolute or resolves
// outside root, as a path relative to root with its target; "" when none.
// ENAMETOOLONG when a link lies too deep for the kernel to resolve it.
[[nodiscard]] int FindLinkLeadingOutside(const std::string& root, std::string& link, std::string& target);

// Gives the owner read, write and search permission on dir itself, without
// following a link.
[[nodiscard]] int MakeDirectoryUsable(const std::string& dir);

// The first entry below root that is a device node, a socket or a FIFO,
// as a path relative to root with its kind ("a block device (7, 0)", "a
// character device (1, 5)", "a socket", "a FIFO"); "" when none.
[[nodiscard]] int FindSpecialFile(const std::string& root, std::string& path, std::string& kind);

// The kind of a special file in those words, or "" for any other.
std::string SpecialKind(unsigned mode, std::uint64_t device);

// Removes everything inside dir, subdirectories included. Directories that
// lack the owner's permissions get them first; links are removed, never
// followed. On failure, failedPath names what could not be removed.
[[nodiscard]] int EmptyDirectory(const std::string& dir, std::string& failedPath);

}  // namespace portivo
