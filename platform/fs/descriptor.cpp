#include "platform/fs/descriptor.h"

#include <memory>

namespace portivo {

int ReadEntries(int dirFd, const std::string& what, const std::function<bool(const dirent&)>& each) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(OpenDirStream(dirFd), ::closedir);
    if (!d) return Err(what);
    ::rewinddir(d.get());
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) return errno != 0 ? Err(what) : 0;
        if (!each(*e)) return 0;
    }
}

int ReadNames(int dirFd, std::vector<std::string>& names, const std::string& what) {
    names.clear();
    return ReadEntries(dirFd, what, [&](const dirent& e) {
        std::string name = e.d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
        return true;
    });
}

}  // namespace portivo
