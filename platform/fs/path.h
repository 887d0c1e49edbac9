#pragma once
// Paths as strings, taken apart and put together without asking the system.
// Errors: none; every call gives its answer for any input.
#include <string>

namespace portivo {

namespace path {

// Everything up to and including the last "/"; "" when there is none.
std::string DirectoryPart(const std::string& path);

// The last part of path, a trailing "/" left aside: "b" for "a/b" and "a/b/".
std::string BaseName(const std::string& path);

// The directory that holds path, a trailing "/" left aside: "a" for "a/b",
// "/" for "/a", "." for a name without a "/".
std::string ParentOf(const std::string& path);

// path without one "/" at its end.
std::string WithoutSlash(const std::string& path);

// name inside dir, with one "/" between them where dir does not end in one.
std::string Join(const std::string& dir, const std::string& name);

}  // namespace path

// Spelled bare by its callers from before the others joined it.
using path::DirectoryPart;

}  // namespace portivo
