#pragma once
// What a command writes on standard error, passed on as it comes while its
// last line is kept: "ended with status 2" alone hides why.
#include <string>
#include <thread>

namespace portivo {

class ErrorTail {
public:
    // Passes the command's standard error on to fd, or to the program's own
    // when -1.
    explicit ErrorTail(int fd) : out_(fd < 0 ? 2 : fd) {}
    // Makes the pipe and starts passing on: 0 or the errno value.
    [[nodiscard]] int Open();
    ~ErrorTail();
    ErrorTail(const ErrorTail&) = delete;
    ErrorTail& operator=(const ErrorTail&) = delete;

    // The descriptor the command writes its standard error to.
    int Fd() const { return write_; }
    // Once the command has ended: everything passed on, and its last line
    // that is not blank, control characters shown ("" when it wrote none).
    std::string Finish();

private:
    void Relay();
    void Take(const std::string& line);

    int out_;
    int read_ = -1;
    int write_ = -1;
    std::string partial_;
    std::string last_;
    bool stop_ = false;
    std::thread relay_;
};

}  // namespace portivo
