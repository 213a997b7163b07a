/*
 * Buffers standard input for a frame loop: waitForInput() polls and calls readAvailable(), which
 * cuts the bytes into a queue of lines that takeLine() empties.
 */
#include "player/ConsoleInput.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace pibo::player {

void ConsoleInput::waitForInput(int timeoutMs) {
    if (eof_) {
        // Nothing more will come; still keep the frame's pace.
        if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
        return;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) readAvailable();
}

void ConsoleInput::readAvailable() {
    char buf[4096];
    // One read per successful poll, so it does not block; a longer paste takes several calls.
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        eof_ = true;
        // A last line without a newline still counts as a line.
        if (!partial_.empty()) lines_.push_back(std::move(partial_));
        partial_.clear();
        return;
    }
    partial_.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = partial_.find('\n')) != std::string::npos) {
        lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
    }
}

// Call only after hasLine(): front() of an empty deque is undefined.
std::string ConsoleInput::takeLine() {
    std::string l = std::move(lines_.front());
    lines_.pop_front();
    return l;
}

}  // namespace pibo::player
