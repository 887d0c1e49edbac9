#pragma once
// Helpers for tests that work on real directories and run real programs.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace portivo::testing {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "portivo-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // Unpacked read-only directories must not make the clean-up fail.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec))
            if (!it->is_symlink(ec) && it->is_directory(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below root by its relative path: file bytes, or "<dir>".
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        tree[rel] = e.is_directory() ? "<dir>" : ReadFile(e.path());
    }
    return tree;
}

// One word for /bin/sh.
inline std::string Sh(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line in dir with no standard input.
inline RunResult RunIn(const fs::path& dir, const std::string& command) {
    char outTmpl[] = "/tmp/portivo-out-XXXXXX";
    char errTmpl[] = "/tmp/portivo-err-XXXXXX";
    int o = ::mkstemp(outTmpl);
    int e = ::mkstemp(errTmpl);
    ::close(o);
    ::close(e);
    std::string line = "cd " + Sh(dir.string()) + " && { " + command + " ; } </dev/null >" + outTmpl +
                       " 2>" + errTmpl;
    int raw = std::system(line.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = ReadFile(outTmpl);
    r.err = ReadFile(errTmpl);
    ::unlink(outTmpl);
    ::unlink(errTmpl);
    return r;
}

// The summary with its seconds, which no test can know, checked for their
// form (12.3) and replaced by "S".
inline std::string WithoutSeconds(const std::string& text) {
    const std::string before = " converted in ";
    std::size_t at = text.find(before);
    if (at == std::string::npos) return text;
    at += before.size();
    std::size_t end = text.find(" s; ", at);
    if (end == std::string::npos) return text;
    const std::string number = text.substr(at, end - at);
    std::size_t dot = number.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 2 != number.size() ||
        number.find_first_not_of("0123456789.") != std::string::npos)
        return text;
    return text.substr(0, at) + "S" + text.substr(end);
}

// depth directories dd/dd/... below root, made step by step (deeper than a
// path may be long), and a file name with bytes at the bottom.
inline bool MakeDeepTree(const fs::path& root, int depth, const std::string& name, const std::string& bytes) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; fd >= 0 && i < depth; ++i) {
        int next = ::mkdirat(fd, "dd", 0755) == 0 ? ::openat(fd, "dd", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0) return false;
    int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    if (file < 0) return false;
    const bool written = ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(file) == 0 && written;
}

}  // namespace portivo::testing
