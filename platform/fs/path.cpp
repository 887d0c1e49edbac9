/*
 * Splits and joins paths as plain text: repeated slashes and ".." are not resolved.
 */
#include "platform/fs/path.h"

namespace portivo::path {

std::string WithoutSlash(const std::string& path) {
    // The root "/" becomes "" here, so BaseName gives "" for it.
    return !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

std::string DirectoryPart(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
    const std::string p = WithoutSlash(path);
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ParentOf(const std::string& path) {
    const std::string p = WithoutSlash(path);
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    // With the only slash in front, as in "/a", cutting before it would leave "" instead of the
    // root.
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) {
    return (!dir.empty() && dir.back() == '/') ? dir + name : dir + "/" + name;
}

}  // namespace portivo::path
