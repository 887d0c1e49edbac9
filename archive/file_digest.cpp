#include "archive/file_digest.h"

#include "platform/fs/failure.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace portivo {

int DigestFile(const std::string& path, Digest& digest) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        CheckDeviceError(err, "read " + path);
        return err;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    int err = md && EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) == 1 ? 0 : ENOMEM;
    std::vector<char> buffer(1 << 16);
    while (err == 0) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        if (EVP_DigestUpdate(md.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) err = ENOMEM;
    }
    ::close(fd);
    unsigned int length = 0;
    if (err == 0 && EVP_DigestFinal_ex(md.get(), digest.data(), &length) != 1) err = ENOMEM;
    CheckDeviceError(err, "read " + path);
    return err;
}

std::string DigestHex(const Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace portivo
