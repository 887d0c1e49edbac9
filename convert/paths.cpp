/*
 * Splits and joins paths by their last "/" alone; BaseName and ParentOf first go through
 * WithoutSlash, so "a/b/" gives "b" and "a".
 */
#include "convert/paths.h"

namespace portivo {

std::string Join(const std::string& dir, const std::string& name) {
    return (!dir.empty() && dir.back() == '/') ? dir + name : dir + "/" + name;
}

std::string WithoutSlash(const std::string& dir) {
    return !dir.empty() && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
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
    // For "/a" the slash is at 0, where the substring would be empty instead of "/".
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace portivo
